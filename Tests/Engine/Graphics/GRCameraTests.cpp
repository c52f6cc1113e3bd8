// Render cameras: stereo model, view matrix filter, clip planes, the factory, texture camera
// viewports and the camera manager's slots, sort order and release queue.
#include <gtest/gtest.h>

#include <cmath>

#include "Engine/GameObj/GOCamera.h"
#include "Engine/Graphics/3ds/GRMainCamera.h"
#include "Engine/Graphics/3ds/GRStereoCamera.h"
#include "Engine/Graphics/GRCameraMgr.h"
#include "Engine/Graphics/GRClippingMgrBC.h"
#include "Engine/Graphics/GRGraphicsMgrBase.h"
#include "Engine/Graphics/GRTexture.h"

namespace {

// Column-form projection of a world point: normalised device x and y.
void Project(const BUMatrix& proj, const BUMatrix& view, const BUVector3& p, float& x, float& y) {
    // Both matrices are read as m[row][column] with the translation in column 3. A matrix from
    // Placed keeps its translation in row 3, so it cannot be passed here without transposing it
    // first.
    float v[4], c[4];
    const float in[4] = {p.x, p.y, p.z, 1.0f};
    for (int i = 0; i < 4; ++i) v[i] = view.m[i][0] * in[0] + view.m[i][1] * in[1] + view.m[i][2] * in[2] + view.m[i][3];
    for (int i = 0; i < 4; ++i) c[i] = proj.m[i][0] * v[0] + proj.m[i][1] * v[1] + proj.m[i][2] * v[2] + proj.m[i][3] * v[3];
    // The divide needs c[3] to be non-zero, so the point must not lie in the plane of the eye.
    // Nothing is clipped, which is why a test may project a point far behind the far plane.
    x = c[0] / c[3];
    y = c[1] / c[3];
}

// Runs one complete stereo calculation in its constructor: base camera and frustum first, then the
// parallax limit, and CalculateMatrices last because it turns them into the four matrices. The
// camera is kept as a member so that tests can still ask it for the resulting parallax.
struct StereoRig {
    GRStereoCamera s;
    BUMatrix lp, lv, rp, rv;
    StereoRig(float limit, float depth, float factor) {
        BUMatrix base;
        for (auto& row : base.m)
            for (float& f : row) f = 0.0f;
        // Perspective terms for near 1 and far 100, looking down -z. With w = -z, depth z = -1
        // gives (-100 + 100) / 99 = 0, and z = -100 gives (-10000 + 100) / 99 / 100 = -1.
        base.m[0][0] = 1.5f;
        base.m[1][1] = 0.9f;
        base.m[2][2] = 100.0f / 99.0f;
        base.m[2][3] = 100.0f / 99.0f;
        base.m[3][2] = -1.0f;
        s.Initialize();
        s.SetBaseCamera(BUVector3(1, 2, 3), BUVector3(0, 0, -1), BUVector3(0, 1, 0), BUVector3(1, 0, 0));
        s.SetBaseFrustum(base);
        s.SetLimitParallax(limit);
        s.CalculateMatrices(lp, lv, rp, rv, depth, factor);
    }
};

// Exact comparison without a tolerance. It suits matrices that should come from the same
// arithmetic; results reached by different routes need EXPECT_NEAR.
bool Same(const BUMatrix& a, const BUMatrix& b) {
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            if (a.m[i][j] != b.m[i][j]) return false;
    return true;
}

TEST(GRStereo, FactorZeroGivesIdenticalEyes) {
    // With factor 0 the limit of 5 is multiplied away, so both eyes must fall back to the very
    // same matrices and not merely to close ones.
    StereoRig r(5.0f, 4.0f, 0.0f);
    EXPECT_TRUE(Same(r.lv, r.rv));
    EXPECT_TRUE(Same(r.lp, r.rp));
    EXPECT_EQ(r.s.GetMaxParallax(), 0.0f);
}

TEST(GRStereo, ZeroParallaxAtDepthLevelSymmetryAndLimitAtInfinity) {
    struct Case {
        float limit, depth, factor;
    };
    const Case cases[] = {{5.0f, 4.0f, 1.0f}, {10.0f, 2.0f, 0.5f}, {1.0f, 20.0f, 0.25f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.depth);
        StereoRig r(c.limit, c.depth, c.factor);
        // The parallax is in normalised device units, where the screen spans 2 from -1 to 1. Limit
        // 5 at factor 1 gives 0.1, which is 5 percent of that span; limit 1 at factor 0.25 gives
        // 0.005.
        EXPECT_FLOAT_EQ(r.s.GetMaxParallax(), c.limit * c.factor * 0.02f);
        // Forward is +x from (1, 2, 3): a point at the depth level, off the centre line.
        float lx, ly, rx, ry;
        Project(r.lp, r.lv, BUVector3(1 + c.depth, 2.3f, 3.4f), lx, ly);
        Project(r.rp, r.rv, BUVector3(1 + c.depth, 2.3f, 3.4f), rx, ry);
        // The eyes are separated along projected y, not x, so y carries the parallax and x has to
        // agree at every depth.
        EXPECT_NEAR(ly, ry, 1e-5f) << "no parallax at the depth level";
        EXPECT_NEAR(lx, rx, 1e-5f);
        // On the centre line the two eyes mirror each other.
        Project(r.lp, r.lv, BUVector3(1 + 3 * c.depth, 2, 3), lx, ly);
        Project(r.rp, r.rv, BUVector3(1 + 3 * c.depth, 2, 3), rx, ry);
        EXPECT_NEAR(ly, -ry, 1e-5f);
        // Without this, two eyes that both project to 0 would pass the mirror check above.
        EXPECT_NE(ly, 0.0f);
        // A distance of 1e6 stands for infinity. For parallel eyes the parallax is the maximum
        // times (1 - depth / distance), so even at depth 20 the shortfall is a factor of 0.00002,
        // well inside the tolerance.
        Project(r.lp, r.lv, BUVector3(1e6f, 2, 3), lx, ly);
        Project(r.rp, r.rv, BUVector3(1e6f, 2, 3), rx, ry);
        EXPECT_NEAR(std::fabs(ry - ly), r.s.GetMaxParallax(), 1e-4f) << "parallax at infinity";
    }
}

// Builds an unrotated camera matrix in row form, with the position in row 3. This is the layout
// SetViewMatrix is given and mCameraMatrix is read in.
BUMatrix Placed(const BUVector3& pos) {
    BUMatrix m;
    m.SetIdentity();
    m.SetRow(3, pos);
    return m;
}

TEST(GRCameraModel, SmallMovementsLeaveTheMatrixStill) {
    GRCameraBC c;
    // Seeds the reference position; the calls passing false below are the ones that exercise the
    // filter.
    c.SetViewMatrix(Placed(BUVector3(1, 2, 3)), true);
    c.SetViewMatrix(Placed(BUVector3(1.00004f, 2.00004f, 3.0f)), false);
    EXPECT_EQ(c.mCameraMatrix.m[3][0], 1.0f) << "0.00008 in total is below the filter";
    // The movement is measured from the last accepted matrix, not from the last one offered.
    // Against (1, 2, 3) the total is 0.00008 + 0.00004 = 0.00012, which passes. Had the rejected
    // matrix been remembered, the step would be only 0.00004 and slow drift would never get
    // through.
    c.SetViewMatrix(Placed(BUVector3(1.00008f, 2.00004f, 3.0f)), false);
    EXPECT_EQ(c.mCameraMatrix.m[3][0], 1.00008f);
}

TEST(GRCameraModel, PerspectiveAndOrthoPlanes) {
    GRCameraBC c;
    c.SetViewMatrix(Placed(BUVector3(0, 0, 0)), true);
    // A 90 degree field of view with aspect 1 makes the half width equal to the depth. At z = 10
    // the sides are at 10, so x = 9 is inside and x = 11 outside.
    c.SetPerspectiveProjection(1.5707964f, 1.0f, 1.0f, 50.0f);
    EXPECT_EQ(c.muiPlaneCount, 6u);
    EXPECT_TRUE(c.muiFlags & GRCameraBC::kFlag_Perspective);
    struct Case {
        BUVector3 p;
        bool inside;
    };
    const Case persp[] = {{{0, 0, 10}, true}, {{0, 0, 0.5f}, false}, {{0, 0, 51}, false}, {{9, 0, 10}, true},
                          {{11, 0, 10}, false}, {{0, -11, 10}, false}, {{0, 0, -5}, false}};
    // Plane normals point out of the volume: a positive distance to any plane means outside, and a
    // point exactly on a plane counts as inside. The camera is captured by reference, so the same
    // lambda tests the new planes after SetOrtho.
    auto inside = [&](const BUVector3& p) {
        for (uint32_t i = 0; i < c.muiPlaneCount; ++i)
            if (c.maPlanes[i].normal.Dot(p) + c.maPlanes[i].d > 0.0f) return false;
        return true;
    };
    for (const Case& k : persp) EXPECT_EQ(inside(k.p), k.inside) << k.p.x << " " << k.p.y << " " << k.p.z;
    // The volume is centred on the view axis and does not start at the rectangle's corner: size 4
    // by 2 reaches from -2 to 2 and from -1 to 1. That is why (-1.9, -0.9) is inside and x = 2.1
    // is not.
    c.SetOrtho(BURect(0, 0, 4, 2), 1.0f, 10.0f);
    EXPECT_FALSE(c.muiFlags & GRCameraBC::kFlag_Perspective);
    const Case ortho[] = {{{1.9f, 0.9f, 5}, true}, {{2.1f, 0, 5}, false}, {{0, -1.1f, 5}, false},
                          {{0, 0, 0.9f}, false}, {{0, 0, 10.1f}, false}, {{-1.9f, -0.9f, 9.9f}, true}};
    for (const Case& k : ortho) EXPECT_EQ(inside(k.p), k.inside) << k.p.x << " " << k.p.y << " " << k.p.z;
}

TEST(GRCameraModel, StereoSidePlanesFromMonoEyesEqualMonoPlanes) {
    GRMainCamera cam;
    BUMatrix m = Placed(BUVector3(3, 1, -2));
    m.SetYawPitchRoll(0.4f, 0.1f, 0.0f);
    cam.SetViewMatrix(m, true);
    cam.SetPerspectiveProjection(1.0f, 1.6666666f, 0.5f, 80.0f);
    cam.SetupNormalMatrices();
    BUMatrix clip;
    // Projection times view, written to the first argument. Passing this one matrix for both eyes
    // below removes the eye separation, so the stereo route has to reproduce the mono result.
    cam.mLeftProj.Multiply(clip, cam.mLeftView);
    BUPlane mono[6], stereo[6];
    GRCameraBC::ComputeClipPlane(&cam.mCameraMatrix, &cam.mProjection, mono, false, nullptr, nullptr);
    GRCameraBC::ComputeClipPlane(&cam.mCameraMatrix, &cam.mProjection, stereo, true, &clip, &clip);
    // Only planes 2 and 3 are compared, the side planes. Their d gets a wider tolerance than the
    // unit-sized normal components.
    for (int i = 2; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(mono[i].normal.x, stereo[i].normal.x, 1e-4f);
        EXPECT_NEAR(mono[i].normal.y, stereo[i].normal.y, 1e-4f);
        EXPECT_NEAR(mono[i].normal.z, stereo[i].normal.z, 1e-4f);
        EXPECT_NEAR(mono[i].d, stereo[i].d, 1e-3f);
    }
}

// An object's address may be used in its own initialiser, so each texture serves as its own
// non-null data pointer. gNoData passes null to get the case without data.
GRTexture gTexture(64, 64, &gTexture);
GRTexture gNotATarget(64, 64, &gNotATarget);
GRTexture gNoData(64, 64, nullptr);
int giReleased = 0;
// Handle 7 the render-target texture, 8 one in another format, 9 one without data.
void* Resolve(unsigned handle) {
    switch (handle) {
        case 7: return &gTexture;
        case 8: return &gNotATarget;
        case 9: return &gNoData;
        default: return nullptr;
    }
}

TEST(GRCameraFactoryTests, TypesAndTextureViewports) {
    // The factory answers these types with null, so a caller has to check the result before using
    // it.
    for (uint8_t t : {1, 2, 4, 5, 6}) EXPECT_EQ(GRCameraFactory::CreateCamera(CameraTypes_e(t), 0, nullptr), nullptr);
    GRCameraBC* main = GRCameraFactory::CreateCamera(kCameraType_Main, 0, nullptr);
    ASSERT_NE(main, nullptr);
    EXPECT_EQ(main->mucType, kCameraType_Main);
    delete main;
    // gNotATarget is deliberately left unmarked. Handle 8 is then turned down for what the texture
    // is, and handle 9 only for its absent data.
    gTexture.SetRenderTarget(true);
    gNoData.SetRenderTarget(true);
    // The three hooks are static and outlive this test, so they are set back to null at the end.
    GRCameraFactory::spfnResolveTexture = Resolve;
    GRCameraFactory::spfnGetTexture = [](void* r) { return static_cast<GRTexture*>(r); };
    GRCameraFactory::spfnReleaseTexture = [](void*) { ++giReleased; };
    giReleased = 0;
    // width is expected straight after construction and atView after ViewBegin. The minimum of 8
    // and the clamp to the texture's size apply at construction, while rounding up to a multiple
    // of 8 happens only in ViewBegin: 33 stays 33 and then becomes 40.
    struct Case {
        float scale;
        float width, atView;
    };
    // The upper screen is 400 wide: 5 pixels become 8, 100 stay within 64, 33 round up to 40.
    const Case cases[] = {{5.0f / 400, 8, 8}, {100.0f / 400, 64, 64}, {33.0f / 400, 33, 40}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        const BURect rect(0, 0, c.scale, 1.0f);
        auto* t = static_cast<GRTextureCamera*>(GRCameraFactory::CreateCamera(kCameraType_Texture, 7, &rect));
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->GetTexture(), &gTexture);
        EXPECT_FLOAT_EQ(t->mViewport.width, c.width);
        EXPECT_FLOAT_EQ(t->mViewport.height, 64.0f);
        t->ViewBegin();
        EXPECT_FLOAT_EQ(t->mViewport.width, c.atView);
        gTexture.SetSize(128, 32);  // as a copy would
        // The counter runs on through the loop, so each round compares against its own starting
        // value.
        const int released = giReleased;
        delete t;
        EXPECT_EQ(gTexture.GetWidth(), 64) << "the texture gets its size back";
        EXPECT_EQ(giReleased, released + 1) << "and its reference";
    }
    struct NoTexture {
        const char* name;
        unsigned handle;
        // A texture that was resolved but then turned down holds a reference which must be
        // returned at once. Handle 3 resolves to null, so there is nothing to return.
        int released;  // references given back at construction
    };
    const NoTexture none[] = {{"no such resource", 3, 0}, {"not a render target", 8, 1}, {"no data", 9, 1}};
    for (const NoTexture& n : none) {
        SCOPED_TRACE(n.name);
        giReleased = 0;
        // An unusable texture does not make creation fail: the caller gets a camera whose
        // GetTexture is null, and with no rectangle given it covers the full screen width.
        auto* cam = static_cast<GRTextureCamera*>(GRCameraFactory::CreateCamera(kCameraType_Texture, n.handle, nullptr));
        ASSERT_NE(cam, nullptr);
        EXPECT_EQ(cam->GetTexture(), nullptr);
        EXPECT_EQ(giReleased, n.released);
        EXPECT_FLOAT_EQ(cam->mViewport.width, 400.0f) << "no clamping without a texture";
        delete cam;
        EXPECT_EQ(giReleased, n.released) << "nothing more to give back";
    }
    GRCameraFactory::spfnResolveTexture = nullptr;
    GRCameraFactory::spfnGetTexture = nullptr;
    GRCameraFactory::spfnReleaseTexture = nullptr;
}

