// The chip fight's boss.
#include "GameAssets/GameLogic/BossDravex/Boss/Dravex6.h"

#include <cstring>

#include "Engine/GameLogic/GLAPI3dObj.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "Engine/GameLogic/GLAPIPhysic.h"
#include "Engine/GameLogic/GLAPIResource.h"
#include "Engine/GameLogic/GLAPIUtil.h"
#include "Engine/GameLogic/GLArgBlockArray.h"
#include "Engine/GameLogic/GLPostedMessage.h"
#include "Engine/GameObj/GameObjectTypes.h"
#include "GameAssets/GameLogic/BossDravex/Boss/DravexActions.h"
#include "GameAssets/GameLogic/Common/Manager/HUDManagerVK3380.h"
#include "GameAssets/GameLogic/Common/PC/PlayerData.h"
#include "GameAssets/GameLogic/Main/Camera/CameraTypes.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "GameAssets/GameLogic/Main/Manager/HUDManager.h"
#include "GameAssets/GameLogic/Main/Util/DecisionsHelper.h"
#include "GameAssets/GameLogic/Main/Util/LogNames.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"
#include "Platform/Os/Log.h"

namespace {

// The array of a decision block sits at its fourth word.
constexpr uint32_t kDecisionBlockArray = 12;

// Charges before the next stomp: 2 or 3.
uint32_t DrawChargeCount() { return (gpAPIUtil != nullptr ? gpAPIUtil->Rand() : 0u) % 2 + 2; }

// A u16 self-relative offset and u16 count of f32 at `field`: the values that lie inside the block.
uint32_t ReadPhaseFloats(const camparams::Reader& r, uint32_t field, float* out, uint32_t capacity) {
    // The sum is widened to 64 bits so that a field offset near the 32-bit limit cannot wrap and
    // pass the size test.
    if (uint64_t(field) + 4 > r.Size()) return 0;
    const uint32_t word = r.U32(field, 0);
    // The low half is the offset and the high half the count: a word of 0x00090010 means nine
    // values starting 0x10 bytes after the field. An offset of 0 stands for no list and gives a
    // count of 0.
    const uint32_t rel = word & 0xFFFFu, count = word >> 16;
    if (rel == 0) return 0;
    uint32_t n = 0;
    for (; n < count && n < capacity; ++n) {
        // The offset counts from the field itself, not from the block's start: field 0xF0 with
        // offset 0x10 puts value 2 at 0xF0 + 0x10 + 8 = 0x108.
        const uint64_t at = uint64_t(field) + rel + 4u * n;
        // A list that runs past the block is cut at its last whole value. The shorter count is
        // returned, so PhaseValue uses its fallback for the phases that were cut.
        if (at + 4 > r.Size()) break;
        out[n] = r.F32(uint32_t(at), 0.0f);
    }
    return n;
}

}  // namespace

// The base gets 54 as its state count, one more than the index of ForcedWalk, so that state 53 has
// a slot to be registered in.
Dravex6::Dravex6(void* objectRecord) : BaseDravex(nullptr, kStateCount6, objectRecord) {
    SetStateFn(kState_ForcedWalk, UpdateFn(&Dravex6::UpdateForcedWalk), StateFn(&Dravex6::EnterForcedWalk),
               StateFn(&Dravex6::ExitForcedWalk), nullptr, nullptr, nullptr, kState_Active);
    mpObjectParamsRef = GetParamData();
    // The array has no initializer in the class. 0xFFFFFFFF marks an entry without a block, which
    // InitDecisionBlocks skips, so the tables stay empty if ReadTuning fails.
    for (auto& phase : maDecisionBlockCRCs) {
        for (uint32_t& crc : phase) crc = 0xFFFFFFFFu;
    }
}

