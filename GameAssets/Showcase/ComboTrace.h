// Showcase tracer of the combo engine: a logic object embedding a ComboHelper on the moveset its
// block names (byte 12, a parameter-block CRC; default "TraceMoves"; byte 16 the input player
// mask, default 1). Every frame it asks for the next move from the current one, without a
// target, and logs `[combat] F<f> input 0x<word> pressed 0x<mask> node <from> -> <to>|none`;
// a move that starts is asked once more in its start frame. The combo returns to the root when
// its move has no next move or 1 s passes without a chain. Each notice is logged as
// `notice <name> node <n>` (`input <i>` for a release).
#pragma once

#include <cstdint>

#include "GameAssets/GameLogic/BaseHero/Helper/ComboHelper.h"
#include "API/BaseObject.h"

class ComboTrace : public BaseObject {
public:
    explicit ComboTrace(void* paramData);
    void Init() override;
    int32_t HandleMessage(uint32_t message, void* data) override;

private:
    void Update(float dt);
    // One choice from the current node: logs it and answers whether a move started.
    bool Attempt();

    ComboHelper mCombo;
    ComboData mCurrent;
    ComboHelperBattleData mBattle;
    uint32_t muiMovesetCRC;
    uint32_t muiPlayerMask;
};
