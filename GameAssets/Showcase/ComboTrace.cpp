// The combo engine's showcase tracer.
#include "GameAssets/Showcase/ComboTrace.h"

#include <cstring>

#include "BaseUtils/BUCrc.h"
#include "Engine/GameLogic/GLAPIEngine.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"
#include "GameAssets/Showcase/MainLogicClasses.h"
#include "Platform/Os/Log.h"

// Runs a ComboHelper from a logic object with a single state and logs what it chooses. The
// constructor takes the moveset and player mask from the parameter block, Init registers the
// helper with them, and each update then reads input, drops a finished chain and tries for the
// next move. mCurrent carries the chain's node from one update to the next, with node 0 as the
// root.
GL_LOGIC_FACTORY(ComboTrace)

namespace {

constexpr float kChainWindow = 1.0f;

uint32_t TraceFrame() { return gpAPIEngine != nullptr ? gpAPIEngine->GetFrameCount() : 0; }

// The block's first word is its size in bytes, and a field counts as present when all four of its
// bytes fit: offset 16 needs a size of at least 20. The sum is 64-bit so that a large offset can't
// wrap past the check.
uint32_t BlockWord(const void* block, uint32_t offset, uint32_t fallback) {
    if (block == nullptr) return fallback;
    uint32_t size = 0;
    std::memcpy(&size, block, 4);
    if (uint64_t(offset) + 4 > size) return fallback;
    uint32_t v = 0;
    std::memcpy(&v, static_cast<const uint8_t*>(block) + offset, 4);
    return v;
}

}  // namespace

ComboTrace::ComboTrace(void* paramData)
    : BaseObject(1, paramData, false),
      muiMovesetCRC(BlockWord(paramData, 12, BUCRCGenerate("TraceMoves"))),
      muiPlayerMask(BlockWord(paramData, 16, 1)) {
    SetStateFn(0, UpdateFn(&ComboTrace::Update), nullptr, nullptr);
    SetNextState(0);
}

void ComboTrace::Init() {
    BaseObject::Init();
    const GameObjHandle self = gpAPIGameObj != nullptr ? gpAPIGameObj->GetGameObj(kGameObjHandle_Self, nullptr) : kInvalidGameObjHandle;
    mCombo.Register(self, muiPlayerMask);
    mCombo.SetComboDataBlockCRC(muiMovesetCRC, kComboLayer_Default);
}

void ComboTrace::Update(float) {
    mCombo.CheckComboInput();
    if (mCurrent.uiNode != 0) {
        NextPossibleMove next;
        mCombo.FillNextPossibleMoves(next, mCombo.GetComboMove(mCurrent.uiNode));
        // Tested before the attempt below, so input arriving in the frame a chain ends is already
        // tried from the root.
        if (next.uiCount == 0 || mCombo.GetMoveTimer() > kChainWindow) {
            VK_LOG("combat", "F%u node %u ends", TraceFrame(), mCurrent.uiNode);
            mCurrent = ComboData{};
            mCombo.ClearMnemonics(false, false);
        }
    }
    if (Attempt()) Attempt();
}

bool ComboTrace::Attempt() {
    const uint32_t word = mCombo.GetCurrentInputWord(), pressed = mCombo.GetPressedMask();
    const uint32_t from = mCurrent.uiNode;
    // CheckCombo works on a copy, so a refused attempt leaves mCurrent untouched.
    ComboData candidate = mCurrent;
    if (!mCombo.CheckCombo(mBattle, candidate, 0)) {
        VK_LOG("combat", "F%u input 0x%X pressed 0x%X node %u -> none", TraceFrame(), word, pressed, from);
        return false;
    }
    mCurrent = candidate;
    VK_LOG("combat", "F%u input 0x%X pressed 0x%X node %u -> %u", TraceFrame(), word, pressed, from, mCurrent.uiNode);
    return true;
}

int32_t ComboTrace::HandleMessage(uint32_t message, void* data) {
    const char* notice = ComboHelper::NoticeName(message);
    if (notice == nullptr) return BaseObject::HandleMessage(message, data);
    uint32_t word = 0;
    if (data != nullptr) std::memcpy(&word, data, sizeof word);
    VK_LOG("combat", "F%u notice %s %s %u", TraceFrame(), notice, ComboHelper::NoticeCarriesInput(message) ? "input" : "node", word);
    return 1;
}
