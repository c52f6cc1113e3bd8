// Environment octree drawing: prim runs and instances for a camera, distance LOD and fades,
// the transparent lists and their draws, material infos, players and texts.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Engine/Graphics/3ds/GRMainCamera.h"
#include "Engine/Graphics/3ds/GRRenderLighting.h"
#include "Engine/Graphics/3ds/GRRenderOctree.h"
#include "Engine/Graphics/3ds/GRRenderer.h"
#include "Engine/Graphics/3ds/GRTransparencyList.h"
#include "Engine/Graphics/GRClipCam.h"
#include "Engine/Graphics/GRClippingMgrBC.h"
#include "Engine/Graphics/GRMaterial.h"
#include "Engine/Graphics/GROctree.h"
#include "GRCmdTestEnv.h"
#include "Support/MaterialAnimFixture.h"
#include "Tools/Lib/PakFixtures/OctreeFixtures.h"

namespace {

using tools::PakOctree;

bool OctRenderParse(GROctree& t, const PakOctree& o) {
    tools::PakWriter w;
    tools::WriteOctree(w, o);
    const std::vector<uint8_t>& d = w.Data();
    const std::vector<uint8_t> p(d.begin() + 12, d.end());
    return t.Parse(p.data(), uint32_t(p.size()));
}

// One object of two LODs placed once at z on the axis: near cull d = 2, fade-in end 4,
// fade-out start 8, far cull 10; LOD 0 up to 6, LOD 1 up to 10.
PakOctree OctRenderScene(float z, float nearCull2 = 4.0f) {
    PakOctree o;
    o.materialCount = 2;
    o.materials = {tools::PakOctreeMaterial(), tools::PakOctreeMaterial{0x3000000, 3}};
    o.materialCRCs = {{1, 0}, {2, 1}};
    o.vertexBuffers = {std::vector<uint8_t>(48, 0)};
    o.indexBuffers = {std::vector<uint8_t>(8, 0)};
    tools::PakOctreeMesh m;
    m.w = {0, 0, 0x10, 12, 0xFFFFFFFFu, 4, 0, 4, 0, 0, 0};
    tools::PakOctreeObj obj;
    obj.distances = {nearCull2, 16, 100, 64};
    obj.lods = {{36, 0, {m}}, {100, 0, {m}}};
    o.objs = {obj};
    o.meshBinding = {0, 0, 0, 0};
    tools::PakOctreeInstance in;
    in.matrix[14] = z;
    in.box = {0, 0, z, 1, 1, 1};
    o.instances = {in};
    o.instTable = {0};
    tools::PakOctreeNode root;
    root.half = {100, 100, 100};
    root.instCount = 1;
    o.nodes = {root};
    return o;
}

// A camera's two transparency lists, ended in the reverse order of their Begin.
struct OctLists {
    explicit OctLists(unsigned capacity = 4096) {
        list.Begin(capacity);
        list2.Begin(4096);
    }
    ~OctLists() {
        list2.End();
        list.End();
    }
    GRTransparencyList list, list2;
};

class GROctreeRenderTest : public CmdBufferTest {
protected:
    void SetUp() override {
        CmdBufferTest::SetUp();
        GRRenderLighting::Reset();
        GRRenderMaterial::Reset();
        Begin();
        // At the origin looking along +z; tan(fov / 2) = 1, so the distance measure is z.
        mCamera.mCameraMatrix.SetIdentity();
        mCamera.mfFov = 1.5707963f;
    }
    void Render(GROctree& t, GRTransparencyList& list, GRTransparencyList& list2) {
        std::vector<const GROctreePrim*> prims;
        for (const GROctreePrim& p : t.GetPrims()) prims.push_back(&p);
        std::vector<const GROctreeObjInstance*> insts;
        for (const GROctreeObjInstance& i : t.GetInstances()) insts.push_back(&i);
        t.Render(&mCamera, prims.data(), uint32_t(prims.size()), insts.data(), uint32_t(insts.size()), &list, &list2);
    }
    GRMainCamera mCamera;
};

TEST_F(GROctreeRenderTest, InstanceFadeAndLODByDistance) {
    struct Case {
        float z;
        uint32_t draws;    // opaque draws at once
        uint32_t entries;  // transparency entries
        float fade;
        uint32_t lod;
    };
    const Case cases[] = {
        {1.0f, 0, 0, 1.0f, 0},         // nearer than the near cull
        {2.0f, 0, 1, 0.0f, 0},         // exactly at the near cull: fade 0, through the list
        {3.0f, 0, 1, 5.0f / 12.0f, 0}, // fading in
        {5.0f, 1, 0, 1.0f, 0},         // between fade-in end and fade-out start: drawn at once
        {6.0f, 1, 0, 1.0f, 0},         // on LOD 0's bound: still LOD 0
        {7.0f, 1, 0, 1.0f, 1},
        {9.0f, 0, 1, 19.0f / 36.0f, 1},  // fading out
        {10.0f, 0, 1, 0.0f, 1},        // at the far cull
        {10.5f, 0, 0, 1.0f, 0},        // beyond it
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.z);
        GROctree t(0);
        // The row at the near cull gets the bound its distance measure rounds to.
        const float d = 2.0f * std::tan(mCamera.mfFov * 0.5f);
        ASSERT_TRUE(OctRenderParse(t, OctRenderScene(c.z, c.z == 2.0f ? d * d : 4.0f)));
        OctLists lists;
        GRTransparencyList &list = lists.list, &list2 = lists.list2;
        const uint32_t before = GRRenderOctree::smuiDraws;
        Render(t, list, list2);
        EXPECT_EQ(GRRenderOctree::smuiDraws - before, c.draws);
        EXPECT_EQ(list.GetCount(), c.entries);
        EXPECT_EQ(list2.GetCount(), 0u);
        EXPECT_EQ(t.GetTransInstanceCount(), c.entries);
        const GROctreeObjInstance& in = t.GetInstances()[0];
        EXPECT_NEAR(in.fFade, c.fade, 1e-6f);
        EXPECT_EQ((in.uiRunFlags & GROctreeObjInstance::kRun_InTransList) != 0, c.entries != 0);
        if (c.entries == 0) continue;
        const TransSortEntry& e = list.GetEntry(0);
        EXPECT_EQ(e.ucKind, TransSortEntry::kKind_OctreeInstance);
        EXPECT_EQ(e.pOwner, &t);
        EXPECT_EQ(e.uiIndex, 0u);
        EXPECT_EQ(e.uiWord, 0u);
        EXPECT_FLOAT_EQ(e.fValue, 1.0f);
        EXPECT_FLOAT_EQ(e.fDepthKey, c.z);
        // The list's draw: the opaque material needs no depth pre-pass; the flag is cleared.
        const uint32_t mid = GRRenderOctree::smuiDraws;
        list.Render(&mCamera);
        EXPECT_EQ(GRRenderOctree::smuiDraws - mid, 1u);
        EXPECT_EQ(in.uiRunFlags & GROctreeObjInstance::kRun_InTransList, 0u);
    }
}

