// The game state flags as the sandbox's scripts raise them.
#include "Tools/Lib/GameSandbox/SandboxFlags.h"

#include "GameAssets/GameLogic/Main/Manager/GameStateManager.h"

namespace sandbox {

uint32_t AddGameFlag(bool busy, uint32_t kind) {
    return busy ? GameStateManager::AddBusyFlag(BusyFlag_e(kind)) : GameStateManager::AddPauseFlag(PauseFlag_e(kind));
}

uint32_t AddGameMask(uint32_t mask, uint32_t priority) { return GameStateManager::smInputMask.AddMask(mask, priority); }

void RemoveGameFlag(bool busy, uint32_t handle) {
    if (busy) GameStateManager::RemoveBusyFlag(handle);
    else GameStateManager::RemovePauseFlag(handle);
}

}  // namespace sandbox