// Reads the base fields through mParams, then this boss's own. On a short block it returns before
// touching the own fields, which keep their construction values, although mParams has already been
// read.
bool Dravex6::ReadTuning(const void* block) {
    if (!mParams.Read(block)) return false;
    const camparams::Reader r(block, "Dravex6");
    // 0xF8 is the end of the last fixed field (0xF4 plus 4 bytes), so the fixed fields read below
    // lie inside the block. The lists they point to can still lie outside it.
    if (r.Size() < kBlockSize) return false;
    muiSchmuLaunchHits = r.U32(kOffSchmuLaunchHits, 0);
    for (uint32_t p = 0; p < kPhaseCount; ++p) {
        const uint32_t field = kOffDecisionBlocks + 4 * p;
        // One field per phase, 4 bytes apart: phase 3 reads 0xCC + 12 = 0xD8. Its offset is
        // relative to that field, and 0 leaves all of the phase's contexts without a block.
        const uint32_t rel = r.U32(field, 0) & 0xFFFFu;
        for (uint32_t c = 0; c < kContextCount; ++c) {
            maDecisionBlockCRCs[p][c] = rel != 0 ? r.U32(field + rel + 4 * c, 0xFFFFFFFFu) : 0xFFFFFFFFu;
        }
    }
    // The two lists keep separate counts because either can be shorter than the other; PhaseValue
    // must be given the count that belongs to its list.
    muiRegenThresholdCount = ReadPhaseFloats(r, kOffRegenThreshold, mafRegenThreshold, kMaxPhaseValues);
    muiRegenRatioCount = ReadPhaseFloats(r, kOffRegenRatio, mafRegenRatio, kMaxPhaseValues);
    return true;
}

// The tuning is read and the phase set to 0 before the base runs, so the base initializes with
// both in place. A missing block is logged and recorded in mbHasParams, and initialization goes
// on.
void Dravex6::InitParams() {
    mbHasParams = ReadTuning(DataRecord(kTuningCRC));
    if (!mbHasParams) VK_LOG("boss", "F%u %s tuning block 0x%08X missing or short", camlog::Frame(), LogName(), kTuningCRC);
    muiPhase = 0;
    BaseDravex::InitParams();
}

void Dravex6::InitAnimList() {
    BaseDravex::InitAnimList();
    SwapHurtAnims(true);
    // This entry is replaced after the base has built its list. Without the resource API it
    // becomes 0xFFFFFFFF, not whatever the base put there.
    maAnims[kAltAnimEntry] = gpAPIResource != nullptr ? gpAPIResource->FindResourceFromCRC(23, kAltAnimCRC) : 0xFFFFFFFFu;
}

void Dravex6::InitDecisionBlocks() {
    // Every table is emptied first, so a repeated call leaves nothing behind for a phase whose
    // block is now absent.
    for (auto& phase : mDecisionHelpers) {
        for (DecisionsHelper& table : phase) table = DecisionsHelper();
    }
    for (uint32_t p = 0; p < kPhaseCount; ++p) {
        for (uint32_t c = 0; c < kContextCount; ++c) {
            const void* block = maDecisionBlockCRCs[p][c] != 0xFFFFFFFFu ? DataRecord(maDecisionBlockCRCs[p][c]) : nullptr;
            const camparams::Reader r(block, "Dravex6");
            // A block must hold the 12 bytes before the array and at least the array's first word.
            // Otherwise the table stays empty and the loop moves to the next context.
            if (!r.Valid() || r.Size() < kDecisionBlockArray + 4) continue;
            const auto* begin = static_cast<const uint8_t*>(block);
            const auto* list = reinterpret_cast<const GLArgBlockArray<GenericDecisionArgs>*>(begin + kDecisionBlockArray);
            mDecisionHelpers[p][c].SetFromDecisionGenericParams(*list, begin, begin + r.Size());
        }
    }
}

void Dravex6::ResetParams() {
    BaseDravex::ResetParams();
    mbChargeNext = 0;
    // In phase 3 the flag starts set, so CheckSpecialDecisions answers with the short possession.
    // The charges begin once the end of a grab ram clears it in HandleAction.
    mbStandStillDone = muiPhase == 3 ? 1 : 0;
    muiChargesLeft = DrawChargeCount();
}

