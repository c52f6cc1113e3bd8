// The module with which an enemy grabs the hero from behind: it closes in, takes the hero by
// external control, holds it while the player mashes a button to break free (the hero losing
// health through a damage-over-time entry meanwhile) and is thrown off when the player succeeds.
// It runs on its owner's module layer 1 and, once ended (next state 0xFFFF), names the owner's
// next state. Deactivation frees the hero whatever the state. Main thread.
#pragma once

#include <cstdint>

#include "Engine/Animation/Utils/ANAnimParams.h"
#include "Engine/GameObj/GOGameObjHandle.h"
#include "GameAssets/GameLogic/BaseGameplay/Helper/ButtonMashingHelper.h"
#include "GameAssets/GameLogic/BaseGameplay/Helper/HitData.h"
#include "GameAssets/GameLogic/Common/Base/BaseModule.h"
#include "GameAssets/GameLogic/Main/Math/BXVector3.h"

class AIKnowledgeBank;
class BaseEnemy;

class GrabModule : public BaseModule {
public:
    enum State_e : uint32_t {
        kState_GrabIntro = 0,
        kState_Grabbed = 1,
        kState_GrabThrown = 2,
        kState_GrabLostTarget = 3,
        kState_GrabExplode = 4,
        kStateCount = 5,
        kState_Ended = 0xFFFF
    };
    static constexpr uint32_t kAnimIntro = 136, kAnimStruggle = 137, kAnimStruggleFast = 138, kAnimThrown = 140,
                              kAnimClosingIn = 141, kAnimHoldCloses = 142, kAnimLost = 144;
    static constexpr uint8_t kFlag_DamageRunning = 0x01, kFlag_NotGrabbable = 0x02, kFlag_ClosingIn = 0x08;
    static constexpr uint32_t kMashInput = 42;
    static constexpr uint32_t kGrabGrunt = 25;
    static constexpr float kStopShort = 0.1f, kHoldDistance = 0.5f, kMaxHeight = 1.0f, kDoTPeriod = 0.3f;

    // The tuning the owner's extra data gives: the mashing (lowest progress, the release value,
    // slow and fast press rates, change per second when slow, progress per press slow and fast),
    // the grab range (compared with the squared distance) and the hold's hit.
    struct Tuning {
        float afMashing[7] = {0.0f, 100.0f, 3.0f, 6.0f, -10.0f, 20.0f, 30.0f};
        float fGrabRangeSq = 9.0f;
        HitDefinition oHoldHit;
        // Whether every float is finite.
        bool Valid() const;
    };

    GrabModule();
    ~GrabModule() override;

    void RegisterEnemy(BaseEnemy* owner);
    void Activate() override;
    void Deactivate() override;
    int32_t HandleMessageWhenActive(uint32_t message, void* data) override;

    // The target may be grabbed: it agrees, stands within the range and at most 1 m above or
    // below.
    bool IsGrabAllowed() const;
    static bool GrabAllowedAt(bool targetAgrees, const BXVector3& own, const BXVector3& target, float rangeSq);
    // The intro's root-motion scale: (distance - 0.1) over the displacement, within [0.01, 2].
    static float IntroScale(float distance, float displacement);
    // The closing-in speed: (d - 0.5) over the duration; a duration of 0 or less (or not
    // finite) gives 0, the owner placed at once when the hold closes.
    static float ApproachSpeed(float distance, float duration);
    // The turn of this frame toward the remaining angle: angle / remaining x dt, the whole rest
    // when at most one frame is left (never infinite, never reversed).
    static float TurnStep(float angle, float remaining, float dt);
    void InitButtonMashing();
    void StartGrabbingExternalControl();
    void StopGrabbingExternalControl();
    // The external control of the hero as every grab takes and releases it: the target told
    // its controller (and asked its grabbed animations); released only while the target still
    // names the owner as its controller (false otherwise).
    static void StartExternalControl(GameObjHandle target, GameObjHandle owner, uint32_t (&anims)[6]);
    static bool StopExternalControl(GameObjHandle target, GameObjHandle owner);

    uint32_t muiOwnerNextState = 0xFFFF;
    GameObjHandle mhGrabFX = kInvalidGameObjHandle;
    AIKnowledgeBank* mpOwnerBank = nullptr;
    AnimCueGetParams mTargetCueParams[2];
    BlenderGetParams mTargetBlenderParams;
    uint32_t mhTargetAnims[6] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
    ButtonMashingHelper mButtonMashing;
    uint32_t muiGrabHitIndex = 0;
    float mfApproachSpeed = 0.0f;
    float mfIntroTimer = 0.0f;
    float mfSavedOwnMass = 0.0f, mfSavedTargetMass = 0.0f;
    uint8_t mucGrabFlags = 0;
    Tuning mTuning;
    // Set by tests and by the owner's input: a press of this frame (the mash input).
    bool mbPressOverride = false, mbPressed = false;

private:
    GameObjHandle Target() const;
    GameObjHandle OwnHandle() const;
    BXVector3 PosOf(GameObjHandle h, BXVector3* front = nullptr) const;
    bool Ended(uint32_t entry) const;
    void Play(uint32_t entry, uint32_t flags = 24);
    void SendControllerUpdate(uint32_t anim, uint32_t flags, uint8_t transition, float blend, bool fullPlay);
    void SetMasslessAndStill();
    void RestoreMasses();
    void SetCollisionFlag(bool add, uint32_t flag, bool target);
    void End(uint32_t ownerState);
    void Log(const char* what) const;
    void LogState(uint32_t state) const;

    void EnterGrabIntro(uint32_t from);
    void UpdateGrabIntro(float dt);
    void PostUpdateGrabIntro(float dt);
    void ExitGrabIntro(uint32_t to);
    void EnterGrabbed(uint32_t from);
    void UpdateGrabbed(float dt);
    void ExitGrabbed(uint32_t to);
    void EnterGrabThrown(uint32_t from);
    void UpdateGrabThrown(float dt);
    void ExitGrabThrown(uint32_t to);
    void EnterGrabLostTarget(uint32_t from);
    void UpdateGrabLostTarget(float dt);
    void EnterGrabExplode(uint32_t from);

    BaseEnemy* mpEnemy = nullptr;
    bool mbIntroClosing = false, mbHoldClosing = false;
    float mfLoggedMash = -1.0f;
};
