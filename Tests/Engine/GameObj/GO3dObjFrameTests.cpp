// 3D objects each frame: animation thinning, sub-steps, LOD choice, the draws handed to the
// mesh renderer, once-per-frame stamps, morph sums, bone edits, materials, texts and shadows.
#include <gtest/gtest.h>

#include <cfloat>
#include <cstdarg>
#include <cmath>
#include <cstring>
#include <limits>

#include "Engine/GameObj/GO3dObj.h"
#include "Engine/GameObj/GO3dObjDrawRecorder.h"
#include "Engine/GameObj/GOLight.h"
#include "Engine/Graphics/GRCamera.h"
#include "Engine/Graphics/GRLightsMgr.h"
#include "Engine/Graphics/GRCameraMgr.h"
#include "Engine/Graphics/GRGraphicsMgr.h"
#include "Engine/Graphics/GRLightShadowsMgr.h"
#include "Engine/Graphics/GRShadowsMgr.h"
#include "Engine/Resources/RZGeometry.h"
#include "Engine/Resources/RZHierarchy.h"
#include "Engine/Resources/RZResourceMgr.h"
#include "GO3dObjTestWorld.h"
#include "Support/ChunkBytes.h"
#include "Tools/Lib/PakFixtures/PakFixtures.h"
#include "Tools/Lib/ModelWriter/DeviceMemoryScope.h"
#include "Tools/Lib/ModelWriter/ModelWriter.h"