TEST(GRCameraMgrTests, SlotsHandlesAndTypeZeroNeverReplaces) {
    GRCameraMgr mgr;
    const uint32_t h0 = mgr.AllocCam(0, kCameraType_Main, 0, nullptr);
    ASSERT_NE(h0, GRCameraMgr::kNoHandle);
    EXPECT_EQ(mgr.AllocCam(0, kCameraType_Main, 0, nullptr), GRCameraMgr::kNoHandle);
    EXPECT_EQ(mgr.AllocCam(16, kCameraType_Main, 0, nullptr), GRCameraMgr::kNoHandle);
    // Passing kNoHandle as the slot leaves the choice of slot to the manager.
    const uint32_t ht = mgr.AllocCam(GRCameraMgr::kNoHandle, kCameraType_Texture, 0, nullptr);
    EXPECT_EQ(mgr.GetCamera(ht)->muiSlot, 1u) << "a texture camera takes slot 1 first";
    EXPECT_EQ(mgr.AllocCam(1, kCameraType_Main, 0, nullptr), GRCameraMgr::kNoHandle)
        << "type 0 does not overwrite the texture camera in slot 1";
    EXPECT_EQ(mgr.GetRenderCamIdx(ht), 1u);
    // The handle stops resolving immediately, although the camera object itself waits in the
    // release queue.
    mgr.FreeCam(h0);
    EXPECT_EQ(mgr.GetCamera(h0), nullptr);
    // The slot can be reused at once. The low 16 bits of the handle hold a serial that goes up by
    // one, so the stale h0 cannot be mistaken for the new camera in slot 0.
    const uint32_t again = mgr.AllocCam(0, kCameraType_Main, 0, nullptr);
    EXPECT_EQ(again & 0xFFFF, (h0 & 0xFFFF) + 1) << "the slot's serial grew";
    mgr.FreeCam(again);
    mgr.FreeCam(ht);
    // Empties the release queue right away instead of waiting for the updates to age it.
    mgr.FreeCameras(true);
    EXPECT_EQ(mgr.GetReleasedCount(), 0u);
}

