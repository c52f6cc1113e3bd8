// The registry of everything that can be aimed at, five priority types of up to 128 targets,
// and the searches over it: FindTargets scores the targets of one type against one or more
// queries and returns the best by priority, then by lowest score; FindTargetToMatchInput picks
// the targets round the controlled hero that best match a stick direction. All data is static
// and the searches are static functions; registration goes through the manager object (sent on
// a single-threaded engine, posted otherwise). Main thread.
//
// Pausing counts: a type paused twice needs two resumes (the hero's stun and its other pausers
// overlap); a type is paused while its count is above 0.
#pragma once

#include <cstdint>

#include "Engine/GameObj/GOGameObjHandle.h"
#include "GameAssets/GameLogic/BaseGameplay/Targeting/FindTargetParams.h"
#include "GameAssets/GameLogic/BaseGameplay/Targeting/TargetInfo.h"
#include "GameAssets/GameLogic/Common/Base/BaseLogic.h"

class TargetingModule;

// One per priority type: the scoring set-up callers fill through GetGroupParams.
struct TargetManagerGroupData {
    // Scoring flags.
    static constexpr uint32_t kScore_Distance = 0x02;
    static constexpr uint32_t kScore_Angle3D = 0x04;
    static constexpr uint32_t kScore_AngleHorizontal = 0x08;
    static constexpr uint32_t kScore_Visible = 0x10;
    static constexpr uint32_t kScore_Projection = 0x20;
    static constexpr uint32_t kScore_Cylinder = 0x40;
    static constexpr uint32_t kScore_NoLineOfSight = 0x80;
    static constexpr uint32_t kScore_Height = 0x100;

    float fMinDistance = 0.0f;
    float fMaxDistance = 0.0f;
    float fReferenceDistance = 0.0f;
    float fAngleWeight = 40.0f;
    float fHeightWeight = 40.0f;
    float fConeAngle = 0.0f;  // radians; the cone applies above 0.01 and below 2π
    uint32_t uiScoringFlags = 0;
    float fSpare = 0.0f;
    float fCylinderRadius = 0.0f;
    uint32_t uiRayMask1 = 0;
    uint32_t uiRayMask2 = 0;
    GameObjHandle hAltDirectionObject = kInvalidGameObjHandle;
};

// The searches' global set-up, filled through GetGlobalParams.
struct TargetManagerInitData {
    GameObjHandle hSearcher = kInvalidGameObjHandle;
    uint32_t uiBone = 255;
    BXVector3 vOriginOffset;    // along the searcher's right, up and forward axes
    BXVector3 vDirectionOverride;  // used when its squared length exceeds 0.01
    uint32_t uiSpare = 0;
    uint32_t uiWord = 0xFFFFFFFFu;
    GameObjHandle hExcluded = kInvalidGameObjHandle;  // never a target; the ray ignores it
    uint32_t uiWord2 = 0;
};

// kMsg_RegisterTargetObject.
struct RegisterTargetObjectData {
    TargetingModule* pModule;
    GameObjHandle hObject;
    uint32_t uiType;
    uint32_t uiPriority;
};
// kMsg_RegisterTargetPosition: the position helper's fields as plain data.
struct RegisterTargetPositionData {
    TargetingModule* pModule;
    GameObjHandle hObject;
    uint32_t uiBone;
    float afOffset[3];
    uint32_t uiOffsetType;
    float afFrame[9];
    uint32_t uiType;
    uint32_t uiPriority;
};
// kMsg_UnregisterTarget.
struct UnregisterTargetData {
    uint32_t uiType;
    uint32_t uiIndex;
};

class TargetManager : public BaseLogic {
public:
    static constexpr uint32_t kTypeCount = 5;
    static constexpr uint32_t kMaxTargets = 128;
    static constexpr uint32_t kMaxInputResults = 5;
    static constexpr uint32_t kNoBone = 255;
    static constexpr uint32_t kType3dObj = 258;
    enum RayStatus_e : uint32_t { kRay_Clear = 1, kRay_Blocked = 2 };

