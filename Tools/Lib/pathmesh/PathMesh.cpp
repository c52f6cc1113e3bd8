// Fixture nav meshes answered to the path finder.
#include "Tools/Lib/pathmesh/PathMesh.h"

#include <new>

#include "BaseUtils/Containers/BUDbvtNodePool.h"
#include "BaseUtils/Stream/BUMemStream.h"
#include "Engine/GameLogic/GLParamBlockMgr.h"
#include "Engine/Loading/LDChunk.h"
#include "Engine/NavMesh/NMNavMeshMap.h"
#include "GameAssets/GameLogic/Common/Pathfinding/PathfindingManager.h"

namespace tools {

namespace {

// Loads navigation mesh chunks into maps and lets PathfindingManager query them through a table of
// free functions. Those functions have no object of their own, so they reach the current
// PathMeshWorld through this pointer, which Install sets and the destructor clears. A fixture
// travels from NavMeshData to chunk bytes and back through the chunk reader into an NMNavMeshMap,
// whose handle the caller then gives to RegisterAll. Install clears the manager's meshes, so it
// comes before RegisterAll.
PathMeshWorld* gpWorld = nullptr;

NMNavMeshMap* WorldMap(EnvironmentHandle e) { return gpWorld != nullptr ? gpWorld->Map(e) : nullptr; }

uint32_t WTriCount(EnvironmentHandle e, uint32_t m) {
    NMNavMeshMap* map = WorldMap(e);
    return map != nullptr ? map->GetTriCount(m) : 0;
}
const NMNavMeshTriInfos* WTriangles(EnvironmentHandle e, uint32_t m) {
    NMNavMeshMap* map = WorldMap(e);
    return map != nullptr ? map->GetTriangles(m) : nullptr;
}
// The group's value is fetched only because GetGroupData wants somewhere to put it; the caller
// gets just the data pointer.
void* WGroupData(EnvironmentHandle e, uint32_t g) {
    NMNavMeshMap* map = WorldMap(e);
    uint32_t value = 0;
    return map != nullptr ? map->GetGroupData(g, &value) : nullptr;
}
// The map takes a start and a direction, hence b - a. info starts with kPathNone as its triangle,
// and finding it unchanged afterwards means no hit, answered as -1.
int32_t WTriFromRay(EnvironmentHandle e, uint32_t m, const BUVector3& a, const BUVector3& b) {
    NMNavMeshMap* map = WorldMap(e);
    if (map == nullptr || map->GetTriCount(m) == 0) return -1;
    float fraction = 1.0f;
    NMNavOctreeInfo info{m, kPathNone};
    map->FindTriIdxFromRay(m, a, b - a, kPathNone, true, fraction, info);
    return info.uiTriangle == kPathNone ? -1 : int32_t(info.uiTriangle);
}
// The first triangle `find` answers over every mesh of every loaded environment, in load order.
template <typename Find>
int32_t FirstOverAll(EnvironmentHandle& e, uint32_t& m, Find find) {
    // On a miss both outputs stay kPathNone.
    e = m = kPathNone;
    if (gpWorld == nullptr) return -1;
    // Handles run without gaps from kFirstEnvironment, so the first one without a map ends the
    // search.
    for (uint32_t i = 0;; ++i) {
        NMNavMeshMap* map = gpWorld->Map(PathMeshWorld::kFirstEnvironment + i);
        if (map == nullptr) break;
        for (uint32_t mesh = 0; mesh < map->GetNavMeshCount(); ++mesh) {
            const int32_t t = find(map->GetEnvironment(), mesh);
            if (t < 0) continue;
            e = map->GetEnvironment();
            m = mesh;
            return t;
        }
    }
    return -1;
}
int32_t WTriFromRayAll(const BUVector3& a, const BUVector3& b, EnvironmentHandle& e, uint32_t& m) {
    return FirstOverAll(e, m, [&](EnvironmentHandle env, uint32_t mesh) { return WTriFromRay(env, mesh, a, b); });
}
int32_t WNearest(EnvironmentHandle e, uint32_t m, const BUVector3& p, float r) {
    NMNavMeshMap* map = WorldMap(e);
    if (map == nullptr) return -1;
    NMNavOctreeInfo info{m, kPathNone};
    float radius = r;
    map->FindNearestTriIdxFromPoint(m, p, radius, info);
    return info.uiTriangle == kPathNone ? -1 : int32_t(info.uiTriangle);
}
// Answers from the first mesh with a triangle in reach, which need not hold the nearest one
// overall.
int32_t WNearestAll(const BUVector3& p, float r, EnvironmentHandle& e, uint32_t& m) {
    return FirstOverAll(e, m, [&](EnvironmentHandle env, uint32_t mesh) { return WNearest(env, mesh, p, r); });
}
// Without a world every package counts as alive, while the other queries answer with nothing
// found.
bool WPackageAlive(uint16_t p) { return gpWorld == nullptr || gpWorld->mDeadPackages.count(p) == 0; }
bool WKilled(GameObjHandle h) { return gpWorld != nullptr && gpWorld->mKilled.count(h) != 0; }
// The first entry for h wins; an object not listed gets 0.
uint32_t WGroupId(GameObjHandle h) {
    if (gpWorld == nullptr) return 0;
    for (const auto& g : gpWorld->mGroups) {
        if (g.first == h) return g.second;
    }
    return 0;
}
// Each call returns the clock and then advances it, so time depends on the number of calls alone:
// from 0 with a step of 0.5 the answers are 0, 0.5, 1.
double WNow() {
    if (gpWorld == nullptr) return 0.0;
    const double t = gpWorld->mfClock;
    gpWorld->mfClock += gpWorld->mfClockStep;
    return t;
}
// The same number on each call until muiRand is changed, which keeps searches repeatable.
uint32_t WRand() { return gpWorld != nullptr ? gpWorld->muiRand : 0; }

PathNavMeshServices MakeWorldServices() {
    PathNavMeshServices s;
    s.GetTriCount = WTriCount;
    s.GetTriangles = WTriangles;
    s.GetGroupData = WGroupData;
    s.FindTriFromRay = WTriFromRay;
    s.FindTriFromRayAll = WTriFromRayAll;
    s.FindNearestTri = WNearest;
    s.FindNearestTriAll = WNearestAll;
    s.IsPackageAlive = WPackageAlive;
    s.IsKilled = WKilled;
    s.GetGroupId = WGroupId;
    s.Now = WNow;
    s.Rand = WRand;
    return s;
}

// Has static storage because SetServices is handed its address; it outlasts any world created in a
// function.
const PathNavMeshServices gWorldServices = MakeWorldServices();

}  // namespace

// Creates the parameter block manager in its static buffer only if there is none yet; mbOwnBlocks
// records that, so the destructor leaves another owner's manager alone.
PathMeshWorld::PathMeshWorld() {
    BUDbvtNodePool::StaticInit();
    if (!gpParamBlockMgrPtr) {
        gpParamBlockMgrPtr = new (guiParamBlockMgrBuf) GLParamBlockMgr();
        mbOwnBlocks = true;
    }
}

// Teardown runs in reverse: the manager's meshes and services go while the maps still exist, then
// the maps, and last the parameter blocks. The block manager sits in a static buffer, so its
// destructor is called directly and not through delete.
PathMeshWorld::~PathMeshWorld() {
    if (mbInstalled) {
        PathfindingManager::ClearAllNavMeshes();
        PathfindingManager::SetServices(nullptr);
        gpWorld = nullptr;
    }
    mMaps.clear();
    if (mbOwnBlocks) {
        gpParamBlockMgrPtr->~GLParamBlockMgr();
        gpParamBlockMgrPtr = nullptr;
    }
}

void PathMeshWorld::Install() {
    gpWorld = this;
    mbInstalled = true;
    PathfindingManager::ClearAllNavMeshes();
    PathfindingManager::SetServices(&gWorldServices);
}

// Handles start again from kFirstEnvironment after this, so an old one may name a different map.
// The world stays installed.
void PathMeshWorld::Reset() {
    PathfindingManager::ClearAllNavMeshes();
    mMaps.clear();
}

// Returns kPathNone when the chunk can't be read or loaded. The map is stored only after a
// successful load, so a failure uses up no handle.
EnvironmentHandle PathMeshWorld::LoadBytes(const uint8_t* bytes, size_t size) {
    std::vector<uint8_t> copy(bytes, bytes + size);
    BUMemStream stream;
    stream.Open(copy.data(), uint32_t(copy.size()), BUStream::kAcc_Read);
    LDChunk chunk;
    if (!chunk.Read(stream)) return kPathNone;
    const EnvironmentHandle e = kFirstEnvironment + uint32_t(mMaps.size());
    auto map = std::make_unique<NMNavMeshMap>(e);
    if (!map->Load(chunk, stream)) return kPathNone;
    mMaps.push_back(std::move(map));
    return e;
}

EnvironmentHandle PathMeshWorld::LoadData(const NavMeshData& data) {
    const std::vector<uint8_t> bytes = NavMeshChunkBytes(data);
    return LoadBytes(bytes.data(), bytes.size());
}

EnvironmentHandle PathMeshWorld::LoadFixture(const std::string& name) {
    NavMeshData d;
    if (!MakeNavMeshFixture(name, d)) return kPathNone;
    return LoadData(d);
}

// A handle is kFirstEnvironment plus the position in mMaps; others give null.
NMNavMeshMap* PathMeshWorld::Map(EnvironmentHandle environment) const {
    const uint32_t i = environment - kFirstEnvironment;
    return environment >= kFirstEnvironment && i < mMaps.size() ? mMaps[i].get() : nullptr;
}

// Returns how many meshes the manager accepted, which can be fewer than the map holds; an unknown
// environment gives 0.
uint32_t PathMeshWorld::RegisterAll(EnvironmentHandle environment) {
    NMNavMeshMap* map = Map(environment);
    if (map == nullptr) return 0;
    uint32_t n = 0;
    for (uint32_t m = 0; m < map->GetNavMeshCount(); ++m) {
        n += PathfindingManager::InternalAddNavMesh(NavMeshHandle{environment, m}, 0) ? 1u : 0u;
    }
    return n;
}

}  // namespace tools
