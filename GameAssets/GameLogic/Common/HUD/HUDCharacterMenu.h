// Drives the global menu bar as a four-entry chooser for the challenge web: the horizontal
// direction moves the highlight, confirm hands the chosen mode to the game state manager,
// back returns control to the object that opened it. It has no windows of its own; the menu
// bar and the caller hear from it by messages. Main thread.
#pragma once

#include <cstdint>

#include "GameAssets/GameLogic/Common/Base/BaseLogic.h"
#include "Engine/Hud/HUDHandles.h"

// kMsg_Activate's payload.
struct HUDCharacterMenuRequest {
    GameObjHandle hCaller = kInvalidGameObjHandle;
    uint32_t uiCallerData = 0;
    uint8_t ucMode = 4;
};

class HUDCharacterMenu : public BaseLogic {
public:
    enum State : uint32_t { kOpening = 0, kActive = 1, kSelected = 2 };
    static constexpr uint32_t kNoState = 0xFFFF;
    static constexpr int32_t kEntryCount = 4;
    static constexpr uint8_t kModeNone = 4;
    static constexpr uint32_t kMenuBarCRC = 0xACCC1642u;
    static constexpr uint32_t kPauseMenuCRC = 0xF706F3AFu;
    static constexpr uint32_t kuiHUDCharacterMenuStringCRCs[kEntryCount] = {0x1C0BF795u, 0xF93FCFB3u, 0x73AF10F8u, 0x7785046Fu};
    static constexpr uint32_t kMsgCallerOpening = 0xBF646B4Cu;
    static constexpr uint32_t kMsgCallerClosing = 0x2A96385Cu;
    static constexpr uint32_t kMsgCallerReturn = 0xF34AA7B7u;
    static constexpr uint32_t kMsgBarSelected = 0x3061FDD9u;
    static constexpr uint32_t kCueRight = 0xF4D03DBAu;
    static constexpr uint32_t kCueLeft = 0xA93C6CB6u;
    static constexpr uint32_t kCueConfirm = 0x226397BBu;
    static constexpr uint32_t kCueBack = 0xDDD5DB45u;
    static constexpr uint32_t kTrackerElement = 39;

    explicit HUDCharacterMenu(void* paramData);
    void Init() override;
    int32_t HandleMessage(uint32_t message, void* data) override;

    void Back();
    // A challenge is being tracked: the tracker element shows over the game.
    static bool ChallengeTracked();

    int32_t GetHighlighted() const { return miHighlighted; }
    uint8_t GetChosenMode() const { return mucChosenMode; }
    uint8_t GetReturnFlag() const { return mucReturn; }

private:
    void EnterOpening(uint32_t);
    void EnterSelected(uint32_t);
    void HandleInputEvent(void* data);
    void SendCaller(uint32_t message, void* data = nullptr) const;
    void SendBar(uint32_t message, void* data = nullptr);
    void PlayCue(uint32_t crc) const;
    bool CallerIsPauseMenu() const;
    static void ShowTracker(uint8_t show);

    StringHandle mahLabels[kEntryCount] = {kInvalidStringHandle, kInvalidStringHandle, kInvalidStringHandle, kInvalidStringHandle};
    GameObjHandle mhMenuBar = kInvalidGameObjHandle;
    int32_t miHighlighted = 1;
    uint8_t mucChosenMode = kModeNone;
    HUDCharacterMenuRequest mRequest;
    uint8_t mucReturn = 0;
    uint8_t mucPendingReturn = 0;
};
