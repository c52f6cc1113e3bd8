// Render camera model: placement, projection and clip planes.
#include "Engine/Graphics/GRCameraBC.h"

#include <cmath>

#include "Engine/GameObj/GOCamera.h"
#include "Engine/Graphics/GRGraphicsMgrBase.h"
#include "Engine/Graphics/GRCameraMgr.h"

namespace {

// Turns a game camera's placement and lens into the render camera's matrix, projection and six
// world-space clip planes. UpdateBaseCamera drives it: it copies the camera matrix first, then
// fills mProjection for the orthographic, zoomed or plain perspective case, and ends in SetOrtho
// or SetPerspective, which derive the planes from both. That order matters, since the plane code
// reads the stored matrices. SetViewMatrix also tells the camera manager about large jumps.
BUPlane PlaneOf(float a, float b, float c, float d) {
    BUPlane p(BUVector3(a, b, c), d);
    p.Normalize();
    // The combinations passed in are positive inside the view. Flipping the sign makes the normals
    // point out, so a point inside has a negative distance.
    return BUPlane(-p.normal, -p.d);
}

// With row vectors each clip coordinate is the point times one column, so adding or subtracting
// two columns gives a plane. Columns 3 and 0 with sign 1 stand for w + x >= 0, the left side.
BUPlane Column(const BUMatrix& m, int j, int k, float sign) {
    return PlaneOf(m.m[0][j] + sign * m.m[0][k], m.m[1][j] + sign * m.m[1][k], m.m[2][j] + sign * m.m[2][k],
                   m.m[3][j] + sign * m.m[3][k]);
}

// The same for matrices that multiply column vectors, where rows take the place of columns.
BUPlane Row(const BUMatrix& m, int j, int k, float sign) {
    return PlaneOf(m.m[j][0] + sign * m.m[k][0], m.m[j][1] + sign * m.m[k][1], m.m[j][2] + sign * m.m[k][2],
                   m.m[j][3] + sign * m.m[k][3]);
}

}  // namespace

GRCameraBC::GRCameraBC() : mViewport(0.0f, 0.0f, 0.0f, 0.0f) {
    mCameraMatrix.SetIdentity();
    mProjection.SetIdentity();
    mLeftEyeClip.SetIdentity();
    mRightEyeClip.SetIdentity();
    // muiPlaneCount is still 0 here, so these empty planes are not copied to a clip camera before
    // a projection is set.
    for (BUPlane& p : maPlanes) p = BUPlane(BUVector3(0.0f, 0.0f, 0.0f), 0.0f);
}

void GRCameraBC::ComputeClipPlane(const BUMatrix* camera, const BUMatrix* projection, BUPlane* planes, bool stereo,
                                  const BUMatrix* leftEye, const BUMatrix* rightEye) {
    BUMatrix inv;
    camera->Invert(inv);
    BUMatrix m;
    inv.Multiply(m, *projection);
    planes[0] = Column(m, 3, 2, -1.0f);
    // Depth starts at 0 rather than -w, so the near plane is column 2 alone.
    planes[1] = PlaneOf(m.m[0][2], m.m[1][2], m.m[2][2], m.m[3][2]);
    if (stereo && leftEye && rightEye) {
        // The eye matrices' row 1 is the screen's horizontal axis pointing left (the display
        // is turned): the left eye bounds the left side, the right eye the right side.
        planes[2] = Row(*leftEye, 3, 1, -1.0f);
        planes[3] = Row(*rightEye, 3, 1, 1.0f);
    } else {
        planes[2] = Column(m, 3, 0, 1.0f);
        planes[3] = Column(m, 3, 0, -1.0f);
    }
    planes[4] = Column(m, 3, 1, 1.0f);
    planes[5] = Column(m, 3, 1, -1.0f);
}

