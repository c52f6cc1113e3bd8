/*
 * Arranges fighting enemies in rows of slots on rings around one primary target and gives them
 * positions to head for. Enemies enter, leave and change row through HandleMessage; a message the
 * manager posts to itself on each update drives PostUpdateActive, which spreads slot positions,
 * assignments, objectives, music and counts over several ticks. The tables are static and hold
 * plain pointers to the enemies' banks, so an enemy has to leave before its bank goes away. A
 * slot's owner and the row and slot stored in that bank describe the same place and must change
 * together.
 */
#include "GameAssets/GameLogic/BaseEnemies/Control/CombatManager.h"

#include <cmath>
#include <cstring>

#include "Engine/GameLogic/GLAPI3dObj.h"
#include "Engine/GameLogic/GLAPICamera.h"
#include "Engine/GameLogic/GLAPIEngine.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "Engine/GameLogic/GLAPIPhysic.h"
#include "GameAssets/GameLogic/BaseEnemies/Control/PatternManager.h"
#include "GameAssets/GameLogic/BaseEnemies/Helper/AnimationModule.h"
#include "GameAssets/GameLogic/BaseGameplay/EnemyGroupManager.h"
#include "GameAssets/GameLogic/Common/FX/FXLogicUtil.h"
#include "GameAssets/GameLogic/Common/Manager/Audio/AudioManager.h"
#include "GameAssets/GameLogic/Common/Manager/UniverseManager.h"
#include "GameAssets/GameLogic/Common/PC/PlayerData.h"
#include "GameAssets/GameLogic/Common/Pathfinding/PathfindingManager.h"
#include "GameAssets/GameLogic/Main/Camera/CameraManager.h"
#include "GameAssets/GameLogic/Main/Camera/CameraTypes.h"
#include "Engine/GameLogic/GLPostedMessage.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"
#include "Platform/Os/Log.h"

bool CombatManager::smbCombatStarted = false;
GameObjHandle CombatManager::smhMyHandle = kInvalidGameObjHandle;
// Time since an enemy last qualified in UpdateCombatMusic; combat stops once it reaches
// smfMusicStopDelay.
float CombatManager::smfMusicTimer = 0.0f;
uint32_t CombatManager::smuiMusicStatusHandle = 0xFFFFFFFFu;
uint32_t CombatManager::smuiCombatMusic3150CRC = 0xFFFFFFFFu;
uint32_t CombatManager::smuiCombatMusicOstralCRC = 0xFFFFFFFFu;
// While set, this replaces either universe's combat music; 0xFFFFFFFF means no override.
uint32_t CombatManager::smuiCombatMusicOverwriteCRC = 0xFFFFFFFFu;
float CombatManager::smfMusicDistance = 0.0f;
float CombatManager::smfMusicStopDelay = 0.0f;
CombatRowParams CombatManager::smRowParams[2][kRows];
// Points at the row set of smRowParams for the controlled universe, so a change of universe swaps
// the layout without copying it.
const CombatRowParams* CombatManager::smppCombatRowInfo = nullptr;
CombatSlot CombatManager::smppCombatSlots[kRows][kMaxSlots];
CombatRowInfo CombatManager::smppCombatRows[kRows];
// AddUnslottedEnemy stops at kMaxUnslotted, one below the array's length. Removal moves the last
// entry into the gap, so the order carries no meaning.
AIKnowledgeBank* CombatManager::smpUnslottedEnemies[kMaxUnslotted + 1];
uint32_t CombatManager::smuiUnslottedCount = 0;
uint32_t CombatManager::smuiEnemyCount = 0;
// Adjusted by one as enemies enter and leave, then recounted from the tables by UpdateEnemyCount.
uint32_t CombatManager::smuiClassEnemyCount[kClasses];
uint32_t CombatManager::smuiEnemyRowClassCount[kBands][kClasses];
AIKnowledgeBank* CombatManager::smppAvailableEnemiesByClass[kBands][kClasses][kAvailablePerList];
uint32_t CombatManager::smuiAttackingEnemiesCount = 0;
CombatTargetInfo CombatManager::smPrimaryCombatTargetInfo;
GameObjHandle CombatManager::mhCameraCombat[2] = {kInvalidGameObjHandle, kInvalidGameObjHandle};
uint32_t CombatManager::smuiAlternateCombatTargetInfoCount = 0;

namespace {
// The alternate target records stay where they are (banks point at them); the pointer list
// holds the used ones first.
CombatTargetInfo saAlternateRecords[CombatManager::kMaxAlternates];
}  // namespace

// The list is reordered by swapping pointers, so the four records stay reachable and the entries
// from smuiAlternateCombatTargetInfoCount on are the free ones.
CombatTargetInfo* CombatManager::smpAlternateCombatTargetInfo[kMaxAlternates] = {&saAlternateRecords[0], &saAlternateRecords[1],
                                                                  &saAlternateRecords[2], &saAlternateRecords[3]};

