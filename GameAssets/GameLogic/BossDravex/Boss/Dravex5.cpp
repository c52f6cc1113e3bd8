// The main fight's Dravex.
#include "GameAssets/GameLogic/BossDravex/Boss/Dravex5.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "Engine/GameLogic/GLAPIPhysic.h"
#include "GameAssets/GameLogic/Common/Manager/HUDManagerVK3380.h"
#include "GameAssets/GameLogic/Main/Camera/CameraTypes.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "GameAssets/GameLogic/Main/Util/LogNames.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"
#include "Platform/Os/Log.h"

// Runs a boss fight whose phases turn mainly on the share of health left. InitParams reads the
// tuning and InitDecisionBlocks follows offsets and CRCs from it to one decision table per phase
// and distance context. CheckPhaseSwitch compares health with the ratio of the current phase and
// starts a transition, which later handlers may finish: HandleRegenEnd moves on from phase 0, and
// HandleGrabEnd puts the boss into phase 2 and takes it out of play. The controller object is told
// of the main turns by message.
Dravex5::Dravex5(void* objectRecord) : BaseDravex(nullptr, kStateCount, objectRecord) {}

bool Dravex5::ReadTuning(const void* block) {
    if (!mParams.Read(block)) return false;
    const camparams::Reader r(block, "Dravex5");
    muiSchmuLaunchHits = r.U32(kOffSchmuLaunchHits, 0);
    mfRegenRatio = r.F32In(kOffRegenRatio, 1.0f, 0.0f, 1.0f);
    mfRegenRatioWeak = r.F32In(kOffRegenRatioWeak, 1.0f, 0.0f, 1.0f);
    // The ratios: a u16 self-relative offset to eight floats; a table that does not fit in the
    // block gives no ratio (no phase switches by hit points).
    muiPhaseRatioCount = 0;
    const auto* base = static_cast<const uint8_t*>(block);
    uint16_t rel = 0;
    std::memcpy(&rel, base + kOffPhaseRatios, 2);
    const uint64_t at = uint64_t(kOffPhaseRatios) + rel;
    // The whole table must fit: eight floats need 32 bytes from the computed position. The sum is
    // 64 bits wide, so the comparison cannot wrap.
    if (rel != 0 && at + 4 * kRatioCount <= r.Size()) {
        for (uint32_t i = 0; i < kRatioCount; ++i) {
            float v = 0.0f;
            std::memcpy(&v, base + at + 4 * i, 4);
            // A ratio of 0 disables the switch for that phase, since the health share never falls
            // below 0.
            mafPhaseHealthRatio[i] = std::isfinite(v) ? v : 0.0f;
        }
        // Set only after the full table is copied, so PhaseRatio sees either all ratios or none.
        muiPhaseRatioCount = kRatioCount;
    }
    return true;
}

bool Dravex5::PhaseRatio(uint32_t phase, float* ratio) const {
    // On failure the output is left untouched, and callers rely on the value they put there: 0 in
    // CheckPhaseSwitch and 1 in SetRespawnHitPoints.
    if (phase >= muiPhaseRatioCount) return false;
    *ratio = mafPhaseHealthRatio[phase];
    return true;
}

void Dravex5::InitParams() {
    mpDravex5Params = DataRecord(kTuningCRC);
    mbHasParams = ReadTuning(mpDravex5Params);
    if (!mbHasParams) VK_LOG("boss", "F%u %s tuning block 0x%08X missing or short", camlog::Frame(), LogName(), kTuningCRC);
    muiPhase = 0;
    BaseDravex::InitParams();
}

