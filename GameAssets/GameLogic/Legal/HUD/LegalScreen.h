// The pages shown at power-on while the front end loads behind them: the legal page, then the
// auto-save warning with its turning save icon. Placed in the boot level; started by
// kMsg_LegalStart. It holds the game busy (kind 11) from the first page on and blocks the
// player's input (mask 1, priority 3) until the warning page ends. Each page shows at least
// 5.0 s; the warning page stays until kMsg_LegalReady says the front end's packages are loaded,
// then the screen tells the legal control (kMsg_LegalReady) and hides its pages.
//
// The save icon's frames come from the animation block (parameter block 0x7054D090 of type
// 0x72F03C8E): texture CRCs in the array at 12, the frame duration at 16. A missing block, one
// of another type, no frames or a duration that is not a positive number leave the icon still;
// the pages still time out and hand over.
//
// Once it hands over the screen hides the warning page as well as the legal page: the boot level
// stays loaded for the whole run, so no level change would take the page away.
#pragma once

#include <cstdint>

#include "GameAssets/GameLogic/Common/Base/BaseLogic.h"
#include "GameAssets/GameLogic/Main/Util/HUD.h"

// The save icon's flip-book clock: whole frame durations advance the frame, wrapping at the
// frame count. Still (no frame change) when there are no frames or the duration is not a
// positive finite number.
struct LegalIconClock {
    uint32_t uiCount = 0;
    float fDuration = 0.0f;
    float fTimer = 0.0f;
    uint32_t uiFrame = 0;

    bool Animates() const;
    // Frame 0, a whole duration to go.
    void Reset();
    // Spends dt; true when the frame changed.
    bool Step(float dt);
};

class LegalScreen : public BaseLogic {
public:
    enum State_e : uint32_t {
        kState_Idle = 0,
        kState_Entry = 1,
        kState_StrapReminder = 2,
        kState_StrapFade = 3,
        kState_LegalPage = 4,
        kState_Warning = 5,
        kState_Loading = 6,
        kStateCount = 7
    };
    static constexpr float kPageTime = 5.0f;
    static constexpr uint32_t kLegalControlType = 257;
    static constexpr uint32_t kLegalControlCRC = 0x1F884AE2u;
    static constexpr uint32_t kBlockType = 21;
    static constexpr uint32_t kBlockCRC = 0x7054D090u;
    static constexpr uint32_t kBlockTypeCRC = 0x72F03C8Eu;
    static constexpr uint32_t kInputMask = 1;
    static constexpr uint32_t kInputPriority = 3;
    static constexpr uint32_t kLegalTextWindow = 0x07202A4Bu;
    static constexpr uint32_t kLegalTextString = 0xF6904851u;

    explicit LegalScreen(void* paramData);
    ~LegalScreen() override;
    void Init() override;
    int32_t HandleMessage(uint32_t message, void* data) override;

    const LegalIconClock& IconClock() const { return mIcon; }
    float StateTime() const { return mfStateTime; }
    bool PackagesLoaded() const { return mbLoaded; }

private:
    enum Window_e : uint32_t {
        kWnd_StrapRoot,
        kWnd_StrapPicture,
        kWnd_StrapFade,
        kWnd_LegalPage,
        kWnd_SaveIcon,
        kWnd_WarningPage,
        kWndCount
    };

    void EnterEntry(uint32_t previous);
    void EnterLegalPage(uint32_t previous);
    void UpdateLegalPage(float dt);
    void EnterWarning(uint32_t previous);
    void UpdateWarning(float dt);
    void ExitWarning(uint32_t next);
    void EnterLoading(uint32_t previous);
    void ReadBlock();
    void ShowIconFrame();
    void Release();

    float mfStateTime;
    HUD maWindows[kWndCount];
    LegalIconClock mIcon;
    uint32_t muiBusyFlag;
    uint32_t muiInputMask;
    bool mbLoaded;
    const void* mpBlock;  // the animation block (size word first), null when none
};
