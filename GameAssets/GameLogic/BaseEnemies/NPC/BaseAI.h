// The logic base of every computer-controlled character. It owns the character's knowledge bank
// and sensors, its hit helper, its movement helper and animation state, and provides the four
// states every AI character shares on layer 2 (root, Active, InCutscene, ExternalControl). It
// plays animations by animation set with a two-deep chain through the cue-end message, turns
// the character toward points, follows paths with stuck detection, switches attack collisions,
// runs the invincibility and animation-freeze timers, colours the health halo and hands its
// animation and physics to an external controller on request. Main thread.
//
// Left for the classes that build on it: the combat manager's target tracking (until it exists
// the character keeps a target record of its own for the controlled hero, refreshed each
// frame), targeting registration, soft bodies, cutscene participation beyond the state, the
// navigation-mesh queries and the pathfinding module itself (reached through AIPathInterface).
#pragma once

#include <cstdint>

#include "Engine/GameObj/GOGameObjHandle.h"
#include "GameAssets/GameLogic/BaseEnemies/Brain/AIKnowledgeBank.h"
#include "GameAssets/GameLogic/BaseEnemies/Brain/AISensors.h"
#include "GameAssets/GameLogic/BaseGameplay/Helper/HitHelper.h"
#include "GameAssets/GameLogic/Common/Base/BaseLogic.h"
#include "GameAssets/GameLogic/Main/Helper/MoveHelper.h"
#include "GameAssets/GameLogic/Main/Math/BXVector3.h"

struct AnimCueEnd_MsgData;
struct AnimEvent_MsgData;

// The class's fixed record: its first word is the CRC of the body collision primitive.
struct BaseAIParams {
    uint32_t uiBodyPrimCRC;
};

// What the character needs of its path-finding module: the next steering point and a status
// (0 none, 1 pending, 2 ready/moving, 3 failed, 4 no path, 5 stuck, 6 arrived), and the status
// forced by the stuck rule.
class AIPathInterface {
public:
    virtual ~AIPathInterface() = default;
    virtual uint32_t PathAdvance(const BXVector3& position, BXVector3* outPoint) = 0;
    virtual void SetPathStatus(uint32_t status) = 0;
};

// One queued PlayAnimSet call.
struct QueuedAnimSet {
    uint32_t uiSet = 0xFFFFFFFFu;
    uint32_t uiIndex = 0;
    float fBlend = 0.0f;
    uint32_t uiLayer = 0;
    uint8_t ucTransition = 0;
    float fSpeed = 1.0f;
    float fStart = 0.0f;
    bool bRandomise = false;
};

// kMsg_ExternalControl's payload: controller, start (1) or stop (0), flags, exit state.
struct ExternalControlData {
    GameObjHandle hController = kInvalidGameObjHandle;
    uint8_t ucStart = 1;
    uint32_t uiFlags = 0;
    uint32_t uiExitState = 0xFFFFFFFFu;
};

class BaseAI : public BaseLogic {
public:
    enum States : uint32_t { kState_Root = 0, kState_Active = 1, kState_InCutscene = 2, kState_ExternalControl = 3, kState_Count = 4 };
    static constexpr uint32_t kMainLayer = 2;
    static constexpr uint32_t kGroupId = 14;
    static constexpr uint32_t kGroupMask = 0x2A120;
    static constexpr uint32_t kHittableGroup = 0x20;
    static constexpr uint32_t kAnimTreeCRC = 0x7D272261u;
    static constexpr uint32_t kMainNodeCRC = 0x89BD20D0u;
    static constexpr uint32_t kBlenderNodeCRC = 0x54D8DC85u;
    static constexpr uint32_t kNoBone = 255;
    static constexpr float kStuckSeconds = 3.0f;
    static constexpr uint32_t kPathStatus_Stuck = 5;
    // mucFlags
    static constexpr uint8_t kFlag_NoContactResponse = 0x04;
    static constexpr uint8_t kFlag_Invincible = 0x10;
    static constexpr uint8_t kFlag_HitInProgress = 0x20;
    static constexpr uint8_t kFlag_Constructed = 0x40;
    static constexpr uint8_t kFlag_StoppableEvent = 0x80;
    // mucFlags2
    static constexpr uint8_t kFlag2_TargetingOff = 0x01;
    static constexpr uint8_t kFlag2_HaloShown = 0x02;
    static constexpr uint8_t kFlag2_NoTimer = 0x04;
    // Timer ids.
    static constexpr uint32_t kTimer_Invincibility = 0;
    static constexpr uint32_t kTimer_Freeze = 3;
    // Animation events.
    static constexpr uint32_t kAnimEvent_AttackColOn = 0xB684C46Du;
    static constexpr uint32_t kAnimEvent_AttackColOff = 0x2557B984u;
    static constexpr uint32_t kAnimEvent_Freeze = 0xFFC5EED7u;
    // Parameter block: size word, then the enemy class at 16 and the data-resource CRCs.
    static constexpr uint32_t kBlockDirectSize = 24;
    static constexpr uint32_t kOffDirectClass = 12;
    static constexpr uint32_t kOffBodyData = 20;
    static constexpr uint32_t kOffClass = 16;
    static constexpr uint32_t kOffExtraData = 28;
    static constexpr uint32_t kBlockSize = 32;

