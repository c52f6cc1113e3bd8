// The level's runner of combat patterns.
#include "GameAssets/GameLogic/BaseEnemies/Control/PatternManager.h"

#include <cmath>
#include <cstring>

#include "Engine/GameLogic/GLAPIEngine.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "Engine/GameLogic/GLAPIUtil.h"
#include "Engine/GameLogic/GetObjParams.h"
#include "GameAssets/GameLogic/BaseEnemies/Brain/AIKnowledgeBank.h"
#include "GameAssets/GameLogic/BaseEnemies/Control/CombatManager.h"
#include "GameAssets/GameLogic/BaseGameplay/EnemyGroupManager.h"
#include "GameAssets/GameLogic/Common/PC/PlayerData.h"
#include "GameAssets/GameLogic/Common/Pathfinding/PathfindingManager.h"
#include "GameAssets/GameLogic/Main/Camera/CameraTypes.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "GameAssets/GameLogic/Main/Util/TriggerUtil.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"
#include "Platform/Os/Log.h"

// Runs group attacks: it picks enemies for the roles of a pattern, links them into one chain per
// role and pushes timed orders to them. A registered pattern sits in the list of its kind while
// the level has enough enemies for it, and otherwise in the waiting list. UpdatePatterns drives
// everything in a fixed order: pending list moves, running patterns, then new starts. Slot 0 runs
// complex patterns and the later slots the others. Patterns are held by pointer and belong to
// their loaders, so ForgetPatterns must run before a loader frees them.
GameObjHandle PatternManager::smhMyHandle = kInvalidGameObjHandle;
// Starts at the largest value so that a loader's first request is not taken for a repeat in the
// same frame.
uint32_t PatternManager::smuiLastResetFrameIdx = 0xFFFFFFFFu;
// Lets the static ForgetPatterns reach the manager directly; a posted message could arrive after
// the loader's patterns are gone.
PatternManager* PatternManager::smpInstance = nullptr;

namespace {

constexpr uint32_t kLoaderGroup = 57;
constexpr uint32_t kFlag_FirstWordBit4 = 1u << 4;
constexpr uint32_t kFlag_FirstWordBit26 = 1u << 26;
constexpr uint32_t kCombat_InHurt = 1u << 22;
constexpr uint32_t kMetaClassNoHold = 8;
constexpr float kEndDelay = 0.5f;
constexpr float kDegrees = 3.14159265358979f / 180.0f;

// Enemies of each band and class already chosen for the pattern being tested.
uint32_t sppuiEnemiesByClassUsedCount[CombatManager::kBands][CombatManager::kClasses];

// With have 3 and n 2, comparison 0 passes while 1 and 2 fail. An unknown comparison passes, so it
// does not block a pattern.
bool Compare(uint32_t comparison, uint32_t have, uint32_t n) {
    switch (comparison) {
        case 0: return have >= n;
        case 1: return have == n;
        case 2: return have < n;
        default: return true;
    }
}

BXVector3 TargetPos(const AIKnowledgeBank& bank) { return bank.mpTarget != nullptr ? bank.mpTarget->vPos : bank.mvTargetPos; }

// v turned about the vertical axis by `radians`.
BXVector3 RotateY(const BXVector3& v, float radians) {
    // A positive angle turns +x towards +z: (1, 0, 0) by 90 degrees gives (0, 0, 1). This matches
    // the cos for x and sin for z used for the ring positions below.
    const float c = std::cos(radians), s = std::sin(radians);
    return BXVector3(v.x * c - v.z * s, v.y, v.x * s + v.z * c);
}

float RowMean(uint32_t band) {
    const CombatRowParams* rows = CombatManager::smppCombatRowInfo;
    // Without row data the radius is 0, which puts a computed ring position on the target itself.
    // A band past the end uses the last row.
    if (rows == nullptr) return 0.0f;
    return rows[band < CombatManager::kRows ? band : CombatManager::kRows - 1].Mean();
}

}  // namespace

PatternManager::PatternManager(void* paramData) : BaseLogic(1, paramData) {
    for (RunningPattern& r : maRunning) r.Init();
}

PatternManager::~PatternManager() {
    // Loaders test this handle before they send or post, so clearing it stops further
    // registrations and reset requests.
    smhMyHandle = kInvalidGameObjHandle;
    if (smpInstance == this) smpInstance = nullptr;
}

void PatternManager::Init() {
    BaseLogic::Init();
    smpInstance = this;
    smhMyHandle = gpAPIGameObj != nullptr ? gpAPIGameObj->FindGameObjFromCRC(257, kObjectCRC) : kInvalidGameObjHandle;
    // A manager placed under another name still answers its loaders.
    if (smhMyHandle == kInvalidGameObjHandle && gpAPIGameObj != nullptr) smhMyHandle = gpAPIGameObj->GetGameObj(kGameObjHandle_Self, nullptr);
    muiUpdateRequest = 0;
    mfComplexTimer = mfSimpleTimer = 0.0f;
    for (uint32_t& c : mauiCursor) c = 0;
    // The first wait of each slot: index 0 is the complex slot, 1 and 2 belong to the simple and
    // fallback patterns. Later values come from ComplexCooldownParam and from the random window
    // drawn when a pattern ends.
    mafSlotCooldown[0] = 1.25f;
    mafSlotCooldown[1] = mafSlotCooldown[2] = 0.3f;
    for (RunningPattern& r : maRunning) r.Init();
    mSimple.uiCount = mFallback.uiCount = mComplex.uiCount = mOneShot.uiCount = 0;
    muiWaitingCount = 0;
    if (gpAPIGameObj != nullptr) {
        gpAPIGameObj->Activate(kGameObjHandle_Self, nullptr, 0);
        gpAPIGameObj->SetGroupId(kGameObjHandle_Self, nullptr, 3);
        gpAPIGameObj->AddGroupMask(kGameObjHandle_Self, nullptr, 8192);
    }
    mucState &= uint8_t(~kState_Disabled);
}

