// Sub-mesh rendering and the object pass: draws per instance, depth-only and camera-centred
// draws, bone uploads, opaque and translucent parts, leaders with instances, and the state
// cache left with the renderer's defaults.
#include <gtest/gtest.h>

#include <cstring>
#include <new>
#include <vector>

#include "../GameObj/GO3dObjTestWorld.h"
#include "Engine/GameObj/GO3dObj.h"
#include "Engine/GameObj/GO3dObjDrawRecorder.h"
#include "Engine/GameObj/GO3dObjFrame.h"
#include "Engine/Graphics/3ds/GRCmdBuffer.h"
#include "Engine/Graphics/3ds/GRCmdBufferMgr.h"
#include "Engine/Graphics/3ds/GRGraphicsMgrImp.h"
#include "Engine/Graphics/3ds/GRMainCamera.h"
#include "Engine/Graphics/3ds/GRRender3dObj.h"
#include "Engine/Graphics/3ds/GRTransparencyList.h"
#include "Engine/Graphics/GRClipCam.h"
#include "Engine/Graphics/GRClippableObj.h"
#include "Engine/Graphics/GRClippingMgrBC.h"
#include "Engine/Graphics/GRGraphicsMgr.h"
#include "Engine/Graphics/GRMaterial.h"
#include "Platform/Gpu/GpuCommandList.h"
#include "Tools/Lib/ModelWriter/DeviceMemoryScope.h"

