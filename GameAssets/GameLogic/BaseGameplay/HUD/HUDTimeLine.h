// HUD element 33: the banner a trigger action shows with one or two text lines or a copied
// window. It slides in from the right or the left, stays for its display time and fades out;
// the hero of the controlled universe can be told while it shows. Writes `pip` lines
// "F<frame> hud 33 <state>". Main thread.
#pragma once

#include <cstdint>

#include "BaseUtils/Math/BURect.h"
#include "GameAssets/GameLogic/Common/Base/BaseLogic.h"
#include "GameAssets/GameLogic/Main/Util/HUD.h"

class HUDTimeLine : public BaseLogic {
public:
    enum State_e : uint32_t { kState_Disabled = 0, kState_In = 1, kState_Active = 2, kState_Out = 3, kStateCount = 4 };
    static constexpr uint32_t kElementId = 33;
    static constexpr uint32_t kMainWindowCRC = 0xE8E9C438u, kBackground1CRC = 0xC595070Eu, kBackground2CRC = 0xC1A118EBu,
                              kText1CRC = 0xA7D7CB1Du, kText2CRC = 0x49597C66u, kContainerCRC = 0x30AD3009u;
    static constexpr uint32_t kShowCue = 0x52891630u;
    static constexpr uint32_t kShowWords = 11;  // the show action's words from byte 12 to 52

    explicit HUDTimeLine(void* paramData);
    ~HUDTimeLine() override;
    void Init() override;
    int32_t HandleMessage(uint32_t message, void* data) override;
    int32_t HandleAction(DoActionData* data) override;

    // The slide's x at `t` (0..1) from `from` to `to` (eased at both ends).
    static float SlideX(float from, float to, float t);
    // The timeline HUDs' frame time: the engine's unscaled delta (0 without an engine).
    static float Delta();
    // One frame of a slide of both timeline HUDs: *timer grows by Delta() and `window` goes to
    // its x on the slide from `from` to `to` that starts `delay` seconds in and lasts `duration`
    // (at `to` at once for a duration of 0). True once the slide has ended.
    static bool SlideStep(HUD& window, float* timer, float from, float to, float delay, float duration);
    // The main window's messages both timeline HUDs answer alike: kMsg_HUDForceFadeIn shows it,
    // kMsg_HUDForceFadeOut hides it, kMsg_HUDGetBaseWindow writes its handle. False for others.
    static bool HandleMainWindowMessage(HUD& main, uint32_t message, void* data);

    void EnterDisabled(uint32_t previous);
    void EnterIn(uint32_t previous);
    void UpdateIn(float dt);
    void ExitIn(uint32_t next);
    void EnterActive(uint32_t previous);
    void UpdateActive(float dt);
    void ExitActive(uint32_t next);
    void EnterOut(uint32_t previous);
    void UpdateOut(float dt);

private:
    enum Flag_e : uint32_t { kFlag_FromRight = 1, kFlag_TellHero = 2 };
    void DestroyCopy();
    void TellHero(uint8_t shown) const;
    void LogState(const char* name) const;

    HUD mMain, mBack1, mBack2, mText1, mText2, mContainer, mCopy;
    BURect mHome;
    uint32_t mhString1, mhString2;
    float mfTimer;
    float mfDisplay, mfFadeOut, mfDelay, mfSlide;
    uint32_t muiFlags;
};
