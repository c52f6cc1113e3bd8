// The hero's animation data of the game ROM: walk and run cycles matched to their reference
// speeds (no footstep events: the feet touching down make them), a breathing idle, lean pairs,
// cues named by the hero's animation-table CRCs and the two trees with the nodes the hero plays
// on; the hurt and death clips ending in their poses.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>

#include "AnimTestEnv.h"
#include "Engine/Animation/ANAnimationHandler.h"
#include "Engine/Animation/TreeStruct/ANBlender.h"
#include "Engine/Animation/TreeStruct/ANTree.h"
#include "Engine/Resources/RZAnimTree.h"
#include "Engine/Resources/RZAnimationCue.h"
#include "Tools/Lib/PakWriter/PakWriter.h"
#include "Tools/Lib/animwriter/HeroAnims.h"
#include "Tools/Lib/animwriter/HeroCrawlAnims.h"
#include "Tools/Lib/animwriter/HeroHurtAnims.h"
#include "Tools/Lib/animwriter/HeroJumpAnims.h"
#include "Tools/Lib/animwriter/HeroModel.h"

namespace {

constexpr uint32_t kHeroTestAnimLib = 6, kHeroTestCueLib = 52, kHeroTestTreeLib = 53;

const tools::AnimClip* FindClip(const std::vector<tools::AnimClip>& clips, const std::string& name) {
    for (const tools::AnimClip& c : clips) {
        if (c.name == name) return &c;
    }
    return nullptr;
}

const tools::AnimClipBone* FindBone(const tools::AnimClip& c, uint32_t crc) {
    for (const tools::AnimClipBone& b : c.bones) {
        if ((b.nameCRC != 0 ? b.nameCRC : tools::PakCrc(b.name)) == crc) return &b;
    }
    return nullptr;
}

float AngleOf(const tools::AnimQuat& q) { return 2.0f * std::asin(std::min(1.0f, std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z))); }

TEST(HeroAnimData, TheWalkAndRunCyclesMatchTheirSpeedsAndStepAtEachTouchDown) {
    const std::vector<tools::AnimClip> clips = tools::HeroMoveClips();
    struct Case {
        const char* name;
        float speed, duration;
    };
    const Case cases[] = {{tools::kHeroClip_Walk, 1.5f, 0.8f}, {tools::kHeroClip_Run, 7.0f, 0.4f}};
    constexpr uint32_t kThighR = 0x213C1D59u, kThighL = 0xDB33203Au, kShinR = 0x23619341u, kFootR = 0xC18B6463u;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const tools::AnimClip* clip = FindClip(clips, c.name);
        ASSERT_NE(clip, nullptr);
        EXPECT_FLOAT_EQ(clip->duration, c.duration);
        EXPECT_EQ(clip->flags, 0u) << "no root motion: the body's velocity moves the hero";
        // The planted foot moves back at the ground speed at mid-stance: leg length × swing
        // amplitude × 2π / cycle.
        const tools::AnimClipBone* thigh = FindBone(*clip, kThighR);
        ASSERT_NE(thigh, nullptr);
        float amplitude = 0.0f;
        for (const tools::AnimQuat& q : thigh->rot) amplitude = std::max(amplitude, AngleOf(q));
        EXPECT_NEAR(0.84f * amplitude * 2.0f * 3.14159265f / c.duration, c.speed, 0.02f * c.speed);
        // All three bones of each leg move.
        for (const uint32_t bone : {kThighL, kShinR, kFootR}) {
            const tools::AnimClipBone* b = FindBone(*clip, bone);
            ASSERT_NE(b, nullptr);
            float lo = 10.0f, hi = 0.0f;
            for (const tools::AnimQuat& q : b->rot) lo = std::min(lo, AngleOf(q)), hi = std::max(hi, AngleOf(q));
            EXPECT_GT(hi - lo, 0.1f) << std::hex << bone;
        }
        // No footstep events: the hero's footsteps come from its feet touching down.
        test::TexResEnv e;
        ASSERT_TRUE(e.LoadOne(kHeroTestAnimLib, c.name, 1, tools::AnimBody(*clip)));
        RZHAnim* a = e.Find<RZHAnim>(kRes_HAnim, c.name);
        ASSERT_NE(a, nullptr);
        ASSERT_TRUE(animtest::LoadStreamed(*a, tools::AnimStreamedChunk(*clip)));
        EXPECT_EQ(a->GetEventCount(), 0u);
        EXPECT_TRUE(clip->events.empty());
    }
}