// Follows two links for one phase: the field holds an offset from itself to a row of CRCs, and
// each CRC names a record holding one decision list. Field 0x100 with offset 0x40, for example,
// puts the row at 0x140. InitDecisionBlocks must have emptied the tables first, because contexts
// that fail here are left as they are.
void Dravex5::FillPhase(uint32_t phase, uint32_t field) {
    const camparams::Reader r(mParams.pBlock, "Dravex5");
    if (!r.Valid() || uint64_t(field) + 2 > r.Size()) return;
    uint16_t rel = 0;
    std::memcpy(&rel, mParams.pBlock + field, 2);
    const uint64_t at = uint64_t(field) + rel;
    // An offset of 0 means the phase has no row, and a row that does not fit is dropped as a
    // whole.
    if (rel == 0 || at + 4 * kContextCount > r.Size()) return;
    for (uint32_t c = 0; c < kContextCount; ++c) {
        uint32_t crc = 0;
        std::memcpy(&crc, mParams.pBlock + at + 4 * c, 4);
        const void* block = crc != 0xFFFFFFFFu ? DataRecord(crc) : nullptr;
        const camparams::Reader d(block, "Dravex5");
        // A missing or short record costs only its own context; the loop goes on with the others.
        if (!d.Valid() || d.Size() < kDecisionListOffset + 4) continue;
        const auto* begin = static_cast<const uint8_t*>(block);
        const auto* list = reinterpret_cast<const GLArgBlockArray<GenericDecisionArgs>*>(begin + kDecisionListOffset);
        mDecisionHelpers[phase][c].SetFromDecisionGenericParams(*list, begin, begin + d.Size());
    }
}

void Dravex5::InitDecisionBlocks() {
    // Includes phase 2, which is not filled below and must therefore be emptied here.
    for (uint32_t p = 0; p <= kPhase_Final; ++p) {
        for (DecisionsHelper& table : mDecisionHelpers[p]) table = DecisionsHelper();
    }
    if (!mbHasParams || mParams.pBlock == nullptr) return;
    // Phase 2 has no tables: the boss is handed to the level then.
    const struct {
        uint32_t phase, field;
    } phases[] = {{0, kOffBlocksP0}, {1, kOffBlocksP1}, {3, kOffBlocksP3}, {4, kOffBlocksP4},
                  {5, kOffBlocksP5}, {6, kOffBlocksP6}, {7, kOffBlocksP7}};
    for (const auto& p : phases) FillPhase(p.phase, p.field);
}

// ---------------------------------------------------------------------------------------------
// The decision filter's rules

bool Dravex5::DecisionCondition(uint32_t decision) {
    // Accepting a decision can have effects: case 13 also clears mbLeaveStandStill, so call this
    // only for a decision that is about to be used.
    switch (decision) {
        case 0:
            return GetCurrentState(kMainLayer) != kState_Run;
        case 3: case 5:
            return !mbHeroTrapped;
        case 6: case 14: case 15: case 16:
            return false;
        case 9:
            return mbGrabReady && !mbHeroTrapped && CheckForGrabSmash();
        case 13: {
            // The stomp goes to the controller's spot, unless the boss already stands on it.
            GameObjHandle spot = kInvalidGameObjHandle;
            if (mhController != kInvalidGameObjHandle && gpAPILogic != nullptr) {
                gpAPILogic->SendMessage(mhController, nullptr, kMsg_GetStompSpot, &spot);
            }
            BUVector3 x, y, z, at(0.0f, 0.0f, 0.0f);
            if (spot != kInvalidGameObjHandle && gpAPIGameObj != nullptr) gpAPIGameObj->GetPos(spot, nullptr, &x, &y, &z, &at);
            const BXVector3 d = OwnPos() - BXVector3(at.x, at.y, at.z);
            // Compares squared lengths, which avoids a square root. The negated test also refuses
            // the stomp if the distance is not a number.
            if (!(d.x * d.x + d.y * d.y + d.z * d.z > kStompSpotNear2)) return false;
            mbLeaveStandStill = 0;
            return true;
        }
        default:
            return true;
    }
}

