// The first Dravex fight.
#include "GameAssets/GameLogic/BossDravex/Boss/Dravex1.h"

#include <cstdio>

#include "Engine/GameLogic/GLAPILogic.h"
#include "Engine/GameLogic/GLAPIPhysic.h"
#include "Engine/GameLogic/GLAPIUtil.h"
#include "GameAssets/GameLogic/Main/Camera/CameraTypes.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "GameAssets/GameLogic/Main/Util/LogNames.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"
#include "Platform/Os/Log.h"

namespace {

// The hero's attack states the wall-grab decision waits for: airborne attacks (bits 2, 4, 5)
// unless bit 11 says the hero is on the way out of them.
constexpr uint32_t kAirborneAttackFlags = 0x34u, kLeavingAttackFlag = 0x800u;

}  // namespace

// Marks every decision block as absent, so a fight whose tuning never loads has no table CRCs to
// follow, and adds the struggle to the states of the base. kStateCount is 54, which makes 53 the
// last valid state index.
Dravex1::Dravex1(void* objectRecord) : BaseDravex(nullptr, kStateCount, objectRecord) {
    for (auto& phase : maBlockCRCs) {
        for (uint32_t& crc : phase) crc = 0xFFFFFFFFu;
    }
    SetStateFn(kState_Struggling, UpdateFn(&Dravex1::UpdateStruggling), StateFn(&Dravex1::EnterStruggling),
               StateFn(&Dravex1::ExitStruggling), nullptr, nullptr, nullptr, kState_Active);
}

bool Dravex1::ReadTuning(const void* block) {
    if (!mParams.Read(block)) return false;
    const camparams::Reader r(block, "Dravex1");
    // The shared fields may already be in mParams when this fails, so callers must go by the
    // result, not by mParams.
    if (r.Size() < kBlockSize) return false;
    muiDamageLimitP0 = r.U32(kOffDamageLimitP0, 0);
    muiDamageLimitP2 = r.U32(kOffDamageLimitP2, 0);
    muiDamageLimitP3 = r.U32(kOffDamageLimitP3, 0);
    for (uint32_t p = 0; p < kTablePhases; ++p) {
        // Phase 4 has its field apart from the others, ahead of the damage limits: phase 2 reads
        // 0xDC + 8 = 0xE4, phase 4 reads 0xCC.
        const uint32_t field = p < 4 ? kOffBlocksP0 + 4 * p : kOffBlocksP4;
        // A u16 offset from the field itself to four CRCs; 0 or past the block: no blocks.
        const uint32_t offset = r.U32(field, 0) & 0xFFFFu;
        const uint32_t at = field + offset;
        // All four CRCs must fit, or the phase gets none. For example, field 0xE0 with offset 0x20
        // puts them at 0x100, so the block must be at least 0x110 bytes long.
        const bool fits = offset != 0 && uint64_t(at) + 4 * kContextCount <= r.Size();
        for (uint32_t c = 0; c < kContextCount; ++c) maBlockCRCs[p][c] = fits ? r.U32(at + 4 * c, 0xFFFFFFFFu) : 0xFFFFFFFFu;
    }
    return true;
}

void Dravex1::InitParams() {
    mpDravex1Params = DataRecord(kTuningCRC);
    mbHasParams = ReadTuning(mpDravex1Params);
    if (!mbHasParams) {
        // A rejected block is not kept, so a non-null pointer here means the tuning was read.
        mpDravex1Params = nullptr;
        VK_LOG("boss", "F%u %s tuning block 0x%08X missing or short", camlog::Frame(), LogName(), kTuningCRC);
    }
    muiPhase = 0;
    BaseDravex::InitParams();
}

void Dravex1::InitAnimList() {
    BaseDravex::InitAnimList();
    // Has to follow the base call, which sets up the list being changed. ChangeToNextPhase repeats
    // this swap on entering phase 0 and undoes it on entering phase 3.
    SwapHurtAnims(true);
}

// Damage and struggle counts start again from zero here, so what was dealt before a reset does not
// count towards a phase limit.
void Dravex1::ResetParams() {
    muiStruggleTries = 0;
    muiTotalDamage = 0;
    mbStruggleReady = 0;
    BaseDravex::ResetParams();
}

