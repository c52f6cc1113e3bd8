// 3D attribute of HUD windows: the object shown, its marks, screen coordinates and view matrix.
#include "Engine/Hud/HUD3DWindow.h"

#include <cmath>

#include "BaseUtils/Math/BUMatrix_BC.h"
#include "Engine/GameLogic/GLLogicInstance.h"
#include "Engine/GameLogic/GLLogicMgrBC.h"
#include "Engine/GameObj/GO3dObj.h"
#include "Engine/GameObj/GOEmitterBC.h"
#include "Engine/GameObj/GOGameObj.h"
#include "Engine/GameObj/GOGameObjMgr.h"
#include "Engine/Hud/HUDWindow.h"

namespace {
constexpr uint32_t kHUD3DObjFlag_Shown = 0x100000;  // 3D object shown in a HUD window
constexpr uint32_t kHUD3DEmitterFlag_Shown = 0x40;
}  // namespace

// Only stores the handle: the object is neither looked up nor marked here. A CRC is kept only on
// request and waits for ResolveCRC; -1 means none is pending.
HUD3DWindow::HUD3DWindow(const HUD3dWndLoadParam& p, HUDWindow* owner, bool keepCRC)
    : mpOwner(owner),
      mhObject(p.hObject),
      mfFactor(p.fFactor),
      mfFieldOfView(p.fFieldOfView),
      muiPendingCRC(keepCRC ? p.uiObjectCRC : 0xFFFFFFFFu) {
    for (int i = 0; i < 3; ++i) mafScaling[i] = p.afScaling[i];
    mafCentre[0] = p.afCentre[0], mafCentre[1] = p.afCentre[1];
}

HUD3dWndLoadParam HUD3DWindow::DefaultParams() {
    HUD3dWndLoadParam p;
    p.afScaling[0] = p.afScaling[1] = p.afScaling[2] = 1.0f;
    p.afCentre[0] = p.afCentre[1] = 0.5f;
    p.fFactor = 1.0f;
    return p;
}

GOGameObj* HUD3DWindow::ResolveObject(GameObjHandle h, bool includeDying) {
    if (h == kInvalidGameObjHandle || h == kGameObjHandle_Held) return nullptr;
    // Self depends on who is running: it is the owner of the current logic instance, and null
    // outside of one.
    if (h == kGameObjHandle_Self) {
        GLLogicInstance* li = GLLogicMgrBC::GetCurrentLogicInstance();
        return li ? li->GetOwner() : nullptr;
    }
    return GOGameObjMgrBC::GetObjEx(h, nullptr, nullptr, kGOType_Any, true, includeDying);
}

// A 3D object is marked through the recursive flag calls, an emitter by changing one bit and
// keeping its others. Objects of other types are left alone.
void HUD3DWindow::Mark(GOGameObj* o, bool on) {
    if (!o) return;
    if (o->GetType() == kGOType_3dObj) {
        GO3dObj* m = static_cast<GO3dObj*>(o);
        if (on)
            m->Set3dObjFlagsRecursive(kHUD3DObjFlag_Shown);
        else
            m->Remove3dObjFlagsRecursive(kHUD3DObjFlag_Shown);
    } else if (o->GetType() == kGOType_Emitter) {
        GOEmitterBC* e = static_cast<GOEmitterBC*>(o);
        const uint32_t f = e->GetEmitterFlags();
        e->SetEmitterFlags(on ? (f | kHUD3DEmitterFlag_Shown) : (f & ~kHUD3DEmitterFlag_Shown));
    }
}

void HUD3DWindow::SetObj(GameObjHandle h, GetObjParams* params) {
    // The object shown so far loses its mark, or it would stay hidden from the scene.
    if (mhObject != kInvalidGameObjHandle) RemoveObj();
    if (h == kInvalidGameObjHandle) return;
    GOGameObj* o = nullptr;
    // The held handle is only looked up when params are given, since ResolveObject cannot resolve
    // it.
    if (h == kGameObjHandle_Self || h == kGameObjHandle_Held)
        o = params || h == kGameObjHandle_Self ? GOGameObjMgrBC::GetObj(h, params, nullptr, kGOType_Any) : nullptr;
    else
        o = GOGameObjMgrBC::GetObjEx(h, params, nullptr, kGOType_Any);
    if (!o) return;
    // Stores the object's own handle instead of the one passed in, because Self would name another
    // object when resolved later from a different logic instance.
    mhObject = o->GetHandle();
    Mark(o, true);
}

void HUD3DWindow::RemoveObj() {
    // Dying objects are included so that one on its way out still loses its mark. Mark accepts the
    // null of an object already gone.
    GOGameObj* o = ResolveObject(mhObject, true);
    mhObject = kInvalidGameObjHandle;
    Mark(o, false);
}

void HUD3DWindow::ResolveCRC() {
    if (muiPendingCRC == 0xFFFFFFFFu) return;
    if (gpGameObjMgrPtr) {
        const GameObjHandle h = gpGameObjMgrPtr->FindGameObjFromCRC(kGOType_Any, muiPendingCRC, true);
        if (h != kInvalidGameObjHandle) SetObj(h, nullptr);
    }
    // Cleared whether or not an object was found, so the lookup is tried once.
    muiPendingCRC = 0xFFFFFFFFu;
}