TEST(HeroAnimData, TheIdleBreathesWithChestAndArms) {
    const std::vector<tools::AnimClip> clips = tools::HeroIdleClips();
    const tools::AnimClip* idle = FindClip(clips, tools::kHeroClip_GroundIdle);
    ASSERT_NE(idle, nullptr);
    EXPECT_FLOAT_EQ(idle->duration, 2.0f);
    for (const uint32_t bone : {tools::kHeroChestCRC, 0xB7CE16E8u, 0x4DC12B8Bu /* upper arms */}) {
        SCOPED_TRACE(bone);
        const tools::AnimClipBone* b = FindBone(*idle, bone);
        ASSERT_NE(b, nullptr);
        // Half a second apart the pose differs; the loop closes.
        const tools::AnimQuat& first = b->rot.front();
        size_t half = 0;
        while (half < b->times.size() && b->times[half] < 0.5f - 1e-4f) ++half;
        ASSERT_LT(half, b->times.size());
        const tools::AnimQuat& later = b->rot[half];
        const float dot = std::fabs(first.x * later.x + first.y * later.y + first.z * later.z + first.w * later.w);
        EXPECT_LT(dot, std::cos(0.04f));
        const tools::AnimQuat& last = b->rot.back();
        EXPECT_NEAR(std::fabs(first.x * last.x + first.y * last.y + first.z * last.z + first.w * last.w), 1.0f, 1e-5f);
    }
    const tools::AnimClip* breath = FindClip(clips, tools::kHeroClip_Breath);
    ASSERT_NE(breath, nullptr);
    EXPECT_EQ(breath->flags, 0x1u) << "the upper-body layer is additive";
}

