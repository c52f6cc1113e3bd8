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
// frame) and cutscene participation beyond the state. The character reaches its path module
// through AIPathInterface: the searching AIPathfindingModule by default; AINoPathModule (every
// request fails, every advance reports no path) stands in where no search is wanted.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>

#include "Engine/GameObj/GOGameObjHandle.h"
#include "GameAssets/GameLogic/BaseEnemies/Brain/AIKnowledgeBank.h"
#include "GameAssets/GameLogic/BaseEnemies/Brain/AISensors.h"
#include "GameAssets/GameLogic/BaseGameplay/Helper/HitHelper.h"
#include "GameAssets/GameLogic/BaseGameplay/Helper/SoftBodyHelper.h"
#include "GameAssets/GameLogic/BaseGameplay/Targeting/TargetingModule.h"
#include "GameAssets/GameLogic/Common/Base/BaseLogic.h"
#include "GameAssets/GameLogic/Common/Pathfinding/PathfindingModule.h"
#include "GameAssets/GameLogic/Main/Helper/MoveHelper.h"
#include "GameAssets/GameLogic/Main/Math/BXVector3.h"

struct AnimCueEnd_MsgData;
struct AnimEvent_MsgData;
struct ControllerUpdateMsgData;

// The class's fixed record: its first word is the CRC of the body collision primitive.
struct BaseAIParams {
    uint32_t uiBodyPrimCRC;
};

// A path request as the character makes it: the path module's request record.
using AIPathRequest = PathRequestSettings;

// What the character needs of its path-finding module: requests, the next steering point and a
// status (0 end of path, 1 moving, 4 no path, 5 stuck, 6 a special move starts), the status
// forced by the stuck rule, the agent radius, the state a request belongs to and the
// navigation triangle under the character.
class AIPathInterface {
public:
    virtual ~AIPathInterface() = default;
    virtual void RequestPath(const AIPathRequest& request) = 0;
    virtual uint32_t PathAdvance(const BXVector3& position, BXVector3* outPoint) = 0;
    virtual void SetPathStatus(uint32_t status) = 0;
    virtual void SetAgentRadius(float) {}
    virtual void SetRequestState(uint32_t) {}
    virtual void ResetCurrentNavMeshInfo() {}
    virtual void SetCurrentNavMeshInfo(uint32_t /*environment*/, uint32_t /*mesh*/, uint32_t /*triangle*/) {}
    // How much more crossing triangles of a movement type costs (type 0 is never scaled), and
    // how far ahead along the path the steering point lies.
    virtual void SetMovementTypeCost(uint32_t /*type*/, float /*factor*/) {}
    virtual void SetLookAhead(float /*metres*/) {}
};

// The module of a character with no path search: a request fails at once (state 3), an advance
// reports no path (4) and gives the character's own position, so a caller stands and decides.
class AINoPathModule : public AIPathInterface {
public:
    static constexpr uint32_t kStatus_NoPath = 4;
    void RequestPath(const AIPathRequest& request) override;
    uint32_t PathAdvance(const BXVector3& position, BXVector3* outPoint) override;
    void SetPathStatus(uint32_t status) override { muiStatus = status; }
    void SetAgentRadius(float radius) override { mfAgentRadius = radius; }
    void SetRequestState(uint32_t state) override { muiRequestState = state; }
    void ResetCurrentNavMeshInfo() override { muiEnvironment = muiMesh = muiTriangle = 0xFFFFFFFFu; }
    void SetCurrentNavMeshInfo(uint32_t environment, uint32_t mesh, uint32_t triangle) override {
        muiEnvironment = environment, muiMesh = mesh, muiTriangle = triangle;
    }

    uint8_t mucState = 0;  // 0 never requested, 3 failed
    uint32_t muiStatus = kStatus_NoPath;  // the last status forced on it (the stuck rule)
    float mfAgentRadius = 1.0f;
    uint32_t muiRequestState = 0xFFFFFFFFu;
    uint32_t muiEnvironment = 0xFFFFFFFFu, muiMesh = 0xFFFFFFFFu, muiTriangle = 0xFFFFFFFFu;
    AIPathRequest mRequest;
};

