// GOCameraBC: view settings, the record, aspect ratio and viewport rules, and copies.
#include "Engine/GameObj/GOCameraBC.h"

#include "Engine/GameObj/CMChunkGOCamera.h"
#include "Engine/Resources/RZResource.h"

namespace {

constexpr float kCameraHalfPi = 1.5707964f;

}  // namespace

GOCameraBC::GOCameraBC(uint32_t identifier)
    : GOGameObj(identifier, kGOType_Camera),
      mfFieldOfView(kCameraHalfPi),
      mfAspectRatio(kFollowScreenAspect),
      mfNear(0.2f),
      mfFar(20.0f),
      mfEyeSeparation(0.03f),
      mfFocalDistance(3.0f),
      mapColorization{nullptr, nullptr},
      mViewRect{0.0f, 0.0f, 1.0f, 1.0f},
      mSecondRect{0.0f, 0.0f, 1.0f, 1.0f},
      mPixelViewport{0.0f, 0.0f, 0.0f, 0.0f},
      muiCameraFlags(0),
      muiRenderCamMask(0xFFFFFFFFu),
      mfLODResetDistanceSq(500.0f),
      mucScreen(kScreen_Upper) {
    GetScreenSize(kScreen_Upper, mPixelViewport.fRight, mPixelViewport.fBottom);
}

GOCameraBC::~GOCameraBC() {
    for (RZResource*& texture : mapColorization) {
        if (texture) texture->Release();
        texture = nullptr;
    }
}

// Any value other than the lower screen gets the upper screen's size.
void GOCameraBC::GetScreenSize(uint8_t screen, float& width, float& height) {
    width = screen == kScreen_Lower ? 320.0f : 400.0f;
    height = 240.0f;
}

void GOCameraBC::Load(const CMChunkGOCamera& record) {
    // The flags must be taken before SetScreen, which adds the setup-changed bit; assigned
    // afterwards, they would overwrite it.
    muiCameraFlags = record.uiCameraFlags;
    if (record.fNear > 0.0f) mfNear = record.fNear;
    // The comparison uses the near distance just loaded: a record with near 0.5 and far 0.4
    // changes near and leaves far as it was.
    if (record.fFar > 0.0f && record.fFar > mfNear) mfFar = record.fFar;
    SetScreen(record.ucScreen);
    mfFieldOfView = record.fFieldOfView;
    TouchState();
}

void GOCameraBC::SetScreen(uint8_t screen) {
    if (screen == mucScreen) return;
    muiCameraFlags |= kCameraFlag_SetupChanged;
    mucScreen = screen;
    TouchState();
}

void GOCameraBC::SetViewRect(const GOCameraRect& rect) {
    mViewRect = rect;
    muiCameraFlags |= kCameraFlag_SetupChanged;
    TouchState();
}

float GOCameraBC::GetAspectRatio() const {
    if (mfAspectRatio != kFollowScreenAspect) return mfAspectRatio;
    float w, h;
    GetScreenSize(mucScreen, w, h);
    return w / h;
}

// Storing the marker instead of the number lets the ratio follow a later screen change. Setting
// 400 / 240 on the upper screen and then switching to the lower one makes GetAspectRatio return
// 320 / 240, about 1.33; any other r stays fixed.
void GOCameraBC::SetAspectRatio(float r) {
    float w, h;
    GetScreenSize(mucScreen, w, h);
    mfAspectRatio = r == w / h ? kFollowScreenAspect : r;
    TouchState();
}

void GOCameraBC::RenderUpdate() {
    float w, h;
    GetScreenSize(mucScreen, w, h);
    // Edges are scaled separately: on the upper screen a rectangle (0.5, 0, 1, 1) becomes (200, 0,
    // 400, 240). A new screen or view rectangle reaches the pixel viewport only here.
    mPixelViewport = GOCameraRect{mViewRect.fLeft * w, mViewRect.fTop * h, mViewRect.fRight * w, mViewRect.fBottom * h};
}

void GOCameraBC::SetColorizationTexture(uint32_t eye, RZResource* texture) {
    if (eye >= 2 || mapColorization[eye] == texture) return;
    // The new reference is taken before the old one is released, so the release cannot free a
    // texture about to be stored.
    if (texture) texture->Get();
    if (mapColorization[eye]) mapColorization[eye]->Release();
    mapColorization[eye] = texture;
}

void GOCameraBC::CopyBC(GOCameraBC* target) const {
    target->mViewRect = mViewRect;
    target->mSecondRect = mSecondRect;
    target->mPixelViewport = mPixelViewport;
    target->muiCameraFlags = muiCameraFlags;
    target->mfAspectRatio = mfAspectRatio;
    target->mfFieldOfView = mfFieldOfView;
    target->mfNear = mfNear;
    target->mfFar = mfFar;
    // Going through the setter gives the target its own references and releases the textures it
    // held; a null here clears the target's slot.
    for (uint32_t eye = 0; eye < 2; ++eye) target->SetColorizationTexture(eye, mapColorization[eye]);
    target->TouchState();
}