void Dravex6::Activate(bool active) {
    BaseDravex::Activate(active);
    // The base decides whether the boss really became active, so mbActive is tested after its
    // call. The chip count is left alone otherwise.
    if (!active || !mbActive) return;
    // The chip count is derived from the phase, so a fight entered at a later phase matches one
    // played through: three chips in phase 0, two in phase 1, one from phase 2 on. Phases 2 and 3
    // share a count because HandleGrabEnd advances the phase without breaking a chip.
    switch (muiPhase) {
        case 0:
            muiChipCount = 3;
            SetForcedRunningStart();
            break;
        case 1: muiChipCount = 2; break;
        case 2:
            muiChipCount = 1;
            // Phase 2 opens with a charge: CheckSpecialDecisions tests this flag before the search
            // flag.
            mbChargeNext = 1;
            break;
        default: muiChipCount = 1; break;
    }
}

float Dravex6::PhaseValue(const float* values, uint32_t count, float fallback) const {
    return muiPhase < count ? values[muiPhase] : fallback;
}

bool Dravex6::CheckForRegen() {
    // A maximum of 0 counts as full health, which avoids dividing by zero. The comparison is
    // strict: with a threshold of 0.3, 250 of 1000 points (0.25) triggers and exactly 0.3 does
    // not.
    const float ratio = MaxHitPoints() != 0 ? float(HitPoints()) / float(MaxHitPoints()) : 1.0f;
    // A phase without a threshold never regenerates.
    mbRegenPending = PhaseValue(mafRegenThreshold, muiRegenThresholdCount, 0.0f) > ratio ? 1 : 0;
    // Phases 2 and 3 regenerate at once. The others become possessed first, and the pending flag
    // stays set so that ChipBroken can send them on to the regeneration.
    if (mbRegenPending) SetNextState(muiPhase == 2 || muiPhase == 3 ? kState_Regen : kState_Possessed);
    return mbRegenPending;
}

void Dravex6::HandleRegenEnd() {
    EnableStagedCam(false, 1);
    PickDecisionFromContext();
}

// The ratio is taken for the current phase, so callers must advance muiPhase first. The product is
// cut to a whole number: 1000 points at 0.75 give 750. A phase without a ratio refills completely.
void Dravex6::SetRegenHitPoints() {
    const float ratio = PhaseValue(mafRegenRatio, muiRegenRatioCount, 1.0f);
    mKnowledgeBank.muiHealth = uint32_t(float(MaxHitPoints()) * ratio);
    HUDManagerVK3380::UpdateBossHealthBar(HitPoints(), MaxHitPoints(), kBossNameCRC, 0.0f, 1.0f);
    VK_LOG("boss", "F%u %s regen hp %u", camlog::Frame(), LogName(), HitPoints());
}

// Returns true when it has set the next state itself, and false when the phase has no fixed rule
// at this moment. Phase 1 forces the short possession just until mbCanDecide is set.
bool Dravex6::CheckSpecialDecisions() {
    switch (muiPhase) {
        case 1:
            if (mbCanDecide) return false;
            SetNextState(kState_PossessedShort);
            return true;
        case 2:
            // The flags are read but not cleared here, so a repeated call gives the same answer
            // until HandleAction swaps the charge for the search at the end of a grab ram.
            if (mbChargeNext) {
                muiLastDecision = 8;
                SetNextState(kState_Charge);
            } else if (mbSearchNext) {
                SetNextState(kState_Searching);
            } else {
                SetNextState(kState_PossessedShort);
            }
            return true;
        case 3:
            if (mbStandStillDone) {
                SetNextState(kState_PossessedShort);
                return true;
            }
            // Charges run down to one decision 13, then a new number is drawn. With 2 drawn the
            // sequence is 8, 8, 13, and the next draw sets the length of the following round.
            if (muiChargesLeft > 0) {
                --muiChargesLeft;
                muiLastDecision = 8;
            } else {
                muiChargesLeft = DrawChargeCount();
                muiLastDecision = 13;
            }
            VK_LOG("boss", "F%u %s phase 3 -> %u (charges left %u)", camlog::Frame(), LogName(),
                   muiDecisionState[muiLastDecision], muiChargesLeft);
            // The decision is mapped straight to its state, so the tests in DecisionCondition are
            // not asked on this path.
            SetNextState(muiDecisionState[muiLastDecision]);
            return true;
        default: return false;
    }
}

