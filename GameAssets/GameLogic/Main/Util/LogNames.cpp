// Names for log lines.
#include "GameAssets/GameLogic/Main/Util/LogNames.h"

#include <cstdio>

#include "BaseUtils/BUCrc.h"

namespace LogNames {

namespace {

constexpr const char* kKnown[] = {"DemoMusicA",       "DemoMusicB",    "DemoAmbiance", "DemoLineHello", "DemoGruntHello", "DemoBeep",
                                  "DemoHushAmbiance", "DemoHero",      "Hero",         "HeroVK",       "Music",         "Ambiance",
                                  "Voice",            "SFX",           "Master",       "DemoArchZone",  "DemoGardenZone",
                                  "DemoBellZone",     "VOManager",     "AudioManager", "DemoChime",     "DemoHum",
                                  "DemoStep",         "DemoLanternPost", "DemoTroughHum", "ArenaFountain", "SparkBurst",
                                  "DustPuff",         "ArenaSparkField", "GlassPaneFX",   "ArenaFX",       "DemoFxLoop",    "SparkZone",
                                  "DemoCrate4",       "DemoIntro",       "ArenaCrateSwap", "ArenaFloorPulse", "ArenaImpactMaker",
                                  "ArenaComet", "ArenaArc", "ArenaSplash", "ArenaLoop", "ArenaWalker", "ArenaLanternKeeper", "ArenaAntiGravity",
                                  "ArenaRewind", "ArenaThrower", "ArenaPropCrate", "ArenaFloatA", "ArenaFloatB",
                                  "ArenaSun",      "ArenaSunSwitch", "ArenaTorch",
                                  "ArenaTorchLight",  "ArenaLamp",     "ArenaBeacon",   "ArenaCrateGlow", "ArenaCrateSparks",
                                  "DemoCrate1",
                                  "PostA", "PostB", "PostC", "PostD", "BlastCentre", "SwingNearNode", "SwingFarNode",
                                  "GrabCrate", "GrabDummy", "PathCrate",
                                  "BeamLedge", "BeamZipNode",
                                  "HotSpark", "HotFloor",
                                  "PadA", "WrongPad", "PadB", "PadC", "GemCounter", "GemGoal", "PadOrder", "WalkTimer",
                                  "ExitRelay", "Beacons", "BeaconL", "BeaconR", "PressZone", "ButtonPost",
                                  "CounterTrigger", "MultiTimerTrigger",
                                  "TowerViewZone", "OrbitZone", "RailZone", "FixZone", "FocusZone", "ColonnadeZone",
                                  "DemoCinemaZone", "DemoGateZone", "BannerPadTrigger", "RingTrigger", "PulseTrigger",
                                  "CrawlDuctMouthTrigger", "AutoPadTrigger",
                                  "ArenaControl", "SouthControl", "NorthControl", "DomeSouth", "DomeNorth",
                                  "Beacon", "BeaconNote", "Mannequin", "GoalPad", "HintPad", "NotePad", "CostumePad",
                                  "Ferry", "FerryDock", "FerryBoard", "FerryCall", "FerryCam", "FerryBell",
                                  "RockA", "RockB", "RockRain", "LiftField", "Barrel", "GemA", "GemB", "GemC",
                                  "DemoEnemy", "PathPadTrigger",
                                  "SpikeGuard", "SpikePad", "SpikeTimer", "Slammer", "SlamPad", "SlamImpact", "TentacleMgr",
                                  "LowTent", "HighTent", "LoopTent", "HeaderSpike", "HeaderPad", "ArenaCore",
                                  "TentacleSwirl", "TentaclePuff",
                                  "RainPad", "RainStopPad", "LiftPad", "DropPad", "LookPad",
                                  "TurretBullet", "SprayBullet", "PadCannon", "GateStand", "SweepStand", "SpinStand",
                                  "SprayWall", "TurretPad", "StandOffPad", "ReversePad", "TurretHit", "BulletDecal",
                                  "BulletTrail", "SprayTrail", "BulletSpark", "MuzzleFlash", "SweepRail",
                                  "DemoMusicCombat",
                                  "RadioTalk", "RadioHello", "HeroReply", "RadioBye", "RadioTV", "TalkPad", "LineCounter",
                                  "TVView", "HalfChance", "Sure", "Never", "Mute", "Many", "Radio", "Talker", "Stuck", "TwoTV", "Long", "OtherView"};

}  // namespace

Text Of(uint32_t crc) {
    Text t;
    if (crc == 0xFFFFFFFFu) {
        std::snprintf(t.sz, sizeof t.sz, "none");
        return t;
    }
    for (const char* name : kKnown) {
        if (BUCRCGenerate(name) == crc) {
            std::snprintf(t.sz, sizeof t.sz, "%s", name);
            return t;
        }
    }
    std::snprintf(t.sz, sizeof t.sz, "crc:%08X", crc);
    return t;
}

}  // namespace LogNames