namespace {

using testsupport::ChunkBytes;

// Gives each test a scene world, a fresh frame 1, an empty draw log and full frame memory. The
// tests start later frames themselves through NextFrame, because work done once per frame is keyed
// to the frame number.
class GO3dObjFrameTest : public GO3dObjTestWorld {
protected:
    void SetUp() override {
        // Device memory for the geometries' streamed buffers (drawing needs them loaded). One
        // for the whole run: pools made while it is current keep their chunks in it.
        static tools::DeviceMemoryScope* spDevice = new tools::DeviceMemoryScope(32u << 20);
        (void)spDevice;
        GO3dObjTestWorld::SetUp();
        // Set again for every test, since one of them shrinks the frame memory to 16 bytes. It
        // comes before NextFrame, the same order that test uses to make its new size count.
        GO3dObjSetFrameMemorySize(256 * 1024);
        NextFrame(1);
        GO3dObjDrawLog::Clear();
    }
    void TearDown() override {
        GO3dObjDrawLog::Clear();
        // The hook is static and would otherwise stay set for the tests that follow.
        GO3dObj::spfnAnimStep = nullptr;
        GO3dObjTestWorld::TearDown();
    }
    // Both counters get the same number. A caller has to pass a new one whenever it expects
    // once-per-frame work, such as skinning or morph sums, to be done again.
    static void NextFrame(uint32_t frame, float loadFactor = 1.0f) {
        GO3dObjFrameContext c;
        c.uiFrameCounter = frame;
        c.uiRenderFrame = frame;
        c.fLoadFactor = loadFactor;
        GO3dObjBeginFrame(c);
    }
    // The geometry with its streamed data loaded (drawing needs it).
    RZGeometry* Geometry(const std::string& name, const tools::ModelGeometry& g, bool streamed = true) {
        // Hides the base class function of the same name, which makes the geometry resource. The
        // streamed part is then read from its own chunk, because geometry without it cannot be
        // drawn.
        RZGeometry* geometry = GO3dObjTestWorld::Geometry(name, g);
        if (geometry && streamed) {
            ChunkBytes bytes(tools::GeometryStreamedChunk(g));
            LDChunk first;
            EXPECT_TRUE(bytes.Chunk().ReadSub(first, bytes.Stream()));
            EXPECT_TRUE(geometry->LoadDiscardableData(bytes.Chunk(), bytes.Stream(), 0));
            // As the resource manager marks a resource whose package finished loading.
            geometry->SetFlags(RZResource::kFlag_Loaded | RZResource::kFlag_DataPresent);
        }
        return geometry;
    }
    GO3dObj* Make(uint32_t id, RZGeometry* g, RZHierarchy* h = nullptr) {
        GO3dObj* o = new GO3dObj(id);
        o->SetPackageIndex(kScenePackage);
        o->GetHandle();
        o->AddFlags(kGOFlag_Running);
        // Without a geometry the object stays empty, which is what the tests need before
        // InstanciateFrom.
        if (g) {
            EXPECT_TRUE(o->AllocateGeometryHierarchy(g, h));
        }
        return o;
    }
    // The box with three LODs at 0, 10 and 20.
    static tools::ModelGeometry ThreeLODs() {
        tools::ModelGeometry g = tools::SampleBox();
        // The third LOD is a copy of the second with a new index, so the two differ in nothing
        // else that the model writer is given.
        tools::ModelLOD extra = g.lods[1];
        extra.index = 2;
        g.lods.push_back(extra);
        return g;
    }
    // One LOD with one primitive in each group (primitive i uses material i).
    static tools::ModelGeometry ThreeGroups() {
        tools::ModelGeometry g = tools::SampleBox();
        g.materials = {{"Solid", 0, 0xFFFFFFFFu}, {"Listed", 0, 0xFFFFFFFFu}, {"Glass", 0x4000, 0xFFFFFFFFu}};
        tools::ModelLOD l = g.lods[0];
        tools::ModelPrimitive p = l.prims[0];
        l.prims.clear();
        // Primitive i uses material i, so the primitive numbers in the draw log also tell which
        // material and group was drawn.
        for (uint32_t i = 0; i < 3; ++i) {
            p.material = i;
            l.prims.push_back(p);
        }
        // The group counts have to add up to the number of primitives, here 1 + 1 + 1 = 3.
        l.groups[0] = l.groups[1] = l.groups[2] = 1;
        g.lods = {l};
        return g;
    }
    // A projected shadow of radius 0.5 reaching 6 units.
    static GOShadowSourceParams CastingShadow() {
        // Value 0 is the radius and value 7 the far distance. Flag 0x1 is the cast flag, without
        // which the shadow is not registered.
        GOShadowSourceParams p;
        p.uiFlags = 0x1;
        p.afValues[0] = 0.5f;
        p.afValues[7] = 6.0f;
        return p;
    }
    // Keeps the draw order and the repeats. A primitive drawn in the pre-pass and again in a later
    // pass is listed twice, as in {2, 0, 2}.
    static std::vector<uint32_t> DrawnPrims() {
        std::vector<uint32_t> out;
        for (const GRRecordedDraw& d : GO3dObjDrawLog::GetRecorded())
            if (d.eKind == GRRecordedDraw::kSubMesh) out.push_back(d.mParams.uiPrimitiveIndex);
        return out;
    }
};

// ---- Animation thinning ----

TEST(GO3dObjThinning, DueWaitingOrSkippedByDistanceVisibilityAndLoad) {
    enum : uint32_t { D = KNUpdateFrequencyData::kFlag_DelaysEnabled, F = KNUpdateFrequencyData::kFlag_FirstUpdateDone };
    using R = GO3dObjAnimStep_e;
    struct Case {
        const char* name;
        uint32_t flags;
        bool visible;
        float distance, elapsed, dt, load;
        bool forced;
        R expected;
        float time;  // when due
        float elapsedAfter;
    };
    // Visible: delay 0.1 up to 50; hidden: delay 0.4 up to 30.
    const Case cases[] = {
        {"delays off: every frame", 0, true, 0, 0.05f, 0.033f, 1, false, R::kDue, 0.083f, 0},
        {"first update immediate", D, true, 10, 0, 0.033f, 1, false, R::kDue, 0.033f, 0},
        {"visible, below delay", D | F, true, 10, 0.05f, 0.033f, 1, false, R::kWaiting, 0, 0.083f},
        {"visible, reaches delay", D | F, true, 10, 0.07f, 0.033f, 1, false, R::kDue, 0.103f, 0},
        {"load factor 2 doubles the delay", D | F, true, 10, 0.07f, 0.033f, 2, false, R::kWaiting, 0, 0.103f},
        {"load factor 0.5 halves it", D | F, true, 10, 0.02f, 0.033f, 0.5f, false, R::kDue, 0.053f, 0},
        {"visible at the max distance", D | F, true, 50, 0.2f, 0.033f, 1, false, R::kDue, 0.233f, 0},
        {"visible beyond it: no accumulation", D | F, true, 50.01f, 0.05f, 0.033f, 1, false, R::kSkipped, 0, 0.05f},
        {"hidden uses the second delay", D | F, false, 10, 0.2f, 0.033f, 1, false, R::kWaiting, 0, 0.233f},
        {"hidden, reaches it", D | F, false, 10, 0.38f, 0.033f, 1, false, R::kDue, 0.413f, 0},
        {"hidden beyond its max distance", D | F, false, 40, 0.38f, 0.033f, 1, false, R::kSkipped, 0, 0.38f},
        {"longest wait wins", D | F, false, 10, 0.25f, 0.033f, 100, false, R::kDue, 0.283f, 0},
        {"forced (cutscene): dt", D | F, true, 10, 0.01f, 0.033f, 1, true, R::kDue, 0.033f, 0},
        {"forced beyond max distance", D | F, true, 80, 0.01f, 0.033f, 1, true, R::kDue, 0.033f, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KNUpdateFrequencyData u;
        u.mVisible.fMaxDistance = 50;
        u.mHidden.fMaxDistance = 30;
        // The flag goes with every case, and the two delays are written by hand below, so the
        // table can rely on 0.1 when visible and 0.4 when hidden at every distance.
        u.muiFlags = c.flags | KNUpdateFrequencyData::kFlag_KeepDelays;
        u.mfFirstDelay = 0.1f;
        u.mfSecondDelay = 0.4f;
        u.mfLongestWait = 0.25f;
        u.mfLastDistance = 10;
        u.mfElapsed = c.elapsed;
        const GO3dObjAnimStep s = GO3dObjDecideAnimUpdate(u, c.visible, c.distance, c.dt, c.load, c.forced);
        EXPECT_EQ(int(s.eResult), int(c.expected));
        // The time has a meaning only when the update is due. The 0 in the waiting and skipped
        // rows is a filler.
        if (c.expected == R::kDue) {
            EXPECT_NEAR(s.fTime, c.time, 1e-5f);
        }
        EXPECT_NEAR(u.mfElapsed, c.elapsedAfter, 1e-5f);
        // With delays enabled the first-update mark is set after the call in every case. It was
        // either there before or set by the immediate first update.
        if (c.flags & D) {
            EXPECT_TRUE(u.muiFlags & F);
        }
    }
}

TEST(GO3dObjThinning, SubStepsFollowTheFastestTrail) {
    struct Case {
        const char* name;
        float a;
        std::vector<float> rates;
        uint32_t count;
        float step;
    };
    // The count times the step gives back the whole time in each row. At 75 per second, 0.1 s
    // becomes three steps of 1/30 s, and at 150 six steps of about 0.0167 s. Only the fastest rate
    // matters, so adding 30 to 150 changes nothing.
    const Case cases[] = {
        {"no trail", 0.1f, {}, 1, 0.1f},
        {"75 per second over 0.1 s", 0.1f, {75}, 3, 1.0f / 30.0f},
        {"fastest of two", 0.1f, {30, 150}, 6, 0.1f / 6},
        {"short step counts one frame", 0.01f, {75}, 1, 0.01f},
        {"zero rate is no trail", 0.1f, {0}, 1, 0.1f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // An empty rate list is passed as a count of 0, in which case the pointer must not be
        // read.
        const GO3dObjSubSteps s = GO3dObjComputeSubSteps(c.a, c.rates.data(), uint32_t(c.rates.size()));
        EXPECT_EQ(s.uiCount, c.count);
        EXPECT_NEAR(s.fStep, c.step, 1e-6f);
    }
}

TEST_F(GO3dObjFrameTest, ObjectsUpdateTheirAnimationByDistanceAndCopiesWaitForTheirDelay) {
    RZGeometry* box = Geometry("Box", tools::SampleBox());
    ASSERT_TRUE(box);
    GO3dObj* o = Make(1, box);
    o->SetAnimated(true);
    // Four frames, 2 to 5, with one update each. This gives the count of 4 checked below and a
    // last time of a single frame.
    for (uint32_t f = 2; f < 6; ++f) {
        NextFrame(f);
        o->Update(1.0f / 30.0f);
    }
    EXPECT_EQ(o->GetAnimUpdateCount(), 4u);  // delays off: every frame
    EXPECT_NEAR(o->GetLastAnimTime(), 1.0f / 30.0f, 1e-6f);

    UpdateFrequencyParams p;
    // The same delay at all three distances takes the distance out of the picture, so only the
    // waited time decides.
    p.mVisible.fNearDelay = p.mVisible.fMiddleDelay = p.mVisible.fFarDelay = 0.5f;
    p.mHidden = p.mVisible;
    o->AnimSetUpdateFrequencyParams(p);
    o->SetClipState(0x1, 5.0f, true);
    o->Update(0.1f);  // first: immediate
    EXPECT_EQ(o->GetAnimUpdateCount(), 5u);
    for (int i = 0; i < 3; ++i) o->Update(0.1f);
    EXPECT_EQ(o->GetAnimUpdateCount(), 5u);  // 0.3 s < 0.45 s
    // Together with the three before, the waited time passes the delay once within these four
    // updates. It then starts again from 0, so the count goes up by one and not more.
    for (int i = 0; i < 4; ++i) o->Update(0.1f);
    EXPECT_EQ(o->GetAnimUpdateCount(), 6u);

    // A copy starts with the original's delays and waits for them.
    GO3dObjSourceInfo copy;
    copy.Copy(*o->GetOwnSourceInfo());
    EXPECT_TRUE(copy.mUpdateFrequency.muiFlags & KNUpdateFrequencyData::kFlag_FirstUpdateDone);
    EXPECT_EQ(copy.mUpdateFrequency.mfElapsed, 0.0f);

    // Beyond the animation distance nothing advances.
    o->GetOwnSourceInfo()->fAnimDistance = 4.0f;
    o->Remove3dFlags(0);
    o->Add3dFlags(GO3dObj::k3dFlag_ThroughOther);
    o->Update(0.1f);
    EXPECT_EQ(o->GetAnimUpdateCount(), 6u);
    // Distance 3 is inside the limit of 4. With the flag set above, a single update of 0.1 s is
    // enough, although the delay is still 0.5 s.
    o->SetClipState(0x1, 3.0f, true);
    o->Update(0.1f);
    EXPECT_EQ(o->GetAnimUpdateCount(), 7u);
    delete o;
}

// ---- Levels of detail ----

TEST_F(GO3dObjFrameTest, LODChoiceAtBoundaryDistances) {
    RZGeometry* g = Geometry("Lods", ThreeLODs());
    ASSERT_TRUE(g);
    ASSERT_EQ(g->GetLODCount(), 3u);
    GO3dObj* o = Make(1, g);
    struct Case {
        float distance;
        float override1;
        int32_t lod;
    };
    // A negative override leaves the model's own distance in force. An override of 0 makes LOD 1
    // start at once, so distance 0 already gives 1. With 30 for LOD 1, distance 25 stays at LOD 0
    // even though LOD 2 starts at 20, since the search stops at the first threshold that lies
    // above the distance.
    const Case cases[] = {
        {0, -1, 0}, {9.99f, -1, 0}, {10, -1, 1}, {19.99f, -1, 1}, {20, -1, 2}, {1e9f, -1, 2},
        {0, 0, 1}, {5, 0, 1}, {25, 30, 0},  // the first threshold above the distance decides
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "distance " << c.distance << " override " << c.override1);
        o->SetLODDistanceOverride(1, c.override1);
        EXPECT_EQ(o->GetLOD(c.distance), c.lod);
    }
    // An object out of range has no LOD to draw, which is reported as -1, the same answer as for
    // an object without geometry.
    o->RemoveFlags(kGOFlag_InRange);
    EXPECT_EQ(o->GetLOD(0), -1);
    GO3dObj* empty = Make(2, nullptr);
    EXPECT_EQ(empty->GetLOD(0), -1);
    delete empty;
    delete o;
}

TEST_F(GO3dObjFrameTest, LODTransitionsEndAndCamerasResetThem) {
    RZGeometry* g = Geometry("Lods", ThreeLODs());
    GO3dObj* o = Make(1, g);
    o->StartTransition(0, 2);
    o->Update(0.033f);  // transition time 0: ends at once
    EXPECT_EQ(o->GetTransitionMask(), 0u);
    // 255 means that no target LOD is set.
    EXPECT_EQ(o->GetTransition(0).ucTargetLOD, 255);

    // Starts from the current context so that the frame number stays as it is and only the two
    // times change.
    GO3dObjFrameContext c = GO3dObjGetFrameContext();
    c.fLODTransitionTime = 0.1f;
    c.fRealFrameTime = 0.04f;
    GO3dObjBeginFrame(c);
    o->StartTransition(1, 1);
    o->Update(0.04f);
    // The mask has one bit per camera, so camera 1 shows up as 2. The progress is 0.04 / 0.1 = 0.4
    // of the transition.
    EXPECT_EQ(o->GetTransitionMask(), 2u);
    EXPECT_NEAR(o->GetTransition(1).fProgress, 0.4f, 1e-6f);
    o->SetClipState(1, 1.0f, true);
    GRCameraMgr::ResetTransitions(1);
    EXPECT_EQ(o->GetTransitionMask(), 0u);
    EXPECT_EQ(o->GetTransition(1).fProgress, 0.0f);
    delete o;
}

// ---- Drawing ----

TEST_F(GO3dObjFrameTest, RenderDrawsGroupsByPassAndAlpha) {
    RZGeometry* g = Geometry("Groups", ThreeGroups());
    ASSERT_TRUE(g);
    GO3dObj* o = Make(1, g);
    struct Case {
        float alpha;
        unsigned flags;
        std::vector<uint32_t> prims;
    };
    // Primitive 0 is drawn with flag 0x8 only at full alpha. At 0.5 it moves to the 0x20 pass and
    // appears there as the 0 in {2, 0, 2}. At alpha 0 it disappears, while primitive 2 is still
    // drawn twice. Primitive 1, in group 1, is drawn in none of these cases.
    const Case cases[] = {
        {1.0f, 0x28, {2, 0, 2}},  // pre-pass draws the 0x4000 material, then groups 0 and 2
        {0.5f, 0x20, {2, 0, 2}},
        {0.5f, 0x08, {}},
        {1.0f, 0x08, {0}},
        {0.0f, 0x20, {2, 2}},
        {1.0f, 0x04, {}},  // shadow pass without shadow flags
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "alpha " << c.alpha << " flags " << c.flags);
        GO3dObjDrawLog::Clear();
        o->Render(0, nullptr, c.alpha, c.flags, kRenderPath_Normal);
        EXPECT_EQ(DrawnPrims(), c.prims);
    }
    // A material made invisible or redirected.
    GO3dObjDrawLog::Clear();
    // Clearing the flags also clears the visible bit. Primitive 0 is the only one drawn with flag
    // 0x8, so nothing remains.
    o->GetMaterialInfo(0)->ucFlags = 0;
    o->Render(0, nullptr, 1.0f, 0x8, kRenderPath_Normal);
    EXPECT_TRUE(DrawnPrims().empty());
    o->GetMaterialInfo(0)->ucFlags = MaterialInfo::kFlag_Visible;
    // The primitive keeps its own material index, and the draw takes the redirected one. The
    // record therefore shows material 1 for primitive 0.
    o->GetMaterialInfo(0)->usDrawMaterial = 1;
    o->Render(0, nullptr, 1.0f, 0x8, kRenderPath_Normal);
    ASSERT_EQ(GO3dObjDrawLog::GetRecorded().size(), 1u);
    EXPECT_EQ(GO3dObjDrawLog::GetRecorded()[0].mParams.uiMaterial, 1u);
    delete o;
}

TEST_F(GO3dObjFrameTest, RenderOfLOD15DrawsTheLastLOD) {
    RZGeometry* g = Geometry("Lods", ThreeLODs());
    GO3dObj* o = Make(1, g);
    // 15 is more than any LOD index of this geometry and stands for the last LOD, here index 2.
    o->Render(15, nullptr, 1.0f, 0x8, kRenderPath_Normal);
    ASSERT_FALSE(GO3dObjDrawLog::GetRecorded().empty());
    for (const GRRecordedDraw& d : GO3dObjDrawLog::GetRecorded()) EXPECT_EQ(d.mParams.uiLOD, 2u);
    delete o;
}

TEST_F(GO3dObjFrameTest, GoldenTraceOfASmallScene) {
    RZGeometry* groups = Geometry("Groups", ThreeGroups());
    RZGeometry* box = Geometry("Box", tools::SampleBox());
    GO3dObj* parent = Make(0x10, groups);
    GO3dObj* child = Make(0x11, box);
    // Comes back as alpha 0.50 in the child's line, while the parent's lines stay at 1.00.
    child->SetOpacity(0.5f);
    parent->AddChild(child);
    // A plain game object among the children. It is passed over and leaves no line in the trace.
    GOGameObj* emitter = MakeObj(kGOType_GameObj, 0x12);
    parent->AddChild(emitter);
    const uint8_t halo[4] = {0x10, 0x20, 0x30, 0x1};
    parent->SetHaloParams(halo, 1.0f);
    // The child is drawn with flags 0x29 but not by the two halo renders with 0x8, so it appears
    // in the trace once.
    parent->Render(0, nullptr, 1.0f, 0x29, kRenderPath_Normal);
    parent->Render(0, nullptr, 1.0f, 0x8, kRenderPath_HaloCasters);
    parent->Render(0, nullptr, 1.0f, 0x8, kRenderPath_HaloHiders);
    // The halo bytes 10 20 30 come back as the caster colour 102030FF. The fourth byte does not
    // become the alpha, which is FF. Hiders are drawn in black with the same alpha.
    const char* expected =
        "obj 00000010 lod 0 prim 2 mat 2 pass 2 draw 5 flags 0x29 colour FFFFFFFF alpha 1.00 special 1\n"
        "obj 00000010 lod 0 prim 0 mat 0 pass 0 draw 0 flags 0x29 colour 00000000 alpha 1.00 special 0\n"
        "obj 00000010 lod 0 prim 2 mat 2 pass 0 draw 0 flags 0x29 colour 00000000 alpha 1.00 special 0\n"
        "obj 00000011 lod 0 prim 0 mat 0 pass 0 draw 0 flags 0x29 colour 00000000 alpha 0.50 special 0\n"
        "obj 00000010 lod 0 prim 0 mat 0 pass 2 draw 3 flags 0x8 colour 102030FF alpha 1.00 special 0\n"
        "obj 00000010 lod 0 prim 0 mat 0 pass 2 draw 3 flags 0x8 colour 000000FF alpha 1.00 special 0\n";
    EXPECT_EQ(GO3dObjDrawLog::Trace(), expected);
    delete child;
    delete parent;
}

TEST_F(GO3dObjFrameTest, OncePerFrameStampsUnderSeveralCamerasAndPasses) {
    RZHierarchy* arm = Hierarchy("Arm", tools::SampleArm());
    RZGeometry* mesh = Geometry("ArmMesh", tools::SampleArmGeometry());
    ASSERT_TRUE(arm && mesh);
    GO3dObj* o = Make(1, mesh, arm);
    // Three frames, three cameras and three passes make 27 renders, but the skinning and the
    // camera facing are stamped just three times, once for each frame.
    for (uint32_t frame = 10; frame < 13; ++frame) {
        NextFrame(frame);
        for (int camera = 0; camera < 3; ++camera)
            for (unsigned flags : {0x8u, 0x20u, 0x4u}) o->Render(0, nullptr, 1.0f, flags, kRenderPath_Normal);
    }
    EXPECT_EQ(o->GetSkinStampCount(), 3u);
    EXPECT_EQ(o->GetFaceCamStampCount(), 3u);
    // Skinning: inverse bind × bone world, transposed into three rows.
    const GO3dObjSourceInfo* info = o->GetOwnSourceInfo();
    BUMatrix pq;
    // Each bone takes 12 floats, three rows of four, so bone 1 starts at offset 12. Row r of the
    // stored matrix is column r of the product, which puts the translation in the fourth float of
    // each row.
    arm->GetBones()[1].mInverseBind.Multiply(pq, info->pFrames[1].mMatrix);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c) EXPECT_FLOAT_EQ(info->pfSkinningMatrices[12 + 4 * r + c], pq.m[c][r]);
    delete o;
}

