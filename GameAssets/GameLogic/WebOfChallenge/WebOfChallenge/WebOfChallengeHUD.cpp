// The node map's level panel.
#include "GameAssets/GameLogic/WebOfChallenge/WebOfChallenge/WebOfChallengeHUD.h"

#include <cstring>

#include "Engine/GameLogic/GLAPIGameObj.h"
#include "GameAssets/GameLogic/Common/Challenges/ChallengeManager.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"

// Slides a window horizontally between its home position and x = 1.0 when kMsg_LevelPanelShow
// arrives. The handler sets up from, to, time and duration, and UpdateActive plays the movement; a
// duration of 0 means that nothing moves. Init must run first, since it records the slider's
// placed position as home.
WebOfChallengeHUD::WebOfChallengeHUD(void* paramData) : BaseLogic(1, paramData) {
    mhSelf = gpAPIGameObj != nullptr ? gpAPIGameObj->GetGameObj(kGameObjHandle_Self, nullptr) : kInvalidGameObjHandle;
    SetStateFn(kActive, UpdateFn(&WebOfChallengeHUD::UpdateActive), nullptr, nullptr);
}

void WebOfChallengeHUD::Init() {
    BaseLogic::Init();
    // The hub runs over the paused game (the menus pause the packages below them).
    if (gpAPIGameObj != nullptr) gpAPIGameObj->SetPackagePausableMask(kGameObjHandle_Self, nullptr, 0);
    mPanel.Init(0x3ADBDF62u);
    mSlider.Init(0x2EDE58ECu);
    mSecond.Init(0x32E44180u);
    mThird.Init(0x7314C61Cu);
    mfHomeX = mSlider.IsValid() ? mSlider.GetPosX() : 0.0f;
    if (gpAPIGameObj != nullptr) gpAPIGameObj->SetScaleWithEngine(mhSelf, nullptr, false);
    SetNextState(kActive);
}

void WebOfChallengeHUD::UpdateActive(float dt) {
    if (mfDuration <= 0.0f) return;
    // Time is clamped to the duration so that t ends at 1 and the window stops exactly on its
    // target. Going from 1.0 to a home of 0.2, half the time gives 0.6.
    mfTime = mfTime + dt < mfDuration ? mfTime + dt : mfDuration;
    const float t = mfTime / mfDuration;
    mSlider.SetPosX(mfFrom + (mfTo - mfFrom) * t);
    if (mfTime >= mfDuration) mfDuration = 0.0f;
}

int32_t WebOfChallengeHUD::HandleMessage(uint32_t message, void* data) {
    switch (message) {
    case kMsg_Activate: mPanel.SetVisible(true); return 1;
    case kMsg_Deactivate: mPanel.SetVisible(false); return 1;
    case kMsg_LevelPanelShow: {
        if (data == nullptr) return 1;
        // The payload needs at least 14 bytes: the challenge index in bytes 0 to 3, the slide-in
        // flag in byte 12 and a kept value in byte 13.
        const uint8_t* p = static_cast<const uint8_t*>(data);
        uint32_t challenge;
        std::memcpy(&challenge, p, 4);
        // An index past the table falls back to entry 0 so that the lookup below stays in bounds.
        if (challenge >= ChallengeManager::kChallengeCount) challenge = 0;
        const uint32_t level = ChallengeManager::smChallengeDesc[challenge].uiLevel;
        mucKept = p[13];
        if (p[12] != 0) {
            muiLevel = level;
            mfFrom = 1.0f;
            mfTo = mfHomeX;
            mfTime = 0.0f;
            mfDuration = kSlideIn;
        } else if (level != muiLevel) {
            muiLevel = level;
            // The exact float comparison works because mfTo receives this same literal below. A
            // slide-out already under way is left to finish instead of being restarted.
            const bool slidingOut = mfDuration > 0.0f && mfTo == 1.0f;
            if (!slidingOut) {
                // Starting from the current position lets a slide-out interrupt a slide-in without
                // a jump.
                mfFrom = mSlider.IsValid() ? mSlider.GetPosX() : mfHomeX;
                mfTo = 1.0f;
                mfTime = 0.0f;
                mfDuration = kSlideOut;
            }
        }
        return 1;
    }
    default: return BaseLogic::HandleMessage(message, data);
    }
}

GL_LOGIC_FACTORY(WebOfChallengeHUD)