TEST(GRCameraMgrTests, ReleasedCamerasGoOnTheSixthUpdateAndNoneIsLost) {
    GRCameraMgr mgr;
    // 30 releases in one frame: more than the 24 places of the queue.
    for (int i = 0; i < 30; ++i) mgr.FreeCam(mgr.AllocCam(2, kCameraType_Main, 0, nullptr));
    EXPECT_EQ(mgr.GetReleasedCount(), 30u);
    // Taken after the frees and before the updates: destroying the queued cameras must not change
    // the number of clip cameras.
    const uint32_t clipCams = gpClippingMgrPtr->GetClipCamCount();
    for (int u = 1; u <= 5; ++u) {
        mgr.UpdateCameras();
        EXPECT_EQ(mgr.GetReleasedCount(), 30u) << "update " << u;
    }
    mgr.UpdateCameras();
    EXPECT_EQ(mgr.GetReleasedCount(), 0u);
    EXPECT_EQ(gpClippingMgrPtr->GetClipCamCount(), clipCams);
}

TEST(GRCameraMgrTests, TexturesBeforeMainCamerasChildrenFirst) {
    GRCameraMgr mgr;
    const uint32_t m0 = mgr.AllocCam(0, kCameraType_Main, 0, nullptr);
    const uint32_t m1 = mgr.AllocCam(1, kCameraType_Main, 0, nullptr);
    // Slot 1 is already taken here, so the texture camera has to settle elsewhere, and the main
    // camera in slot 1 survives.
    const uint32_t t2 = mgr.AllocCam(GRCameraMgr::kNoHandle, kCameraType_Texture, 0, nullptr);
    const uint32_t c3 = mgr.AllocCam(3, kCameraType_Main, 0, nullptr);
    for (uint32_t h : {m0, m1, t2, c3}) mgr.GetCamera(h)->muiFlags |= GRCameraBC::kFlag_Active;
    // Camera in slot 3 is a child of the main camera in slot 1.
    GRCamera* parent = mgr.GetCamera(m1);
    GRCamera* child = mgr.GetCamera(c3);
    // The link is made in both directions by hand. Sorting and freeing both reach the child
    // through its parent.
    parent->mpFirstChild = child;
    child->mpParent = parent;
    child->mucType = kCameraType_HUD;  // children are not filtered by type
    mgr.SortCameras();
    // Four entries for four cameras: the child appears once, through its parent, and not a second
    // time for its own slot. The assertion stops the test before the list is indexed.
    ASSERT_EQ(mgr.GetDrawCount(0), 4u);
    GRCamera** list = mgr.GetDrawList(0);
    EXPECT_EQ(list[0], mgr.GetCamera(t2));
    EXPECT_EQ(list[1], mgr.GetCamera(m0));
    EXPECT_EQ(list[2], child);
    EXPECT_EQ(list[3], parent);
    // Frees the child as well, so c3 needs no FreeCam of its own below.
    mgr.FreeCam(m1);
    EXPECT_EQ(mgr.GetCamera(c3), nullptr) << "children are freed with their parent";
    mgr.FreeCam(m0);
    mgr.FreeCam(t2);
    mgr.FreeCameras(true);
}

}  // namespace

