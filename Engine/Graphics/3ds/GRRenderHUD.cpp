// HUD drawing: the HUD windows arrive with the HUD framework; the frame's call is traced.
#include "Engine/Graphics/3ds/GRRenderHUD.h"

#include "Platform/Os/Log.h"

bool GRRenderHUD::msbUpperHUDStereo = false;

void GRRenderHUD::Render(unsigned screen, bool leftEye) {
    VK_LOG("render", "HUD screen %u leftEye %d", screen, leftEye ? 1 : 0);
}