// ---- Morphs ----

tools::ModelGeometry MorphQuad(const std::vector<std::pair<int32_t, uint32_t>>& runs) {
    // Builds the morph stream by hand: a leading word, then for each run its first vertex, its
    // vertex count and three floats per vertex, and at the end 0xFFFFFFFF. Vertex v of a run moves
    // by (1 + v, 0.25, -1), so a delta applied to the wrong vertex shows up in x.
    tools::ModelGeometry g = tools::SampleMorphQuad();
    tools::ModelLOD& l = g.lods[0];
    l.prims[0].flags = 0;
    l.morph.clear();
    auto u32 = [&](uint32_t v) {
        // Writes the lowest byte first, whatever the byte order of the machine running the test.
        for (int i = 0; i < 4; ++i) l.morph.push_back(uint8_t(v >> (8 * i)));
    };
    auto f32 = [&](float f) {
        uint32_t v;
        // Copies the bits of the float. A cast would convert the value to an integer.
        std::memcpy(&v, &f, 4);
        u32(v);
    };
    u32(4);
    for (auto [first, count] : runs) {
        u32(uint32_t(first));
        u32(count);
        for (uint32_t v = 0; v < count; ++v) {
            f32(1.0f + float(v));
            f32(0.25f);
            f32(-1.0f);
        }
    }
    u32(0xFFFFFFFFu);
    return g;
}

TEST_F(GO3dObjFrameTest, MorphSumsEqualTheWeightedDeltasAndRunsAreClamped) {
    struct Case {
        const char* name;
        std::vector<std::pair<int32_t, uint32_t>> runs;
    };
    const Case cases[] = {
        {"one run", {{2, 2}}},
        {"two runs", {{0, 1}, {1, 3}}},
        {"last vertex alone", {{3, 1}}},
        {"runs overlapping", {{0, 4}, {1, 2}}},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RZGeometry* g = Geometry("Face" + std::to_string(n), MorphQuad(c.runs), true);
        ASSERT_TRUE(g);
        GO3dObj* o = Make(uint32_t(0x50 + n++), g);
        ASSERT_TRUE(o->SetMorphWeight(0, 0.5f));
        // A new frame number for each case, since the morph sum is made at most once in a frame.
        NextFrame(100 + n);
        o->Render(0, nullptr, 1.0f, 0x8, kRenderPath_Normal);
        const float* sum = reinterpret_cast<const float*>(o->GetMorphVertices(0));
        ASSERT_NE(sum, nullptr);
        float expected[4][3] = {};
        // Runs that overlap add up. With {0, 4} and {1, 2}, vertex 1 gets 0.5 * 2 from the first
        // run and 0.5 * 1 from the second, so its x is 1.5.
        for (auto [first, count] : c.runs)
            for (uint32_t v = 0; v < count; ++v) {
                // Widened to 64 bits so that a negative or very large first vertex cannot wrap
                // before the range check.
                const int64_t i = int64_t(first) + v;
                if (i < 0 || i >= 4) continue;
                expected[i][0] += 0.5f * (1.0f + float(v));
                expected[i][1] += 0.5f * 0.25f;
                expected[i][2] += 0.5f * -1.0f;
            }
        for (int v = 0; v < 4; ++v)
            for (int k = 0; k < 3; ++k) EXPECT_FLOAT_EQ(sum[3 * v + k], expected[v][k]) << "vertex " << v;
        ASSERT_FALSE(GO3dObjDrawLog::GetRecorded().empty());
        EXPECT_EQ(GO3dObjDrawLog::GetRecorded().back().mParams.pMorphVertices, o->GetMorphVertices(0));
        o->MorphsReset();
        delete o;
    }
}

TEST_F(GO3dObjFrameTest, MorphRunsBeyondThePrimitiveAreClamped) {
    RZGeometry* g = Geometry("Face", MorphQuad({{3, 1}}), true);
    ASSERT_TRUE(g && g->HasGeomData());
    // The loader refuses such runs; a run changed in memory afterwards still stays inside.
    RZGeomPrimitive* prim = g->GetPrimitive(0, 0);
    // The pointer is at the start of the run: the first vertex at offset 0, the count at 4 and the
    // deltas from 8 on, with 12 bytes for each vertex.
    uint8_t* run = const_cast<uint8_t*>(prim->ppMorphTargets[0]);
    const uint32_t count = 1000;
    std::memcpy(run + 4, &count, 4);
    const uint8_t end[4] = {0xFF, 0xFF, 0xFF, 0xFF};
    std::memcpy(run + 8 + 12, end, 4);  // the run now claims 1,000 vertices; stop the walk after its data
    GO3dObj* o = Make(1, g);
    o->SetMorphWeight(0, 2.0f);
    NextFrame(9);
    o->Render(0, nullptr, 1.0f, 0x8, kRenderPath_Normal);
    const float* sum = reinterpret_cast<const float*>(o->GetMorphVertices(0));
    ASSERT_NE(sum, nullptr);
    // The run starts at vertex 3, whose x is float 9. With weight 2 the delta (1, 0.25, -1) gives
    // 2 and 0.5, and vertex 0 stays at 0.
    EXPECT_FLOAT_EQ(sum[9], 2.0f);
    EXPECT_FLOAT_EQ(sum[10], 0.5f);
    EXPECT_FLOAT_EQ(sum[0], 0.0f);
    delete o;
}

TEST_F(GO3dObjFrameTest, MorphSumIsSkippedWhenTheFrameMemoryIsShort) {
    RZGeometry* g = Geometry("Face", MorphQuad({{0, 4}}), true);
    GO3dObj* o = Make(1, g);
    o->SetMorphWeight(0, 1.0f);
    // The sum needs 4 vertices of 12 bytes each, 48 in all, which does not fit into 16. The size
    // is set before NextFrame so that the new frame starts with it.
    GO3dObjSetFrameMemorySize(16);
    NextFrame(7);
    o->Render(0, nullptr, 1.0f, 0x8, kRenderPath_Normal);
    EXPECT_EQ(o->GetMorphVertices(0), nullptr);
    // A skipped sum is not stamped. The object is still drawn, but without morph vertices.
    EXPECT_EQ(o->GetMorphStampCount(), 0u);
    ASSERT_EQ(GO3dObjDrawLog::GetRecorded().size(), 1u);
    EXPECT_EQ(GO3dObjDrawLog::GetRecorded()[0].mParams.pMorphVertices, nullptr);
    delete o;
}