namespace {

// The states the passes must leave as the renderer's defaults.
void R3dExpectSharedStates(const GRCmdCache& before, const GRCmdCache& after) {
    // EXPECT rather than ASSERT, so one run reports each state that differs instead of stopping at
    // the first.
    EXPECT_EQ(after.muiDepthTest, before.muiDepthTest);
    EXPECT_EQ(after.muiDepthFunc, before.muiDepthFunc);
    EXPECT_EQ(after.muiDepthWrite, before.muiDepthWrite);
    EXPECT_EQ(after.muiColorMask, before.muiColorMask);
    EXPECT_EQ(after.muiCullMode, before.muiCullMode);
    EXPECT_EQ(after.muiPrimMode, before.muiPrimMode);
    EXPECT_EQ(after.muiTexFaceAddr[0], before.muiTexFaceAddr[0]);
    EXPECT_EQ(after.muiTex0Type, before.muiTex0Type);
    EXPECT_EQ(after.muiTexEnable[0], before.muiTexEnable[0]);
    EXPECT_EQ(after.muiTexEnable[1], before.muiTexEnable[1]);
    EXPECT_EQ(after.mfDepthNear, before.mfDepthNear);
    EXPECT_EQ(after.mfDepthFar, before.mfDepthFar);
    EXPECT_EQ(after.muiFixedMask, before.muiFixedMask);
    // Bit 3 alone is compared; the other vertex-shader booleans may differ after a pass.
    EXPECT_EQ(after.muiVShaderBools & 0x8, before.muiVShaderBools & 0x8);
    // The size is in bytes: the first 12 bytes of row 0 are compared.
    EXPECT_EQ(0, std::memcmp(after.muiBufferElem[0], before.muiBufferElem[0], 12));
    EXPECT_EQ(after.muiBufferCompCount[1], before.muiBufferCompCount[1]);
    // Stages 1 to 5 must match. Stage 0 is left out, so a pass may leave it changed.
    for (unsigned s = 1; s < 6; ++s) {
        SCOPED_TRACE(s);
        EXPECT_EQ(0, std::memcmp(after.muiCombSrc[s], before.muiCombSrc[s], 6));
        EXPECT_EQ(0, std::memcmp(after.muiCombOperand[s], before.muiCombOperand[s], 6));
        EXPECT_EQ(0, std::memcmp(after.muiCombMode[s], before.muiCombMode[s], 2));
    }
}

// Gives each test a command buffer of its own, recording and set as the active one. The draw calls
// under test are not handed a buffer; the tests read the results from mpBuffer's cache, the static
// draw counter and the draw log, which is why SetUp resets all three.
class GRRender3dObjTest : public GO3dObjTestWorld {
protected:
    void SetUp() override {
        // Made by the first test that runs and never deleted, so the 32 MiB (32 << 20 bytes) of
        // device memory outlives every fixture and later tests reuse it.
        static tools::DeviceMemoryScope* spDevice = new tools::DeviceMemoryScope(32u << 20);
        (void)spDevice;
        GO3dObjTestWorld::SetUp();
        // The frame memory gets its size before GO3dObjBeginFrame starts the frame.
        GO3dObjSetFrameMemorySize(256 * 1024);
        GO3dObjFrameContext c;
        c.uiFrameCounter = 7;
        c.uiRenderFrame = 7;
        GO3dObjBeginFrame(c);
        GO3dObjDrawLog::Clear();
        // Deleting the lists and zeroing the static bound-list name go together: the static
        // outlives a test and would otherwise still name a deleted list. TearDown repeats the pair
        // for whatever runs next.
        platform::GpuDeleteAllCmdlists();
        GRCmdList::smuiBoundCmdList = 0;
        // The engine's graphics manager may already hold the command-buffer manager.
        mbOwnMgr = gpCmdBufferMgrPtr == nullptr;
        // Placement new into a static buffer: the manager must be ended by an explicit destructor
        // call, not by delete. TearDown does so only when mbOwnMgr is set.
        if (mbOwnMgr) gpCmdBufferMgrPtr = new (guiCmdBufferMgrBuf) GRCmdBufferMgr();
        mpBuffer = gpCmdBufferMgrPtr->CreateCmdBuffer(0x3FC00, 512, true);
        mpBuffer->BeginRecording();
        // Has to be set before any draw, since the draws find their buffer through this static
        // pointer.
        GRCmdBufferMgr::mspActiveCmdBuffer = mpBuffer;
        // Fills the cache with the defaults that the tests later copy as their "before" state.
        GRCmdBufferMgr::InitDefaultStates(mpBuffer);
        mCamera.mfFov = 1.0f;
        // The draw counter is static and would carry over from the previous test.
        GRRender3dObj::ResetCounters();
    }
    void TearDown() override {
        // Newest first: instances go before the objects whose data they share.
        for (auto it = mMade.rbegin(); it != mMade.rend(); ++it) delete *it;
        mMade.clear();
        GO3dObjDrawLog::Stop();
        // Cleared before the buffer is destroyed, so the static never points at a dead buffer.
        GRCmdBufferMgr::mspActiveCmdBuffer = nullptr;
        gpCmdBufferMgrPtr->DestroyCmdBuffer(mpBuffer);
        // A manager that was there before SetUp is left in place for its owner. The buffer has to
        // be destroyed first, because that call still goes through the pointer nulled here.
        if (mbOwnMgr) {
            gpCmdBufferMgrPtr->~GRCmdBufferMgr();
            gpCmdBufferMgrPtr = nullptr;
        }
        platform::GpuDeleteAllCmdlists();
        GRCmdList::smuiBoundCmdList = 0;
        // The base world goes last, after the objects and the command buffer that were set up on
        // top of it.
        GO3dObjTestWorld::TearDown();
    }
    // Builds the geometry through the base class, then feeds it the streamed chunk by hand and
    // marks it loaded, so no streaming has to run. Returns null if the base class gives none;
    // callers assert on that. The checks inside are EXPECT because ASSERT cannot be used in a
    // function that returns a value.
    RZGeometry* LoadedGeometry(const std::string& name, const tools::ModelGeometry& g) {
        RZGeometry* geometry = GO3dObjTestWorld::Geometry(name, g);
        if (!geometry) return nullptr;
        testsupport::ChunkBytes bytes(tools::GeometryStreamedChunk(g));
        LDChunk first;
        EXPECT_TRUE(bytes.Chunk().ReadSub(first, bytes.Stream()));
        EXPECT_TRUE(geometry->LoadDiscardableData(bytes.Chunk(), bytes.Stream(), 0));
        // Set after the load, so the flags do not announce data that is not there yet.
        geometry->SetFlags(RZResource::kFlag_Loaded | RZResource::kFlag_DataPresent);
        return geometry;
    }
    // The fixture owns the result and deletes it in TearDown, so tests must not. Pass a null
    // geometry for an object that will share a leader's through InstanciateFrom; make the leader
    // first, because deletion runs in reverse order.
    GO3dObj* Make(uint32_t id, RZGeometry* g) {
        GO3dObj* o = new GO3dObj(id);
        o->SetPackageIndex(kScenePackage);
        o->GetHandle();
        o->AddFlags(kGOFlag_Running);
        EXPECT_TRUE(o->AllocateGeometryHierarchy(g, nullptr));
        mMade.push_back(o);
        return o;
    }
    // The box with an opaque part (group 0) and a translucent part (group 2) in each LOD.
    static tools::ModelGeometry TwoParts() {
        tools::ModelGeometry g = tools::SampleBox();
        g.materials = {{"Solid", 0, 0xFFFFFFFFu}, {"Glass", 0, 0xFFFFFFFFu}};
        for (tools::ModelLOD& l : g.lods) {
            // Copied by value: push_back may reallocate the vector, and a reference into it would
            // dangle.
            tools::ModelPrimitive p = l.prims[0];
            p.material = 1;
            l.prims.push_back(p);
            // One primitive per group: the original with material 0 goes to group 0 and the copy
            // with material 1 to group 2.
            l.groups[0] = 1;
            l.groups[2] = 1;
        }
        return g;
    }
    // (object id, render flags) of each logged sub-mesh draw.
    static std::vector<std::pair<uint32_t, uint32_t>> Draws() {
        std::vector<std::pair<uint32_t, uint32_t>> out;
        for (const GRRecordedDraw& d : GO3dObjDrawLog::GetRecorded())
            if (d.eKind == GRRecordedDraw::kSubMesh) out.emplace_back(d.uiObjectId, d.mParams.uiRenderFlags);
        return out;
    }
    static GRObjClipResult Visible(GO3dObj* o, float distance) { return GRObjClipResult{o, distance}; }