    BaseAI(const BaseAIParams* params, uint32_t stateCount, void* paramBlock, uint32_t layerCount);
    ~BaseAI() override;

    void Init() override;
    void PostInit() override;
    int32_t HandleMessage(uint32_t message, void* data) override;

    // State callbacks (virtual: a subclass override runs).
    virtual void EnterInCutscene(uint32_t from);
    virtual void EnterInCutsceneImp() {}
    virtual void UpdateInCutscene(float dt);
    virtual void ExitInCutscene(uint32_t to);
    // Before every state entry (any layer): the physics context, the move-by-animation module
    // and the stuck timer reset; the state change logged.
    virtual void PreEnter(uint32_t left);
    virtual void EnterActive(uint32_t from);
    virtual void PreUpdateActive(float dt);
    virtual void ExitActive(uint32_t) {}
    virtual void EnterExternalControl(uint32_t from);
    virtual void ExitExternalControl(uint32_t to);

    virtual void InitParams() {}
    virtual void InitPhysic();
    virtual void InitAnim();
    // The animation list of the class (none in the base).
    virtual void InitAnimList() {}
    virtual void ResetPhysic() {}
    virtual void PlayAnimSet(uint32_t set, uint32_t flags, float blend, uint32_t layer, uint8_t transition, float speed,
                             float start, bool randomise, AnimCueEnd_MsgData* cueEnd);
    virtual void UpdateLookAt(float dt, float speed);
    virtual void HandleExternalControlStateTransition(const ExternalControlData& data);
    virtual void HandleObjCutsceneEnd();
    virtual void SetAggressor(GameObjHandle handle);
    virtual void HandleStoppableScriptedEvent(float) {}
    virtual void HandlePreHit(const PreHitDefinition&, HitDataResult&) {}
    virtual void ForwardPreHitResult(const PreHitDefinition& def, HitDataResult& result);
    virtual void CheckDeathRelatedChallenges();
    virtual bool CanStickOnFloor() const { return false; }
    virtual void HandleHit(const HitData&, HitDataResult&) {}
    virtual void ForwardHitResult(const HitData& hit, HitDataResult& result);
    virtual uint32_t GetExternalControlExitState() { return 0; }
    virtual void ActivateAttackCol(bool on, uint32_t primCRC);
    virtual void EnableGravity();
    virtual float GetHaloColorRatio() const;
    virtual void DeactivateHealthHalo();
    virtual void UpdateHealthHalo();
    virtual void UpdateObjectHalo(bool, const BXVector3&) {}
    virtual void HandleHitResultMsg(const HitDataResult&) {}

    // Animation.
    void PlayAnim(uint32_t anim, uint32_t flags, float blend, uint32_t layer, uint8_t transition,
                  AnimCueEnd_MsgData* cueEnd, float speed, float start);
    void SetNextPlayAnimSet(const QueuedAnimSet& set);
    void SetNextNextPlayAnimSet(const QueuedAnimSet& set) { mNextNextAnimSet = set; }
    void HandleAnimEnd(AnimCueEnd_MsgData* msg);
    void HandleAnimEvent(const AnimEvent_MsgData* msg);
    // The animation resource of a set (-1 out of range).
    uint32_t ResolveAnimSet(uint32_t set) const;