float PatternManager::ComplexCooldownParam() const {
    const camparams::Reader r(GetParamData(), "PatternManager");
    return r.F32In(12, 0.0f, 0.0f, 1e6f);
}

// Reads a time from a table in the parameter block, indexed by multi-value state 0. The floats
// follow a leading word, so with 3 entries and state 5 the index is held at 2 and the value is
// read at table + 12. A missing or empty table gives 0, which makes the caller's window pass at
// once.
float PatternManager::WindowParam(uint32_t offset) const {
    const camparams::Reader r(GetParamData(), "PatternManager");
    uint32_t count = 0;
    const uint32_t table = r.ArrayElement(offset, 0, 4, &count);
    if (table == 0 || count == 0) return 0.0f;
    uint32_t state = gpAPILogic != nullptr ? gpAPILogic->GetMultiValueState(0) : 0;
    if (state >= count) state = count - 1;
    // The entry ends at table + 8 + 4 * state; the sum is done in 64 bits so that a large offset
    // cannot wrap round and pass the test.
    if (uint64_t(table) + 8 + uint64_t(state) * 4 > r.Size()) return 0.0f;
    return r.F32In(table + 4 + 4 * state, 0.0f, 0.0f, 1e6f);
}

// A kind outside the named ones counts as simple, here and in KindName, so the log agrees with the
// list used.
PatternManager::PatternList& PatternManager::ListOfKind(uint32_t kind) {
    switch (kind) {
        case CombatPattern::kKind_Complex: return mComplex;
        case CombatPattern::kKind_OneShot: return mOneShot;
        case CombatPattern::kKind_Fallback: return mFallback;
        default: return mSimple;
    }
}

const char* PatternManager::KindName(uint32_t kind) {
    switch (kind) {
        case CombatPattern::kKind_Complex: return "complex";
        case CombatPattern::kKind_OneShot: return "one-shot";
        case CombatPattern::kKind_Fallback: return "fallback";
        default: return "simple";
    }
}

int32_t PatternManager::HandleMessage(uint32_t message, void* data) {
    switch (message) {
        case kMsg_UpdatePatterns: {
            float elapsed = 0.0f;
            if (data != nullptr) std::memcpy(&elapsed, data, sizeof elapsed);
            // A negative, infinite or NaN time becomes 0. The timers add and subtract this value,
            // and a NaN would stay in them for good.
            UpdatePatterns(std::isfinite(elapsed) && elapsed > 0.0f ? elapsed : 0.0f);
            return 1;
        }
        case kMsg_RegisterCombatPattern: {
            const CombatPattern* pattern = nullptr;
            if (data != nullptr) std::memcpy(&pattern, data, sizeof pattern);
            if (pattern != nullptr) InternalRegisterCombatPattern(pattern);
            return 1;
        }
        case kMsg_UnregisterAllCombatPatterns:
            InternalUnregisterAllCombatPattern();
            return 1;
        case kMsg_RemoveEnemyFromPattern: {
            AIKnowledgeBank* bank = nullptr;
            if (data != nullptr) std::memcpy(&bank, data, sizeof bank);
            if (bank != nullptr) InternalRemoveEnemyFromPattern(bank);
            return 1;
        }
        case kMsg_PatternEnemyEntered:
            // Only notes the change. However many enemies enter or leave between two updates, the
            // lists are sorted out once, at the start of the next enabled update.
            muiUpdateRequest |= kRequest_Entered;
            return 1;
        case kMsg_PatternEnemyLeft:
            muiUpdateRequest |= kRequest_Left;
            return 1;
        case kMsg_SetPatternsEnabled: {
            // A message without data enables the patterns.
            uint32_t on = 1;
            if (data != nullptr) std::memcpy(&on, data, sizeof on);
            if (on != 0) {
                mucState &= uint8_t(~kState_Disabled);
            } else {
                mucState |= kState_Disabled;
            }
            return 1;
        }
        case kMsg_LevelRespawned:  // the level's respawn reset (group mask 8192)
            mucState &= uint8_t(~kState_Disabled);
            return 1;
        default:
            return BaseLogic::HandleMessage(message, data);
    }
}

int32_t PatternManager::HandleAction(DoActionData* data) {
    if (data == nullptr || data->pAction == nullptr) return 1;
    const uint8_t* record = static_cast<const uint8_t*>(data->pAction);
    uint32_t size = 0, action = 0;
    std::memcpy(&size, record, 4);
    // The action number needs bytes 4 to 7 of the record, so a stated size of 1 to 7 is ignored,
    // while 0 passes as no stated size.
    if (size != 0 && size < 8) return 1;
    std::memcpy(&action, record + 4, 4);
    if (action == kAction_EnablePatterns) mucState &= uint8_t(~kState_Disabled);
    if (action == kAction_DisablePatterns) mucState |= kState_Disabled;
    return 1;
}

// Compares only the level's head count per class with what the roles ask for. Bands, distance and
// the state of each enemy are left to CheckAndChooseEnemies, so a pattern can be listed for a long
// time without being able to start.
bool PatternManager::HasEnoughEnemiesForPattern(const CombatPattern& pattern) {
    for (uint32_t i = 0; i < pattern.uiRoleCount; ++i) {
        const uint32_t c = pattern.aRoles[i].uiClass;
        if (CombatManager::smuiClassEnemyCount[c] < pattern.RolesOfClass(c)) return false;
    }
    return true;
}