// The searching module: requests go to the pathfinding manager's queue; an advance steers along
// the path found (statuses 0, 1, 4, 6; 3 reported as 1).
class AIPathfindingModule : public AIPathInterface {
public:
    void RequestPath(const AIPathRequest& request) override { mModule.RequestPath(request); }
    uint32_t PathAdvance(const BXVector3& position, BXVector3* outPoint) override {
        return mModule.PathAdvance(position, outPoint, true, true, 20.0f, 2.0f, false);
    }
    void SetPathStatus(uint32_t status) override { mModule.mucLastStatus = uint8_t(status); }
    void SetAgentRadius(float radius) override { mModule.mfAgentRadius = radius; }
    void SetRequestState(uint32_t state) override { mModule.muiRequestState = state; }
    void ResetCurrentNavMeshInfo() override { mModule.ResetCurrentNavMeshInfo(); }
    void SetCurrentNavMeshInfo(uint32_t environment, uint32_t mesh, uint32_t triangle) override {
        mModule.SetCurrentNavMeshInfo(NavMeshHandle{environment, mesh}, triangle);
    }
    void SetMovementTypeCost(uint32_t type, float factor) override {
        if (type < kPathMove_Count && std::isfinite(factor) && factor > 0.0f) mModule.mafMovementTypeCost[type] = factor;
    }
    void SetLookAhead(float metres) override {
        if (std::isfinite(metres) && metres > 0.0f) mModule.mfLookAhead = metres;
    }
    PathfindingModule mModule;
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
    // The animation nodes by index, and their node CRCs: 0 the main node, 1-4 none.
    enum AnimationNodes_e : uint32_t { kAnimNode_Main = 0, kAnimNode_Count = 5 };
    static constexpr uint32_t skmuiAnimTreeNodeCRC[kAnimNode_Count] = {kMainNodeCRC, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu,
                                                                       0xFFFFFFFFu};
    static constexpr uint32_t kNoBone = 255;
    static constexpr float kStuckSeconds = 3.0f;
    static constexpr uint32_t kPathStatus_Stuck = 5;
    // mucFlags
    static constexpr uint8_t kFlag_TurnStart = 0x02;  // a walk's turning start plays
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
    virtual void HandleHitResultMsg(const HitDataResult& result);
    // Registered as a target of the hero's aiming (types 0 and 3, and a position on the own
    // object under type 4, all priority 3) and unregistered again.
    virtual void ActivateTargeting();
    virtual void DeactivateTargeting();
    // A contact of the redirector: a damaging surface of the environment hurts the character.
    virtual void HandlePSRedirectorUpdate(const void* msg);
    virtual void HandleTargettableSettings(const void*) {}
    // Requests a path to the goal from the own position with the settings' other fields.
    virtual void GetPath(const BXVector3& goal, const AIPathRequest& settings);
    // The usual request of a walk after a point: probe 20 below and 2 above, locks respected,
    // group 0, no group validation, placement tolerances 2, 2, 1 and 1, priority 2.
    static AIPathRequest WalkPathRequest();
    // Nothing once the own object is killed.
    virtual void SetNextState(uint32_t state, uint32_t layer = 0xFFFFFFFFu);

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
    // A procedural transition on node `node` (an index of skmuiAnimTreeNodeCRC) toward the
    // animation; procFlags 255 names no bone.
    void PlayProcTransitionToAnim(uint32_t anim, uint32_t flags, float blend, uint32_t node, uint8_t procFlags);
    void PlayProcTransitionToAnimSet(uint32_t set, uint32_t flags, float blend, uint32_t node, uint8_t procFlags);
    // The length of the final move-bone displacement of the animation playing.
    float GetMoveByAnimDisplacement(uint32_t layer) const;
    void SetAnimSpeed(uint32_t node, float speed);
    // On: the object scales with the engine's time scale (physics flag 64 off); off: it runs
    // at its own (physics flag 64 on).
    void SetTimeScaleEffected(bool on);
    // scale *= the target's time scale; the own object takes it.
    void SyncTimeScaleWithTarget(float& scale);
    // Timer ids 0 (invincibility ends) and 3 (the frozen animation resumes): 2; others 0.
    virtual int32_t HandleTimer(uint32_t id);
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
    // The boss bodies' physics reset: every primitive's flag 1 off, the body asleep, the mass,
    // the key primitive's collision, response and primitive flags, context 3 and its
    // disable-collision flags set to `disableFlags` (nothing on the key primitive when it is -1).
    void ResetKeyPrimPhysic(uint32_t keyPrim, float mass, uint32_t disableFlags);
    // kMsg_EnableLowHealthReminder to the controlled player's health manager (none in universe 2).
    static void SendLowHealthReminder(bool on);
    // Puts `fn` in the logic manager's pre-state-update slot, keeping the other five event pointers.
    void SetPreStateUpdateHook(BaseObjectUpdateFn fn);
    // Pulls a character standing within 1 m of the floor down onto it.
    void CheckStickOnFloor();
    void UpdateLookAtPoint(float dt, const BXVector3& point, float speed);
    uint32_t UpdateAdvanceInPath(float dt, bool lookAt, BXVector3* outPoint);
    // Turns the character along a wall ahead (a ray on its right, then one on its left); with
    // no wall, places it at the fallback point when given. True when it turned or moved.
    bool TryToUnStuckMoveOnPath(const BXVector3* fallback);
    // The navigation triangle under the character, given to the path module and the bank.
    void UpdateNavMeshInformation();
    void StartInvincibilityTimer(float seconds);
    void SetNextStateUseTransition(uint32_t state);

    // The halo colour of a ratio: unhealthy + (healthy - unhealthy) * r^3.
    static BXVector3 HaloColour(float ratio);

    // External control.
    void HandleExternalControl(const ExternalControlData& data);
    void HandleExternalControlUpdate(const ControllerUpdateMsgData& msg);

    // The object's position and forward axis.
    BXVector3 OwnPos() const;
    // The data of a data record (resource type 21) found by its CRC; null when absent.
    static const void* DataRecord(uint32_t crc);
    BXVector3 OwnForward() const;
    // The target record refreshed from the target object (the default target's stand-in for
    // the combat manager's tracking).
    void RefreshTargetRecord();
    // The log name of an object: its name, or for a run-time copy its template's with "#n", n the slot of its handle (copies made at once differ).
    static void MakeLogName(GameObjHandle object, char* out, size_t size);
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
    uint32_t muiSoftBodyCount = 0;
    SoftBodyHelper mSoftBodyHelpers[1];
    const uint32_t* mphAnimList = nullptr;
    uint32_t muiAnimCount = 0;
    TargetingModule mTargeting;
    AINoPathModule mNoPath;
    AIPathfindingModule mPathModule;
    AIPathInterface* mpPathfinding = &mPathModule;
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
    // A contact of an own attack primitive: the hit helper's hit on the other object.
    void HandleCollision(const void* data);
    // A hit record received (or forwarded): the attacker, source and direction recorded,
    // HandleHit and ForwardHitResult run, the outcome and the hit's words kept in the bank.
    void HandleHitData(const void* data, uint32_t size);

private:
    void ReadParamBlock(void* paramBlock);
    uint32_t MessageSize() const;
};
