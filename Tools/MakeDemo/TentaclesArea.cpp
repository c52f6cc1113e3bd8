// The level's tentacles.
#include "Tools/MakeDemo/TentaclesArea.h"

#include <cmath>
#include <cstring>
#include <string>

#include "GameAssets/GameLogic/BaseGameplay/Objects/Tentacle/BaseTentacle.h"
#include "GameAssets/GameLogic/BaseGameplay/Objects/Tentacle/MultiTentacleManager.h"
#include "GameAssets/GameLogic/BaseGameplay/Objects/Tentacle/SlammerTentacle.h"
#include "GameAssets/GameLogic/BaseGameplay/Objects/Tentacle/SpikeTentacle.h"
#include "GameAssets/GameLogic/BaseGameplay/Objects/Tentacle/VortexHelper.h"
#include "GameAssets/GameLogic/Common/FX/FX3dObj.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "Tools/Lib/GameObjFixtures/LevelTriggerBlocks.h"
#include "Tools/Lib/GameObjFixtures/ParamBlockBuilder.h"
#include "Tools/Lib/PakFixtures/PakFixtures.h"
#include "Tools/Lib/animwriter/AnimWriter.h"
#include "Tools/Lib/colmapwriter/ColMapWriter.h"
#include "Tools/MakeDemo/AreaObjects.h"
#include "Tools/MakeDemo/ArenaAreas.h"

