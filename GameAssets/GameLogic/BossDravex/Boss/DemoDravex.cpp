// The demo's Dravex.
#include "GameAssets/GameLogic/BossDravex/Boss/DemoDravex.h"

#include <cstdio>

#include "GameAssets/GameLogic/Main/Camera/CameraTypes.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "GameAssets/GameLogic/Main/Util/LogNames.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"
#include "Platform/Os/Log.h"

// Runs a boss whose fight comes from a tuning block chosen per object. InitParams picks the block
// and has ReadTuning copy its numbers, and InitDecisionBlocks then builds the decision tables from
// that same block, so it needs mbHasParams and mParams set first. During the fight the Check
// methods compare health or hits with those numbers. The two health checks start the new state
// themselves and return true when they have done so.
DemoDravex::DemoDravex(void* objectRecord) : BaseDravex(nullptr, kStateCount, objectRecord) {}

bool DemoDravex::ReadTuning(const void* block) {
    if (!mParams.Read(block)) return false;
    const camparams::Reader r(block, "DemoDravex");
    if (r.Size() < kBlockSize) return false;
    uint32_t count = 0;
    // Called only for the element count; the returned position is ignored.
    r.ArrayElement(kOffPhaseRatios, 0, 0, &count);
    muiPhaseRatioCount = 0;
    for (uint32_t i = 0; i < count && i < kMaxRatios; ++i) {
        const uint32_t at = r.ArrayElement(kOffPhaseRatios, i, 16, nullptr);
        // Stopping at the first unreadable element keeps the array dense, so index i stays the
        // ratio of phase i.
        if (at == 0) break;
        mafPhaseRatios[muiPhaseRatioCount++] = r.F32(at + 12, 0.0f);
    }
    mfRegenRatio = r.F32(kOffRegenRatio, 1.0f);
    // This field and the possession ratio lie beyond kBlockSize, so a block without them still
    // loads, and their default 0 turns both features off.
    muiSchmuEveryHits = r.U32(kOffSchmuEveryHits, 0);
    mfPossessRatio = r.F32(kOffPossessRatio, 0.0f);
    return true;
}

void DemoDravex::InitParams() {
    const camparams::Reader obj(mpAIParams, "DemoDravex");
    muiTuningCRC = obj.U32(kObjOffTuningCRC, 0);
    if (muiTuningCRC == 0 || muiTuningCRC == 0xFFFFFFFFu) muiTuningCRC = kTuningCRC;
    mbHasParams = ReadTuning(DataRecord(muiTuningCRC));
    if (!mbHasParams) VK_LOG("boss", "F%u %s tuning block 0x%08X missing or short", camlog::Frame(), LogName(), muiTuningCRC);
    muiPhase = 0;
    BaseDravex::InitParams();
}

void DemoDravex::InitDecisionBlocks() {
    for (auto& phase : mDecisionHelpers) {
        for (DecisionsHelper& table : phase) table = DecisionsHelper();
    }
    if (!mbHasParams || mParams.pBlock == nullptr) return;
    const uint8_t* begin = mParams.pBlock;
    const uint8_t* end = begin + mParams.uiBlockSize;
    for (uint32_t p = 0; p < kDemoPhases; ++p) {
        for (uint32_t c = 0; c < kContextCount; ++c) {
            // Lists are stored phase by phase: phase 1, context 2 gives 0xD4 + 4 * (1 * 4 + 2) =
            // 0xEC.
            const uint32_t offset = kOffDecisionLists + 4 * (p * kContextCount + c);
            const auto* list = reinterpret_cast<const GLArgBlockArray<GenericDecisionArgs>*>(begin + offset);
            mDecisionHelpers[p][c].SetFromDecisionGenericParams(*list, begin, end);
        }
    }
}

void DemoDravex::DecisionOutOfRange(uint32_t decision) { SetNextState(muiDecisionState[decision]); }

bool DemoDravex::CheckPhaseSwitch() {
    if (muiPhase >= muiPhaseRatioCount || MaxHitPoints() == 0) return false;
    // Strictly below: with a ratio of 0.5 and 1000 maximum, 500 stays and 499 switches.
    if (!(float(HitPoints()) / float(MaxHitPoints()) < mafPhaseRatios[muiPhase])) return false;
    ChangeToNextPhase();
    mbRegenPending = 1;
    if (mKnowledgeBank.mfTargetDistance <= mParams.fDecisionDist1) {
        muiLastDecision = 10;
        SetNextState(kState_Repel);
    } else {
        SetNextState(kState_Regen);
    }
    return true;
}

void DemoDravex::HandleRegenEnd() {
    SetRegenHitPoints();
    PickDecisionFromContext();
}

void DemoDravex::SetRegenHitPoints() {
    mKnowledgeBank.muiHealth = uint32_t(float(MaxHitPoints()) * mfRegenRatio);
    UpdateBossBar();
    VK_LOG("boss", "F%u %s regen hp %u", camlog::Frame(), LogName(), HitPoints());
}

bool DemoDravex::DecisionCondition(uint32_t decision) {
    if (decision != 16) return true;
    // Cleared before asking, so an unanswered request rejects the decision instead of reusing an
    // old spot.
    mhZipPoint = kInvalidGameObjHandle;
    SendToController(kMsg_GetWebZipSpot, &mhZipPoint);
    return mhZipPoint != kInvalidGameObjHandle;
}

bool DemoDravex::CheckSchmuLaunch() { return muiSchmuEveryHits != 0 && muiSchmuHitCount >= muiSchmuEveryHits; }

bool DemoDravex::CheckForRegen() {
    if (!(mfPossessRatio > 0.0f) || MaxHitPoints() == 0) return false;
    if (!(float(HitPoints()) / float(MaxHitPoints()) < mfPossessRatio)) return false;
    const uint32_t state = GetCurrentState(kMainLayer);
    // Without this, each check below the ratio would restart the possession or pull a dead boss
    // out of its state.
    if (state == kState_Possessed || state == kState_WeakPossessed || state == kState_Dead) return false;
    SetNextState(kState_Possessed);
    return true;
}

GL_LOGIC_FACTORY(DemoDravex)
