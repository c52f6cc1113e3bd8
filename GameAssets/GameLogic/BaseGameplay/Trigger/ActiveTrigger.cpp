// The triggers of one state.
#include "GameAssets/GameLogic/BaseGameplay/Trigger/ActiveTrigger.h"

// Binds the single state's handlers, which forward to the derived trigger's UpdateActive,
// EnterActive and ExitActive; mask 0 joins no group.
ActiveTrigger::ActiveTrigger(void* paramData, uint32_t groups) : BaseLogic(kStateCount, paramData), mBlock(paramData) {
    SetStateFn(kState_Active, UpdateFn(&ActiveTrigger::OnUpdate), StateFn(&ActiveTrigger::OnEnter),
               StateFn(&ActiveTrigger::OnExit));
    if (groups != 0) trigger::AddGroups(groups);
}