    explicit TargetManager(void* paramData);
    ~TargetManager() override;
    void Init() override;
    int32_t HandleMessage(uint32_t message, void* data) override;

    // The best target of the queries' type (all queries of one call use the first one's type;
    // later queries of another type are skipped), or null. Fills each query's current target
    // and results. A paused type answers its last result without searching.
    static TargetInfo* FindTargets(FindTargetParams* queries, uint32_t count);
    // Kind 2 (blocked) when the ray from `from` to `to` hits the level or an object other than
    // `target`, else 1 (clear).
    static uint32_t CheckRayStatusForTarget(const BXVector3& from, const BXVector3& to, GameObjHandle ignore,
                                            GameObjHandle target, uint32_t type);
    // The targets of `type` round the controlled hero best matching the stick direction
    // `input` (at most 5 into `results`); the first, or null.
    static TargetInfo* FindTargetToMatchInput(uint32_t type, const BXVector3& input, GameObjHandle exclude, float range,
                                              const BXVector3* up, uint32_t excludeMask, uint32_t requireMask,
                                              uint32_t count, TargetInfo** results);

    // The records callers fill (null for a type above 4).
    static TargetManagerGroupData* GetGroupParams(uint32_t type);
    static TargetManagerInitData& GetGlobalParams() { return smInitData; }
    // Pauses or resumes a type, every type when it is above 4.
    static void Pause(bool paused, uint32_t type);
    static bool IsPaused(uint32_t type) { return type < kTypeCount && smauiPauseCount[type] != 0; }
    static void ForceCombatTarget(bool force) { smbForceCombatTarget = force ? 1 : 0; }
    static bool IsCombatTargetForced() { return smbForceCombatTarget != 0; }
    static TargetInfo* GetLastFoundTarget(uint32_t type) { return type < kTypeCount ? smpLastFoundTarget[type] : nullptr; }
    static void SetTarget(TargetInfo* target, uint32_t type) {
        if (type < kTypeCount) smpLastFoundTarget[type] = target;
    }
    // Forgets the found target of a type.
    static void ClearTarget(uint32_t type) { SetTarget(nullptr, type); }
    // The entry (null beyond the type's count).
    static TargetInfo* GetTarget(uint32_t type, uint32_t index);
    static uint32_t GetTargetCount(uint32_t type) { return type < kTypeCount ? smuiTargetCount[type] : 0; }

    // The requests of a module (TargetingModule's forwarding): sent or posted to the manager.
    static void RequestRegister(TargetingModule* module, GameObjHandle object, uint32_t type, uint32_t priority);
    static void RequestRegister(TargetingModule* module, const PositionHelper& position, uint32_t type,
                                uint32_t priority);
    static void RequestUnregister(uint32_t type, uint32_t index);
    // Forgets every entry's owner slot inside [begin, end) (a module going away), so that no
    // later move writes through it.
    static void ForgetOwnerSlots(const int32_t* begin, const int32_t* end);

    // The manager's own steps (public for tests): register an object or a position, unregister.
    static void RegisterObject(TargetingModule* module, GameObjHandle object, uint32_t type, uint32_t priority);
    static void RegisterPosition(TargetingModule* module, const PositionHelper& position, uint32_t type,
                                 uint32_t priority);
    static void Unregister(uint32_t type, uint32_t index);

    // Every table, count, pause and parameter as at program start (tests).
    static void ResetStatics();

private:
    static void Request(uint32_t message, const void* data, uint32_t size);

    static TargetInfo smTargets[kTypeCount][kMaxTargets];
    static uint32_t smuiTargetCount[kTypeCount];
    static uint32_t smauiPauseCount[kTypeCount];
    static TargetInfo* smpLastFoundTarget[kTypeCount];
    static uint8_t smbForceCombatTarget;
    static TargetManagerGroupData smTargetGroupData[kTypeCount];
    static TargetManagerInitData smInitData;

    uint8_t mucByte0 = 0;
    uint8_t mucByte1 = 0;
};
