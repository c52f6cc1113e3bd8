// Render camera platform layer: game camera synchronisation and the view's starting state.
#include "Engine/Graphics/GRCamera.h"

#include "Engine/GameObj/GOCamera.h"
#include "Engine/Graphics/GRGraphicsMgr.h"

// Keeps a render camera's viewport in step with its game camera and answers post-effect queries.
// Update polls the game camera's flags and calls Init when the set-up changed; its result tells
// the manager whether to keep the camera.
void GRCamera::Init(GOCamera*) {
    if (!mpGameCamera) return;
    const GOCameraRect& r = mpGameCamera->GetPixelViewport();
    mViewport = BURect(r.fLeft, r.fTop, r.fRight - r.fLeft, r.fBottom - r.fTop);
}

bool GRCamera::Update() {
    GOCamera* g = mpGameCamera;
    if (!g) return true;
    if ((g->GetCameraFlags() & kCamMode_Stereo) && mucType == kCameraType_Main) return false;
    if (g->GetCameraFlags() & kGameFlag_SetupChanged) {
        Init(g);
        // Cleared after Init so that one change is handled once.
        g->SetCameraFlags(g->GetCameraFlags() & ~kGameFlag_SetupChanged);
    }
    return true;
}

uint32_t GRCamera::GetPostFxFlags() const {
    // Values stored through SetGameCameraView take precedence over the linked game camera.
    if (mpGameCamera && !mbHasGameCamera) return mpGameCamera->GetPostFxEnable();
    return muiPostFxFlags;
}

const PostFx_HDR& GRCamera::GetPostFxHDR() const {
    if (mpGameCamera && !mbHasGameCamera) return mpGameCamera->GetPostFxHDR();
    return mHDR;
}

const PostFx_Halo& GRCamera::GetPostFxHalo() const {
    if (mpGameCamera && !mbHasGameCamera) return mpGameCamera->GetPostFxHalo();
    return mHalo;
}

void GRCamera::ViewBegin() {
    // Without a command buffer the camera is not recorded, so there is nothing to write.
    if (gpGraphicsMgrPtr && mpCmdBuffer) gpGraphicsMgrPtr->GetDevice().WriteRenderTargets(mpCmdBuffer);
}