// Tells whether a decision may be taken now. It is not a pure query: decisions 13 and 16 message
// the controller and change members. Unlisted decisions are refused.
bool Dravex6::DecisionCondition(uint32_t decision) {
    const bool visible = mKnowledgeBank.mbTargetVisible != 0;
    switch (decision) {
        case 0: return GetCurrentState(kMainLayer) != kState_Run;
        case 1: case 2: case 7: case 8: case 11: case 12: case 17: return true;
        case 3: case 4: case 5: case 10: case 14: case 15: return visible;
        case 9:
            // CheckForGrabSmash comes last, so it runs just when the grab is ready, the hero is
            // free and the target is visible.
            return mbGrabReady && !mbHeroTrapped && visible && CheckForGrabSmash();
        case 13: {
            GameObjHandle spot = kInvalidGameObjHandle;
            SendToController(kMsg_GetStompSpot, &spot);
            // The spot stays invalid if the controller gives no answer, and the decision is
            // refused. It is also refused when the boss is already there: the limit is a squared
            // distance, so 2.0 means about 1.41 units.
            if (spot == kInvalidGameObjHandle || !((dravexactions::PosOf(spot) - OwnPos()).SquaredLength() > kStompSpotDist2)) return false;
            mbLeaveStandStill = 0;
            return true;
        }
        case 16:
            SendToController(kMsg_GetWebZipSpot, &mhWebZipSpot);
            return mhWebZipSpot != kInvalidGameObjHandle;
        default: return false;
    }
}

// An unknown decision falls back to running, so the boss still gets a next state.
void Dravex6::DecisionOutOfRange(uint32_t) { SetNextState(kState_Run); }

// The result points to mAttack, which the next call overwrites, so a caller must not hold it
// across calls. An attack that is not found or cannot be parsed gives null.
const HitDefinition* Dravex6::GetAttackDefinition(uint32_t attack) {
    const camparams::Reader r(mParams.pBlock, "Dravex6");
    uint32_t count = 0;
    const uint32_t at = r.ArrayElement(BaseDravexParams::kOffAttacks, attack,
                                       HitDefinition::kHeaderSize + HitDefinition::kFieldsSize, &count);
    if (at == 0 || !HitDefinition::FromBlock(mParams.pBlock + at, r.Size() - at, &mAttack)) return nullptr;
    return &mAttack;
}

void Dravex6::SetHitCallBackFunction() {
    if (GetCurrentState(kMainLayer) == kState_GrabRam) return;
    // Installed once: the slots are never emptied by the boss, so adding it on every attack
    // would fill them all.
    for (HitFilterFn f : mHitHelper.mapfnFilters) {
        if (f == &BaseDravex::CheckNoDestructibleHit) return;
    }
    // A free slot is taken after the whole array has been searched, since a gap could lie before
    // an installed filter and lead to a duplicate. With no free slot nothing is added.
    for (HitFilterFn& f : mHitHelper.mapfnFilters) {
        if (f == nullptr) {
            f = &BaseDravex::CheckNoDestructibleHit;
            return;
        }
    }
}

// Showing depends on muiChipCount, so the count must be set beforehand; with no chips left nothing
// is sent. Hiding uses one list whatever the count.
void Dravex6::ShowChipFX(bool show) {
    uint32_t offset = kObjOffChipsHidden;
    if (show) {
        switch (muiChipCount) {
            case 3: offset = kObjOffChipsShown3; break;
            case 2: offset = kObjOffChipsShown2; break;
            case 1: offset = kObjOffChipsShown1; break;
            default: return;
        }
    }
    dravexactions::SendBlockActions(mpObjectParamsRef, offset, LogName());
}

