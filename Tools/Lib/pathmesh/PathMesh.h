// Nav meshes of the navmeshwriter fixtures (or any chunk bytes the loader accepts) loaded into
// engine maps outside a level, and answered to the path finder as its nav-mesh services: for
// the path tests, the sandbox's `navmesh` action, the fuzz target and the benchmark. One world
// is installed at a time; it also keeps the clock, the random numbers and the killed objects
// the path finder asks about.
#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "GameAssets/GameLogic/Common/Pathfinding/PathfindingTypes.h"
#include "Tools/Lib/navmeshwriter/NavMeshWriter.h"

namespace tools {

class PathMeshWorld {
public:
    // The environment handle of the first map; the next ones follow.
    static constexpr EnvironmentHandle kFirstEnvironment = 0x00210000u;

    PathMeshWorld();
    ~PathMeshWorld();
    PathMeshWorld(const PathMeshWorld&) = delete;
    PathMeshWorld& operator=(const PathMeshWorld&) = delete;

    // Loads a map; its environment handle, or kPathNone when the loader refuses it.
    EnvironmentHandle LoadFixture(const std::string& name);
    EnvironmentHandle LoadData(const NavMeshData& data);
    EnvironmentHandle LoadBytes(const uint8_t* bytes, size_t size);
    // Registers every mesh of the map with the path finder (the handler, not the message).
    uint32_t RegisterAll(EnvironmentHandle environment);
    NMNavMeshMap* Map(EnvironmentHandle environment) const;

    // Makes this world the path finder's (and the previous services come back at destruction).
    void Install();
    // Drops every map and empties the path finder's table.
    void Reset();

    double mfClock = 0.0;         // seconds; tests advance it
    double mfClockStep = 0.0;     // added on every reading (a search's measured time)
    uint32_t muiRand = 0;         // the next Rand answer
    std::set<GameObjHandle> mKilled;
    std::set<uint16_t> mDeadPackages;
    std::vector<std::pair<GameObjHandle, uint32_t>> mGroups;  // object, group id

private:
    std::vector<std::unique_ptr<NMNavMeshMap>> mMaps;
    bool mbInstalled = false;
    bool mbOwnBlocks = false;
};

}  // namespace tools
