// HUD 3D window drawing: depth slices, viewports on the turned target, projections and the
// HUD camera's matrices.
#include "Engine/Graphics/3ds/GRRenderHUD3D.h"

#include <cmath>

#include "BaseUtils/Math/BUMatrix.h"
#include "BaseUtils/Math/BUVector4.h"
#include "Engine/GameObj/GO3dObj.h"
#include "Engine/Graphics/3ds/GRCmdBuffer.h"
#include "Engine/Graphics/3ds/GRCmdBufferMgr.h"
#include "Engine/Graphics/3ds/GRCmdCache.h"
#include "Engine/Graphics/3ds/GRMainCamera.h"
#include "Engine/Graphics/3ds/GRRenderHUD.h"
#include "Engine/Graphics/3ds/GRRenderer.h"
#include "Engine/Graphics/GRGraphicsMgr.h"
#include "Engine/Hud/3ds/HUDMgrImp.h"
#include "Engine/Hud/HUD3DWindow.h"
#include "Engine/Hud/HUDWindow.h"

namespace {
using D = GRCmdCache;
constexpr unsigned kHUD3DRenderFlags = 0x869;

void GRRenderHUD3DDepthRange(float n, float f) {
    GRCmdCache* c = GRCmdBufferMgr::ActiveCache();
    if (!c) return;
    c->Set(c->mfDepthNear, n, D::kDirty_Common, 0x200);
    c->Set(c->mfDepthFar, f, D::kDirty_Common, 0x200);
}

uint32_t GRRenderHUD3DU32(float v) { return v > 0.0f ? uint32_t(v) : 0u; }

void GRRenderHUD3DTranspose(const BUMatrix& m, BUMatrix& t) {
    for (int r = 0; r < 4; ++r)
        for (int k = 0; k < 4; ++k) t.m[r][k] = m.m[k][r];
}

// The display's turn applied to the rows of a column-form matrix: (row 1, -row 0, -row 2,
// row 3). Mono cameras see with x along the screen's height, y against its width and depth
// along -z.
void GRRenderHUD3DTurnRows(const BUMatrix& m, BUMatrix& out) {
    for (int col = 0; col < 4; ++col) {
        out.m[0][col] = m.m[1][col];
        out.m[1][col] = -m.m[0][col];
        out.m[2][col] = -m.m[2][col];
        out.m[3][col] = m.m[3][col];
    }
}

}  // namespace

void GRRenderHUD3D::DepthSlice(unsigned i, unsigned n, float& nearDepth, float& farDepth) {
    const float slice = n ? 1.0f / float(n) : 1.0f;
    farDepth = 1.0f - float(i) * slice;
    nearDepth = farDepth - slice;
}

void GRRenderHUD3D::Projection(BUMatrix_BC& p, float fov, float aspect, float centreX, float centreY) {
    for (auto& row : p.m)
        for (float& v : row) v = 0.0f;
    if (fov != 0.0f) {
        const float c = std::cos(fov / 2.0f) / std::sin(fov / 2.0f);
        p.m[0][0] = c / aspect;
        p.m[1][1] = c;
        p.m[2][2] = 1.00005f;
        p.m[2][3] = 1.0f;
        p.m[3][2] = -0.0500025f;
    } else {
        p.m[0][0] = 2.0f;
        p.m[1][1] = 2.0f * aspect;
        p.m[2][2] = 0.00100005f;
        p.m[3][2] = -0.0000500025f;
        p.m[3][3] = 1.0f;
    }
    p.m[3][0] = centreX * 2.0f - 1.0f;
    p.m[3][1] = centreY * 2.0f - 1.0f;
}