// mProjection must already be filled: this method stores the lens values and derives the planes,
// but does not build the projection.
void GRCameraBC::SetPerspective(float fov, float aspect, float nearDistance, float farDistance) {
    muiFlags |= kFlag_Perspective;
    mfFov = fov;
    mfAspect = aspect;
    mfNear = nearDistance;
    mfFar = farDistance;
    // A camera without a game camera counts as not being on screen 0 and takes the mono path.
    const bool upper = mpGameCamera && mpGameCamera->GetScreen() == 0;
    if ((mucType == kCameraType_Main || mucType == kCameraType_Texture) && upper) {
        // Comes before ComputeClipPlane, which reads the eye clip matrices, so an override that
        // fills them has done so by then.
        SetupParallaxMatrices();
        ComputeClipPlane(&mCameraMatrix, &mProjection, maPlanes, true, &mLeftEyeClip, &mRightEyeClip);
    } else {
        SetupNormalMatrices();
        ComputeClipPlane(&mCameraMatrix, &mProjection, maPlanes, false, nullptr, nullptr);
    }
    // Every plane passes through the camera; near and far are placed by distance.
    const BUVector3 pos = mCameraMatrix.GetPosition();
    for (int i = 0; i < 6; ++i) maPlanes[i].d = -maPlanes[i].normal.Dot(pos);
    // The near normal points back at the camera, hence the plus. For a camera at z 10 looking
    // along +Z with near 1 and far 100, near gets d = 10 + 1 (z = 11) and far gets d = -10 - 100
    // (z = 110).
    maPlanes[1].d += nearDistance;
    maPlanes[0].d -= farDistance;
    muiPlaneCount = 6;
}

void GRCameraBC::SetOrtho(const BURect& rect, float nearDistance, float farDistance) {
    muiFlags &= ~kFlag_Perspective;
    mfNear = nearDistance;
    mfFar = farDistance;
    // Only the size of the rectangle counts: a width of 400 spans -200 to 200 around the camera
    // axis, whatever rect.x is.
    const float w = rect.width * 0.5f;
    const float h = rect.height * 0.5f;
    BUVector3 p0, p1;
    mCameraMatrix.TransformPoint(p0, BUVector3(-w, -h, nearDistance));
    mCameraMatrix.TransformPoint(p1, BUVector3(w, h, farDistance));
    const BUVector3 n[6] = {BUVector3(0, 0, 1),  BUVector3(0, 0, -1), BUVector3(-1, 0, 0),
                            BUVector3(1, 0, 0),  BUVector3(0, -1, 0), BUVector3(0, 1, 0)};
    // Two opposite corners are enough for six planes: far, right and top pass through p1, the
    // other three through p0.
    const bool throughFar[6] = {true, false, false, true, false, true};
    for (int i = 0; i < 6; ++i) {
        BUVector3 wn;
        mCameraMatrix.TransformVector(wn, n[i]);
        maPlanes[i] = BUPlane(wn, -wn.Dot(throughFar[i] ? p1 : p0));
    }
    muiPlaneCount = 6;
}

void GRCameraBC::SetViewMatrix(const BUMatrix& matrix, bool force) {
    // Measured before the matrix is replaced, as it needs the old position. The limit is a squared
    // distance: the default 500 is a jump of about 22.4 units.
    const BUVector3 delta = mCameraMatrix.GetPosition() - matrix.GetPosition();
    if (delta.LengthSq() > mfLODResetDistanceSq && gpCameraMgrPtr) {
        const uint32_t idx = gpCameraMgrPtr->GetRenderCamIdx(muiHandle);
        // Transitions exist per render index 0 and 1; other results, including the no-camera
        // value, are skipped.
        if (idx < 2) GRCameraMgr::ResetTransitions(idx);
    }
    if (force) {
        mCameraMatrix = matrix;
        return;
    }
    static constexpr int kOrder[4] = {2, 0, 1, 3};
    for (int r : kOrder) {
        const float diff = std::fabs(mCameraMatrix.m[r][0] - matrix.m[r][0]) +
                           std::fabs(mCameraMatrix.m[r][1] - matrix.m[r][1]) +
                           std::fabs(mCameraMatrix.m[r][2] - matrix.m[r][2]);
        // The comparison is with the stored row, not the previous input, so a slow drift is still
        // taken over once it adds up to more than sfEpsilon.
        if (diff > sfEpsilon) mCameraMatrix.SetRow(r, matrix.GetRow(r));
    }
}

namespace {

void GRCamBuildPerspective(BUMatrix& p, float fov, float aspect, float nearDistance, float farDistance) {
    for (auto& row : p.m)
        for (float& v : row) v = 0.0f;
    // Cotangent of half the angle. fov is in radians and spans the Y axis: 90 degrees gives 1, and
    // aspect 2 then gives 0.5 for X.
    const float c = std::cos(fov * 0.5f) / std::sin(fov * 0.5f);
    p.m[0][0] = c / aspect;
    p.m[1][1] = c;
    p.m[2][2] = farDistance / (farDistance - nearDistance);
    p.m[2][3] = 1.0f;
    // Together with m[2][2] this maps depth. Near 1 and far 5 give 1.25 and -1.25: z 1 becomes 0,
    // and z 5 becomes 5 / 5 = 1 after the divide by w.
    p.m[3][2] = -nearDistance * farDistance / (farDistance - nearDistance);
}

}  // namespace

