// The object shadows manager over real 3D objects and lights: registries, the orienting
// light, the light-space set-up of a caster, caster filtering and grouping, the blob /
// rendered blend over distance and frames, texture LODs per frame, and the receiver set-up.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "Engine/GameObj/CMChunkGOLight.h"
#include "Engine/GameObj/GO3dObj.h"
#include "Engine/GameObj/GO3dObjTestWorld.h"
#include "Engine/GameObj/GOLight.h"
#include "Engine/Graphics/3ds/GRCmdBuffer.h"
#include "Engine/Graphics/3ds/GRMainCamera.h"
#include "Engine/Graphics/3ds/GRRenderShadows.h"
#include "Engine/Graphics/GRCmdTestEnv.h"
#include "Engine/Graphics/GRLightShadowsMgr.h"
#include "Engine/Graphics/GRShadowsMgr.h"
#include "Support/ChunkBytes.h"
#include "Tools/Lib/TexResFixtures/TexResFixtures.h"
#include "Tools/Lib/ModelWriter/DeviceMemoryScope.h"
#include "Tools/Lib/ShadowBlob/ShadowBlob.h"
#include "Engine/Resources/RZTexture.h"
#include "Tools/Lib/ModelWriter/ModelWriter.h"
#include "Tools/Lib/RaycastWorld/RaycastWorld.h"
#include "Tools/Lib/colmapwriter/ColMapWriter.h"

