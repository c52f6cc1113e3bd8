// The sound occlusion map: loading and refusal, the octree segment query against every
// primitive, materials, shortest paths over the propagation graph; and the audio manager's use of
// them for listeners, paths and the spread over the speakers.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <new>
#include <random>

#include "Engine/Audio/ADAudioMgr.h"
#include "Engine/Audio/ADAudioMgrBC.h"
#include "Engine/Audio/ADCue.h"
#include "Engine/Audio/ADOcclusionMap.h"
#include "Engine/Audio/RZAudioRPC.h"
#include "Support/ChunkBytes.h"
#include "Tools/Lib/soundbank/OcclusionWriter.h"

namespace {

using soundbank::OccMaterial;
using soundbank::OccNode;
using soundbank::OccTriangle;

// Hands back only LoadFromParts' own result, which stays true for a map whose contents were
// refused. A test that needs a working map must therefore check IsRefused as well.
bool LoadParts(ADOcclusionMap& map, const soundbank::OcclusionParts& p) {
    return map.LoadFromParts(p.header.data(), uint32_t(p.header.size()), p.data.data(), uint32_t(p.data.size()),
                             p.uiDataVersion, p.graph.data(), uint32_t(p.graph.size()));
}

uint32_t Query(ADOcclusionMap& map, BUVector3 a, BUVector3 b, ADRayIntersectionOut* out, uint32_t maximum = 4) {
    // The stamp is static and raised before use, so the first query passes 2 and no two queries
    // made through this helper share a stamp, even across maps and tests.
    static uint32_t stamp = 1;
    ADRayIntersectionIn in;
    in.vOrigin = a;
    // The segment is the full difference b - a, not a unit direction, so the parameter t runs from
    // 0 at a to 1 at b.
    in.vSegment = b - a;
    uint32_t n = 0;
    map.CheckRayIntersection(in, out, n, maximum, ++stamp);
    return n;
}

// A wall in the plane z = 0 from x -5..5, y 0..3.
std::vector<OccTriangle> Wall() {
    std::vector<OccTriangle> t;
    soundbank::AddWallZ(t, 0.0f, -5.0f, 5.0f, 0.0f, 3.0f, 0);
    return t;
}

TEST(ADOcclusionMap, SegmentEndingJustBeforeTheWallMissesAndTouchingItHits) {
    ADOcclusionMap map;
    ASSERT_TRUE(LoadParts(map, soundbank::BuildOcclusionParts(Wall(), {{7, 0.0f}}, {})));
    ASSERT_FALSE(map.IsRefused());
    ADRayIntersectionOut out[4];
    struct Row {
        const char* name;
        float endZ;
        uint32_t hits;
    } rows[] = {{"t slightly above 1", -0.001f, 0}, {"t = 1", 0.0f, 1}, {"through", 1.0f, 1}};
    // From z = -2 to -0.001 the segment is 1.999 long and the plane lies 2 away, so t is about
    // 1.0005, just past the end. Ending at z = 0 gives t = 1 exactly, which counts as a hit.
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(Query(map, {0.5f, 1.0f, -2.0f}, {0.5f, 1.0f, r.endZ}, out), r.hits);
    }
    ASSERT_EQ(Query(map, {0.5f, 1.0f, -2.0f}, {0.5f, 1.0f, 2.0f}, out), 1u);
    // The segment is 4 long and meets the wall halfway, at t = 0.5. The expected 2 shows that the
    // distance comes back in world units and not as the fraction t.
    EXPECT_FLOAT_EQ(out[0].fDistance, 2.0f);
    EXPECT_FLOAT_EQ(out[0].fTransmission, 1.0f) << "version 1: 0 tenths is a factor of 1";
    // The triangles carry material index 0, while the result carries 7, the identifier stored in
    // that table entry. Index and identifier must not be mixed up.
    EXPECT_EQ(out[0].uiMaterial, 7u);
    EXPECT_EQ(Query(map, {6.0f, 1.0f, -2.0f}, {6.0f, 1.0f, 2.0f}, out), 0u) << "beside the wall";
}

