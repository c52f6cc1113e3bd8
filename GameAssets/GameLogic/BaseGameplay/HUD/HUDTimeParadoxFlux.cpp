// HUDTimeParadoxFlux: the flux bar of the time paradox.
#include "GameAssets/GameLogic/BaseGameplay/HUD/HUDTimeParadoxFlux.h"

#include <cmath>
#include <cstring>

#include "Engine/GameLogic/GLAPIGameObj.h"
#include "GameAssets/GameLogic/Common/Challenges/ChallengeManager.h"
#include "GameAssets/GameLogic/WebOfChallenge/RewardTypes.h"
#include "GameAssets/GameLogic/Main/Manager/HUDManager.h"
#include "GameAssets/GameLogic/Main/Util/DataUtil.h"
#include "GameAssets/GameLogic/Main/Util/HUD.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"

// Turns a ratio received by message into the size of one window and the visibility of another.
// Init resolves the windows from the init block and records the bar's rectangle, and SetRatio
// scales from that record, so Init has to come before any ratio that should be seen. HandleMessage
// checks the payload before passing it to SetRatio and leaves unknown messages to BaseHUDElement.
// Appear depends on a reward, but the ratio is tracked whether or not the element has appeared.
GL_LOGIC_FACTORY(HUDTimeParadoxFlux)

namespace {
// An absent CRC field reads as 0xFFFFFFFF and gives the invalid handle, which the other methods
// test before touching a window.
HUDWndHandle HtpfWindow(const ParamFields& block, uint32_t offset) {
    const uint32_t crc = block.U32(offset, 0xFFFFFFFFu);
    return crc == 0xFFFFFFFFu ? kInvalidHUDWndHandle : HUD(crc).GetHandle();
}
}  // namespace

HUDTimeParadoxFlux::HUDTimeParadoxFlux(void* params)
    : BaseHUDElement(params, false),
      mhBar(kInvalidHUDWndHandle),
      mhFull(kInvalidHUDWndHandle),
      mBarRect(),
      mfRatio(0.0f),
      mbFull(0) {}

HUDTimeParadoxFlux::~HUDTimeParadoxFlux() { HUDManager::UnsetHUDElementID(kElementId); }

void HUDTimeParadoxFlux::Init() {
    const ParamFields block(GetParamData());
    mhBaseWindow = HtpfWindow(block, kFrameCRCOffset);
    mhBar = HtpfWindow(block, kBarCRCOffset);
    mhFull = HtpfWindow(block, kFullCRCOffset);
    BaseHUDElement::Init();
    // Must be read before SetRatio(0) below shrinks the window, or the full size would be lost.
    if (mhBar != kInvalidHUDWndHandle) mBarRect = HUD::FromHandle(mhBar).GetSizeAndPos();
    const GameObjHandle self =
        gpAPIGameObj != nullptr ? gpAPIGameObj->GetGameObj(kGameObjHandle_Self, nullptr) : kInvalidGameObjHandle;
    HUDManager::SetHUDElementID(kElementId, self, kHUDLayer_Gameplay);
    SetRatio(0.0f);
}

void HUDTimeParadoxFlux::Appear() {
    if (!ChallengeManager::IsRewardOwned(rewards::kReward_TimeParadoxFlux)) return;
    BaseHUDElement::Appear();
}

void HUDTimeParadoxFlux::SetRatio(float ratio) {
    // Written as a negated test so that NaN also becomes 0.
    if (!(ratio > 0.0f)) ratio = 0.0f;
    if (ratio > 1.0f) ratio = 1.0f;
    mfRatio = ratio;
    if (mhBar != kInvalidHUDWndHandle) {
        const HUD bar = HUD::FromHandle(mhBar);
        // Shrinks toward the full bar's centre.
        BURect r = mBarRect;
        // Half the size difference goes on each side: width 100 at x 10 with ratio 0.4 gives width
        // 40 at x 40. Scaling from mBarRect keeps repeated calls from accumulating.
        r.width = mBarRect.width * ratio;
        r.height = mBarRect.height * ratio;
        r.x = mBarRect.x + (mBarRect.width - r.width) * 0.5f;
        r.y = mBarRect.y + (mBarRect.height - r.height) * 0.5f;
        bar.SetSizeAndPos(r);
        bar.SetVisible(ratio > 0.0f);
    }
    const uint8_t full = ratio >= 1.0f ? 1 : 0;
    if (full != mbFull && mhFull != kInvalidHUDWndHandle) HUD::FromHandle(mhFull).SetVisible(full != 0);
    mbFull = full;
}

int32_t HUDTimeParadoxFlux::HandleMessage(uint32_t message, void* data) {
    switch (message) {
        case kMsg_FluxRatio:
            if (data != nullptr) {
                float ratio = 0.0f;
                std::memcpy(&ratio, data, 4);
                // An infinite or NaN payload empties the bar instead of filling it.
                SetRatio(std::isfinite(ratio) ? ratio : 0.0f);
            }
            return 1;
        case kMsg_HUDForcedFadeOut:
        case kMsg_HUDForcedFadeIn:
            return HandleForcedFadeRequest(message);
        case kMsg_UniverseChanged:
        case kMsg_FluxHUDIgnored:
            return 1;
        default:
            break;
    }
    return BaseHUDElement::HandleMessage(message, data);
}
