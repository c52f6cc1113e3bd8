// The challenge hub's control: opens the hub with a fade when asked (by the game state manager,
// on behalf of a menu), switches between the hub's screens (node map, upgrade shop, newspaper,
// memo), relays the challenge manager's questions to the node map, saves when something shown
// changed, and fades out, telling the opener how the hub closed. Main thread.
#pragma once

#include <cstdint>

#include "BaseUtils/Math/BUVector3.h"
#include "GameAssets/GameLogic/Common/Base/BaseLogic.h"
#include "GameAssets/GameLogic/Main/Util/HUD.h"

// kMsg_Activate's payload: who opens the hub, which screen, whether the page is locked.
struct WebOfChallengeOpenRequest {
    GameObjHandle hOpener = kInvalidGameObjHandle;
    uint8_t ucScreen = 0;
    uint8_t ucPageLocked = 0;
    uint8_t aucPad[2] = {};
};

// What a screen's closing with `code` does to the hub (the decision part of the screen change).
struct HubCloseOutcome {
    uint8_t ucCode = 255;        // the screen code kept
    bool bReopen = false;        // a screen opens (state FadeIn)
    bool bZeroCamera = false;    // the camera goes to the overview
    bool bRememberedCamera = false;
    bool bSave = false;          // saves before fading out
    bool bFadeOut = false;       // fades out at once
    bool bClearBackAsStart = false;
};
HubCloseOutcome DecideHubClose(uint8_t code, bool backAsStart, bool changed);

class WebOfChallengeControl : public BaseLogic {
public:
    enum State : uint32_t { kFadeIn = 1, kFadeOut = 2 };
    static constexpr uint32_t kNoState = 0xFFFF;
    static constexpr uint8_t kScreenMap = 0, kScreenShop = 1, kScreenNewspaper = 2, kScreenMemo = 3, kScreenNone = 4;
    static constexpr uint8_t kCodeStart = 254, kCodeBack = 255;
    static constexpr uint32_t kObjectCRC = 0xB4E0AABFu;
    static constexpr uint32_t kMapCRC = 0xE059FCEDu;
    static constexpr uint32_t kShopCRC = 0x79451767u;
    static constexpr uint32_t kNewspaperCRC = 0x439AD832u;
    static constexpr uint32_t kMemoCRC = 0xD4EBCDAFu;
    static constexpr uint32_t kCameraCRC = 0x189F7198u;
    static constexpr uint32_t kBackgroundCRC = 0xD05CA138u;
    static constexpr uint32_t kMenuBarCRC = 0xACCC1642u;
    static constexpr uint32_t kFaderCRC = 0x82C169EBu;
    static constexpr uint32_t kSubtitleObjectCRC = 0x55D262BBu;
    static constexpr uint32_t kFrameCRC = 0x38312707u;

    explicit WebOfChallengeControl(void* paramData);
    void Init() override;
    int32_t HandleMessage(uint32_t message, void* data) override;

    uint8_t Screen() const { return mucScreen; }
    uint8_t Changed() const { return mucChanged; }
    uint8_t BackAsStart() const { return mucBackAsStart; }
    GameObjHandle Opener() const { return mhOpener; }

private:
    void Open(const WebOfChallengeOpenRequest& request);
    void EnterFadeIn(uint32_t);
    void UpdateFadeIn(float dt);
    void EnterFadeOut(uint32_t);
    void UpdateFadeOut(float dt);
    void ExitFadeOut(uint32_t);
    void ScreenClosed(uint8_t code);
    void Save();
    void CameraTarget(bool zero, bool overview);
    void SetFader(float alpha) const;
    void SetIn(uint32_t screenCRC, uint16_t bit, bool withHandle);
    void SetInWOS();
    void SetInNewspaper();
    void SetInMemo();
    void SendTo(uint32_t crc, uint32_t message, void* data) const;
    GameObjHandle Find(uint32_t crc) const;
    void SubtitleState(uint32_t value) const;

    float mfFadeIn = 0.3f;
    float mfFadeOut = 0.3f;
    BUVector3 mvCameraTarget{0.0f, 0.0f, 0.0f};
    float mfTimer = 0.0f;
    GameObjHandle mhOpener = kInvalidGameObjHandle;
    uint8_t mucChanged = 0;
    uint8_t mucScreen = kScreenNone;
    uint32_t muiActionLayer28 = 0xFFFFFFFFu;
    uint32_t muiActionLayer13 = 0xFFFFFFFFu;
    HUD mFrame;
    uint8_t mucBackAsStart = 0;
    GameObjHandle mhSelf = kInvalidGameObjHandle;  // this object (message handlers run in their sender's context)
};