TEST(ADOcclusionMap, APrimitiveInTwoLeavesIsReportedOnce) {
    // One big triangle spans many leaves (the small ones force a split).
    std::vector<OccTriangle> t = Wall();
    // The small walls stand at x from -4.5 to 3.1 and take up only 0 to 0.1 and 2 to 2.1 in the
    // other two axes. The query below keeps y within 1 to 1.5 and z within -1 to 1, so it meets
    // none of them and the single expected hit is the big wall.
    for (int i = 0; i < 20; ++i) {
        const float x = -4.5f + 0.4f * float(i);
        soundbank::AddWallX(t, x, 0.0f, 0.1f, 2.0f, 2.1f, 0);
    }
    ADOcclusionMap map;
    ASSERT_TRUE(LoadParts(map, soundbank::BuildOcclusionParts(t, {{0, 0.0f}}, {}, 2)));
    ASSERT_FALSE(map.IsRefused());
    ADRayIntersectionOut out[4];
    // Along the wall's plane crossing leaves, then through it at a slant.
    EXPECT_EQ(Query(map, {-4.0f, 1.0f, -1.0f}, {4.0f, 1.5f, 1.0f}, out), 1u);
}

TEST(ADOcclusionMap, VersionOneMaterialsAreTenthsOfADoubling) {
    // The factor is 2^(value / 10): -10 gives 0.5 and 10 gives 2. From -100 down it is cut to 0;
    // the plain formula would give about 0.00098 there, far outside the 1e-6 tolerance.
    struct Row {
        float value;
        float factor;
    } rows[] = {{-10.0f, 0.5f}, {-100.0f, 0.0f}, {-150.0f, 0.0f}, {0.0f, 1.0f}, {10.0f, 2.0f}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.value);
        ADOcclusionMap map;
        ASSERT_TRUE(LoadParts(map, soundbank::BuildOcclusionParts(Wall(), {{0, r.value}}, {})));
        EXPECT_NEAR(map.GetMaterial(0).fTransmission, r.factor, 1e-6f);
    }
    // Version 0: the value is the factor; a material index past the table is material 0.
    std::vector<OccTriangle> t = Wall();
    // The wall is two triangles and both get index 9, so whichever one the query meets has to fall
    // back to the only table entry, identifier 3 with value 0.25.
    t[0].uiMaterial = t[1].uiMaterial = 9;
    soundbank::OcclusionParts p = soundbank::BuildOcclusionParts(t, {{3, 0.25f}}, {});
    // The version is changed after the build, so the bytes stay the same and only their reading
    // differs. Read as version 1, 0.25 would give 2^0.025, about 1.017, instead of 0.25.
    p.uiDataVersion = 0;
    ADOcclusionMap map;
    ASSERT_TRUE(LoadParts(map, p));
    ADRayIntersectionOut out[4];
    ASSERT_EQ(Query(map, {0.0f, 1.0f, -1.0f}, {0.0f, 1.0f, 1.0f}, out), 1u);
    EXPECT_FLOAT_EQ(out[0].fTransmission, 0.25f);
    EXPECT_EQ(out[0].uiMaterial, 3u);
}

