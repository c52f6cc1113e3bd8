// The full loading screen shown while a level or the front screen loads: a turning emblem, a
// scrolling band, a "loading" text whose dots cycle, an icon that follows the streaming
// progress and shuffled hints the player can page through. While up it pauses the game, holds
// the loading busy flag, masks the player's input, stops music and ambiance, applies a sound
// mix and tells the engine a blocking loading screen is up; it ends behind a transition screen.
// Its Init publishes it in GameStateManager::smuiLoadingScreenId. Main thread.
#pragma once

#include <cstdint>

#include "GameAssets/GameLogic/Common/Base/BaseLogic.h"
#include "GameAssets/GameLogic/Main/Helper/AnimTreeHelper.h"
#include "GameAssets/GameLogic/Main/Util/AnimatedHUD.h"
#include "GameAssets/GameLogic/Main/Util/HUD.h"

class HUDLoadingScreen : public BaseLogic {
public:
    enum State : uint32_t { kOff = 0, kEnabled = 1, kPressStart = 2, kFadeOut = 3, kStateCount = 4 };
    enum Mode : uint8_t { kMode_Full = 0, kMode_Simple = 1 };  // any other value: minimal
    static constexpr uint32_t kMaxHints = 98;
    // Windows by name CRC.
    static constexpr uint32_t kRootCRC = 0x59EA71BBu;
    static constexpr uint32_t kFullViewCRC = 0xDF5FE739u;
    static constexpr uint32_t kBandCRC = 0xACE35F73u;
    static constexpr uint32_t kLoadingTextCRC = 0xD9BE28DCu;
    static constexpr uint32_t kStateIconCRC = 0x58124F1Fu;
    static constexpr uint32_t kHintPanelCRC = 0xF68A2F59u;
    static constexpr uint32_t kHintTitleCRC = 0xEFA8BDA0u;
    static constexpr uint32_t kHintTextCRC = 0x6BFC5A5Au;
    static constexpr uint32_t kNextTipPanelCRC = 0xF640D8C5u;
    static constexpr uint32_t kNextTipTextCRC = 0x3637CE23u;
    static constexpr uint32_t kSimpleViewCRC = 0xBFA3739Eu;
    // Strings.
    static constexpr uint32_t kLoadingFormatCRC = 0x214CB2B1u;
    static constexpr uint32_t kHintTitle0CRC = 0xF4106B40u;
    static constexpr uint32_t kHintTitle1CRC = 0xD0703906u;
    static constexpr uint32_t kNextTipCRC = 0x3835070Du;
    // The emblem and its resources.
    static constexpr uint32_t kEmblemCRC = 0xAD4B8F80u;
    static constexpr uint32_t kEmblemMaterialCRC = 0xB7F7A96Fu;
    static constexpr uint32_t kEmblemMaterialAnimCRC = 0xCABCA99Cu;
    static constexpr uint32_t kEmblemTreeCRC = 0xAC0AE35Eu;
    static constexpr uint32_t kEmblemCueCRC = 0x8A289DE7u;
    static constexpr uint32_t kEmblemAnimCRC = 0x401A23AEu;
    static constexpr uint32_t kNextTipButtonCRC = 0x7E6F34F0u;
    static constexpr uint32_t kPageSoundCRC = 0x53F1447Du;
    static constexpr uint32_t kSoundMixCRC = 0x16B3CBD0u;
    static constexpr uint32_t kInputMask = 8;
    static constexpr uint32_t kInputPriority = 10;
    static constexpr uint32_t kInputNextHint = 22;
    static constexpr uint32_t kInputStart = 12;
    static constexpr float kDotTime = 0.5f;
    static constexpr float kBandSpeed = 0.75f;
    static constexpr uint32_t kNoIconState = 0xBADu;

    explicit HUDLoadingScreen(void* paramData);
    ~HUDLoadingScreen() override;
    void Init() override;
    int32_t HandleMessage(uint32_t message, void* data) override;

    // The dot string for the counter (0 "...", 1 "..", 2 ".", 3 "").
    static const char* DotsFor(uint32_t counter);
    // The loading state (0..5) the icon shows for a streaming manager state and the packages.
    static uint32_t ComputeLoadingState(uint16_t managerState);

    void InitHints();
    void SetNextHint(bool playSound);
    void SetLoadingState(uint32_t state);
    void HandleDeactivateLoadingScreen(bool waitPress);
    void Deactivate();
    void RemoveAllMasks();

    uint8_t GetMode() const { return mucMode; }
    uint32_t GetHintCount() const { return mucHintCount; }
    uint32_t GetHintPosition() const { return mucHintPos; }
    const uint8_t* GetHintOrder() const { return maucOrder; }
    uint32_t GetCachedLoadingState() const { return muiLoadingState; }
    uint32_t GetPauseHandle() const { return muiPause; }
    uint32_t GetBusyHandle() const { return muiBusy; }
    uint32_t GetInputHandle() const { return muiInput; }
    uint32_t GetMusicHandle() const { return muiMusic; }
    const char* GetDots() const { return mpszDots; }
    bool IsHintPanelShown() const { return mHintPanel.IsVisible(); }
    bool IsNextTipShown() const { return mNextTipPanel.IsVisible(); }
    uint32_t GetShownHint() const { return muiShownHint; }

private:
    void EnterEnabled(uint32_t);
    void UpdateEnabled(float);
    void ExitEnabled(uint32_t next);
    void EnterPressStart(uint32_t);
    void UpdatePressStart(float);
    void ExitPressStart(uint32_t next);
    void EnterFadeOut(uint32_t);
    void ExitFadeOut(uint32_t next);
    // Reads the hint array of the parameter block: (text CRC, kind) of hint i; false past it.
    bool ReadHint(uint32_t i, uint32_t& text, uint32_t& kind) const;
    uint32_t ParamHintCount() const;
    // kMsg_Activate or kMsg_Deactivate to the next-tip button, when there is one.
    void TellNextTipButton(uint32_t message);

    uint32_t muiPause = 0xFFFFFFFFu;
    uint32_t muiInput = 0xFFFFFFFFu;
    uint32_t muiBusy = 0xFFFFFFFFu;
    uint32_t muiForced = 0;
    HUD mRoot;
    HUD mFullView;
    HUD mBand;
    HUD mLoadingText;
    HUD mStateIcon;
    HUD mHintPanel;
    HUD mHintTitle;
    AnimatedHUD mHintText;
    HUD mNextTipPanel;
    HUD mNextTipText;
    HUD mSimpleView;
    float mfBandOffset = 0.0f;
    float mfDotTimer = 0.0f;
    uint32_t muiDotCounter = 0;
    GameObjHandle mhEmblem = kInvalidGameObjHandle;
    uint32_t muiEmblemMaterial = 0xFFFFFFFFu;
    uint32_t mhEmblemMaterialAnim = 0xFFFFFFFFu;
    AnimTreeHelper mEmblemTree;
    uint8_t mucMode = kMode_Full;
    uint8_t maucOrder[kMaxHints] = {};
    uint8_t mucHintCount = 0;
    uint8_t mucHintPos = 0;
    uint32_t muiMusic = 0xFFFFFFFFu;
    uint32_t muiAmbiance = 0xFFFFFFFFu;
    uint32_t muiSound = 0xFFFFFFFFu;
    uint32_t muiLoadingState = kNoIconState;
    uint8_t mucFlags = 0;  // bit 0: wait for START; bit 2: START taken
    const void* mpParams = nullptr;
    const char* mpszDots = "";
    uint32_t muiShownHint = 0xFFFFFFFFu;
};
