// The web pull puzzle: a jammed door, shutter or lid the hero opens by pulling on it with webs
// while mashing a button. Standing in front of it, facing it, the hero is offered contextual
// action 1; taking it puts the hero under the puzzle's external control, an intro glides him to
// the pull point, and presses then raise the opening progress from 0 to 1 (falling back without
// them when the tuning says so). Progress thresholds send action lists, full progress succeeds
// and the object stays open or closes again; a pushed stick, a hit or a cancel ends the pull.
// The tuning is a shared WebPPData block (a parameter-block resource); without it the object
// removes itself. Main thread. Log channel web (states, progress, steps).
#pragma once

#include <cstdint>

#include "Engine/GameObj/GOGameObjHandle.h"
#include "GameAssets/GameLogic/BaseGameplay/Helper/ButtonMashingHelper.h"
#include "GameAssets/GameLogic/Common/Base/BaseLogic.h"
#include "GameAssets/GameLogic/Main/Math/BXVector3.h"

class WebPP : public BaseLogic {
public:
    enum State_e : uint32_t {
        kState_Inactive = 0,
        kState_Shut = 1,
        kState_Shutting = 2,
        kState_OpeningIntro = 3,
        kState_Opening = 4,
        kState_OpeningSuccess = 5,
        kState_Opened = 6,
        kStateCount = 7
    };
    static constexpr uint32_t kDataDescCRC = 0x939B458Bu;
    static constexpr uint32_t kParamBlockType = 21;
    static constexpr uint32_t kGroupMask = 0x8C000;
    static constexpr uint32_t kContextualType = 1;
    static constexpr uint32_t kMashInput = 50;
    static constexpr uint32_t kStickInput = 36;
    static constexpr float kStickCancel = 0.2f;
    static constexpr float kNoTimeRate = 3.0e37f;  // the rate of an open or close time of 0
    static constexpr float kSoundSlew = 4.0f;      // per second
    static constexpr float kIntroSpeed = 14.285714f;
    static constexpr uint32_t kMaxSteps = 16;

    static constexpr uint32_t kAction_WebPPDisable = 0x13828DE6u;
    static constexpr uint32_t kAction_WebPPEnable = 0x5885321Cu;
    static constexpr uint32_t kAction_WebPPReset = 0xE3EA84A5u;
    static constexpr uint32_t kAction_WebPPStartPull = 0xFEB309D0u;
    static constexpr uint32_t kMsg_WebPPStartIntro = 0xD88EE329u;
    static constexpr uint32_t kMsg_WebPPSetSuccessReceiver = 0xB22BA45Bu;
    static constexpr uint32_t kMsg_WebPPSetActiveOnReset = 0xFC86B92Au;
    static constexpr uint32_t kMsg_ForwardAnimEvent = 0xBB9510F7u;
    static constexpr uint32_t kMsg_HitDataKind = 0xCC7564CBu;
    static constexpr uint32_t kMsg_QueryObjectFlag = 0x7EC041D6u;

    // The tuning fields the puzzle reads from its WebPPData block.
    struct Tuning {
        float fRange = 0.0f;
        float fCloseTime = 0.0f;
        float fOpenTime = 0.0f;
        uint32_t bAutoClose = 0;
        uint32_t bOwnPosition = 0;  // data 0x9C is 0: the pull point is the object's position
        uint32_t uiQueryFlag = 0;   // data 0xC8
        float fStandDistance = 0.0f;
        uint32_t bStayOpen = 0;
        uint32_t bStoredFlag = 0;   // data 0xD8
        uint32_t bHitFailsIntro = 0;
        uint32_t bCancelByStick = 0;
        uint32_t bDoorTimer = 0;
        uint32_t bAddFlagOnRelease = 0;  // data 0xFC is 0
    };
    // False when the block is missing or is not a WebPPData block; NaN times read as 0.
    static bool ReadTuning(const void* block, Tuning& out);
    // The rates the Part's tuning gives: 1 / time, or kNoTimeRate for a time that is not positive.
    static float OpenRate(float fOpenTime);
    static float CloseRate(float fCloseTime, bool bAutoClose);

    explicit WebPP(void* paramData);
    ~WebPP() override;
    void Init() override;
    void PostInit() override;
    int32_t HandleMessage(uint32_t message, void* data) override;
    int32_t HandleAction(DoActionData* data) override;

    // In range, facing the pull direction, and the hero says it can interact.
    bool HeroIsInRange() const;
    float GetProgress() const { return mfProgress; }
    bool IsHeroUnderControl() const { return mbHeroUnderControl; }
    bool HasTuning() const { return mbHasTuning; }
    // One mashing step with the press given (the sandbox's fake input); the state update reads
    // the pad itself.
    void UpdateOpeningWith(float dt, bool pressed);

private:
    void EnterInactive(uint32_t);
    void EnterShut(uint32_t);
    void UpdateShut(float dt);
    void EnterShutting(uint32_t);
    void UpdateShutting(float dt);
    void EnterOpeningIntro(uint32_t);
    void UpdateOpeningIntro(float dt);
    void EnterOpening(uint32_t);
    void UpdateOpening(float dt);
    void ExitOpening(uint32_t);
    void EnterOpeningSuccess(uint32_t);
    void EnterOpened(uint32_t);

    void Enable(bool bEnable);
    void Reset();
    void GoTo(uint32_t state);
    void InitPullPoint();
    void TakeHero(bool bByContextualAction);
    void ActivateExternalControl(bool bOn);
    void Fail();
    void Cancel();
    void SetProgress(float progress);
    void FireSteps();
    void AnimationEnded(uint32_t anim);
    void SendList(uint32_t offset) const;
    uint32_t StepCount() const;
    bool StepPercent(uint32_t step, float& percent, const uint8_t*& actions) const;

    Tuning mTuning;
    bool mbHasTuning = false;
    GameObjHandle mhSelf = kInvalidGameObjHandle;
    GameObjHandle mhSuccessReceiver = kInvalidGameObjHandle;
    ButtonMashingHelper mMashing;
    BXVector3 mvPullPoint{0.0f, 0.0f, 0.0f};
    BXVector3 mvPullDir{0.0f, 0.0f, 1.0f};
    BXVector3 mvHeroTarget{0.0f, 0.0f, 0.0f};
    BXVector3 mvHeroFacing{0.0f, 0.0f, 1.0f};
    float mfOpenRate = 0.0f;
    float mfCloseRate = 0.0f;
    float mfProgressRate = 0.0f;
    float mfProgress = 0.0f;
    float mfSavedProgress = 0.0f;
    float mfLoggedProgress = -1.0f;
    float mfSoundLevel = 0.0f;
    float mfSoundDir = 0.0f;
    uint32_t muiNextStep = 0;
    bool mbEnabled = false;
    bool mbResettable = true;
    bool mbHeroUnderControl = false;
    bool mbControlLocked = false;
    bool mbFirstOpeningPending = true;
    bool mbStepsPending = false;
    bool mbActiveOnReset = true;
    bool mbPullPointReady = false;
    bool mbByContextualAction = false;
    bool mbContextualOwned = false;
};