// Takes one of three ways: into the list of its kind when there are enough enemies, into the
// waiting list when there are not, or out altogether when it is a one-shot or the list is full.
// The pointer is kept, so the pattern has to outlive its entry. Duplicates are not looked for, so
// a pattern registered twice holds two entries.
void PatternManager::InternalRegisterCombatPattern(const CombatPattern* pattern) {
    const uint32_t kind = pattern->uiKind;
    if (HasEnoughEnemiesForPattern(*pattern)) {
        PatternList& list = ListOfKind(kind);
        // The last element stays unused: with a capacity of 8, the eighth pattern would be
        // refused.
        if (list.uiCount + 1 >= kListCapacity) {
            VK_LOG("combat", "F%u pattern %s refused: %s list full", camlog::Frame(), pattern->szName, KindName(kind));
            return;
        }
        // A reused entry would keep the timer it had: a new pattern waits its initial delay.
        list.aEntries[list.uiCount++] = {pattern->fInitialDelay, pattern};
        VK_LOG("combat", "F%u pattern %s registered %s", camlog::Frame(), pattern->szName, KindName(kind));
        return;
    }
    // A one-shot pattern gets its chance only at registration; it does not wait for enemies to
    // arrive.
    if (kind == CombatPattern::kKind_OneShot) {
        VK_LOG("combat", "F%u pattern %s dropped: too few enemies", camlog::Frame(), pattern->szName);
        return;
    }
    if (muiWaitingCount + 1 >= kWaitingCapacity) {
        VK_LOG("combat", "F%u pattern %s refused: waiting list full", camlog::Frame(), pattern->szName);
        return;
    }
    mapWaiting[muiWaitingCount++] = pattern;
    VK_LOG("combat", "F%u pattern %s registered waiting", camlog::Frame(), pattern->szName);
}

// Empties the lists, stops what runs without sending end actions, and then asks the loaders to
// register again. The order matters: patterns that loaders register in answer to the send would be
// wiped if the lists were emptied after it.
void PatternManager::InternalUnregisterAllCombatPattern() {
    mSimple.uiCount = mFallback.uiCount = mComplex.uiCount = mOneShot.uiCount = 0;
    muiWaitingCount = 0;
    uint32_t stopped = 0;
    for (uint32_t s = 0; s < kSlots; ++s) {
        if (maRunning[s].bActive == 0) continue;
        EndPattern(s, false);
        ++stopped;
    }
    VK_LOG("combat", "F%u patterns reset 1 stopped %u", camlog::Frame(), stopped);
    if (gpAPILogic == nullptr) return;
    GetObjParams query;
    query.muiFlags = 1u | kGetObj_Identifier;  // plain game objects (type 257) of the loaders' group
    query.muiIdentifier = kLoaderGroup;
    gpAPILogic->SendMessage(kGameObjHandle_NextAfter, &query, kMsg_RegisterLoaderPatterns, nullptr);
}

// Drops every pointer into the half-open range [begin, end) from the lists, the waiting list and
// the running slots, in the caller's own call. It does nothing without a manager or for an empty
// range.
void PatternManager::ForgetPatterns(const CombatPattern* begin, const CombatPattern* end) {
    PatternManager* m = smpInstance;
    if (m == nullptr || begin == end) return;
    auto gone = [&](const CombatPattern* p) { return p >= begin && p < end; };
    for (PatternList* list : {&m->mSimple, &m->mFallback, &m->mComplex, &m->mOneShot}) {
        // Packs the list in place. kept cannot pass i, so no unread entry is overwritten and the
        // order survives: A, B, C without B becomes A, C.
        uint32_t kept = 0;
        for (uint32_t i = 0; i < list->uiCount; ++i) {
            if (!gone(list->aEntries[i].pPattern)) list->aEntries[kept++] = list->aEntries[i];
        }
        list->uiCount = kept;
    }
    uint32_t kept = 0;
    for (uint32_t i = 0; i < m->muiWaitingCount; ++i) {
        if (!gone(m->mapWaiting[i])) m->mapWaiting[kept++] = m->mapWaiting[i];
    }
    m->muiWaitingCount = kept;
    // EndPattern still reads the pattern's name for the log, so this has to happen while the
    // loader's array is alive. No end actions are sent, as the block holding them is going away
    // with its owner.
    for (uint32_t s = 0; s < kSlots; ++s) {
        if (m->maRunning[s].bActive != 0 && gone(m->maRunning[s].pPattern)) m->EndPattern(s, false);
    }
}

void PatternManager::InternalRemoveEnemyFromPattern(AIKnowledgeBank* bank) {
    for (RunningPattern& r : maRunning) {
        if (r.bActive == 0) continue;
        for (AIKnowledgeBank*& first : r.apRoles) {
            // link is the address of the pointer that leads to the bank, either the role's head or
            // the previous participant's next field, so the first participant is unlinked like any
            // other. The pattern goes on running even when a role ends up empty.
            for (AIKnowledgeBank** link = &first; *link != nullptr; link = &(*link)->mpNextParticipant) {
                if (*link != bank) continue;
                *link = bank->mpNextParticipant;
                bank->mpNextParticipant = nullptr;
                bank->muiCombatFlags &= ~CombatManager::kCombat_InPattern;
                break;
            }
        }
    }
}

uint32_t PatternManager::ChainLength(const AIKnowledgeBank* first) {
    uint32_t n = 0;
    // The cap of 64 ends the count should a chain ever loop back on itself.
    for (const AIKnowledgeBank* b = first; b != nullptr && n < 64; b = b->mpNextParticipant) ++n;
    return n;
}

void PatternManager::UpdatePatterns(float elapsed) {
    if ((mucState & kState_Disabled) != 0) return;
    // The lists are brought up to date first, so that the start checks below do not look at
    // patterns whose enemies have already left.
    if (muiUpdateRequest != 0) UpdatePossiblePatterns();
    UpdateRunningPatterns(elapsed);
    // Cleared after the running patterns and before the checks, so that from here on the flag
    // tells only of starts made in this update.
    mucState &= uint8_t(~kState_Started);
    auto lower = [elapsed](PatternList& list) {
        for (uint32_t i = 0; i < list.uiCount; ++i) {
            float& t = list.aEntries[i].fTimer;
            // Stops at exactly 0, the value at which UpdateTryStartPattern treats an entry as
            // ready: 0.3 left and 0.5 elapsed gives 0, not -0.2.
            t = t - elapsed > 0.0f ? t - elapsed : 0.0f;
        }
    };
    if (mComplex.uiCount != 0 && (mucState & kState_Started) == 0) {
        lower(mComplex);
        CheckComplexPatterns(elapsed);
    }
    // After a complex start in this update the whole simple step is skipped, its timers included,
    // so those patterns lose one update of waiting time.
    if (mSimple.uiCount != 0 && (mucState & kState_Started) == 0) {
        lower(mSimple);
        lower(mFallback);
        // One-shot patterns wait out their initial delay on the simple clock.
        lower(mOneShot);
        CheckSimplePatterns(elapsed);
    }
}