namespace {

TEST(GRCameraMgrTests, RenderCameraFollowsItsGameCamera) {
    GOCamera::StaticInit();
    GRCameraMgr mgr;
    GRCameraMgr* saved = gpCameraMgrPtr;
    // The game cameras find their manager through this global, in their destructors too. They live
    // in an inner block so that they are gone before the pointer is put back and mgr ends.
    gpCameraMgrPtr = &mgr;
    {
        GOCamera a(1), b(2), c(3);
        for (GOCamera* g : {&a, &b, &c}) g->AddFlags(kGOFlag_Running);
        a.GetFrame().mMatrix.SetRow(3, BUVector3(0, 0, -10));
        mgr.SetRenderCam(&a, 0);
        GRCamera* cam = mgr.FindGRCamera(&a, kCameraType_Any);
        ASSERT_NE(cam, nullptr);
        EXPECT_EQ(mgr.GetRenderCamIdx(cam->muiHandle), 0u);
        EXPECT_TRUE(cam->muiFlags & GRCameraBC::kFlag_Active);
        // The game camera's position, the clip planes and the draw lists are checked only after
        // this call, which carries them over to the render camera.
        mgr.UpdateCameras();
        EXPECT_EQ(cam->mvPosition.z, -10.0f);
        EXPECT_EQ(cam->muiPlaneCount, 6u);
        ASSERT_EQ(mgr.GetDrawCount(0), 1u);
        EXPECT_EQ(mgr.GetDrawList(0)[0], cam);
        EXPECT_EQ(mgr.GetDrawCount(1), 0u);
        // The mask bit is the index of the clip camera, looked up through its handle, and not the
        // render camera's slot.
        EXPECT_EQ(mgr.GetMainClipCamMask(), 1u << gpClippingMgrPtr->GetClipCam(cam->muiClipCamHandle)->muiIndex);
        // The same viewport size: the render camera and its handle are kept.
        const uint32_t handle = cam->muiHandle;
        // The existing render camera is handed from a to b, so anyone holding the handle now sees
        // b's view through it.
        mgr.SetRenderCam(&b, 0);
        EXPECT_EQ(mgr.FindGRCamera(&b, kCameraType_Main), cam);
        EXPECT_EQ(cam->muiHandle, handle);
        // A different size: a new render camera.
        c.SetViewRect(GOCameraRect{0.0f, 0.0f, 0.5f, 1.0f});
        mgr.SetRenderCam(&c, 0);
        EXPECT_EQ(mgr.GetCamera(handle), nullptr);
        EXPECT_NE(mgr.FindGRCamera(&c, kCameraType_Main), nullptr);
        // A game camera in stereo mode has no main render camera.
        c.SetCameraFlags(c.GetCameraFlags() | GRCameraBC::kCamMode_Stereo);
        mgr.UpdateCameras();
        EXPECT_EQ(mgr.FindGRCamera(&c, kCameraType_Any), nullptr);
        mgr.SetRenderCam(&a, 1);
        EXPECT_NE(mgr.FindGRCamera(&a, kCameraType_Main), nullptr);
        // An object's clipping distance without a clip record: from the nearer of render
        // cameras 0 and 1, scaled by tan(fov / 2).
        GOCamera obj(4);
        // The offset from a is (3, 4, 0), a distance of 5. b stands 30 further along z, about 30.4
        // away, so the field of view of a decides the first result.
        obj.GetFrame().mMatrix.SetRow(3, BUVector3(3, 4, -10));
        mgr.SetRenderCam(&b, 0);
        b.GetFrame().mMatrix.SetRow(3, BUVector3(0, 0, 20));
        b.SetFieldOfView(0.5f);
        float d = -1.0f;
        obj.ComputeClippingDistance(d);
        EXPECT_NEAR(d, 5.0f * std::tan(a.GetFieldOfView() * 0.5f), 1e-5f);
        // Now both cameras are 5 away and render camera 0 wins the tie: 5 * tan(0.25) is about
        // 1.277. No UpdateCameras runs in between, so position and field of view come straight
        // from the game cameras.
        b.GetFrame().mMatrix.SetRow(3, BUVector3(0, 0, -10));
        obj.ComputeClippingDistance(d);
        EXPECT_NEAR(d, 5.0f * std::tan(0.25f), 1e-5f);
    }  // the game cameras' destructors free their render cameras
    EXPECT_EQ(mgr.GetCameraCount(), 0u);
    mgr.FreeCameras(true);
    gpCameraMgrPtr = saved;
}

}  // namespace

