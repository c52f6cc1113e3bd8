// A level button the player uses with the contextual action button: while Active it owns
// contextual action type 4 (the prompt shows when no lower type is owned); using it sends the
// block's actions and makes it Inactive. The state at the last checkpoint comes back after a
// respawn. Log channel `prompt`. Main thread (its logic is marked multithreadable).
#pragma once

#include <cstdint>

#include "Engine/GameObj/GOGameObjHandle.h"
#include "GameAssets/GameLogic/Common/Base/BaseLogic.h"

class ContextualActionButton : public BaseLogic {
public:
    static constexpr uint32_t kOffActions = 12;
    static constexpr uint32_t kBlockSize = 16;
    enum State_e : uint32_t { kState_Inactive = 0, kState_Active = 1, kStateCount = 2 };
    static constexpr uint32_t kActionType = 4;
    static constexpr uint32_t kGroupMask = 0xE000;

    explicit ContextualActionButton(void* paramData);
    ~ContextualActionButton() override;
    void Init() override;
    int32_t HandleMessage(uint32_t message, void* data) override;
    int32_t HandleAction(DoActionData* data) override;

    uint8_t SavedState() const { return mucSavedState; }

private:
    void EnterInactive(uint32_t previous);
    void EnterActive(uint32_t previous);
    void ExitActive(uint32_t next);
    void Deactivate();
    void LogState(uint32_t previous, uint32_t next) const;

    GameObjHandle mhSelf;
    uint8_t mucSavedState;
};
