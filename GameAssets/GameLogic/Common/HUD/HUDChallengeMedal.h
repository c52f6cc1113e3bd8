// The challenge medal panel (HUD element 39): while the player tracks a challenge it shows the
// challenge's name, the current time or count, the value needed to keep the current medal, the
// objectives and the medal held. A medal change pops the medal icon (a change during a pop
// waits as the single pending one); success plays a glow and a halo, then shows the completion
// text and the amounts won and slides out after the show time. While the panel is up the
// notification element holds its challenge-tracking state (a type-12 notification). Driven by
// the challenge controls' messages; runs on the unscaled frame time.
#pragma once

#include <cstdint>

#include "GameAssets/GameLogic/Common/Base/BaseLogic.h"
#include "GameAssets/GameLogic/Main/Math/BXVector2.h"
#include "GameAssets/GameLogic/Main/Util/AnimatedHUD.h"
#include "GameAssets/GameLogic/Main/Util/HUD.h"

// kMsg_UpdateChallengeStatus payloads: a kind byte (0 time, else step), then four fields.
struct UpdateStatusInfoTime {
    uint8_t ucKind = 0;
    uint32_t uiObjectivesDone = 0;
    uint32_t uiObjectivesTotal = 0;
    float fCurrentTime = 0.0f;
    float fTargetTime = 0.0f;
};
struct UpdateStatusInfoStep {
    uint8_t ucKind = 1;
    uint32_t uiObjectivesDone = 0;
    uint32_t uiObjectivesTotal = 0;
    uint32_t uiCurrentCount = 0;
    uint32_t uiTargetCount = 0;
};

class HUDChallengeMedal : public BaseLogic {
public:
    enum State_e : uint32_t {
        kDisabled = 0, kIn, kActive, kOut, kSucceedAnimIn, kSucceedAnimOut, kSucceed, kChangeMedalIn, kChangeMedalOut,
        kStateCount
    };
    static constexpr uint32_t kElementId = 39;
    static constexpr uint32_t kNoMedal = 4;
    static constexpr uint32_t kNone = 0xFFFFFFFFu;

    explicit HUDChallengeMedal(void* paramData);
    ~HUDChallengeMedal() override;
    void Init() override;
    void PostInit() override;
    int32_t HandleMessage(uint32_t message, void* data) override;

    void SetType(uint32_t type);
    void UpdateStatusTime(const UpdateStatusInfoTime& info);
    void UpdateStatusStep(const UpdateStatusInfoStep& info);
    // Minutes and seconds of a time in seconds (whole parts).
    static void SplitTime(float seconds, uint32_t& minutes, uint32_t& wholeSeconds);

    // For tests: what the windows were last given.
    ResourceHandle CurrentMedalTexture() const { return mhCurrentMedal; }
    ResourceHandle PendingMedalTexture() const { return mhPendingMedal; }
    bool HasPendingMedal() const { return mbHasPending; }
    uint32_t MedalValue() const { return muiMedalValue; }
    uint32_t ObjectiveArgCount() const { return muiObjectiveArgs; }
    uint32_t ShownMinutes() const { return muiShownMinutes; }
    uint32_t ShownSeconds() const { return muiShownSeconds; }
    uint32_t PopCount() const { return muiPopCount; }
    ResourceHandle MedalTextureFor(uint32_t medal) const;

private:
    void ReadParams();
    void InitAnims();
    void ShowWinHUD(bool win);
    void SetChallengeCompletedText();
    void SetObjectives(uint32_t done, uint32_t total, uint32_t singleType);
    void SetMedalChange(uint32_t medal);
    void ApplyCurrentMedal() const;
    void PlayCue(uint32_t crc) const;
    float FrameTime() const;
    void ResetGlow();
    void ResetHalo();

    void EnterDisabled(uint32_t);
    void EnterIn(uint32_t);
    void UpdateIn(float);
    void UpdateActive(float);
    void EnterOut(uint32_t);
    void UpdateOut(float);
    void EnterSucceedAnimIn(uint32_t);
    void UpdateSucceedAnimIn(float);
    void ExitSucceedAnimIn(uint32_t);
    void EnterSucceedAnimOut(uint32_t);
    void UpdateSucceedAnimOut(float);
    void ExitSucceedAnimOut(uint32_t);
    void EnterSucceed(uint32_t);
    void UpdateSucceed(float);
    void EnterChangeMedalIn(uint32_t);
    void UpdateChangeMedalIn(float);
    void ExitChangeMedalIn(uint32_t);
    void EnterChangeMedalOut(uint32_t);
    void UpdateChangeMedalOut(float);

    StringHandle mhValueFormat;
    StringHandle mhObjectiveFormat;
    ResourceHandle mahMedalTextures[3][4];
    ResourceHandle mhCurrentMedal;
    ResourceHandle mhPendingMedal;
    bool mbHasPending;  // a change waits for the pop (its texture may be missing: -1)
    AnimatedHUD mStatusPanel;
    AnimatedHUD mTrackedPanel;
    AnimatedHUD mGlow;
    AnimatedHUD mMedal;
    AnimatedHUD mHalo;
    HUD mTitle;
    HUD mWinText;
    HUD mCurrentValue;
    HUD mGauge;
    HUD mTargetValue;
    HUD mObjectives;
    HUD mTypeIcon;
    ResourceHandle mhSlideCurve;
    ResourceHandle mhMedalCurve;
    ResourceHandle mhFadeCurve;
    uint32_t muiType;
    uint32_t muiSuccessMedal;
    uint32_t muiSuccessAmount;
    uint32_t muiSuccessAmount2;
    float mfSuccessTimer;
    float mfSlideTime;
    float mfPopTime;
    float mfShowTime;
    float mfMedalScale;
    float mfHaloScale;
    float mfCachedTargetTime;
    uint32_t muiCachedObjectives;
    uint32_t muiCachedCount;
    uint32_t muiCachedTargetCount;
    uint32_t muiMedalValue;
    BXVector2 mMedalBaseSize;
    BXVector2 mMedalBasePos;
    BXVector2 mPopBaseSize;
    BXVector2 mPopBasePos;
    uint32_t muiObjectiveArgs;
    uint32_t muiShownMinutes;
    uint32_t muiShownSeconds;
    uint32_t muiPopCount;
};