void Dravex1::InitDecisionBlocks() {
    // Emptied first, because the loop below skips absent blocks and would otherwise leave old
    // entries in their tables.
    for (auto& phase : mDecisionHelpers) {
        for (DecisionsHelper& table : phase) table = DecisionsHelper();
    }
    for (uint32_t p = 0; p < kTablePhases; ++p) {
        for (uint32_t c = 0; c < kContextCount; ++c) {
            const void* data = DataRecord(maBlockCRCs[p][c]);
            const camparams::Reader r(data, "Dravex1");
            // The record must reach past the list header at 0x0C, so anything under 16 bytes is
            // skipped and only that one context stays without decisions.
            if (!r.Valid() || r.Size() < kDecisionListOffset + 4) continue;
            const auto* begin = static_cast<const uint8_t*>(data);
            const auto* list = reinterpret_cast<const GLArgBlockArray<GenericDecisionArgs>*>(begin + kDecisionListOffset);
            mDecisionHelpers[p][c].SetFromDecisionGenericParams(*list, begin, begin + r.Size());
        }
    }
}

bool Dravex1::DecisionCondition(uint32_t decision) {
    // Answers whether a drawn decision may start now. Cases 7 and 9 depend on the hero's
    // situation, and case 17 also rewrites the state that its decision will start.
    switch (decision) {
        case 0:
            return GetCurrentState(kMainLayer) != kState_Run;
        case 3: case 5:
            return !mbHeroTrapped;
        case 6: case 13: case 14: case 15: case 16:
            return false;
        case 7: {
            if (!(mKnowledgeBank.mfTargetFlatDistance > mParams.fDecisionDist3)) return false;
            const GameObjHandle target =
                mKnowledgeBank.mpTarget != nullptr ? mKnowledgeBank.mpTarget->hTarget : kInvalidGameObjHandle;
            // The target's combo state flags (kMsg_GetComboStateFlags, here kMsg_GetPlayerStateFlags).
            uint32_t flags = 0;
            // With no target or no logic interface the flags stay 0, and the test below then
            // refuses the decision.
            if (target != kInvalidGameObjHandle && gpAPILogic != nullptr) {
                gpAPILogic->SendMessage(target, nullptr, kMsg_GetPlayerStateFlags, &flags);
            }
            // Flags 0x10 pass; 0x810 fail because the leaving bit overrides the attack bits.
            return (flags & kLeavingAttackFlag) == 0 && (flags & kAirborneAttackFlags) != 0;
        }
        case 8:
            return muiPhase >= 2;
        case 9:
            return mbGrabReady && !mbHeroTrapped && CheckForGrabSmash();
        case 17: {
            // Taunt and the short possession take turns; from any other state a coin decides.
            const uint32_t state = GetCurrentState(kMainLayer);
            if (state == kState_Taunt) {
                muiDecisionState[17] = kState_PossessedShort;
            } else if (state == kState_PossessedShort) {
                muiDecisionState[17] = kState_Taunt;
            } else {
                // Without the utility interface r is 0, which selects Taunt.
                const uint32_t r = gpAPIUtil != nullptr ? gpAPIUtil->Rand() : 0u;
                muiDecisionState[17] = (r & 1u) != 0 ? kState_PossessedShort : kState_Taunt;
            }
            return true;
        }
        default:
            return true;
    }
}

void Dravex1::DecisionOutOfRange(uint32_t decision) {
    // Phase 3 walks for every decision, 8 included. In the other phases an out-of-range 8 changes
    // nothing, so the boss keeps its current state.
    if (muiPhase == 3) {
        SetNextState(kState_Walk);
    } else if (decision != 8) {
        SetNextState(kState_Run);
    }
}

void Dravex1::SetForcedChargeDecision() {
    // Inside the range of decision 10 the boss repels first and leaves 8 as the forced decision to
    // follow; at or beyond it the charge starts at once. muiLastDecision records the move that
    // starts now, not the one waiting.
    if (mKnowledgeBank.mfTargetDistance < mfDecisionRange[10]) {
        muiLastDecision = 10;
        muiForcedDecision = 8;
        SetNextState(kState_Repel);
    } else {
        muiLastDecision = 8;
        SetNextState(kState_Charge);
    }
    mbForcedCharge = 1;
}