// Moves patterns between the waiting list and the lists of their kind after enemies have entered
// or left. An early return on a full list leaves the request bits set, so the rest is tried again
// at the next update; moves already made stay made.
void PatternManager::UpdatePossiblePatterns() {
    if ((muiUpdateRequest & kRequest_Entered) != 0) {
        for (uint32_t i = muiWaitingCount; i-- > 0;) {
            const CombatPattern* p = mapWaiting[i];
            if (!HasEnoughEnemiesForPattern(*p)) continue;
            PatternList& list = ListOfKind(p->uiKind);
            if (list.uiCount + 1 >= kListCapacity) return;  // the request stays for the next update
            list.aEntries[list.uiCount++] = {p->fInitialDelay, p};
            // Fills the gap with the last entry. Going from the end to the start makes this
            // correct: the entry moved in has been tested already. With entries 0 to 4 and index 2
            // removed, entry 4 lands at 2 and the loop goes on at 1.
            mapWaiting[i] = mapWaiting[--muiWaitingCount];
            VK_LOG("combat", "F%u pattern %s waiting -> %s", camlog::Frame(), p->szName, KindName(p->uiKind));
        }
    }
    if ((muiUpdateRequest & kRequest_Left) != 0) {
        for (PatternList* list : {&mSimple, &mComplex, &mFallback}) {
            for (uint32_t i = list->uiCount; i-- > 0;) {
                const CombatPattern* p = list->aEntries[i].pPattern;
                if (HasEnoughEnemiesForPattern(*p)) continue;
                if (muiWaitingCount + 1 >= kWaitingCapacity) return;
                mapWaiting[muiWaitingCount++] = p;
                // Any cooldown left on the entry is lost here; when the pattern comes back from
                // the waiting list it starts with its initial delay again.
                list->aEntries[i] = list->aEntries[--list->uiCount];
                VK_LOG("combat", "F%u pattern %s %s -> waiting", camlog::Frame(), p->szName, KindName(p->uiKind));
            }
        }
        for (uint32_t i = mOneShot.uiCount; i-- > 0;) {
            if (HasEnoughEnemiesForPattern(*mOneShot.aEntries[i].pPattern)) continue;
            VK_LOG("combat", "F%u pattern %s one-shot dropped", camlog::Frame(), mOneShot.aEntries[i].pPattern->szName);
            // One-shot patterns are shifted down instead of swapped with the last, which keeps
            // their registration order for the choice in UpdateTryStartPattern.
            for (uint32_t k = i; k + 1 < mOneShot.uiCount; ++k) mOneShot.aEntries[k] = mOneShot.aEntries[k + 1];
            --mOneShot.uiCount;
        }
    }
    muiUpdateRequest = 0;
}

// Two waits come one after the other: the window has to fill before the slot's cooldown starts to
// run. With a window of 10 and a cooldown of 2, tries are about 12 seconds apart.
void PatternManager::CheckComplexPatterns(float elapsed) {
    mfComplexTimer += elapsed;
    if (mfComplexTimer < WindowParam(20)) return;
    if (mafSlotCooldown[0] > 0.0f) {
        mafSlotCooldown[0] -= elapsed;
        // Keeps the simple window from filling while a complex pattern is due, which holds back
        // simple starts as long as that window is longer than one update.
        mfSimpleTimer = 0.0f;
        return;
    }
    if (UpdateTryStartPattern(mComplex, mauiCursor[0], true)) mfSimpleTimer = 0.0f;
    // Both waits begin again whether or not a pattern started, so a failed try is not repeated at
    // the next update.
    mfComplexTimer = 0.0f;
    mafSlotCooldown[0] = ComplexCooldownParam();
}

void PatternManager::CheckSimplePatterns(float elapsed) {
    mfSimpleTimer += elapsed;
    // Taken before any start below and over all slots, so a running complex pattern also keeps the
    // fallback patterns out.
    bool allIdle = true;
    for (const RunningPattern& r : maRunning) allIdle = allIdle && r.bActive == 0;
    if (mfSimpleTimer >= WindowParam(16)) {
        mfSimpleTimer = 0.0f;
        bool started = false;
        // One try per filled window: the first slot that is idle and past its cooldown allows it,
        // and the loop ends there whatever the result.
        for (uint32_t s = 1; s < kSlots; ++s) {
            if (maRunning[s].bActive != 0 || mafSlotCooldown[s] > 0.0f) continue;
            started = UpdateTryStartPattern(mSimple, mauiCursor[1], false);
            break;
        }
        // Fallback patterns are for a level where nothing runs and no simple pattern could start.
        // They may fill several slots in one update, up to the first try that fails.
        if (allIdle && !started) {
            for (uint32_t s = 1; s < kSlots; ++s) {
                if (maRunning[s].bActive != 0 || mafSlotCooldown[s] > 0.0f) continue;
                if (!UpdateTryStartPattern(mFallback, mauiCursor[1], false)) break;
            }
        }
    }
    // Cooldowns run only while a slot is idle, and after the tries, so a slot whose wait ends now
    // can be used from the next update on. The value may dip below 0; the tests only ask whether
    // it is above.
    for (uint32_t s = 1; s < kSlots; ++s) {
        if (maRunning[s].bActive == 0 && mafSlotCooldown[s] > 0.0f) mafSlotCooldown[s] -= elapsed;
    }
}