TEST(ADOcclusionMap, OctreeAgreesWithEveryPrimitiveTested) {
    // The seed is fixed, so a failing query number can be run again with the same standard
    // library.
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> u(-20.0f, 20.0f);
    std::vector<OccTriangle> t;
    for (int i = 0; i < 400; ++i) {
        const float x = u(rng), y = u(rng), z = u(rng);
        t.push_back({{x, y, z}, {x + 1.5f, y, z + 0.3f}, {x, y + 1.5f, z - 0.4f}, uint32_t(i % 3)});
    }
    ADOcclusionMap map;
    ASSERT_TRUE(LoadParts(map, soundbank::BuildOcclusionParts(t, {{0, 0}, {1, -10}, {2, -20}}, {})));
    uint32_t stamp = 1;
    uint32_t total = 0;
    for (int q = 0; q < 500; ++q) {
        ADRayIntersectionIn in;
        in.vOrigin = {u(rng), u(rng), u(rng)};
        in.vSegment = BUVector3(u(rng), u(rng), u(rng)) - in.vOrigin;
        ADRayIntersectionOut a[4], b[4];
        uint32_t na = 0, nb = 0;
        // With a limit of 1 both report whether anything is hit.
        map.CheckRayIntersection(in, a, na, 1, ++stamp);
        // The brute-force pass gets the same segment but a stamp of its own, so neither pass can
        // be affected by marks left under the other's stamp.
        map.CheckRayIntersectionBruteForce(in, b, nb, 1, ++stamp);
        // Only the counts are compared, each 0 or 1. Which primitive either search stopped at is
        // left open.
        ASSERT_EQ(na, nb) << "query " << q;
        total += na;
    }
    // Two searches that never hit anything would also agree 500 times, so the test demands more
    // than 10 hits in total.
    EXPECT_GT(total, 10u) << "the scene is hit at all";
}

// A wall with a doorway (x 1..2) between the sound (z > 0) and the listener (z < 0); nodes on
// each side of the doorway and one far away that nothing reaches.
soundbank::OcclusionParts Courtyard() {
    // The third field of a node lists its connections by index: 0 leads to 1 and 1 back to 0, so
    // each direction is entered separately, and node 2 has none. The wall material of -60 tenths
    // lets through 2^-6, or 1/64.
    std::vector<OccTriangle> t;
    soundbank::AddWallZ(t, 0.0f, -10.0f, 1.0f, 0.0f, 4.0f, 0);
    soundbank::AddWallZ(t, 0.0f, 2.0f, 10.0f, 0.0f, 4.0f, 0);
    std::vector<OccNode> nodes = {
        {{1.5f, 1.0f, -1.0f}, 1.0f, {1}}, {{1.5f, 1.0f, 1.0f}, 0.8f, {0}}, {{50.0f, 1.0f, 50.0f}, 1.0f, {}}};
    return soundbank::BuildOcclusionParts(t, {{0, -60.0f}}, nodes);
}

TEST(ADPropagationGraph, DistancesFollowThePassagesAndUnreachedNodesStayFar) {
    ADOcclusionMap map;
    ASSERT_TRUE(LoadParts(map, Courtyard()));
    ADPropagationGraph& g = map.GetGraph();
    ASSERT_EQ(g.GetDataNodeCount(), 3u);
    // Only node 0 sees the listener (set by the audio manager's visibility test).
    g.GetNode(0).auiFlags[0] |= kPropNode_SeesListener;
    g.UpdateNodeDistanceToListener({1.5f, 1.0f, -3.0f}, 0);
    // Node 0 at z = -1 is 2 from the listener at z = -3. Node 1 is 2 further on, hence 4.
    EXPECT_FLOAT_EQ(g.GetNode(0).afDistance[0], 2.0f);
    EXPECT_FLOAT_EQ(g.GetNode(1).afDistance[0], 4.0f);
    // Node 1 is also 4 from the listener in a straight line, so its distance alone would not show
    // the route. The next index 0 does, and -1 marks a node that leads straight to the listener.
    EXPECT_EQ(g.GetNode(1).aiNext[0], 0);
    EXPECT_EQ(g.GetNode(0).aiNext[0], -1);
    EXPECT_EQ(g.GetNode(2).afDistance[0], FLT_MAX);
    // Sorting uses the distances just computed, so it has to follow the update. 2, 4 and FLT_MAX
    // put the unreached node last.
    g.SortNodesByDistanceToListener(0);
    EXPECT_EQ(g.GetSortedNodes(0), (std::vector<uint32_t>{0, 1, 2}));
}