namespace {

// The near-plane rectangle of a zoom rectangle, and the off-centre projection a zooming game
// camera gets: the full rectangle changes nothing, the right half doubles the x scale and
// moves the centre to its middle.
TEST(GRCameraModel, ScreenZoomPicksAPartOfTheNearPlane) {
    BUMatrix proj;
    for (auto& row : proj.m)
        for (float& v : row) v = 0.0f;
    proj.m[0][0] = 2.0f;
    proj.m[1][1] = 4.0f;
    struct Case {
        const char* name;
        BURect zoom;
        BURect want;
    };
    // A half size is the near distance over the projection scale: 0.5 / 2 = 0.25 and 0.5 / 4 =
    // 0.125. The right half therefore starts at -0.25 + 0.5 * 0.5 = 0 and is 0.25 wide. Zoom y = 0
    // maps to the negative y edge.
    const float n = 0.5f;  // near-plane half sizes 0.25 and 0.125
    const Case cases[] = {
        {"whole view", BURect(0, 0, 1, 1), BURect(-0.25f, -0.125f, 0.5f, 0.25f)},
        {"right half", BURect(0.5f, 0, 0.5f, 1), BURect(0.0f, -0.125f, 0.25f, 0.25f)},
        {"top-left quarter", BURect(0, 0, 0.5f, 0.5f), BURect(-0.25f, -0.125f, 0.25f, 0.125f)},
        {"empty", BURect(0.5f, 0.5f, 0, 0), BURect(0.0f, 0.0f, 0.0f, 0.0f)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BURect out;
        GRGraphicsMgrBase::GetScreenZoomRectFromProj(c.zoom, proj, n, out);
        EXPECT_FLOAT_EQ(out.x, c.want.x);
        EXPECT_FLOAT_EQ(out.y, c.want.y);
        EXPECT_FLOAT_EQ(out.width, c.want.width);
        EXPECT_FLOAT_EQ(out.height, c.want.height);
        // Input and output are the same object here, so the function must not read a zoom field
        // after overwriting it.
        BURect same = c.zoom;  // in place
        GRGraphicsMgrBase::GetScreenZoomRectFromProj(same, proj, n, same);
        EXPECT_FLOAT_EQ(same.x, c.want.x);
        EXPECT_FLOAT_EQ(same.width, c.want.width);
    }

    GOCamera::StaticInit();
    GOCamera game(1);
    game.AddFlags(kGOFlag_Running);
    game.SetScreen(1);  // the lower screen: mono
    GRCameraBC plain, zoomed;
    plain.mpGameCamera = &game;
    // plain has to be updated before the zoom flag is set, because both cameras share one game
    // camera and plain serves as the unzoomed reference.
    ASSERT_TRUE(plain.UpdateBaseCamera());
    game.SetCameraFlags(game.GetCameraFlags() | GRCameraBC::kCamMode_Zoom);
    zoomed.mpGameCamera = &game;
    ASSERT_TRUE(zoomed.UpdateBaseCamera());
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) EXPECT_NEAR(zoomed.mProjection.m[i][j], plain.mProjection.m[i][j], 1e-5f) << i << j;
    // GOCameraRect holds edges, while BURect holds a corner and a size: the right half is {0.5, 0,
    // 1, 1} here but (0.5, 0, 0.5, 1) in the table above.
    game.SetZoomRect(GOCameraRect{0.5f, 0.0f, 1.0f, 1.0f});
    ASSERT_TRUE(zoomed.UpdateBaseCamera());
    EXPECT_NEAR(zoomed.mProjection.m[0][0], 2.0f * plain.mProjection.m[0][0], 1e-5f);
    // The off-centre term is (left + right) / (left - right). With the left edge at 0 and the
    // right edge at R this is R / -R = -1; vertically the edges stay symmetric, so that term is 0.
    EXPECT_NEAR(zoomed.mProjection.m[2][0], -1.0f, 1e-5f);
    EXPECT_NEAR(zoomed.mProjection.m[1][1], plain.mProjection.m[1][1], 1e-5f);
    EXPECT_NEAR(zoomed.mProjection.m[2][1], 0.0f, 1e-5f);
    EXPECT_EQ(zoomed.muiPlaneCount, 6u);
}

}  // namespace