// All conditions must hold, and a pattern without any passes. The counts and the target's state
// are shared level data, so no single enemy is looked at here.
bool PatternManager::CheckPatternPreconditions(const CombatPattern& pattern) {
    for (const CombatPatternCondition& c : pattern.conditions) {
        switch (c.eKind) {
            case CombatPatternCondition::kKind_TargetState: {
                // Shifting a 32-bit value by 32 or more is undefined in C++, so such a condition
                // is skipped and counts as met.
                if (c.uiBit >= 32) break;
                const bool set = (CombatManager::smPrimaryCombatTargetInfo.uiStateMask & (1u << c.uiBit)) != 0;
                // A value of 0 or less asks for the bit to be clear, a positive one for it to be
                // set.
                if (c.iValue <= 0 ? set : !set) return false;
                break;
            }
            case CombatPatternCondition::kKind_EnemyCount:
                if (!Compare(c.uiCompare, CombatManager::smuiEnemyCount, c.uiCount)) return false;
                break;
            case CombatPatternCondition::kKind_ClassCount: {
                uint32_t have = 0;
                // No band mask means the whole class, wherever its members stand. A mask of 5 adds
                // up bands 0 and 2 only.
                if (c.uiBandMask == 0) {
                    have = CombatManager::smuiClassEnemyCount[c.uiClass];
                } else {
                    for (uint32_t b = 0; b < CombatManager::kBands; ++b) {
                        if ((c.uiBandMask & (1u << b)) != 0) have += CombatManager::smuiEnemyRowClassCount[b][c.uiClass];
                    }
                }
                if (!Compare(c.uiCompare, have, c.uiCount)) return false;
                break;
            }
        }
    }
    return true;
}

// Decides whether one enemy may fill a role. Each requirement can refuse the enemy, and two of
// them also lift a default rule, which is why the defaults are tested only after the loop; the
// order of the requirements therefore does not matter.
bool PatternManager::Qualifies(const AIKnowledgeBank& bank, const CombatPatternRole& role) {
    const bool primary = bank.mpTarget == &CombatManager::smPrimaryCombatTargetInfo;
    if (primary && EnemyGroupManager::smbHeroIsSmoothPaused) return false;
    bool anyBank = false, hurtAccepted = false;
    for (uint32_t i = role.uiRequirementCount; i-- > 0;) {
        const CombatPatternRequirement& q = role.aRequirements[i];
        switch (q.uiKind) {
            case 0:
            case 4: {
                // Kinds 0 and 4 work alike on two different character flags: a value of 0 wants
                // the flag clear, any other value wants it set.
                const uint32_t bit = q.uiKind == 0 ? kFlag_FirstWordBit4 : kFlag_FirstWordBit26;
                const bool set = (bank.muiCharacterFlags & bit) != 0;
                if (q.uiValue == 0 ? set : !set) return false;
                break;
            }
            case 2:
                anyBank = true;
                break;
            case 3:
                if (q.uiValue == 0 ? primary : !primary) return false;
                break;
            case 5:
                // This kind does two things: it demands an enemy in the hurt state and lifts the
                // rule below that would turn such an enemy away.
                if ((bank.muiCombatFlags & kCombat_InHurt) == 0) return false;
                hurtAccepted = true;
                break;
            case 6: {
                const CombatRowParams* rows = CombatManager::smppCombatRowInfo;
                // Accepts only enemies at or beyond the outer edge of row 4. Without row data the
                // edge is 0, so a distance of 0 or more passes.
                const float outer = rows != nullptr ? rows[4].fOuter : 0.0f;
                if (bank.mfTargetDistance < outer) return false;
                break;
            }
            default:  // 1 takes more enemies (see the choosing); 7 and above are not used
                break;
        }
    }
    if (!anyBank && (bank.mucPatternEligible & 1u) == 0) return false;
    if (!hurtAccepted && (bank.muiCombatFlags & kCombat_InHurt) != 0) return false;
    return true;
}

// Fills the roles in order from the lists of available enemies, searching each role's bands in the
// order given, or all bands when it names none. The enemies land in chosen role after role, the
// order StartPattern relies on to share them out again. Nothing is marked on the enemies, so a
// pattern that is tested but not started leaves no trace.
bool PatternManager::CheckAndChooseEnemies(const CombatPattern& pattern, AIKnowledgeBank* (&chosen)[CombatPattern::kMaxRoles],
                                           uint32_t& count) {
    // The counters are the read positions in the available lists and are shared by all roles of
    // one pattern, so no list entry is used twice: with A and B in a list, the first role takes A
    // and the next one B. They start afresh for each pattern tested.
    std::memset(sppuiEnemiesByClassUsedCount, 0, sizeof sppuiEnemiesByClassUsedCount);
    count = 0;
    static constexpr uint8_t kAllBands[CombatManager::kBands] = {0, 1, 2, 3, 4, 5};
    for (uint32_t r = 0; r < pattern.uiRoleCount && count < CombatPattern::kMaxRoles; ++r) {
        const CombatPatternRole& role = pattern.aRoles[r];
        const uint8_t* bands = role.uiBandCount != 0 ? role.aucBands : kAllBands;
        const uint32_t bandCount = role.uiBandCount != 0 ? role.uiBandCount : CombatManager::kBands;
        const bool takeAll = role.TakesAll();
        const uint32_t c = role.uiClass;
        uint32_t taken = 0;
        bool complete = false;
        for (uint32_t bi = 0; bi < bandCount && !complete && count < CombatPattern::kMaxRoles; ++bi) {
            const uint32_t b = bands[bi];
            uint32_t available = CombatManager::smuiEnemyRowClassCount[b][c];
            // The head count of a band can be larger than its list, so the index is held to the
            // entries the list can have.
            if (available > CombatManager::kAvailablePerList) available = CombatManager::kAvailablePerList;
            while (sppuiEnemiesByClassUsedCount[b][c] < available && count < CombatPattern::kMaxRoles) {
                AIKnowledgeBank* bank = CombatManager::smppAvailableEnemiesByClass[b][c][sppuiEnemiesByClassUsedCount[b][c]];
                // An enemy that does not fit ends the search in this band, since the counter
                // cannot step over it without marking it as used. Lists are thus read from the
                // front only.
                if (bank == nullptr || !Qualifies(*bank, role)) break;
                ++sppuiEnemiesByClassUsedCount[b][c];
                chosen[count++] = bank;
                ++taken;
                if (!takeAll) {
                    complete = true;
                    break;
                }
            }
        }
        // One empty role fails the whole pattern, even if the others are filled.
        if (taken == 0) return false;
    }
    return count != 0;
}