TEST(ADOcclusionMap, DamagedDataIsRefusedWithoutOcclusion) {
    struct Row {
        const char* name;
        // A plain function pointer is enough because the lambdas below capture nothing.
        void (*damage)(soundbank::OcclusionParts&);
    } rows[] = {
        {"octree offset or reference past its table",
         [](soundbank::OcclusionParts& p) {
             // The root's first present child offset, or a leaf root's first reference.
             uint32_t flags;
             // The root's first word decides which field to spoil. With bit 0x100 set it is a leaf
             // and its first reference is at byte 32. Otherwise the low eight bits say which
             // children are present, and the offset of child k is at byte 28 + 4k.
             std::memcpy(&flags, p.data.data(), 4);
             if (flags & 0x100) {
                 const uint32_t bad = 108 * 50;
                 std::memcpy(p.data.data() + 32, &bad, 4);
                 return;
             }
             for (int k = 0; k < 8; ++k) {
                 if (flags & (1u << k)) {
                     const uint32_t bad = 0x7FFFFFF0u;
                     std::memcpy(p.data.data() + 28 + 4 * k, &bad, 4);
                     return;
                 }
             }
         }},
        {"primitive count beyond the data",
         [](soundbank::OcclusionParts& p) {
             const uint32_t bad = 1000;
             std::memcpy(p.header.data() + 4, &bad, 4);
         }},
        {"connection target past the nodes",
         [](soundbank::OcclusionParts& p) {
             // In the graph, 8 bytes come before three node records of 24 bytes each, so byte 80
             // is the first connection's target. 170 is far beyond the three nodes.
             const uint32_t bad = 170;
             std::memcpy(p.graph.data() + 8 + 3 * 24, &bad, 4);
         }},
        {"connection range past the connections",
         [](soundbank::OcclusionParts& p) {
             // Byte 28 is the last word of the first node record. The courtyard has only two
             // connections, so 9 reaches past them.
             const uint32_t bad = 9;
             std::memcpy(p.graph.data() + 8 + 20, &bad, 4);
         }},
        {"short header", [](soundbank::OcclusionParts& p) { p.header.resize(8); }},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        soundbank::OcclusionParts p = Courtyard();
        r.damage(p);
        ADOcclusionMap map;
        // Loading succeeds and refusal is reported separately. Damage in one part drops
        // everything: a bad graph also takes away the octree, and a bad octree the graph.
        EXPECT_TRUE(LoadParts(map, p)) << "the level keeps loading";
        EXPECT_TRUE(map.IsRefused());
        EXPECT_FALSE(map.HasOctree());
        EXPECT_EQ(map.GetGraph().GetDataNodeCount(), 0u);
    }
}