namespace {

constexpr float kCmPi = 3.14159265358979f;
// Serves as the starting minimum in searches and as the mark for a pair that cannot be chosen, so
// a cost must be below it to count.
constexpr float kNoCost = 3e37f;

BXVector3 CmFacadePos(GameObjHandle object) {
    BUVector3 p(0.0f, 0.0f, 0.0f);
    if (gpAPIGameObj != nullptr && object != kInvalidGameObjHandle) gpAPIGameObj->GetPos(object, nullptr, nullptr, nullptr, nullptr, &p);
    return BXVector3(p.x, p.y, p.z);
}
BXVector3 CmFacadeVelocity(GameObjHandle object) {
    BUVector3 v(0.0f, 0.0f, 0.0f);
    if (gpAPIPhysic != nullptr && object != kInvalidGameObjHandle) gpAPIPhysic->GetLinearVelocity(object, nullptr, v);
    return BXVector3(v.x, v.y, v.z);
}

// Positions and velocities are read through this table, so SetServices can replace their source
// for the whole manager.
const CombatManager::Services gFacadeServices{CmFacadePos, CmFacadeVelocity};
const CombatManager::Services* gpServices = &gFacadeServices;

// Always gives a valid index into smRowParams: a universe other than 0 or 1 uses the rows of
// universe 0.
uint32_t ControlledUniverse() { return UniverseManager::smuiControlledUniverse < 2 ? UniverseManager::smuiControlledUniverse : 0; }

// Enemies in either state keep their place when a hole is filled from another row or when their
// slot becomes disabled.
bool ExecutingOrInPattern(const AIKnowledgeBank* b) {
    return (b->muiCombatFlags & (CombatManager::kCombat_ExecutingOrder | CombatManager::kCombat_InPattern)) != 0;
}

bool Finite(const BXVector3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

}  // namespace

// Only the pointer is kept, so the table passed in must live as long as it is in use; null brings
// back the engine's own functions.
void CombatManager::SetServices(const Services* services) { gpServices = services != nullptr ? services : &gFacadeServices; }

CombatManager::CombatManager(void* paramData) : BaseLogic(1, paramData) {
    // This has to come before the reads below, since it sets the rows and music values back to
    // their defaults.
    ClearAll();
    const camparams::Reader r(paramData);
    ReadRows(paramData, 0, smRowParams[0]);
    ReadRows(paramData, 1, smRowParams[1]);
    smfMusicDistance = r.F32In(20, 15.0f, 0.0f, 1e6f);
    smuiCombatMusic3150CRC = r.U32(24, 0xFFFFFFFFu);
    smuiCombatMusicOstralCRC = r.U32(28, 0xFFFFFFFFu);
    smfMusicStopDelay = r.F32In(32, 3.0f, 0.0f, 1e6f);
    SetStateFn(0, UpdateFn(&CombatManager::UpdateActive), nullptr, nullptr);
}

CombatManager::~CombatManager() {
    // Only the registered manager clears the shared state, so destroying another instance leaves
    // the running one's handle, music and animation lists alone.
    if (gpAPIGameObj != nullptr && smhMyHandle == gpAPIGameObj->GetGameObj(kGameObjHandle_Self, nullptr)) {
        smhMyHandle = kInvalidGameObjHandle;
        AIKnowledgeBank::smhCombatManager = kInvalidGameObjHandle;
        if (smuiMusicStatusHandle != 0xFFFFFFFFu) AudioManager::RemoveMusicStatus(smuiMusicStatusHandle);
        smuiMusicStatusHandle = 0xFFFFFFFFu;
        smbCombatStarted = false;
        // The enemies' animation lists belong to this object.
        AnimationModule::FreeMemory();
    }
}

// Puts the static state back to its start values, because it outlives any single manager. The
// unslotted array itself is not wiped: with its count at 0 the old entries are not read.
void CombatManager::ClearAll() {
    smbCombatStarted = false;
    smfMusicTimer = 0.0f;
    smuiMusicStatusHandle = 0xFFFFFFFFu;
    smuiCombatMusic3150CRC = smuiCombatMusicOstralCRC = 0xFFFFFFFFu;
    smuiCombatMusicOverwriteCRC = 0xFFFFFFFFu;
    for (auto& u : smRowParams) {
        for (auto& row : u) row = CombatRowParams();
    }
    smppCombatRowInfo = smRowParams[0];
    for (auto& row : smppCombatSlots) {
        for (auto& s : row) s = CombatSlot();
    }
    for (auto& r : smppCombatRows) r = CombatRowInfo();
    smuiUnslottedCount = smuiEnemyCount = smuiAttackingEnemiesCount = 0;
    std::memset(smuiClassEnemyCount, 0, sizeof smuiClassEnemyCount);
    std::memset(smuiEnemyRowClassCount, 0, sizeof smuiEnemyRowClassCount);
    std::memset(smppAvailableEnemiesByClass, 0, sizeof smppAvailableEnemiesByClass);
    smPrimaryCombatTargetInfo = CombatTargetInfo();
    smPrimaryCombatTargetInfo.uiWord = 0xFF;
    smuiAlternateCombatTargetInfoCount = 0;
    for (uint32_t i = 0; i < kMaxAlternates; ++i) {
        saAlternateRecords[i] = CombatTargetInfo();
        smpAlternateCombatTargetInfo[i] = &saAlternateRecords[i];
    }
}

// ---------------------------------------------------------------------------------------------
// Targets

void CombatManager::UpdateMyCombatTarget(AIKnowledgeBank* bank, GameObjHandle target) {
    if (bank == nullptr || smhMyHandle == kInvalidGameObjHandle || gpAPILogic == nullptr) return;
    CombatTargetUpdate update;
    update.pBank = bank;
    update.hTarget = target;
    // On the main thread the change is applied at once. From another thread it is posted, so the
    // bank keeps its old target until the message is handled.
    if (gpAPILogic->IsRunningOnMainThread()) {
        gpAPILogic->SendMessage(smhMyHandle, nullptr, kMsg_CombatTargetUpdate, &update);
    } else {
        gpAPILogic->PostMessage(smhMyHandle, nullptr, kMsg_CombatTargetUpdate, &update, sizeof update, kPostQueue_Auto);
    }
}

// Compares addresses, so the primary record and a bank's own record give false. ReleaseTargetInfo
// relies on this before it casts the record to CombatTargetInfo.
bool CombatManager::IsAlternate(const AITargetRecord* record) {
    for (uint32_t i = 0; i < smuiAlternateCombatTargetInfoCount; ++i) {
        if (smpAlternateCombatTargetInfo[i] == record) return true;
    }
    return false;
}

// Only the user count goes down here; the record returns to the free ones in
// UpdateAlternateTargets. The bank still points at it afterwards, so callers assign a new target
// right away.
void CombatManager::ReleaseTargetInfo(AIKnowledgeBank* bank) {
    if (bank == nullptr || !IsAlternate(bank->mpTarget)) return;
    --static_cast<CombatTargetInfo*>(bank->mpTarget)->iUserCount;
}

// Picks the record the bank will share: the primary for no target or the primary's own, else an
// alternate already following that object, else a fresh one. Alternates are counted, so two
// enemies after the same object share one record with a count of 2. The old record must have been
// released before.
void CombatManager::InternalUpdateMyNewTarget(AIKnowledgeBank* bank, GameObjHandle target) {
    if (target == kInvalidGameObjHandle || target == smPrimaryCombatTargetInfo.hTarget) {
        bank->mpTarget = &smPrimaryCombatTargetInfo;
        return;
    }
    for (uint32_t i = 0; i < smuiAlternateCombatTargetInfoCount; ++i) {
        if (smpAlternateCombatTargetInfo[i]->hTarget != target) continue;
        ++smpAlternateCombatTargetInfo[i]->iUserCount;
        bank->mpTarget = smpAlternateCombatTargetInfo[i];
        return;
    }
    // Four alternates already: the primary.
    if (smuiAlternateCombatTargetInfoCount >= kMaxAlternates) {
        bank->mpTarget = &smPrimaryCombatTargetInfo;
        return;
    }
    CombatTargetInfo& t = *smpAlternateCombatTargetInfo[smuiAlternateCombatTargetInfoCount++];
    t = CombatTargetInfo();
    t.hTarget = target;
    t.iUserCount = 1;
    // Placed at once, so the new record has a position before the next UpdateAlternateTargets
    // pass.
    if (gpServices != nullptr && gpServices->GetPos != nullptr) {
        const BXVector3 p = gpServices->GetPos(target);
        if (Finite(p)) t.Place(p);
    }
    bank->mpTarget = &t;
}

// Releasing first is harmless when the target stays the same: a sole user takes the count from 1
// to 0, the search finds the record still listed, and the count is 1 again. Slots are kept for
// enemies on the primary target and its nav mesh, so the change may also move the enemy into its
// wanted row or out to the unslotted list.
void CombatManager::RetargetEnemy(AIKnowledgeBank* bank, GameObjHandle target) {
    if (bank == nullptr) return;
    ReleaseTargetInfo(bank);
    InternalUpdateMyNewTarget(bank, target);
    if (bank->mbInCombat == 0) return;
    if (bank->mpTarget == &smPrimaryCombatTargetInfo && bank->mNavMesh == smPrimaryCombatTargetInfo.mNavMesh) {
        if (bank->mucCombatRow >= kRows) MoveEnemyToRow(bank, bank->mucWantedRow);
    } else if (bank->mucCombatRow < kRows) {
        MoveEnemyToRow(bank, kUnslotted);
    }
}

// Frees records without users and refreshes the others. With three in use and the first released,
// the third moves to the front, the released one takes the third place, and the count becomes 2.
void CombatManager::UpdateAlternateTargets() {
    for (uint32_t i = 0; i < smuiAlternateCombatTargetInfoCount;) {
        CombatTargetInfo* t = smpAlternateCombatTargetInfo[i];
        if (t->iUserCount <= 0) {
            // Released: the last used record takes its place in the list, and is looked at next.
            smpAlternateCombatTargetInfo[i] = smpAlternateCombatTargetInfo[smuiAlternateCombatTargetInfoCount - 1];
            smpAlternateCombatTargetInfo[--smuiAlternateCombatTargetInfoCount] = t;
            continue;
        }
        ++i;
        // The record of a lost target stays in use until its users release it, so its slotted
        // users are told again at each pass.
        const bool gone = t->hTarget == kInvalidGameObjHandle || gpAPIGameObj == nullptr || gpAPIGameObj->IsKilled(t->hTarget, nullptr);
        if (!gone) {
            const BXVector3 p = gpServices->GetPos(t->hTarget);
            if (Finite(p)) t->Place(p);
            continue;
        }
        if (gpAPILogic == nullptr) continue;
        for (uint32_t r = 0; r < kRows; ++r) {
            for (uint32_t s = kMaxSlots; s-- > 0;) {
                const AIKnowledgeBank* b = smppCombatSlots[r][s].pOwner;
                if (b == nullptr || b->mpTarget != t) continue;
                gpAPILogic->PostMessageLight(b->mhOwner, nullptr, kMsg_CombatTargetLost, nullptr, EngineStates_e(0xFFFFFFFFu));
            }
        }
    }
}

// Fills one universe's rows from the parameter data. Each row is set to its default first, so an
// absent or rejected entry leaves the default behind instead of a half-read row.
void CombatManager::ReadRows(const void* paramData, uint32_t universe, CombatRowParams (&rows)[kRows]) {
    const camparams::Reader r(paramData, "CombatManager");
    for (uint32_t i = 0; i < kRows; ++i) {
        rows[i] = CombatRowParams();
        uint32_t count = 0;
        const uint32_t at = r.ArrayElement(universe == 0 ? 12 : 16, i, 24, &count);
        if (at == 0) continue;
        CombatRowParams p;
        p.fInner = r.F32(at + 12, 0.0f);
        p.fOuter = r.F32(at + 16, 0.0f);
        p.uiSlotCount = r.U32(at + 20, 0);
        // The count later bounds loops over smppCombatSlots, so it must not exceed that table's
        // width.
        if (p.uiSlotCount > kMaxSlots) p.uiSlotCount = kMaxSlots;
        // The negated comparison also rejects radii that are not numbers.
        if (!(p.fInner < p.fOuter) || p.fInner < 0.0f) {
            VK_LOG("combat", "F%u row %u of universe %u: inner %.2f not below outer %.2f, skipped", fxlogic::Frame(), i,
                   universe, double(p.fInner), double(p.fOuter));
            continue;
        }
        rows[i] = p;
    }
}

// Slots at or above this count can still hold enemies after a change to a layout with fewer slots.
// Code that must see all the occupants therefore loops to kMaxSlots instead.
uint32_t CombatManager::RowSlotCount(uint32_t row) {
    return row < kRows && smppCombatRowInfo != nullptr ? smppCombatRowInfo[row].uiSlotCount : 0;
}

// Rebuilds the slot angles for the controlled universe and clears the target, the class lists and
// the music override. Enemies stay registered: they are only moved together within their rows.
void CombatManager::Reset() {
    smPrimaryCombatTargetInfo.hTarget = kInvalidGameObjHandle;
    smppCombatRowInfo = smRowParams[ControlledUniverse()];
    for (uint32_t r = 0; r < kRows; ++r) {
        CombatRowInfo& row = smppCombatRows[r];
        const uint32_t n = RowSlotCount(r);
        const float mean = smppCombatRowInfo[r].Mean();
        row.fBaseAngle = 0.0f;
        row.fAngularStep = n > 0 ? 2.0f * kCmPi / float(n) : kCmPi;
        // Half the arc between neighbouring slots at the mean radius: four slots at radius 4 give
        // 2 * pi * 4 / 8, about 3.14. It is stored squared, and GetRowDistances hands it out that
        // way.
        const float half = n > 0 ? 2.0f * kCmPi * mean / (2.0f * float(n)) : kCmPi * mean;
        row.fSquaredHalfSpacing = half * half;
        row.afRight[0] = -std::sin(row.fBaseAngle), row.afRight[1] = std::cos(row.fBaseAngle);
        row.afForward[0] = std::cos(row.fBaseAngle), row.afForward[1] = std::sin(row.fBaseAngle);
        char angles[24 * 6 + 1] = {};
        size_t used = 0;
        for (uint32_t i = 0; i < n; ++i) {
            // Slots fan out from the base angle in turn on either side: indices 0 to 4 give steps
            // 0, -1, 1, -2, 2. With four slots the angles are 0, -90, 90 and -180 degrees.
            int32_t k = int32_t((i + 1) / 2);
            if ((i & 1u) != 0) k = -k;
            const float a = row.fBaseAngle + float(k) * row.fAngularStep;
            smppCombatSlots[r][i].fCos = std::cos(a);
            smppCombatSlots[r][i].fSin = std::sin(a);
            // Written in (-180, 180]: the last slot of an even row is 180.
            int degrees = int(std::lround(a * 180.0f / kCmPi));
            if (degrees <= -180) degrees += 360;
            used += size_t(std::snprintf(angles + used, sizeof angles - used, " %d", degrees));
        }
        // Compaction: the highest occupants fill the empty places from the bottom.
        for (uint32_t i = 0, j = kMaxSlots - 1; i < j; ++i) {
            // With enemies in slots 0, 2 and 5, slot 1 is the first gap and takes the enemy from
            // 5, leaving 0, 1 and 2 filled. The row does not change, so only mucCombatSlot is
            // updated in the bank.
            if (smppCombatSlots[r][i].pOwner != nullptr) continue;
            while (j > i && smppCombatSlots[r][j].pOwner == nullptr) --j;
            if (j <= i) break;
            smppCombatSlots[r][i].pOwner = smppCombatSlots[r][j].pOwner;
            smppCombatSlots[r][i].pOwner->mucCombatSlot = uint8_t(i);
            smppCombatSlots[r][j].pOwner = nullptr;
        }
        if (n > 0) VK_LOG("combat", "F%u row %u slots %u angles%s", fxlogic::Frame(), r, n, angles);
    }
    std::memset(smuiEnemyRowClassCount, 0, sizeof smuiEnemyRowClassCount);
    std::memset(smppAvailableEnemiesByClass, 0, sizeof smppAvailableEnemiesByClass);
    smuiAttackingEnemiesCount = 0;
    smuiCombatMusicOverwriteCRC = 0xFFFFFFFFu;
}

// Gives a direction of length 1 in the ground plane, not yet scaled by the row's radius. With a
// base angle of 0, a slot at -90 degrees has cosine 0 and sine -1 and comes out as (0, 0, -1).
// Indices out of range fall back to the last row and slot 0.
BXVector3 CombatManager::GetSlotLocalPos(uint8_t row, uint8_t slot) {
    const uint32_t r = row < kRows ? row : kRows - 1;
    const CombatSlot& s = smppCombatSlots[r][slot < kMaxSlots ? slot : 0];
    const CombatRowInfo& info = smppCombatRows[r];
    return BXVector3(info.afForward[0] * s.fCos + info.afRight[0] * s.fSin, 0.0f,
                     info.afForward[1] * s.fCos + info.afRight[1] * s.fSin);
}

BXVector3 CombatManager::GetSlotPos(uint8_t row, uint8_t slot, const BXVector3& targetPos) {
    const uint32_t r = row < kRows ? row : kRows - 1;
    return targetPos + GetSlotLocalPos(uint8_t(r), slot) * (smppCombatRowInfo != nullptr ? smppCombatRowInfo[r].Mean() : 0.0f);
}

// Computed from the target's current position, so it can differ from the slot's stored vPos, which
// is renewed only in its phase and has its height taken from the nav mesh.
BXVector3 CombatManager::GetSlotPos(const AIKnowledgeBank* bank) {
    const BXVector3 target = bank->mpTarget != nullptr ? gpServices->GetPos(bank->mpTarget->hTarget) : BXVector3(0.0f, 0.0f, 0.0f);
    return GetSlotPos(bank->mucCombatRow, bank->mucCombatSlot, target);
}

// The result is 0xFFFFFFFF for an unslotted enemy, and also for a slot found to be off the nav
// mesh.
uint32_t CombatManager::GetSlotNavMeshTriIdx(const AIKnowledgeBank* bank) {
    if (bank->mucCombatRow >= kRows || bank->mucCombatSlot >= kMaxSlots) return 0xFFFFFFFFu;
    return smppCombatSlots[bank->mucCombatRow][bank->mucCombatSlot].uiNavTri;
}

// The first four values are distances and the last two are squared distances. Radii of 4 and 6
// give 2, 4.5, 6.5 and 12. An unslotted enemy gets the values of the last row.
void CombatManager::GetRowDistances(const AIKnowledgeBank* bank, float out[6]) {
    const uint32_t r = bank->mucCombatRow < kRows ? bank->mucCombatRow : kRows - 1;
    const CombatRowParams p = smppCombatRowInfo != nullptr ? smppCombatRowInfo[r] : CombatRowParams();
    const float h = smppCombatRows[r].fSquaredHalfSpacing;
    out[0] = p.fInner * 0.5f;
    out[1] = (p.fInner + p.fOuter) * 0.45f;
    out[2] = (p.fInner + p.fOuter) * 0.65f;
    out[3] = p.fOuter * 2.0f;
    out[4] = h * 0.2f;
    out[5] = h;
}

// Takes the first row whose outer radius lies beyond the enemy, which relies on the rows being
// ordered outward. With outer radii of 5 and 10 in the first two rows, a flat distance of 7 gives
// row 1. An enemy beyond all the rows gets row 0.
uint32_t CombatManager::GetEnemyRow(const AIKnowledgeBank* bank) {
    for (uint32_t r = 0; r < kRows && smppCombatRowInfo != nullptr; ++r) {
        if (smppCombatRowInfo[r].fOuter > bank->mfTargetFlatDistance) return r;
    }
    return 0;
}

// The direction is compared with unit slot directions, so it should be relative to the target and
// of length 1. The bank's own slot counts as available. When nothing is free the result is
// kMaxSlots and out is left untouched.
uint32_t CombatManager::GetClosestAvailableSlotIdxFromPoint(uint8_t row, const BXVector3& direction, const AIKnowledgeBank* bank,
                                                           BXVector3& out, const BXVector3& targetPos) {
    if (row >= kRows) return kMaxSlots;
    uint32_t best = kMaxSlots;
    float bestD = kNoCost;
    for (uint32_t s = 0; s < RowSlotCount(row); ++s) {
        const CombatSlot& slot = smppCombatSlots[row][s];
        if ((slot.ucFlags & CombatSlot::kFlag_Disabled) != 0 || (slot.pOwner != nullptr && slot.pOwner != bank)) continue;
        const BXVector3 d = GetSlotLocalPos(row, uint8_t(s)) - direction;
        const float d2 = d.x * d.x + d.y * d.y + d.z * d.z;
        if (d2 < bestD) bestD = d2, best = s;
    }
    if (best < kMaxSlots) out = targetPos + GetSlotLocalPos(row, uint8_t(best)) * smppCombatRowInfo[row].Mean();
    return best;
}

// Writes both sides of the link but does not clear the slot the bank held before; callers do that
// first, or the enemy would own two slots.
void CombatManager::TakeSlot(AIKnowledgeBank* bank, uint8_t row, uint8_t slot) {
    smppCombatSlots[row][slot].pOwner = bank;
    bank->mucCombatRow = row;
    bank->mucCombatSlot = slot;
}

// A full list leaves the bank's row and slot as they were.
void CombatManager::AddUnslottedEnemy(AIKnowledgeBank* bank) {
    if (smuiUnslottedCount >= kMaxUnslotted) return;
    smpUnslottedEnemies[smuiUnslottedCount++] = bank;
    bank->mucCombatRow = kUnslotted;
    bank->mucCombatSlot = 0;
}

// The result tells whether the bank was listed, which InternalUnregisterCombatEnemy needs to keep
// the enemy count right.
bool CombatManager::RemoveUnslottedEnemy(AIKnowledgeBank* bank) {
    for (uint32_t i = 0; i < smuiUnslottedCount; ++i) {
        if (smpUnslottedEnemies[i] != bank) continue;
        smpUnslottedEnemies[i] = smpUnslottedEnemies[--smuiUnslottedCount];
        return true;
    }
    return false;
}

// Finds an enemy allowed to hold a slot in this row: it must not want a row farther out, and must
// follow the primary target on the same nav mesh. The returned bank is no longer listed, so the
// caller has to place it.
AIKnowledgeBank* CombatManager::RemoveFirstUnslottedEnemy(uint8_t row) {
    for (uint32_t i = 0; i < smuiUnslottedCount; ++i) {
        AIKnowledgeBank* b = smpUnslottedEnemies[i];
        if (b->mucWantedRow > row || b->mpTarget != &smPrimaryCombatTargetInfo ||
            !(b->mNavMesh == smPrimaryCombatTargetInfo.mNavMesh)) {
            continue;
        }
        smpUnslottedEnemies[i] = smpUnslottedEnemies[--smuiUnslottedCount];
        return b;
    }
    return nullptr;
}

// Searches from the wanted row outward, starting at each row's highest slot, and passes over
// disabled ones. The bank must already be detached from its old place. When no slot is free it
// joins the unslotted list.
void CombatManager::InsertEnemyInRow(AIKnowledgeBank* bank, uint32_t row) {
    for (uint32_t r = row; r < kRows; ++r) {
        for (uint32_t s = RowSlotCount(r); s-- > 0;) {
            const CombatSlot& slot = smppCombatSlots[r][s];
            if (slot.pOwner != nullptr || (slot.ucFlags & CombatSlot::kFlag_Disabled) != 0) continue;
            TakeSlot(bank, uint8_t(r), uint8_t(s));
            return;
        }
    }
    AddUnslottedEnemy(bank);
}

// Detaches the enemy first and then inserts it, so its own old slot is a candidate again. The hole
// it leaves is not filled here; that happens in UpdateSlottedEnemiesObjectives.
void CombatManager::MoveEnemyToRow(AIKnowledgeBank* bank, uint32_t row) {
    if (bank->mucCombatRow < kRows) {
        CombatSlot& own = smppCombatSlots[bank->mucCombatRow][bank->mucCombatSlot < kMaxSlots ? bank->mucCombatSlot : 0];
        // If the slot belongs to someone else, the bank's place is out of date, and clearing it
        // would throw out another enemy.
        if (own.pOwner != bank) return;
        own.pOwner = nullptr;
    } else {
        RemoveUnslottedEnemy(bank);
    }
    if (row >= kRows) {
        AddUnslottedEnemy(bank);
    } else {
        InsertEnemyInRow(bank, row);
    }
}

// Puts the enemy into the slot and gives an occupant the place it came from: its old slot, or the
// unslotted list.
void CombatManager::SwapEnemyTo(AIKnowledgeBank* bank, uint8_t row, uint8_t slot) {
    if (row >= kRows || slot >= kMaxSlots) return;
    CombatSlot& target = smppCombatSlots[row][slot];
    if (target.pOwner == bank) return;
    AIKnowledgeBank* occupant = target.pOwner;
    if (bank->mucCombatRow >= kRows) {
        // Removed before the occupant is added, so a full list has room for it.
        RemoveUnslottedEnemy(bank);
        if (occupant != nullptr) AddUnslottedEnemy(occupant);
        TakeSlot(bank, row, slot);
        return;
    }
    CombatSlot& own = smppCombatSlots[bank->mucCombatRow][bank->mucCombatSlot < kMaxSlots ? bank->mucCombatSlot : 0];
    if (own.pOwner != bank) return;
    const uint8_t oldRow = bank->mucCombatRow, oldSlot = bank->mucCombatSlot;
    own.pOwner = nullptr;
    if (occupant != nullptr) TakeSlot(occupant, oldRow, oldSlot);
    TakeSlot(bank, row, slot);
}

// Expects mucCombatRow to hold the wanted row while no slot is owned yet. The enemy takes the
// lowest free slot from that row outward. One whose target is in group 13 starts unslotted and can
// be given a slot later, when holes are filled.
void CombatManager::InternalRegisterCombatEnemy(AIKnowledgeBank* bank) {
    ++smuiEnemyCount;
    const bool heroTarget = bank->mpTarget != nullptr && gpAPIGameObj != nullptr &&
                            bank->mpTarget->hTarget != kInvalidGameObjHandle &&
                            gpAPIGameObj->GetGroupId(bank->mpTarget->hTarget, nullptr) == 13;
    if (bank->mucCombatRow < kRows && !heroTarget) {
        for (uint32_t r = bank->mucCombatRow; r < kRows; ++r) {
            for (uint32_t s = 0; s < RowSlotCount(r); ++s) {
                const CombatSlot& slot = smppCombatSlots[r][s];
                if (slot.pOwner != nullptr || (slot.ucFlags & CombatSlot::kFlag_Disabled) != 0) continue;
                TakeSlot(bank, uint8_t(r), uint8_t(s));
                // Until the first objective update the enemy's goal is the place where it stands,
                // without a nav mesh or triangle.
                bank->mCurrentOrder.vObjective = gpServices->GetPos(bank->mhOwner);
                bank->mCurrentOrder.mNavMesh = NavMeshHandle();
                bank->mCurrentOrder.uiNavTri = 0xFFFFFFFFu;
                return;
            }
        }
    }
    AddUnslottedEnemy(bank);
}

void CombatManager::InternalUnregisterCombatEnemy(AIKnowledgeBank* bank) {
    ReleaseTargetInfo(bank);
    // Done right after the release, so the bank does not keep pointing at an alternate record that
    // may soon be reused.
    bank->mpTarget = &smPrimaryCombatTargetInfo;
    if (bank->mucCombatRow >= kRows) {
        if (RemoveUnslottedEnemy(bank) && smuiEnemyCount > 0) --smuiEnemyCount;
        return;
    }
    const uint8_t r = bank->mucCombatRow, s = bank->mucCombatSlot < kMaxSlots ? bank->mucCombatSlot : 0;
    if (smppCombatSlots[r][s].pOwner == bank) {
        smppCombatSlots[r][s].pOwner = nullptr;
        // A slot beyond the row's current count is no longer part of the layout, so its hole is
        // left empty.
        if (s < RowSlotCount(r)) InternalFillHoleInCombatRow(r, s);
    }
    bank->mucCombatRow = kUnslotted;
    if (smuiEnemyCount > 0) --smuiEnemyCount;
}

// Fills a hole from the cheapest source first: the row's own surplus slots, then rows farther out,
// then the unslotted list. When an enemy of row 1 moves into row 0, its old slot becomes the next
// hole and the loop carries on from there, so one departure can move several enemies inward.
void CombatManager::InternalFillHoleInCombatRow(uint8_t row, uint8_t slot) {
    // Bounded: each step moves an enemy into a lower row or a lower place.
    for (uint32_t guard = 0; guard < kRows * kMaxSlots && row < kRows && slot < kMaxSlots; ++guard) {
        CombatSlot& hole = smppCombatSlots[row][slot];
        if (hole.pOwner != nullptr) return;
        // These slots lie past the current count, so emptying one leaves no hole and the work ends
        // here.
        for (uint32_t s = RowSlotCount(row); s < kMaxSlots; ++s) {
            if (smppCombatSlots[row][s].pOwner == nullptr) continue;
            AIKnowledgeBank* b = smppCombatSlots[row][s].pOwner;
            smppCombatSlots[row][s].pOwner = nullptr;
            TakeSlot(b, row, slot);
            return;
        }
        for (uint32_t r = row + 1u; r < kRows; ++r) {
            for (uint32_t s = 0; s < kMaxSlots; ++s) {
                CombatSlot& from = smppCombatSlots[r][s];
                AIKnowledgeBank* b = from.pOwner;
                // Busy enemies are not pulled away, and none is brought closer than the row it
                // wants. Owners of disabled slots are passed over too.
                if (b == nullptr || (from.ucFlags & CombatSlot::kFlag_Disabled) != 0 || ExecutingOrInPattern(b) ||
                    b->mucWantedRow > row) {
                    continue;
                }
                from.pOwner = nullptr;
                TakeSlot(b, row, slot);
                if (s >= RowSlotCount(r)) return;
                row = uint8_t(r), slot = uint8_t(s);
                goto next;
            }
        }
        if (AIKnowledgeBank* b = RemoveFirstUnslottedEnemy(row)) TakeSlot(b, row, slot);
        return;
    next:;
    }
}

// Shares a row's slots out anew among the nearest enemies. Usable slots and candidates are
// collected first, then the cheapest pair of enemy and slot is fixed again and again until nothing
// is left. The slot positions must be current, so UpdateCombatSlotsPos runs for the rows in the
// phase before.
void CombatManager::UpdateCombatSlots(uint8_t row) {
    if (row >= kRows) return;
    const uint32_t n = RowSlotCount(row);
    uint32_t slots[kMaxSlots], f = 0;
    for (uint32_t s = 0; s < n; ++s) {
        const CombatSlot& slot = smppCombatSlots[row][s];
        if ((slot.ucFlags & CombatSlot::kFlag_Disabled) != 0) continue;
        // A slot held by an enemy in a pattern is left out, and its owner is no candidate either,
        // so the pattern is not disturbed.
        if (slot.pOwner != nullptr && (slot.pOwner->muiCombatFlags & kCombat_InPattern) != 0) continue;
        slots[f++] = s;
    }
    if (f == 0) return;
    // Candidates nearest the target first, arrival order kept among equals.
    AIKnowledgeBank* cand[kMaxSlots];
    float dist[kMaxSlots];
    uint32_t c = 0;
    const BXVector3 target = gpServices->GetPos(smPrimaryCombatTargetInfo.hTarget);
    for (uint32_t r = row; r < kRows; ++r) {
        for (uint32_t s = 0; s < RowSlotCount(r); ++s) {
            AIKnowledgeBank* b = smppCombatSlots[r][s].pOwner;
            if (b == nullptr || (b->muiCombatFlags & kCombat_InPattern) != 0) continue;
            // Everyone already in this row takes part, while enemies of rows farther out do so
            // only if they want this row.
            if (b->mucWantedRow != row && r != row) continue;
            const BXVector3 d = gpServices->GetPos(b->mhOwner) - target;
            const float dd = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
            uint32_t at = 0;
            while (at < c && dist[at] <= dd) ++at;
            // No more candidates are kept than there are slots. With three slots and distances 5,
            // 3, 4 and 2 arriving in that order, the list becomes 3, 4, 5, and then 2 pushes the 5
            // out.
            if (at >= f) continue;
            const uint32_t last = c < f ? c : f - 1;
            for (uint32_t k = last; k > at; --k) cand[k] = cand[k - 1], dist[k] = dist[k - 1];
            cand[at] = b, dist[at] = dd;
            if (c < f) ++c;
        }
    }
    if (c == 0) return;
    float cost[kMaxSlots][kMaxSlots];
    for (uint32_t i = 0; i < c; ++i) {
        // Costs are measured from where the enemy will be in half a second at its present
        // velocity, so a running enemy prefers a slot ahead of it.
        const BXVector3 p = gpServices->GetPos(cand[i]->mhOwner) + gpServices->GetVelocity(cand[i]->mhOwner) * 0.5f;
        for (uint32_t j = 0; j < f; ++j) {
            const BXVector3 d = p - smppCombatSlots[row][slots[j]].vPos;
            const float v = d.x * d.x + d.y * d.y + d.z * d.z + 0.000001f;
            // A cost that is not finite becomes unselectable, so the search below does not pick
            // that pair.
            cost[i][j] = std::isfinite(v) ? v : kNoCost;
        }
    }
    // The choice is greedy and does not seek the least total. With costs 1 and 4 for one enemy and
    // 2 and 9 for another, the first takes slot 0 at cost 1 and the second is left with slot 1 at
    // cost 9.
    for (uint32_t pass = 0; pass < f; ++pass) {
        uint32_t bi = 0, bj = 0;
        float best = kNoCost;
        for (uint32_t i = 0; i < c; ++i) {
            for (uint32_t j = 0; j < f; ++j) {
                if (cost[i][j] < best) best = cost[i][j], bi = i, bj = j;
            }
        }
        if (best >= kNoCost) break;
        // Remembered before the swap, which overwrites the place in the bank; the log below needs
        // it to tell whether the enemy moved.
        const uint8_t oldRow = cand[bi]->mucCombatRow, oldSlot = cand[bi]->mucCombatSlot;
        AIKnowledgeBank* occupant = smppCombatSlots[row][slots[bj]].pOwner;
        SwapEnemyTo(cand[bi], row, uint8_t(slots[bj]));
        // Both ends of a swap are logged: the occupant took the mover's old slot.
        for (const AIKnowledgeBank* moved : {cand[bi], occupant == cand[bi] ? nullptr : occupant}) {
            if (moved == nullptr || moved->mucCombatRow >= kRows || (moved == cand[bi] && moved->mucCombatRow == oldRow && moved->mucCombatSlot == oldSlot)) {
                continue;
            }
            LogSlot(moved);
        }
        // Striking out the enemy's row and the slot's column keeps each from being used twice. A
        // displaced occupant that is a candidate can still get its own slot in a later pass.
        for (uint32_t k = 0; k < f; ++k) cost[bi][k] = kNoCost;
        for (uint32_t k = 0; k < c; ++k) cost[k][bj] = kNoCost;
    }
}

// Rebuilds the lists of available enemies by distance band and class, then the totals per class.
// The lists describe where enemies really stand, not which row they are assigned to.
void CombatManager::UpdateEnemyCount() {
    std::memset(smuiEnemyRowClassCount, 0, sizeof smuiEnemyRowClassCount);
    std::memset(smppAvailableEnemiesByClass, 0, sizeof smppAvailableEnemiesByClass);
    auto place = [](AIKnowledgeBank* b, bool slotted) {
        // A class outside the table is passed over (the rest are still counted).
        if (b->meEnemyClass >= kClasses) return;
        // The last band collects enemies that fall in none of the rows.
        uint32_t band = kBands - 1;
        for (uint32_t i = 0; i < kRows && smppCombatRowInfo != nullptr; ++i) {
            // The innermost row uses the full distance, so an enemy high above the target does not
            // count as close; the other rows ignore height.
            const float d = i == 0 ? b->mfTargetDistance : b->mfTargetFlatDistance;
            // The inner limit is dropped for slotted enemies in row 0 and for unslotted ones in
            // row 1. With rows of 2 to 5 and 6 to 10, an enemy at 5.5 lies in the gap: slotted it
            // ends in the last band, unslotted in band 1.
            const float lo = (i == 0 && slotted) || (i == 1 && !slotted) ? 0.0f : smppCombatRowInfo[i].fInner;
            const float hi = smppCombatRowInfo[i].fOuter;
            if (d < hi && d > lo) {
                band = i;
                break;
            }
            if (d < hi) break;
        }
        // The counter is also the next free index of the list, so count and entries stay in step.
        uint32_t& n = smuiEnemyRowClassCount[band][b->meEnemyClass];
        // Each list holds 10: the eleventh and later are not listed.
        if (n >= kAvailablePerList) return;
        smppAvailableEnemiesByClass[band][b->meEnemyClass][n++] = b;
    };
    for (uint32_t r = 0; r < kRows; ++r) {
        for (uint32_t s = 0; s < kMaxSlots; ++s) {
            if (smppCombatSlots[r][s].pOwner != nullptr) place(smppCombatSlots[r][s].pOwner, true);
        }
    }
    for (uint32_t i = 0; i < smuiUnslottedCount; ++i) {
        AIKnowledgeBank* b = smpUnslottedEnemies[i];
        // Unslotted enemies are listed only while awaiting an order. One 10 away and 40 above has
        // a full distance of about 41.2, which exceeds the flat one by more than 25, so it is left
        // out.
        if ((b->muiCombatFlags & kCombat_AwaitingOrder) == 0 || b->mfTargetDistance - b->mfTargetFlatDistance > 25.0f) continue;
        place(b, false);
    }
    // Recounted from the slots and the unslotted list, including enemies the lists above passed
    // over, and replaces the running count kept by the enter and leave messages.
    std::memset(smuiClassEnemyCount, 0, sizeof smuiClassEnemyCount);
    for (uint32_t r = 0; r < kRows; ++r) {
        smppCombatRows[r].uiOccupied = 0;
        for (uint32_t s = 0; s < kMaxSlots; ++s) {
            const AIKnowledgeBank* b = smppCombatSlots[r][s].pOwner;
            if (b == nullptr) continue;
            ++smppCombatRows[r].uiOccupied;
            if (b->meEnemyClass < kClasses) ++smuiClassEnemyCount[b->meEnemyClass];
        }
    }
    for (uint32_t i = 0; i < smuiUnslottedCount; ++i) {
        if (smpUnslottedEnemies[i]->meEnemyClass < kClasses) ++smuiClassEnemyCount[smpUnslottedEnemies[i]->meEnemyClass];
    }
}

void CombatManager::UpdatePlayingMusic() {
    // Only while combat is on: the status is replaced by one for the override when set, else
    // the controlled universe's combat music.
    if (!smbCombatStarted) return;
    // The old status goes first, so the manager holds at most one. If no music is set, combat
    // continues without a status.
    if (smuiMusicStatusHandle != 0xFFFFFFFFu) AudioManager::RemoveMusicStatus(smuiMusicStatusHandle);
    smuiMusicStatusHandle = 0xFFFFFFFFu;
    const uint32_t crc = smuiCombatMusicOverwriteCRC != 0xFFFFFFFFu ? smuiCombatMusicOverwriteCRC
                         : UniverseManager::smuiControlledUniverse != 0 ? smuiCombatMusicOstralCRC
                                                                          : smuiCombatMusic3150CRC;
    if (crc == 0xFFFFFFFFu) return;
    AudioManagerMusicStatusData status;
    status.uiKind = AudioManagerMusicStatusData::kPlay;
    status.uiMusicCRC = crc;
    smuiMusicStatusHandle = AudioManager::AddMusicStatus(status, kMusicPriority);
}

// Called at each music check while enemies qualify; the reset of the timer applies every time, and
// the rest runs only when combat begins.
void CombatManager::StartCombat() {
    smfMusicTimer = 0.0f;
    if (smbCombatStarted) return;
    const uint32_t universe = UniverseManager::smuiControlledUniverse;
    // Has to be set before UpdatePlayingMusic, which returns at once while combat is off.
    smbCombatStarted = true;
    if (smuiMusicStatusHandle == 0xFFFFFFFFu) UpdatePlayingMusic();
    VK_LOG("combat", "F%u start", fxlogic::Frame());
    if (universe >= 2 || gpAPILogic == nullptr) return;
    const GameObjHandle hero = PlayerData::GetPlayerGameObj(universe);
    if (hero != kInvalidGameObjHandle) gpAPILogic->PostMessage(hero, nullptr, kMsg_CombatStarted, nullptr, 0, kPostQueue_Auto);
    const GameObjHandle manager = PlayerData::GetCameraManager(universe);
    if (mhCameraCombat[universe] != kInvalidGameObjHandle && manager != kInvalidGameObjHandle) {
        RegisterCamData cam{};
        cam.hCamera = mhCameraCombat[universe];
        // StopCombat unregisters by this priority and layer 0, so both must match there.
        cam.uiPriority = kCameraPriority;
        cam.uiLayer = 0;
        CameraManager::RegisterCamera(manager, cam);
    }
}

// Undoes StartCombat: the hero is told, the camera is unregistered and the music status removed.
// Calling it again does nothing.
void CombatManager::StopCombat() {
    if (!smbCombatStarted) return;
    smbCombatStarted = false;
    VK_LOG("combat", "F%u stop", fxlogic::Frame());
    const uint32_t universe = UniverseManager::smuiControlledUniverse;
    if (universe < 2 && gpAPILogic != nullptr) {
        const GameObjHandle hero = PlayerData::GetPlayerGameObj(universe);
        if (hero != kInvalidGameObjHandle) gpAPILogic->PostMessage(hero, nullptr, kMsg_CombatStopped, nullptr, 0, kPostQueue_Auto);
        const GameObjHandle manager = PlayerData::GetCameraManager(universe);
        if (manager != kInvalidGameObjHandle) CameraManager::UnregisterCamera(manager, kCameraPriority, 0);
    }
    if (smuiMusicStatusHandle != 0xFFFFFFFFu) AudioManager::RemoveMusicStatus(smuiMusicStatusHandle);
    smuiMusicStatusHandle = 0xFFFFFFFFu;
}

void CombatManager::Init() {
    BaseLogic::Init();
    if (gpAPIGameObj == nullptr) return;
    smhMyHandle = gpAPIGameObj->GetGameObj(kGameObjHandle_Self, nullptr);
    AIKnowledgeBank::smhCombatManager = smhMyHandle;
    // The static tables have no lock, so this logic must not run in parallel with other users of
    // them.
    if (gpAPILogic != nullptr) gpAPILogic->SetLogicMultithreadable(smhMyHandle, nullptr, false);
    gpAPIGameObj->AddGroupMask(kGameObjHandle_Self, nullptr, 0x0300C000u);
    for (uint32_t u = 0; u < 2; ++u) mhCameraCombat[u] = gpAPIGameObj->FindGameObjFromCRC(257, kCameraCRC[u]);
    mhPatternManager = gpAPIGameObj->FindGameObjFromCRC(257, kPatternManagerCRC);
    Reset();
    // Phase -1 parks the cycle: PostUpdateActive still follows the target, but no slots are worked
    // on until an enemy enters.
    miUpdatePhase = smuiEnemyCount == 0 ? -1 : 0;
    SetNextState(0);
}

// The work is not done here but when the posted message arrives at HandleMessage, which passes the
// dt on to PostUpdateActive.
void CombatManager::UpdateActive(float dt) {
    if (gpAPILogic != nullptr && smhMyHandle != kInvalidGameObjHandle) {
        gpAPILogic->PostMessage(smhMyHandle, nullptr, kMsg_CombatPostUpdate, &dt, sizeof dt, kPostQueue_Auto);
    }
}

// Follows the primary target, choosing the controlled object when none is set. With no target, or
// a killed one, it returns early, so the last position stays and the alternates are not refreshed
// either.
void CombatManager::UpdateTargetsStates() {
    CombatTargetInfo& t = smPrimaryCombatTargetInfo;
    if (t.hTarget == kInvalidGameObjHandle) {
        t.hTarget = PlayerData::GetObjControlled();
        if (t.hTarget == kInvalidGameObjHandle) return;
    }
    if (gpAPIGameObj != nullptr && gpAPIGameObj->IsKilled(t.hTarget, nullptr)) return;
    const BXVector3 p = gpServices->GetPos(t.hTarget);
    // A position that is not a number keeps the last layout. The aim point moves with it: the
    // enemies' sight rays end there.
    if (Finite(p)) t.Place(p);
    UpdateAlternateTargets();
}

// Finds the triangle under the target with a ray from 2 above to 50 below it. If that misses, the
// nearest triangle is searched from the point itself and the target is marked as off the mesh,
// which widens the rings in UpdateCombatSlotsPos.
void CombatManager::UpdateTargetNavMesh() {
    CombatTargetInfo& t = smPrimaryCombatTargetInfo;
    const uint32_t before = t.uiNavTri;
    const BXVector3 top = t.vPos + BXVector3(0.0f, 2.0f, 0.0f), bottom = t.vPos - BXVector3(0.0f, 50.0f, 0.0f);
    NavMeshHandle mesh = t.mNavMesh;
    int32_t tri = PathfindingManager::FindNearestNavIndexFromRayOnAllNavMeshOptimized(top, bottom, &mesh, nullptr);
    mbTargetOffNavMesh = false;
    if (tri < 0) {
        mbTargetOffNavMesh = true;
        BXVector3 point = t.vPos;
        tri = PathfindingManager::FindNearestNavIndexFromPointOnAllNavMeshOptimized(point, &mesh, 10.0f, false);
    }
    // Mesh and triangle become invalid together, so a triangle index is not paired with the wrong
    // mesh.
    t.mNavMesh = tri >= 0 ? mesh : NavMeshHandle();
    t.uiNavTri = tri >= 0 ? uint32_t(tri) : 0xFFFFFFFFu;
    if (t.uiNavTri != before || t.uiNavTri == 0xFFFFFFFFu) t.vLastPosOnNewTri = t.vPos;
}

// Places a row's slots on its ring around the target and disables those that cannot be used.
// Without a triangle for the target nothing is changed, so the slots keep their last positions.
void CombatManager::UpdateCombatSlotsPos(uint8_t row) {
    CombatTargetInfo& t = smPrimaryCombatTargetInfo;
    t.uiPrevNavTri = t.uiNavTri;
    if (t.uiNavTri == 0xFFFFFFFFu || row >= kRows) return;
    const float radius = smppCombatRowInfo[row].Mean() + (mbTargetOffNavMesh ? 2.0f : 0.0f);
    smppCombatRows[row].mNavMesh = t.mNavMesh;
    for (uint32_t s = 0; s < RowSlotCount(row); ++s) {
        CombatSlot& slot = smppCombatSlots[row][s];
        const BXVector3 d = GetSlotLocalPos(row, uint8_t(s));
        // The probe lies 1 beyond the slot, so a slot passes only if the nav mesh ray cast
        // succeeds to a little past it.
        const BXVector3 pos = t.vPos + d * radius, probe = t.vPos + d * (radius + 1.0f);
        BXVector3 projected = pos;
        int32_t tri = PathfindingManager::FindNavMeshTriIdxFromPoint(t.mNavMesh, pos, 0xFFFFFFFFu, 50.0f, 2.0f, &projected);
        if (tri >= 0 && !PathfindingManager::NavMeshRayCast(t.mNavMesh, t.uiNavTri, uint32_t(tri), t.vPos, &probe, true)) tri = -1;
        slot.vPos = pos;
        if (tri < 0) {
            slot.uiNavTri = 0xFFFFFFFFu;
            slot.ucFlags |= CombatSlot::kFlag_Disabled;
            // The disabled flag is already set above, so the search for a new slot cannot choose
            // this one again.
            if (slot.pOwner != nullptr && !ExecutingOrInPattern(slot.pOwner)) MoveEnemyToRow(slot.pOwner, row);
            continue;
        }
        const bool wasDisabled = (slot.ucFlags & CombatSlot::kFlag_Disabled) != 0;
        slot.ucFlags &= uint8_t(~CombatSlot::kFlag_Disabled);
        slot.uiNavTri = uint32_t(tri);
        // Only the height comes from the nav mesh; x and z stay on the ring.
        slot.vPos.y = projected.y;
        // A slot that has become usable again is filled at once from rows farther out or from the
        // unslotted list.
        if (wasDisabled && slot.pOwner == nullptr) InternalFillHoleInCombatRow(row, uint8_t(s));
    }
}

// Remembers the logged position, so UpdateSlottedEnemiesObjectives reports a slot again only after
// it has moved more than half a unit. The bank must hold a slot, as its row and slot are used as
// indices directly.
void CombatManager::LogSlot(const AIKnowledgeBank* bank) {
    CombatSlot& slot = smppCombatSlots[bank->mucCombatRow][bank->mucCombatSlot];
    slot.vLogged = slot.vPos;
    VK_LOG("combat", "F%u slot %s row %u slot %u at %.2f %.2f", fxlogic::Frame(), PathfindingManager::OwnerName(bank->mhOwner).sz,
           unsigned(bank->mucCombatRow), unsigned(bank->mucCombatSlot), double(slot.vPos.x), double(slot.vPos.z));
}

// Hands each slot's position to its owner as the objective. mbObjectiveSet is cleared first and
// set only at the end, so an enemy skipped along the way is left without a fresh objective.
void CombatManager::UpdateSlottedEnemiesObjectives() {
    for (uint32_t r = 0; r < kRows; ++r) {
        bool filled = false;
        for (uint32_t s = 0; s < RowSlotCount(r); ++s) {
            CombatSlot& slot = smppCombatSlots[r][s];
            if (slot.pOwner == nullptr && !filled && (slot.ucFlags & CombatSlot::kFlag_Disabled) == 0) {
                // At most one hole per row is filled in a call. The owner is read only after that,
                // so an enemy just moved in gets its objective in the same pass.
                filled = true;
                InternalFillHoleInCombatRow(uint8_t(r), uint8_t(s));
            }
            AIKnowledgeBank* b = slot.pOwner;
            if (b == nullptr) continue;
            b->mbObjectiveSet = 0;
            // An enemy carrying out an order keeps the goal of that order.
            if ((b->muiCombatFlags & kCombat_ExecutingOrder) != 0) continue;
            // The slot's triangle belongs to the target's nav mesh, so an enemy on another mesh
            // gives up its slot.
            if (!(b->mNavMesh == smPrimaryCombatTargetInfo.mNavMesh)) {
                MoveEnemyToRow(b, kUnslotted);
                continue;
            }
            if (EnemyGroupManager::smbHeroIsSmoothPaused && b->mpTarget == &smPrimaryCombatTargetInfo) continue;
            b->mCurrentOrder.vObjective = slot.vPos;
            if ((slot.vPos - slot.vLogged).SquaredLength() > 0.25f) LogSlot(b);
            b->mCurrentOrder.mNavMesh = smppCombatRows[r].mNavMesh;
            b->mCurrentOrder.uiNavTri = slot.uiNavTri;
            b->mbObjectiveSet = 1;
        }
    }
}

// Gives goals to enemies without a slot. Those after another target get a point near it, and those
// after the primary get the result of a nav mesh search, of which at most one runs per call to
// limit the cost.
void CombatManager::UpdateUnslottedEnemiesObjectives() {
    const CombatTargetInfo& primary = smPrimaryCombatTargetInfo;
    const uint32_t frame = gpAPIEngine != nullptr ? gpAPIEngine->GetFrameCount() : 0;
    bool searched = false;
    for (uint32_t i = 0; i < smuiUnslottedCount; ++i) {
        AIKnowledgeBank* b = smpUnslottedEnemies[i];
        b->mbObjectiveSet = 0;
        if (b->mpTarget == nullptr) continue;
        if (b->mpTarget != &primary) {
            // Another target: a point on the way to it at the wanted row's mean radius, when the
            // nav mesh under it is the enemy's own (a bank's own target record carries no mesh).
            const float r = smppCombatRowInfo != nullptr ? smppCombatRowInfo[b->mucWantedRow < kRows ? b->mucWantedRow : kRows - 1].Mean() : 0.0f;
            if (b->mfTargetDistance < r) continue;
            // mvTargetDir points at the target with length 1, so the point lies short of it: at a
            // distance of 20 and a radius of 6 the enemy has 14 to go.
            const BXVector3 p = b->mpTarget->vPos - b->mvTargetDir * r;
            NavMeshHandle mesh = b->mNavMesh;
            const int32_t tri = PathfindingManager::FindNearestNavIndexFromRayOnAllNavMeshOptimized(
                p + BXVector3(0.0f, 2.0f, 0.0f), p - BXVector3(0.0f, 50.0f, 0.0f), &mesh, nullptr);
            if (tri < 0 || !(mesh == b->mNavMesh)) continue;
            b->mCurrentOrder.vObjective = p;
            b->mCurrentOrder.mNavMesh = mesh;
            b->mCurrentOrder.uiNavTri = uint32_t(tri);
            b->mbObjectiveSet = 1;
            continue;
        }
        // The primary: one enemy a pass, each at most once per 90 frames.
        if (searched || frame < b->muiNextSearchFrame || b->muiNavTri == 0xFFFFFFFFu) continue;
        NavMeshInformation* info = PathfindingManager::FindRegistered(b->mNavMesh);
        if (info == nullptr) return;
        searched = true;
        // Set before the search, so one that finds nothing also waits 90 frames before its next
        // try.
        b->muiNextSearchFrame = frame + 90;
        BXVector3 centre(0.0f, 0.0f, 0.0f);
        const uint32_t meta = b->GetEnemyMetaClass();
        const bool looks = (meta == 2 || meta == 3 || meta == 5 || meta == 6 || meta == 11) && b->mbTargetVisible == 0;
        int32_t found = looks ? PathfindingManager::FindNavMeshNextTriOfDept(*info, b->muiNavTri, 0, 15, &centre, 5, b->mvTargetDir) : -1;
        // The second search runs only when the first found nothing or did not apply, and only from
        // a triangle of movement type 7.
        if (found < 0 && b->mbSpecialGroundExempt == 0 && PathfindingManager::TriMovementType(*info, b->muiNavTri) == 7) {
            found = PathfindingManager::FindNavMeshClosestOfMoveType(*info, b->muiNavTri, 0, 30, &centre, false);
        }
        if (found < 0) continue;
        b->mCurrentOrder.vObjective = centre;
        b->mCurrentOrder.mNavMesh = b->mNavMesh;
        b->mCurrentOrder.uiNavTri = uint32_t(found);
        b->mbObjectiveSet = 1;
    }
}

// Copies the fields from fixed byte offsets 0, 4 and 8, so the result does not depend on how the
// message is aligned. Data that is missing or too short gives false and leaves out unchanged.
bool AggressorChangedData::FromBytes(const void* data, uint32_t size, AggressorChangedData* out) {
    if (data == nullptr || out == nullptr || size < kSize) return false;
    const uint8_t* p = static_cast<const uint8_t*>(data);
    std::memcpy(&out->hAggressor, p, 4);
    std::memcpy(&out->hSecond, p + 4, 4);
    out->ucFreeze = p[8];
    return true;
}

// Makes the aggressor the primary target and restarts the cycle. With freeze set, the slotted
// enemies' sensors stop copying target positions and go on using the last ones.
void CombatManager::UpdateCurrentAggressor(GameObjHandle aggressor, bool freeze) {
    miUpdatePhase = 0;
    smPrimaryCombatTargetInfo.hTarget = aggressor;
    if (!freeze) return;
    for (auto& row : smppCombatSlots) {
        for (CombatSlot& slot : row) {
            if (slot.pOwner != nullptr) slot.pOwner->mbFreezeTargetPos = 1;
        }
    }
}

// Counts the enemies that justify combat music and starts or stops combat by the result. The flag
// put on each counted enemy lets the leave message take it out of the count between two checks.
void CombatManager::UpdateCombatMusic() {
    const uint32_t before = muiMusicEnemyCount;
    muiMusicEnemyCount = 0;
    const GameObjHandle cam = gpAPICamera != nullptr ? gpAPICamera->GetRenderCam(0) : kInvalidGameObjHandle;
    auto qualify = [&](AIKnowledgeBank* b) {
        b->muiCharacterFlags &= ~kCharFlag_Music;
        if (b->mpTarget != &smPrimaryCombatTargetInfo || b->mhOwner == smPrimaryCombatTargetInfo.hTarget || b->mbTargetVisible == 0) {
            return;
        }
        // Nearness counts only once combat is on, so combat begins with an enemy that is visible
        // in the render camera; after that a close one can keep it going unseen.
        const bool near = smbCombatStarted && b->mfTargetDistance < smfMusicDistance;
        const bool seen = gpAPI3dObj != nullptr && cam != kInvalidGameObjHandle && gpAPI3dObj->IsVisibleInCam(b->mhOwner, nullptr, cam, nullptr);
        if (!near && !seen) return;
        if (b->GetEnemyMetaClass() == 8 && b->mbOnGround == 0) return;
        b->muiCharacterFlags |= kCharFlag_Music;
        smfMusicTimer = 0.0f;
        ++muiMusicEnemyCount;
    };
    for (uint32_t r = 0; r < kRows; ++r) {
        for (uint32_t s = 0; s < kMaxSlots; ++s) {
            if (smppCombatSlots[r][s].pOwner != nullptr) qualify(smppCombatSlots[r][s].pOwner);
        }
    }
    // Unslotted enemies are examined only when no slotted one qualified, since a count above zero
    // is enough to keep combat going.
    if (muiMusicEnemyCount == 0) {
        for (uint32_t i = 0; i < smuiUnslottedCount; ++i) qualify(smpUnslottedEnemies[i]);
    }
    if (muiMusicEnemyCount != before) VK_LOG("combat", "F%u music enemies %u", fxlogic::Frame(), muiMusicEnemyCount);
    if (muiMusicEnemyCount > 0) {
        StartCombat();
    } else if (smfMusicTimer >= smfMusicStopDelay) {
        StopCombat();
    }
}

// Follows the target on every tick but does one part of the remaining work at a time. Phases 1 and
// 2 take one tick per row and the others one tick each, so with three rows a full cycle takes nine
// ticks.
void CombatManager::PostUpdateActive(float dt) {
    UpdateTargetsStates();
    UpdateTargetNavMesh();
    mfPatternTime += dt;
    smfMusicTimer += dt;
    switch (miUpdatePhase) {
        case 0:
            for (CombatRowInfo& row : smppCombatRows) {
                row.afRight[0] = -std::sin(row.fBaseAngle), row.afRight[1] = std::cos(row.fBaseAngle);
                row.afForward[0] = std::cos(row.fBaseAngle), row.afForward[1] = std::sin(row.fBaseAngle);
            }
            miUpdatePhase = 1;
            break;
        case 1:
        case 2:
            if (miUpdatePhase == 1) {
                UpdateCombatSlotsPos(mucSlotRowIndex);
            } else {
                UpdateCombatSlots(mucSlotRowIndex);
            }
            // The phase advances only after the last row, so the rows all have their new positions
            // before slots are shared out.
            if (++mucSlotRowIndex >= kRows) {
                mucSlotRowIndex = 0;
                ++miUpdatePhase;
            }
            break;
        case 3:
            UpdateUnslottedEnemiesObjectives();
            UpdateSlottedEnemiesObjectives();
            UpdateCombatMusic();
            miUpdatePhase = 4;
            break;
        case 4:
            // The counts are rebuilt before the pattern manager is told, so it works with the
            // current lists. It receives the time added up since its last call, which is then set
            // back to 0.
            UpdateEnemyCount();
            NotifyPatternManager(kMsg_UpdatePatterns, &mfPatternTime);
            mfPatternTime = 0.0f;
            miUpdatePhase = 0;
            break;
        default:
            break;
    }
}

void CombatManager::NotifyPatternManager(uint32_t message, void* data) {
    // A manager made after this one's Init is found through its own registration.
    if (mhPatternManager == kInvalidGameObjHandle) mhPatternManager = PatternManager::smhMyHandle;
    // Sent and not posted, because callers pass the address of a local variable or of a timer that
    // they reset right afterwards.
    if (mhPatternManager != kInvalidGameObjHandle && gpAPILogic != nullptr) gpAPILogic->SendMessage(mhPatternManager, nullptr, message, data);
}

int32_t CombatManager::HandleMessage(uint32_t message, void* data) {
    AIKnowledgeBank* bank = nullptr;
    const bool bankMessage = message == kMsg_CombatEnter || message == kMsg_CombatLeave || message == kMsg_CombatWantedRow;
    if (bankMessage) {
        if (data == nullptr) return 0;
        // The message data holds the pointer to the bank, not the bank itself.
        std::memcpy(&bank, data, sizeof bank);
        if (bank == nullptr) return 0;
    }
    switch (message) {
        case kMsg_Reset:
            Reset();
            miUpdatePhase = smuiEnemyCount == 0 ? -1 : 0;
            return 1;
        case kMsg_CombatPostUpdate: {
            float dt = 0.0f;
            if (data != nullptr) std::memcpy(&dt, data, sizeof dt);
            // The step is added to running timers, where a value that is not a number would stay
            // for good, so it becomes 0.
            PostUpdateActive(std::isfinite(dt) ? dt : 0.0f);
            return 1;
        }
        case kMsg_CombatEnter:
            // The wanted row is written before registration, which starts its search for a slot
            // there. The first enemy also wakes the cycle from phase -1.
            bank->mucCombatRow = bank->mucWantedRow;
            if (bank->mpTarget == nullptr) bank->mpTarget = &smPrimaryCombatTargetInfo;
            if (smuiEnemyCount == 0) miUpdatePhase = 0;
            InternalRegisterCombatEnemy(bank);
            if (bank->meEnemyClass < kClasses) ++smuiClassEnemyCount[bank->meEnemyClass];
            VK_LOG("combat", "F%u enter %s row %u slot %u", fxlogic::Frame(), PathfindingManager::OwnerName(bank->mhOwner).sz,
                   unsigned(bank->mucCombatRow), unsigned(bank->mucCombatSlot));
            NotifyPatternManager(kMsg_PatternEnemyEntered, nullptr);
            return 1;
        case kMsg_CombatLeave:
            VK_LOG("combat", "F%u leave %s row %u slot %u", fxlogic::Frame(), PathfindingManager::OwnerName(bank->mhOwner).sz,
                   unsigned(bank->mucCombatRow), unsigned(bank->mucCombatSlot));
            InternalUnregisterCombatEnemy(bank);
            if ((bank->muiCharacterFlags & kCharFlag_Music) != 0 && muiMusicEnemyCount > 0) --muiMusicEnemyCount;
            bank->muiCharacterFlags &= ~kCharFlag_Music;
            // The last enemy to leave parks the cycle. Combat also stops at once when no counted
            // enemy remains, without waiting for the stop delay.
            if (smuiEnemyCount == 0) {
                miUpdatePhase = -1;
                StopCombat();
            } else if (muiMusicEnemyCount == 0) {
                StopCombat();
            }
            if (bank->meEnemyClass < kClasses && smuiClassEnemyCount[bank->meEnemyClass] > 0) --smuiClassEnemyCount[bank->meEnemyClass];
            NotifyPatternManager(kMsg_PatternEnemyLeft, nullptr);
            NotifyPatternManager(kMsg_RemoveEnemyFromPattern, &bank);
            return 1;
        case kMsg_CombatWantedRow:
            MoveEnemyToRow(bank, bank->mucWantedRow);
            return 1;
        case kMsg_CombatTargetUpdate: {
            const uint32_t size = gpAPILogic != nullptr ? gpAPILogic->GetMessageSize() : GLPostedMessage::kUnknownSize;
            // Data of a known size must hold a whole update; an unknown size is accepted.
            if (data == nullptr || (size != GLPostedMessage::kUnknownSize && size < sizeof(CombatTargetUpdate))) return 1;
            CombatTargetUpdate update;
            std::memcpy(&update, data, sizeof update);
            RetargetEnemy(update.pBank, update.hTarget);
            return 1;
        }
        case kMsg_SetAggressor: {
            const uint32_t size = gpAPILogic != nullptr ? gpAPILogic->GetMessageSize() : 0xFFFFFFFFu;
            AggressorChangedData changed;
            if (!AggressorChangedData::FromBytes(data, size, &changed)) return 0;
            UpdateCurrentAggressor(changed.hAggressor, changed.ucFreeze != 0);
            return 1;
        }
        case kMsg_EnemyAttackStarted:
            ++smuiAttackingEnemiesCount;
            return 1;
        case kMsg_EnemyAttackEnded:
            // Reset sets the count to 0 while attacks may still be running, so an end message
            // arriving later must not take the unsigned count below zero.
            if (smuiAttackingEnemiesCount > 0) --smuiAttackingEnemiesCount;
            return 1;
        case kMsg_UniverseChanged:
        case kMsg_Respawned:
            smppCombatRowInfo = smRowParams[ControlledUniverse()];
            miUpdatePhase = 0;
            // The new player's object becomes the target at once. If there is none,
            // UpdateTargetsStates chooses the controlled object on its next run.
            smPrimaryCombatTargetInfo.hTarget =
                UniverseManager::smuiControlledUniverse < 2 ? PlayerData::GetPlayerGameObj(UniverseManager::smuiControlledUniverse)
                                                            : kInvalidGameObjHandle;
            return 1;
        default:
            return BaseLogic::HandleMessage(message, data);
    }
}

// Sets or clears the music override and leaves other actions to the base class. The override takes
// effect at once during combat; otherwise it is kept until StartCombat, unless Reset clears it
// first.
int32_t CombatManager::HandleAction(DoActionData* data) {
    if (data == nullptr || data->pAction == nullptr) return BaseLogic::HandleAction(data);
    // The record: its size word (0 when the trigger left it unset), the action, a word, then the
    // parameter (the music's CRC).
    const uint8_t* record = static_cast<const uint8_t*>(data->pAction);
    uint32_t size = 0, action = 0;
    std::memcpy(&size, record, 4);
    if (size != 0 && size < 8) return BaseLogic::HandleAction(data);
    std::memcpy(&action, record + 4, 4);
    if (action != kAction_SetCombatMusic && action != kAction_ClearCombatMusic) return BaseLogic::HandleAction(data);
    uint32_t music = 0xFFFFFFFFu;
    if (action == kAction_SetCombatMusic) {
        // The music value occupies bytes 12 to 15, so a stated size below 16 cannot contain it. A
        // size of 0 is taken as unset and accepted.
        if (size != 0 && size < 16) return 1;
        std::memcpy(&music, record + 12, 4);
        if (music == 0xFFFFFFFFu) return 1;
    }
    // For the clear action the value is still 0xFFFFFFFF, which removes the override and brings
    // back the universe's own combat music.
    smuiCombatMusicOverwriteCRC = music;
    UpdatePlayingMusic();
    return 1;
}

BaseObject* GLInstanciateCombatManager(void* paramData, uint32_t* out1, uint32_t* out2) {
    return GLInstanciateClass<CombatManager>(paramData, out1, out2, "CombatManager");
}