void PatternManager::SendPatternActions(const CombatPattern& pattern, uint32_t offset) {
    // Offsets count from the start of the pattern's parameter block, and 0 stands for no actions.
    if (offset == 0 || pattern.pBlock == nullptr) return;
    const auto* actions = reinterpret_cast<const GLArgBlockArray<GLActionArgs>*>(pattern.pBlock + offset);
    TriggerUtil::SendActions(*actions, nullptr, pattern.pBlock, pattern.pBlock + pattern.uiBlockSize);
}

// Gathers all entries that could start now, each with its own set of enemies, then picks one in
// turn and starts it. The cursor belongs to the caller, so successive calls go round the list
// instead of favouring its first entries.
bool PatternManager::UpdateTryStartPattern(PatternList& given, uint32_t& cursor, bool complex) {
    PatternList* list = &given;
    // One-shot patterns go before the list that was asked for, and run in whichever slot type the
    // caller is serving.
    if (mOneShot.uiCount != 0) {
        list = &mOneShot;
        if (mOneShot.uiCount > 1) cursor = 0;
    }
    struct Candidate {
        uint32_t uiEntry;
        AIKnowledgeBank* apChosen[CombatPattern::kMaxRoles];
        uint32_t uiCount;
    };
    Candidate candidates[kListCapacity];
    uint32_t n = 0;
    for (uint32_t i = 0; i < list->uiCount && n < kListCapacity; ++i) {
        const ProbablePattern& e = list->aEntries[i];
        if (e.fTimer > 0.0f || !CheckPatternPreconditions(*e.pPattern)) continue;
        Candidate& c = candidates[n];
        if (!CheckAndChooseEnemies(*e.pPattern, c.apChosen, c.uiCount)) continue;
        c.uiEntry = i;
        ++n;
    }
    if (n == 0) return false;
    cursor %= kListCapacity;
    // Takes the first candidate at or after the cursor and falls back to the first of all when
    // there is none. With candidates at entries 0, 2 and 5, a cursor of 3 picks 5 and a cursor of
    // 6 picks 0.
    const Candidate* pick = &candidates[0];
    for (uint32_t k = 0; k < n; ++k) {
        if (candidates[k].uiEntry >= cursor) {
            pick = &candidates[k];
            break;
        }
    }
    // Set before the start, so after a failed start the same entry is first in line next time;
    // only a success moves the cursor one further.
    cursor = pick->uiEntry;
    if (!StartPattern(pick->apChosen, pick->uiCount, list->aEntries[pick->uiEntry], complex)) return false;
    if (list == &mOneShot) {
        // Removed only after the start, because StartPattern works on this entry by reference and
        // writes its timer.
        for (uint32_t k = pick->uiEntry; k + 1 < mOneShot.uiCount; ++k) mOneShot.aEntries[k] = mOneShot.aEntries[k + 1];
        --mOneShot.uiCount;
    }
    cursor = (cursor + 1) % kListCapacity;
    return true;
}

// Claims an idle slot, sets the entry's next cooldown, sends the start actions, links the chosen
// enemies to their roles and runs the events due at once. It returns false only when no slot is
// idle, before anything has been changed.
bool PatternManager::StartPattern(AIKnowledgeBank* const* chosen, uint32_t count, ProbablePattern& entry, bool complex) {
    uint32_t slot = kSlots;
    if (complex) {
        if (maRunning[0].bActive == 0) slot = 0;
    } else {
        for (uint32_t s = 1; s < kSlots && slot == kSlots; ++s) {
            if (maRunning[s].bActive == 0) slot = s;
        }
    }
    if (slot == kSlots) return false;
    const CombatPattern& pattern = *entry.pPattern;
    RunningPattern& run = maRunning[slot];
    run = RunningPattern();
    run.pPattern = &pattern;
    entry.fTimer = pattern.fCooldown;
    // Shortens the cooldown when the level has enough enemies for several casts of the pattern.
    // The scarcest class decides, in whole numbers: 7 enemies for 2 roles give 3, 4 enemies for 1
    // role give 4, so a cooldown of 12 becomes 4. A result of 0 leaves it undivided.
    if (pattern.bDivideCooldown) {
        uint32_t smallest = 0xFFFFFFFFu;
        for (uint32_t r = 0; r < pattern.uiRoleCount; ++r) {
            const uint32_t c = pattern.aRoles[r].uiClass;
            const uint32_t q = CombatManager::smuiClassEnemyCount[c] / pattern.RolesOfClass(c);
            if (q < smallest) smallest = q;
        }
        if (smallest != 0 && smallest != 0xFFFFFFFFu) entry.fTimer /= float(smallest);
    }
    SendPatternActions(pattern, pattern.uiStartActions);
    uint32_t next = 0;
    for (uint32_t r = 0; r < pattern.uiRoleCount && next < count; ++r) {
        AIKnowledgeBank** link = &run.apRoles[r];
        const bool takeAll = pattern.aRoles[r].TakesAll();
        // Hands out the enemies in the order they were chosen. Each role gets one, and a role that
        // takes all goes on while the next enemy is of its class. Linking at the tail keeps the
        // chain in that order, which later sets each participant's angle and wait.
        do {
            AIKnowledgeBank* bank = chosen[next++];
            bank->muiCombatFlags |= CombatManager::kCombat_InPattern;
            bank->mpNextParticipant = nullptr;
            *link = bank;
            link = &bank->mpNextParticipant;
        } while (takeAll && next < count && chosen[next]->meEnemyClass == pattern.aRoles[r].uiClass);
    }
    VK_LOG("combat", "F%u pattern %s start slot %u", camlog::Frame(), pattern.szName, slot);
    bool waitsForTime = false;
    // Runs the opening events in this call until one has a time above 0 or the one just run has
    // its wait mark set. ExecuteNextEvent moves uiNextEvent on, which is what ends the loop.
    while (run.uiNextEvent < pattern.events.size()) {
        const CombatPatternEvent& ev = pattern.events[run.uiNextEvent];
        if (ev.fTime > 0.0f) {
            waitsForTime = true;
            break;
        }
        ExecuteNextEvent(slot);
        if (ev.uiWait == 1) break;
    }
    if (!waitsForTime) CombatManager::StartCombat();
    mucState |= kState_Started;
    return true;
}