TEST(HeroAnimData, CuesCarryTheHeroTableCRCsAndNameWrittenClipsAndTrees) {
    // (slot, CRC) of the hero's animation table for the slots the demo fills.
    const std::pair<uint32_t, uint32_t> table[] = {{0, 0x88759A26u},  {7, 0x9050DC4Au},  {9, 0xB95975CEu},
                                                   {11, 0xB08A8D92u}, {14, 0xB67EE2FBu}, {15, 0x62E316C9u},
                                                   {16, 0x2B918807u}, {17, 0x6813FFC2u}, {20, 0x4E25FF0Bu},
                                                   {21, 0x61C0079Eu}, {56, 0xA6CECE6Cu}, {57, 0x6716A65Fu},
                                                   // the jumps, falls and landings
                                                   {32, 0xA157C184u}, {33, 0xFA5680DAu}, {34, 0x02DCEFABu},
                                                   {35, 0x50859A7Cu}, {58, 0xA329DF61u}, {59, 0x04448EB8u},
                                                   {63, 0x71F16ABEu}, {64, 0xA127A9E8u}, {65, 0x3952E171u},
                                                   {66, 0x2F0A39E0u}, {67, 0xA43DEC1Fu}, {68, 0x98E70BCEu},
                                                   {69, 0x16B42DB0u},
                                                   // the hurts and the death
                                                   {60, 0x0B5B8555u}, {92, 0xF61F91A4u}, {93, 0x3BF611AEu},
                                                   {94, 0xB348C543u}, {95, 0x9F2B39B4u}, {101, 0xDFF03C68u},
                                                   {160, 0xF75B09B4u}, {161, 0xA9336F27u}, {162, 0xF439CF13u},
                                                   // the 3150 hero's shield flinches, knock-back and dodges
                                                   {230, tools::PakCrc("VK3150Anim230")}, {231, tools::PakCrc("VK3150Anim231")},
                                                   {232, tools::PakCrc("VK3150Anim232")}, {233, tools::PakCrc("VK3150Anim233")},
                                                   {234, tools::PakCrc("VK3150Anim234")},
                                                   // the web swing
                                                   {40, 0x8BB1ECC4u}, {41, 0xE9BEB3CAu}, {42, 0x99D6706Au},
                                                   {44, 0x39918693u}, {45, 0x573D253Eu}, {46, 0xC030CB66u},
                                                   {47, 0x193EA68Bu}, {48, 0x4AF71167u}, {49, 0x01E8A355u},
                                                   {50, 0x68457AA1u}, {51, 0xBD588D53u}, {52, 0x997B358Bu},
                                                   {53, 0xBF13D6A6u}, {54, 0xF43795F2u}, {55, 0x4B6C84EEu},
                                                   {178, 0xDAF14AAFu}, {181, 0xDBF3D59Eu},
                                                   // the web zip and the perch
                                                   {2, 0xF8F1DB95u}, {70, 0x3C9CFB6Au}, {71, 0xB07A0588u},
                                                   {72, 0xDC36885Du}, {73, 0xD89AD886u}, {74, 0x7867A31Du},
                                                   {75, 0xF4815DFFu}, {76, 0xBE517EEBu}, {78, 0xD557B1BFu},
                                                   {79, 0x9947506Eu}, {80, 0xCD5905F5u}, {81, 0xACB28ECAu},
                                                   {82, 0xD977EC93u}, {83, 0x1FD142DEu}, {84, 0xC63319DEu},
                                                   {85, 0x21ECFA91u},
                                                   // the web climb, grab and throw
                                                   {3, 0xAFE42F36u}, {6, 0x13EF763Fu}, {43, 0x6BA590D9u},
                                                   {138, 0x4E9DE3BBu}, {139, 0x58545B01u}, {140, 0x1A481E3Bu},
                                                   {141, 0xCD6EF337u}, {142, 0x80B22873u}, {143, 0xFD84DFFEu},
                                                   {144, 0xC0798A1Cu}, {145, 0x6C92B812u}, {146, 0x83E90E1Bu},
                                                   {147, 0xE8930D81u}, {148, 0x9E4F24E5u}, {149, 0xA295C334u},
                                                   {150, 0x89E970C5u}, {151, 0x74AB9BDDu}, {152, 0xC0D4E67Du},
                                                   {153, 0xC95CAC33u}, {154, 0x8034330Eu},
                                                   // the ledge
                                                   {5, 0xA8F0620Fu}, {155, 0x7C8598D7u}, {158, 0x2E683E9Cu},
                                                   {159, 0x70171F66u},
                                                   // the crawl (182 shares 179's name)
                                                   {4, 0x0333E654u}, {164, 0x8CA715CBu}, {165, 0xFF479655u},
                                                   {166, 0xF0D166FCu}, {167, 0xD98BB2ECu}, {168, 0x0B42C493u},
                                                   {169, 0x5CE68A30u}, {170, 0x158E150Du}, {171, 0x920A33EEu},
                                                   {172, 0x939DF406u}, {173, 0x117C1415u}, {174, 0x23DB9665u},
                                                   {175, 0xCF4E56ADu}, {176, 0xB0A0C581u}, {177, 0x66ABDFF8u},
                                                   {179, 0x16BD1821u}, {180, 0xCD8F4CD5u}, {183, 0xB2763A8Bu}};
    const std::vector<tools::PakResource> cues = tools::HeroAnimCues();
    const std::vector<tools::AnimClip> clips = tools::HeroAnimClips();
    std::set<uint32_t> clipCrcs, treeCrcs;
    for (const tools::AnimClip& c : clips) clipCrcs.insert(tools::PakCrc(c.name));
    for (const tools::PakResource& t : tools::HeroAnimTrees()) treeCrcs.insert(tools::PakCrc(t.name));
    ASSERT_EQ(cues.size(), std::size(table));
    test::TexResEnv e;
    for (size_t i = 0; i < cues.size(); ++i) {
        SCOPED_TRACE(cues[i].name);
        EXPECT_EQ(cues[i].crc, table[i].second) << "slot " << table[i].first;
        ASSERT_TRUE(e.LoadOne(kHeroTestCueLib, cues[i].name, 1, cues[i].body));
        RZAnimationCue* cue = e.Find<RZAnimationCue>(kRes_AnimationCue, cues[i].name);
        ASSERT_NE(cue, nullptr);
        ASSERT_EQ(cue->GetEntryCount(), 1u);
        const auto& entry = cue->GetEntry(0);
        if (table[i].first == 0) {
            EXPECT_EQ(entry.uiKind, 2u) << "the run cue nests the run tree";
            EXPECT_EQ(treeCrcs.count(entry.uiCRC), 1u);
        } else {
            EXPECT_EQ(entry.uiKind, 1u);
            EXPECT_EQ(clipCrcs.count(entry.uiCRC), 1u);
        }
    }
}

