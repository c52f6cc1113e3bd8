// PSIslandMgr: groups the frame's touching and jointed bodies into islands that sleep and wake
// as a whole. This first version makes every element an island of its own and marks it awake;
// the island builder proper replaces it.
#pragma once

#include <cstdint>

class PSCollisionWorldBC;
class PSManifold;

// Owned by the physics manager. Main thread.
class PSIslandMgr {
public:
    PSIslandMgr() = default;
    PSIslandMgr(const PSIslandMgr&) = delete;
    PSIslandMgr& operator=(const PSIslandMgr&) = delete;

    // Starts the substep's islands over count elements.
    void InitIslands(uint32_t count);
    // Builds the islands of the world's frame elements and writes the world's island flags
    // (1 awake and solved, 2 asleep). The second argument is not read here.
    void BuildIslands(PSCollisionWorldBC& world, void* unused);

    // The manifolds sorted by island tag, for the solver.
    uint32_t GetSortedManifoldCount() const { return 0; }
    PSManifold* const* GetSortedManifolds() const { return nullptr; }

    uint32_t GetElementCount() const { return muiElements; }

private:
    uint32_t muiElements = 0;
};
