// Islands: one awake island per element.
#include "Engine/Physic/PSIslandMgr.h"

#include "Engine/Physic/PSCollisionWorld.h"

void PSIslandMgr::InitIslands(uint32_t count) { muiElements = count; }

void PSIslandMgr::BuildIslands(PSCollisionWorldBC& world, void* unused) {
    (void)unused;
    uint8_t* flags = world.GetIslandFlags();
    if (!flags) return;
    const uint32_t n = world.GetIslandElementCount();
    for (uint32_t i = 0; i < n && i < muiElements; ++i) flags[i] = 1;
}