uint32_t Dravex6::HurtSet(bool forcedRunningStart, uint32_t hitType, uint32_t hitsToBlock, uint32_t hurtCount, float front,
                          float side, uint32_t* flags) {
    *flags = 24;
    if (forcedRunningStart) return 7;
    if (hitType == kHitType_Heavy) return 8;
    // The subtraction is unsigned. With 3 hits to block, the first hurt leaves 2 (set 6), the
    // second 1 (set 7) and the third 0 (set 5). A fourth wraps to a huge number, matches none of
    // the tests and falls through to the attacker's side.
    const uint32_t left = hitsToBlock - hurtCount;
    if (left == 1) return 7;
    if (left == 2) return 6;
    if (left == 0 || left == 3) return 5;
    *flags = 16;
    // For unit vectors 0.5 is the cosine of 60 degrees, so the front and back sets each cover a
    // cone of 60 degrees around their axis. The limits differ: exactly 0.5 goes on to the side
    // test, exactly -0.5 counts as behind.
    if (front > 0.5f) return 3;
    if (front <= -0.5f) return 4;
    return side > 0.0f ? 2 : 1;
}

void Dravex6::PlayFullHurt(const HitData* hit) {
    UpdateInstantLookAtPoint(TargetPos());
    if (muiHurtHitCount == 3) TryPlayGrunt(kGrunt_ThirdHurt);
    const BXVector3 own = OwnPos();
    // Without a hit or an attacker the boss's own position is used, which gives a zero vector and
    // so the fixed direction below.
    BXVector3 attacker = own;
    if (hit != nullptr && hit->hAttacker != kInvalidGameObjHandle) attacker = dravexactions::PosOf(hit->hAttacker);
    BXVector3 v = attacker - own;
    // A vector this short has no usable direction and cannot be normalized, so the world's +Z axis
    // stands in for it.
    if (v.Length() <= 1e-6f) {
        v = BXVector3(0.0f, 0.0f, 1.0f);
    } else {
        v.Normalize();
    }
    BUVector3 side(1.0f, 0.0f, 0.0f);
    if (gpAPIGameObj != nullptr) gpAPIGameObj->GetPos(kGameObjHandle_Self, nullptr, &side, nullptr, nullptr, nullptr);
    uint32_t flags = 24;
    const uint32_t set = HurtSet(mbForcedRunningStart, hit != nullptr ? hit->uiType : 0, mParams.uiHurtHitsToBlock,
                                 muiHurtHitCount, v * Forward(), v * BXVector3(side), &flags);
    muiLastHurtSet = set;
    mKnowledgeBank.mhLastEndedAnim[0] = 0xFFFFFFFFu;
    BaseAI::PlayAnimSet(set, flags, 0.2f, 0, 2, 1.0f, 0.0f, false, nullptr);
}

// Ends the grab that leads to the next phase: the body's collision is set up again, the hit points
// are refilled, the controller is told, and gravity and the health bar are turned on by messages
// to itself. The chip count is not touched.
void Dravex6::HandleGrabEnd() {
    EnableStagedCam(false, 0);
    if (gpAPIPhysic != nullptr && muiBodyColPrim != 0xFFFFFFFFu) {
        gpAPIPhysic->ColPrimDisableCollisionFlagsRemove(kGameObjHandle_Self, nullptr, muiBodyColPrim, 2);
        gpAPIPhysic->ColPrimCollisionFlagsEnvAdd(kGameObjHandle_Self, nullptr, muiBodyColPrim, 0x2000021);
        gpAPIPhysic->ColPrimFlagsAdd(kGameObjHandle_Self, nullptr, muiBodyColPrim, 1);
    }
    // The phase must advance before the refill, because SetRegenHitPoints looks up the ratio of
    // the current phase.
    muiPhase += 1;
    SetRegenHitPoints();
    if (mhController != kInvalidGameObjHandle && gpAPILogic != nullptr) {
        gpAPILogic->PostMessage(mhController, nullptr, kMsg_DravexGrabEnded, nullptr, 0, kPostQueue_Auto);
    }
    if (gpAPI3dObj != nullptr) gpAPI3dObj->HierarchyReset(kGameObjHandle_Self, nullptr, true);
    const uint8_t on = 1;
    PostSelf(kMsg_DravexEnableGravity, &on, 1);
    PostSelf(kMsg_DravexShowHealthBar, &on, 1);
}

