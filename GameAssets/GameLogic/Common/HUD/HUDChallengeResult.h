// The challenge result panel (HUD element 37): one challenge in detail on the pause screens and
// when a challenge ends: name, description, type, objectives, the three medals with the value each
// needs, the value reached and a short flash of a medal just won. The pause menus fill it with
// kMsg_SetChallengeResultInfo and drive its fade and flash every frame through the static
// functions. HUDChallengeStatus (element 38) is a placeholder that swallows the medal panel's
// status messages.
#pragma once

#include <cstdint>

#include "GameAssets/GameLogic/Main/HUD/BaseHUDElement.h"
#include "GameAssets/GameLogic/Main/Util/AnimatedHUD.h"

using StringHandle = uint32_t;

// Payload of kMsg_SetChallengeResultInfo, filled by the sender from its challenge control (also
// the reply record of kMsg_GetHudChallengeInfo).
struct HUDChallengeInfo {
    StringHandle hName = 0xFFFFFFFFu;
    StringHandle hDescription = 0xFFFFFFFFu;
    StringHandle hThird = 0xFFFFFFFFu;
    uint32_t uiUnused = 0;
    uint32_t uiType = 0;          // 0..6
    uint8_t ucResult = 0;         // 0 not completed, 1 completed without a medal, 2 with a medal
    uint32_t uiPreviousMedal = 0;
    uint32_t uiNewMedal = 0;      // 0..3, the medal of the current value
    uint32_t auiMedalValues[3] = {};  // medals 1, 2, 3 (time types: hundredths of a second)
    uint32_t uiMedalValue0 = 0;
    uint32_t uiObjectivesDone = 0;
    uint32_t uiObjectivesTotal = 0;
    uint32_t uiReward = 0;
    uint32_t uiGoldenReward = 0;
    uint32_t uiBestValue = 0;
    uint32_t uiDisplayValue = 0;  // the value reached
    uint8_t ucPauseDetail = 0;    // set by the challenge-mode pause menu
};

class HUDChallengeResult : public BaseHUDElement {
public:
    static constexpr uint32_t kElementId = 37;
    static constexpr float kFadeTime = 0.3f;
    static constexpr float kFlashTime = 0.15f;
    static constexpr uint32_t kWindowCount = 17;

    explicit HUDChallengeResult(void* params);
    ~HUDChallengeResult() override;
    void Init() override;
    int32_t HandleMessage(uint32_t message, void* data) override;

    void SetHUDChallengeInfo(const HUDChallengeInfo& info);

    // Fade and flash, shared by every instance and driven by the pause menus.
    static void StartFadeIn();
    static void StartFadeOut();
    // True when the fade reached 0 or 0.3 s.
    static bool UpdateFade(float dt);
    // True when no flash is pending or it has shrunk back to 0.
    static bool UpdateScale(float dt);
    static void ConvertToTime(uint32_t hundredths, uint32_t& minutes, uint32_t& seconds, uint32_t& hundredthsOut);
    // Statics back to program start (tests).
    static void ResetStatics();

    static HUDWndHandle smhBaseWindow;
    static uint8_t smbFadeIn;
    static float smfFadeTime;
    static uint8_t smbSuccess;
    static uint8_t smbScaleUp;
    static float smfScaleTime;
    static HUDWndHandle smhFlashHUDBaseWnd;
    static AnimatedHUD smhFlashHUDWnd;
    static AnimatedHUD smhFlashMedalHUDWnd;

    // Windows by role (tests).
    enum Window_e : uint32_t {
        kWnd_Name = 0, kWnd_Description, kWnd_TypeName, kWnd_Row1, kWnd_Row2, kWnd_Row3, kWnd_Icon1, kWnd_Icon2,
        kWnd_Icon3, kWnd_Value1, kWnd_Value2, kWnd_Value3, kWnd_NoMedal, kWnd_Caption, kWnd_Gauge, kWnd_Objectives,
        kWnd_TypeIcon,
    };
    HUDWndHandle Window(uint32_t role) const { return role < kWindowCount ? mahWindows[role] : kInvalidHUDWndHandle; }
    // The string (format) each medal row's value text got last, and its one argument (tests).
    StringHandle RowFormat(uint32_t row) const { return row < 3 ? mahRowFormat[row] : 0xFFFFFFFFu; }
    uint32_t RowArgument(uint32_t row) const { return row < 3 ? mauiRowArg[row] : 0; }
    // Whether a count row took the range format, and the medal rows' last layout (tests).
    bool RowIsRange(uint32_t row) const { return row < 3 && mabRowRange[row]; }
    struct RowLayout {
        bool bShown = false;
        float fX = 0.0f;
        uint32_t uiAlign = 0;  // HUDHAligns_e
    };
    const RowLayout& Row(uint32_t row) const { return maRows[row < 3 ? row : 0]; }

private:
    void SetHUDChallengeTime(const HUDChallengeInfo& info);
    void SetHUDChallengeNumeral(const HUDChallengeInfo& info);
    void SetRowText(uint32_t row, StringHandle format, uint32_t a, uint32_t b, bool two);

    HUDWndHandle mahWindows[kWindowCount];
    StringHandle mahStrings[29];
    StringHandle mahRowFormat[3];
    uint32_t mauiRowArg[3];
    bool mabRowRange[3];
    RowLayout maRows[3];
};

class HUDChallengeStatus : public BaseHUDElement {
public:
    static constexpr uint32_t kElementId = 38;
    explicit HUDChallengeStatus(void* params);
    ~HUDChallengeStatus() override;
    void Init() override;
    int32_t HandleMessage(uint32_t message, void* data) override;
};