namespace {

using testsupport::ChunkBytes;

class GRShadowsMgrTest : public GO3dObjTestWorld {
protected:
    void SetUp() override {
        static tools::DeviceMemoryScope* spDevice = new tools::DeviceMemoryScope(32u << 20);
        (void)spDevice;
        GO3dObjTestWorld::SetUp();
        const tools::ModelGeometry box = tools::SampleBox();
        mBox = Geometry("ShadowBox", box);
        ASSERT_NE(mBox, nullptr);
        ChunkBytes bytes(tools::GeometryStreamedChunk(box));
        LDChunk first;
        ASSERT_TRUE(bytes.Chunk().ReadSub(first, bytes.Stream()));
        ASSERT_TRUE(mBox->LoadDiscardableData(bytes.Chunk(), bytes.Stream(), 0));
        mBox->SetFlags(RZResource::kFlag_Loaded | RZResource::kFlag_DataPresent);
        ASSERT_TRUE(mBox->IsResLoadedQuick());
    }
    void TearDown() override {
        for (GO3dObj* o : mObjs) delete o;
        mObjs.clear();
        GO3dObjTestWorld::TearDown();
    }
    static GOShadowSourceParams Params(uint32_t flags = 0x1) {
        GOShadowSourceParams p;
        p.uiFlags = flags;
        p.uiWord = 1;  // light group mask
        p.afValues[0] = 0.5f;   // radius
        p.afValues[1] = 10.0f;  // LOD fade distance
        p.afValues[2] = 0.8f;   // intensity
        p.afValues[3] = 0.0f;   // group radius
        p.afValues[4] = 20.0f;  // fade start
        p.afValues[5] = 40.0f;  // maximum distance
        p.afValues[6] = 0.5f;   // near depth
        p.afValues[7] = 3.0f;   // projection depth
        const float lods[4] = {5, 10, 20, 30};
        std::memcpy(p.auiWords, lods, sizeof(lods));
        return p;
    }
    GO3dObj* Caster(const BUVector3& pos, const GOShadowSourceParams& p, float camDistance = 5.0f) {
        GO3dObj* o = new GO3dObj(0x5000 + uint32_t(mObjs.size()));
        mObjs.push_back(o);
        o->SetPackageIndex(kScenePackage);
        o->AddFlags(kGOFlag_Running);
        EXPECT_TRUE(o->AllocateGeometryHierarchy(mBox, nullptr));
        SetPosition(o, pos);
        o->SetShadowSourceParams(p);
        o->SetClipState(1, camDistance, true);
        return o;
    }
    GOLight* Light(uint32_t flags, const BUVector3& pos, float range, uint32_t group = 1, float outer = 0.5f,
                   const BUVector3& zAxis = BUVector3(0, -1, 0)) {
        GOLight* l = static_cast<GOLight*>(MakeObj(kGOType_Light, 0x7000 + mLightCount++, pos));
        CMChunkGOLight r;
        r.uiLightFlags = flags;
        r.fRangeStart = 0.0f;
        r.fRangeEnd = range;
        r.fAngleInner = outer * 0.5f;
        r.fAngleOuter = outer;
        r.uiLightGroupMask = group;
        r.f3dObjShadowValue = 0.5f;
        l->Load(r, "light");
        BUMatrix m;
        BUVector3 z = zAxis;
        z.Normalize();
        const BUVector3 helper = std::fabs(z.x) < 0.9f ? BUVector3(1, 0, 0) : BUVector3(0, 1, 0);
        BUVector3 y = helper - z * helper.Dot(z);
        y.Normalize();
        m.SetIdentity();
        m.SetRow(0, y ^ z);
        m.SetRow(1, y);
        m.SetRow(2, z);
        m.SetRow(3, pos);
        l->SetPos(m, true, true, false);
        return l;
    }
    static std::vector<GRObjClipResult> Results(const std::vector<GO3dObj*>& objs, float distance = 5.0f) {
        std::vector<GRObjClipResult> r;
        for (GO3dObj* o : objs) r.push_back({&o->GetShadowClippable(), distance});
        r.push_back({nullptr, -1.0f});
        return r;
    }
    RZGeometry* mBox = nullptr;
    std::vector<GO3dObj*> mObjs;
    unsigned mLightCount = 0;
};

TEST_F(GRShadowsMgrTest, Registries) {
    GR3dObjShadowsMgrImp mgr;
    GO3dObj* a = Caster(BUVector3(0, 0, 0), Params());
    GO3dObj* b = Caster(BUVector3(1, 0, 0), Params());
    mgr.AddReceiver(a);
    mgr.AddReceiver(a);
    mgr.AddReceiver(b);
    EXPECT_EQ(mgr.GetReceiverCount(), 2u);
    EXPECT_TRUE(a->Get3dFlags() & GR3dObjShadowsMgrBC::k3dFlag_Receiver);
    mgr.RemoveReceiver(a);
    mgr.RemoveReceiver(a);
    EXPECT_EQ(mgr.GetReceiverCount(), 1u);
    EXPECT_FALSE(a->Get3dFlags() & GR3dObjShadowsMgrBC::k3dFlag_Receiver);

    GRLightShadowsMgrBC lights;
    GOLight* point = Light(GOLightBC::kLightFlag_Point, BUVector3(0, 5, 0), 10);
    GOLight* spot = Light(GOLightBC::kLightFlag_Spot, BUVector3(0, 5, 0), 10);
    lights.AddLight(point);
    EXPECT_EQ(lights.GetLightCount(), 0u);
    lights.AddLight(spot);
    lights.AddLight(spot);
    EXPECT_EQ(lights.GetLightCount(), 1u);
    lights.RemoveCaster(a);  // never added
    EXPECT_EQ(lights.GetCasterCount(), 0u);
    lights.AddCaster(a);
    lights.AddCaster(b);
    lights.AddCaster(a);
    EXPECT_EQ(lights.GetCasterCount(), 2u);
    lights.RemoveCaster(a);
    EXPECT_EQ(lights.GetCasterCount(), 1u);
    EXPECT_EQ(lights.GetCaster(0), b);
    lights.RemoveLight(spot);
    EXPECT_EQ(lights.GetLightCount(), 0u);
}

TEST_F(GRShadowsMgrTest, FindOrientingLight) {
    const uint32_t P = GOLightBC::kLightFlag_Point, S = GOLightBC::kLightFlag_Spot, D = GOLightBC::kLightFlag_Directional;
    struct LightDef {
        uint32_t flags;
        BUVector3 pos;
        float range;
        uint32_t group;
        BUVector3 z;
    };
    struct Case {
        const char* name;
        std::vector<LightDef> lights;
        int expected;  // index, -1 none
    };
    const BUVector3 down(0, -1, 0);
    const Case cases[] = {
        {"point in range", {{P, BUVector3(0, 4, 0), 5, 1, down}}, 0},
        {"point out of range", {{P, BUVector3(0, 6, 0), 5, 1, down}}, -1},
        {"other light group", {{P, BUVector3(0, 4, 0), 5, 2, down}}, -1},
        {"directional far away", {{D, BUVector3(0, 100, 0), 1, 1, down}}, 0},
        {"nearest wins", {{P, BUVector3(0, 4, 0), 9, 1, down}, {P, BUVector3(0, 2, 0), 9, 1, down}}, 1},
        {"equal distances: the later one", {{P, BUVector3(0, 3, 0), 9, 1, down}, {P, BUVector3(3, 0, 0), 9, 1, down}}, 1},
        {"spot aimed at it", {{S, BUVector3(0, 4, 0), 9, 1, down}}, 0},
        {"spot aimed away", {{S, BUVector3(0, 4, 0), 9, 1, BUVector3(0, 1, 0)}}, -1},
        {"spot aimed beside it", {{S, BUVector3(0, 4, 0), 9, 1, BUVector3(1, -0.2f, 0)}}, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GR3dObjShadowsMgrImp mgr;
        GO3dObj* o = Caster(BUVector3(0, 0, 0), Params());
        std::vector<GOLight*> lights;
        for (const LightDef& d : c.lights) {
            lights.push_back(Light(d.flags, d.pos, d.range, d.group, 0.3f, d.z));
            mgr.AddLight(lights.back());
        }
        GOLight* found = mgr.FindOrientingLight(o);
        EXPECT_EQ(found, c.expected < 0 ? nullptr : lights[size_t(c.expected)]);
    }
}

// The light frame's z axis as the caster record holds it (third column of the view).
BUVector3 SmZ(const GR3dObjShadowCasterInfos& i) { return BUVector3(i.mView.m[0][2], i.mView.m[1][2], i.mView.m[2][2]); }

TEST_F(GRShadowsMgrTest, SetupShadowMatricesFollowsTheLight) {
    GR3dObjShadowsMgrImp mgr;
    GRShadowFrameInfo f;
    f.uiEngineFrame = 7;
    mgr.SetFrameInfo(f);
    const uint32_t P = GOLightBC::kLightFlag_Point, S = GOLightBC::kLightFlag_Spot;
    struct Case {
        const char* name;
        uint32_t paramFlags;
        uint32_t lightFlags;
        BUVector3 light;
        BUVector3 lightZ;
        BUVector3 expectedZ;
        float expectedIntensity;
    };
    const float i0 = 0.8f;
    const Case cases[] = {
        {"no light: straight down", 0x1, 0, BUVector3(), BUVector3(), BUVector3(0, -1, 0), i0},
        {"point light up and left", 0x11, P, BUVector3(-3, 4, 0), BUVector3(0, -1, 0), BUVector3(0.6f, -0.8f, 0),
         // range 10 from 0.001: fade 1 - (5 - 0.001) / (10.001 - 0.001), times the light's 0.5
         i0 * (1.0f - (5.0f - 0.001f) / 10.0f) * 0.5f},
        // A zero distance counts as length 1 for the fade too.
        {"point light at the caster", 0x11, P, BUVector3(0, 0, 0), BUVector3(0, -1, 0), BUVector3(0, -1, 0),
         i0 * (1.0f - (1.0f - 0.001f) / 10.0f) * 0.5f},
        {"spot light: its axis", 0x11, S, BUVector3(0, 4, 1), BUVector3(0, -1, -0.25f), BUVector3(0, -1, -0.25f),
         0.0f},
        {"orientation off: the light is not used", 0x1, P, BUVector3(-3, 4, 0), BUVector3(0, -1, 0),
         BUVector3(0, -1, 0), i0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GO3dObj* o = Caster(BUVector3(0, 0, 0), Params(c.paramFlags));
        GOLight* l = nullptr;
        if (c.lightFlags) {
            l = Light(c.lightFlags, c.light, 10, 1, 1.0f, c.lightZ);
            mgr.AddLight(l);
        }
        GR3dObjShadowCasterInfos* infos = GR3dObjShadowsMgrBC::GetCasterInfos(o);
        ASSERT_NE(infos, nullptr);
        mgr.SetupShadowMatrices(o, infos, nullptr);
        BUVector3 z = c.expectedZ;
        z.Normalize();
        const BUVector3 got = SmZ(*infos);
        EXPECT_NEAR(got.x, z.x, 1e-4f);
        EXPECT_NEAR(got.y, z.y, 1e-4f);
        EXPECT_NEAR(got.z, z.z, 1e-4f);
        EXPECT_EQ(infos->muiLastSetupFrame, 7u);
        if (c.lightFlags != S) {
            EXPECT_NEAR(infos->mafIntensity[0], c.expectedIntensity, 1e-4f);
            EXPECT_NEAR(infos->mafIntensity[1], c.expectedIntensity, 1e-4f);
        }
        if (l) mgr.RemoveLight(l);
    }
}

TEST_F(GRShadowsMgrTest, RayBendTowardsTheGround) {
    GR3dObjShadowsMgrImp mgr;
    // The ground: a one-quad collision map at y = -1.
    tools::RaycastWorld world;
    tools::ColMapData ground;
    ASSERT_TRUE(tools::MakeColMapFixture("flat", ground));
    for (tools::ColMapTri& t : ground.tris)
        for (auto& v : t.v) v[1] = -1.0f;
    ASSERT_TRUE(world.LoadMap(ground));
    GOShadowSourceParams p = Params(0x19);
    p.fValue = 0.5f;  // bend factor: a hit 1 unit away bends halfway
    GO3dObj* o = Caster(BUVector3(0, 0, 0), p);
    GOLight* l = Light(GOLightBC::kLightFlag_Directional, BUVector3(-10, 10, 0), 100, 1, 0.5f,
                       BUVector3(1, -1, 0));
    mgr.AddLight(l);
    GR3dObjShadowCasterInfos* infos = GR3dObjShadowsMgrBC::GetCasterInfos(o);
    mgr.SetupShadowMatrices(o, infos, nullptr);
    // The ray runs along the light's axis (1, -1, 0) / sqrt 2 and meets y = -1 at distance
    // sqrt 2: w = 0.5 x 1.414 = 0.707, so the direction stays the light's own.
    BUVector3 expected(1, -1, 0);
    expected.Normalize();
    const BUVector3 z = SmZ(*infos);
    EXPECT_NEAR(z.x, expected.x, 1e-4f);
    EXPECT_NEAR(z.y, expected.y, 1e-4f);
    // Without the ground nothing is hit: the same.
    float f;
    BUVector3 hp, hn;
    EXPECT_TRUE(world.Raycast().CastSegmentVsLevel(BUVector3(0, 0, 0), BUVector3(0, -3, 0), f, hp, hn));
    EXPECT_FALSE(world.Raycast().CastSegmentVsLevel(BUVector3(0, 0, 0), BUVector3(0, -0.5f, 0), f, hp, hn));
    EXPECT_FALSE(world.Raycast().CastSegmentVsLevel(BUVector3(0, 0, 0), BUVector3(0, 3, 0), f, hp, hn));
}

TEST_F(GRShadowsMgrTest, CastersAreFilteredAndGrouped) {
    GR3dObjShadowsMgrImp mgr;
    struct Case {
        const char* name;
        void (*change)(GO3dObj*, GOShadowSourceParams&, float& camDistance);
        bool casts;
    };
    const Case cases[] = {
        {"plain", [](GO3dObj*, GOShadowSourceParams&, float&) {}, true},
        {"projection depth 0", [](GO3dObj*, GOShadowSourceParams& p, float&) { p.afValues[7] = 0.0f; }, false},
        {"not casting", [](GO3dObj*, GOShadowSourceParams& p, float&) { p.uiFlags = 0; }, false},
        {"beyond the maximum distance", [](GO3dObj*, GOShadowSourceParams&, float& d) { d = 40.0f; }, false},
        {"just inside the maximum distance", [](GO3dObj*, GOShadowSourceParams&, float& d) { d = 39.9f; }, true},
        {"dying", [](GO3dObj* o, GOShadowSourceParams&, float&) { o->AddFlags(kGOFlag_Dying); }, false},
        {"a forbidding 3D flag", [](GO3dObj* o, GOShadowSourceParams&, float&) { o->Add3dFlags(0x100000); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GOShadowSourceParams p = Params();
        float d = 5.0f;
        GO3dObj* o = Caster(BUVector3(0, 0, 0), p);
        c.change(o, p, d);
        o->SetShadowSourceParams(p);
        o->SetClipState(1, d, true);
        std::vector<GO3dObj*> out;
        const std::vector<GRObjClipResult> r = Results({o});
        mgr.ProcessVisible3dObjShadow(r.data(), 1, out);
        EXPECT_EQ(out.size(), c.casts ? 1u : 0u);
        EXPECT_EQ((o->Get3dFlags() & GR3dObjShadowsMgrBC::k3dFlag_NoOwnShadow) == 0, c.casts);
    }

    // Grouping: A and B close with radius 1, C far, D close but with radius 0.
    GOShadowSourceParams g = Params();
    g.afValues[3] = 1.0f;
    GOShadowSourceParams alone = Params();
    GO3dObj* a = Caster(BUVector3(0, 0, 0), g);
    GO3dObj* b = Caster(BUVector3(0.5f, 0, 0), g);
    GO3dObj* c = Caster(BUVector3(10, 0, 0), g);
    GO3dObj* d = Caster(BUVector3(0.2f, 0, 0), alone);
    std::vector<GO3dObj*> out;
    const std::vector<GRObjClipResult> r = Results({a, b, c, d});
    mgr.ProcessVisible3dObjShadow(r.data(), 4, out);
    ASSERT_EQ(out.size(), 4u);
    const uint32_t G = GR3dObjShadowsMgrBC::k3dFlag_Grouped, N = GR3dObjShadowsMgrBC::k3dFlag_NoOwnShadow;
    EXPECT_EQ(a->Get3dFlags() & (G | N), G);
    EXPECT_EQ(b->Get3dFlags() & (G | N), G | N);
    EXPECT_EQ(c->Get3dFlags() & (G | N), G);
    EXPECT_EQ(d->Get3dFlags() & (G | N), 0u);
    EXPECT_EQ(a->GetShadowGroupNext(), b);
    EXPECT_EQ(c->GetShadowGroupNext(), nullptr);

    // A group stops at 24: of 25 casters in one place the last leads its own.
    std::vector<GO3dObj*> crowd;
    for (int i = 0; i < 25; ++i) crowd.push_back(Caster(BUVector3(0.01f * float(i), 0, 0), g));
    const std::vector<GRObjClipResult> rc = Results(crowd);
    mgr.ProcessVisible3dObjShadow(rc.data(), 25, out);
    unsigned members = 0;
    for (GO3dObj* m = crowd[0]; m; m = m->GetShadowGroupNext()) ++members;
    EXPECT_EQ(members, 24u);
    EXPECT_EQ(crowd[24]->Get3dFlags() & (G | N), G);
}

TEST_F(GRShadowsMgrTest, BlendValueOverDistanceAndFrames) {
    GR3dObjShadowsMgrImp mgr;
    GO3dObj* blob = Caster(BUVector3(0, 0, 0), Params(0x1));
    GO3dObj* rendered = Caster(BUVector3(0, 0, 0), Params(0x41));
    GO3dObj* fading = Caster(BUVector3(0, 0, 0), Params(0x61));
    struct Step {
        uint32_t frame;
        float distance;
        float blob, rendered, fading;
    };
    // Real frame time 0.1 s: a fade moves 0.2 a frame. LOD fade distance 10.
    const Step steps[] = {
        {10, 5, 0, 1, 1.0f},      // first near frame: shown at once
        {11, 5, 0, 1, 1.0f},
        {12, 15, 0, 1, 0.95f},    // goes far: fades out from 0.95
        {13, 15, 0, 1, 0.75f},
        {14, 15, 0, 1, 0.55f},
        {15, 5, 0, 1, 0.35f},     // near again while fading out: the fade-out goes on
        {16, 5, 0, 1, 0.15f},
        {17, 5, 0, 1, 0.05f},     // faded out, near: fades in from 0.05
        {18, 5, 0, 1, 0.25f},
        {30, 15, 0, 0, 0.0f},     // a gap: the record restarts hidden
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.frame);
        GRShadowFrameInfo f;
        f.uiEngineFrame = s.frame;
        f.fRealFrameTime = 0.1f;
        mgr.SetFrameInfo(f);
        for (GO3dObj* o : {blob, rendered, fading}) {
            o->SetClipState(1, s.distance, true);
            mgr.ProcessShadowLOD(o, 0);
        }
        EXPECT_EQ(blob->ShadowCasterInfos()->mfBlend, 0.0f);
        EXPECT_EQ(rendered->ShadowCasterInfos()->mfBlend, 1.0f);
        EXPECT_NEAR(fading->ShadowCasterInfos()->mfBlend, s.fading, 1e-5f);
    }
}

TEST_F(GRShadowsMgrTest, FadeAndTextureLODTables) {
    const GOShadowSourceParams p = Params();
    const struct {
        float d, fade;
        unsigned lod;
    } rows[] = {{0, 1, 0}, {5, 1, 0}, {5.01f, 1, 1}, {10, 1, 1}, {20, 1, 2}, {25, 0.75f, 3},
                {30, 0.5f, 3}, {30.5f, 0.475f, 4}, {40, 0, 4}, {FLT_MAX, 0, 4}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.d);
        EXPECT_NEAR(GR3dObjShadowsMgrBC::DistanceFade(p, r.d), r.fade, 1e-5f);
        EXPECT_EQ(GR3dObjShadowsMgrBC::TextureLODForDistance(p, r.d), r.lod);
    }
}

// Each camera's visible shadow objects for SetupFrame.
std::vector<GRObjClipResult> gSmVisible[2];
GRCamera* gSmCameras[2];
const GRObjClipResult* SmVisible(GRCamera* camera, uint32_t* count) {
    const int i = camera == gSmCameras[0] ? 0 : 1;
    *count = uint32_t(gSmVisible[i].size() - 1);
    return gSmVisible[i].data();
}

TEST_F(GRShadowsMgrTest, OneTextureLODPerCasterAndFrame) {
    GR3dObjShadowsMgrImp mgr;
    mgr.SetTextureDrawing(false);
    GRMainCamera left, lower;
    left.muiRenderIdx = 0;
    lower.muiRenderIdx = 1;
    gSmCameras[0] = &left;
    gSmCameras[1] = &lower;
    GO3dObj* near = Caster(BUVector3(0, 0, 0), Params(0x41), 4.0f);
    GO3dObj* far = Caster(BUVector3(5, 0, 0), Params(0x41), 35.0f);
    GO3dObj* blobOnly = Caster(BUVector3(-5, 0, 0), Params(0x1), 4.0f);
    gSmVisible[0] = Results({near, far, blobOnly});
    gSmVisible[1] = Results({near});
    GRShadowFrameInfo f;
    f.uiEngineFrame = 100;
    f.uiRenderFrame = 100;
    mgr.SetFrameInfo(f);
    GRCamera* cams[2] = {&left, &lower};
    mgr.SetupFrame(cams, 2, nullptr, SmVisible);
    const GR3dObjShadowsMgrImp::FrameStats& s = mgr.GetFrameStats();
    EXPECT_EQ(s.uiCasters, 4u);  // three for the first camera, one for the second
    EXPECT_EQ(s.uiRendered, 2u);  // the near caster once although both cameras show it
    EXPECT_EQ(s.uiTexLODCounts[0], 1u);
    EXPECT_EQ(s.uiTexLODCounts[4], 1u);
    EXPECT_EQ(near->ShadowCasterInfos()->mucTexLOD, 0u);
    EXPECT_EQ(far->ShadowCasterInfos()->mucTexLOD, 4u);
    EXPECT_EQ(blobOnly->ShadowCasterInfos()->mpRenderedTexture, nullptr);
    EXPECT_EQ(mgr.GetPoolCount(0, 0), 1u);
    EXPECT_EQ(mgr.GetPoolCount(0, 4), 1u);
    ASSERT_NE(mgr.FindCameraList(&lower), nullptr);
    EXPECT_EQ(mgr.FindCameraList(&lower)->uiRenderIndex, 1u);
    // The distance fade scales the intensity per render index: 35 lies a quarter before 40.
    EXPECT_NEAR(far->ShadowCasterInfos()->mafIntensity[0], 0.8f * 0.25f, 1e-5f);
}

class GRReceiverSetupTest : public CmdBufferTest {};

TEST_F(GRReceiverSetupTest, ModesStagesAndBlend) {
    Begin();
    GRCmdCache& c = GRCmdBufferMgr::mspActiveCmdBuffer->GetCache();
    GOShadowSourceParams p;
    p.afValues[6] = 1.0f;
    p.afValues[7] = 4.0f;
    GR3dObjShadowCasterInfos r;
    r.mViewProj.SetIdentity();
    r.mafIntensity[0] = 0.5f;
    CMTextureHeader3DS rendered;
    rendered.uiWidth = rendered.uiHeight = 64;
    rendered.uiLevels = 1;
    r.mpRenderedTexture = &rendered;
    r.muiRenderedTextureAddr = 0x20001000u;
    // Rendered only: no blob needed; two stages, added with alpha blend.
    r.mfBlend = 1.0f;
    ASSERT_TRUE(GRRenderProjShadow::BeginReceiver(&p, &r, 0));
    EXPECT_EQ(GRRenderProjShadow::GetCombinerCount(), 2u);
    EXPECT_EQ(c.muiCombSrc[0][0], 14);
    EXPECT_EQ(c.muiCombSrc[0][3], 5);
    EXPECT_EQ(c.muiCombOperand[0][3], 2);
    EXPECT_EQ(c.muiCombConst[0], 127u);
    EXPECT_EQ(c.muiCombSrc[1][4], 4);  // the ramp
    EXPECT_EQ(c.muiCombMode[1][1], 1);
    EXPECT_EQ(c.muiBlendSrc[0], 6);
    EXPECT_EQ(c.muiBlendDst[0], 7);
    EXPECT_EQ(c.muiTexWidth[2], 64);  // unit 2
    GRRenderProjShadow::EndReceiver();
    EXPECT_EQ(GRRenderProjShadow::GetCombinerCount(), 0u);
    EXPECT_EQ(c.muiCombSrc[1][4], 4);  // source 1 is left as it was
    EXPECT_EQ(c.muiCombSrc[1][3], 15);
    EXPECT_EQ(c.muiCombMode[1][1], 0);
    // A blend needing the blob without one (handle -1): nothing drawn, nothing held.
    for (float t : {0.0f, 0.5f}) {
        SCOPED_TRACE(t);
        r.mfBlend = t;
        EXPECT_FALSE(GRRenderProjShadow::BeginReceiver(&p, &r, 0));
        EXPECT_EQ(GRRenderProjShadow::smpRezTex, nullptr);
    }
    // A caster whose texture could not be made this frame is skipped.
    r.mfBlend = 1.0f;
    r.mpRenderedTexture = nullptr;
    EXPECT_FALSE(GRRenderProjShadow::BeginReceiver(&p, &r, 0));
}

}  // namespace

namespace {

// Blob modes with a loaded blob texture: stage tables, the blob colour source by format, the
// blend of blob-only shadows, the reference held until EndReceiver.
TEST_F(GRShadowsMgrTest, ReceiverBlobModes) {
    const bool ownMgr = gpCmdBufferMgrPtr == nullptr;
    if (ownMgr) gpCmdBufferMgrPtr = new (guiCmdBufferMgrBuf) GRCmdBufferMgr();
    GRCmdBuffer* b = gpCmdBufferMgrPtr->CreateCmdBuffer(0x3FC00, 512, true);
    b->BeginRecording();
    GRCmdBufferMgr::mspActiveCmdBuffer = b;
    GRCmdCache& c = b->GetCache();
    RZTexture* alpha = tools::LoadShadowBlobTexture(mpScene, "BlobA8", tools::kTex_A8);
    RZTexture* colour = tools::LoadShadowBlobTexture(mpScene, "BlobRGBA", tools::kTex_RGBA8);
    ASSERT_TRUE(alpha && colour);
    CMTextureHeader3DS rendered;
    rendered.uiWidth = rendered.uiHeight = 32;
    rendered.uiLevels = 1;
    struct Case {
        const char* name;
        RZTexture* blob;
        uint32_t flags;
        float t;
        unsigned stages;
        uint8_t colourSource, blendDst;
        bool unit2;
    };
    const Case cases[] = {
        {"blob A8, added", alpha, 0x1, 0.0f, 2, 14, 1, false},
        {"blob RGBA, added", colour, 0x1, 0.0f, 2, 3, 1, false},
        {"blob with alpha blend", alpha, 0x101, 0.0f, 2, 14, 7, false},
        {"mix", alpha, 0x1, 0.25f, 4, 14, 7, true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        GOShadowSourceParams p;
        p.uiFlags = k.flags;
        p.hTexture = k.blob->GetHandle();
        p.afValues[7] = 2.0f;
        GR3dObjShadowCasterInfos r;
        r.mViewProj.SetIdentity();
        r.mafIntensity[1] = 1.0f;
        r.mfBlend = k.t;
        r.mpRenderedTexture = &rendered;
        r.muiRenderedTextureAddr = 0x20002000u;
        c.muiTexWidth[2] = 16;
        const int before = k.blob->GetRefCount();
        ASSERT_TRUE(GRRenderProjShadow::BeginReceiver(&p, &r, 1));
        EXPECT_EQ(k.blob->GetRefCount(), before + 1);
        EXPECT_EQ(GRRenderProjShadow::GetCombinerCount(), k.stages);
        EXPECT_EQ(c.muiCombSrc[0][0], k.colourSource);
        EXPECT_EQ(c.muiCombConst[0], 255u);
        EXPECT_EQ(c.muiBlendDst[0], k.blendDst);
        EXPECT_EQ(c.muiTexWidth[2] == 32, k.unit2);
        if (k.stages == 4) {
            EXPECT_EQ(c.muiCombMode[1][0], 4);
            EXPECT_EQ(c.muiCombConst[1], 191u);  // (1 - t) x 255
            EXPECT_EQ(c.muiCombSrc[2][0], 15);
        }
        // The last stage fades with the ramp.
        EXPECT_EQ(c.muiCombSrc[k.stages - 1][4], 4);
        GRRenderProjShadow::EndReceiver();
        EXPECT_EQ(k.blob->GetRefCount(), before);
        EXPECT_EQ(GRRenderProjShadow::smpRezTex, nullptr);
        for (unsigned s = 1; s < k.stages; ++s) {
            EXPECT_EQ(c.muiCombSrc[s][0], 15);
            EXPECT_EQ(c.muiCombMode[s][0], 0);
        }
    }
    alpha->Release();
    colour->Release();
    GRCmdBufferMgr::mspActiveCmdBuffer = nullptr;
    gpCmdBufferMgrPtr->DestroyCmdBuffer(b);
    if (ownMgr) {
        gpCmdBufferMgrPtr->~GRCmdBufferMgr();
        gpCmdBufferMgrPtr = nullptr;
    }
}

}  // namespace
