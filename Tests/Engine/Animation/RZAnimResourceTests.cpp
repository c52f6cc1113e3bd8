// Animation resources: headers, streamed data, trees, cues, maps and graphs, and refusals.
#include <cmath>
#include <cstring>

#include "AnimTestEnv.h"
#include "Engine/Resources/RZAnimGraph.h"
#include "Engine/Resources/RZAnimTree.h"
#include "Engine/Resources/RZAnimationCue.h"
#include "Engine/Resources/RZHierarchy.h"
#include "Engine/GameLogic/GLAPIAnimation.h"
#include "Engine/GameLogic/GLParamBlock.h"
#include "Engine/GameLogic/GLParamBlockMgr.h"

namespace {

// Library numbers under which the tests write their pak resources; a body is parsed as the type
// its library stands for, so the number must match the kRes_ type looked up afterwards.
constexpr uint32_t kAnimLib = 6, kCueLib = 52, kTreeLib = 53, kGraphLib = 55, kHierLib = 5;

// Overwrites four bytes in place without a range check, so at + 4 must lie within the body. The
// copy through memcpy works at offsets that are not float-aligned.
void PatchF32(std::vector<uint8_t>& body, size_t at, float f) { std::memcpy(body.data() + at, &f, 4); }

}  // namespace

// Writes a good clip first and then damages the finished bytes, so the loader meets the exact
// header values of the case. A refused clip can still be found as a resource; its frame period of
// 0 is what marks the refusal.
TEST(RZHAnim, HeaderValuesAndRefusals) {
    // The header sub-chunk starts after the body's 12-byte sub-chunk header.
    struct Case {
        const char* name;
        float duration, period;
        bool ok;
    };
    // The last case asks for 1e9 / 0.001 = 1e12 frames, more than a 32-bit count can hold. The
    // others fail on a single value that is not finite or not above zero.
    const Case cases[] = {
        {"one second at 30 Hz", 1.0f, 1.0f / 30.0f, true},
        {"zero period", 1.0f, 0.0f, false},
        {"negative period", 1.0f, -0.1f, false},
        {"NaN period", 1.0f, NAN, false},
        {"infinite duration", INFINITY, 0.1f, false},
        {"too many frames", 1e9f, 0.001f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tools::AnimClip clip = animtest::SimpleClip(2);
        clip.flags = 0x1C6;  // bits 6-8 are cleared at load
        clip.moveBone = 1;
        std::vector<uint8_t> body = tools::AnimBody(clip);
        // Past the 12-byte sub-chunk header the duration is the second word (byte 16) and the
        // period the third (byte 20).
        PatchF32(body, 12 + 4, c.duration);
        PatchF32(body, 12 + 8, c.period);
        test::TexResEnv e;
        // The result is left unasserted because the refused cases pass through here too; the
        // checks below tell the outcomes apart.
        e.LoadOne(kAnimLib, "Clip", 1, body);
        RZHAnim* a = e.Find<RZHAnim>(kRes_HAnim, "Clip");
        ASSERT_NE(a, nullptr);
        if (!c.ok) {
            EXPECT_EQ(a->GetFramePeriod(), 0.0f);
            continue;
        }
        EXPECT_FLOAT_EQ(a->GetDuration(), c.duration);
        // 0x1C6 has bits 1, 2, 6, 7 and 8 set; without bits 6-8 (0x1C0) 0x6 is left.
        EXPECT_EQ(a->GetAnimFlags(), 0x6);
        EXPECT_EQ(a->GetBoneTableCount(), 2u);
        EXPECT_EQ(a->GetKeyBufferCount(), 1u);
        // One second divided by a period of 1/30 s gives 30 frames.
        EXPECT_EQ(a->GetFrameCount(), 30u);
        BUVector3 p(9, 9, 9);
        // The clip names bone 1 as its mover, so a position is reported; the second output is
        // optional and may be null.
        EXPECT_EQ(a->GetMoveBoneFinalPosition(&p, nullptr), 1);
    }
}

// Loads the header body first and the streamed chunk second, then checks that events, bones,
// morphs and keys arrived. The order matters: the chunk is loaded into the resource that the body
// created.
TEST(RZHAnim, StreamedDataAndNoMoveBone) {
    tools::AnimClip clip = animtest::SimpleClip(3);
    clip.events = {{0.25f, "StepL", 0}, {0.75f, "StepR", 1}};
    clip.morphs = {{"Smile", {0.0f, 1.0f}, {0.0f, 1.0f}}};
    test::TexResEnv e;
    ASSERT_TRUE(e.LoadOne(kAnimLib, "Clip", 1, tools::AnimBody(clip)));
    RZHAnim* a = e.Find<RZHAnim>(kRes_HAnim, "Clip");
    ASSERT_NE(a, nullptr);
    ASSERT_TRUE(animtest::LoadStreamed(*a, tools::AnimStreamedChunk(clip)));
    EXPECT_EQ(a->GetEventCount(), 2u);
    // Events keep no names, only the CRC of the name, and stay in the order in which the clip
    // lists them.
    EXPECT_EQ(a->GetEvents()[1].uiId, tools::PakCrc("StepR"));
    EXPECT_EQ(a->GetEvents()[1].uiFlags, 1u);
    EXPECT_EQ(a->GetBoneTable().size(), 3u);
    EXPECT_EQ(a->GetMorphTable().size(), 1u);
    EXPECT_EQ(a->GetLoadedBufferCount(), 1u);
    EXPECT_EQ(a->GetKeyBytes(), tools::AnimKeyStream(clip).size());
    EXPECT_EQ(a->GetKFInfoBones(), 3u);
    BUVector3 p(9, 9, 9);
    // Without a mover bone the call returns 0 and leaves the caller's vector as it was, which the
    // 9 put in beforehand shows.
    EXPECT_EQ(a->GetMoveBoneFinalPosition(&p, nullptr), 0);
    EXPECT_EQ(p.x, 9.0f);
    // Unloading drops the key buffers, while the resource itself stays and can still be asked for
    // its count.
    a->UnloadDiscardableData();
    EXPECT_EQ(a->GetLoadedBufferCount(), 0u);
}

TEST(RZHAnim, InfoTableReadsOnlyWhatItHolds) {
    // A payload that is not a whole number of bones x (frames + 1) records: only the whole
    // bones are kept.
    tools::AnimClip clip = animtest::SimpleClip(2);
    std::vector<uint8_t> chunk = tools::AnimStreamedChunk(clip);
    test::TexResEnv e;
    ASSERT_TRUE(e.LoadOne(kAnimLib, "Clip", 1, tools::AnimBody(clip)));
    RZHAnim* a = e.Find<RZHAnim>(kRes_HAnim, "Clip");
    ASSERT_TRUE(animtest::LoadStreamed(*a, chunk));
    EXPECT_EQ(a->GetKFInfoBones(), 2u);
    // Bone table shorter than the header says: refused, nothing kept.
    clip.bones.pop_back();
    // The resource still has the header of the two-bone clip, while this chunk is written from a
    // clip with one bone left.
    std::vector<uint8_t> shortTable = tools::AnimStreamedChunk(clip);
    EXPECT_FALSE(animtest::LoadStreamed(*a, shortTable));
    // The refusal also leaves no buffer from the good chunk that the same resource took just
    // before.
    EXPECT_EQ(a->GetLoadedBufferCount(), 0u);
}

// Maps a clip's bones to a skeleton's bones through byte-sized indices, where 255 means that the
// skeleton has no such bone. A clip of 256 bones therefore gets no map at all.
TEST(RZAnimMap, BoneMapsAndTheByteLimit) {
    struct Case {
        const char* name;
        uint32_t animBones;
        uint32_t skeletonBones;
        bool mapped;
    };
    const Case cases[] = {{"3 of 3", 3, 3, true}, {"skeleton lacks bone 3", 4, 3, true}, {"256 bones refused", 256, 3, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TexResEnv e;
        tools::PakResource h;
        h.name = "Skel";
        h.body = tools::HierarchyBody(tools::SampleChain(c.skeletonBones));
        tools::PakWriter w;
        tools::WriteLibrary(w, kHierLib, {h});
        ASSERT_TRUE(e.env.LoadChunkBytes(w.Data(), 3));
        tools::AnimClip clip = animtest::SimpleClip(c.animBones);
        ASSERT_TRUE(e.LoadOne(kAnimLib, "Clip", 1, tools::AnimBody(clip)));
        RZHAnim* a = e.Find<RZHAnim>(kRes_HAnim, "Clip");
        RZHierarchy* s = e.Find<RZHierarchy>(kRes_Hierarchy, "Skel");
        ASSERT_TRUE(a && s);
        ASSERT_TRUE(animtest::LoadStreamed(*a, tools::AnimStreamedChunk(clip)));
        const RZAnimMap* m = a->GetBonesMap(s);
        EXPECT_EQ(m != nullptr, c.mapped);
        if (!m) continue;
        // Asking again for the same skeleton must return the same pointer, so the map is kept with
        // the clip and not rebuilt.
        EXPECT_EQ(a->GetBonesMap(s), m);  // made once
        // With 4 clip bones and 3 skeleton bones, indices 0 to 2 map to themselves and bone 3
        // gives 255.
        for (uint32_t i = 0; i < c.animBones; ++i) EXPECT_EQ(m->GetIndex(i), i < c.skeletonBones ? i : 255u);
        // An index past the clip's own bones also answers 255.
        EXPECT_EQ(m->GetIndex(c.animBones), 255u);
    }
}

// Starts from one valid tree, a blender (id 20) with two cue leaves (ids 10 and 11) at positions 0
// and 1, and breaks one rule per case. Parents, links and child ranges must stay inside their
// tables, and the identifier maps must be sorted.
TEST(RZAnimTree, LoadAndRefusals) {
    tools::AnimTreeDef t;
    t.leaves = {{10, 0, 0, "CueA", 8}, {11, 0, 1, "", 1}};
    t.blenders = {{20, 2, 0, 1, 0.5f}};
    t.links = {{0, 1}, {1, 1}};
    struct Case {
        const char* name;
        void (*damage)(tools::AnimTreeDef&);
        bool ok;
    };
    // Positions under a blender run from 0 to 7, so position 8 stands for a ninth child and is
    // refused.
    const Case cases[] = {
        {"whole", [](tools::AnimTreeDef&) {}, true},
        {"leaf parent past the blenders", [](tools::AnimTreeDef& d) { d.leaves[1].parent = 1; }, false},
        {"link to a missing cue", [](tools::AnimTreeDef& d) { d.links[1].index = 2; }, false},
        {"children past the links", [](tools::AnimTreeDef& d) { d.blenders[0].childCount = 3; }, false},
        {"nine children", [](tools::AnimTreeDef& d) { d.leaves[0].position = 8; }, false},
        {"cue ids written out of order: sorted by the writer", [](tools::AnimTreeDef& d) { std::swap(d.leaves[0].id, d.leaves[1].id); }, true},
        {"unsorted cue identifier map",
         [](tools::AnimTreeDef& d) {
             // The swap alone is harmless because the writer sorts the map; with unsortedIds set
             // the map stays 11, 10 and the load fails.
             std::swap(d.leaves[0].id, d.leaves[1].id);
             d.unsortedIds = true;
         },
         false},
        {"unsorted blender identifier map",
         [](tools::AnimTreeDef& d) {
             // The copied blender gets id 5 after id 20, which puts the map out of order. Its
             // child count of 0 keeps it from claiming links, so the order is the only thing
             // wrong.
             d.blenders.push_back(d.blenders[0]);
             d.blenders[1].id = 5;
             d.blenders[1].childCount = 0;
             d.unsortedIds = true;
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case damages a fresh copy, so no damage carries over to the next.
        tools::AnimTreeDef d = t;
        c.damage(d);
        test::TexResEnv e;
        e.LoadOne(kTreeLib, "Tree", 1, tools::AnimTreeBody(d));
        RZAnimTree* tree = e.Find<RZAnimTree>(kRes_AnimTree, "Tree");
        ASSERT_NE(tree, nullptr);
        // A refused tree is still found by name but is left empty, without the parts read before
        // the error.
        EXPECT_EQ(tree->GetCueCount(), c.ok ? 2u : 0u);
        if (!c.ok) continue;
        // Holds for the swapped case too: leaf 0 then carries id 11, but the sorted map still ends
        // with 11.
        EXPECT_EQ(tree->GetCueIds()[1].uiId, 11u);
        EXPECT_EQ(tree->GetLeaves()[0].uiCueCRC, tools::PakCrc("CueA"));
        EXPECT_EQ(tree->GetLeaves()[1].uiCueCRC, 0xFFFFFFFFu);
        EXPECT_FLOAT_EQ(tree->GetBlenders()[0].fWeight, 0.5f);
    }
}

// Builds trees from a byte list in which 1 opens a blender and 2 adds a cue, so the first byte
// must be 1. Every node but the root has one link: 1 1 2 2 2 makes 2 blenders and 3 cues, hence 4
// links. The inner blender takes two cues, and the root holds that blender and the last cue.
TEST(RZAnimTree, Builders) {
    struct Case {
        const char* name;
        TreeBuilder b;
        int result;
        uint32_t cues, blenders, links, rootChildren;
    };
    const Case cases[] = {
        {"1 2 2", {{1, 2, 2}}, 1, 2, 1, 2, 2},
        {"1 2", {{1, 2}}, 1, 1, 1, 1, 1},
        {"first byte 2", {{2, 2, 2}}, 0, 0, 0, 0, 0},
        {"1 1 2 2 2", {{1, 1, 2, 2, 2}}, 1, 3, 2, 4, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TexResEnv e;
        RZAnimTree t(tools::PakCrc("BuiltTree"));
        EXPECT_EQ(t.InitializeFromBuilder(c.b), c.result);
        EXPECT_EQ(t.GetCueCount(), c.cues);
        EXPECT_EQ(t.GetBlenderCount(), c.blenders);
        EXPECT_EQ(t.GetLinkCount(), c.links);
        // A refused list leaves no blenders, and back() on an empty list would be undefined.
        if (!c.blenders) continue;
        // Child blenders come before their parents, so the root is the last one.
        EXPECT_EQ(t.GetBlenders().back().uiChildCount, c.rootChildren);
        // The byte list carries no identifiers, so built cues hold 0xFFFFFFFF.
        for (const RZAnimTree::IdEntry& id : t.GetCueIds()) EXPECT_EQ(id.uiId, 0xFFFFFFFFu);
    }
}

namespace {
// FixedDraw takes no argument, so each case hands over its draw through this variable.
uint32_t gDrawValue = 0;
uint32_t FixedDraw() { return gDrawValue; }
}  // namespace

TEST(RZAnimationCue, RandomChoice) {
    test::TexResEnv e;
    tools::AnimClip a = animtest::SimpleClip(1), b = animtest::SimpleClip(1);
    tools::PakWriter w;
    tools::PakResource ra, rb;
    ra.name = "AnimA";
    ra.body = tools::AnimBody(a);
    rb.name = "AnimB";
    rb.body = tools::AnimBody(b);
    tools::WriteLibrary(w, kAnimLib, {ra, rb});
    ASSERT_TRUE(e.env.LoadChunkBytes(w.Data(), 3));
    // Weights 0.2 and 0.3: draws at or above 50 fall back to the first usable entry.
    ASSERT_TRUE(e.LoadOne(kCueLib, "Cue", 1,
                          tools::AnimCueBody({{"Missing", 1, 0.1f, 0}, {"AnimA", 1, 0.2f, 0}, {"AnimB", 1, 0.3f, 1}})));
    RZAnimationCue* cue = e.Find<RZAnimationCue>(kRes_AnimationCue, "Cue");
    ASSERT_NE(cue, nullptr);
    // Entries name their clips by CRC; resolving turns these into handles, so both clips must be
    // loaded before. "Missing" has no clip and stays without a valid handle.
    cue->ResolveCRC(3);
    const ResourceHandle hA = e.Find<RZResource>(kRes_HAnim, "AnimA")->GetHandle();
    const ResourceHandle hB = e.Find<RZResource>(kRes_HAnim, "AnimB")->GetHandle();
    // The source is set on the class, not on this cue, so it has to be reset after the cases or
    // later draws would stay fixed.
    RZAnimationCue::SetRandomSource(FixedDraw);
    struct Case {
        const char* name;
        uint32_t draw;
        int32_t index;
        uint32_t key;
        ResourceHandle expect;
    };
    // A draw counts in hundredths: 35 is 0.35, and 70 is 0.70, above the weights' whole sum of
    // 0.6. Index -1 leaves the choice to the draw, while index 2 takes AnimB although a draw of 15
    // gives AnimA. A key names the clip to pass over.
    const Case cases[] = {
        {"r 0.05 names the unresolved entry: fallback", 5, -1, 0, hA},
        {"r 0.15 in A", 15, -1, 0, hA},
        {"r 0.35 in B", 35, -1, 0, hB},
        {"r 0.7 beyond the weights", 70, -1, 0, hA},
        {"B skipped by its key", 35, -1, tools::PakCrc("AnimB"), hA},
        {"index picks B", 15, 2, 0, hB},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        gDrawValue = c.draw;
        EXPECT_EQ(cue->AnimationGetRandom(c.index, c.key), c.expect);
    }
    RZAnimationCue::SetRandomSource(nullptr);
    // Indices count the unresolved entry too: Missing is 0, AnimA 1 and AnimB 2.
    EXPECT_EQ(cue->AnimationGetIndex(hB), 2);
    ResourceHandle out[2];
    // The cue has three entries, but the capacity of 2 limits what is written. The unresolved
    // entry keeps its place as an invalid handle.
    EXPECT_EQ(cue->AnimationGetHandles(2, out), 2u);
    EXPECT_EQ(out[0], kInvalidResourceHandle);
    cue->UnresolveCRC();
}

// One byte too many makes the body disagree with its entry count. The cue still exists but holds
// no entries, not even the one that could be read.
TEST(RZAnimationCue, CountMustMatchTheBody) {
    std::vector<uint8_t> bad = tools::AnimCueBody({{"AnimA", 1, 1.0f, 0}});
    bad.push_back(0);
    test::TexResEnv e2;
    e2.LoadOne(kCueLib, "Bad", 1, bad);
    ASSERT_NE(e2.Find<RZAnimationCue>(kRes_AnimationCue, "Bad"), nullptr);
    EXPECT_EQ(e2.Find<RZAnimationCue>(kRes_AnimationCue, "Bad")->GetEntryCount(), 0u);
}

// The bucket count grows with the records between a floor of 7 and a cap of 509: 8 records get 11
// buckets, and 600 still get 509. The loaded graph's 4 records stay at the floor.
TEST(RZAnimGraph, BucketsAndLookup) {
    struct Case {
        uint32_t n, buckets;
    };
    for (const Case& c : {Case{0, 7}, Case{8, 11}, Case{509, 509}, Case{600, 509}}) {
        SCOPED_TRACE(c.n);
        EXPECT_EQ(RZAnimGraph::BucketCountFor(c.n), c.buckets);
    }
    test::TexResEnv e;
    ASSERT_TRUE(e.LoadOne(kGraphLib, "Graph", 1, tools::AnimGraphBody({5, 16, 27, 100})));
    RZAnimGraph* g = e.Find<RZAnimGraph>(kRes_AnimGraph, "Graph");
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->GetRecordCount(), 4u);
    EXPECT_EQ(g->GetBucketCount(), 7u);
    ASSERT_NE(g->Find(27), nullptr);
    EXPECT_EQ(g->Find(6), nullptr);
}

// Event parameters live in blocks held by the global manager, so the test puts its own manager in
// place before loading and restores the earlier one at the end.
TEST(RZHAnim, EventParameterBlocksReachTheAnimationFacade) {
    GLParamBlock::StaticInit();
    GLParamBlockMgr blocks;
    GLParamBlockMgr* const before = gpParamBlockMgrPtr;
    gpParamBlockMgrPtr = &blocks;
    tools::AnimClip clip = animtest::SimpleClip(2);
    // Two events with one id and blocks of their own, one without a block.
    clip.events = {{0.25f, "StepL", 0, {7, 8}}, {0.5f, "StepR", 0}, {0.75f, "StepL", 0, {9, 10, 11}}};
    {
        // The inner scope destroys the environment and its clip while the test's block manager is
        // still the current one.
        test::TexResEnv e;
        ASSERT_TRUE(e.LoadOne(kAnimLib, "Clip", 1, tools::AnimBody(clip)));
        RZHAnim* a = e.Find<RZHAnim>(kRes_HAnim, "Clip");
        ASSERT_NE(a, nullptr);
        ASSERT_TRUE(animtest::LoadStreamed(*a, tools::AnimStreamedChunk(clip)));
        ASSERT_EQ(a->GetEventCount(), 3u);
        // The message's word is the first parameter, after the block's size and two header words.
        EXPECT_EQ(a->GetEvents()[0].uiFirstWord, 7u);
        EXPECT_EQ(a->GetEvents()[1].uiFirstWord, 0u) << "no block";
        EXPECT_EQ(a->GetEvents()[2].uiFirstWord, 9u);
        EXPECT_EQ(a->GetEvents()[1].pBlock, nullptr);
        struct Case {
            const char* name;
            float time;
            uint32_t size;   // the block's size word
            uint32_t first;  // p0
        };
        // A block takes 12 bytes of size and header words plus 4 per parameter, so two parameters
        // give 20 and three give 24. Of the events sharing an id, the latest at or before the
        // asked time wins: 0.6 is past 0.25 but short of 0.75, so the first block answers.
        const Case cases[] = {
            {"before both: the first of the table", 0.1f, 20, 7},
            {"at the first", 0.25f, 20, 7},
            {"between: the one that fired last", 0.6f, 20, 7},
            {"after the second", 0.75f, 24, 9},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            uint8_t out[64] = {};
            EXPECT_EQ(GLAPIAnimation::AnimationGetEventParams(a->GetHandle(), tools::PakCrc("StepL"), c.time, out,
                                                              sizeof out),
                      c.size);
            uint32_t size, p0;
            std::memcpy(&size, out, 4);
            std::memcpy(&p0, out + 12, 4);
            EXPECT_EQ(size, c.size);
            EXPECT_EQ(p0, c.first);
        }
        // Eight bytes cannot hold the 24-byte block of the later event, yet the full size is
        // returned, so a caller must compare it with its capacity.
        uint8_t small[8] = {};
        EXPECT_EQ(GLAPIAnimation::AnimationGetEventParams(a->GetHandle(), tools::PakCrc("StepL"), 1.0f, small, 8), 24u)
            << "the size is told, only the capacity copied";
        EXPECT_EQ(GLAPIAnimation::AnimationGetEventParams(a->GetHandle(), tools::PakCrc("StepR"), 1.0f, small, 8), 0u)
            << "an event without a block";
        // An unknown event id and an invalid handle both answer 0, the same as an event without a
        // block.
        EXPECT_EQ(GLAPIAnimation::AnimationGetEventParams(a->GetHandle(), 0x1234u, 1.0f, small, 8), 0u);
        EXPECT_EQ(GLAPIAnimation::AnimationGetEventParams(0xFFFFFFFFu, tools::PakCrc("StepL"), 1.0f, small, 8), 0u);
    }
    gpParamBlockMgrPtr = before;
}

// Runs the same checks on both variants of the walk: one has plain StepL and StepR events without
// parameters, the other gives both steps the sound-cue event, with the cue to play in its block.
TEST(RZHAnim, TheGamesWalkStepsPlayDemoStepThroughTheEffectsTable) {
    GLParamBlock::StaticInit();
    GLParamBlockMgr blocks;
    GLParamBlockMgr* const before = gpParamBlockMgrPtr;
    gpParamBlockMgrPtr = &blocks;
    for (bool effectSteps : {false, true}) {
        SCOPED_TRACE(effectSteps ? "the game's walk" : "the showcase's walk");
        tools::AnimClip walk;
        for (const tools::AnimClip& c : tools::DemoAnimClips(effectSteps)) {
            if (c.name == "DemoWalk") walk = c;
        }
        test::TexResEnv e;
        ASSERT_TRUE(e.LoadOne(kAnimLib, "DemoWalk", 1, tools::AnimBody(walk)));
        RZHAnim* a = e.Find<RZHAnim>(kRes_HAnim, "DemoWalk");
        ASSERT_NE(a, nullptr);
        ASSERT_TRUE(animtest::LoadStreamed(*a, tools::AnimStreamedChunk(walk)));
        ASSERT_EQ(a->GetEventCount(), 2u);
        for (uint32_t i = 0; i < 2; ++i) {
            const uint32_t id = effectSteps ? tools::kAnimEvent_PlaySoundCue : tools::PakCrc(i == 0 ? "StepL" : "StepR");
            EXPECT_EQ(a->GetEvents()[i].uiId, id);
            uint8_t out[64] = {};
            // Both steps may share one id, so asking at the event's own time is what selects its
            // block; an event counts as fired at exactly its time.
            const uint32_t size = GLAPIAnimation::AnimationGetEventParams(a->GetHandle(), id, a->GetEvents()[i].fTime, out,
                                                                          sizeof out);
            if (!effectSteps) {
                EXPECT_EQ(size, 0u);
                continue;
            }
            // 40 bytes are the 12 header bytes and seven 4-byte parameters. The cue is parameter 3
            // (byte 24) and the object parameter 6 (byte 36), the last one.
            ASSERT_EQ(size, 40u);
            uint32_t cue, object;
            std::memcpy(&cue, out + 12 + 12, 4);
            std::memcpy(&object, out + 12 + 24, 4);
            EXPECT_EQ(cue, tools::PakCrc("DemoStep"));
            EXPECT_EQ(object, 0xFFFFFFFFu) << "on the walker itself";
        }
    }
    gpParamBlockMgrPtr = before;
}