namespace tentacles {

namespace {

// Builds the tentacle yard twice over: as collision, parameter blocks, tentacles and triggers, and
// as the skeletons, meshes, clips, cues and tree those tentacles use. The parts find each other by
// checksum: an object names its skeleton, mesh, tree and cues, a cue names its clip, and a clip
// names the bone it moves. In play, zone triggers send action messages to SpikeGuard, Slammer and
// TentacleMgr. WriteTentacleModels returns the patches that WriteTentacleModelsStreamed needs, so
// it has to run first.
constexpr uint32_t kHierarchyLib = 5, kCueLib = 52, kTreeLib = 53;
constexpr uint32_t kNone = 0xFFFFFFFFu;
constexpr uint32_t kYardMask = 0xFFD7FFFFu;
// How far the moving bone is lowered when a tentacle is down. The meshes are 3 m high, so their
// tops then lie 0.5 m under the floor. The skeletons' rest pose and the clips both use it and must
// agree.
constexpr float kSunk = -3.5f;
constexpr float kPi = 3.14159265f;
// The tentacles' colour (a dark green skin) and the swirl's purple.
constexpr uint32_t kSkin = 0x285A28FFu, kSwirl = 0x963CC8FFu, kPuff = 0xB478DCFFu;

const arena::Area& Area() { return arena::RequireArea("Tentacles"); }
uint32_t Crc(const char* name) { return tools::PakCrc(name); }
uint32_t Bits(float f) {
    uint32_t w;
    std::memcpy(&w, &f, 4);
    return w;
}

// A hit definition's block (a 12-byte header, then its fields) pointed at by `field`.
void HitDef(tools::ParamBlockBuilder& b, size_t field, uint32_t damage, float radius, float force = 1.0f) {
    // Thirteen words: three of header, then type 2, subtype 1, force, 0, damage, 0, radius and
    // three zeros. Damage thus lies at byte 28 and the radius at byte 36. The record is added to
    // the block and `field` receives the offset that leads to it.
    const size_t at = b.Record({0, 0, 0, 2, 1, Bits(force), 0, damage, 0, Bits(radius), 0, 0, 0});
    b.SelfOffset(field, at);
}

// Model kinds: the spike, the slammer (also the loop tentacle), the swirl and its puff.
struct ModelKind {
    // Both names are hashed into the object's record and must be spelled as in
    // WriteTentacleModels, which writes the resources under them.
    const char* skeleton;
    const char* mesh;
};
constexpr ModelKind kSpikeModel{"SpikeSkeleton", "SpikeMesh"};
constexpr ModelKind kSlammerModel{"SlammerSkeleton", "SlammerMesh"};
// The header spike rises from 10.6 m below the floor (where the manager places it): its shaft
// is that much longer, so that it stands as high as the other spikes.
constexpr ModelKind kHeaderModel{"HeaderSkeleton", "HeaderMesh"};
// It enters twice, and both must change together: the header mesh becomes 3 + 10.6 = 13.6 m high,
// and the header's collision capsule moves up by 10.6 m.
constexpr float kHeaderDepth = 10.6f;

// The spike's cues (by the class's names) and the clips they play.
struct CueDef {
    // The cue's identifier as stored in the objects' references and in the cue library; the clip
    // is given by its name in Clips().
    uint32_t crc;
    const char* clip;
};
const std::vector<CueDef>& SpikeCues() {
    // The twelve cues share six clips, and seven of them simply stand. The list is static because
    // WriteTentacleModels keeps a pointer to it while it goes through both lists.
    static const std::vector<CueDef> cues = {
        {0x137B9E00u, "SpikeDownClip"},  {0x623352B6u, "SpikeRiseClip"},  {0x824B5941u, "SpikeStandClip"},
        {0x6CA9E0C0u, "SpikeStandClip"}, {0x128A3C27u, "SpikeStandClip"}, {0xEBFE0BF9u, "SpikeSinkClip"},
        {0xDFD6155Au, "SpikeShakeClip"}, {0x7706B6DEu, "SpikeSlamClip"},  {0x24CE61EEu, "SpikeStandClip"},
        {0xCA3B0317u, "SpikeStandClip"}, {0x5FDD1BF0u, "SpikeStandClip"}, {0xFC2BD68Bu, "SpikeStandClip"}};
    return cues;
}
const std::vector<CueDef>& SlammerCues() {
    // The last three cues, keyed by the checksum of a name, serve the loop tentacle and borrow the
    // slammer's rise, hit and sink clips. The loop itself therefore plays the clip that carries
    // the impact event.
    static const std::vector<CueDef> cues = {{0x92925329u, "SlamDownClip"}, {0xF2C1A263u, "SlamRiseClip"},
                                             {0x11C73759u, "SlamHitClip"},   {0x9B90F79Au, "SlamHitClip"},
                                             {0x8603CD09u, "SlamSinkClip"},  {Crc("LoopInCue"), "SlamRiseClip"},
                                             {Crc("LoopCue"), "SlamHitClip"}, {Crc("LoopOutCue"), "SlamSinkClip"}};
    return cues;
}

tools::PakGameObj TentacleObject(const std::string& name, const ModelKind& model, const std::vector<CueDef>& cues,
                                 float ahead, float east, float up = 0.0f, float depth = 0.0f) {
    tools::PakGameObj o;
    o.name = name;
    o.type = 258;
    o.infoVersion = 18;
    const arena::Area& a = Area();
    // `up` moves the whole object, as the manager's templates need to be out of sight; `depth`
    // moves just the collision volumes within it.
    o.position[0] = a.startX + east, o.position[1] = up, o.position[2] = a.startZ + ahead;
    o.recordWords = {{80, Crc(model.skeleton)}, {84, Crc(model.mesh)}, {88, 1}, {276, BaseTentacle::kTreeCRC}};
    o.refResources = {{3, Crc(model.mesh)}, {24, BaseTentacle::kTreeCRC}};
    // Each cue of the list is referenced by the object, and WriteTentacleModels writes the same
    // lists to the library, so a cue added to a list reaches both.
    for (const CueDef& c : cues) o.refResources.push_back({23, c.crc});
    // The body: a capsule from the ground up 3 m that stops the hero (the tentacle makes its body
    // static), and round it a skin 5 cm thicker without contact response: a pair without response
    // is reported on every step, so a hero who keeps pushing into the tentacle keeps touching it.
    o.hasPhysic = true;
    o.physic.bodyFlags = 0;
    o.physic.physicDistance = 50.0f;
    o.physic.hasVolumes = true;
    // Both counts must equal the number of volumes appended below: the capsule and its skin.
    o.physic.volumeCount = 2;
    o.physic.volumeEntries = 2;
    tools::ColVolume capsule;
    capsule.type = 1;
    capsule.a = 0.4f;
    capsule.b = 1.1f;
    // The capsule's centre. With a radius of 0.4 m and a half length of 1.1 m it reaches from 1.5
    // - 1.5 = 0 to 3 m. For the header spike the centre is at 12.1 m, which spans 0 to 3 m above
    // the floor once the object is 10.6 m down.
    capsule.local[13] = 1.5f + depth;
    tools::AppendColVolume(o.physic.volumeData, capsule);
    // Copied after the capsule's shape and place are set, so the skin follows any change to them;
    // just the radius, the response and the mass differ.
    tools::ColVolume skin = capsule;
    skin.a = 0.45f;
    skin.objNoResponse = 0xFFFFFFFFu;
    skin.mass = false;
    tools::AppendColVolume(o.physic.volumeData, skin);
    return o;
}

tools::PakGameObj WithBlock(tools::PakGameObj o, const std::string& className, const std::vector<uint8_t>& block) {
    return arena::WithLogic(std::move(o), className, block);
}

std::vector<uint8_t> SpikeBlock(bool webTarget, bool blocksPath) {
    // The two flags tell the spikes apart: SpikeGuard sets both, HeaderSpike is a web target
    // without blocking the path, and the low and high templates set neither. All of them start
    // hidden and wait to be called up.
    tools::ParamBlockBuilder b(76);
    b.U32(BaseTentacle::kOffBigVortex, 1);
    b.U32(SpikeTentacle::kOffWebTarget, webTarget ? 1 : 0);
    b.U32(SpikeTentacle::kOffFXPoints, 1);
    b.U32(SpikeTentacle::kOffStartHidden, 1);
    b.U32(SpikeTentacle::kOffAnimSet, 0);
    b.U32(SpikeTentacle::kOffPushOrigin, kNone);
    b.U32(SpikeTentacle::kOffBlocksPath, blocksPath ? 1 : 0);
    return b.Bytes();
}

std::vector<uint8_t> SlammerBlock() {
    tools::ParamBlockBuilder b(36);
    b.U32(BaseTentacle::kOffBigVortex, 1);
    b.U32(SlammerTentacle::kOffSlamAnim, 0);
    return b.Bytes();
}

// An effect template: a model faded in and out by FX3dObj, shown until stopped (or `full` s).
tools::PakGameObj EffectTemplate(const std::string& name, const char* skeleton, const char* mesh, float full) {
    tools::PakGameObj o;
    o.name = name;
    o.type = 258;
    o.infoVersion = 18;
    const arena::Area& a = Area();
    // Parked 10 m below the floor; ArenaCore overwrites this position afterwards.
    o.position[0] = a.startX, o.position[1] = -10.0f, o.position[2] = a.startZ + 44.0f;
    o.flags = 0;
    o.recordWords = {{80, Crc(skeleton)}, {84, Crc(mesh)}};
    o.refResources = {{3, Crc(mesh)}};
    tools::ParamBlockBuilder b(FX3dObj::kBlockSize);
    b.F32(FX3dObj::kOffFadeIn, 0.1f);
    // With the fades of 0.1 and 0.3 s, the puff's 0.3 s makes an effect of 0.7 s, while the
    // swirl's 1000 s amounts to staying until it is stopped.
    b.F32(FX3dObj::kOffFull, full);
    b.F32(FX3dObj::kOffFadeOut, 0.3f);
    b.U32(FX3dObj::kOffAnimation, kNone);
    b.U32(FX3dObj::kOffLeaveOnReset, 0);
    return WithBlock(o, "FX3dObj", b.Bytes());
}

// Key times every `step` seconds from 0 to `duration`.
std::vector<float> Times(float duration, float step) {
    std::vector<float> t;
    // Rounded rather than cut off, since a quotient such as 0.8 / 0.1 may come out just under 8 in
    // floats and would lose the last key. It gives 8 steps and so 9 keys, both ends included.
    const uint32_t n = uint32_t(std::lround(duration / step));
    for (uint32_t k = 0; k <= n; ++k) t.push_back(float(k) * step);
    return t;
}

// A bone rising from `y0` to `y1`, bent about `axis` (0 x, 2 z) by `bend(f)` radians.
template <class Bend>
tools::AnimClipBone Track(const char* name, uint32_t crc, float duration, float y0, float y1, int axis, Bend bend,
                          float x = 0.0f) {
    tools::AnimClipBone b;
    b.name = name;
    b.nameCRC = crc;
    // A key every three frames at 30 a second, or 0.1 s. The clips' durations are multiples of
    // that, so the last key falls on the clip's end; another duration would end between keys.
    b.times = Times(duration, 1.0f / 30.0f * 3.0f);
    for (float t : b.times) {
        // Progress from 0 to 1 through the clip, which drives both the straight rise and the bend.
        // A clip of no length stays at 0 instead of dividing by zero.
        const float f = duration > 0.0f ? t / duration : 0.0f;
        const float angle = bend(f);
        b.pos.push_back({x, y0 + (y1 - y0) * f, 0.0f});
        // A quaternion holds the sine and cosine of half the angle: a bend of 90 degrees gives
        // about 0.707 for both. Any axis other than 0 is taken as z.
        const float s = std::sin(0.5f * angle), c = std::cos(0.5f * angle);
        b.rot.push_back(axis == 0 ? tools::AnimQuat{s, 0.0f, 0.0f, c} : tools::AnimQuat{0.0f, 0.0f, s, c});
    }
    return b;
}

std::vector<tools::AnimClip> Clips() {
    const auto none = [](float) { return 0.0f; };
    // The skeleton's tip bone is given this same constant; the two must agree for the spike clips
    // to move it.
    const uint32_t tip = SpikeTentacle::kSpikeBoneCRC;
    std::vector<tools::AnimClip> clips;
    // Wraps one bone's track into a clip. The duration is passed both here and to Track, and the
    // two must be equal, or the keys would not span the clip.
    auto add = [&clips](const char* name, float duration, tools::AnimClipBone bone) {
        tools::AnimClip c;
        c.name = name;
        c.duration = duration;
        c.bones = {std::move(bone)};
        clips.push_back(std::move(c));
    };
    // Down holds the bone at kSunk, rise ends at height 0 where the stand clip begins, and sink
    // starts there and returns to kSunk, so the clips join without a jump.
    add("SpikeDownClip", 0.2f, Track("SpikeTip", tip, 0.2f, kSunk, kSunk, 0, none));
    add("SpikeRiseClip", 1.0f, Track("SpikeTip", tip, 1.0f, kSunk, 0.0f, 0, none));
    // One full sine wave of 0.08 rad, about 4.6 degrees. It ends where it began, so the clip can
    // loop smoothly.
    add("SpikeStandClip", 1.0f, Track("SpikeTip", tip, 1.0f, 0.0f, 0.0f, 0, [](float f) { return 0.08f * std::sin(2.0f * kPi * f); }));
    add("SpikeSinkClip", 1.0f, Track("SpikeTip", tip, 1.0f, 0.0f, kSunk, 0, none));
    // Two full swings sideways, up to 0.25 rad each way, ending upright.
    add("SpikeShakeClip", 0.5f, Track("SpikeTip", tip, 0.5f, 0.0f, 0.0f, 2, [](float f) { return 0.25f * std::sin(4.0f * kPi * f); }));
    // Half a sine wave: the spike bends to 1.4 rad, about 80 degrees, at 0.4 s and is upright
    // again at 0.8 s.
    add("SpikeSlamClip", 0.8f, Track("SpikeTip", tip, 0.8f, 0.0f, 0.0f, 0, [](float f) { return 1.4f * std::sin(kPi * f); }));
    add("SlamDownClip", 0.2f, Track("SlamArm", 0, 0.2f, kSunk, kSunk, 2, none));
    add("SlamRiseClip", 1.0f, Track("SlamArm", 0, 1.0f, kSunk, 0.0f, 2, none));
    // The slam: the arm falls west to the floor by 0.5 s (the impact), then rises again.
    add("SlamHitClip", 0.8f, Track("SlamArm", 0, 0.8f, 0.0f, 0.0f, 2, [](float f) {
            const float t = f * 0.8f;
            // The angle grows evenly to 90 degrees at 0.5 s and shrinks back in the remaining 0.3
            // s: 45 degrees at 0.25 s, and again at 0.65 s. A positive turn about z tips the
            // upright arm towards -X, which is west.
            return t <= 0.5f ? 0.5f * kPi * (t / 0.5f) : 0.5f * kPi * (1.0f - (t - 0.5f) / 0.3f);
        }));
    // This must directly follow the add of SlamHitClip, because it changes whichever clip was
    // added last. The time is the moment the arm lies flat in the curve above, so the two must be
    // moved together.
    clips.back().events = {{0.5f, "SlamImpactEvent", 0, {kNone}, BaseTentacle::kImpactEventCRC}};
    add("SlamSinkClip", 1.0f, Track("SlamArm", 0, 1.0f, 0.0f, kSunk, 2, none));
    return clips;
}


}  // namespace

void AddTentaclesGround(tools::ColMapData& map) {
    const arena::Area& a = Area();
    const uint32_t ground = arena::YardMaterial(map, "TentaclesGround", kYardMask);
    arena::YardBox(map, ground, a.minX, -0.5f, a.minZ, a.maxX, 0.0f, a.maxZ);
}

void AddTentaclesBlocks(std::vector<tools::PakParamEntry>& entries) {
    tools::ParamBlockBuilder t(64);
    // The contact hit: 5 damage and a hard shove (force 8).
    HitDef(t, TentacleDesign::kOffContactHit, 5, 0.0f, 8.0f);
    t.F32(TentacleDesign::kOffHitAngle, 1.2f);
    t.F32(TentacleDesign::kOffAnticipation, 1.0f);
    // The slam's area hit: 8 damage within 2.5 m, with the default force of 1. It is tied to the
    // bone SlamImpact, whose name must stay the same in the slammer's skeleton.
    HitDef(t, TentacleDesign::kOffImpactAreaHit, 8, 2.5f);
    t.U32(TentacleDesign::kOffImpactBone, Crc("SlamImpact"));
    t.F32(TentacleDesign::kOffAimOn, 10.0f);
    t.F32(TentacleDesign::kOffAimOff, 12.0f);
    // A list of one 16-byte element, whose bone follows the element's 12-byte header.
    const std::vector<size_t> bones = t.List(TentacleDesign::kOffForceFieldBones, 1, 16);
    t.U32(bones[0] + 12, SpikeTentacle::kSpikeBoneCRC);
    HitDef(t, TentacleDesign::kOffSlamHit, 6, 0.0f);
    t.U32(TentacleDesign::kOffHitsToBeat, 3);
    t.F32(TentacleDesign::kOffAimAnimOn, 6.0f);
    t.F32(TentacleDesign::kOffAimAnimOff, 8.0f);
    entries.push_back(arena::BlockEntry("TentacleDesign", TentacleDesign::kCRC, t.Bytes()));
    // Both swirl sizes: the purple swirl for every kind and its puff for both.
    for (uint32_t crc : {VortexHelper::kBigBlockCRC, VortexHelper::kSmallBlockCRC}) {
        tools::ParamBlockBuilder v(32);
        // Three words for three kinds of swirl, filled with the same template; the two words after
        // them take the puff.
        for (uint32_t off : {12u, 16u, 20u}) v.U32(off, Crc("TentacleSwirl"));
        v.U32(24, Crc("TentaclePuff"));
        v.U32(28, Crc("TentaclePuff"));
        entries.push_back(arena::BlockEntry(crc == VortexHelper::kBigBlockCRC ? "TentacleSwirlBig" : "TentacleSwirlSmall", crc, v.Bytes()));
    }
    tools::ParamBlockBuilder s(68);
    // The eight words from 12 to 40 become "none" first, so that the fields set afterwards are not
    // overwritten.
    for (uint32_t off = 12; off < 44; off += 4) s.U32(off, kNone);
    s.F32(SpikeTentacle::kFxOffParamA, 30.0f);
    s.F32(SpikeTentacle::kFxOffParamB, 40.0f);
    s.U32(SpikeTentacle::kFxOffGroundBig, kNone);
    s.U32(SpikeTentacle::kFxOffGround, kNone);
    entries.push_back(arena::BlockEntry("SpikeTentacleFX", SpikeTentacle::kFXBlockCRC, s.Bytes()));
    tools::ParamBlockBuilder f(24);
    f.U32(12, Crc("TentaclePuff"));
    f.U32(16, kNone);
    f.U32(20, Crc("TentaclePuff"));
    entries.push_back(arena::BlockEntry("SlammerTentacleFX", BaseTentacle::kSlammerFXCRC, f.Bytes()));
}

void AddTentaclesArea(std::vector<tools::PakGameObj>& objects, std::vector<tools::PakResource>& classes) {
    const arena::Area& a = Area();
    // The logic classes this area's objects name, each listed once, however many objects use it.
    for (const char* name : {"SpikeTentacle", "SlammerTentacle", "InLoopOutTentacle", "MultiTentacleManager", "FX3dObj",
                             "ZoneTrigger", "TimerTrigger"}) {
        classes.push_back(tools::LogicResource(name));
    }
    // These names are the ones hashed into the swirl and effect blocks of AddTentaclesBlocks.
    objects.push_back(EffectTemplate("TentacleSwirl", "SwirlSkeleton", "SwirlMesh", 1000.0f));
    objects.push_back(EffectTemplate("TentaclePuff", "SwirlSkeleton", "PuffMesh", 0.3f));

    objects.push_back(WithBlock(TentacleObject("SpikeGuard", kSpikeModel, SpikeCues(), kSpikeAhead, 0.0f), "SpikeTentacle",
                                SpikeBlock(true, true)));
    // The pad makes the spike emerge and starts this timer in the same moment; its end retracts
    // the spike. The 6 s therefore include the second the spike takes to rise.
    tools::TimerTriggerBlock timer;
    timer.duration = 6.0f;
    timer.end = {{Crc("SpikeGuard"), kAction_TentacleRetract, {}}};
    objects.push_back(arena::AreaLogic("SpikeTimer", a, "TimerTrigger", timer.Bytes(), 5.0f));
    // The trigger added next takes its zone from objects.back(), so nothing may be pushed between
    // a zone and its trigger. The same holds for the two pads further down.
    objects.push_back(arena::Centred(arena::CrossZone("SpikePadArea", a, 4.0f, 6.0f)));
    objects.push_back(arena::HeroZoneTrigger("SpikePad", objects.back(),
                                             {{Crc("SpikeGuard"), kAction_TentacleEmerge, {}},
                                              {Crc("SpikeTimer"), kAction_TimerStart, {}}},
                                             {}, true));

    objects.push_back(WithBlock(TentacleObject("Slammer", kSlammerModel, SlammerCues(), kSlammerAhead, kSlammerEast),
                                "SlammerTentacle", SlammerBlock()));
    objects.push_back(arena::Centred(arena::CrossZone("SlamPadArea", a, 16.0f, 18.0f)));
    // The message's parameter is the number of slams: each entry asks for three.
    objects.push_back(arena::HeroZoneTrigger("SlamPad", objects.back(), {{Crc("Slammer"), kAction_TentacleSlamTimes, {3}}},
                                             {}, true));

    // The manager's templates, out of sight below the far end (copies are placed where used).
    objects.push_back(WithBlock(TentacleObject("LowTent", kSpikeModel, SpikeCues(), 46.0f, -10.0f, -20.0f), "SpikeTentacle",
                                SpikeBlock(false, false)));
    objects.push_back(WithBlock(TentacleObject("HighTent", kSpikeModel, SpikeCues(), 46.0f, -8.0f, -20.0f), "SpikeTentacle",
                                SpikeBlock(false, false)));
    // The loop tentacle needs no more than the field shared by the tentacles, hence the shorter
    // block.
    tools::ParamBlockBuilder loop(20);
    loop.U32(BaseTentacle::kOffBigVortex, 1);
    objects.push_back(WithBlock(TentacleObject("LoopTent", kSlammerModel, SlammerCues(), 46.0f, -6.0f, -20.0f),
                                "InLoopOutTentacle", loop.Bytes()));
    // The last argument lifts the collision volumes to the top of the long shaft, the part that
    // shows above the floor.
    objects.push_back(WithBlock(TentacleObject("HeaderSpike", kHeaderModel, SpikeCues(), 46.0f, -4.0f, -20.0f, kHeaderDepth),
                                "SpikeTentacle", SpikeBlock(true, false)));
    // East and ahead for each spot: a cross round the core, 4 m to the west, east, near and far
    // side.
    const float spots[4][2] = {{-4.0f, kCoreAhead}, {4.0f, kCoreAhead}, {0.0f, kCoreAhead - 4.0f}, {0.0f, kCoreAhead + 4.0f}};
    for (uint32_t i = 0; i < 4; ++i) {
        // A spot is a bare object with a name and a place, without model or logic; the manager's
        // list refers to it by name.
        tools::PakGameObj spot;
        spot.name = "Spot" + std::to_string(i);
        spot.position[0] = a.startX + spots[i][0], spot.position[2] = a.startZ + spots[i][1];
        objects.push_back(spot);
    }
    // The effect template is borrowed for its model and record alone. Clearing hasLogic drops the
    // FX3dObj behaviour, so the fade times do not matter. It marks the centre from 5 m below the
    // floor.
    tools::PakGameObj core = EffectTemplate("ArenaCore", "SwirlSkeleton", "PuffMesh", 0.0f);
    core.position[0] = a.startX, core.position[1] = -5.0f, core.position[2] = a.startZ + kCoreAhead;
    core.hasLogic = false;
    objects.push_back(core);
    tools::ParamBlockBuilder m(24);
    const std::vector<size_t> t = m.List(MultiTentacleManager::kOffTentacles, 4, 16);
    const char* templates[4] = {"LowTent", "HighTent", "LoopTent", "HeaderSpike"};
    // The slots are low, high, loop and header, in this order; each 16-byte element holds its
    // object's checksum behind a 12-byte header.
    for (uint32_t i = 0; i < 4; ++i) m.U32(t[i] + 12, Crc(templates[i]));
    const std::vector<size_t> s = m.List(MultiTentacleManager::kOffSpots, 4, 16);
    // The names are put together as in the loop that made the spots, so both loops must use the
    // same prefix and count.
    for (uint32_t i = 0; i < 4; ++i) m.U32(s[i] + 12, Crc(("Spot" + std::to_string(i)).c_str()));
    m.U32(MultiTentacleManager::kOffCentre, Crc("ArenaCore"));
    objects.push_back(arena::AreaLogic("TentacleMgr", a, "MultiTentacleManager", m.Bytes(), kCoreAhead));
    objects.push_back(arena::Centred(arena::CrossZone("HeaderPadArea", a, 28.0f, 30.0f)));
    objects.push_back(arena::HeroZoneTrigger("HeaderPad", objects.back(),
                                             {{Crc("TentacleMgr"), kAction_MultiTentacleStartHeaders, {}}}, {}, true));
}

TentaclePatches WriteTentacleModels(tools::PakWriter& w) {
    // Collects what the mesh and clip writers below leave open; the caller hands it on to
    // WriteTentacleModelsStreamed.
    TentaclePatches p;
    // Skeletons: a root and the moving bone (the spike's tip bone; the slammer's arm and the
    // impact point 1.5 m west of its root, where its arm lands).
    auto skeleton = [](const char* name, std::vector<tools::ModelBone> bones) {
        tools::ModelHierarchy h;
        h.bones = std::move(bones);
        tools::PakResource r;
        r.name = name;
        r.body = tools::HierarchyBody(h);
        return r;
    };
    tools::ModelBone root;
    root.name = "TentacleRoot";
    tools::ModelBone tip;
    tip.name = "SpikeTip";
    tip.nameCRC = SpikeTentacle::kSpikeBoneCRC;
    // Parents are indices into the skeleton's bone list, so the root has to stay first in each
    // list below.
    tip.parent = 0;
    // The rest pose is the sunken one, so a tentacle with no clip playing yet is under the floor.
    tip.local = tools::ModelMatrix::Translation(0.0f, kSunk, 0.0f);
    tools::ModelBone arm;
    arm.name = "SlamArm";
    arm.parent = 0;
    arm.local = tools::ModelMatrix::Translation(0.0f, kSunk, 0.0f);
    tools::ModelBone impact;
    impact.name = "SlamImpact";
    // The impact point hangs from the root, not from the arm, so it stays on the floor while the
    // arm swings. At 1.5 m west it is under the middle of the 3 m arm when that lies flat.
    impact.parent = 0;
    impact.local = tools::ModelMatrix::Translation(-1.5f, 0.0f, 0.0f);
    tools::ModelBone swirl;
    swirl.name = "SwirlRoot";
    // The header's skeleton has the same bones as the spike's, which lets it play the spike's
    // clips unchanged; its mesh alone is longer.
    tools::WriteLibrary(w, kHierarchyLib,
                        {skeleton("SpikeSkeleton", {root, tip}), skeleton("SlammerSkeleton", {root, arm, impact}),
                         skeleton("SwirlSkeleton", {swirl}), skeleton("HeaderSkeleton", {root, tip})});

    const float spikeLo[3] = {-0.3f, 0.0f, -0.3f}, spikeHi[3] = {0.3f, 3.0f, 0.3f};
    // The shaft is 13.6 m high, and 10.6 m of it stay below the floor, which leaves the 3 m of the
    // other spikes.
    const float headerHi[3] = {0.3f, 3.0f + kHeaderDepth, 0.3f};
    const float armLo[3] = {-0.35f, 0.0f, -0.35f}, armHi[3] = {0.35f, 3.0f, 0.35f};
    const float swirlLo[3] = {-1.2f, 0.02f, -1.2f}, swirlHi[3] = {1.2f, 0.08f, 1.2f};
    const float puffLo[3] = {-0.6f, 0.05f, -0.6f}, puffHi[3] = {0.6f, 0.7f, 0.6f};
    // The third argument of BoxGeometry is 1 for the tentacles, whose moving bone has index 1, and
    // 0 for the swirl and the puff, whose skeleton has a single bone.
    arena::WriteMeshes(w,
                       {{"SpikeMesh", arena::BoxGeometry("SpikeSkin", kSkin, 1, spikeLo, spikeHi, 1.5f, 4.5f)},
                        {"SlammerMesh", arena::BoxGeometry("SlammerSkin", kSkin, 1, armLo, armHi, 1.5f, 4.5f)},
                        {"SwirlMesh", arena::BoxGeometry("SwirlColour", kSwirl, 0, swirlLo, swirlHi, 0.0f, 2.0f)},
                        {"PuffMesh", arena::BoxGeometry("PuffColour", kPuff, 0, puffLo, puffHi, 0.3f, 1.0f)},
                        {"HeaderMesh", arena::BoxGeometry("HeaderSkin", kSkin, 1, spikeLo, headerHi, 0.5f * headerHi[1],
                                                   0.5f * headerHi[1] + 1.5f)}},
                       p.meshes);

    arena::WriteClips(w, Clips(), p);

    std::vector<tools::PakResource> cues;
    for (const std::vector<CueDef>* list : {&SpikeCues(), &SlammerCues()}) {
        for (const CueDef& c : *list) {
            tools::PakResource r;
            // The size of the growing list serves as a running number across both tentacle kinds,
            // so the names go from TentacleCue0 to TentacleCue19 without a clash. The objects
            // refer to a cue by the checksum set next, not by this name.
            r.name = std::string("TentacleCue") + std::to_string(cues.size());
            r.crc = c.crc;
            r.body = tools::AnimCueBody({{c.clip, 1, 1.0f, 0}});
            cues.push_back(r);
        }
    }
    tools::WriteLibrary(w, kCueLib, cues);

    tools::PakResource tree = arena::OneNodeTree("TentacleTree", BaseTentacle::kAnimNode);
    // The tree is given the fixed checksum that TentacleObject stores in its record and
    // references, in place of one that follows from its name.
    tree.crc = BaseTentacle::kTreeCRC;
    tools::WriteLibrary(w, kTreeLib, {tree});
    return p;
}

void WriteTentacleModelsStreamed(tools::PakWriter& w, const TentaclePatches& patches) {
    // Needs the patches WriteTentacleModels returned for this same writer, since they say where
    // the data now written belongs.
    arena::WriteAnimatedModelStreamed(w, patches);
}

}  // namespace tentacles