// Moves each active slot on by at most one event per update, so several events that are due
// together are spread over successive updates.
void PatternManager::UpdateRunningPatterns(float elapsed) {
    for (uint32_t s = 0; s < kSlots; ++s) {
        RunningPattern& run = maRunning[s];
        if (run.bActive == 0) continue;
        run.fElapsed += elapsed;
        const CombatPattern& pattern = *run.pPattern;
        if (run.uiNextEvent < pattern.events.size()) {
            const CombatPatternEvent& ev = pattern.events[run.uiNextEvent];
            // A marked event waits until no participant of its own role is executing an order. The
            // first event is exempt, as no earlier event of this pattern could have given orders.
            // Time runs on meanwhile, so the event may be overdue once the role is free.
            if (run.uiNextEvent != 0 && ev.uiWait == 1 && ev.uiRole < CombatPattern::kMaxRoles) {
                bool busy = false;
                for (const AIKnowledgeBank* b = run.apRoles[ev.uiRole]; b != nullptr; b = b->mpNextParticipant) {
                    busy = busy || (b->muiCombatFlags & CombatManager::kCombat_ExecutingOrder) != 0;
                }
                if (busy) continue;
            }
            // Event times count from the start of the pattern, not from the event before.
            if (run.fElapsed >= ev.fTime) ExecuteNextEvent(s);
            continue;
        }
        // The last event ran: the pattern ends half a second later, once no role's first
        // participant still executes an order.
        if (run.fElapsed - run.fLastEventTime <= kEndDelay) continue;
        bool held = false;
        for (const AIKnowledgeBank* first : run.apRoles) {
            if (first == nullptr || first->GetEnemyMetaClass() == kMetaClassNoHold) continue;
            held = held || (first->muiCombatFlags & CombatManager::kCombat_ExecutingOrder) != 0;
        }
        if (held) continue;
        const uint32_t roles = pattern.uiRoleCount;
        EndPattern(s, true);
        // Slot 0 is left out because CheckComplexPatterns sets its cooldown itself.
        if (s != 0) {
            for (uint32_t r = 0; r < roles; ++r) {
                // The remainder lies between 0 and 32767, so u covers 0 to 1 with both ends
                // included and the cooldown can reach either limit of the window.
                const float u = gpAPIUtil != nullptr ? float(gpAPIUtil->Rand() % 32768u) / 32767.0f : 0.0f;
                mafSlotCooldown[s] = sfSimpleWindowSizeMin + (sfSimpleWindowSizeMax - sfSimpleWindowSizeMin) * u;
            }
        }
    }
}

// Frees the participants and returns the slot to idle. With sendActions false, as on a reset or
// when the pattern's owner goes, neither the end actions nor the moves back to the wanted rows
// take place.
void PatternManager::EndPattern(uint32_t slot, bool sendActions) {
    RunningPattern& run = maRunning[slot];
    if (run.bActive == 0) return;
    if (sendActions && run.pPattern != nullptr) SendPatternActions(*run.pPattern, run.pPattern->uiEndActions);
    for (AIKnowledgeBank* first : run.apRoles) {
        for (AIKnowledgeBank* b = first; b != nullptr;) {
            // Read before the link is cleared below, or the rest of the chain would be lost.
            AIKnowledgeBank* next = b->mpNextParticipant;
            b->muiCombatFlags &= ~CombatManager::kCombat_InPattern;
            b->mpNextParticipant = nullptr;
            if (sendActions && b->mbInCombat != 0 && b->mucCombatRow != b->mucWantedRow) CombatManager::MoveEnemyToRow(b, b->mucWantedRow);
            b = next;
        }
    }
    VK_LOG("combat", "F%u pattern %s end slot %u", camlog::Frame(), run.pPattern != nullptr ? run.pPattern->szName : "?", slot);
    // Comes last because it resets the run, whose pattern and participants are used up to here.
    run.Init();
}

// Works out where participant k should go, in one of several ways chosen by the move mode. It
// returns false only when the mode needs a combat slot and none is free. The reference angle
// belongs to the run, so it is shared by all participants and by later events of the same pattern.
bool PatternManager::CalculateMovePosition(AIKnowledgeBank& bank, const CombatPatternEvent& ev, float& referenceAngle, uint32_t k,
                                           BXVector3& out) {
    // k starts at 1, so with a step of 30 the first participant is turned by 30 degrees and the
    // second by 60.
    const float offset = ev.fAngleStep * float(k) * kDegrees;
    const uint8_t band = ev.ucBand < CombatManager::kRows ? ev.ucBand : uint8_t(CombatManager::kRows - 1);
    const float R = RowMean(band);
    const BXVector3 T = TargetPos(bank);
    // Looks for the free slot closest to a direction, moves the enemy into it and reports that
    // slot's position. An index of kMaxSlots or more means there was none, and the enemy stays
    // where it was.
    auto takeSlot = [&](const BXVector3& direction) {
        BXVector3 pos(0.0f, 0.0f, 0.0f);
        const uint32_t idx = CombatManager::GetClosestAvailableSlotIdxFromPoint(band, direction, &bank, pos, T);
        if (idx >= CombatManager::kMaxSlots) return false;
        CombatManager::SwapEnemyTo(&bank, band, uint8_t(idx));
        out = CombatManager::GetSlotPos(band, uint8_t(idx), T);
        return true;
    };
    switch (ev.uiMoveMode) {
        case 0: {
            // The first participant fixes the angle from slot 0 of the band and the others build
            // on it, which keeps the formation together even if the slots move between two events.
            if (referenceAngle == kUnsetAngle) {
                const BXVector3 p = CombatManager::GetSlotLocalPos(band, 0);
                referenceAngle = std::atan2(p.z, p.x);
            }
            const float a = referenceAngle + offset;
            out = T - BXVector3(std::cos(a), 0.0f, std::sin(a)) * R;
            return true;
        }
        case 1:
            return takeSlot(BXVector3(0.0f, 0.0f, 0.0f) - bank.mvTargetDir);
        case 2: {
            const float step = ev.fAngleStep * kDegrees;
            // With an angle already set and a step that is not close to 0, the participants spread
            // over the ring from that angle. Otherwise the enemy takes the slot closest to the
            // controlled character's front, turned by one step.
            if (referenceAngle != kUnsetAngle && std::fabs(ev.fAngleStep) > 1e-6f) {
                const float a = referenceAngle + offset;
                out = T + BXVector3(std::cos(a), 0.0f, std::sin(a)) * R;
                return true;
            }
            // Stands in when there is no controlled character to ask. The height is dropped
            // afterwards, so the search direction stays level.
            BUVector3 front(0.0f, 0.0f, 1.0f);
            const GameObjHandle hero = PlayerData::GetObjControlled();
            if (hero != kInvalidGameObjHandle && gpAPIGameObj != nullptr) gpAPIGameObj->GetPos(hero, nullptr, nullptr, nullptr, &front, nullptr);
            if (!takeSlot(RotateY(BXVector3(front.x, 0.0f, front.z), step))) return false;
            out = BXVector3(0.0f, 0.0f, 0.0f);
            return true;
        }
        default:
            // The step is applied once and not multiplied by k: each participant is turned by the
            // same angle from its own direction to the target.
            out = T - RotateY(bank.mvTargetDir, ev.fAngleStep * kDegrees) * R;
            return true;
    }
}

