// Facade table API3DS: the entry bodies.
#include "Engine/GameLogic/GLAPI3DS.h"

// Each entry passes one setting to the graphics manager, its device, the engine manager or a
// static flag, and the getters read it back. The service name must be defined before the table
// header is included. Without the manager concerned, setters do nothing and flags read false.
#define VK_API_SERVICE 3DS
#include "Engine/GameLogic/GLAPITableImpl.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "Engine/Graphics/GRGraphicsMgr.h"
#include "Engine/Graphics/GRImp.h"
#include "Engine/KNEngineMgr.h"

namespace {

// The depth slider's sensitivity, within [FLT_MIN, 1].
float gfDepthSliderSensibility = 1.0f;

}  // namespace

void GLAPI3DS::Set3DSParallax(float limit, float depthLevel) {
    if (gpGraphicsMgrPtr != nullptr) gpGraphicsMgrPtr->Set3DSParallax(limit, depthLevel);
}

void GLAPI3DS::SetStereoActive(bool on) {
    if (gpGraphicsMgrPtr != nullptr) gpGraphicsMgrPtr->GetDevice().SetStereoRequested(on);
}

void GLAPI3DS::SetDepthSliderSensibility(float sensitivity) {
    // NaN would pass through std::clamp unchanged, since its comparisons are false.
    if (std::isnan(sensitivity)) return;
    // 0 is stored as FLT_MIN and 2 as 1, so the value stays above zero.
    gfDepthSliderSensibility = std::clamp(sensitivity, FLT_MIN, 1.0f);
}

void GLAPI3DS::AllowHomeMenu(bool allowed) {
    if (gpEngineMgrPtr != nullptr) gpEngineMgrPtr->AllowHomeMenu(allowed);
}

void GLAPI3DS::SetUpperHUDStereo(bool on) { GRRenderHUD::msbUpperHUDStereo = on; }

void GLAPI3DS::Get3DSParallax(float& limit, float& depthLevel) {
    // Without a manager both outputs keep the caller's values.
    if (gpGraphicsMgrPtr == nullptr) return;
    limit = gpGraphicsMgrPtr->GetParallaxLimit();
    depthLevel = gpGraphicsMgrPtr->GetDepthLevel();
}

bool GLAPI3DS::IsStereoActive() {
    return gpGraphicsMgrPtr != nullptr &&
           (gpGraphicsMgrPtr->GetDevice().GetStereoFlags() & GRDeviceMgr::kStereo_Requested) != 0;
}

float GLAPI3DS::GetDepthSliderSensibility() { return gfDepthSliderSensibility; }

bool GLAPI3DS::IsHomeMenuAllowed() {
    return gpEngineMgrPtr != nullptr && (gpEngineMgrPtr->GetHomeFlags() & KNEngineMgrImp::kHomeFlag_Allowed) != 0;
}

bool GLAPI3DS::IsUpperHUDStereo() { return GRRenderHUD::msbUpperHUDStereo; }
