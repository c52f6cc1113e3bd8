// The render game cameras as the trails, webs and decals see them.
#include "Engine/Graphics/GRFxCameras.h"

#include "Engine/GameObj/GOCamera.h"
#include "Engine/Graphics/GRCamera.h"
#include "Engine/Graphics/GRCameraMgr.h"

// Collects the active render game cameras with their render cameras, packed from the front of out,
// so an entry's index need not be the camera's index.
unsigned GRGetFxCameras(GRFxCamera out[2]) {
    unsigned n = 0;
    if (!gpCameraMgrPtr) return 0;
    for (unsigned i = 0; i < 2; ++i) {
        GOCamera* g = gpCameraMgrPtr->GetRenderGameCamera(i);
        if (!g || (g->GetFlags() & 0x81u) != 0x81u) continue;
        out[n].pGame = g;
        out[n].pRender = gpCameraMgrPtr->FindGRCamera(g, kCameraType_Any);
        ++n;
    }
    return n;
}

bool GRIsFxRenderCamera(const GRCamera* camera) {
    // Needed because pRender can be null: without this test a null camera would match such an
    // entry.
    if (!camera) return false;
    GRFxCamera cams[2];
    const unsigned n = GRGetFxCameras(cams);
    for (unsigned i = 0; i < n; ++i) {
        if (cams[i].pRender == camera) return true;
    }
    return false;
}