void GRCameraBC::SetPerspectiveProjection(float fov, float aspect, float nearDistance, float farDistance) {
    GRCamBuildPerspective(mProjection, fov, aspect, nearDistance, farDistance);
    SetPerspective(fov, aspect, nearDistance, farDistance);
}

bool GRCameraBC::UpdateBaseCamera() {
    GOCamera* g = mpGameCamera;
    // The camera keeps its last matrices and planes in this case.
    if (!g || !g->IsRunning()) return false;
    g->RenderUpdate();
    muiRenderCamMask = g->GetRenderCamMask();
    const BUMatrix& world = g->GetWorldMatrix();
    SetViewMatrix(world, false);
    const float nearDistance = g->GetNear();
    const float farDistance = g->GetFar();
    const float aspect = g->GetAspectRatio();
    const float fov = g->GetFieldOfView();
    mfNear = nearDistance;
    mfFar = farDistance;
    mfAspect = aspect;
    mfFov = fov;
    // The orthographic case below writes only its nonzero elements and relies on this.
    for (auto& row : mProjection.m)
        for (float& v : row) v = 0.0f;
    if (g->GetCameraFlags() & kCamMode_Ortho) {
        const GOCameraRect& vp = g->GetPixelViewport();
        const float w = vp.fRight - vp.fLeft;
        const float h = vp.fBottom - vp.fTop;
        mProjection.m[0][0] = 2.0f / w;
        mProjection.m[1][1] = 2.0f / h;
        mProjection.m[2][2] = 1.0f / (farDistance - nearDistance);
        // Shifts depth so that near lands on 0 and far on 1; w stays 1.
        mProjection.m[3][2] = nearDistance / (nearDistance - farDistance);
        mProjection.m[3][3] = 1.0f;
        SetOrtho(BURect(vp.fLeft, vp.fTop, w, h), nearDistance, farDistance);
    } else if (g->GetCameraFlags() & kCamMode_Zoom) {
        // The part of the view the zoom rectangle picks becomes the whole picture: an
        // off-centre projection through that part of the near plane.
        GRCamBuildPerspective(mProjection, fov, aspect, nearDistance, farDistance);
        const GOCameraRect& z = g->GetZoomRect();
        BURect r(z.fLeft, z.fTop, z.fRight - z.fLeft, z.fBottom - z.fTop);
        // r is both input and output: the zoom rectangle goes in and its part of the near plane
        // comes out. The plain perspective built above is needed only for this call.
        GRGraphicsMgrBase::GetScreenZoomRectFromProj(r, mProjection, nearDistance, r);
        for (auto& row : mProjection.m)
            for (float& v : row) v = 0.0f;
        mProjection.m[0][0] = 2.0f * nearDistance / r.width;
        mProjection.m[1][1] = 2.0f * nearDistance / r.height;
        // Moves the rectangle's centre to 0. With near 1, x 1 and width 2, the scale is 1 and this
        // is -2, so the edges 1 and 3 land on -1 and 1.
        mProjection.m[2][0] = -(2.0f * r.x + r.width) / r.width;
        mProjection.m[2][1] = -(2.0f * r.y + r.height) / r.height;
        mProjection.m[2][2] = farDistance / (farDistance - nearDistance);
        mProjection.m[2][3] = 1.0f;
        mProjection.m[3][2] = nearDistance * farDistance / (nearDistance - farDistance);
        // Not SetPerspectiveProjection, which would overwrite the zoomed matrix with the full
        // view.
        SetPerspective(fov, aspect, nearDistance, farDistance);
    } else {
        SetPerspectiveProjection(fov, aspect, nearDistance, farDistance);
    }
    // The exact position, while mCameraMatrix may lag behind by up to sfEpsilon.
    mvPosition = world.GetPosition();
    return true;
}

GRCameraBC* GRCameraBC::GetChild(CameraTypes_e type) const {
    // Looks at direct children only, in list order.
    for (GRCameraBC* c = mpFirstChild; c; c = c->mpNextSibling)
        if (type == kCameraType_Any || c->mucType == type) return c;
    return nullptr;
}

GRCameraBC* GRCameraBC::GetSibling(CameraTypes_e type) const {
    for (GRCameraBC* c = mpNextSibling; c; c = c->mpNextSibling)
        if (type == kCameraType_Any || c->mucType == type) return c;
    return nullptr;
}