    // The cue of the main node: the set playing (layer 0 only), its duration, stopped.
    bool IsCurrentPlayingAnimSet(uint32_t set, uint32_t layer) const;
    float GetAnimDuration(uint32_t layer) const;
    void StopAllAnims();
    void StopAllBlendAnims() {}
    // The move-by-animation module's flag word: 1, or 9 (the vertical velocity not taken).
    void EnableMoveByAnimYVel(bool on);
    void DisableGravity();
    // A white glow of 0.1 s in, 0.05 s held and 0.1 s out.
    void TriggerGlow();

    // Turning and moving.
    // Squared distance to the point (vertical ignored when flat) below sqDist; the difference in
    // outDelta when given.
    bool IsCloseToPoint(const BXVector3& point, float sqDist, BXVector3* outDelta, bool flat) const;
    float CalculateDistanceToPoint(const BXVector3& point, BXVector3* outDelta, bool flat) const;
    void UpdateLookAtPointOpposite(float dt, const BXVector3& point, float speed);
    // Facing a point, an object, a direction or the bank's target at once; nothing for a
    // direction steeper than 0.95 or a point closer than 1e-6.
    void UpdateInstantLookAtPoint(const BXVector3& point);
    void UpdateInstantLookAtOppositePoint(const BXVector3& point);
    void UpdateInstantLookAt(GameObjHandle handle);
    void UpdateInstantLookAt(const BXVector3& direction);
    void UpdateInstantLookAt();
    // Pulls a character standing within 1 m of the floor down onto it.
    void CheckStickOnFloor();
    void UpdateLookAtPoint(float dt, const BXVector3& point, float speed);
    uint32_t UpdateAdvanceInPath(float dt, bool lookAt, BXVector3* outPoint);
    void StartInvincibilityTimer(float seconds);
    void SetNextStateUseTransition(uint32_t state);

    // The halo colour of a ratio: unhealthy + (healthy - unhealthy) * r^3.
    static BXVector3 HaloColour(float ratio);

    // External control.
    void HandleExternalControl(const ExternalControlData& data);

    // The object's position and forward axis.
    BXVector3 OwnPos() const;
    BXVector3 OwnForward() const;
    // The target record refreshed from the target object (the default target's stand-in for
    // the combat manager's tracking).
    void RefreshTargetRecord();
    // Its log name ("Sentry", a run-time copy "Sentry#2").
    const char* LogName() const { return mszLogName; }

    const BaseAIParams* mpParams;
    AIKnowledgeBank mKnowledgeBank;
    AIDefaultSensor mDefaultSensor;
    AIFXSensor mFXSensor;
    AIThreatSensor mThreatSensor;
    GameObjHandle mhOwnObject = kInvalidGameObjHandle;
    BXVector3 mvInitialPos{0.0f, 0.0f, 0.0f};
    BXVector3 mvInitialAxes[3];
    uint32_t muiMoveByAnimModule = 0;
    uint32_t muiDamperModule = 0;
    uint32_t muiRedirectorModule = 0;
    uint32_t muiFollowModule = 0;
    const uint32_t* mphAnimList = nullptr;
    uint32_t muiAnimCount = 0;
    AIPathInterface* mpPathfinding = nullptr;
    MoveHelper mMove;
    float mfStuckTimer = 0.0f;
    GameObjHandle mhCutscene = kInvalidGameObjHandle;
    uint32_t muiInvincibilityTimer = 0xFFFFFFFFu;
    GameObjHandle mhExternalController = kInvalidGameObjHandle;
    HitHelper<5> mHitHelper;
    uint32_t muiFreezeTimer = 0xFFFFFFFFu;
    uint8_t mucFlags = 0;
    uint8_t mucFlags2 = 0;
    uint32_t muiBodyDataCRC = 0xFFFFFFFFu;
    uint32_t muiExtraDataCRC = 0xFFFFFFFFu;
    BXVector3 mvLastPathPos{0.0f, 0.0f, 0.0f};
    float mfAnimSpeedScale = 1.0f;
    void (BaseAI::*mAnimEndCallback)(AnimCueEnd_MsgData*) = nullptr;
    QueuedAnimSet mNextAnimSet;
    QueuedAnimSet mNextNextAnimSet;
    AITargetRecord mDefaultTarget;
    bool mbLastVisible = false;
    bool mbBlockShort = false;  // the parameter block was too short: class defaults

protected:
    char mszLogName[40];

private:
    void ReadParamBlock(void* paramBlock);
    void HandleCollision(const void* data);
    void HandleHitData(const void* data, uint32_t size);
    uint32_t MessageSize() const;
};
