// The combo score manager.
#include "GameAssets/GameLogic/BaseHero/Manager/ComboScoreManager.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "Engine/GameLogic/GLAPIEngine.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "GameAssets/GameLogic/BaseHero/Helper/ParamRecordView.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"
#include "Platform/Os/Log.h"

// Each piece of score data is static, so other code can read it without the instance, while the
// patterns and the move count belong to the manager object.
GL_LOGIC_FACTORY(ComboScoreManager)

GameObjHandle ComboScoreManager::smhComboScoreManagerHandle = kInvalidGameObjHandle;
// Holds the parameter pointer itself, not a copy, and goes back to null together with the handle.
const void* ComboScoreManager::smppBaseArgs = nullptr;
uint32_t ComboScoreManager::smuiComboListArraySize = 0;
uint32_t ComboScoreManager::smuiComboRankLimits[kRankCount] = {};
float ComboScoreManager::smfCurrentComboPoints[kMaxPatterns] = {};
// Only the first muiCount entries belong to the current combo; the rest hold kNoNode after a
// reset.
ComboScoreManager::MovePerformed ComboScoreManager::smuiCurrentCombo[kMaxMoves];

namespace {

uint32_t ScoreFrame() { return gpAPIEngine != nullptr ? gpAPIEngine->GetFrameCount() : 0; }

// The message carries no payload, so HandleMessage sees null data and leaves its node at kNoNode.
void PostToManager(uint32_t message) {
    if (gpAPILogic == nullptr || ComboScoreManager::smhComboScoreManagerHandle == kInvalidGameObjHandle) return;
    gpAPILogic->PostMessage(ComboScoreManager::smhComboScoreManagerHandle, nullptr, message, nullptr, 0,
                            EngineStates_e(0xFFFFFFFFu));
}

}  // namespace

// The newest manager takes the shared handle, so messages from the static calls go to it from here
// on.
ComboScoreManager::ComboScoreManager(void* paramData) : BaseLogic(1, paramData), muiCount(0), mhSelf(kInvalidGameObjHandle) {
    if (gpAPIGameObj != nullptr) mhSelf = gpAPIGameObj->GetGameObj(kGameObjHandle_Self, nullptr);
    smhComboScoreManagerHandle = mhSelf;
    smppBaseArgs = paramData;
    const paramrecord::RecordView block = paramrecord::BlockView(paramData);
    for (const paramrecord::RecordView& r : block.Records(12)) {
        // Patterns past the 64th are dropped, which keeps each pattern index inside
        // smfCurrentComboPoints.
        if (mPatterns.size() >= kMaxPatterns) break;
        Pattern p;
        p.nodes = r.Numbers(12);
        p.fBasePoints = r.F32(20);
        // A record without a multiplier gets 1, so matching it leaves its points as they are.
        p.fMultiplier = r.F32(24, 1.0f);
        mPatterns.push_back(std::move(p));
    }
    smuiComboListArraySize = uint32_t(mPatterns.size());
    const std::vector<uint32_t> ranks = block.Numbers(16);
    // Missing limits become 0: with three numbers in the block, slots 3 and 4 are zero.
    for (uint32_t i = 0; i < kRankCount; ++i) smuiComboRankLimits[i] = i < ranks.size() ? ranks[i] : 0;
    if (!block.Valid()) VK_LOG("combat", "F%u combo score: no parameter block", ScoreFrame());
    // Must follow the pattern loop, because the starting points are read from mPatterns.
    ResetPoints();
}

ComboScoreManager::~ComboScoreManager() {
    // A second manager may have taken the handle over: only our own is cleared.
    if (smhComboScoreManagerHandle == mhSelf) {
        smhComboScoreManagerHandle = kInvalidGameObjHandle;
        smppBaseArgs = nullptr;
    }
}

void ComboScoreManager::ParseComboList() { PostToManager(kMsg_ComboParse); }

void ComboScoreManager::ResetCurrentCombo() { PostToManager(kMsg_ComboResetCurrent); }

