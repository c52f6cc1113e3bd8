// Names for log lines.
#include "GameAssets/GameLogic/Main/Util/LogNames.h"

#include <cstdio>

#include "BaseUtils/BUCrc.h"

namespace LogNames {

namespace {

// Turns a name CRC back into readable text for log lines. A CRC cannot be reversed, so Of compares
// it with the fixed CRCs in kNamedCrcs first, then hashes the names in this table one after
// another until one matches, and otherwise prints the number itself. The tables are constant and
// the result is returned by value, so calls share no changing state. A name missing here costs
// only readability, as its CRC is then logged in hex. An entry must be spelled exactly as the
// string that was hashed, or it will not match.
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
                                  "DemoEnemy", "Android", "PathPadTrigger",
                                  "SpikeGuard", "SpikePad", "SpikeTimer", "Slammer", "SlamPad", "SlamImpact", "TentacleMgr",
                                  "LowTent", "HighTent", "LoopTent", "HeaderSpike", "HeaderPad", "ArenaCore",
                                  "TentacleSwirl", "TentaclePuff",
                                  "RainPad", "RainStopPad", "LiftPad", "DropPad", "LookPad",
                                  "TurretBullet", "SprayBullet", "PadCannon", "GateStand", "SweepStand", "SpinStand",
                                  "SprayWall", "TurretPad", "StandOffPad", "ReversePad", "TurretHit", "BulletDecal",
                                  "BulletTrail", "SprayTrail", "BulletSpark", "MuzzleFlash", "SweepRail",
                                  "StaticMineA", "FarMine", "Seeker", "SeekerLaser", "RocketStand", "RocketLauncher",
                                  "HomingRocket", "RocketPad", "MineBlast", "RocketTrail", "MineDesignS", "MineDesignH",
                                  "RocketHit",
                                  "TrackStand", "PatrolTower", "FenceStand", "HeatNozzle", "DetectLaser", "FenceBeam",
                                  "TowerGun", "HeatFlame", "PatrolPath", "Pillar", "FlameHit", "FenceHit",
                                  "DemoMusicCombat",
                                  "Lift", "LiftHum", "LiftHumPrepare", "LiftPadZone", "GlowPanel", "GlowRef", "GlowStart", "SpikeBlock", "Drawbridge", "BridgeZone",
                                  "HeroShield", "HeroSense", "SenseCrateNear", "SenseCrateMid", "SenseCrateFar",
                                  "TeleportPit", "PitReturn", "RunStart", "RunStartPadTrigger",
                                  "WaveArena", "WaveSpawnA", "WaveSpawnB", "WaveSpawnC", "WaveSpawnD", "WaveSpawnE",
                                  "ArenaGate", "ArenaEntry", "ArenaEntryTrigger", "PatrolSpawner", "PatrolA", "PatrolB", "PatrolC", "PatrolD",
                                  "RadioTalk", "RadioHello", "HeroReply", "RadioBye", "RadioTV", "TalkPad", "LineCounter",
                                  "TVView", "HalfChance", "Sure", "Never", "Mute", "Many", "Radio", "Talker", "Stuck", "TwoTV", "Long", "OtherView",
                                  "Crate1", "CrateWreck", "CrateCentre", "BlastPad1", "BlastPad2", "Leftover", "ChunkSetup",
                                  "ChunkManager",
                                  "DravexWebsBoss", "DravexWebsCtrl", "ZipPost", "GooA", "GooB", "GooC", "GooD",
                                  "RailZip", "RailSpline", "PullShutter", "RailChime", "StepChime",
                                  "Gem", "GemChime", "HiddenOne", "TotemA", "TotemKind",
                                  "Gate", "DoorsGate", "GateLever", "KeyA", "KeyB", "KeyC", "VaultDoor", "AimDoor", "CtxSwitch", "CtxKey",
                                  "Lever", "Button", "Vault", "Thing",
                                  "SteamVent", "SteamVentZone", "VentOn", "HotFloor2", "Barrier", "BarrierLever", "BarrierLeverPad",
                                  "ButtonTip", "FXPortal", "ButtonPromptWindow", "TutorialScreen", "ContextualActionButton",
                                  "JumpTip", "TipPad", "PortalArch", "PortalPad", "ClosePad", "FluxPad", "LeverButton", "BellCue", "SphereT",
                                  "GooSpot", "GooCocoon", "BellTarget", "FinishMarker", "PortalLight", "SphereMotes",
                                  "Cart", "CartTrack", "CartPad", "Fuse",
                                  "PiPManager", "PiPControl", "PiPTimerControl", "PiPNarrativeControl", "SecondView", "NarrativeView",
                                  "ViewFlash", "PiPIntro", "PiPWhoosh", "PiPDuck", "YardScene", "PiPPad", "YardLabel", "PiPView"};

// Objects whose name CRC is not the CRC of their log name: the enemy class templates the
// spawners copy by the class table's CRC, the sense object the 3150 hero finds by its CRC.
struct NamedCrc {
    // The text printed for the entry. It is not hashed, so it can be any label that reads well in
    // a log.
    const char* szName;
    // The value compared with the argument of Of. It has to be kept in step by hand with the CRC
    // the object really carries, because nothing here derives it from szName.
    uint32_t uiCrc;
};
// DemoEnemy and HeroSense are also in kKnown, so two CRCs can lead to the same text: the one given
// here and the one hashed from the name. For example, 0x5738DCCD prints HeroSense, and so does the
// CRC of the string HeroSense. ChunkT stands only here, so just the CRC given beside it is matched
// to that name.
constexpr NamedCrc kNamedCrcs[] = {{"DemoEnemy", 0x622A4AD2u}, {"ChunkT", 0xAAECC12Fu}, {"HeroSense", 0x5738DCCDu}};

}  // namespace

// Each path below fills the buffer before it returns, so the caller gets terminated text whatever
// the CRC, and owns its copy of it. snprintf cuts a name that is too long for the buffer instead
// of writing past its end.
Text Of(uint32_t crc) {
    Text t;
    // All bits set marks the absence of a name. It is tested before the searches, so it reads as
    // none instead of crc:FFFFFFFF.
    if (crc == 0xFFFFFFFFu) {
        std::snprintf(t.sz, sizeof t.sz, "none");
        return t;
    }
    // These entries come before the hashed names, so if a CRC were to match in both tables, the
    // label here would be the one printed. The search is also cheap, since it compares stored
    // numbers without hashing anything.
    for (const NamedCrc& n : kNamedCrcs) {
        if (n.uiCrc == crc) {
            std::snprintf(t.sz, sizeof t.sz, "%s", n.szName);
            return t;
        }
    }
    for (const char* name : kKnown) {
        // The hash is worked out again for each name on each call, so the cost grows with the
        // position of the match, and a CRC that is not in the table pays for hashing all of it.
        // That suits occasional log lines better than work done every frame. The first match wins,
        // so a name listed twice would change nothing.
        if (BUCRCGenerate(name) == crc) {
            std::snprintf(t.sz, sizeof t.sz, "%s", name);
            return t;
        }
    }
    // Eight digits with leading zeros keep the width constant, which makes the lines easy to
    // search: 0x1A2B becomes crc:00001A2B. The number is kept whole, so an unknown object can
    // still be identified from the log and its name added to the table.
    std::snprintf(t.sz, sizeof t.sz, "crc:%08X", crc);
    return t;
}

}  // namespace LogNames
