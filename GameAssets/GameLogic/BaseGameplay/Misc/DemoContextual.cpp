// DemoContextual: the contextual action's stand-in owners and button.
#include "GameAssets/GameLogic/BaseGameplay/Misc/DemoContextual.h"

#include <cmath>
#include <cstring>

#include "Engine/GameLogic/GLAPIEngine.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPIInput.h"
#include "GameAssets/GameLogic/BaseGameplay/Manager/ContextualActionManager.h"
#include "GameAssets/GameLogic/Common/PC/PlayerData.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"
#include "Platform/Os/Log.h"

// Tracks whether the controlled hero stands in a rectangle and turns his entry and exit into
// register and unregister calls to ContextualActionManager. The constructor checks the block and
// sets mbValid last, so a refused block leaves Update idle. A do message starts a countdown in
// mfPlaying, which Update runs down before it reports the action done. In press mode Update just
// watches an input.
GL_LOGIC_FACTORY(DemoContextual)

namespace {
uint32_t DemoCtxFrame() { return gpAPIEngine != nullptr ? gpAPIEngine->GetFrameCount() : 0; }
}  // namespace

DemoContextual::DemoContextual(void* paramData) : BaseLogic(1, paramData) {
    SetStateFn(0, UpdateFn(&DemoContextual::Update), nullptr, nullptr);
    SetNextState(0);
    const uint8_t* block = static_cast<const uint8_t*>(paramData);
    uint32_t size = 0;
    if (block != nullptr) std::memcpy(&size, block, 4);
    if (block == nullptr || size < kBlockSize) {
        VK_LOG("ctx", "DemoContextual refused: block of %u bytes, want %u", size, uint32_t(kBlockSize));
        return;
    }
    std::memcpy(&muiMode, block + kOffMode, 4);
    std::memcpy(&muiType, block + kOffType, 4);
    std::memcpy(&muiInput, block + kOffInput, 4);
    std::memcpy(mafRect, block + kOffMinX, sizeof mafRect);
    std::memcpy(&mfPlayTime, block + kOffPlayTime, 4);
    std::memcpy(mszName, block + kOffName, kNameBytes);
    // The name field may fill all 16 bytes with no terminator, so the extra byte ends it.
    mszName[kNameBytes] = 0;
    if (muiMode > kMode_Press || (muiMode == kMode_Owner && muiType >= ContextualActionManager::kTypeCount)) {
        VK_LOG("ctx", "DemoContextual refused: mode %u type %u", muiMode, muiType);
        return;
    }
    for (float f : mafRect) {
        if (!std::isfinite(f)) return;
    }
    if (!std::isfinite(mfPlayTime) || mfPlayTime < 0.0f) mfPlayTime = 0.0f;
    mbValid = true;
}

int32_t DemoContextual::HandleMessage(uint32_t message, void* data) {
    if (message == kMsg_DoContextualAction) {
        if (mbValid && muiMode == kMode_Owner && mbOwned) {
            // A play time of 0 becomes 1e-6 because 0 in mfPlaying means not playing; the next
            // update with a delta of, say, 0.016 takes it below zero and reports the action done.
            mfPlaying = mfPlayTime > 0.0f ? mfPlayTime : 1e-6f;
            VK_LOG("ctx", "F%u do %s type %u", DemoCtxFrame(), mszName, muiType);
        }
        return 1;
    }
    return BaseLogic::HandleMessage(message, data);
}

void DemoContextual::Update(float) {
    if (!mbValid) return;
    if (muiMode == kMode_Press) {
        if (gpAPIInput != nullptr && gpAPIInput->IsInputDown(muiInput, kGameplayMask)) ContextualActionManager::TryDoAction();
        return;
    }
    const float dt = gpAPIEngine != nullptr ? gpAPIEngine->GetDeltaTime(kDelta_UnscaledLimited) : 0.0f;
    if (mfPlaying > 0.0f) {
        mfPlaying -= dt;
        if (mfPlaying <= 0.0f) {
            mfPlaying = 0.0f;
            VK_LOG("ctx", "F%u done %s", DemoCtxFrame(), mszName);
            ContextualActionManager::ActionDone(muiType);
            mbOwned = false;
        }
    }
    bool inside = false;
    const GameObjHandle hero = PlayerData::GetObjControlled();
    if (hero != kInvalidGameObjHandle && gpAPIGameObj != nullptr) {
        BUVector3 pos(0.0f, 0.0f, 0.0f);
        gpAPIGameObj->GetPos(hero, nullptr, nullptr, nullptr, nullptr, &pos);
        inside = pos.x >= mafRect[0] && pos.x <= mafRect[1] && pos.z >= mafRect[2] && pos.z <= mafRect[3];
    }
    if (inside && !mbInside) mbOwned = ContextualActionManager::RegisterAction(muiType);
    // While the action plays, leaving the rectangle does not unregister it. A refusal leaves
    // mbOwned set, so the call is made again on the next update.
    if (!inside && mbOwned && mfPlaying <= 0.0f) {
        if (ContextualActionManager::UnregisterAction(muiType, false)) mbOwned = false;
    }
    // mbInside stays set while the action is still owned, so a hero who steps back in before it is
    // released does not register it twice.
    if (!inside && !mbOwned) mbInside = false;
    if (inside) mbInside = true;
}