// Writes all 64 slots, so points left by an earlier manager with more patterns do not survive.
void ComboScoreManager::ResetPoints() {
    for (uint32_t i = 0; i < kMaxPatterns; ++i) smfCurrentComboPoints[i] = i < mPatterns.size() ? mPatterns[i].fBasePoints : 0.0f;
}

int32_t ComboScoreManager::HandleMessage(uint32_t message, void* data) {
    uint32_t node = kNoNode;
    // Runs before the message is looked at, so any payload that is not null must hold at least
    // four bytes.
    if (data != nullptr) std::memcpy(&node, data, sizeof node);
    switch (message) {
        case kMsg_ComboRecordMove:
            // A full record keeps its first 20 moves and ignores the 21st.
            if (data != nullptr && muiCount < kMaxMoves) {
                smuiCurrentCombo[muiCount] = MovePerformed{node, 0};
                ++muiCount;
            }
            break;
        case kMsg_ComboRecordMoveRequest:
            if (data != nullptr && gpAPILogic != nullptr && smhComboScoreManagerHandle != kInvalidGameObjHandle) {
                // The request is posted back as a record message, so the move enters the record
                // when that message is handled, not here.
                gpAPILogic->PostMessage(smhComboScoreManagerHandle, nullptr, kMsg_ComboRecordMove, &node, sizeof node,
                                        EngineStates_e(0xFFFFFFFFu));
            }
            break;
        case kMsg_ComboMarkLast:
            if (muiCount > 0) smuiCurrentCombo[muiCount - 1].ucMarked = 1;
            break;
        case kMsg_ComboResetCurrent:
            if (muiCount > 0) {
                muiCount = 0;
                for (MovePerformed& m : smuiCurrentCombo) m = MovePerformed{};
            }
            break;
        case kMsg_ComboParse:
            // Scoring leaves the record in place; it stays until kMsg_ComboResetCurrent clears it.
            if (muiCount > 0) PostParseComboList();
            break;
        case kMsg_Reset:
            ResetPoints();
            break;
        default:
            break;
    }
    // The base sees every message, including those handled above.
    return BaseLogic::HandleMessage(message, data);
}

void ComboScoreManager::PostParseComboList() {
    bool marked = false;
    for (uint32_t i = 0; i < muiCount && i < kMaxMoves; ++i) marked = marked || smuiCurrentCombo[i].ucMarked != 0;
    if (!marked) return;
    for (size_t j = 0; j < mPatterns.size(); ++j) {
        const std::vector<uint32_t>& nodes = mPatterns[j].nodes;
        // Only a full match counts: a three-move record never matches the start of a four-move
        // pattern.
        if (nodes.size() != muiCount) continue;
        bool same = true;
        for (uint32_t i = 0; i < muiCount && same; ++i) same = nodes[i] == smuiCurrentCombo[i].uiNode;
        if (!same) continue;
        for (size_t k = 0; k < mPatterns.size(); ++k) {
            // With bases 100 and 50 and multipliers 1.5 and 2, matching pattern 0 gives 150 and
            // 50, and matching it again gives 225 and 50. Matching pattern 1 next gives 100 and
            // 100.
            smfCurrentComboPoints[k] = k == j ? smfCurrentComboPoints[k] * mPatterns[k].fMultiplier : mPatterns[k].fBasePoints;
        }
        std::string points;
        char one[24];
        for (size_t k = 0; k < mPatterns.size(); ++k) {
            std::snprintf(one, sizeof one, " %g", double(smfCurrentComboPoints[k]));
            points += one;
        }
        VK_LOG("combat", "F%u combo score pattern %u, points%s", ScoreFrame(), uint32_t(j), points.c_str());
        // The first match in table order wins; a later pattern with the same nodes is never
        // reached.
        return;
    }
    // Without a match the points stay as they were; no pattern falls back to its base.
    VK_LOG("combat", "F%u combo score: no pattern of %u moves", ScoreFrame(), muiCount);
}