// Gives the orders of the next event to every participant of its role, then moves the run on. The
// event counts as done even if its role is empty or out of range, so a pattern whose enemies have
// left still reaches its end.
void PatternManager::ExecuteNextEvent(uint32_t slot) {
    RunningPattern& run = maRunning[slot];
    const CombatPattern& pattern = *run.pPattern;
    if (run.uiNextEvent >= pattern.events.size()) return;
    const CombatPatternEvent& ev = pattern.events[run.uiNextEvent];
    const uint8_t moveType = ev.uiMoveStyle == 2 ? 3 : ev.uiMoveStyle == 1 ? 4 : 6;
    const uint8_t actType = uint8_t(ev.uiSubType + 7);
    if (ev.uiRole < CombatPattern::kMaxRoles) {
        uint32_t k = 1;
        // k also rises for a participant that is dropped, so those after it keep the angle and
        // wait they would have had.
        for (AIKnowledgeBank** link = &run.apRoles[ev.uiRole]; *link != nullptr; ++k) {
            AIKnowledgeBank& bank = **link;
            uint8_t types[2] = {0, 0};
            uint32_t orders = 0;
            BXVector3 pos = TargetPos(bank);
            bool placed = true;
            switch (ev.uiKind) {
                case 2:
                    placed = CalculateMovePosition(bank, ev, run.fReferenceAngle, k, pos);
                    if (placed && bank.mucCombatRow != ev.ucBand) CombatManager::MoveEnemyToRow(&bank, ev.ucBand);
                    types[orders++] = moveType;
                    break;
                case 3:
                    placed = CalculateMovePosition(bank, ev, run.fReferenceAngle, k, pos);
                    // An enemy already in the event's band needs no move unless the mode is 2; a
                    // type 0 order then takes the place of the move ahead of the action.
                    if (bank.mucCombatRow != ev.ucBand || ev.uiMoveMode == 2) {
                        if (placed && bank.mucCombatRow != ev.ucBand) CombatManager::MoveEnemyToRow(&bank, ev.ucBand);
                        types[orders++] = moveType;
                    } else {
                        types[orders++] = 0;
                    }
                    types[orders++] = actType;
                    break;
                case 4:
                    types[orders++] = actType;
                    break;
                default:
                    // Other kinds are passed on unchanged as the order type.
                    types[orders++] = uint8_t(ev.uiKind);
                    break;
            }
            if (!placed) {
                // No free slot for it: the participant leaves the pattern.
                *link = bank.mpNextParticipant;
                bank.mpNextParticipant = nullptr;
                bank.muiCombatFlags &= ~CombatManager::kCombat_InPattern;
                VK_LOG("combat", "F%u pattern %s drops %s: no free slot", camlog::Frame(), pattern.szName, PathfindingManager::OwnerName(bank.mhOwner).sz);
                // link already points at the next participant after the unlinking, so it must not
                // be moved on here.
                continue;
            }
            float wait = 0.0f;
            AIKnowledgeOrder order;
            order.vObjective = pos;
            order.mNavMesh = NavMeshHandle();
            order.uiNavTri = 0xFFFFFFFFu;
            // Staggers the participants by pushing a type 1 order ahead of the real ones. With an
            // event time of 0.5 the first has no wait, the second waits 0.5 and the third 1.0.
            if (k >= 2 && ev.fTime > 0.0f) {
                wait = ev.fTime * float(k - 1);
                bank.mfOrderDuration = wait;
                order.ucType = 1;
                bank.PushOrder(order);
            }
            for (uint32_t i = 0; i < orders; ++i) {
                order.ucType = types[i];
                bank.PushOrder(order);
            }
            VK_LOG("combat", "F%u pattern %s order %s %u wait %g", camlog::Frame(), pattern.szName, PathfindingManager::OwnerName(bank.mhOwner).sz,
                   unsigned(types[orders - 1]), double(wait));
            link = &bank.mpNextParticipant;
        }
    }
    ++run.uiNextEvent;
    // The start of the closing delay in UpdateRunningPatterns once this was the last event.
    run.fLastEventTime = run.fElapsed;
}

BaseObject* GLInstanciatePatternManager(void* paramData, uint32_t* out1, uint32_t* out2) {
    return GLInstanciateClass<PatternManager>(paramData, out1, out2, "PatternManager");
}
