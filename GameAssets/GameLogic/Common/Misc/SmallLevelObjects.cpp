// The parallax controller and the render-to-texture camera object.
#include "GameAssets/GameLogic/Common/Misc/SmallLevelObjects.h"

#include <cmath>

#include "BaseUtils/Math/BURect.h"
#include "Engine/GameLogic/GLAPI3DS.h"
#include "Engine/GameLogic/GLAPICamera.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "GameAssets/GameLogic/Main/Camera/CameraManager.h"
#include "GameAssets/GameLogic/Main/Util/DataUtil.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"
#include "Platform/Os/Log.h"

namespace {
// Applies a level's stereo parallax settings and holds a camera object's render-target cleanup.
// The parallax object reads its parameter block in Init, hands valid values to the 3DS service and
// to CameraManager, then kills itself. The camera object resolves its own handle on construction
// for use in its destructor.
constexpr uint32_t kSloLimitOffset = 12;
constexpr uint32_t kSloBasePlaneOffset = 16;

// Both ends are allowed, so 0 and 10 pass, while NaN and infinities fail.
bool SloParallaxInRange(float v) { return std::isfinite(v) && v >= 0.0f && v <= DSParallaxControler::kMaxParallax; }
}  // namespace

DSParallaxControler::DSParallaxControler(void* paramData) : BaseObject(0, paramData, false, 1) {}

void DSParallaxControler::Init() {
    BaseObject::Init();
    const ParamFields block(GetParamData());
    // Without the base plane field neither value is applied, but the object still removes itself.
    if (block.Has(kSloBasePlaneOffset)) {
        const float limit = block.F32(kSloLimitOffset);
        const float basePlane = block.F32(kSloBasePlaneOffset);
        // The pair is taken or dropped as a whole: a limit of 12 with a base plane of 5 changes
        // neither.
        if (SloParallaxInRange(limit) && SloParallaxInRange(basePlane)) {
            if (gpAPI3DS != nullptr) gpAPI3DS->Set3DSParallax(limit, basePlane);
            // Stored even when the 3DS service is absent.
            CameraManager::smfBaseParallaxLimit = limit;
            CameraManager::smfBaseParallaxBasePlane = basePlane;
            VK_LOG("game", "parallax limit %.2f base plane %.2f", double(limit), double(basePlane));
        } else {
            VK_LOG("game", "parallax %g / %g outside 0 to 10: ignored", double(limit), double(basePlane));
        }
    }
    // The settings are applied once; the object has nothing more to do.
    if (gpAPIGameObj != nullptr) gpAPIGameObj->Kill(kGameObjHandle_Self, nullptr);
}

RenderToTextureCam::RenderToTextureCam(void* paramData) : BaseLogic(0, paramData, 1) {
    if (gpAPIGameObj != nullptr) mhSelf = gpAPIGameObj->GetGameObj(kGameObjHandle_Self, nullptr);
}

RenderToTextureCam::~RenderToTextureCam() {
    if (muiRenderTarget == 0xFFFFFFFFu || gpAPICamera == nullptr) return;
    const BURect whole(0.0f, 0.0f, 1.0f, 1.0f);
    gpAPICamera->SetRenderToTextureCamera(mhSelf, nullptr, 0xFFFFFFFFu, &whole);
}

GL_LOGIC_FACTORY(DSParallaxControler)
GL_LOGIC_FACTORY(RenderToTextureCam)