void Dravex6::ChipBroken() {
    // After the last chip the count stays at 0 (it would wrap and revive the fight).
    if (muiChipCount == 0) {
        VK_LOG("boss", "F%u %s chip broken refused: no chip left", camlog::Frame(), LogName());
        return;
    }
    ShowChipFX(false);
    TryPlayGrunt(kGrunt_ChipBroken);
    muiChipCount -= 1;
    // Count and phase move together: a break in phase 0 leaves 2 chips and phase 1, the next
    // leaves 1 chip and phase 2. ShowChipFX and the per-phase lists rely on them agreeing.
    muiPhase += 1;
    VK_LOG("boss", "F%u %s chip broken %u", camlog::Frame(), LogName(), muiChipCount);
    if (muiPhase == 2) SetRegenHitPoints();
    // Death is tested first, so a pending regeneration cannot replace it when the last chip
    // breaks.
    if (muiChipCount == 0) {
        SetNextState(kState_Dead);
    } else if (mbRegenPending) {
        SetNextState(kState_Regen);
    } else {
        PickDecisionFromContext();
    }
}

int32_t Dravex6::HandleMessage(uint32_t message, void* data) {
    const uint32_t size = MsgSize();
    // An unknown size is accepted as long as there is data, so such a sender must supply enough
    // bytes. A payload known to be too small is dropped, yet the message still counts as handled.
    auto fits = [data, size](uint32_t need) { return data != nullptr && (size == GLPostedMessage::kUnknownSize || size >= need); };
    switch (message) {
        case kMsg_DravexSetPhase: {
            uint32_t phase = 0;
            if (!fits(4)) return 1;
            std::memcpy(&phase, data, 4);
            // The per-phase arrays hold kPhaseCount entries, so a larger value is refused and the
            // current phase kept. An accepted phase does not change the chip count; Activate
            // derives that, so the phase should be set before activation.
            if (phase >= kPhaseCount) {
                VK_LOG("boss", "F%u %s phase %u refused", camlog::Frame(), LogName(), phase);
                return 1;
            }
            muiPhase = phase;
            VK_LOG("boss", "F%u %s phase %u", camlog::Frame(), LogName(), muiPhase);
            return 1;
        }
        case kMsg_DravexThrow: SetNextState(kState_Thrown); return 1;
        case kMsg_DravexChargeNext:
            // With its last chip broken the boss is dying: no decision replaces its death.
            if (muiChipCount == 0) return 1;
            mbChargeNext = 1;
            PickDecisionFromContext();
            return 1;
        case kMsg_DravexDecide:
            // The same rule as for the charge message: once the last chip is gone, no new decision
            // may displace the death state.
            if (muiChipCount != 0) PickDecisionFromContext();
            return 1;
        case kMsg_DravexChipBroken: ChipBroken(); return 1;
        case kMsg_DravexShowHealthBar: {
            uint8_t show = 0;
            if (!fits(1)) return 1;
            std::memcpy(&show, data, 1);
            HUDManager::ShowHUDElement(kBossBarElement, show != 0);
            return 1;
        }
        default: return BaseDravex::HandleMessage(message, data);
    }
}