    GRCmdBuffer* mpBuffer = nullptr;
    // True when SetUp built the manager, so TearDown must end it.
    bool mbOwnMgr = false;
    // Owned objects in the order they were made; TearDown relies on that order.
    std::vector<GO3dObj*> mMade;
    GRMainCamera mCamera;
};

// The expected count is one for the object, unless kRenderFlag_InstancesOnly is set, plus one for
// each linked instance: with two instances that is 1 + 2 = 3, or 0 + 2 = 2 with the flag.
TEST_F(GRRender3dObjTest, SubMeshDrawsOncePerObjectAndInstance) {
    RZGeometry* g = LoadedGeometry("Box", tools::SampleBox());
    ASSERT_NE(g, nullptr);
    GO3dObj* a = Make(1, g);
    GO3dObj* b = Make(2, g);
    const RZGeomPrimitive* prim = g->GetPrimitive(0, 0);
    ASSERT_NE(prim, nullptr);
    GRMaterial material;
    BUMatrix world;
    world.SetIdentity();
    // Instance arrays end with a null pointer and carry no count, so this one is an empty list,
    // which differs from passing no list at all.
    const GO3dObj* none[1] = {nullptr};
    const GO3dObj* two[3] = {a, b, nullptr};
    struct Case {
        const char* name;
        uint32_t flags;
        const GO3dObj* const* instances;
        uint32_t draws;
    };
    const Case cases[] = {
        {"object alone", 0, nullptr, 1},
        {"instances only, none linked: nothing drawn", kRenderFlag_InstancesOnly, none, 0},
        {"object and two instances", 0, two, 3},
        {"two instances only", kRenderFlag_InstancesOnly, two, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both parameter blocks are rebuilt for each case so nothing leaks from one to the next. p
        // points at w, which must stay alive through the draw.
        GO3dObjLocToWrldMatParams w;
        w.pSubMesh = prim;
        w.pCamera = &mCamera;
        w.pLocToWrld = &world;
        GRRender3dObjParams p;
        p.pSubMesh = prim;
        p.pCamera = &mCamera;
        p.pMaterial = &material;
        p.uiRenderFlags = c.flags;
        p.pLocToWrld = &w;
        p.pInstances = c.instances;
        GRRender3dObj::ResetCounters();
        GRRender3dObj::Render3dObjSubMesh(&p);
        EXPECT_EQ(GRRender3dObj::GetDrawCount(), c.draws);
        // Holds for the case that draws nothing as well: the cache lives across the loop, and the
        // first case already left this primitive's index count in it.
        EXPECT_EQ(mpBuffer->GetCache().muiVertexCount, prim->uiIndexCount);
    }
}

TEST_F(GRRender3dObjTest, DepthOnlyAndDomeDrawsPutTheirStatesBack) {
    RZGeometry* g = LoadedGeometry("Box", tools::SampleBox());
    ASSERT_NE(g, nullptr);
    GRMaterial material;
    BUMatrix world;
    world.SetIdentity();
    GRCmdCache& c = mpBuffer->GetCache();
    // Starts at 15 so that the final 7 proves the draw wrote its own value: had the mask been 7
    // from the start, a draw that never touched it would pass too.
    c.SetColorMask(15);
    GO3dObjLocToWrldMatParams w;
    w.pSubMesh = g->GetPrimitive(0, 0);
    w.pLocToWrld = &world;
    GRRender3dObjParams p;
    p.pSubMesh = w.pSubMesh;
    p.pCamera = &mCamera;
    p.pMaterial = &material;
    p.pLocToWrld = &w;
    p.bDepthOnly = 1;
    // Asks for the shader boolean at bit 3; the check on 0x8 below shows the draw clears it again.
    p.bVShaderFlag3 = 1;
    GRRender3dObj::Render3dObjSubMesh(&p);
    EXPECT_EQ(c.muiColorMask, 7);
    EXPECT_EQ(c.muiVShaderBools & 0x8, 0);
    EXPECT_EQ(GRRender3dObj::GetDrawCount(), 1u);
}

TEST_F(GRRender3dObjTest, BonesBeyondTheLimitOrTheObjectAreNotRead) {
    RZGeometry* g = LoadedGeometry("Box", tools::SampleBox());
    ASSERT_NE(g, nullptr);
    // A local copy, so the palette changes do not touch the primitive held by the geometry.
    RZGeomPrimitive prim = *g->GetPrimitive(0, 0);
    prim.uiSkinned = 1;
    prim.uiPaletteCount = 40;  // more than the 57 rows hold: clamped to 19 bones
    // The indices run 0, 50, 100 and so on. With two bones supplied, just the first one is in
    // range.
    for (uint32_t k = 0; k < RZGeomPrimitive::kMaxPalette; ++k) prim.auiPalette[k] = k * 50;  // most out of range
    // Twelve floats per bone and exactly two bones, so any read past the given count would leave
    // the allocation.
    std::vector<float> bones(12 * 2, 1.0f);
    GRMaterial material;
    BUMatrix world;
    world.SetIdentity();
    GO3dObjLocToWrldMatParams w;
    w.pSubMesh = &prim;
    w.pLocToWrld = &world;
    GRRender3dObjParams p;
    p.pSubMesh = &prim;
    p.pCamera = &mCamera;
    p.pMaterial = &material;
    p.pLocToWrld = &w;
    p.pBoneMatrices = bones.data();
    p.uiBoneMatrixCount = 2;
    GRRender3dObj::Render3dObjSubMesh(&p);
    // The draw must still go out: bad palette entries are no reason to skip the sub-mesh.
    EXPECT_EQ(GRRender3dObj::GetDrawCount(), 1u);
}

// Needs no fixture, since ComputeWorldMatrix works from its parameters alone. Flag 0x2 swaps the
// translation row for the camera's, here (1, 2, 3) for (5, 6, 7), and leaves the other three rows
// as given.
TEST(GRRender3dObjWorld, CameraCentredObjectsKeepTheirRotation) {
    GRMainCamera camera;
    camera.mCameraMatrix.SetRow(3, BUVector3(5, 6, 7));
    BUMatrix m;
    m.SetIdentity();
    // Rows 0 and 1 make a quarter turn about z, so a result that fell back to the identity
    // rotation would be caught.
    m.SetRow(0, BUVector3(0, 1, 0));
    m.SetRow(1, BUVector3(-1, 0, 0));
    m.SetRow(3, BUVector3(1, 2, 3));
    struct Case {
        const char* name;
        uint32_t flags;
        BUVector3 position;
    };
    const Case cases[] = {{"as given", 0, BUVector3(1, 2, 3)}, {"at the camera", 0x2, BUVector3(5, 6, 7)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GO3dObjLocToWrldMatParams p;
        p.pCamera = &camera;
        p.uiRenderFlags = c.flags;
        p.pLocToWrld = &m;
        BUMatrix w;
        GRRender3dObj::ComputeWorldMatrix(p, w);
        for (int r = 0; r < 3; ++r)
            for (int k = 0; k < 4; ++k) EXPECT_EQ(w.m[r][k], m.m[r][k]);
        EXPECT_EQ(w.GetRow(3).x, c.position.x);
        EXPECT_EQ(w.GetRow(3).y, c.position.y);
        EXPECT_EQ(w.GetRow(3).z, c.position.z);
    }
}

// The opaque part is drawn during RenderVisibleObjects, while the translucent part becomes an
// entry in the first list and is drawn when that list is rendered. The two logged draws therefore
// appear in that order, with different flags.
TEST_F(GRRender3dObjTest, OpaqueAndTranslucentPartsAreDrawnTwice) {
    RZGeometry* g = LoadedGeometry("TwoParts", TwoParts());
    ASSERT_NE(g, nullptr);
    GO3dObj* o = Make(0x11, g);
    const GRCmdCache before = mpBuffer->GetCache();
    GRTransparencyList first, second;
    ASSERT_TRUE(first.Begin(16));
    ASSERT_TRUE(second.Begin(16));
    // The call is told of one result; the null entry lies past that count.
    const GRObjClipResult visible[2] = {Visible(o, 5.0f), {nullptr, -1.0f}};
    GRGraphicsMgrImp::RenderVisibleObjects(&mCamera, visible, 1, &first, &second);
    EXPECT_EQ(second.GetCount(), 0u);
    ASSERT_EQ(first.GetCount(), 1u);
    EXPECT_EQ(first.GetEntry(0).ucKind, TransSortEntry::kKind_3dObject);
    EXPECT_EQ(first.GetEntry(0).uiIndex, 0u);
    // 1.0 means the object is not fading: it is listed for its translucent part alone.
    EXPECT_EQ(first.GetEntry(0).fValue, 1.0f);
    // The second list is empty, so this adds no draw to the log.
    second.Render(&mCamera);
    first.Render(&mCamera);
    const std::vector<std::pair<uint32_t, uint32_t>> expected = {{0x11, kRenderFlag_Opaque},
                                                                 {0x11, kRenderFlag_Transparent}};
    EXPECT_EQ(Draws(), expected);
    EXPECT_EQ(GRRender3dObj::GetDrawCount(), 2u);
    R3dExpectSharedStates(before, mpBuffer->GetCache());
    second.End();
    first.End();
}

// Instances are gathered by LOD and drawn through their leader, so the log names 0x100 even when
// the leader itself is not visible. At a LOD where the leader is not drawn, its draw carries
// kRenderFlag_InstancesOnly.
TEST_F(GRRender3dObjTest, LeadersDrawTheirVisibleInstancesPerLOD) {
    RZGeometry* g = LoadedGeometry("Box", tools::SampleBox());
    ASSERT_NE(g, nullptr);
    GO3dObj* leader = Make(0x100, g);
    // The leader is marked as a source before any instance links to it.
    leader->SetAsInstanceSource();
    GO3dObj* near1 = Make(0x101, nullptr);
    GO3dObj* near2 = Make(0x102, nullptr);
    GO3dObj* far1 = Make(0x103, nullptr);
    for (GO3dObj* i : {near1, near2, far1}) ASSERT_TRUE(i->InstanciateFrom(leader));
    struct Case {
        const char* name;
        std::vector<GRObjClipResult> visible;
        std::vector<std::pair<uint32_t, uint32_t>> draws;  // leader's draws (object id, flags)
        // Counts objects actually drawn. In the first case near1 and near2 share one logged draw
        // at LOD 0 and far1 has its own at LOD 1: two entries, 2 + 1 = 3 draws.
        uint32_t subMeshDraws;
    };
    const uint32_t instancesOnly = kRenderFlag_Opaque | kRenderFlag_InstancesOnly;
    // Distances 4 to 6 fall in LOD 0 and 15 in LOD 1. The first case puts far1 between the two
    // near instances to show that grouping does not depend on their being neighbours in the
    // visible list.
    const Case cases[] = {
        {"leader not visible, instances at LODs 0 and 1",
         {Visible(near1, 5), Visible(far1, 15), Visible(near2, 6)},
         {{0x100, instancesOnly}, {0x100, instancesOnly}},
         3},
        {"leader visible at LOD 0 with an instance there",
         {Visible(leader, 4), Visible(near1, 5)},
         {{0x100, kRenderFlag_Opaque}},
         2},
        {"leader visible, its instance at another LOD",
         {Visible(leader, 4), Visible(far1, 15)},
         {{0x100, kRenderFlag_Opaque}, {0x100, instancesOnly}},
         2},
        {"leader alone", {Visible(leader, 4)}, {{0x100, kRenderFlag_Opaque}}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GO3dObjDrawLog::Clear();
        GRRender3dObj::ResetCounters();
        const GRCmdCache before = mpBuffer->GetCache();
        GRTransparencyList first, second;
        ASSERT_TRUE(first.Begin(16));
        ASSERT_TRUE(second.Begin(16));
        GRGraphicsMgrImp::RenderVisibleObjects(&mCamera, c.visible.data(), uint32_t(c.visible.size()), &first, &second);
        EXPECT_EQ(Draws(), c.draws);
        EXPECT_EQ(GRRender3dObj::GetDrawCount(), c.subMeshDraws);
        // The box has no translucent part and nothing fades, so neither list may receive an entry.
        EXPECT_EQ(first.GetCount() + second.GetCount(), 0u);
        R3dExpectSharedStates(before, mpBuffer->GetCache());
        second.End();
        first.End();
    }
}

// An object part-way through its fade is not drawn in the opaque pass, even though its material is
// opaque. It waits in the first list with its fade factor. The lists are never rendered here, so
// the log shows just what was drawn at once.
TEST_F(GRRender3dObjTest, FadingObjectsGoOnlyToTheList) {
    RZGeometry* g = LoadedGeometry("Box", tools::SampleBox());
    ASSERT_NE(g, nullptr);
    GO3dObj* o = Make(0x21, g);
    struct Case {
        const char* name;
        float fade, clip, distance;
        uint32_t listed, drawnNow;
        float value;
    };
    // Unit sphere at the origin, camera at the origin, fov 1: the projected distance is 0.
    const Case cases[] = {
        {"no fade", FLT_MAX, FLT_MAX, 1, 0, 1, 1.0f},
        {"equal fade and clip distances: factor 1", 5, 5, 1, 0, 1, 1.0f},
        {"fading half way", -1, 1, 0.5f, 1, 0, 0.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The clip distance comes first here, while the table lists fade first.
        o->SetClipDistances(c.clip, c.fade, FLT_MAX, FLT_MAX);
        GO3dObjDrawLog::Clear();
        GRTransparencyList first, second;
        ASSERT_TRUE(first.Begin(16));
        ASSERT_TRUE(second.Begin(16));
        const GRObjClipResult visible[1] = {Visible(o, c.distance)};
        GRGraphicsMgrImp::RenderVisibleObjects(&mCamera, visible, 1, &first, &second);
        EXPECT_EQ(first.GetCount(), c.listed);
        EXPECT_EQ(Draws().size(), c.drawnNow);
        // Entry 0 exists only when something was listed, so the factor is not checked for the
        // other rows.
        if (c.listed) {
            EXPECT_EQ(first.GetEntry(0).fValue, c.value);
        }
        second.End();
        first.End();
    }
}

}  // namespace

namespace {

TEST_F(GRRender3dObjTest, DomesKeepPriorityOrderAndDrawAtTheFarPlane) {
    RZGeometry* g = LoadedGeometry("Box", tools::SampleBox());
    ASSERT_NE(g, nullptr);
    std::vector<GO3dObj*> objs;
    // One more than the 16 domes the manager holds, to reach the limit at the end.
    for (uint32_t i = 0; i < 17; ++i) objs.push_back(Make(0x200 + i, g));
    GRGraphicsMgr& m = *gpGraphicsMgrPtr;
    // Turns the manager's handles back into indices in objs, so the expected orders read as small
    // numbers.
    auto order = [&] {
        std::vector<uint32_t> out;
        for (unsigned i = 0; i < m.GetDomeCount(); ++i) {
            for (uint32_t k = 0; k < objs.size(); ++k)
                if (objs[k]->GetHandle() == m.GetDome(i)) out.push_back(k);
        }
        return out;
    };
    const GameObjHandle a = objs[0]->GetHandle(), b = objs[1]->GetHandle(), c = objs[2]->GetHandle();
    // Moved off the origin first, so the check after AddDome shows that adding a dome resets its
    // position.
    objs[0]->GetFrame().mLocalMatrix.SetRow(3, BUVector3(4, 5, 6));
    m.AddDome(a, 5);
    EXPECT_EQ(objs[0]->GetFrame().mLocalMatrix.GetRow(3).x, 0.0f);  // placed at the origin
    m.AddDome(b, 3);
    m.AddDome(c, 5);  // equal priority: after the one added before
    // Lower priorities come first: b with 3, then a and c with 5 in the order they were added.
    EXPECT_EQ(order(), (std::vector<uint32_t>{1, 0, 2}));
    m.AddDome(a, 1);  // already listed: moved
    EXPECT_EQ(order(), (std::vector<uint32_t>{0, 1, 2}));
    m.RemoveDomeWithHandle(b);
    // A handle that is not in the list leaves it unchanged.
    m.RemoveDomeWithHandle(0x12345);
    EXPECT_EQ(order(), (std::vector<uint32_t>{0, 2}));
    m.AddDome(0x7777, 1);  // resolves to nothing
    EXPECT_EQ(m.GetDomeCount(), 2u);

    GO3dObjDrawLog::Clear();
    GRCmdCache& cache = mpBuffer->GetCache();
    // A copy, not a reference: cache keeps changing while the domes are drawn.
    const GRCmdCache before = cache;
    m.RenderDomes(&mCamera);
    // Domes a (priority 1) and c (priority 5) remain, drawn in list order. The flags 0x2a include
    // 0x2, the bit that centres an object on the camera.
    const std::vector<std::pair<uint32_t, uint32_t>> drawn = {{0x200, 0x2a}, {0x202, 0x2a}};
    EXPECT_EQ(Draws(), drawn);
    R3dExpectSharedStates(before, cache);

    // Adds 14 domes with priorities 13 to 26 to the two still listed, which fills all 16 places.
    for (uint32_t k = 3; k < 17; ++k) m.AddDome(objs[k]->GetHandle(), 10 + k);
    EXPECT_EQ(m.GetDomeCount(), 16u);
    m.AddDome(b, 99);  // a 17th is refused
    EXPECT_EQ(m.GetDomeCount(), 16u);
    // Index 16, with priority 26, is still last. Had b been let in with 99, it would stand here
    // instead.
    EXPECT_EQ(order().back(), 16u);
    while (m.GetDomeCount()) m.RemoveDomeWithHandle(m.GetDome(0));
}

}  // namespace

namespace {

// An object is returned if this camera's seen bit is set, or if its occluded bit is set and the
// halo is not depth-tested (0x4 clear). The visibility words are written by hand, so no clipping
// pass has to run.
TEST_F(GRRender3dObjTest, HaloedObjectsSeenOrHiddenWithoutDepthTest) {
    RZGeometry* g = LoadedGeometry("Box", tools::SampleBox());
    ASSERT_NE(g, nullptr);
    ASSERT_NE(gpClippingMgrPtr, nullptr);
    GRGraphicsMgr& m = *gpGraphicsMgrPtr;
    struct Case {
        const char* name;
        uint32_t visibility;  // bit c: seen; bit c + 16: behind an occluder
        uint8_t haloFlags;
        bool listed;
    };
    mCamera.muiClipCamHandle = gpClippingMgrPtr->AllocClipCam();
    GRClipCam* clip = gpClippingMgrPtr->GetClipCam(mCamera.muiClipCamHandle);
    ASSERT_NE(clip, nullptr);
    const unsigned c = clip->muiIndex;
    // Checked before the table is built: with c at most 14, bit c + 1 stays in the low half and
    // cannot be taken for an occluded bit.
    ASSERT_LT(c, 15u);
    const Case cases[] = {
        {"seen", 1u << c, 0x1, true},
        {"occluded, halo not depth-tested", 1u << (c + 16), 0x1, true},
        {"occluded, depth-tested halo", 1u << (c + 16), 0x1 | 0x4, false},
        {"seen by another camera only", 1u << (c + 1), 0x1, false},
    };
    std::vector<GO3dObj*> objs;
    for (const Case& k : cases) {
        GO3dObj* o = Make(0x300 + uint32_t(objs.size()), g);
        // The clip entry written below is expected to exist once the object is registered.
        o->Register();
        ASSERT_NE(o->GetClipEntry(), nullptr);
        o->GetClipEntry()->uiVisibility = k.visibility;
        const uint8_t halo[4] = {255, 255, 255, k.haloFlags};
        o->SetHaloParams(halo, 1.0f);
        m.AddHaloedObj(o);
        m.AddHaloedObj(o);  // already listed: nothing
        objs.push_back(o);
    }
    EXPECT_EQ(m.GetHaloedObjCount(), 4u);
    // Room for every haloed object, since the call gets no size for the array and returns how many
    // it wrote.
    std::vector<GO3dObj*> out(m.GetHaloedObjCount());
    const unsigned n = m.GetVisibleHaloedObjs(out.data(), &mCamera);
    std::vector<GO3dObj*> expected;
    for (size_t i = 0; i < objs.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        if (cases[i].listed) expected.push_back(objs[i]);
    }
    // The first two objects are expected, in the order they were added.
    EXPECT_EQ(std::vector<GO3dObj*>(out.begin(), out.begin() + n), expected);
    m.RemoveHaloedObj(objs[0]);
    m.RemoveHaloedObj(objs[0]);  // no longer flagged: nothing
    EXPECT_EQ(m.GetHaloedObjCount(), 3u);
    // Bit 0x80000 marks an object as listed; removal has to clear it along with the entry.
    EXPECT_EQ(objs[0]->Get3dFlags() & 0x80000u, 0u);
    // The manager outlives this test, so its list must be emptied before TearDown deletes the
    // objects.
    for (size_t i = 1; i < objs.size(); ++i) m.RemoveHaloedObj(objs[i]);
    EXPECT_EQ(m.GetHaloedObjCount(), 0u);
    gpClippingMgrPtr->FreeClipCam(mCamera.muiClipCamHandle);
    // Undoes Register while the objects are still alive; TearDown deletes them afterwards.
    for (GO3dObj* o : objs) o->Unregister();
}

}  // namespace