TEST_F(GROctreeRenderTest, CourtyardDrawsAndTransparentItems) {
    struct Case {
        const char* name;
        uint32_t stoneFlags, glassFlags;
        bool stoneEnabled;
        uint32_t capacity;
        uint32_t draws, entries, entries2, transDraws;
    };
    const Case cases[] = {
        // Five walls and floor one by one, two near pillars at LOD 0 (two meshes), the far
        // one at LOD 1; the pane and the glass post wait for the list.
        {"as made", 0x3000000, 0x3000000, true, 4096, 10, 2, 0, 3},
        {"unlit stone: one run", 0x3000020, 0x3000000, true, 4096, 10, 2, 0, 3},
        {"second transparency glass", 0x3000000, 0x3000002, true, 4096, 10, 1, 1, 3},
        {"stone disabled", 0x3000000, 0x3000000, false, 4096, 0, 2, 0, 3},
        {"list of one: the post is dropped", 0x3000000, 0x3000000, true, 1, 10, 1, 0, 1},
        {"full list: nothing added", 0x3000000, 0x3000000, true, 0, 10, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PakOctree o = tools::MakeCourtyardOctree();
        o.materials[0].flags = c.stoneFlags;
        o.materials[1].flags = c.glassFlags;
        GROctree t(0);
        ASSERT_TRUE(OctRenderParse(t, o));
        if (!c.stoneEnabled) t.GetMaterialInfo(0)->uiFlags = 0;
        mCamera.mvPosition = BUVector3(0.0f, 1.0f, -10.0f);
        OctLists lists(c.capacity);
        GRTransparencyList &list = lists.list, &list2 = lists.list2;
        const uint32_t before = GRRenderOctree::smuiDraws;
        Render(t, list, list2);
        EXPECT_EQ(GRRenderOctree::smuiDraws - before, c.draws);
        EXPECT_EQ(list.GetCount(), c.entries);
        EXPECT_EQ(list2.GetCount(), c.entries2);
        EXPECT_EQ(t.GetTransPrimCount(), 1u);
        EXPECT_EQ(t.GetTransInstanceCount(), 1u);
        // A dropped instance does not stay marked as listed.
        const GROctreeObjInstance& post = t.GetInstances()[3];
        EXPECT_EQ(post.uiObject, 1u);
        EXPECT_EQ((post.uiRunFlags & GROctreeObjInstance::kRun_InTransList) != 0, c.capacity > 1);
        // Pane: one draw; post: a depth pre-pass of its blended mesh, then the mesh.
        const uint32_t mid = GRRenderOctree::smuiDraws;
        list2.Render(&mCamera);
        list.Render(&mCamera);
        EXPECT_EQ(GRRenderOctree::smuiDraws - mid, c.transDraws);
        EXPECT_EQ(post.uiRunFlags & GROctreeObjInstance::kRun_InTransList, 0u);
    }
}

TEST_F(GROctreeRenderTest, EmptyVisibleListsDrawNothing) {
    GROctree t(0);
    ASSERT_TRUE(OctRenderParse(t, tools::MakeCourtyardOctree()));
    OctLists lists;
    const uint32_t before = GRRenderOctree::smuiDraws;
    t.Render(&mCamera, nullptr, 0, nullptr, 0, &lists.list, &lists.list2);
    EXPECT_EQ(GRRenderOctree::smuiDraws, before);
    EXPECT_EQ(lists.list.GetCount() + lists.list2.GetCount(), 0u);
    EXPECT_FALSE(t.RenderTransEntry(&mCamera, 0, 0));
    EXPECT_FALSE(t.RenderTransEntry(&mCamera, 1, 0));
    EXPECT_FALSE(t.RenderTransEntry(&mCamera, 2, 0));
}

TEST_F(GROctreeRenderTest, PrimDrawSetsItsBuffersAndDefaultsStay) {
    GROctree t(0);
    ASSERT_TRUE(OctRenderParse(t, tools::MakeCourtyardOctree()));
    const GROctreePrim* floor = &t.GetPrims()[0];
    GRRenderer::BeginVtxAttribMaterial();
    t.RenderPrimMeshes(&mCamera, &floor, 1);
    GRRenderer::EndVtxAttribMaterial();
    const GRCmdCache& c = GRCmdBufferMgr::mspActiveCmdBuffer->GetCache();
    EXPECT_EQ(c.muiVertexCount, 4u);
    EXPECT_EQ(c.muiIndex16, 1u);
    EXPECT_EQ(c.muiBufferStride[0], 12u);
    EXPECT_EQ(c.muiAttrOffset[0], floor->uiVtxGpu);
    EXPECT_EQ(c.muiColorMask, 7u);
    EXPECT_EQ(c.muiPrimMode, 1u);
}

TEST_F(GROctreeRenderTest, DrawConstantsOfPrimsAndInstanceMeshes) {
    GROctree t(0);
    ASSERT_TRUE(OctRenderParse(t, tools::MakeCourtyardOctree()));
    mCamera.mLeftView.SetIdentity();
    mCamera.mLeftView.m[0][3] = 10.0f;
    mCamera.mLeftView.m[1][3] = 20.0f;
    mCamera.mLeftView.m[2][3] = 30.0f;
    mCamera.mRightView.SetIdentity();
    using V = std::array<float, 4>;
    struct Case {
        const char* name;
        bool prim;
        std::map<uint32_t, V> expect;
    };
    const Case cases[] = {
        // The north wall, centred at (0, 1, -5): the views gain its translation.
        {"prim", true,
         {{5, V{1, 0, 0, 10}}, {6, V{0, 1, 0, 21}}, {7, V{0, 0, 1, 25}}, {8, V{1, 0, 0, 0}}, {9, V{0, 1, 0, 1}},
          {10, V{0, 0, 1, -5}}, {11, V{1, 0, 0, 0}}, {12, V{0, 1, 0, 1}}, {13, V{0, 0, 1, -5}}, {14, V{0, 0, 2, 0}}}},
        // The pillar at (-4, 1, -4): its matrix in column form, and each view times it.
        {"mesh", false,
         {{5, V{1, 0, 0, 6}}, {6, V{0, 1, 0, 21}}, {7, V{0, 0, 1, 26}}, {8, V{1, 0, 0, -4}}, {9, V{0, 1, 0, 1}},
          {10, V{0, 0, 1, -4}}, {11, V{1, 0, 0, -4}}, {12, V{0, 1, 0, 1}}, {13, V{0, 0, 1, -4}}, {14, V{0, 0, 1, 0}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const uint32_t from = Used();
        GRRenderer::BeginVtxAttribMaterial();
        if (c.prim) {
            const GROctreePrim* wall = &t.GetPrims()[1];
            t.RenderPrimMeshes(&mCamera, &wall, 1);
        } else {
            GROctreeObjInstance* pillar = const_cast<GROctreeObjInstance*>(&t.GetInstances()[0]);
            t.RenderObjLOD(1, &mCamera, t.GetObjs()[0].aLODs[1], &pillar, 1, 1);
        }
        GRRenderer::EndVtxAttribMaterial();
        const std::map<uint32_t, V> got = VShaderConstants(DecodeFrom(from));
        for (const auto& [reg, v] : c.expect) {
            SCOPED_TRACE(reg);
            ASSERT_TRUE(got.count(reg));
            for (int k = 0; k < 4; ++k) EXPECT_FLOAT_EQ(got.at(reg)[k], v[k]);
        }
    }
}

TEST_F(GROctreeRenderTest, CameraPassDrawsWhatTheClippingLeft) {
    GROctree t(0);
    ASSERT_TRUE(OctRenderParse(t, tools::MakeCourtyardOctree()));
    GRClippingMgrBC clipping;
    GRClippingMgrBC* const saved = gpClippingMgrPtr;
    gpClippingMgrPtr = &clipping;
    const uint32_t h = clipping.AllocClipCam();
    ASSERT_NE(h, 0u);
    GRClipCam* cam = clipping.GetClipCam(h);
    ASSERT_TRUE(clipping.RegisterEnvOctree(&t));
    struct Case {
        const char* name;
        float reach;         // the planes' box: |x|, |y|, |z| up to reach
        uint32_t camMask;    // the render camera's mask
        uint32_t draws;      // opaque draws, then the pane and the glass post
    };
    const Case cases[] = {
        {"everything in view", 100.0f, 0xFFFFFFFFu, 13},
        {"nothing in view", -50.0f, 0xFFFFFFFFu, 0},
        {"camera mask shares no bit", 100.0f, 0x10, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const BUPlane planes[6] = {{{0, 0, 1}, -c.reach},  {{0, 0, -1}, -c.reach}, {{-1, 0, 0}, -c.reach},
                                   {{1, 0, 0}, -c.reach},  {{0, -1, 0}, -c.reach}, {{0, 1, 0}, -c.reach}};
        cam->muiPlaneCount = 6;
        for (int i = 0; i < 6; ++i) cam->maPlanes[i] = planes[i];
        cam->muiRenderCamMask = 0xFF;
        clipping.ClipObjs();
        mCamera.muiClipCamHandle = h;
        mCamera.mvPosition = BUVector3(0.0f, 1.0f, -10.0f);
        mCamera.SetRenderCamMask(c.camMask);
        const uint32_t before = GRRenderOctree::smuiDraws;
        OctLists lists;
        GRRenderOctree::RenderPass(&mCamera, &t, &lists.list, &lists.list2);
        lists.list2.Render(&mCamera);
        lists.list.Render(&mCamera);
        EXPECT_EQ(GRRenderOctree::smuiDraws - before, c.draws);
    }
    clipping.UnregisterEnvMap(&t);
    clipping.FreeClipCam(h);
    gpClippingMgrPtr = saved;
}

// Octree items drawn by the transparency list, in its order (owner, kind, depth key).
struct OctDrawn {
    const void* owner;
    uint8_t kind;
    float key;
};
std::vector<OctDrawn> gOctDrawn;
void OctRecordDraw(const TransSortEntry& e, GRCamera* camera) {
    gOctDrawn.push_back({e.pOwner, e.ucKind, e.fDepthKey});
    GRRenderOctree::DrawTransEntry(e, camera);
}

TEST_F(GROctreeRenderTest, TwoOctreesShareTheCameraListsFarToNear) {
    // Two courtyards: their panes and posts share the one list, drawn far to near, and the
    // first one's second-transparency pane goes to the second list, drawn before it.
    PakOctree near = tools::MakeCourtyardOctree();
    near.materials[1].flags = 0x3000002;
    GROctree a(0), b(0);
    ASSERT_TRUE(OctRenderParse(a, near));
    ASSERT_TRUE(OctRenderParse(b, tools::MakeCourtyardOctree()));
    mCamera.mvPosition = BUVector3(0.0f, 1.0f, -10.0f);
    OctLists lists;
    Render(a, lists.list, lists.list2);
    Render(b, lists.list, lists.list2);
    ASSERT_EQ(lists.list.GetCount(), 3u);
    ASSERT_EQ(lists.list2.GetCount(), 1u);
    EXPECT_EQ(lists.list2.GetEntry(0).ucKind, TransSortEntry::kKind_OctreeEnv);
    EXPECT_EQ(lists.list2.GetEntry(0).pOwner, &a);
    void (*const saved[2])(const TransSortEntry&, GRCamera*) = {GRTransparencyList::spfnDrawEntry[0],
                                                               GRTransparencyList::spfnDrawEntry[1]};
    EXPECT_EQ(saved[0], &GRRenderOctree::DrawTransEntry);
    EXPECT_EQ(saved[1], &GRRenderOctree::DrawTransEntry);
    GRTransparencyList::spfnDrawEntry[0] = GRTransparencyList::spfnDrawEntry[1] = &OctRecordDraw;
    gOctDrawn.clear();
    const uint32_t before = GRRenderOctree::smuiDraws;
    lists.list2.Render(&mCamera);
    lists.list.Render(&mCamera);
    GRTransparencyList::spfnDrawEntry[0] = saved[0];
    GRTransparencyList::spfnDrawEntry[1] = saved[1];
    // Each pane one draw, each post a depth pre-pass and its mesh.
    EXPECT_EQ(GRRenderOctree::smuiDraws - before, 6u);
    ASSERT_EQ(gOctDrawn.size(), 4u);
    EXPECT_EQ(gOctDrawn[0].owner, &a);  // the second list first
    for (size_t i = 2; i < gOctDrawn.size(); ++i) EXPECT_GE(gOctDrawn[i - 1].key, gOctDrawn[i].key);
    bool owners[2] = {false, false};
    for (size_t i = 1; i < gOctDrawn.size(); ++i) owners[gOctDrawn[i].owner == &a ? 0 : 1] = true;
    EXPECT_TRUE(owners[0] && owners[1]);
    for (const GROctree* t : {&a, &b}) {
        for (const GROctreeObjInstance& in : t->GetInstances()) {
            EXPECT_EQ(in.uiRunFlags & GROctreeObjInstance::kRun_InTransList, 0u);
        }
    }
}

TEST(GROctreeMaterials, TextCopiesAreCutAndTerminated) {
    PakOctree o = tools::MakeCourtyardOctree();
    o.materials[1].flags |= 0x10;
    GROctree t(0);
    ASSERT_TRUE(OctRenderParse(t, o));
    ASSERT_TRUE(t.SetText(1, u"Gate"));
    EXPECT_FALSE(t.SetText(0, u"Stone"));
    struct Case {
        uint32_t material, capacity;
        bool ok;
        std::u16string expect;
    };
    const Case cases[] = {
        {1, 0, false, u"xxxxxx"},  // no room at all: the buffer is left alone
        {1, 1, true, std::u16string(u"\0xxxxx", 6)},
        {1, 3, true, std::u16string(u"Ga\0xxx", 6)},
        {1, 5, true, std::u16string(u"Gate\0x", 6)},
        {1, 6, true, std::u16string(u"Gate\0x", 6)},
        {0, 6, false, u"xxxxxx"},  // not a text material
        {2, 6, false, u"xxxxxx"},  // no such material
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.capacity);
        std::u16string b = u"xxxxxx";
        EXPECT_EQ(t.GetText(c.material, b.data(), c.capacity), c.ok);
        EXPECT_EQ(b, c.expect);
    }
}

TEST(GROctreeMaterials, PlayersAndTheirControls) {
    GROctree t(0);
    ASSERT_TRUE(OctRenderParse(t, tools::MakeCourtyardOctree()));
    ASSERT_NE(t.GetMaterial(1), nullptr);
    EXPECT_EQ(t.GetMaterial(2), nullptr);
    EXPECT_EQ(t.GetMaterialInfo(1)->uiIndex, 1u);
    EXPECT_EQ(t.GetMaterialInfo(1)->uiFlags & GROctreeMaterialInfo::kFlag_Enabled, 1u);
    EXPECT_EQ(t.GetMaterialFlags(1), 0x3000000u);
    // Without a player: nothing happens, the getters answer 0.
    t.MaterialAnimPlay(0, 0, nullptr, 1, 0);
    t.MaterialAnimPlay(0, 0x00010000, 1, 0);  // material 1 has no animations
    EXPECT_EQ(t.GetMaterialInfo(0)->pAnim, nullptr);
    EXPECT_EQ(t.MaterialAnimGetDuration(0), 0.0f);
    EXPECT_EQ(t.MaterialAnimGetSpeedScale(0), 0.0f);
    // A looping colour channel of 4 s: black to white.
    std::unique_ptr<GRMaterialAnimation> anim(
        test::MatPlayMake({{1, 0, {{0.0f, 0, {0xFF000000u}}, {4.0f, 0, {0xFFFFFFFFu}}}}}));
    ASSERT_NE(anim, nullptr);
    t.MaterialAnimPlay(5, 0, anim.get(), 1, 0);  // past the materials: ignored
    t.MaterialAnimPlay(0, 0, anim.get(), 1, 7);
    const ANMaterialAnim* a = t.GetMaterialInfo(0)->pAnim.get();
    ASSERT_NE(a, nullptr);
    EXPECT_NE(a->GetFlags() & ANMaterialAnim::kFlag_Loop, 0u);
    EXPECT_EQ(a->GetAnimation(), anim.get());
    EXPECT_EQ(t.MaterialAnimGetDuration(0), 4.0f);
    EXPECT_EQ(t.MaterialAnimGetSpeedScale(0), 1.0f);
    t.MaterialAnimSetSpeedScale(0, 2.0f);
    t.Update(0.5f, false);  // hidden: no time passes
    EXPECT_EQ(a->GetTime(), 0.0f);
    t.Update(0.5f, true);
    EXPECT_EQ(a->GetTime(), 1.0f);
    EXPECT_NE(a->GetResult().uiFlags, 0u) << "the colour is animated";
    t.MaterialAnimPause(0, true);
    t.Update(0.5f, true);
    EXPECT_EQ(a->GetTime(), 1.0f);
    t.MaterialAnimPause(0, false);
    t.MaterialAnimSetTime(0, 0.25f);
    EXPECT_NE(a->GetFlags() & ANMaterialAnim::kFlag_TimeChanged, 0u);
    t.MaterialAnimStop(0);
    EXPECT_EQ(a->GetFlags() & ANMaterialAnim::kFlag_Playing, 0u);
    EXPECT_EQ(t.MaterialAnimGetDuration(0), 0.0f) << "a stopped player holds no animation";
}

TEST(GROctreeMaterials, ExcludedItemsOfShadowlessMaterials) {
    struct Case {
        const char* name;
        uint32_t stoneFlags, glassFlags;
        bool exclude;
        uint32_t prims, instances;
    };
    const BUPlane all[6] = {{{1, 0, 0}, -100}, {{-1, 0, 0}, -100}, {{0, 1, 0}, -100},
                            {{0, -1, 0}, -100}, {{0, 0, 1}, -100}, {{0, 0, -1}, -100}};
    const Case cases[] = {
        {"nothing shadowless", 0x3000000, 0x3000000, true, 6, 4},
        {"stone shadowless, exclude clear", 0x3000004, 0x3000000, false, 6, 4},
        // The pillars' LOD 0 meshes are all stone; the post's one mesh is glass.
        {"stone shadowless", 0x3000004, 0x3000000, true, 1, 1},
        {"glass shadowless", 0x3000000, 0x3000004, true, 5, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PakOctree o = tools::MakeCourtyardOctree();
        o.materials[0].flags = c.stoneFlags;
        o.materials[1].flags = c.glassFlags;
        GROctree t(0);
        ASSERT_TRUE(OctRenderParse(t, o));
        const GROctreePrim* prims[16];
        const GROctreeObjInstance* insts[16];
        uint32_t n = 0;
        EXPECT_EQ(t.GetPrimList(prims, 16, insts, 16, all, n, c.exclude), c.prims);
        EXPECT_EQ(n, c.instances);
    }
}

}  // namespace