void GRRenderHUD3D::Begin(HUD3DWindow* a, unsigned n, unsigned* counter) {
    GRCmdCache* c = GRCmdBufferMgr::ActiveCache();
    if (!c) return;
    const unsigned i = (*counter)++;
    float nearDepth, farDepth;
    DepthSlice(i, n, nearDepth, farDepth);
    GRRenderHUD3DDepthRange(nearDepth, farDepth);
    HUDWindow* w = a->GetOwner();
    const float s = GRRenderHUD::StereoShift(w);
    const float* p = w->afComputedPos;
    const float* k = w->afComputedClip;
    const BURect pos(p[0] + s, p[1], p[2], p[3]);
    const BURect clip(k[0] + s, k[1], k[2], k[3]);
    uint32_t sw, sh, tw, th;
    GRRenderHUD::TargetDims(sw, sh, tw, th);
    GRCacheRect vp;
    vp.uiX = (tw - sh) + GRRenderHUD3DU32(float(sh) - (clip.y + clip.height));
    vp.uiY = (th - sw) + GRRenderHUD3DU32(float(sw) - (clip.x + clip.width));
    vp.uiWidth = GRRenderHUD3DU32(clip.height);
    vp.uiHeight = GRRenderHUD3DU32(clip.width);
    c->SetViewport(vp);
    const float aspect = a->GetAspect();
    BUMatrix proj;
    Projection(proj, a->mfFieldOfView, aspect, a->mafCentre[0], a->mafCentre[1]);
    BUMatrix view;
    BUVector3 eye;
    HUD3DWindow::GenerateViewMat(view, eye, proj, aspect,
                                 BUVector3(a->mafScaling[0], a->mafScaling[1], a->mafScaling[2]), pos, clip);
    GRHudCamera* cam = gpHUDMgrPtr ? gpHUDMgrPtr->GetHudCamera() : nullptr;
    if (!cam) return;
    cam->mProjection = proj;
    cam->SetViewMatrix(view, true);
    // The eye view matrices are the view in column form, turned for the display; the
    // projection registers take the projection in column form turned the same way on both
    // sides (S P^T S^T), so that they read the turned view coordinates and give the clip
    // coordinates the main cameras give: w the depth in front of the eye, z from 0 at the near
    // plane to -w at the far one. Both eyes see the window alike.
    BUMatrix t, turned, projT, turnedRows, turnedRowsT;
    GRRenderHUD3DTranspose(proj, projT);
    GRRenderHUD3DTurnRows(projT, turnedRows);
    GRRenderHUD3DTranspose(turnedRows, turnedRowsT);
    GRRenderHUD3DTurnRows(turnedRowsT, turnedRows);
    GRRenderHUD3DTranspose(turnedRows, cam->mLeftProj);
    cam->mRightProj = cam->mLeftProj;
    GRRenderHUD3DTranspose(view, t);
    GRRenderHUD3DTurnRows(t, turned);
    cam->mLeftView = turned;
    cam->mRightView = turned;
    cam->SetupCam(0);
    // Fragment lights: the view's position seen from the object, looking along -Z.
    BUMatrix inv;
    view.Invert(inv);
    const BUVector3 e = inv.GetRow(3);
    const BUVector4 rows[3] = {BUVector4(-1, 0, 0, e.x), BUVector4(0, 1, 0, -e.y), BUVector4(0, 0, -1, e.z)};
    if (gpGraphicsMgrPtr) gpGraphicsMgrPtr->SetFragLightMatrix(rows);
}

bool GRRenderHUD3D::Render(HUD3DWindow* a, unsigned n, unsigned* counter) {
    GRCmdCache* c = GRCmdBufferMgr::ActiveCache();
    if (!c || !a || !a->GetOwner()) return false;
    GOGameObj* o = HUD3DWindow::ResolveObject(a->GetObj(), false);
    if (!o || (o->GetFlags() & 0x81u) != 0x81u) {
        ++*counter;
        return false;
    }
    const float alpha = a->GetOwner()->afComputedColours[0][3];
    if (!(alpha > 0.0f)) return false;
    Begin(a, n, counter);
    BUMatrix identity;
    identity.SetIdentity();
    o->SetPos(identity, false, true, false);
    GRHudCamera* cam = gpHUDMgrPtr ? gpHUDMgrPtr->GetHudCamera() : nullptr;
    if (o->GetType() == kGOType_3dObj && cam) {
        GRRenderer::BeginVtxAttribMaterial();
        static_cast<GO3dObj*>(o)->Render(0, cam, alpha, kHUD3DRenderFlags, kRenderPath_Normal);
        GRRenderer::EndVtxAttribMaterial();
    }
    // Full screen again: viewport, depth range.
    GRRenderer::ResetViewport(false);
    GRRenderHUD3DDepthRange(0.0f, 1.0f);
    uint32_t sw, sh, tw, th;
    GRRenderHUD::TargetDims(sw, sh, tw, th);
    c->SetViewport({tw - sh, th - sw, sh, sw});
    return true;
}