// Damage to the chunk's structure is damage to the package: the read fails (and the package with
// it), while the sound chunk still loads.
TEST(ADOcclusionMap, DamagedChunkStructureFailsTheRead) {
    struct Row {
        const char* name;
        int headerDelta;   // bytes added to (or taken from) the header sub-chunk, its size word following
        int sizeWordDelta; // added to the header's size word alone
        bool ok;
    } rows[] = {
        {"sound", 0, 0, true},
        {"header one byte short", -1, 0, false},
        {"header one byte long", 1, 0, false},
        {"header's size word one less (sub-chunks no longer tile)", 0, -1, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        soundbank::OcclusionParts p = Courtyard();
        // The sum is made in int so that a delta of -1 works before the cast back to size_t. The
        // body is built afterwards, so its size word follows the new length.
        p.header.resize(size_t(int(p.header.size()) + r.headerDelta));
        std::vector<uint8_t> body = soundbank::OcclusionChunkBody(p);
        uint32_t size;
        // The header's size word sits at byte 8 of the body. Changing it here moves no bytes, so
        // the sizes stop adding up to the body while the body's own length stays right.
        std::memcpy(&size, body.data() + 8, 4);
        size = uint32_t(int(size) + r.sizeWordDelta);
        std::memcpy(body.data() + 8, &size, 4);
        std::vector<uint8_t> chunk(12);
        // The third word is the body's length, taken after the edits above, so the outer chunk is
        // well formed in each row and only the inside is damaged.
        const uint32_t words[3] = {3006, 1, uint32_t(body.size())};
        std::memcpy(chunk.data(), words, 12);
        chunk.insert(chunk.end(), body.begin(), body.end());
        testsupport::ChunkBytes bytes(chunk);
        ASSERT_TRUE(bytes.IsOpen());
        ADOcclusionMap map;
        EXPECT_EQ(map.Load(bytes.Chunk(), bytes.Stream()), r.ok);
        EXPECT_EQ(map.HasOctree(), r.ok);
    }
}

// ------------------------------------------------------------------ the audio manager's side

class Audio3D : public ::testing::Test {
protected:
    // Builds the listener matrix with right in row 0, forward in row 2 and position in row 3. A
    // yaw of 180 degrees turns right to -x and forward to -z. UpdateListeners runs at once, so the
    // manager works from the new placement when this returns.
    void Place(uint32_t i, BUVector3 pos, float yawDeg = 0.0f) {
        BUMatrix m;
        m.SetIdentity();
        const float a = yawDeg * 3.14159265f / 180.0f;
        m.SetRow(0, {std::cos(a), 0.0f, -std::sin(a)});
        m.SetRow(2, {std::sin(a), 0.0f, std::cos(a)});
        m.SetRow(3, pos);
        mgr.SetListenerMatrixForTest(i, m);
        mgr.UpdateListeners();
    }
    ADAudioMgrBC mgr;
};

TEST_F(Audio3D, ChannelVolumesAtTheListenerAndBehindLeftInStereo) {
    Place(0, {0.0f, 0.0f, 0.0f});
    float v[7];
    mgr.CalculateChannelVolumes(v, {0.0f, 0.0f, 0.0f}, 0, 4);
    for (int j = 0; j < 7; ++j) {
        SCOPED_TRACE(j);
        EXPECT_FLOAT_EQ(v[j], j == 2 ? 0.0f : 0.5f);
    }
    mgr.CalculateChannelVolumes(v, {-3.0f, 0.0f, -3.0f}, 0, 2);
    EXPECT_GT(v[0], 0.5f) << "rear left folds into front left";
    EXPECT_LT(v[1], 0.01f);
    EXPECT_EQ(v[3], 0.0f);
    // Turning the listener round puts the same sound in front right.
    Place(0, {0.0f, 0.0f, 0.0f}, 180.0f);
    // Measured along the turned axes, the offset (-3, 0, -3) is 3 to the right and 3 ahead.
    mgr.CalculateChannelVolumes(v, {-3.0f, 0.0f, -3.0f}, 0, 2);
    EXPECT_GT(v[1], 0.9f);
    EXPECT_LT(v[0], 0.01f);
    // Mono: both fronts equal.
    mgr.CalculateChannelVolumes(v, {-3.0f, 0.0f, 1.0f}, 0, 1);
    EXPECT_FLOAT_EQ(v[0], v[1]);
}

TEST_F(Audio3D, CurveWithMaximumDistanceIsSilentFromItOn) {
    const float xs[2] = {0.0f, 10.0f}, ys[2] = {0.0f, -20.0f};
    AudioRPCCurveData c;
    c.uiFlags = AudioRPCCurveData::kFlag_CutOff;
    c.uiPointCount = 2;
    c.fCutOff = 20.0f;
    c.pfInputs = xs;
    c.pfOutputs = ys;
    uint32_t seg = 0;
    // 5 is halfway between the points (0, 0) and (10, -20), hence -10. The cut-off at 20 is
    // inclusive and gives -96 rather than the curve's last value.
    EXPECT_FLOAT_EQ(ADAudioMgrBC::CalculateRPC(5.0f, &c, seg), -10.0f);
    EXPECT_FLOAT_EQ(ADAudioMgrBC::CalculateRPC(20.0f, &c, seg), -96.0f);
    EXPECT_FLOAT_EQ(ADAudioMgrBC::CalculateRPC(30.0f, &c, seg), -96.0f);
    Place(0, {0.0f, 0.0f, 0.0f});
    // Starts at 9 so that the 0 expected below can only have been written by the call.
    uint32_t l = 9;
    EXPECT_FALSE(mgr.IsAtSilentDistance({19.9f, 0.0f, 0.0f}, &c, l, nullptr));
    EXPECT_EQ(l, 0u);
    EXPECT_TRUE(mgr.IsAtSilentDistance({20.0f, 0.0f, 0.0f}, &c, l, nullptr));
    EXPECT_FLOAT_EQ(ADAudioMgrBC::GainFromTenths(-10.0f), 0.5f);
    EXPECT_EQ(ADAudioMgrBC::GainFromTenths(-100.0f), 0.0f);
}

TEST_F(Audio3D, BehindTheWallTheSoundTakesThePathThroughTheDoorway) {
    ADOcclusionMap map;
    ASSERT_TRUE(LoadParts(map, Courtyard()));
    // The map goes in before the listener is placed, so the listener update in Place can mark the
    // nodes that see it. The manager works on this very map, whose flags are read back below.
    mgr.AddOcclusionMap(&map);
    Place(0, {1.5f, 1.0f, -3.0f});
    // Node 0 sees the listener through nothing; node 1 is behind the doorway's edge line.
    const ADPropagationGraph& g = map.GetGraph();
    EXPECT_TRUE(g.GetNode(0).auiFlags[0] & kPropNode_SeesListener);
    // The straight line to the listener crosses z = 0 at x = 3.75, inside the right-hand wall (2
    // to 10).
    const BUVector3 cue(6.0f, 1.0f, 3.0f);
    float factor = 1.0f, dv = 1.0f;
    EXPECT_FALSE(mgr.CheckDirectConnection(cue, 0, factor, dv));
    EXPECT_NEAR(factor, std::exp2(-6.0f), 1e-6f) << "one wall of -60 tenths";
    ADVisibleNodes nodes;
    mgr.ResetVisibleNodes(cue, nodes, 0.0f, 0);
    ASSERT_FALSE(nodes.aNodes.empty());
    float len = 0.0f, att = 0.0f;
    BUVector3 np;
    ASSERT_TRUE(mgr.FindPathFromCueToListenerV2(cue, 0, nodes, len, np, att));
    const ADPropagationNode& first = g.GetNode(nodes.aNodes[0].uiNode);
    // The path is the leg from the cue to the first node plus that node's stored distance. Through
    // node 1 this is sqrt(4.5² + 2²) + 4, about 8.92, which is under the limit of 10 below.
    EXPECT_NEAR(len, (first.vPosition - cue).Length() + first.afDistance[0], 1e-4f);
    EXPECT_LT(len, 10.0f);
    // Straight through the doorway from in front of it: nothing in the way.
    EXPECT_TRUE(mgr.CheckDirectConnection({1.5f, 1.0f, 3.0f}, 0, factor, dv));
    // The map is local and the manager belongs to the fixture, so it must be taken out before it
    // is destroyed at the end of the test.
    mgr.RemoveOcclusionMap(&map);
}

TEST_F(Audio3D, DopplerOfAnApproachingSoundRaisesThePitch) {
    const float s = ADAudioMgrBC::DopplerShift({10.0f, 0, 0}, {-33.0f, 0, 0}, {0, 0, 0}, {0, 0, 0}, 1.0f);
    // The sound closes in at 33 units per second and the expected shift is 33 / 330 = 0.1,
    // positive for approach. A Doppler scale of 0 switches it off exactly.
    EXPECT_NEAR(s, 0.1f, 1e-6f);
    EXPECT_EQ(ADAudioMgrBC::DopplerShift({10.0f, 0, 0}, {-33.0f, 0, 0}, {0, 0, 0}, {0, 0, 0}, 0.0f), 0.0f);
}

}  // namespace