TEST(HeroAnimData, TheTreesHoldTheNodesTheHeroPlaysOn) {
    struct Case {
        const char* tree;
        std::vector<uint32_t> cues, blenders;
        uint32_t root;
    };
    const Case cases[] = {
        {tools::kHeroTree,
         {0xE754006Au, 0x3701DC3Cu, 0x6510FD96u, 0xF0CBD9AAu, 0x7EADA0FEu, 0x610B1944u, 0xD387697Eu, 0xC74464C3u,
          0xBE9FB61Au, 0x5DA70E8Du, 0x9A9D0130u, 0x3A2661CCu, tools::kHeroCrawlSpeedNode, tools::kHeroCrawlTurnNode,
          tools::kHeroProcUserNode, tools::kHeroComboNode, tools::kHeroWebShotNode},
         {0xE7F41AD7u, 0xCD8702BDu, 0xAE8E0374u, 0xD1EE8437u, 0x0D225704u, tools::PakCrc("HeroLayers"),
          tools::PakCrc("HeroBody")},
         tools::PakCrc("HeroTreeRoot")},
        {tools::kHeroRunTree, {0xBE9FB61Au, 0x5DA70E8Du, 0x9A9D0130u, 0x3A2661CCu}, {0xAE8E0374u, 0xD1EE8437u, 0x0D225704u},
         0xAE8E0374u},
    };
    const std::vector<tools::PakResource> trees = tools::HeroAnimTrees();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tree);
        const tools::PakResource* res = nullptr;
        for (const tools::PakResource& t : trees) {
            if (t.name == c.tree) res = &t;
        }
        ASSERT_NE(res, nullptr);
        test::TexResEnv e;
        ASSERT_TRUE(e.LoadOne(kHeroTestTreeLib, c.tree, 1, res->body));
        RZAnimTree* t = e.Find<RZAnimTree>(kRes_AnimTree, c.tree);
        ASSERT_NE(t, nullptr);
        ASSERT_EQ(t->GetLeaves().size(), c.cues.size()) << "the tree loaded";
        std::set<uint32_t> cueIds, blenderIds;
        for (const auto& id : t->GetCueIds()) cueIds.insert(id.uiId);
        for (const auto& id : t->GetBlenderIds()) blenderIds.insert(id.uiId);
        for (const uint32_t id : c.cues) EXPECT_EQ(cueIds.count(id), 1u) << std::hex << id;
        for (const uint32_t id : c.blenders) EXPECT_EQ(blenderIds.count(id), 1u) << std::hex << id;
        // A handler builds it: the shape holds (child blenders first, the root last) and every
        // node is found by its id.
        ANAnimationHandler handler;
        ANTreeUtil built;
        ASSERT_TRUE(built.InitializeFromResource(handler, t));
        ASSERT_NE(built.GetRootBlender(), nullptr);
        EXPECT_EQ(built.GetRootBlender()->uiId, c.root);
        for (const uint32_t id : c.cues) EXPECT_NE(built.FindCue(id), nullptr) << std::hex << id;
        for (const uint32_t id : c.blenders) EXPECT_NE(built.FindBlender(id), nullptr) << std::hex << id;
        built.DeleteTree(handler);
    }
}

}  // namespace