int HUD3DWindow::SetWndParams(const HUD3dWndLoadParam* p) {
    // Cleared even for a null record, so a later ResolveCRC cannot replace the object chosen here.
    muiPendingCRC = 0xFFFFFFFFu;
    if (!p) return 0;
    for (int i = 0; i < 3; ++i) mafScaling[i] = p->afScaling[i];
    mafCentre[0] = p->afCentre[0], mafCentre[1] = p->afCentre[1];
    mfFactor = p->fFactor;
    mfFieldOfView = p->fFieldOfView;
    if (p->hObject != kInvalidGameObjHandle)
        SetObj(p->hObject, nullptr);
    else
        mhObject = kInvalidGameObjHandle;  // the object shown before keeps its mark
    return 1;
}

int HUD3DWindow::GetWndParams(HUD3dWndLoadParam* p) const {
    if (!p) return 0;
    p->hObject = mhObject;
    for (int i = 0; i < 3; ++i) p->afScaling[i] = mafScaling[i];
    p->afCentre[0] = mafCentre[0], p->afCentre[1] = mafCentre[1];
    p->fFactor = mfFactor;
    p->fFieldOfView = mfFieldOfView;
    return 1;
}

float HUD3DWindow::GetAspect() const {
    if (!mpOwner) return 1.0f;
    const uint32_t screen = mpOwner->GetScreen();
    float W, H;
    HUDScreenSize(screen, W, H);
    const float w = mpOwner->afComputedPos[2], h = mpOwner->afComputedPos[3];
    // The first quotient corrects for pixels that are not square. When the screen's ratio equals W
    // / H it is 1, and a 200 by 100 window gives 2.
    return HUDScreenAspectRatio(screen) / (W / H) * (w / h);
}

void HUD3DWindow::Wnd3DGetScreenCoordFrom3d(uint32_t flags, const BUVector3& point, float* outX, float* outY) const {
    if (!mpOwner) return;
    const float w = mpOwner->afComputedPos[2], h = mpOwner->afComputedPos[3];
    const float g = GetAspect();
    const float vx = point.x, vy = point.y, vz = 1.0f - point.z;
    float cx, cy, cw;
    if (mfFieldOfView != 0.0f) {
        // The cotangent of half the field of view, in radians; depth is measured as 1 - z. With 90
        // degrees k is 1, so in a 200 by 100 window of aspect 2 the point (0.5, 0.5, 0) gives cx
        // 0.25 and cy 0.5, which lands at pixel (125, 25).
        const float k = std::cos(mfFieldOfView / 2.0f) / std::sin(mfFieldOfView / 2.0f);
        cx = vx * k / g, cy = vy * k, cw = vz;
    } else {
        // Without a field of view the projection is parallel and z has no effect. One unit spans
        // the window's width, and g gives y the same scale: in a 200 by 100 window of aspect 2,
        // 0.25 is 50 pixels either way.
        cx = 2.0f * vx, cy = 2.0f * g * vy, cw = 1.0f;
    }
    float X = (0.5f + 0.5f * (cx / cw)) * w;
    float Y = (0.5f - 0.5f * (cy / cw)) * h;
    // Bit 0 adds the window's origin and bit 1 keeps pixels. Without bit 1 the origin is divided
    // by the window's size along with the rest.
    if (flags & 0x1) X += mpOwner->afComputedPos[0], Y += mpOwner->afComputedPos[1];
    // A window of no size gives the pixel values rather than a division by zero.
    if (!(flags & 0x2) && w != 0.0f && h != 0.0f) X /= w, Y /= h;
    if (outX) *outX = X;
    if (outY) *outY = Y;
}

void HUD3DWindow::GenerateViewMat(BUMatrix_BC& view, BUVector3& eye, const BUMatrix_BC& projection, float aspect,
                                  const BUVector3& scaling, const BURect& position, const BURect& clip) {
    const float pr = position.x + position.width, pb = position.y + position.height;
    const float cr = clip.x + clip.width, cb = clip.y + clip.height;
    // Shifts the eye by the part cut off at the left less the part cut off at the right. A window
    // from 100 to 300 clipped to 150 to 300 gives dx 50; with p0 = 1 the eye moves 50 / 150 =
    // 0.33, putting the object's centre 25 pixels left of the clip's centre, where the window's
    // centre is.
    const float dx = (position.x < clip.x ? clip.x - position.x : 0.0f) - (pr > cr ? pr - cr : 0.0f);
    // The order is reversed against dx because y grows downwards on the screen and upwards in the
    // view.
    const float dy = (pb > cb ? pb - cb : 0.0f) - (position.y < clip.y ? clip.y - position.y : 0.0f);
    const float p0 = projection.m[0][0];
    // The clip rectangle is a divisor here and in the scales below, so it must have a size.
    eye = BUVector3(dx / (p0 * clip.width), dy / (p0 * aspect * clip.height), -1.0f);
    view.SetIdentity();
    view.m[3][0] = -eye.x, view.m[3][1] = -eye.y, view.m[3][2] = -eye.z;
    // The picture fills the clip rectangle, so a window clipped to half its width needs twice the
    // scale to keep the object's size.
    const float sx = position.width / clip.width * scaling.x, sy = position.height / clip.height * scaling.y;
    // Row 3, the translation, is left unscaled so that scaling does not alter the eye's offset.
    for (int c = 0; c < 4; ++c) view.m[0][c] *= sx, view.m[1][c] *= sy, view.m[2][c] *= scaling.z;
}