int32_t Dravex6::HandleAction(DoActionData* data) {
    if (data == nullptr || data->pAction == nullptr) return 0;
    uint32_t action = 0;
    // The action's id is the word at byte 4 of its record. Ids not matched below return 0, meaning
    // not handled.
    std::memcpy(&action, static_cast<const uint8_t*>(data->pAction) + 4, 4);
    if (action == kAction_DravexStandStillDone) {
        // The flag is set in whatever phase the action arrives, but the camera is turned to the
        // boss just in phase 3.
        mbStandStillDone = 1;
        if (muiPhase == 3 && gpAPIGameObj != nullptr && gpAPILogic != nullptr) {
            const GameObjHandle camera = gpAPIGameObj->FindGameObjFromCRC(kGOType_Any, kFocusCameraCRC);
            uint32_t focus[2] = {mhSelf, muiVOBone};
            if (camera != kInvalidGameObjHandle) gpAPILogic->SendMessage(camera, nullptr, kMsg_SetFocusTarget, focus);
        }
        return 1;
    }
    if (action == kAction_DravexGrabRamEnd) {
        if (muiPhase == 2) {
            // Both flags must change together: CheckSpecialDecisions tests the charge first, so a
            // charge flag left set would hide the search.
            mbSearchNext = 1;
            mbChargeNext = 0;
        } else if (muiPhase == 3) {
            // Clearing the flag starts the rounds of charges in phase 3.
            mbStandStillDone = 0;
            // The reset to the start applies to a ram that is still running and did not kill the
            // hero; otherwise just the flag changes.
            if (GetCurrentState(kMainLayer) == kState_GrabRam && !mbLethalGrab) {
                SetNextState(kState_PossessedShort);
                SendToController(kMsg_TeleportBossToStart, nullptr);
                HUDManager::ShowHUDElement(kBossBarElement, false);
            }
        }
        return 1;
    }
    return 0;
}

void Dravex6::EnterForcedWalk(uint32_t) {
    GameObjHandle target = kInvalidGameObjHandle;
    SendToController(kMsg_GetWalkTarget, &target);
    // The target's position is taken once, so later movement of the object is not followed.
    // Without a target the boss's own position is used, and the first update counts as arrived
    // unless the hero is close enough for the throw.
    mvWalkTarget = target != kInvalidGameObjHandle ? dravexactions::PosOf(target) : OwnPos();
    PlaySet(24, 1);
}

void Dravex6::UpdateForcedWalk(float dt) {
    UpdateLookAtPoint(dt, mvWalkTarget, 1.0f);
    const GameObjHandle hero = PlayerData::GetObjControlled();
    // The hero is tested before arrival and permission, so being near him wins over both. The
    // limit is squared: 6.25 is 2.5 units, and a hero 1.5 away on both x and z (4.5) triggers the
    // throw.
    if (hero != kInvalidGameObjHandle && (dravexactions::PosOf(hero) - OwnPos()).SquaredLength() < kWalkThrowDist2) {
        SetNextState(kState_Thrown);
        return;
    }
    if ((mvWalkTarget - OwnPos()).SquaredLength() >= kWalkArriveDist2) {
        // Starts at 0, so a controller that does not answer counts as a refusal and the walk ends
        // in Screaming. Permission is asked again on each update until the boss is within 1 unit
        // of the target.
        uint8_t allowed = 0;
        SendToController(kMsg_IsWalkAllowed, &allowed);
        if (allowed == 0) {
            VK_LOG("boss", "F%u %s walk to %.1f %.1f refused", camlog::Frame(), LogName(), mvWalkTarget.x, mvWalkTarget.z);
            SetNextState(kState_Screaming);
        }
        return;
    }
    VK_LOG("boss", "F%u %s walk to %.1f %.1f arrived", camlog::Frame(), LogName(), mvWalkTarget.x, mvWalkTarget.z);
    // The controller is told of the arrival before the scripted state is requested.
    SendToController(kMsg_DravexWalkArrived, nullptr);
    SetNextState(kState_Scripted);
}

// Nothing needs undoing here: the next entry overwrites mvWalkTarget.
void Dravex6::ExitForcedWalk(uint32_t) {}

GL_LOGIC_FACTORY(Dravex6)