// ---- Bones ----

TEST_F(GO3dObjFrameTest, BoneEditsMoveChildrenThroughTheChain) {
    RZHierarchy* arm = Hierarchy("Arm", tools::SampleArm());
    RZGeometry* mesh = Geometry("ArmMesh", tools::SampleArmGeometry());
    GO3dObj* o = Make(1, mesh, arm);
    GOGameObj* hand = MakeObj(kGOType_GameObj, 0x40);
    // The elbow sits at x = 1 and turns its local y to world -x. The hand at local y = 0.5 is
    // therefore at 1 - 0.5 = 0.5, and the finger, 1 further out, at -0.5.
    SetPosition(hand, BUVector3(0, 0.5f, 0));
    o->AddChild(hand, 1);
    GOGameObj* finger = MakeObj(kGOType_GameObj, 0x41);
    SetPosition(finger, BUVector3(0, 1, 0));
    hand->AddChild(finger);
    EXPECT_NEAR(hand->GetWorldPosition().x, 0.5f, 1e-5f);

    // Moving the shoulder up by 2 moves the elbow, the hand and the finger.
    const BUVector3 shoulder(0, 3, 0);
    // Null leaves that axis as it is. The shoulder goes from y = 1 to y = 3, and everything
    // attached below it follows, including the finger, which hangs on a plain object.
    o->BoneSetLocalPos(0, nullptr, nullptr, &shoulder);
    EXPECT_TRUE(o->Get3dFlags() & GO3dObj::k3dFlag_BonesChanged);
    EXPECT_NEAR(hand->GetWorldPosition().y, 3.0f, 1e-5f);
    EXPECT_NEAR(finger->GetWorldPosition().x, -0.5f, 1e-5f);
    EXPECT_NEAR(finger->GetWorldPosition().y, 3.0f, 1e-5f);

    // A tilted y axis: z is re-orthogonalised, x rebuilt, the lengths kept.
    BUMatrix before;
    ASSERT_TRUE(o->GetBoneLocalMat(1, before));
    // Neither of unit length nor at a right angle to the other axes. Only its direction is taken:
    // the row keeps its old length, and its x and y come out equal.
    const BUVector3 y(1, 1, 0);
    o->BoneSetLocalPos(1, &y, nullptr, nullptr);
    BUMatrix after;
    ASSERT_TRUE(o->GetBoneLocalMat(1, after));
    for (int r = 0; r < 3; ++r) EXPECT_NEAR(after.GetRow(r).Length(), before.GetRow(r).Length(), 1e-5f);
    EXPECT_NEAR(after.GetRow(0).Dot(after.GetRow(1)), 0.0f, 1e-5f);
    EXPECT_NEAR(after.GetRow(1).Dot(after.GetRow(2)), 0.0f, 1e-5f);
    EXPECT_NEAR(after.GetRow(1).x, after.GetRow(1).y, 1e-5f);

    // A world position for the elbow.
    const BUVector3 world(2, 3, 0);
    o->BoneSetWorldPos(1, nullptr, nullptr, &world, false);
    BUMatrix w;
    ASSERT_TRUE(o->GetBoneWorldMat(1, w));
    EXPECT_NEAR(w.m[3][0], 2.0f, 1e-5f);
    EXPECT_NEAR(w.m[3][1], 3.0f, 1e-5f);

    // Out-of-range bones change and answer nothing.
    BUMatrix untouched;
    untouched.SetIdentity();
    // The arm has the bones 0 and 1, so 2 is the first index out of range. The matrix passed in is
    // left as it was.
    EXPECT_FALSE(o->GetBoneLocalMat(2, untouched));
    EXPECT_FALSE(o->GetBoneWorldMat(99, untouched));
    EXPECT_EQ(untouched.m[3][0], 0.0f);
    o->BoneSetLocalPos(2, nullptr, nullptr, &world);
    // The arm has the group at index 0. An object without a skeleton answers -1, so 0 must not be
    // read as "not found".
    EXPECT_EQ(o->FindConstraintGroupIDFromCRC(tools::PakCrc("ArmLimits")), 0);
    GO3dObj* plain = Make(2, mesh);
    EXPECT_EQ(plain->FindConstraintGroupIDFromCRC(tools::PakCrc("ArmLimits")), -1);
    delete plain;
    delete o;
}

TEST_F(GO3dObjFrameTest, PermanentAccurateSphereWinsOverATemporaryRequest) {
    RZHierarchy* arm = Hierarchy("Arm", tools::SampleArm());
    RZGeometry* mesh = Geometry("ArmMesh", tools::SampleArmGeometry());
    GO3dObj* o = Make(1, mesh, arm);
    const BUVector3 p(0, 2, 0);
    // A bone edit asks for the accurate sphere for a while only, because the bones may now reach
    // beyond the model's own sphere.
    o->BoneSetLocalPos(0, nullptr, nullptr, &p);
    EXPECT_TRUE(o->HasTemporaryAccurateSphere());
    // The permanent request takes over from the temporary one. Switching it off below therefore
    // clears the flag and does not fall back to the temporary state.
    o->BSphereActivate(true);
    EXPECT_FALSE(o->HasTemporaryAccurateSphere());
    EXPECT_TRUE(o->Get3dFlags() & GO3dObj::k3dFlag_AccurateSphere);
    o->BSphereActivate(false);
    EXPECT_FALSE(o->Get3dFlags() & GO3dObj::k3dFlag_AccurateSphere);
    delete o;
}

// ---- Materials, texts, trails ----

TEST_F(GO3dObjFrameTest, MaterialInfosAndTextsCheckIndicesAndCapacity) {
    RZGeometry* box = Geometry("Box", tools::SampleBox());
    GO3dObj* o = Make(1, box);
    MaterialInfo* mi = o->GetMaterialInfo(0);
    ASSERT_NE(mi, nullptr);
    EXPECT_EQ(mi->usDrawMaterial, 0u);
    EXPECT_EQ(mi->ucFlags, MaterialInfo::kFlag_Visible);
    // Asking again gives the same record, so the pointer stays usable and edits made through it
    // last.
    EXPECT_EQ(o->GetMaterialInfo(0), mi);
    EXPECT_EQ(o->GetMaterialInfo(1), nullptr);
    EXPECT_FALSE(o->SetFormatedText(1, L"x"));

    wchar_t out[8];
    // Filling with # shows both how far a call writes and whether a refused call writes at all.
    std::wmemset(out, L'#', 8);
    EXPECT_FALSE(o->GetText(0, out, 4));  // no text yet
    ASSERT_TRUE(o->SetFormatedText(0, L"Hello"));
    struct Case {
        unsigned capacity;
        const wchar_t* expected;
        bool ok;
    };
    // The capacity includes the terminator: 3 leaves room for "He", and 1 for the empty string.
    // Capacity 0 has no room even for that, so the call fails and the buffer is untouched.
    const Case cases[] = {{0, L"########", false}, {1, L"", true}, {3, L"He", true}, {6, L"Hello", true}, {8, L"Hello", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "capacity " << c.capacity);
        std::wmemset(out, L'#', 8);
        EXPECT_EQ(o->GetText(0, out, c.capacity), c.ok);
        if (c.ok) {
            EXPECT_STREQ(out, c.expected);
        } else {
            // Compared by length, because an untouched buffer of eight # characters has no
            // terminator.
            EXPECT_EQ(std::wmemcmp(out, c.expected, 8), 0);
        }
    }
    EXPECT_FALSE(o->GetText(5, out, 8));

    GO3dObj* inst = Make(2, nullptr);
    // An instance has no material records of its own, so it offers none to change and refuses a
    // text.
    ASSERT_TRUE(inst->InstanciateFrom(o));
    EXPECT_EQ(inst->GetMaterialInfo(0), nullptr);
    EXPECT_FALSE(inst->SetFormatedText(0, L"no"));
    delete inst;

    // The object has no trails, so neither the valid scale nor the zero, infinite and NaN ones
    // after it leave anything behind.
    o->SetMotionTrailTimeScale(2.0f);
    o->SetMotionTrailTimeScale(0.0f);
    o->SetMotionTrailTimeScale(std::numeric_limits<float>::infinity());
    o->SetMotionTrailTimeScale(std::nanf(""));
    EXPECT_EQ(o->GetMotionTrailTimeScale(), 0.0f);  // no trails: no slot, the manager answers 0
    delete o;
}

TEST_F(GO3dObjFrameTest, FlagsOverASubTree) {
    RZGeometry* box = Geometry("Box", tools::SampleBox());
    GO3dObj* a = Make(1, box);
    GO3dObj* b = Make(2, box);
    GO3dObj* c = Make(3, box);
    GOGameObj* plain = MakeObj(kGOType_GameObj, 4);
    a->AddChild(b);
    a->AddChild(plain);
    b->AddChild(c);
    // The flag passes down through b to c. The plain game object in between the children has no
    // such flags and is passed over.
    a->Set3dObjFlagsRecursive(0x40);
    EXPECT_TRUE(c->Get3dFlags() & 0x40);
    b->Remove3dObjFlagsRecursive(0x40);
    EXPECT_TRUE(a->Get3dFlags() & 0x40);
    EXPECT_FALSE(c->Get3dFlags() & 0x40);
    a->FlagChildrenAsShadowGrouped();
    // The flag may consist of several bits, so the whole mask is compared. A test for non-zero
    // would also accept an object that has only some of them.
    EXPECT_FALSE((a->Get3dFlags() & GO3dObj::k3dFlag_ShadowGrouped) == GO3dObj::k3dFlag_ShadowGrouped);
    EXPECT_EQ(c->Get3dFlags() & GO3dObj::k3dFlag_ShadowGrouped, GO3dObj::k3dFlag_ShadowGrouped);
    // Children are deleted before their parents, so no object is deleted while something still
    // hangs on it.
    delete c;
    delete b;
    delete a;
}