namespace {

// The hero model's knees and elbows bend smoothly: the boxes of thigh, shin, upper arm and
// forearm carry a second bone (the joint's other one) and share their joint end half and half;
// the other boxes stay on their own bone. Two-weight boxes are in model space: in the bind pose
// each vertex lies where the one-bone box would put it.
TEST(HeroModelJoints, KneesAndElbowsShareTheirJointEnds) {
    const tools::ModelGeometry g = tools::HeroGeometry();
    const tools::ModelHierarchy h = tools::HeroSkeleton();
    ASSERT_EQ(g.lods.size(), 1u);
    const tools::ModelLOD& l = g.lods[0];
    struct Case {
        uint32_t bone, other;
        float jointY;  // the joint end's coordinate along the bone, in its own space
    };
    // thigh R/L (-0.4 - 0.07), shin R/L (0 + 0.06), upper arm R/L (-0.28 - 0.05), forearm R/L (0 + 0.045)
    const Case cases[] = {{13, 14, -0.47f}, {16, 17, -0.47f}, {14, 13, 0.06f}, {17, 16, 0.06f},
                          {5, 6, -0.33f},   {9, 10, -0.33f},  {6, 5, 0.045f},  {10, 9, 0.045f}};
    uint32_t jointed = 0;
    for (const tools::ModelPrimitive& p : l.prims) {
        if (p.palette.size() == 1) {
            EXPECT_EQ(p.format & tools::kDemoJointVertexFormat, 0u);
            continue;
        }
        ++jointed;
        ASSERT_EQ(p.palette.size(), 2u);
        const Case* c = nullptr;
        for (const Case& k : cases) {
            if (k.bone == p.palette[0]) c = &k;
        }
        ASSERT_NE(c, nullptr) << "bone " << p.palette[0];
        SCOPED_TRACE(c->bone);
        EXPECT_EQ(p.palette[1], c->other);
        EXPECT_EQ(p.vertexArray & 0xFF, tools::kDemoJointVertexStride);
        EXPECT_NE(p.format & tools::kDemoJointVertexFormat, 0u);
        const tools::ModelMatrix bind = h.BindWorld(c->bone);
        uint32_t shared = 0;
        for (uint32_t v = 0; v < p.vertexCount; ++v) {
            const uint8_t* at = l.vertices.data() + p.vertexOffset + v * tools::kDemoJointVertexStride;
            float pos[3];
            std::memcpy(pos, at, 12);
            const float localY = pos[1] - bind.m[13];
            const uint8_t* idx = at + 16;
            const uint8_t* w = at + 20;
            EXPECT_EQ(idx[0], 0u);
            EXPECT_EQ(idx[1], 1u);
            EXPECT_EQ(int(w[0]) + int(w[1]), 255);
            if (std::fabs(localY - c->jointY) < 1e-4f) {
                ++shared;
                EXPECT_EQ(w[1], 128u);
            } else {
                EXPECT_EQ(w[1], 0u);
            }
        }
        EXPECT_EQ(shared, 12u) << "the four corners of the joint end, three faces each";
    }
    EXPECT_EQ(jointed, 8u);
}

}  // namespace

namespace {

// The jump's and the double jump's lengths, which the hero reads by the two CRCs for its
// animation-matched gravities, are those of the clips their cues play; every airborne clip lasts
// 0.45 to 0.8 s.
TEST(HeroAnimData, JumpLengthResourcesMatchTheJumpClips) {
    const std::vector<tools::AnimClip> clips = tools::HeroJumpClips();
    const tools::AnimClip* jump = nullptr;
    const tools::AnimClip* doubleJump = nullptr;
    for (const tools::AnimClip& c : clips) {
        SCOPED_TRACE(c.name);
        EXPECT_GE(c.duration, 0.45f);
        EXPECT_LE(c.duration, 0.8f);
        if (c.crc == tools::kHeroJumpLengthCRC) jump = &c;
        if (c.crc == tools::kHeroDoubleJumpLengthCRC) doubleJump = &c;
    }
    ASSERT_NE(jump, nullptr);
    ASSERT_NE(doubleJump, nullptr);
    EXPECT_FLOAT_EQ(jump->duration, tools::kHeroJumpClipLength);
    EXPECT_FLOAT_EQ(doubleJump->duration, tools::kHeroDoubleJumpClipLength);
}

}  // namespace