void Dravex5::DecisionOutOfRange(uint32_t decision) {
    // Comes before the phase rules: straight after a charge the drawn decision starts despite its
    // range, even in phase 0.
    if (muiLastDecision == 8) {
        SetNextState(muiDecisionState[decision]);
    } else if (muiPhase == 0) {
        SetNextState(kState_Walk);
    } else if (decision == 8) {
        // Nothing: the boss keeps its state until the next decision.
    } else if (mKnowledgeBank.mfTargetDistance > mParams.fDecisionDist2 && !mbHeroTrapped) {
        SetNextState(kState_Charge);
        // Recorded as a charge, so the next out-of-range decision takes the first branch as long
        // as 8 is still the last one, instead of closing in with yet another charge.
        muiLastDecision = 8;
    } else {
        SetNextState(kState_Run);
    }
}

// ---------------------------------------------------------------------------------------------
// Phases

bool Dravex5::CheckPhaseSwitch() {
    if (muiPhase == 0 || muiPhase == 1 || muiPhase == 3 || muiPhase == 5) {
        float limit = 0.0f;
        // A boss with no maximum counts as full, which also avoids dividing by zero.
        const float ratio = MaxHitPoints() > 0 ? float(HitPoints()) / float(MaxHitPoints()) : 1.0f;
        // Strictly below the limit: with 0.5 and 1000 maximum, 500 stays and 499 switches. A phase
        // without a ratio never switches this way.
        mbLeaveStandStill = PhaseRatio(muiPhase, &limit) && limit > ratio ? 1 : 0;
        if (!mbLeaveStandStill) return false;
    } else if (muiPhase == kPhase_Berserk) {
        if (!mbBerserkTimeUp) return false;
    }
    switch (muiPhase) {
        case 0:
            // The phase number does not change yet; HandleRegenEnd advances it once the
            // regeneration is over.
            mbRegenPending = 1;
            SetNextState(mKnowledgeBank.mfTargetDistance < mParams.fDecisionDist1 ? kState_Repel : kState_Regen);
            break;
        case 1:
            SetNextState(kState_WeakPossessed);
            // From here on SetRegenHitPoints uses the weak ratio.
            mbWeakened = true;
            break;
        case 3:
            SetNextState(kState_MassiveStomp);
            break;
        case 5:
            // Only reports the event; no state is set here, so what follows is up to the
            // controller.
            SendToController(kMsg_DravexPhaseEvent, nullptr);
            break;
        case kPhase_Berserk:
            SendToController(kMsg_DravexBerserkOver, nullptr);
            Activate(false);
            // The boss has left the fight: no draw may follow on a deactivated boss.
            return true;
        default:
            break;
    }
    // In phases with no test above, this returns the flag as it was last left elsewhere.
    return mbLeaveStandStill;
}

void Dravex5::HandleRegenEnd() {
    // Completes the switch begun in CheckPhaseSwitch; in later phases a regeneration only leads
    // back to the next decision.
    if (muiPhase == 0) {
        ChangeToNextPhase();
    } else {
        PickDecisionFromContext();
    }
}

void Dravex5::SetRegenHitPoints() {
    // Sets health to a share of the maximum instead of adding to it: with 1000 maximum, a ratio of
    // 0.75 gives 750 whatever was left. The fraction is cut off.
    mKnowledgeBank.muiHealth = uint32_t(float(MaxHitPoints()) * (mbWeakened ? mfRegenRatioWeak : mfRegenRatio));
    HUDManagerVK3380::UpdateBossHealthBar(HitPoints(), MaxHitPoints(), kBossNameCRC, 0.0f, 1.0f);
    VK_LOG("boss", "F%u %s regen hp %u", camlog::Frame(), LogName(), HitPoints());
}

void Dravex5::SetRespawnHitPoints() {
    float ratio = 1.0f;
    // Phases 4 and 5 come after the phase 3 threshold, so the boss returns at that level: 0.25 of
    // 1000 gives 250. Without a ratio table it returns with full health.
    if ((muiPhase == 4 || muiPhase == 5) && PhaseRatio(3, &ratio)) {
        mKnowledgeBank.muiHealth = uint32_t(float(MaxHitPoints()) * ratio);
    } else {
        mKnowledgeBank.muiHealth = MaxHitPoints();
    }
}

