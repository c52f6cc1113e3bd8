// An object the hero picks up or puts down through the contextual action button. While it waits
// (DetectHero) it owns contextual action type 3 whenever the controlled hero can reach it: close
// enough, in front, free, and nothing between the hero's carry bone and the object. On the press
// it hands itself to the hero, plays its own animation with the start actions, and when the
// animation is over sends the done actions and releases the action. Actions show, hide, restart
// it and step a row of stage effects. Log channel "pickdrop" ("F<n> <obj> state <a> -> <b>").
// Main thread.
#pragma once

#include <cstdint>

#include "Engine/GameObj/GOGameObjHandle.h"
#include "Engine/Resources/RZResource.h"
#include "GameAssets/GameLogic/Common/Base/BaseLogic.h"
#include "GameAssets/GameLogic/Main/Helper/AnimTreeHelper.h"

class PickDropObject : public BaseLogic {
public:
    enum State_e : uint32_t { kState_DetectHero = 0, kState_PlayAnim = 1, kState_Done = 2, kStateCount };
    static constexpr uint32_t kContextualType = 3;
    // The parameter block's fields (offsets from the block's start).
    static constexpr uint32_t kOffReach = 12, kOffHandValue = 16, kOffObjectAnim = 20, kOffHandAnim = 24;
    static constexpr uint32_t kOffShownAtReset = 28, kOffDetectAtReset = 32, kOffStartActions = 36;
    static constexpr uint32_t kOffDoneActions = 40, kOffRestartActions = 44, kOffStages = 48, kOffStageBone = 52;
    static constexpr uint32_t kOffRewardIndex = 56, kOffRemoveWithReward = 60;
    static constexpr uint32_t kStageEmitter = 12, kStageEmitter2 = 16, kStageBytes = 20;
    static constexpr uint32_t kRewardTableCRC = 0x1B1AFFB4u;  // the collectibles' reward table
    static constexpr uint32_t kRewardPastEnd = 174;

    explicit PickDropObject(void* paramData);
    ~PickDropObject() override;
    void Init() override;
    int32_t HandleMessage(uint32_t message, void* data) override;
    int32_t HandleAction(DoActionData* data) override;

    bool Shown() const { return mbShown; }
    uint32_t StageIndex() const { return muiStage; }
    // True while it holds contextual action type 3 for the hero.
    bool OwnsAction() const { return mbRegistered; }
    // The challenge reward that removes the object (offset 56 through the reward table).
    uint32_t RewardId() const;

private:
    void UpdateDetectHero(float dt);
    void EnterPlayAnim(uint32_t previous);
    void ExitPlayAnim(uint32_t next);
    void EnterDone(uint32_t previous);
    bool HeroCanReach() const;
    void Show();
    void Hide();
    void RefreshStageFx();
    void Reset();
    void LogState(uint32_t from, uint32_t to);
    bool IsOwnAnim(uint32_t resource) const;

    AnimTreeHelper mTree;
    GameObjHandle mahStageFx[2];
    ResourceHandle mhObjectAnim;
    ResourceHandle mhHandAnim;
    uint32_t muiStage;
    bool mbShown;
    bool mbRegistered;
};