// Switching an environment on refreshes the propagation nodes of the live cues: a cue that saw
// the nodes behind the wall sees, after the refresh, those seen from where it now stands.
TEST(AudioEnvironment, ActivationRefreshesTheVisibleNodesOfALiveCue) {
    // The manager is built in a static buffer, so it must be ended by an explicit destructor call
    // and never by delete.
    gpAudioMgrPtr = new (guiAudioMgrBuf) ADAudioMgr();
    ADOcclusionMap map;
    ASSERT_TRUE(LoadParts(map, Courtyard()));
    gpAudioMgrPtr->AddOcclusionMap(&map);
    BUMatrix m;
    m.SetIdentity();
    m.SetRow(3, BUVector3(1.5f, 1.0f, -3.0f));
    gpAudioMgrPtr->SetListenerMatrixForTest(0, m);
    gpAudioMgrPtr->UpdateListeners();
    auto* c = new ADCue(gpAudioMgrPtr->NewAudioHandle(), kInvalidResourceHandle, 0xFFFFFFFFu, ~0u, 0xFFFFFFFFu, 0);
    c->SetPosition(BUVector3(6.0f, 1.0f, 3.0f));
    c->AddFlags(ADCue::kFlag_3D | ADCue::kFlag_Moved | ADCue::kFlag_Trace);
    c->SetState(kCueState_Playing);
    gpAudioMgrPtr->AddToGlobalList(c);
    c->Update3DVolume();
    ASSERT_FALSE(c->GetVisibleNodes().aNodes.empty()) << "behind the wall the cue goes through nodes";
    const BUVector3 moved(1.5f, 1.0f, 3.0f);  // in front of the doorway
    c->SetPosition(moved);  // no 3D recomputation yet: the nodes are those of the old place
    ADVisibleNodes want;
    // The expected nodes come from the same search the manager offers, run directly for the new
    // place. Node 0 is open from there through the doorway, while from the old place the line to
    // it meets the wall at x = 2.625.
    gpAudioMgrPtr->ResetVisibleNodes(moved, want, 0.0f, 0);
    // A copy, since the refresh below changes the cue's own list.
    const std::vector<ADVisiblePropagationNodes> before = c->GetVisibleNodes().aNodes;
    bool differ = before.size() != want.aNodes.size();
    for (size_t i = 0; !differ && i < before.size(); ++i) differ = before[i].uiNode != want.aNodes[i].uiNode;
    // Without a difference the comparison below would pass even if the refresh did nothing.
    ASSERT_TRUE(differ) << "the new place sees other nodes";
    gpAudioMgrPtr->ForceVisibleNodesForAllCues();
    const auto& got = c->GetVisibleNodes().aNodes;
    ASSERT_EQ(got.size(), want.aNodes.size());
    for (size_t i = 0; i < got.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(got[i].uiMap, want.aNodes[i].uiMap);
        EXPECT_EQ(got[i].uiNode, want.aNodes[i].uiNode);
    }
    EXPECT_TRUE(c->GetFlags() & ADCue::kFlag_Occluded) << "the next recomputation traces again";
    // The cue leaves the manager's list before it is deleted, and the map is removed while both
    // still exist. Only then is the manager shut down and the global pointer cleared.
    gpAudioMgrPtr->RemoveFromGlobalList(c->GetHandle());
    delete c;
    gpAudioMgrPtr->RemoveOcclusionMap(&map);
    gpAudioMgrPtr->Terminate();
    gpAudioMgrPtr->~ADAudioMgr();
    gpAudioMgrPtr = nullptr;
}