namespace {

// v turned by q as the engine turns a bone's offset (q v q*).
tools::AnimVec3 HurtTurn(const tools::AnimQuat& q, const tools::AnimVec3& v) {
    const float tx = 2.0f * (q.y * v.z - q.z * v.y), ty = 2.0f * (q.z * v.x - q.x * v.z), tz = 2.0f * (q.x * v.y - q.y * v.x);
    return {v.x + q.w * tx + (q.y * tz - q.z * ty), v.y + q.w * ty + (q.z * tx - q.x * tz), v.z + q.w * tz + (q.x * ty - q.y * tx)};
}

tools::AnimQuat HurtCompose(const tools::AnimQuat& parent, const tools::AnimQuat& child) {
    const tools::AnimQuat& a = parent;
    const tools::AnimQuat& b = child;
    return {a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y, a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
            a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w, a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
}

// The model-space placement of bone `index` at key `k` of a full-body hero clip (bones in the
// skeleton's order, each keyed at every time).
void HurtPlace(const tools::AnimClip& c, uint32_t index, size_t k, tools::AnimVec3& pos, tools::AnimQuat& rot) {
    static const int32_t kParents[] = {-1, 0, 1, 2, 3, 3, 5, 6, 7, 3, 9, 10, 11, 1, 13, 14, 1, 16, 17};
    if (kParents[index] < 0) {
        pos = c.bones[index].pos[k];
        rot = c.bones[index].rot[k];
        return;
    }
    tools::AnimVec3 ppos;
    tools::AnimQuat prot;
    HurtPlace(c, uint32_t(kParents[index]), k, ppos, prot);
    const tools::AnimVec3 off = HurtTurn(prot, c.bones[index].pos[k]);
    pos = {ppos.x + off.x, ppos.y + off.y, ppos.z + off.z};
    rot = HurtCompose(prot, c.bones[index].rot[k]);
}

// The hurt and death clips: cues by the hero's slots, short reactions; the collapse ends on the
// knees (knees at the ground, shins behind), the ground death face down with the head ahead
// (+z, the hero's front) and the pelvis at the lying height.
TEST(HeroAnimData, HurtAndDeathClipsEndInTheirPoses) {
    const std::vector<tools::AnimClip> clips = tools::HeroHurtClips();
    // The 3150 hero's two flinches (its entries 230 and 232) play the plain flinch clips.
    ASSERT_EQ(clips.size() + 2, tools::HeroHurtCues().size());
    for (const tools::AnimClip& c : clips) {
        SCOPED_TRACE(c.name);
        EXPECT_GE(c.duration, 0.45f);
        EXPECT_LE(c.duration, 0.8f);
        // The dodges carry the hero on a mover bone after the body's 19: forward, then back.
        const bool dodge = c.name.rfind("HeroDodge", 0) == 0;
        ASSERT_EQ(c.bones.size(), dodge ? 20u : 19u);
        if (!dodge) continue;
        EXPECT_EQ(c.moveBone, 19u);
        EXPECT_FLOAT_EQ(c.finalPos.z, c.name == "HeroDodgeForward" ? tools::kHeroDodgeDistance : -tools::kHeroDodgeDistance);
        EXPECT_FLOAT_EQ(c.bones[19].pos.back().z, c.finalPos.z);
    }
    constexpr uint32_t kPelvis = 1, kHead = 4, kShinR = 14, kFootR = 15;
    const tools::AnimClip* collapse = FindClip(clips, "HeroDeathCollapse");
    const tools::AnimClip* ground = FindClip(clips, "HeroDeathGround");
    ASSERT_NE(collapse, nullptr);
    ASSERT_NE(ground, nullptr);
    tools::AnimVec3 knee, foot, pelvis, head;
    tools::AnimQuat r;
    const size_t lastC = collapse->bones[0].times.size() - 1, lastG = ground->bones[0].times.size() - 1;
    HurtPlace(*collapse, kShinR, lastC, knee, r);
    HurtPlace(*collapse, kFootR, lastC, foot, r);
    EXPECT_NEAR(knee.y, 0.06f, 0.05f) << "kneeling";
    EXPECT_LT(foot.z, knee.z - 0.3f) << "the shins lie behind the knees";
    HurtPlace(*ground, kPelvis, lastG, pelvis, r);
    HurtPlace(*ground, kHead, lastG, head, r);
    EXPECT_NEAR(pelvis.y, tools::kHeroLyingPelvisHeight, 1e-4f);
    EXPECT_GT(head.z - pelvis.z, 0.4f) << "the head lies ahead of the pelvis";
    EXPECT_LT(head.y, 0.35f) << "on the ground";
    const tools::AnimVec3 front = HurtTurn(r, {0.0f, 0.0f, 1.0f});
    EXPECT_LT(front.y, -0.7f) << "face down";
}

}  // namespace

namespace {

// The crawl looks like a crawl: in the loop, the idle and at the end of each transit onto a
// surface the body lies flat 0.3-0.4 m over the surface (the hero's origin), the hands reach to
// it ahead of the shoulders and the feet rest on it behind the hips; the gait layer moves both
// arms and both legs; the climb onto a roof carries the pelvis 1 m up and 0.6 m in, as its root
// motion says.
TEST(HeroAnimData, CrawlClipsHoldTheBodyFlatOverTheSurfaceOnHandsAndFeet) {
    const std::vector<tools::AnimClip> clips = tools::HeroCrawlClips();
    ASSERT_EQ(clips.size(), tools::HeroCrawlCues().size());
    constexpr uint32_t kPelvis = 1, kChest = 3, kUpperArmR = 5, kHandR = 7, kHandL = 11, kThighR = 13, kFootR = 15,
                       kFootL = 18;
    for (const char* name : {"HeroCrawlMove", "HeroCrawlIdle", "HeroCrawlTransitWall", "HeroCrawlTransitFloor",
                             "HeroCrawlTransitAir"}) {
        SCOPED_TRACE(name);
        const tools::AnimClip* c = FindClip(clips, name);
        ASSERT_NE(c, nullptr);
        ASSERT_EQ(c->bones.size(), 19u);
        const size_t last = c->bones[0].times.size() - 1;
        for (const size_t k : {size_t(0), last / 2, last}) {
            if (std::string(name).find("Transit") != std::string::npos && k != last) continue;
            tools::AnimVec3 pelvis, chest, shoulder, hip, p;
            tools::AnimQuat r;
            HurtPlace(*c, kPelvis, k, pelvis, r);
            HurtPlace(*c, kChest, k, chest, r);
            HurtPlace(*c, kUpperArmR, k, shoulder, r);
            HurtPlace(*c, kThighR, k, hip, r);
            EXPECT_NEAR(pelvis.y, 0.35f, 0.06f);
            EXPECT_NEAR(chest.y, pelvis.y, 0.08f) << "flat";
            EXPECT_GT(chest.z, pelvis.z + 0.25f) << "the chest ahead";
            for (const uint32_t hand : {kHandR, kHandL}) {
                HurtPlace(*c, hand, k, p, r);
                EXPECT_NEAR(p.y, 0.07f, 0.06f) << "hand " << hand;
                EXPECT_GT(p.z, shoulder.z) << "hand " << hand;
            }
            for (const uint32_t foot : {kFootR, kFootL}) {
                HurtPlace(*c, foot, k, p, r);
                EXPECT_NEAR(p.y, 0.08f, 0.06f) << "foot " << foot;
                EXPECT_LT(p.z, hip.z) << "foot " << foot;
            }
        }
    }
    const tools::AnimClip* gait = FindClip(clips, "HeroCrawlGait");
    ASSERT_NE(gait, nullptr);
    EXPECT_EQ(gait->flags, 0x1u) << "the speed layer adds to the crawl loop";
    for (const uint32_t bone : {0xB7CE16E8u, 0x4DC12B8Bu, 0x213C1D59u, 0xDB33203Au}) {
        const tools::AnimClipBone* b = FindBone(*gait, bone);
        ASSERT_NE(b, nullptr) << std::hex << bone;
        float lo = 10.0f, hi = -10.0f;
        for (const tools::AnimQuat& q : b->rot) lo = std::min(lo, q.x), hi = std::max(hi, q.x);
        EXPECT_GT(hi - lo, 0.2f) << std::hex << bone;
    }
    const tools::AnimClip* roof = FindClip(clips, "HeroCrawlToRoof");
    ASSERT_NE(roof, nullptr);
    EXPECT_EQ(roof->flags, 0x2u);
    EXPECT_EQ(roof->moveBone, kPelvis);
    EXPECT_FLOAT_EQ(roof->finalPos.y, 1.0f);
    EXPECT_FLOAT_EQ(roof->finalPos.z, 0.6f);
    const tools::AnimVec3& a = roof->bones[kPelvis].pos.front();
    const tools::AnimVec3& b = roof->bones[kPelvis].pos.back();
    EXPECT_NEAR(b.y - a.y, 1.0f, 1e-4f);
    EXPECT_NEAR(b.z - a.z, 0.6f + 0.15f, 1e-4f) << "from 0.15 m off the wall";
}

}  // namespace
