// HUD element 35: the two universe labels that slide in when the game goes from gameplay to the
// picture-in-picture view: the gameplay label after a 2 s delay, then the view's label (at once
// when asked during the gameplay slide), then both stay 4 s and fade out over 2 s. Writes `pip`
// lines "F<frame> hud 35 <state>". Main thread.
#pragma once

#include <cstdint>

#include "BaseUtils/Math/BURect.h"
#include "GameAssets/GameLogic/Common/Base/BaseLogic.h"
#include "GameAssets/GameLogic/Main/Util/HUD.h"

class HUDPiPTimeLine : public BaseLogic {
public:
    enum State_e : uint32_t {
        kState_Disabled = 0,
        kState_InGameplay = 1,
        kState_WaitPiP = 2,
        kState_InPiP = 3,
        kState_Active = 4,
        kState_Out = 5,
        kStateCount = 6,
    };
    static constexpr uint32_t kElementId = 35;
    static constexpr uint32_t kMainWindowCRC = 0x42433A25u, kGameplaySliderCRC = 0x60AE3905u, kPiPSliderCRC = 0xFE6CDE21u,
                              kText1CRC = 0xBF7311A4u, kText2CRC = 0xBD73045Bu, kString1CRC = 0xE3DF6D7Cu,
                              kString2CRC = 0xFB3683E7u;
    static constexpr float kSlide = 0.5f, kGameplayDelay = 2.0f, kActiveTime = 4.0f, kOutTime = 2.0f;

    explicit HUDPiPTimeLine(void* paramData);
    ~HUDPiPTimeLine() override;
    void Init() override;
    int32_t HandleMessage(uint32_t message, void* data) override;

    // The label strings for text windows 1 and 2: swapped unless universe 1 is controlled.
    static void Labels(uint32_t controlledUniverse, uint32_t first, uint32_t second, uint32_t* text1, uint32_t* text2);

    void EnterDisabled(uint32_t previous);
    void EnterInGameplay(uint32_t previous);
    void UpdateInGameplay(float dt);
    void EnterWaitPiP(uint32_t previous);
    void EnterInPiP(uint32_t previous);
    void UpdateInPiP(float dt);
    void EnterActive(uint32_t previous);
    void UpdateActive(float dt);
    void EnterOut(uint32_t previous);
    void UpdateOut(float dt);

private:
    void ShowElement(bool shown);
    void LogState(const char* name) const;

    HUD mMain, mGameplay, mPiP, mText1, mText2;
    BURect mGameplayHome, mPiPHome;
    uint32_t mhString1, mhString2;
    bool mbPendingPiP;
    float mfTimer;
};
