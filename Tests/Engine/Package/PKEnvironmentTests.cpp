// Package environments: parts read and switched on and off, occluders registered once, the
// occluder CRC search, names, and corrupt chunks 46 and 48.
#include <gtest/gtest.h>

#include <vector>

#include "Engine/Audio/ADOcclusionMap.h"
#include "Engine/Graphics/GRLightGrid.h"
#include "Engine/Graphics/GRClippingMgrBC.h"
#include "Engine/Graphics/GROctree.h"
#include "Engine/NavMesh/NMNavMeshMap.h"
#include "Engine/Package/PKEnvironment.h"
#include "Engine/Package/PKPackage.h"
#include "Engine/Package/PKPackageMgr.h"
#include "Engine/Physic/PSCollisionMap.h"
#include "Engine/Physic/PhysicsTestWorld.h"
#include "Support/ChunkBytes.h"
#include "Support/LogRecorder.h"
#include "Support/PackageTestEnv.h"
#include "Support/TempRomDir.h"
#include "Tools/Lib/PakFixtures/LevelFixtures.h"
#include "Tools/Lib/PakFixtures/PakFixtures.h"

namespace {

using testsupport::ChunkBytes;

// Builds environment chunks in memory, feeds them to a package and compares the engine's global
// registries before and after each switch. Most tests call the package's chunk loaders directly
// through Level, which puts the package in the loaded state by hand. One test instead writes a
// whole file and lets the package manager load it. Registered occluders are looked up by
// environment handle, which holds the package number in the upper 16 bits and the environment's
// index in the lower ones. Parts register only while the package is active and the environment's
// mask includes them, except navigation meshes, which register on load.
constexpr uint32_t kPackage = 6;

// With declared at -1 the chunk states the real number of environments. Another value overrides
// that count without changing what is written, so a test can declare 1 for two environments or
// 100000 for one.
std::vector<uint8_t> Environments(const std::vector<tools::PakEnvironment>& envs, int64_t declared = -1) {
    tools::PakWriter w;
    tools::WriteEnvironments(w, envs, declared);
    return w.Data();
}

// The tests count on these sizes: three occluders and two light grids per environment. The CRCs
// are out of order on purpose, so an occluder's index differs from its rank by CRC.
tools::PakEnvironment Full(const std::string& name) {
    tools::PakEnvironment e;
    e.name = name;
    e.occluderCRCs = {30, 10, 20};
    e.lightGridCRCs = {0xA1, 0xA2};
    return e;
}

// Occluders of an environment registered with the clipping manager.
uint32_t Registered(uint32_t env) {
    // Slots below the high-water mark can be free again after an unregister, so the scan skips
    // those marked kFree instead of trusting the mark as a count.
    const GROccluderList& list = gpClippingMgrPtr->GetOccluders();
    uint32_t n = 0;
    for (uint32_t i = 0; i < list.GetHighWater(); ++i) {
        n += list.GetSlot(i).uiIndex != GROccluder::kFree && list.GetSlot(i).uiEnv == env ? 1 : 0;
    }
    return n;
}

// Takes the full environment handle and the occluder's index within that environment. The manager
// answers kFree when there is no such occluder, which becomes null here so that tests can assert
// on it.
const GROccluder* FindRegistered(uint32_t env, uint32_t index) {
    const uint32_t slot = gpClippingMgrPtr->GetOccluders().FindOccluderIdx(env, index);
    return slot == GROccluder::kFree ? nullptr : &gpClippingMgrPtr->GetOccluders().GetSlot(slot);
}

// Member order matters: env is constructed before package and destroyed after it, so the package's
// destructor still finds the managers that env set up.
struct Level {
    Level() : env(false) {
        package.Preload(kPackage, 0xFFFFFFFFu, 0, kLoadingPriority_2);
        package.ClearStateFlags(kPackageState_Loading);
        package.AddStateFlags(kPackageState_Loaded);
    }
    // Runs the chunk 48 loader on the calling thread and returns its verdict, with no package file
    // or load queue involved.
    bool Load(const std::vector<uint8_t>& bytes) {
        ChunkBytes b(bytes);
        return package.LoadEnvironments(b.Chunk(), b.Stream());
    }
    // The update follows the switch at once, so callers can check the registries straight after
    // this call.
    void Activate(bool on) {
        package.Activate(on);
        package.UpdateBC();
    }
    test::PackageTestEnv env;
    PKPackage package;
};

TEST(PKEnvironment, PartsAreReadNamedAndSwitchedWithThePackage) {
    Level level;
    // The registries are global, so the test keeps their starting counts and checks differences.
    // They are read after Level is built and before anything is loaded.
    const uint32_t octrees = GROctree::GetRegisteredCount();
    const uint32_t maps = PSCollisionMap::GetRegisteredCount();
    const uint32_t sounds = ADOcclusionMap::GetRegisteredCount();
    const uint32_t grids = GRLightGrid::GetRegisteredCount();
    const uint32_t navs = NMNavMeshMap::GetRegisteredCount();
    const uint32_t envMaps = gpClippingMgrPtr->GetEnvMapCount();
    ASSERT_TRUE(level.Load(Environments({Full("Hall"), Full("Yard")})));
    ASSERT_EQ(level.package.GetEnvironmentCount(), 2u);
    EXPECT_EQ(NMNavMeshMap::GetRegisteredCount(), navs + 2) << "navigation meshes register at once";
    // Yard is the second environment, so its handle is 6 << 16 | 1, or 0x60001.
    EXPECT_EQ(gpPackageMgrPtr->FindEnvironmentHandle(tools::PakCrc("Yard")), (kPackage << 16) | 1u);
    EXPECT_NE(level.package.GetRenderOctree(1), nullptr);
    EXPECT_EQ(level.package.GetRenderOctree(2), nullptr);
    EXPECT_EQ(level.package.GetLightGrid(0, 1)->uiCRC, 0xA2u);
    EXPECT_EQ(level.package.GetLightGrid(0, 2), nullptr);
    EXPECT_EQ(level.package.FindLightGridIndexFromCRC(1, 0xA2), 1);
    EXPECT_EQ(level.package.FindLightGridIndexFromCRC(1, 0xFFFFFFFFu), -1);
    EXPECT_EQ(GROctree::GetRegisteredCount(), octrees) << "nothing registered before activation";

    // Inactive: a new mask is only stored.
    level.package.ActivateEnvironment(1, PKEnvironment::kPart_Octree);
    EXPECT_EQ(GROctree::GetRegisteredCount(), octrees);
    level.Activate(true);
    // Environment 0 still has all its parts on and environment 1 has the stored octree mask, so
    // both add an octree. Of the other parts only Hall's appear below: one collision map, one
    // sound map, two light grids and three occluders.
    EXPECT_EQ(GROctree::GetRegisteredCount(), octrees + 2);
    EXPECT_EQ(gpClippingMgrPtr->GetEnvMapCount(), envMaps + 2) << "both octrees clipped per camera";
    EXPECT_EQ(PSCollisionMap::GetRegisteredCount(), maps + 1) << "environment 1 wants its octree only";
    EXPECT_EQ(ADOcclusionMap::GetRegisteredCount(), sounds + 1);
    EXPECT_EQ(GRLightGrid::GetRegisteredCount(), grids + 2);
    EXPECT_EQ(Registered((kPackage << 16) | 0u), 3u);
    EXPECT_EQ(Registered((kPackage << 16) | 1u), 0u);
    {
        // The clipping manager holds each record, marked registered, with the package's mask.
        const GROccluder* o = FindRegistered(kPackage << 16, 2);
        ASSERT_NE(o, nullptr);
        EXPECT_EQ(o->mPrim.usVertexCount, 4u);
        EXPECT_FLOAT_EQ(o->mPrim.fDistance, -2.0f);
        EXPECT_FLOAT_EQ(o->mPrim.avVertices[2].x, 1.0f);
        // 0x13 is the 0x3 that an unregistered record holds plus 0x10, the registered mark. The
        // package's own record carries the mark too, as checked below.
        EXPECT_EQ(o->mPrim.usFlags, 0x13) << "main cameras and objects, registered";
        EXPECT_EQ(o->uiRenderCamMask, level.package.GetRenderCamMask());
        const PKEnvironment* e = level.package.GetEnvironment(0);
        EXPECT_EQ(e->mOccluders[2].usFlags, 0x13);
        EXPECT_EQ(level.package.GetEnvironment(1)->mOccluders[0].usFlags, 0x3) << "the mark never comes from data";
    }

    // Occluders off and on again: each registered once.
    level.package.ActivateEnvironment(0, PKEnvironment::kPart_All & ~PKEnvironment::kPart_Occluders);
    EXPECT_EQ(Registered(kPackage << 16), 0u);
    level.package.ActivateEnvironment(0, PKEnvironment::kPart_All);
    // Occluder 1 is already registered through the mask, so this call must leave the count at 3
    // and not add a second record.
    level.package.RegisterOccluder(0, 1);
    EXPECT_EQ(Registered(kPackage << 16), 3u);
    level.package.UnregisterOccluder(0, 1);
    // The repeated call must be harmless: the count drops from 3 to 2, not to 1.
    level.package.UnregisterOccluder(0, 1);
    EXPECT_EQ(Registered(kPackage << 16), 2u);
    level.package.RegisterOccluder(0, 1);
    // The same mask changes nothing.
    level.package.ActivateEnvironment(0, PKEnvironment::kPart_All);
    EXPECT_EQ(Registered(kPackage << 16), 3u);

    // The new mask must reach both the octrees and the copies held by the clipping manager, so the
    // occluder is looked up again and not read from the older pointer.
    level.package.SetRenderCamMask(0x5);
    EXPECT_EQ(level.package.GetRenderOctree(1)->uiRenderCamMask, 0x5u);
    ASSERT_NE(FindRegistered(kPackage << 16, 2), nullptr);
    EXPECT_EQ(FindRegistered(kPackage << 16, 2)->uiRenderCamMask, 0x5u);
    EXPECT_EQ(level.package.GetStateFlags() & kPackageState_CamMaskChanged, 0u) << "active: applied at once";

    level.Activate(false);
    EXPECT_EQ(GROctree::GetRegisteredCount(), octrees);
    EXPECT_EQ(gpClippingMgrPtr->GetEnvMapCount(), envMaps);
    EXPECT_EQ(Registered(kPackage << 16), 0u);
    // Switching the package off unregisters the parts but leaves the environment's own mask alone,
    // so a later activation would bring back the octree only.
    EXPECT_EQ(level.package.GetEnvironment(1)->uiActiveMask, uint32_t(PKEnvironment::kPart_Octree)) << "kept";
    level.package.SetRenderCamMask(0x3);
    EXPECT_NE(level.package.GetStateFlags() & kPackageState_CamMaskChanged, 0u) << "inactive: kept for registration";
}

TEST(PKEnvironment, OccluderSearchOverTheSortedTable) {
    Level level;
    tools::PakEnvironment e = Full("Hall");
    // A search must return the index stored beside the CRC, not the position in sorted order. CRC
    // 30 is third when sorted (position 2) but was written fifth, so the answer is 4; CRC 10 sorts
    // first but gives 1.
    e.occluderCRCs = {50, 10, 40, 20, 30};
    ASSERT_TRUE(level.Load(Environments({e})));
    struct Case {
        const char* name;
        uint32_t crc;
        int index;
    };
    // The writer stores entry i as {crc[i], i}.
    const Case cases[] = {
        {"first", 10, 1}, {"last", 50, 0}, {"middle", 30, 4}, {"between two", 25, -1},
        {"below all", 5, -1}, {"above all", 60, -1}, {"none", 0xFFFFFFFFu, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(level.package.FindOccluderIndexFromCRC(0, c.crc), c.index);
    }
    // CRC 10 exists in environment 0, so -1 here can only come from the environment index.
    EXPECT_EQ(level.package.FindOccluderIndexFromCRC(1, 10), -1) << "environment out of range";
}

TEST(PKEnvironment, DeclaredCountsAndDamagedChunks) {
    // The last three fields matter only when ok is true; rows that fail carry zeros there.
    struct Case {
        const char* name;
        std::vector<tools::PakEnvironment> envs;
        int64_t declared;
        bool ok;
        uint32_t count;
        uint32_t grids;     // light grids of environment 0
        uint32_t crcs;      // occluder CRC entries of environment 0
    };
    tools::PakEnvironment fewGrids = Full("Few");
    fewGrids.lightGridBodies = 1;
    tools::PakEnvironment moreCrcs = Full("Crcs");
    moreCrcs.crcTableEntries = 5;  // the table's own size counts, not the records'
    tools::PakEnvironment badOccluder = Full("Bad");
    badOccluder.badOccluder = 2;
    // The environment still counts, so its index stays taken, but it has no grids, no CRC entries
    // and no navigation mesh.
    tools::PakEnvironment foreign = Full("Foreign");
    foreign.languageMask = 0x4;
    tools::PakEnvironment badOctree = Full("BadOctree");
    badOctree.badOctree = true;
    // Environments beyond the declared count are still read and checked: a sound second one is
    // dropped and the load succeeds, while a damaged second one fails the whole load.
    const Case cases[] = {
        {"sound", {Full("A")}, -1, true, 1, 2, 3},
        {"an environment beyond the count is not kept", {Full("A"), Full("B")}, 1, true, 1, 2, 3},
        {"fewer grid sub-chunks keep the grids read", {fewGrids}, -1, true, 1, 1, 3},
        {"the CRC table has its own size", {moreCrcs}, -1, true, 1, 2, 5},
        {"another language stays empty", {foreign}, -1, true, 1, 0, 0},
        {"a count beyond the chunk", {Full("A")}, 100000, false, 0, 0, 0},
        {"an occluder with five vertices", {badOccluder}, -1, false, 0, 0, 0},
        {"a damaged occluder beyond the count", {Full("A"), badOccluder}, 1, false, 0, 0, 0},
        {"an octree node naming a child past its block", {badOctree}, -1, false, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row gets a new package, so nothing loaded by one row is seen by the next.
        Level level;
        const uint32_t navs = NMNavMeshMap::GetRegisteredCount();
        EXPECT_EQ(level.Load(Environments(c.envs, c.declared)), c.ok);
        if (!c.ok) continue;
        EXPECT_EQ(level.package.GetEnvironmentCount(), c.count);
        PKEnvironment* e = level.package.GetEnvironment(0);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->mLightGrids.size(), c.grids);
        EXPECT_EQ(e->mOccluderCRCs.size(), c.crcs);
        // The grid count doubles as a sign that environment 0 has content. One kept environment
        // adds one navigation mesh, also when a second was read and dropped; the environment for
        // another language adds none.
        EXPECT_EQ(NMNavMeshMap::GetRegisteredCount(), navs + (c.grids ? 1u : 0u)) << "extra environments freed";
    }
    {
        SCOPED_TRACE("a truncated environments chunk");
        Level level;
        std::vector<uint8_t> bytes = Environments({Full("A")});
        // Only the tail is cut. The size words still give the full length, so the chunk claims 10
        // bytes more than there are.
        bytes.resize(bytes.size() - 10);
        EXPECT_FALSE(level.Load(bytes));
    }
    {
        SCOPED_TRACE("chunk 46 without chunk 48");
        Level level;
        tools::PakWriter w;
        tools::WriteEnvironmentLightGrids(w, {"G1"});
        ChunkBytes b(w.Data());
        EXPECT_FALSE(level.package.LoadEnvironmentLightGrids(b.Chunk(), b.Stream()));
    }
    {
        SCOPED_TRACE("chunk 46 after chunk 48");
        Level level;
        ASSERT_TRUE(level.Load(Environments({Full("A")})));
        tools::PakWriter w;
        tools::WriteEnvironmentLightGrids(w, {"G1", "G2", "G3"});
        ChunkBytes b(w.Data());
        EXPECT_TRUE(level.package.LoadEnvironmentLightGrids(b.Chunk(), b.Stream()));
        // Chunk 46 replaces the grids that came with chunk 48. Had the three been appended to the
        // two already there, G3 would be at index 4 and not 2.
        EXPECT_EQ(level.package.FindLightGridIndexFromCRC(0, tools::PakCrc("G3")), 2);
        EXPECT_EQ(level.package.GetLightGrid(0, 0)->hEnvironment, kPackage << 16);
    }
}

// A level package whose environment holds a damaged occluder fails its load (flag 0x100) and
// registers nothing with the clipping manager.
TEST(PKEnvironment, DamagedOccluderFailsThePackageLoad) {
    // The sound pass is the control: it shows that the same file without the damage registers
    // three occluders, so the zero after the damaged load means something.
    for (bool damaged : {false, true}) {
        SCOPED_TRACE(damaged ? "damaged" : "sound");
        test::LogRecorder log({"package"});
        test::PackageTestEnv env(true);
        ASSERT_TRUE(env.LoadPackageList({{2, "Level", {}}}));
        tools::PakEnvironment hall = Full("Hall");
        if (damaged) hall.badOccluder = 1;
        tools::PakWriter w;
        w.FileHeader();
        tools::WritePackageHeader(w, 2, "test", "level");
        tools::WriteEnvironments(w, {hall});
        tools::WriteStreamedDataStart(w);
        ASSERT_TRUE(env.Rom().Write("Data/Level.pak", w.Data()));
        PKPackage* p = env.Packages().LoadPackage(2, PKPackageMgrBC::kNoRequester, 0, kLoadingPriority_0);
        ASSERT_NE(p, nullptr);
        // Waits for either outcome, so a failed load ends the wait as well as a finished one.
        ASSERT_TRUE(env.RunUntil([&] { return (p->GetStateFlags() & (kPackageState_PostInitDone | kPackageState_Failed)) != 0; }));
        EXPECT_EQ((p->GetStateFlags() & kPackageState_Failed) != 0, damaged) << p->GetLoadError();
        EXPECT_EQ(log.Count("load failed (flag 0x100)"), damaged ? 1 : 0);
        if (!damaged) {
            p->Activate(true);
            p->UpdateBC();
            EXPECT_EQ(Registered(2u << 16), 3u);
            p->Activate(false);
            p->UpdateBC();
        }
        EXPECT_EQ(Registered(2u << 16), 0u);
        env.Packages().UnloadPackage(2);
        // Unloading takes further updates, so the test runs until the manager has dropped the
        // package. After that p must not be used.
        ASSERT_TRUE(env.RunUntil([&] { return env.Packages().GetPackage(2) == nullptr; }));
    }
}

}  // namespace

namespace {

// Environment light grids join the light-grid lists on activation, answer ambient cubes for the
// cameras of the environment's octree, and leave the lists on deactivation.
TEST(PKEnvironment, LightGridsJoinTheListsWhenActive) {
    GRLightGridsMgrBC mgr;
    GRLightGridsMgrBC* const previous = gpLightGridsMgr;
    // The grids register with whatever this global points to, so the local manager must be in
    // place before the package activates and stay until Level is destroyed. The inner block
    // ensures that order.
    gpLightGridsMgr = &mgr;
    {
        Level level;
        ASSERT_TRUE(level.Load(Environments({Full("Hall")})));
        EXPECT_EQ(mgr.GetPrimary(), nullptr);
        level.Activate(true);
        ASSERT_NE(mgr.GetPrimary(), nullptr);
        BUVector3 cube[6];
        mgr.GetInterpolatedCube(BUVector3(0, 1, 0), 1, cube);
        EXPECT_GT(cube[0].x + cube[0].y + cube[0].z, 0.0f) << "two grids light the courtyard's middle";
        BUVector3 one[6];
        ASSERT_TRUE(mgr.GetPrimary()->GetCubeLighting(BUVector3(0, 1, 0), one));
        // Contributions of overlapping grids are added, not averaged: two grids with the same
        // light give twice the value of one.
        EXPECT_FLOAT_EQ(cube[2].y, 2 * one[2].y);
        level.package.SetRenderCamMask(0x4);
        mgr.GetInterpolatedCube(BUVector3(0, 1, 0), 1, cube);
        EXPECT_EQ(cube[0].x, 0.0f) << "the octree is not drawn for this camera";
        level.Activate(false);
        EXPECT_EQ(mgr.GetPrimary(), nullptr);
        // Activated once more so that the package is destroyed while its grids are still in the
        // lists.
        level.Activate(true);
    }
    EXPECT_EQ(mgr.GetPrimary(), nullptr) << "a package deleted while active leaves no grid behind";
    gpLightGridsMgr = previous;
}

TEST(PKEnvironment, CollisionMapsJoinThePhysicsWorldOnceWhileActive) {
    Level level;
    // Declared after level, so it is destroyed first. The package is switched off before the test
    // ends, so its map has left the world by then.
    test::PhysicsTestWorld world;
    tools::PakEnvironment bare;
    bare.name = "Bare";
    tools::PakEnvironment none = bare;
    none.name = "NoMap";
    none.collisionMap = false;
    ASSERT_TRUE(level.Load(Environments({bare, none})));
    PSCollisionMap* map = level.package.GetCollisionMap(0);
    ASSERT_NE(map, nullptr);
    ASSERT_NE(map->GetOctree(), nullptr);
    EXPECT_EQ(level.package.GetCollisionMap(1), nullptr);
    // Counts how often the map occurs in the world's linked list instead of just looking for it,
    // so that a second registration would show.
    auto listed = [&]() {
        uint32_t n = 0;
        for (PSCollisionMap* m = world.Mgr().GetCollisionMaps(); m; m = m->mpNextMap) n += m == map ? 1 : 0;
        return n;
    };
    EXPECT_EQ(listed(), 0u) << "nothing registered before activation";
    level.Activate(true);
    EXPECT_EQ(listed(), 1u);
    level.package.ActivateEnvironment(0, PKEnvironment::kPart_CollisionMap);
    level.package.UpdateBC();
    EXPECT_EQ(listed(), 1u) << "switching on again registers nothing more";
    // The octree-only mask leaves out the collision map, so the map must leave the list and lose
    // its tree node while the package stays active.
    level.package.ActivateEnvironment(0, PKEnvironment::kPart_Octree);
    level.package.UpdateBC();
    EXPECT_EQ(listed(), 0u);
    EXPECT_EQ(map->mpMapTreeNode, nullptr);
    level.Activate(false);
    EXPECT_EQ(listed(), 0u);

    // These lookups run after the package is switched off: collision materials are found in the
    // loaded data, whether or not the map is in the world.
    struct Row {
        const char* name;
        uint32_t env, crc;
        int expect;
    } rows[] = {{"found", 0, 0x1000u, 0}, {"unknown CRC", 0, 0x2000u, -1}, {"CRC all ones", 0, 0xFFFFFFFFu, -1},
                {"environment without a map", 1, 0x1000u, -1}, {"environment out of range", 2, 0x1000u, -1}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(level.package.FindColMatIndexFromCRC(r.env, r.crc), r.expect);
    }
}

}  // namespace
