// The checkpoint icon.
#include "GameAssets/GameLogic/Common/HUD/HUDCheckpoint.h"

#include <cstring>

#include "Engine/GameLogic/GLAPIEngine.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "GameAssets/GameLogic/Main/Manager/HUDManager.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"
#include "Platform/Os/Log.h"

namespace {
// The parameter block: its size word and two header words, then the flip-book (at 12) and the
// display time after it.
constexpr size_t kIconFlipBookAt = 12;
}  // namespace

HUDCheckpoint::HUDCheckpoint(void* params) : BaseHUDElement(params, false) {
    const uint8_t* block = static_cast<const uint8_t*>(params);
    uint32_t size = 0;
    if (block != nullptr) std::memcpy(&size, block, sizeof size);
    if (AnimationUtil::ReadFlipBookParams(block, size, kIconFlipBookAt, mFrames) &&
        size - mFrames.uiEnd >= sizeof mfDisplayTime) {
        std::memcpy(&mfDisplayTime, block + mFrames.uiEnd, sizeof mfDisplayTime);
    }
    mhBaseWindow = HUD(kWindowCRC).GetHandle();
}

HUDCheckpoint::~HUDCheckpoint() { HUDManager::UnsetHUDElementID(kElementId); }

void HUDCheckpoint::Init() {
    BaseHUDElement::Init();
    mhBaseWindow = HUD(kWindowCRC).GetHandle();
    mFlipBook.InitFromParams(HUD::FromHandle(mhBaseWindow), mFrames);
    const GameObjHandle self =
        gpAPIGameObj != nullptr ? gpAPIGameObj->GetGameObj(kGameObjHandle_Self, nullptr) : kInvalidGameObjHandle;
    HUDManager::SetHUDElementID(kElementId, self, kHUDLayer_Global);
    if (gpAPIGameObj != nullptr) gpAPIGameObj->SetPackagePausableMask(kGameObjHandle_Self, nullptr, 0);
    mbUpdateWhileVisible = 1;
}

void HUDCheckpoint::Appear() {
    mfRemaining = mfDisplayTime;
    // The base appearance too: without it the element would stay inactive and never show.
    BaseHUDElement::Appear();
}

void HUDCheckpoint::Update(float) {
    const float dt = gpAPIEngine != nullptr ? gpAPIEngine->GetDeltaTime(kDelta_UnscaledLimited) : 0.0f;
    mfRemaining -= dt;
    if (mfRemaining >= 0.0f) mFlipBook.Update(dt);
    else Disappear();
}

GL_LOGIC_FACTORY(HUDCheckpoint)