// ---- Shadows ----

TEST(GO3dObjShadowFade, FadesOverHalfASecondAndRestartWhenSkipped) {
    struct Case {
        const char* name;
        uint16_t lastFrame, flags;
        float fade, frameTime;
        uint16_t expectedFlags;
        float expectedFade;
    };
    // Frame counter 100.
    const Case cases[] = {
        {"fade in reaches 1 and stops", 99, 0x3, 0.9f, 0.05f, 0x1, 1.0f},
        {"fade in continues", 99, 0x3, 0.5f, 0.1f, 0x3, 0.7f},
        {"fade out continues", 99, 0x5, 0.5f, 0.1f, 0x5, 0.3f},
        {"fade out ends hidden", 99, 0x5, 0.1f, 0.1f, 0x0, 0.0f},
        {"shown, no fade", 99, 0x1, 1.0f, 0.1f, 0x1, 1.0f},
        {"not processed last frame", 97, 0x3, 0.6f, 0.1f, 0x0, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GO3dObjFrameContext ctx;
        ctx.uiFrameCounter = 100;
        ctx.fRealFrameTime = c.frameTime;
        ShadowLODInfo s;
        s.usLastFrame = c.lastFrame;
        s.usFlags = c.flags;
        s.fFade = c.fade;
        s.Update(ctx);
        EXPECT_EQ(s.usFlags, c.expectedFlags);
        EXPECT_NEAR(s.fFade, c.expectedFade, 1e-6f);
    }
    // The frame counter wrapping past 16 bits.
    GO3dObjFrameContext wrap;
    // The stored frame has 16 bits, and the low 16 bits of 0x10000 are 0. Since 0 comes right
    // after 0xFFFF, this still counts as the previous frame and the shadow stays shown.
    wrap.uiFrameCounter = 0x10000;
    ShadowLODInfo s;
    s.usLastFrame = 0xFFFF;
    s.usFlags = 0x1;
    s.fFade = 1.0f;
    s.Update(wrap);
    EXPECT_EQ(s.usFlags, 0x1);
}

TEST_F(GO3dObjFrameTest, ShadowParametersAndRegistration) {
    RZGeometry* box = Geometry("Box", tools::SampleBox());
    GO3dObj* o = Make(1, box);
    o->SetClipState(1, 5.0f, true);
    struct Case {
        const char* name;
        uint32_t flags;
        float radius, nearD, farD;
        uint8_t lod;
        float expectedRadius, expectedNear;
        uint8_t expectedLod;
        bool registered;
    };
    // Bad values are corrected and not refused. A near distance of 10 with far 5 becomes 4.95,
    // just below the far one, and a radius of 0 becomes 1. The box has no LOD 2, so it is stored
    // as 15, the number that Render takes as the last LOD. Registration needs both the cast flag
    // and a far distance above 0.
    const Case cases[] = {
        {"near above far", 0x1, 2, 10, 5, 1, 2, 4.95f, 1, true},
        {"far 0 keeps it unregistered", 0x1, 2, 0, 0, 0, 2, 0, 0, false},
        {"radius 0 becomes 1", 0x1, 0, 1, 5, 0, 1, 1, 0, true},
        {"LOD beyond the geometry's", 0x1, 1, 1, 5, 2, 1, 1, 15, true},
        {"no cast flag", 0x2, 1, 1, 5, 0, 1, 1, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GOShadowSourceParams p;
        p.uiFlags = c.flags;
        p.afValues[0] = c.radius;
        p.afValues[6] = c.nearD;
        p.afValues[7] = c.farD;
        p.ucByteA = c.lod;
        o->SetShadowSourceParams(p);
        const GOShadowSourceParams& s = o->GetOwnSourceInfo()->mShadow;
        EXPECT_FLOAT_EQ(s.afValues[0], c.expectedRadius);
        EXPECT_NEAR(s.afValues[6], c.expectedNear, 1e-5f);
        EXPECT_EQ(s.ucByteA, c.expectedLod);
        EXPECT_EQ(o->IsShadowRegistered(), c.registered);
    }
    o->RemoveFlags(kGOFlag_Active);
    o->UpdateShadowClipping();
    EXPECT_FALSE(o->IsShadowRegistered());
    delete o;
}

TEST_F(GO3dObjFrameTest, ShadowGroupsRefuseCyclesAndMergeSpheres) {
    tools::ModelGeometry small = tools::SampleBox();
    small.sphere[3] = 1.0f;
    tools::ModelGeometry big = tools::SampleBox();
    big.sphere[3] = 2.0f;
    RZGeometry* gs = Geometry("Small", small);
    RZGeometry* gb = Geometry("Big", big);
    GO3dObj* a = Make(1, gs);
    GO3dObj* b = Make(2, gb);
    GO3dObj* c = Make(3, gs);
    for (GO3dObj* o : {a, b, c}) o->SetClipState(1, 1.0f, true);
    EXPECT_TRUE(a->SetShadowGroupNext(b));
    // Joining a group marks the object that was added.
    EXPECT_EQ(b->Get3dFlags() & GO3dObj::k3dFlag_ShadowGrouped, GO3dObj::k3dFlag_ShadowGrouped);
    BUSphere s;
    a->ComputeShadowBSphere(s);
    EXPECT_FLOAT_EQ(s.radius, 2.0f);  // coincident spheres of radius 1 and 2

    // a already has a successor, so c is put at the end of the chain: a, b, c. The link from a to
    // b stays.
    EXPECT_TRUE(a->SetShadowGroupNext(c));
    EXPECT_EQ(b->GetShadowGroupNext(), c);
    // A refused call leaves the chain as it is. c is still the last one afterwards, which the
    // check at the end of this block confirms.
    EXPECT_FALSE(a->SetShadowGroupNext(b));  // already in the chain
    EXPECT_FALSE(c->SetShadowGroupNext(a));  // would close a cycle
    EXPECT_FALSE(a->SetShadowGroupNext(a));
    EXPECT_FALSE(a->SetShadowGroupNext(nullptr));
    EXPECT_EQ(c->GetShadowGroupNext(), nullptr);

    // Spheres apart: the group sphere encloses both.
    SetPosition(c, BUVector3(4, 0, 0));
    BUSphere sc;
    c->ComputeShadowBSphere(sc);
    b->ComputeShadowBSphere(s);
    // The enclosing sphere spans from the far side of one to the far side of the other: 2 + 4 + 1
    // = 7, so the radius is 3.5. Its centre lies 3.5 - 2 = 1.5 from b towards c.
    EXPECT_FLOAT_EQ(s.radius, (2.0f + 1.0f + 4.0f) / 2);
    EXPECT_NEAR(s.center.x, 1.5f, 1e-5f);
    delete c;
    delete b;
    delete a;
}

TEST_F(GO3dObjFrameTest, ChildSpheresGrowTheCasterSphere) {
    RZGeometry* box = Geometry("Box", tools::SampleBox());
    GO3dObj* parent = Make(1, box);
    GO3dObj* child = Make(2, box);
    parent->AddChild(child);
    SetPosition(child, BUVector3(3, 0, 0));
    for (GO3dObj* o : {parent, child}) o->SetClipState(1, 1.0f, true);
    BUSphere s;
    parent->ComputeBSphereWithChildren(s);
    // The child has no shadow parameters yet and does not count, so this is the radius of the
    // parent alone.
    const float r0 = s.radius;
    GOShadowSourceParams p;
    p.uiFlags = 0x1;
    p.afValues[7] = 5.0f;
    child->SetShadowSourceParams(p);
    parent->ComputeBSphereWithChildren(s);
    // How far the child's sphere sticks out of the parent's: distance 3 plus its radius minus the
    // parent's. The two radii are equal, so e is 3. The sphere grows by half of that, and its
    // centre moves by the same 1.5.
    const float e = r0 + 3.0f - r0;
    EXPECT_NEAR(s.radius, r0 + e / 2, 1e-5f);
    EXPECT_NEAR(s.center.x, e / 2, 1e-5f);
    BUVector3 centre, half;
    parent->ComputeShadowBBox(BUVector3(0, -1, 0), centre, half);
    delete child;
    delete parent;
}



// Registration puts the object among the shadow receivers (flag 0x2) and the light-shadow
// casters (flag 0x1000) as its shadow flags ask; unregistering takes it out again.
TEST_F(GO3dObjFrameTest, RegistrationJoinsTheShadowReceiversAndCasters) {
    ASSERT_NE(gpGraphicsMgrPtr, nullptr);
    GR3dObjShadowsMgrBC* receivers = gpGraphicsMgrPtr->GetShadowsMgr();
    GRLightShadowsMgrBC* casters = gpGraphicsMgrPtr->GetLightShadowsMgr();
    ASSERT_NE(receivers, nullptr);
    ASSERT_NE(casters, nullptr);
    struct Case {
        const char* name;
        uint32_t flags;
        bool receiver, caster;
    };
    const Case cases[] = {
        {"no shadow flags", 0x0, false, false},
        {"receives", 0x2, true, false},
        {"casts light shadows", 0x1000, false, true},
        {"both", 0x1002, true, true},
    };
    RZGeometry* box = Geometry("Box", tools::SampleBox());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The counts are compared with their values before registration, so entries made by others
        // do not disturb the check.
        const uint32_t r0 = receivers->GetReceiverCount(), c0 = casters->GetCasterCount();
        GO3dObj* o = Make(1, box);
        GOShadowSourceParams p;
        p.uiFlags = c.flags;
        // The flags are set before Register, which reads them to decide which of the two lists to
        // join.
        o->SetShadowSourceParams(p);
        o->Register();
        EXPECT_EQ(receivers->GetReceiverCount(), r0 + (c.receiver ? 1u : 0u));
        EXPECT_EQ(casters->GetCasterCount(), c0 + (c.caster ? 1u : 0u));
        o->Unregister();
        EXPECT_EQ(receivers->GetReceiverCount(), r0);
        EXPECT_EQ(casters->GetCasterCount(), c0);
        delete o;
    }
}

TEST_F(GO3dObjFrameTest, RegistrationWithTheClippingManagerCarriesSphereShadowBoxAndTransitions) {
    RZGeometry* box = Geometry("Box", tools::SampleBox());
    GO3dObj* o = Make(1, box);
    SetPosition(o, BUVector3(2, 0, 0));
    o->Register();
    ASSERT_NE(o->GetClipEntry(), nullptr);
    EXPECT_GE(o->GetClipSlot(), 0);
    // A reference into the clip entry, valid only while the object stays registered. It is not
    // used after Unregister below.
    const BUSphere& s = o->GetClipEntry()->mSphere;
    EXPECT_NEAR(s.center.x, 2.0f + box->GetBoundingSphere().center.x, 1e-5f);
    EXPECT_FLOAT_EQ(s.radius, box->GetBoundingSphere().radius);
    EXPECT_TRUE(o->HasClipRecord());

    o->SetShadowSourceParams(CastingShadow());
    ASSERT_TRUE(o->IsShadowRegistered());
    const GRClipObjBoxEntry* b = o->GetShadowClippable().GetClipBoxEntry();
    ASSERT_NE(b, nullptr);
    EXPECT_NEAR(b->vCenter.y, s.center.y - 3.0f, 1e-5f);  // pushed down by half the far distance
    // The box covers the whole reach of 6 units, so its half height is 3 plus the radius of 0.5.
    // Across the light direction only the radius remains.
    EXPECT_NEAR(b->vHalfExtents.y, 3.0f + 0.5f, 1e-5f);
    EXPECT_NEAR(b->vHalfExtents.x, 0.5f, 1e-5f);

    o->StartTransition(0, 1);
    GRCameraMgr::ResetTransitions(0);
    EXPECT_EQ(o->GetTransitionMask(), 0u);

    o->Unregister();
    EXPECT_EQ(o->GetClipEntry(), nullptr);
    EXPECT_FALSE(o->IsShadowRegistered());
    EXPECT_EQ(o->GetShadowClippable().GetClipEntry(), nullptr);
    o->StartTransition(0, 1);
    GRCameraMgr::ResetTransitions(0);
    EXPECT_EQ(o->GetTransitionMask(), 1u);  // no longer among the drawn objects
    delete o;
}



TEST_F(GO3dObjFrameTest, SoftBodyParticlesAreSkinnedByTheirBones) {
    RZHierarchy* arm = Hierarchy("Arm", tools::SampleArm());
    RZGeometry* mesh = Geometry("ArmMesh", tools::SampleArmGeometry());
    GO3dObj* o = Make(1, mesh, arm);
    const BUVector3 up(0, 3, 0);
    o->BoneSetLocalPos(0, nullptr, nullptr, &up);  // the shoulder moves up by 2 from its bind pose
    BUMatrix shift;
    shift.SetIdentity();
    shift.m[3][0] = 10.0f;
    struct Case {
        const char* name;
        SBMeshDynamicParticle p;
        bool pinned;
        BUVector3 expected;
    };
    // Weights are parts of 255, so 128 and 127 together make a full weight. The particle at y = 1
    // goes up by 2 with the bones and then 10 along x with the given matrix, to (10, 3, 0). Bone 9
    // does not exist and adds nothing, but the matrix still applies, so that case ends at (10, 0,
    // 0).
    const Case cases[] = {
        {"one bone", {{0, 1, 0}, 0, {0, 0, 0, 0}, {255, 0, 0, 0}}, false, BUVector3(10, 3, 0)},
        {"both bones, shoulder half", {{0, 1, 0}, 0, {0, 1, 0, 0}, {128, 127, 0, 0}}, false, BUVector3(10, 3, 0)},
        {"missing bone adds nothing", {{0, 1, 0}, 0, {9, 0, 0, 0}, {255, 0, 0, 0}}, false, BUVector3(10, 0, 0)},
        {"pinned particle kept", {{0, 1, 0}, 1, {0, 0, 0, 0}, {255, 0, 0, 0}}, true, BUVector3(-7, -7, -7)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A start value that no skinned result produces, so a pinned particle that was written
        // anyway would show.
        BUVector3 out(-7, -7, -7);
        o->SkinDynamicParticles(&out, 1, &c.p, shift, c.pinned);
        EXPECT_NEAR(out.x, c.expected.x, 1e-4f);
        EXPECT_NEAR(out.y, c.expected.y, 1e-4f);
        EXPECT_NEAR(out.z, c.expected.z, 1e-4f);
    }
    GO3dObj* plain = Make(2, mesh);
    BUVector3 out(5, 5, 5);
    plain->SkinDynamicParticles(&out, 1, &cases[0].p, shift, false);
    // Without bones the particle is set to zero, and the matrix is not applied either.
    EXPECT_EQ(out, BUVector3(0, 0, 0));
    delete plain;
    delete o;
}



// SetText takes a va_list, which can only be made inside a function with variable arguments. This
// one wraps its own arguments and ends the list after the call.
bool SetTextOf(GO3dObj* o, unsigned m, StringHandle h, ...) {
    va_list args;
    va_start(args, h);
    const bool ok = o->SetText(m, h, args);
    va_end(args);
    return ok;
}

TEST_F(GO3dObjFrameTest, LocalisedTextsAndPoseResetAndBoundingSphere) {
    RZHierarchy* arm = Hierarchy("Arm", tools::SampleArm());
    RZGeometry* mesh = Geometry("ArmMesh", tools::SampleArmGeometry());
    GO3dObj* o = Make(1, mesh, arm);
    ASSERT_TRUE(o->SetFormatedText(0, L"old"));
    // A stale handle gives the empty string.
    EXPECT_TRUE(SetTextOf(o, 0, 0xFFFFFFFFu, 5));
    wchar_t out[8];
    ASSERT_TRUE(o->GetText(0, out, 8));
    EXPECT_STREQ(out, L"");
    // The box-less arm mesh has no material 3, so the index is refused before the handle matters.
    EXPECT_FALSE(SetTextOf(o, 3, 0xFFFFFFFFu, 5));

    BUMatrix bind;
    ASSERT_TRUE(o->GetBoneLocalMat(0, bind));
    const BUVector3 up(0, 9, 0);
    o->BoneSetLocalPos(0, nullptr, nullptr, &up);
    o->ResetHierarchy(true);
    BUMatrix now;
    ASSERT_TRUE(o->GetBoneLocalMat(0, now));
    // Compared byte for byte, so the reset has to restore the exact bind matrix. One rebuilt with
    // rounding errors would fail.
    EXPECT_EQ(std::memcmp(&now, &bind, sizeof now), 0);
    EXPECT_FALSE(o->Get3dFlags() & GO3dObj::k3dFlag_BonesChanged);

    SetPosition(o, BUVector3(1, 2, 3));
    BUVector3 c;
    float r = 0;
    o->GetBoundingSphere(&c, &r);
    EXPECT_FLOAT_EQ(r, mesh->GetBoundingSphere().radius);
    EXPECT_NEAR(c.x, 1.0f + mesh->GetBoundingSphere().center.x, 1e-5f);
    // Either result may be left out by passing null, here both at once.
    o->GetBoundingSphere(nullptr, nullptr);
    delete o;
}



TEST_F(GO3dObjFrameTest, ScreenSpaceUVValuesPerScreenAndInstanceRefresh) {
    RZGeometry* box = Geometry("Box", tools::SampleBox());
    GO3dObj* o = Make(1, box);
    EXPECT_EQ(o->GetScreenspaceValues(), nullptr);
    BUMatrix m;
    m.SetIdentity();
    m.m[0][0] = 2.0f;
    m.m[1][0] = 0.5f;
    m.m[3][0] = 0.25f;
    m.m[3][1] = -0.5f;
    o->SetScreenspaceUVTransform(m);
    // The values are made during the update, so they are read after it. A time step of 0 is
    // enough.
    o->Update(0.0f);
    const float* v = o->GetScreenspaceValues();
    ASSERT_NE(v, nullptr);
    // Width over height of the two screens, in the order in which their six values are stored.
    const float aspects[2] = {400.0f / 240.0f, 320.0f / 240.0f};
    for (int s = 0; s < 2; ++s) {
        SCOPED_TRACE(s);
        const float a = aspects[s];
        // The terms between the axes are scaled by the aspect, and the offsets keep the middle of
        // the screen as the fixed point of the transform. For the second screen a is 1.333, so 0.5
        // / a is 0.375 and the first offset is 0.75 - 2.375 * 0.5 = -0.4375.
        const float expected[6] = {2.0f,      0.5f / a, 0.25f + 0.5f - (2.0f + 0.5f / a) * 0.5f,
                                   0.0f * a,  1.0f,     -0.5f + 0.5f - (0.0f * a + 1.0f) * 0.5f};
        for (int k = 0; k < 6; ++k) EXPECT_NEAR(v[6 * s + k], expected[k], 1e-5f) << k;
    }

    // Instances and static objects keep the children on their frames and drop the held flag.
    GO3dObj* inst = Make(2, nullptr);
    ASSERT_TRUE(inst->InstanciateFrom(o));
    GOGameObj* child = MakeObj(kGOType_GameObj, 3);
    inst->AddChild(child);
    SetPosition(inst, BUVector3(4, 0, 0));
    inst->AddFlags(kGOFlag_Held);
    // Clears the held flag and moves the child to the instance's new place at x = 4.
    inst->UpdateInstance();
    EXPECT_FALSE(inst->GetFlags() & kGOFlag_Held);
    EXPECT_NEAR(child->GetWorldPosition().x, 4.0f, 1e-5f);
    const uint32_t updates = inst->GetAnimUpdateCount();
    inst->SetAnimated(true);
    inst->Update(0.1f);
    EXPECT_EQ(inst->GetAnimUpdateCount(), updates);  // an instance never animates itself
    delete inst;
    delete o;
}



TEST_F(GO3dObjFrameTest, MotionTrailsComeFromTheGivenObjectTheSourceOrTheRecords) {
    RZHierarchy* arm = Hierarchy("Arm", tools::SampleArm());
    RZGeometry* armMesh = Geometry("ArmMesh", tools::SampleArmGeometry());
    RZGeometry* box = Geometry("Box", tools::SampleBox());
    GRMotionTrailMgrBC* mgr = gpMotionTrailMgrPtr;
    ASSERT_NE(mgr, nullptr);
    GO3dObj* a = Make(1, armMesh, arm);
    GO3dObj* b = Make(2, armMesh, arm);
    GO3dObj* inst = Make(3, nullptr);
    GO3dObj* boneless = Make(4, box);
    ASSERT_TRUE(inst->InstanciateFrom(a));
    EXPECT_EQ(inst->GetMotionTrailSlot(), -1);  // the source has none yet
    GRMotionTrailLoadInfo records[2];
    // Different widths show which record a trail was made from.
    records[0].fWidth = 1.0f;
    records[1].fWidth = 2.0f;
    for (GRMotionTrailLoadInfo& r : records) {
        r.uiFlags = GRMotionTrailBC::kFlag_Enabled;
        r.uiPointCount = 1;
    }
    a->AddMotionTrails(2, records, nullptr);
    ASSERT_GE(a->GetMotionTrailSlot(), 0);
    ASSERT_EQ(a->GetMotionTrailCount(), 2u);
    EXPECT_EQ(mgr->GetMotionTrailCount(a->GetMotionTrailSlot()), 2u);
    EXPECT_EQ(a->GetMotionTrail(1)->mSettings.fWidth, 2.0f);
    EXPECT_EQ(a->GetMotionTrail(1)->GetOwner(), a);
    EXPECT_EQ(a->GetMotionTrail(2), nullptr);
    // The given object wins over the records: one record is passed, yet b gets two trails because
    // a has two.
    b->AddMotionTrails(1, records, a);  // from a: copies of a's two trails
    ASSERT_EQ(b->GetMotionTrailCount(), 2u);
    EXPECT_TRUE(b->GetMotionTrail(0)->IsCopy());
    EXPECT_EQ(b->GetMotionTrail(0)->GetSource(), a->GetMotionTrail(0));
    inst->AddMotionTrails(1, &records[1], nullptr);  // an instance takes copies of its source's
    ASSERT_EQ(inst->GetMotionTrailCount(), 2u);
    EXPECT_EQ(inst->GetMotionTrail(1)->GetSource(), a->GetMotionTrail(1));
    // One copy belongs to b and one to the instance.
    EXPECT_EQ(a->GetMotionTrail(0)->GetCopyCount(), 2);
    a->AddMotionTrails(1, records, a);  // from itself: nothing
    EXPECT_EQ(a->GetMotionTrailCount(), 2u);
    boneless->AddMotionTrails(2, records, nullptr);  // no bones: no trails, the slot goes back
    EXPECT_EQ(boneless->GetMotionTrailSlot(), -1);
    EXPECT_EQ(boneless->GetMotionTrailCount(), 0u);
    // Switches and the time scale reach the manager's trails; index 0xFFFFFFFF means all.
    a->SetTrailPause(true, 0xFFFFFFFFu);
    EXPECT_TRUE(a->GetMotionTrail(0)->mbPaused && a->GetMotionTrail(1)->mbPaused);
    a->SetTrailEnable(false, 1);
    EXPECT_TRUE(a->GetMotionTrail(0)->IsEnabled());
    EXPECT_FALSE(a->GetMotionTrail(1)->IsEnabled());
    a->SetTrailFollowAnim(true, 0);
    EXPECT_TRUE(a->GetMotionTrail(0)->mSettings.uiFlags & GRMotionTrailBC::kFlag_FollowAnim);
    a->SetMotionTrailTimeScale(0.5f);
    a->SetMotionTrailTimeScale(0.0f);  // ignored
    EXPECT_EQ(a->GetMotionTrailTimeScale(), 0.5f);
    EXPECT_EQ(boneless->GetMotionTrailTimeScale(), 0.0f);
    // The source going detaches the copies; each object frees its slot when it goes.
    const int slotA = a->GetMotionTrailSlot();
    delete inst;
    EXPECT_EQ(a->GetMotionTrail(0)->GetCopyCount(), 1);
    delete a;
    EXPECT_EQ(mgr->GetMotionTrailCount(slotA), 0u);
    // The copy outlives its source and loses the link, so it does not point to a deleted trail.
    EXPECT_EQ(b->GetMotionTrail(0)->GetSource(), nullptr);
    delete b;
    delete boneless;
    EXPECT_EQ(mgr->GetObjHighMark(), 1u);  // lowered down to the first slot
}

// A counter at namespace scope, because the step hook is a plain function pointer and cannot carry
// state.
uint32_t suiPassAnimSteps = 0;

void CountPassAnimStep(GO3dObj*, float, unsigned, unsigned) { ++suiPassAnimSteps; }


// The game object manager's 3D pass: every running 3D object updates once; an instance with a
// child on a bone is held during the pass and moves that child afterwards.
TEST_F(GO3dObjFrameTest, TheObjectPassUpdatesEachObjectAndMovesChildrenOfInstancesAfterwards) {
    RZHierarchy* arm = Hierarchy("Arm", tools::SampleArm());
    RZGeometry* mesh = Geometry("ArmMesh", tools::SampleArmGeometry());
    GO3dObj* source = Make(1, mesh, arm);
    GO3dObj* instance = new GO3dObj(2);
    instance->SetPackageIndex(kScenePackage);
    instance->GetHandle();
    ASSERT_TRUE(instance->InstanciateFrom(source));
    GOGameObj* lamp = MakeObj(kGOType_GameObj, 0x42);
    instance->AddChild(lamp, 1);
    ASSERT_NE(lamp->GetBoneIndex(), 0xFF);
    const float before = lamp->GetWorldPosition().y;
    for (GO3dObj* o : {source, instance}) {
        o->RemoveFlags(kGOFlag_Running);
        o->SetActiveFlags(true, true);
        gpGameObjMgrPtr->Register(o);
    }
    // The shared bone moves; the instance's child has not followed yet.
    const BUVector3 shoulder(0, 3, 0);
    // The instance shares these bones, but nothing tells its children about the edit. The lamp
    // keeps its height until the instance itself is updated.
    source->BoneSetLocalPos(0, nullptr, nullptr, &shoulder);
    EXPECT_NEAR(lamp->GetWorldPosition().y, before, 1e-5f);

    GO3dObj::spfnAnimStep = CountPassAnimStep;
    suiPassAnimSteps = 0;
    NextFrame(2);
    // One pass does both jobs in a fixed order: it updates the objects first, then goes through
    // the held instances to move their children. That way the lamp follows the final pose of the
    // source.
    Mgr().Update(1.0f / 30.0f);
    EXPECT_EQ(Mgr().GetLastUpdateCount(GOTypeIndex(kGOType_3dObj)), 2u);
    EXPECT_EQ(source->GetAnimUpdateCount(), 1u) << "bones of its own: animated";
    EXPECT_EQ(instance->GetAnimUpdateCount(), 0u) << "an instance's animation is its source's";
    EXPECT_EQ(suiPassAnimSteps, 1u);
    // The shoulder moved from y = 1 to y = 3, so the lamp rises by 2.
    EXPECT_NEAR(lamp->GetWorldPosition().y, before + 2.0f, 1e-5f) << "moved by the instance update";
    EXPECT_EQ(instance->GetFlags() & kGOFlag_Held, 0u);
    // The list is emptied at the end of the pass, so an instance is not moved again by the next
    // one without being held anew.
    EXPECT_EQ(Mgr().GetInstanceList().GetCount(), 0u);
    // The listed objects go with the manager.
}


// A light whose group mask the test sets, registered and running.
struct GO3dObjGroupLight : GOLight {
    // The light registers itself with the manager here, so a test can make one without keeping the
    // pointer.
    GO3dObjGroupLight(uint32_t id, uint32_t flags, uint32_t group, unsigned package) : GOLight(id) {
        muiLightGroupMask = group;
        SetLightFlags(flags);
        SetPackageIndex(uint16_t(package));
        GetHandle();
        SetActiveFlags(true, true);
        gpGameObjMgrPtr->Register(this);
    }
};


// A lit LOD drawn on the normal path takes the eight lights the camera's lists give at the
// object's sphere; an unlit LOD and the other paths draw without a selection.
TEST_F(GO3dObjFrameTest, LitLODsSelectTheirLightsFromTheCameraLists) {
    tools::ModelGeometry model = tools::SampleBox();
    model.lods[1].flags = 0;  // the far LOD is drawn unlit
    RZGeometry* g = Geometry("LitBox", model);
    ASSERT_TRUE(g);
    GO3dObj* o = Make(1, g);
    // Lights are chosen by common bits with this mask. The ambient light has 0x2 and the sun 0x3,
    // so both match, while the last light with 0x4 does not.
    o->SetLightMask(0x2);
    const uint32_t lit = GOLightBC::kLightFlag_Lit;
    GOLight::StaticInit();
    GOLight* ambient = new GO3dObjGroupLight(0x50, GOLightBC::kLightFlag_Ambient | lit, 0x2, kScenePackage);
    ambient->SetColour(BUVector3(0.5f, 0.25f, 1.0f));
    ambient->SetIntensity(1.0f);
    GOLight* sun = new GO3dObjGroupLight(0x51, GOLightBC::kLightFlag_Directional | lit, 0x3, kScenePackage);
    sun->SetIntensity(1.5f);
    new GO3dObjGroupLight(0x52, GOLightBC::kLightFlag_Directional | lit, 0x4, kScenePackage);  // another group

    GRLightsMgrImp lights;
    lights.Update();
    EXPECT_EQ(lights.GetAmbientCount(), 1u);
    // The lists hold the lights of every group, which is why both directional lights are counted.
    // The group mask applies only when lights are selected for an object.
    EXPECT_EQ(lights.GetDirectionalCount(), 2u);
    GRCamera camera;
    lights.UpdateCamera(&camera);
    ASSERT_EQ(camera.mLights.directional.size(), 2u);

    struct Case {
        const char* name;
        unsigned lod;
        GO3dObjRenderPaths_e path;
        bool selected;
    };
    const Case cases[] = {
        {"lit LOD, normal path", 0, kRenderPath_Normal, true},
        {"unlit LOD", 1, kRenderPath_Normal, false},
        {"shadow-caster path", 0, kRenderPath_ShadowCasters, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GO3dObjDrawLog::Clear();
        GRLightSelection seen{};
        // A start value that no selection here gives, so the count of 1 below must have been
        // written by SelectLights.
        seen.uiCount = 99;
        GO3dObjDrawParams last;
        o->Render(c.lod, &camera, 1.0f, kRenderFlag_Opaque, c.path);
        ASSERT_FALSE(GO3dObjDrawLog::GetRecorded().empty());
        last = GO3dObjDrawLog::GetRecorded().back().mParams;
        EXPECT_EQ(last.pLightSelection != nullptr, c.selected);
        if (!c.selected) continue;
        // The selection lives for the Render call: the recorder keeps the pointer only, so it
        // is checked against a selection made the same way.
        BUSphere sphere(BUVector3(0, 0, 0), 1.0f);
        GRLightsMgrImp::SelectLights(&camera, 0x2, GRLightsMgrImp::PointLightIntensitySphere,
                                     GRLightsMgrImp::SpotLightIntensitySphere, &sphere, &seen);
        EXPECT_EQ(seen.uiCount, 1u);
        EXPECT_EQ(seen.apLights[0]->pLight, sun);
        // The ambient colour in bytes, rounded down: 0.5 gives 7F, 0.25 gives 3F and 1.0 gives FF.
        EXPECT_EQ(seen.uiAmbient, 0x7F3FFFu);
        EXPECT_EQ(seen.uiScaleCode, 1u);
    }
    GRLightSelection none{};
    // Without a camera there are no lists to choose from. The selection is then empty with a
    // neutral scale of 1.
    GRLightsMgrImp::SelectLights(static_cast<GRCameraBC*>(nullptr), 0x2, GRLightsMgrImp::PointLightIntensitySphere,
                                 GRLightsMgrImp::SpotLightIntensitySphere, nullptr, &none);
    EXPECT_EQ(none.uiCount, 0u);
    EXPECT_EQ(none.fLightScale, 1.0f);
    delete o;
}

// Material animations: played by handle on the own materials, advanced by the frame update
// when the animation is due (or every frame when asked), paused, timed, stopped; instances
// and indices out of range change nothing; a playing animation's result goes to the draw.
TEST_F(GO3dObjFrameTest, MaterialAnimationsPlayAdvanceAndReachTheDraw) {
    tools::ModelGeometry model = tools::SampleBox();
    model.materials[0].animations = 2;
    RZGeometry* g = Geometry("AnimBox", model);
    ASSERT_TRUE(g);
    ASSERT_EQ(g->GetMaterials()[0].GetAnimationCount(), 2u);
    GO3dObj* o = Make(1, g);
    ASSERT_EQ(o->GetOwnSourceInfo()->uiAnimatedMaterialCount, 1u);

    struct Refused {
        const char* name;
        unsigned m;
        MaterialAnimHandle handle;
    };
    // The upper half of a handle is the source material and the lower half the animation.
    // 0x00010000 asks for material 1 of a geometry with one material, and 0x00000002 for a third
    // animation where there are two.
    const Refused refused[] = {
        {"material out of range", 1, 0x00000000u},
        {"source material out of range", 0, 0x00010000u},
        {"animation beyond the list", 0, 0x00000002u},
    };
    for (const Refused& r : refused) {
        SCOPED_TRACE(r.name);
        o->MaterialAnimPlay(r.m, r.handle, 0, kInvalidGameObjHandle, nullptr);
        // A speed scale of 0 is the answer when the material has no player. A player that was just
        // started answers 1, as seen below.
        EXPECT_EQ(o->MaterialAnimGetSpeedScale(0), 0.0f) << "no player made";
    }

    o->MaterialAnimPlay(0, 0x00000001u, ANMaterialAnim::kPlay_Loop, kInvalidGameObjHandle, nullptr);
    ASSERT_NE(o->GetMaterialInfo(0)->pMaterialAnim, nullptr);
    EXPECT_EQ(o->GetMaterialInfo(0)->pMaterialAnim->GetAnimation(), g->GetMaterials()[0].GetAnimation(1));
    EXPECT_EQ(o->MaterialAnimGetSpeedScale(0), 1.0f);
    o->MaterialAnimSetSpeedScale(0, 2.0f);
    EXPECT_EQ(o->MaterialAnimGetSpeedScale(0), 2.0f);
    o->MaterialAnimPause(0, true);
    EXPECT_TRUE(o->GetMaterialInfo(0)->pMaterialAnim->GetFlags() & ANMaterialAnim::kFlag_Paused);
    o->MaterialAnimPause(0, false);
    o->MaterialAnimSetTime(0, 1.0f);
    EXPECT_TRUE(o->GetMaterialInfo(0)->pMaterialAnim->GetFlags() & ANMaterialAnim::kFlag_TimeChanged);
    EXPECT_EQ(o->MaterialAnimGetTime(0), 1.0f);
    EXPECT_EQ(o->MaterialAnimGetDuration(0), 0.0f);
    // The fixture's animations have no keys: an update of the player ends them at once, which
    // clears its clocks; a clock still at the set time means the player was not updated.
    NextFrame(2);
    o->Update(0.1f);  // delays off: due every frame
    EXPECT_EQ(o->MaterialAnimGetTime(0), 0.0f) << "updated: ended";
    EXPECT_EQ(o->GetMaterialInfo(0)->pMaterialAnim->GetAnimation(), nullptr);

    // Waiting animation updates hold the material animation too, unless it runs every frame.
    UpdateFrequencyParams p;
    p.mVisible.fNearDelay = p.mVisible.fMiddleDelay = p.mVisible.fFarDelay = 0.5f;
    p.mHidden = p.mVisible;
    o->AnimSetUpdateFrequencyParams(p);
    o->Update(0.1f);  // first: immediate
    o->MaterialAnimPlay(0, 0x00000001u, ANMaterialAnim::kPlay_Loop, kInvalidGameObjHandle, nullptr);
    o->MaterialAnimSetTime(0, 1.0f);
    // 0.1 s after the immediate update is still short of the 0.5 s delay, so the player is not
    // touched and its clock stays at 1.
    o->Update(0.1f);
    EXPECT_EQ(o->MaterialAnimGetTime(0), 1.0f) << "held";
    o->Add3dFlags(GO3dObj::k3dFlag_MaterialAnimEveryFrame);
    o->Update(0.1f);
    EXPECT_EQ(o->MaterialAnimGetTime(0), 0.0f) << "updated every frame";
    // The update above ended the animation, so it is played again to give the draw something to
    // show.
    o->MaterialAnimPlay(0, 0x00000001u, ANMaterialAnim::kPlay_Loop, kInvalidGameObjHandle, nullptr);

    GO3dObjDrawLog::Clear();
    o->Render(0, nullptr, 1.0f, kRenderFlag_Opaque, kRenderPath_Normal);
    ASSERT_FALSE(GO3dObjDrawLog::GetRecorded().empty());
    // The draw holds a pointer to the player's own result and not a copy, so the player has to
    // outlive the use of the draw record.
    EXPECT_EQ(GO3dObjDrawLog::GetRecorded()[0].mParams.pAnimatedMaterial,
              &o->GetMaterialInfo(0)->pMaterialAnim->GetResult());
    o->MaterialAnimStop(0);
    GO3dObjDrawLog::Clear();
    o->Render(0, nullptr, 1.0f, kRenderFlag_Opaque, kRenderPath_Normal);
    EXPECT_EQ(GO3dObjDrawLog::GetRecorded()[0].mParams.pAnimatedMaterial, nullptr);

    // An instance plays nothing of its own.
    GO3dObj* instance = new GO3dObj(2);
    ASSERT_TRUE(instance->InstanciateFrom(o));
    instance->MaterialAnimPlay(0, 0x00000000u, 0, kInvalidGameObjHandle, nullptr);
    EXPECT_EQ(instance->MaterialAnimGetSpeedScale(0), 0.0f);
    // Material 7 is out of range, which is answered with false.
    EXPECT_FALSE(instance->MaterialIsDiscardableDataLoaded(7));
    delete instance;
    delete o;
}


// Only the address of this byte is used. The two hooks below never read through it.
char sStandInCasterInfos;

// Gives the same address for every object, so a test can call it again to know which record to
// expect.
GR3dObjShadowCasterInfos* MakeStandInCasterInfos(GO3dObj*) {
    return reinterpret_cast<GR3dObjShadowCasterInfos*>(&sStandInCasterInfos);
}

bool LightFromTheSide(const GR3dObjShadowCasterInfos*, BUVector3& direction) {
    direction = BUVector3(1.0f, 0.0f, 0.0f);
    return true;
}


// The shadow volume gets the caster record made when missing and follows its light direction.
TEST_F(GO3dObjFrameTest, ShadowVolumeFollowsTheCasterRecordsLight) {
    // Both hooks have to be set before the shadow parameters, because registering the shadow asks
    // for the caster record and its light direction.
    GO3dObj::spfnCreateCasterInfos = MakeStandInCasterInfos;
    GO3dObj::spfnCasterLightDirection = LightFromTheSide;
    RZGeometry* box = Geometry("Box", tools::SampleBox());
    GO3dObj* o = Make(1, box);
    o->Register();
    ASSERT_NE(o->GetClipEntry(), nullptr);
    o->SetShadowSourceParams(CastingShadow());
    ASSERT_TRUE(o->IsShadowRegistered());
    EXPECT_EQ(o->GetShadowCasterInfos(), MakeStandInCasterInfos(o));
    const GRClipObjBoxEntry* b = o->GetShadowClippable().GetClipBoxEntry();
    ASSERT_NE(b, nullptr);
    const BUSphere& s = o->GetClipEntry()->mSphere;
    // The light runs along x, so half of the reach of 6 moves the centre by 3 in x and leaves y
    // alone. The half size along x is 3 plus the radius of 0.5.
    EXPECT_NEAR(b->vCenter.x, s.center.x + 3.0f, 1e-5f);
    EXPECT_NEAR(b->vCenter.y, s.center.y, 1e-5f);
    EXPECT_NEAR(b->vHalfExtents.x, 3.5f, 1e-5f);
    o->Unregister();
    o->SetShadowCasterInfos(nullptr);  // the stand-in is not the managers' to free
    // These two static hooks are not reset by TearDown, so the test has to do it or later objects
    // would get this record as well.
    GO3dObj::spfnCreateCasterInfos = nullptr;
    GO3dObj::spfnCasterLightDirection = nullptr;
    delete o;
}

}  // namespace