bool Dravex5::CheckSpecialDecisions() {
    // The stand-still and final phases override the ordinary draw; in the others false lets it go
    // ahead.
    if (muiPhase == kPhase_StandStill && mbStandStillDone) {
        SetNextState(kState_PossessedShort);
        return true;
    }
    if (muiPhase == kPhase_Final) {
        SetNextState(kState_FinalIdle);
        return true;
    }
    return false;
}

// Needs more hits than the tuning value: 3 launches on the fourth counted hit, and 0 on the first.
// From phase 6 on there are no launches.
bool Dravex5::CheckSchmuLaunch() { return muiSchmuHitCount > muiSchmuLaunchHits && muiPhase < 6; }

const HitDefinition* Dravex5::GetAttackDefinition(uint32_t attack) {
    // The late attacks from phase 5 on.
    const uint32_t offset = muiPhase >= 5 ? BaseDravexParams::kOffAttacksLate : BaseDravexParams::kOffAttacks;
    const camparams::Reader r(mParams.pBlock, "Dravex5");
    const uint32_t at = r.ArrayElement(offset, attack, HitDefinition::kHeaderSize + HitDefinition::kFieldsSize, nullptr);
    if (at == 0 || !HitDefinition::FromBlock(mParams.pBlock + at, r.Size() - at, &mAttack)) return nullptr;
    // Points at a member that the next call fills again, so a caller must copy the definition to
    // keep it longer.
    return &mAttack;
}

void Dravex5::HandleGrabEnd() {
    // The throw ends the fight's first part: the boss leaves and the level takes over.
    EnableStagedCam(false, 0);
    // Both the physics interface and a real primitive are needed; 0xFFFFFFFF means there is no
    // body primitive to change.
    if (gpAPIPhysic != nullptr && muiBodyColPrim != 0xFFFFFFFFu) {
        gpAPIPhysic->ColPrimDisableCollisionFlagsRemove(kGameObjHandle_Self, nullptr, muiBodyColPrim, 2);
        gpAPIPhysic->ColPrimCollisionFlagsEnvAdd(kGameObjHandle_Self, nullptr, muiBodyColPrim, 0x2000021u);
        gpAPIPhysic->ColPrimFlagsAdd(kGameObjHandle_Self, nullptr, muiBodyColPrim, 1);
    }
    Activate(false);
    // Set directly, without ChangeToNextPhase, so the controller has to be told explicitly below.
    muiPhase = 2;
    VK_LOG("boss", "F%u %s phase %u", camlog::Frame(), LogName(), muiPhase);
    SendToController(kMsg_BossPhaseChanged, &muiPhase);
    // Stops further decisions before the state is reset, as phase 2 has no tables to draw from.
    mbCanDecide = 0;
    SetNextState(0);
    if (gpAPIGameObj != nullptr) {
        BUVector3 x, y, z, pos;
        gpAPIGameObj->GetPos(kGameObjHandle_Self, nullptr, &x, &y, &z, &pos);
        const BUVector3 up(0.0f, 1.0f, 0.0f);
        // Keeps position and z axis but replaces the up axis with world up, which removes any tilt
        // left from the throw.
        gpAPIGameObj->SetPos(kGameObjHandle_Self, nullptr, &up, &z, &pos);
    }
    EnableGravity(false);
}

void Dravex5::Activate(bool active) {
    // The base goes first, and the phase set-up follows only on activation. A boss switched on
    // again during one of these three phases thus gets that phase's set-up once more.
    BaseDravex::Activate(active);
    if (!active) return;
    if (muiPhase == kPhase_StandStill) ActivateStandStillPhase(true, false);
    else if (muiPhase == kPhase_Berserk) ActivateBerzerkPhase();
    else if (muiPhase == kPhase_Final) ActivateFinalPhase();
}

GL_LOGIC_FACTORY(Dravex5)