bool Dravex1::CheckSpecialDecisions() {
    // Runs the script of the fight, one rule per phase. False leaves the choice to the ordinary
    // draw.
    switch (muiPhase) {
        case 0:
            // Damage equal to the limit is not enough: with a limit of 100, the phase ends at 101.
            if (muiTotalDamage <= muiDamageLimitP0) return false;
            ChangeToNextPhase();
            muiTotalDamage = 0;
            SetForcedChargeDecision();
            // SetForcedChargeDecision has just set this flag. Left set, it would make the first
            // check of phase 2 skip its forced charge.
            mbForcedCharge = 0;
            return true;
        case 1:
            muiLastDecision = mKnowledgeBank.mfTargetDistance >= mfDecisionRange[8] ? 8u : 10u;
            SetNextState(muiDecisionState[muiLastDecision]);
            return true;
        case 2: {
            bool told = false;
            if (muiTotalDamage > muiDamageLimitP2) {
                SendToController(kMsg_Dravex1TipCharge, nullptr);
                muiTotalDamage = 0;
                told = true;
            }
            // The flag makes forced charges alternate with free decisions: one check forces a
            // charge and sets it, the next clears it and returns false unless the damage limit was
            // passed, and the one after forces again.
            if (mbForcedCharge) {
                mbForcedCharge = 0;
                return told;
            }
            SetForcedChargeDecision();
            return true;
        }
        case 3:
            // Counted before the test, so tries 1 to 3 can go on and the fourth ends the phase
            // even without enough damage.
            muiStruggleTries += 1;
            if (muiTotalDamage > muiDamageLimitP3 || mbLeaveStandStill || muiStruggleTries > 3) {
                ChangeToNextPhase();
                SetForcedChargeDecision();
                muiTotalDamage = 0;
                return true;
            }
            // Armed by HandlePhaseSwitch and disarmed when the struggle plays to its end, after
            // which phase 3 falls back to ordinary decisions.
            if (mbStruggleReady) {
                SetNextState(kState_Struggling);
                return true;
            }
            return false;
        case 4:
            SetForcedChargeDecision();
            return true;
        default:
            return false;
    }
}

void Dravex1::ChangeToNextPhase() {
    // The base call comes first because the tests below look at the phase just entered.
    BaseDravex::ChangeToNextPhase();
    if (muiPhase == 0) SwapHurtAnims(true);
    if (muiPhase == 3) SwapHurtAnims(false);
}

void Dravex1::HandlePhaseSwitch() {
    if (muiPhase == 3) mbStruggleReady = 1;
}

// Does not call SetRegenHitPoints, so health stays as it is and the boss simply goes on to its
// next decision.
void Dravex1::HandleRegenEnd() { PickDecisionFromContext(); }

void Dravex1::HandleGrabEnd() {
    // Done before the interface check, so the staged camera is released even when there is no
    // physics to restore.
    EnableStagedCam(false, kCam_Finish);
    if (gpAPIPhysic == nullptr) return;
    gpAPIPhysic->ColPrimDisableCollisionFlagsRemove(kGameObjHandle_Self, nullptr, muiBodyColPrim, 2);
    const camparams::Reader record(mpAIParams, "Dravex1");
    gpAPIPhysic->ColPrimFlagsAdd(kGameObjHandle_Self, nullptr, record.U32(0, 0), 1);
}

void Dravex1::SetRespawnHitPoints() { mKnowledgeBank.muiHealth = MaxHitPoints(); }

const HitDefinition* Dravex1::GetAttackDefinition(uint32_t attack) {
    return AttackDefinitionFrom(muiPhase >= 5 ? BaseDravexParams::kOffAttacksLate : BaseDravexParams::kOffAttacks, attack);
}

// ---------------------------------------------------------------------------------------------
// Struggling (53): the boss strains against the web; the hero coming close ends it in a stomp.

void Dravex1::EnterStruggling(uint32_t) {
    PlaySet(110, 24);
    // One second for the middle part of the struggle. Only UpdateStruggling counts it down, and
    // only while set 111 plays.
    mfStateTimer = 1.0f;
    VK_LOG("boss", "F%u %s struggle", camlog::Frame(), LogName());
}

void Dravex1::UpdateStruggling(float dt) {
    const bool close = mKnowledgeBank.mfTargetDistance < mfDecisionRange[4];
    // Tested before the animation steps, so the hero can break off the struggle at any point. This
    // exit leaves mbStruggleReady set, so a later check in phase 3 can start the struggle again.
    if (close) {
        muiLastDecision = 4;
        SetNextState(muiDecisionState[4]);
        return;
    }
    // The sets run in order: 110 as the start, 111 until the timer is used up, then 112 as the
    // end.
    if (SetCompleted(110)) {
        PlaySet(111, 1);
        if (mfStateTimer < 0.0f) PlaySet(112, 24);
    }
    if (SetPlaying(111)) {
        mfStateTimer -= dt;
        // Needs a value below zero: with steps of 0.25 the timer reads 0 after the fourth update,
        // and set 112 starts on the fifth.
        if (mfStateTimer < 0.0f) PlaySet(112, 24);
    }
    if (SetCompleted(112)) {
        // Cleared before the next move is chosen, so the phase 3 check does not go straight back
        // into the struggle.
        mbStruggleReady = 0;
        if (mfStateTimer > 0.0f) {
            muiLastDecision = 4;
            SetNextState(muiDecisionState[4]);
        } else {
            PickDecisionFromContext();
        }
    }
}

void Dravex1::ExitStruggling(uint32_t) {}

GL_LOGIC_FACTORY(Dravex1)
