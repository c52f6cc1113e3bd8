// GOGameObj: the object's timer list. Timers (GOTimer, with their handle table and message 5)
// are not part of the engine yet: no timer can be created, so the list stays empty.
#include "Engine/GameObj/GOGameObj.h"

#include "Platform/Os/Log.h"

GOTimer* GOGameObj::CreateTimer(unsigned id) {
    VK_LOG("gameobj", "CreateTimer(%u): timers are not available", id);
    return nullptr;
}

void GOGameObj::UpdateTimers(float dt) { (void)dt; }

void GOGameObj::FreeTimers() { mpTimers = nullptr; }
