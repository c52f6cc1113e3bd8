// Path finding on fixture nav meshes: the manager's table, queue and queries, the search and its
// edge-cost unit, the smoothing, the module's following and the conflict manager's locks.
#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

#include "BaseUtils/BUCrc.h"
#include "GameAssets/GameLogic/Common/Pathfinding/FunnelDeque.h"
#include "GameAssets/GameLogic/Common/Pathfinding/PathfindingConflictManager.h"
#include "GameAssets/GameLogic/Common/Pathfinding/PathfindingManager.h"
#include "GameAssets/GameLogic/Common/Pathfinding/PathfindingModule.h"
#include "Tools/Lib/pathmesh/PathMesh.h"

namespace {

// Two different handles: kAgent is the object whose module asks for paths, kOther holds the locks
// that are foreign to it.
constexpr GameObjHandle kAgent = 0x100;
constexpr GameObjHandle kOther = 0x200;

// Gives every test its own world of nav meshes and its own search object. The manager's queue and
// the conflict table's services are static, so they are reset around each test, or one test could
// leave them pointing at another's locals.
class PathTest : public ::testing::Test {
protected:
    void SetUp() override {
        mWorld = std::make_unique<tools::PathMeshWorld>();
        mWorld->Install();
        PathfindingManager::smpQueue = nullptr;
    }
    // Tests point the static queue and services at objects on their own stack, which are gone by
    // the time this runs. Both pointers are cleared so that nothing uses them afterwards.
    void TearDown() override {
        PathfindingManager::smpQueue = nullptr;
        PathfindingConflictTable::SetServices(nullptr);
    }
    // Returns the handle of mesh 0 of the loaded environment. A failed load is recorded without
    // ending the test, and all meshes of the environment are registered because the lookups below
    // work on registered meshes only.
    NavMeshHandle Load(const char* fixture) {
        const EnvironmentHandle e = mWorld->LoadFixture(fixture);
        EXPECT_NE(e, kPathNone) << fixture;
        mWorld->RegisterAll(e);
        return NavMeshHandle{e, 0};
    }
    NavMeshHandle LoadData(const tools::NavMeshData& d) {
        const EnvironmentHandle e = mWorld->LoadData(d);
        EXPECT_NE(e, kPathNone);
        mWorld->RegisterAll(e);
        return NavMeshHandle{e, 0};
    }
    // The lookup result is dereferenced directly, so the mesh must be registered, and the
    // reference should not be used after the mesh is removed or the world is reset.
    static const NavMeshInformation& Info(const NavMeshHandle& h) { return *PathfindingManager::FindRegistered(h); }
    // Tests name triangles by a point on the mesh rather than by index, so they don't depend on
    // how a fixture numbers them. The point must lie on the mesh; y only needs setting for raised
    // ground such as the courtyard's ramp.
    static uint32_t TriAt(const NavMeshHandle& h, float x, float z, float y = 0.0f) {
        const int32_t t = PathfindingManager::FindNavMeshTriIdxFromPoint(h, BXVector3(x, y, z), kPathNone, 20.0f, 2.0f);
        EXPECT_GE(t, 0) << x << " " << z;
        return uint32_t(t);
    }
    // Runs one request at once (the search alone, no queue).
    uint8_t Find(PathfindingModule& m, const BXVector3& from, const BXVector3& to, float maxCost = 1000.0f) {
        PathRequestSettings s;
        s.vStart = from;
        s.vGoal = to;
        s.fMaxCost = maxCost;
        m.mRequest = s;
        // Cleared before the search because the return value is read from this field: a module
        // used twice would otherwise be able to show the result of its earlier request.
        m.mucFailure = 0;
        mSearch->PreFindPath(m);
        return m.mucFailure;
    }
    // Shortest corridor by triangle count whose triangles pass `keep`.
    std::vector<uint32_t> Corridor(const NavMeshHandle& h, uint32_t from, uint32_t to,
                                   const std::function<bool(const NMNavMeshTriInfos&)>& keep) {
        const NavMeshInformation& info = Info(h);
        // The parent table is also the visited set: kPathNone means not reached yet. The start is
        // its own parent, so it counts as reached and is never entered again.
        std::vector<uint32_t> parent(info.uiTriCount, kPathNone);
        std::deque<uint32_t> open{from};
        parent[from] = from;
        while (!open.empty()) {
            const uint32_t t = open.front();
            open.pop_front();
            if (t == to) break;
            for (uint32_t k = 0; k < 3; ++k) {
                const uint32_t nb = PathfindingManager::Neighbour(info, t, k);
                // The missing neighbour has to be tested first, since kPathNone is no valid index
                // into the parent table. The filter applies to triangles being entered, so the
                // start is accepted even if `keep` would refuse it.
                if (nb == kPathNone || parent[nb] != kPathNone || !keep(info.pTriangles[nb])) continue;
                parent[nb] = t;
                open.push_back(nb);
            }
        }
        std::vector<uint32_t> path;
        // An unreachable goal gives an empty path. Otherwise the parents are followed back from
        // the goal and the start is added last, so equal start and goal give a path of one
        // triangle.
        if (parent[to] == kPathNone) return path;
        for (uint32_t t = to; t != from; t = parent[t]) path.insert(path.begin(), t);
        path.insert(path.begin(), from);
        return path;
    }
    // Runs the smoothing without a search: the given triangles are put into the search object as
    // if it had found them, and only the spline is built. A test can therefore fix the corridor
    // exactly. The nodes end up in the module.
    void Smooth(PathfindingModule& m, const NavMeshHandle& h, const BXVector3& from, const BXVector3& to,
                const std::vector<uint32_t>& path) {
        m.mRequest = PathRequestSettings();
        m.mRequest.hStartNavMesh = h;
        m.mRequest.vStart = from;
        m.mRequest.vGoal = to;
        mSearch->SetPath(path.data(), uint32_t(path.size()));
        mSearch->CreateSplinePath(m);
    }
    // Marks every triangle whose centre passes `pick` with a lock.
    static uint32_t LockWhere(const NavMeshHandle& h, uint8_t type, GameObjHandle locker,
                              const std::function<bool(const BUVector3&)>& pick) {
        const NavMeshInformation& info = Info(h);
        uint32_t n = 0;
        for (uint32_t t = 0; t < info.uiTriCount; ++t) {
            // Only locks that RaiseLock reports as raised are counted, so the result can be
            // smaller than the number of triangles picked.
            if (pick(info.pTriangles[t].vPosition)) n += PathfindingConflictManager::RaiseLock(locker, h, t, type) ? 1u : 0u;
        }
        return n;
    }

    std::unique_ptr<tools::PathMeshWorld> mWorld;
    std::unique_ptr<PathSearch> mSearch = std::make_unique<PathSearch>();
};

// --- the manager

TEST_F(PathTest, TableHoldsThirtyTwoMeshesAndRemovalDequeuesItsRequests) {
    const NavMeshHandle a = Load("obstacles");
    const NavMeshHandle b = Load("corridor");
    // The two loaded meshes plus the thirty added here fill the table to exactly 32. The handles
    // reuse a real environment with made-up mesh indices from 102 to 131.
    for (uint32_t i = 2; i < 32; ++i) EXPECT_TRUE(PathfindingManager::InternalAddNavMesh(NavMeshHandle{a.hEnvironment, 100 + i}, 0));
    EXPECT_EQ(PathfindingManager::smuiNavMeshesCount, 32u);
    EXPECT_FALSE(PathfindingManager::InternalAddNavMesh(NavMeshHandle{a.hEnvironment, 200}, 0)) << "a 33rd";
    EXPECT_FALSE(PathfindingManager::AddNavMesh(NavMeshHandle{a.hEnvironment, 201}, 0)) << "posts nothing when full";

    PathRequestQueue q;
    PathfindingManager::smpQueue = &q;
    PathfindingModule m1(1), m2(2), m3(3);
    // One request avoids mesh b, one starts on it and one only ends on it. Removing b has to drop
    // the last two, so both ends of a request must be compared with the removed mesh.
    m1.mRequest.hStartNavMesh = a, m2.mRequest.hStartNavMesh = b, m3.mRequest.hGoalNavMesh = b;
    m3.mRequest.hStartNavMesh = a;
    // The state is set to queued by hand, so the NoPath seen below can only come from the removal.
    for (PathfindingModule* m : {&m1, &m2, &m3}) m->mucState = PathfindingModule::kState_Queued, q.AddPathRequest(m);
    PathfindingManager::InternalRemoveNavMesh(b);
    ASSERT_EQ(q.Count(), 1u);
    EXPECT_EQ(q.At(0), &m1);
    EXPECT_EQ(m2.mucState, PathfindingModule::kState_NoPath);
    EXPECT_EQ(m3.mucState, PathfindingModule::kState_NoPath);
    EXPECT_FALSE(PathfindingManager::IsNavMeshRegistered(b));
    EXPECT_EQ(PathfindingManager::smuiNavMeshesCount, 31u);
}

TEST_F(PathTest, QueueKeepsPriorityOrderAndArrival) {
    struct Case {
        const char* name;
        std::vector<uint8_t> prios;
        std::vector<int> order;  // indices of the modules as queued
    };
    // In the last row the modules arrive with priorities 2, 0, 1, 0. The lowest value runs first,
    // so modules 1 and 3 lead in their order of arrival, then module 2 and finally module 0.
    const Case cases[] = {
        {"equal values keep arrival", {2, 2, 2}, {0, 1, 2}},
        {"0 behind 2s runs first", {2, 2, 0}, {2, 0, 1}},
        {"1 between 0 and 2", {2, 0, 1, 0}, {1, 3, 2, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PathRequestQueue q;
        // The queue keeps plain module pointers. Holding each module in its own allocation keeps
        // those addresses valid while the vector grows.
        std::vector<std::unique_ptr<PathfindingModule>> ms;
        for (uint8_t p : c.prios) {
            ms.push_back(std::make_unique<PathfindingModule>());
            ms.back()->mRequest.ePriority = p;
            q.AddPathRequest(ms.back().get());
        }
        q.AddPathRequest(ms[0].get());  // queued already: keeps its place
        ASSERT_EQ(q.Count(), c.order.size());
        for (size_t i = 0; i < c.order.size(); ++i) EXPECT_EQ(q.At(uint32_t(i)), ms[c.order[i]].get()) << i;
    }
}

TEST_F(PathTest, BudgetRunsTwoSearchesOfOnePointFiveMillisecondsAFrameAndWaitsOutRetryDelays) {
    Load("obstacles");
    PathRequestQueue q;
    PathfindingModule m[4];
    for (PathfindingModule& x : m) {
        x.mRequest.vStart = BXVector3(1.5f, 0.0f, 1.5f);
        x.mRequest.vGoal = BXVector3(2.5f, 0.0f, 1.5f);
    }
    // 0.375 and 0.0625 are exact in binary, so the countdown has no rounding error. Four frames
    // make only 0.25 s, while the delay needs six steps of 0.0625; it is used up in time because a
    // frame can scan the queue more than once.
    m[3].mfRetryDelay = 0.375f;
    for (PathfindingModule& x : m) q.AddPathRequest(&x);
    // The fake clock decides what a search costs, whatever the real machine needs. Two searches
    // take 3 ms and end the frame's budget, which leaves the third for the next frame.
    mWorld->mfClockStep = 0.0015;  // each search measures 1.5 ms
    // Every scan lowers a waiting delay by the frame time: 0.375 s is used up in the fourth frame.
    EXPECT_EQ(q.UpdateActiveAfterLogic(0.0625f), 2u);
    EXPECT_EQ(q.Count(), 2u);
    EXPECT_EQ(q.UpdateActiveAfterLogic(0.0625f), 1u) << "the third; the delayed one still waits";
    ASSERT_EQ(q.Count(), 1u);
    EXPECT_EQ(q.At(0), &m[3]);
    EXPECT_EQ(q.UpdateActiveAfterLogic(0.0625f), 0u);
    EXPECT_EQ(q.UpdateActiveAfterLogic(0.0625f), 1u) << "its delay used up";
    EXPECT_EQ(m[3].mucState, PathfindingModule::kState_Ready);
}

TEST_F(PathTest, GenerationWrapClearsEveryMarkAndSkipsZero) {
    const NavMeshHandle h = Load("obstacles");
    const NavMeshInformation& info = Info(h);
    // Starts one step before the largest 16-bit value, so the second increment wraps. Triangle 7
    // is marked with generation 65535 in between; if marks survived the wrap, old ones would match
    // the small generation numbers when these are used again.
    PathfindingManager::smuiPathRefCount = 65534;
    EXPECT_EQ(PathfindingManager::IncrementRefCount(), 65535);
    PathfindingManager::MarkVisited(info, 7);
    EXPECT_EQ(PathfindingManager::IncrementRefCount(), 1) << "0 is the fresh mark: never a generation";
    for (uint32_t t = 0; t < info.uiTriCount; ++t) ASSERT_EQ(info.pStates[t].usMark, 0) << t;
    EXPECT_FALSE(PathfindingManager::Visited(info, 7));
}

TEST_F(PathTest, QueriesOnTheObstacles) {
    const NavMeshHandle h = Load("obstacles");
    // A straight walk beyond the border stops on the last triangle it enters, the point on its centre.
    BXVector3 to(50.0f, 0.0f, 0.5f);
    const uint32_t start = TriAt(h, 30.5f, 0.5f);
    // The target is passed in and written back: it starts at x = 50, outside the mesh, and returns
    // as the centre of the last triangle, near x = 39.8. The start triangle must be the one that
    // holds the start point.
    const uint32_t end = PathfindingManager::NavMeshRayCast(h, start, BXVector3(30.5f, 0.0f, 0.5f), to, false);
    EXPECT_EQ(end, TriAt(h, 39.8f, 0.5f));
    EXPECT_NEAR(to.x, Info(h).pTriangles[end].vPosition.x, 1e-5f);
    // A walk into a hole stops at its edge.
    EXPECT_FALSE(PathfindingManager::NavMeshRayCast(h, TriAt(h, 6.3f, 2.6f), TriAt(h, 6.3f, 15.6f),
                                                    BXVector3(6.3f, 0.0f, 2.6f), nullptr, false));
    // The same walk along z, but at x = 2.3 instead of 6.3, passes beside the hole and reaches its
    // end. The pair shows that the hole causes the refusal above, not the length of the walk.
    EXPECT_TRUE(PathfindingManager::NavMeshRayCast(h, TriAt(h, 2.3f, 2.6f), TriAt(h, 2.3f, 15.6f),
                                                   BXVector3(2.3f, 0.0f, 2.6f), nullptr, false));
    // Closest centre within a height band ignores the maximum distance.
    BXVector3 out;
    // The maximum distance of 0.01 would exclude nearly any centre, yet one is found up to 0.6
    // away, since only the height band counts here: 0.3 is within 0.5. In the next call 3.0 is
    // not, and the generous distance of 5 does not help.
    EXPECT_GE(PathfindingManager::FindNavMeshClosestPointFromPoint(h, BXVector3(20.2f, 0.3f, 0.2f), &out, 0.01f, 0.5f), 0);
    EXPECT_LT((out - BXVector3(20.2f, 0.0f, 0.2f)).Length(), 0.6f);
    EXPECT_LT(PathfindingManager::FindNavMeshClosestPointFromPoint(h, BXVector3(20.2f, 3.0f, 0.2f), &out, 5.0f, 0.5f), 0)
        << "no centre within the band";
    // The nearest triangle over every mesh, the point snapped to its centre.
    BXVector3 p(20.45f, 0.2f, 0.45f);
    NavMeshHandle found;
    // The last argument asks for the point to be snapped, so p is changed by the call and holds
    // the centre's x afterwards.
    const int32_t near = PathfindingManager::FindNearestNavIndexFromPointOnAllNavMeshOptimized(p, &found, 3.0f, true);
    ASSERT_GE(near, 0);
    EXPECT_EQ(found, h);
    EXPECT_EQ(p.x, Info(h).pTriangles[near].vPosition.x);
    // Depth-first walks: beyond 3 steps, and at exactly 2 (never further by neighbour count).
    const uint32_t from = TriAt(h, 20.2f, 0.2f);
    // Measures the true distance in steps with the breadth-first corridor, whose size includes the
    // start, hence the minus one. A depth-first walk can curl back towards its origin, so a walk
    // of several steps may end on a direct neighbour. That is why the deep walk is only required
    // to have left the start triangle.
    const auto steps = [&](int32_t to) { return Corridor(h, from, uint32_t(to), [](const NMNavMeshTriInfos&) { return true; }).size() - 1; };
    const int32_t deep = PathfindingManager::FindNavMeshNextTriOfDept(Info(h), from, 0, 64, nullptr, 3, BXVector3(1, 0, 0));
    ASSERT_GE(deep, 0);
    EXPECT_GE(steps(deep), 1u);
    const int32_t two = PathfindingManager::FindNavMeshNextTriOfDeptMonsterTharn(Info(h), from, 0, 64, nullptr, 2, BXVector3());
    ASSERT_GE(two, 0);
    EXPECT_LE(steps(two), 2u);
    EXPECT_GE(steps(two), 1u);
}

// --- the search

TEST_F(PathTest, SearchEdgeCases) {
    Load("obstacles");
    struct Case {
        const char* name;
        BXVector3 from, to;
        float radius;
        uint8_t result;
        uint8_t state;
    };
    // Comparisons with NaN are false, so plain range checks can let such a point through. One row
    // puts it in the start's x and one in the goal's y, and they must give the same results, 1 and
    // 2, as points that are merely off the mesh.
    const float nan = std::nanf("");
    // The second and third rows differ only in the radius. An agent 0.8 wide gets round the hole,
    // one 1.2 wide finds every way too narrow and ends with result 9.
    const Case cases[] = {
        {"same triangle", {1.6f, 0, 1.2f}, {1.8f, 0, 1.3f}, 0.5f, 0, PathfindingModule::kState_Ready},
        {"round a hole", {6.5f, 0, 2.5f}, {6.5f, 0, 15.5f}, 0.4f, 0, PathfindingModule::kState_Ready},
        {"edges narrower than the agent", {6.5f, 0, 2.5f}, {6.5f, 0, 15.5f}, 0.6f, 9, PathfindingModule::kState_NoPath},
        {"start off the mesh", {-5.0f, 0, 1.0f}, {2.0f, 0, 2.0f}, 0.5f, 1, PathfindingModule::kState_NoPath},
        {"goal in a hole", {1.5f, 0, 1.5f}, {6.5f, 0, 8.5f}, 0.5f, 2, PathfindingModule::kState_NoPath},
        {"start not finite", {nan, 0, 1.0f}, {2.0f, 0, 2.0f}, 0.5f, 1, PathfindingModule::kState_NoPath},
        {"goal not finite", {1.0f, 0, 1.0f}, {2.0f, nan, 2.0f}, 0.5f, 2, PathfindingModule::kState_NoPath},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PathfindingModule m(kAgent);
        m.mfAgentRadius = c.radius;
        EXPECT_EQ(Find(m, c.from, c.to), c.result);
        EXPECT_EQ(m.mucState, c.state);
        if (c.state == PathfindingModule::kState_Ready) {
            // The last node is only required to be within 0.6 of the requested goal, so the row
            // holds whether the path ends at the goal itself or at a point close by.
            EXPECT_LT((m.GetNodePosition(m.GetNodeCount() - 1) - c.to).Length(), 0.6f);
        }
    }
    PathfindingModule same(kAgent);
    Find(same, {1.6f, 0, 1.2f}, {1.8f, 0, 1.3f});
    // The search path counts triangles and the module counts nodes: one shared triangle still
    // gives two nodes, the start and the goal.
    EXPECT_EQ(mSearch->PathLength(), 1u);
    EXPECT_EQ(same.GetNodeCount(), 2u);
}

TEST_F(PathTest, GoalOnAnotherMeshIsResultFiveAndWaitsBeforeItRunsAgain) {
    Load("obstacles");
    const NavMeshHandle far = Load("corridor");
    (void)far;
    PathRequestQueue q;
    PathfindingModule m(kAgent);
    m.mRequest.vStart = BXVector3(1.5f, 0.0f, 1.5f);
    m.mRequest.vGoal = BXVector3(5.0f, 0.0f, 200.0f);  // on the corridor only
    // Pins the world's random value, because the retry delay depends on it. With 16384 the delay
    // comes out at about 0.75 s, and the two updates below can be placed on either side of it.
    mWorld->muiRand = 16384;
    q.AddPathRequest(&m);
    q.UpdateActiveAfterLogic(0.0f);
    EXPECT_EQ(m.mucFailure, kPathResult_OtherMesh);
    EXPECT_NEAR(m.mfRetryDelay, 0.75f, 0.01f);
    // A request leaves the queue when it is run, so it is queued again here. After the first 0.5 s
    // about 0.25 s of the delay is left and nothing runs; the second 0.5 s uses it up.
    q.AddPathRequest(&m);
    EXPECT_EQ(q.UpdateActiveAfterLogic(0.5f), 0u);
    EXPECT_EQ(q.UpdateActiveAfterLogic(0.5f), 1u);
}

// The stored costs are centimetres; the search adds metres. The rows tell apart reading them as
// metres (750 m found, 1,200 m beyond the limit), as raw centimetres (beyond after ~10 m) and as
// float bits (no limit ever reached). Centre to centre, the strip's triangles cost about 1.22 m
// per metre of corridor, so 750 m costs about 915.
TEST_F(PathTest, EdgeCostsAreReadAsMetres) {
    const NavMeshHandle h = Load("corridor");
    struct Case {
        const char* name;
        float z;
        uint8_t result;
    };
    const Case cases[] = {{"750 m", 755.0f, 0}, {"1,200 m", 1205.0f, 6}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A shared lock on the line ahead closes the straight test, so the A* runs.
        LockWhere(h, kLock_Shared, kOther, [](const BUVector3& p) { return p.z > 10.0f && p.z < 20.0f && p.x < 10.0f; });
        PathfindingModule m(kAgent);
        m.mfAgentRadius = 0.5f;
        // Find's default limit of 1000 lies between the two rows: 750 * 1.22 is about 915 and
        // passes, 1,200 * 1.22 is about 1,464 and ends with result 6.
        EXPECT_EQ(Find(m, {5.0f, 0, 5.0f}, {5.0f, 0, c.z}), c.result);
    }
}

TEST_F(PathTest, TwoEqualWaysTakeTheOneOfLowerStoredCosts) {
    for (bool mirrored : {false, true}) {
        SCOPED_TRACE(mirrored ? "west dearer" : "east dearer");
        tools::NavMeshData d;
        ASSERT_TRUE(tools::MakeNavMeshFixture("two-routes", d));
        if (mirrored) {
            for (tools::NavTri& t : d.meshes[0].tris) {
                // Only triangles between z = 2 and z = 10 belong to one of the two ways. The ends
                // are shared by both, so changing their costs would not favour either side.
                const bool way = t.pos[2] > 2.0f && t.pos[2] < 10.0f;
                for (uint32_t& c : t.cost) {
                    // Dividing the east costs by 3 and multiplying the west ones by 3 turns the
                    // preference round while the geometry stays the same. A search that always
                    // took the same side would pass one run and fail the other.
                    if (way && t.pos[0] > 6.0f) c /= 3;
                    if (way && t.pos[0] < 3.0f) c *= 3;
                }
            }
        }
        // Removes the mesh of the previous run first. Both meshes cover the same ground, so start
        // and goal could otherwise be found on the old one with its old costs.
        mWorld->Reset();
        const NavMeshHandle h = LoadData(d);
        (void)h;
        PathfindingModule m(kAgent);
        m.mfAgentRadius = 0.3f;
        ASSERT_EQ(Find(m, {4.5f, 0, 0.5f}, {4.5f, 0, 11.5f}), 0);
        float sumX = 0.0f;
        uint32_t n = 0;
        // The first and last nodes are left out, since both lie on the middle line at x = 4.5 and
        // would only pull the mean towards it. What remains shows which side was taken.
        for (uint32_t i = 1; i + 1 < m.GetNodeCount(); ++i) sumX += m.GetNodePosition(i).x, ++n;
        ASSERT_GT(n, 0u);
        if (mirrored) {
            EXPECT_GT(sumX / float(n), 4.5f) << "east";
        } else {
            EXPECT_LT(sumX / float(n), 4.5f) << "west";
        }
    }
}

TEST_F(PathTest, ExclusiveLocksOpenOnlyToTheirHolder) {
    const NavMeshHandle h = Load("obstacles");
    const NavMeshInformation& info = Info(h);
    const uint32_t from = TriAt(h, 20.2f, 0.2f);
    uint32_t to = kPathNone, edge = 0;
    // Takes the first edge that has a neighbour. Edge and triangle must belong together, because
    // EstimateCost gets both; the loop condition stops as soon as a neighbour is found, so `edge`
    // keeps its index.
    for (uint32_t k = 0; k < 3 && to == kPathNone; ++k) to = PathfindingManager::Neighbour(info, from, k), edge = k;
    ASSERT_NE(to, kPathNone);
    struct Case {
        const char* name;
        GameObjHandle locker;
        uint32_t group;
        bool passable;
    };
    const Case cases[] = {{"own", kAgent, 0, true}, {"foreign", kOther, 0, false}, {"own, other group asked", kAgent, 7, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the lock of the previous row, so that the locker of this row really becomes the
        // holder. In the last row the agent holds the lock itself and is still refused, because
        // its request asks for group 7.
        PathfindingConflictManager::UnlockNode(h, to);
        PathfindingConflictManager::LockNode(c.locker, h, to, kLock_Exclusive);
        PathfindingModule m(kAgent);
        m.mfAgentRadius = 0.3f;
        m.mRequest.eGroupId = c.group;
        const float cost = mSearch->EstimateCost(info, from, to, TriAt(h, 30.5f, 30.5f), m, edge);
        EXPECT_EQ(!PathIsImpassable(cost), c.passable);
    }
}

TEST_F(PathTest, OpenListSpillKeepsTheSmallestEstimates) {
    PriorityHeap<512> heap;
    std::vector<NavMeshNodeInfo> nodes(700);
    for (uint32_t i = 0; i < nodes.size(); ++i) {
        // 7919 and 700 share no factor, so the 700 estimates are the numbers 0 to 699, each once,
        // in scattered order: 0, 219, 438, 657, 176 and so on. Adding still returns true once the
        // heap is full, though only 512 elements are kept.
        nodes[i].fF = float((i * 7919u) % 700u);
        EXPECT_TRUE(heap.AddElement(&nodes[i], true));
    }
    EXPECT_EQ(heap.Count(), 512u);
    float last = -1.0f;
    uint32_t popped = 0;
    // Estimates must come out in rising order. `last` starts at -1, below the smallest possible
    // estimate of 0, and an empty heap ends the loop by returning null.
    while (NavMeshNodeInfo* n = heap.Pop()) {
        EXPECT_GE(n->fF, last);
        last = n->fF, ++popped;
    }
    EXPECT_EQ(popped, 512u);
    EXPECT_EQ(heap.Pop(), nullptr);
}

TEST_F(PathTest, RunningOutOfNodesFallsBackToTheBestPartialPath) {
    {
        const NavMeshHandle h = Load("obstacles");
        // The goal's corner walled off by foreign exclusive locks: everything else is searched.
        LockWhere(h, kLock_Exclusive, kOther, [](const BUVector3& p) {
            // The locked triangles form an L two units thick round the corner. The goal at (38.5,
            // 38.5) lies inside it and is not locked itself, so it is a valid goal that cannot be
            // reached.
            return p.x > 35.0f && p.z > 35.0f && (p.x < 37.0f || p.z < 37.0f);
        });
        PathfindingModule m(kAgent);
        m.mfAgentRadius = 0.3f;
        // The cost limit is raised to 5000 so that the node pool runs out first. Result 0 and the
        // ready state alone look like a full path; only Partial tells the two apart.
        EXPECT_EQ(Find(m, {1.5f, 0, 38.5f}, {38.5f, 0, 38.5f}, 5000.0f), 0);
        EXPECT_TRUE(mSearch->Partial());
        EXPECT_EQ(mSearch->NodesUsed(), PathSearch::kMaxNodes);
        EXPECT_EQ(m.mucState, PathfindingModule::kState_Ready);
    }
    {
        // A straight line over some 400 triangles makes 2 nodes per triangle: the line test runs
        // out, and the search goes on from its side nodes with what the pool holds.
        mWorld->Reset();
        Load("grid");
        PathfindingModule m(kAgent);
        m.mfAgentRadius = 0.3f;
        EXPECT_EQ(Find(m, {-99.6f, 0, -0.3f}, {-0.3f, 0, -99.6f}, 5000.0f), 0);
        EXPECT_TRUE(mSearch->Partial());
        EXPECT_EQ(mSearch->NodesUsed(), PathSearch::kMaxNodes);
    }
}

// --- smoothing

tools::NavMeshData LShape(float cell) {
    tools::NavMeshData d;
    tools::NavMeshMeshData m;
    m.crc = BUCRCGenerate("l-shape");
    // With cells of 4 the shape runs along x from 0 to 12 and then along z up to 12, with its
    // inner corner at (8, 4). Every cell is a separate grid of two triangles, so the neighbours
    // have to be linked afterwards or no corridor could leave its cell.
    const int cells[5][2] = {{0, 0}, {1, 0}, {2, 0}, {2, 1}, {2, 2}};
    for (const auto& c : cells) tools::NavAddGrid(m, float(c[0]) * cell, 0.0f, float(c[1]) * cell, 1, 1, cell, 0xFFFFFFFFu);
    tools::NavLinkNeighbours(m);
    d.meshes.push_back(std::move(m));
    return d;
}

TEST_F(PathTest, FunnelStraightensACorridorAndTurnsRoundACornerAtTheRadius) {
    {
        const NavMeshHandle h = Load("corridor");
        const auto path = Corridor(h, TriAt(h, 5, 5), TriAt(h, 5, 95), [](const NMNavMeshTriInfos& t) { return t.vPosition.x < 10.0f; });
        ASSERT_GT(path.size(), 10u);
        PathfindingModule m(kAgent);
        m.mfAgentRadius = 1.0f;
        Smooth(m, h, {5, 0, 5}, {5, 0, 95}, path);
        // All portals of a straight corridor can be crossed by one line, so no node is left
        // between the ends, and the length is exactly 95 - 5 = 90.
        ASSERT_EQ(m.GetNodeCount(), 2u) << "start and goal";
        EXPECT_NEAR(m.GetLength(), 90.0f, 1e-3f);
    }
    mWorld->Reset();
    const NavMeshHandle h = LoadData(LShape(4.0f));
    const BXVector3 from(2, 0, 2), to(10, 0, 10), corner(8, 0, 4);
    const auto path = Corridor(h, TriAt(h, 2, 2), TriAt(h, 10, 10), [](const NMNavMeshTriInfos&) { return true; });
    PathfindingModule m(kAgent);
    m.mfAgentRadius = 1.0f;
    Smooth(m, h, from, to, path);
    std::vector<uint32_t> onCircle;
    for (uint32_t i = 0; i < m.GetNodeCount(); ++i) {
        // Picks the nodes that lie on a circle of the agent's radius round the inner corner. Start
        // and goal are both about 6.3 away from the corner, so every node found here has a
        // neighbour before and after it, which the next checks index.
        if (std::fabs((m.GetNodePosition(i) - corner).Length() - 1.0f) < 0.02f) onCircle.push_back(i);
    }
    ASSERT_EQ(onCircle.size(), 2u) << "an arrival and a departure point";
    const BXVector3 arrive = m.GetNodePosition(onCircle[0]), leave = m.GetNodePosition(onCircle[1]);
    const auto unit = [](BXVector3 v) { return v * (1.0f / v.Length()); };
    // A dot product of zero means that the path meets the circle at a right angle to its radius.
    // The path therefore touches the circle on arrival and on departure and does not cut the
    // corner.
    EXPECT_NEAR(unit(arrive - corner) * unit(arrive - m.GetNodePosition(onCircle[0] - 1)), 0.0f, 0.02f);
    EXPECT_NEAR(unit(leave - corner) * unit(m.GetNodePosition(onCircle[1] + 1) - leave), 0.0f, 0.02f);
}

TEST_F(PathTest, SpecialRunIsCrossedThroughPlainCentresWithItsHighestHeight) {
    // A strip of cells of 2 along x: cells 3 to 5 jump ground (group 0, type 1) at heights
    // 0.5, 1.5 and 1.0; the rest plain.
    tools::NavMeshData d;
    d.groupCRCs = {BUCRCGenerate("jump")};
    d.groupParams = true;
    tools::NavGroupParam p;
    p.crc = d.groupCRCs[0];
    p.blob = {16, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0};
    d.params.push_back(p);
    tools::NavMeshMeshData mesh;
    mesh.crc = BUCRCGenerate("strip");
    const float heights[3] = {0.5f, 1.5f, 1.0f};
    for (int i = 0; i < 9; ++i) {
        // Cells 3 to 5 cover x from 6 to 12 and belong to group 0, the first entry in groupCRCs;
        // 0xFFFFFFFF puts the other cells in no group. The peak of 1.5 is in the middle cell, so
        // taking the first or last height of the run would give a wrong value.
        const bool jump = i >= 3 && i <= 5;
        tools::NavAddGrid(mesh, 2.0f * float(i), jump ? heights[i - 3] : 0.0f, 0.0f, 1, 1, 2.0f, jump ? 0u : 0xFFFFFFFFu);
    }
    tools::NavLinkNeighbours(mesh);
    d.meshes.push_back(std::move(mesh));
    const NavMeshHandle h = LoadData(d);
    const auto path = Corridor(h, TriAt(h, 1, 1), TriAt(h, 17, 1), [](const NMNavMeshTriInfos&) { return true; });
    PathfindingModule m(kAgent);
    m.mfAgentRadius = 0.3f;
    Smooth(m, h, {1, 0, 1}, {17, 0, 1}, path);
    const NavMeshInformation& info = Info(h);
    const BXVector3 before = info.pTriangles[path[5]].vPosition;  // cells 0-2 are path[0..5]
    bool sawBefore = false, sawAfter = false;
    for (uint32_t i = 0; i < m.GetNodeCount(); ++i) {
        const BXVector3 q = m.GetNodePosition(i);
        const PathfindingNodeData& nd = m.GetNodeData(i);
        if ((q - before).Length() < 1e-4f) {
            sawBefore = true;
            EXPECT_EQ(nd.eMovementType, uint32_t(kPathMove_Jump));
        }
        // A height above kPathNoHeight marks the node where the run ends. It carries the highest
        // of 0.5, 1.5 and 1.0 and lies beyond x = 12, where the plain cells begin again. The
        // movement type itself sits on the node before the run, so the two nodes together describe
        // the jump.
        if (nd.fHeight > kPathNoHeight) {
            sawAfter = true;
            EXPECT_FLOAT_EQ(nd.fHeight, 1.5f);
            EXPECT_GT(q.x, 12.0f);
            EXPECT_EQ(nd.eMovementType, uint32_t(kPathMove_Plain));
        }
    }
    EXPECT_TRUE(sawBefore) << "the last plain centre before the run";
    EXPECT_TRUE(sawAfter) << "the first plain centre after it";
}

TEST_F(PathTest, FunnelPointsMergeAndTheBandDropsWhatItClears) {
    BXVector3 out[4];
    PathfindingNodeData data[4];
    FunnelNode pool[4];
    FunnelDeque f(BXVector3(0, 0, 0), PathfindingNodeData(), 1.0f, 4, pool, out, data);
    f.AddPoint(BXVector3(1, 0, 1), PathfindingNodeData(), kCorner_Point, 0.0f);
    f.AddPoint(BXVector3(1, 5, 1), PathfindingNodeData(), kCorner_Point, 0.0f);
    EXPECT_EQ(f.OutputCount(), 1u) << "equal x and z, whatever the height";

    const NavMeshHandle h = Load("obstacles");
    PathfindingModule m(kAgent);
    m.mfAgentRadius = 0.5f;
    m.mRequest.hStartNavMesh = h;
    // The second point is a detour and the third lies on the straight line from start to goal. The
    // direct way is free, so both are dropped. Points and count are changed in place, and the goal
    // moves from index 3 to index 1.
    BXVector3 pts[4] = {{0.5f, 0, 38.5f}, {2, 0, 37}, {3, 0, 38.5f}, {3.5f, 0, 38.5f}};
    PathfindingNodeData nd[4];
    uint32_t count = 4;
    PathSearch::OptimizeFinalPath(pts, nd, count, Info(h), m);
    ASSERT_EQ(count, 2u);
    EXPECT_EQ(pts[1].x, 3.5f);
}

TEST_F(PathTest, AFunnelOutOfNodesEndsAtTheLastPortalWithinItsPool) {
    const NavMeshHandle h = LoadData(LShape(4.0f));
    const auto path = Corridor(h, TriAt(h, 2, 2), TriAt(h, 10, 10), [](const NMNavMeshTriInfos&) { return true; });
    ASSERT_GE(path.size(), 8u);
    PathfindingModule m(kAgent);
    m.mfAgentRadius = 1.0f;
    // The corridor has ten triangles, so a funnel pool of four nodes cannot hold all of it. The
    // result must still be a usable path of two to four nodes that stops short of the goal.
    mSearch->muiFunnelCapacityOverride = 4;
    Smooth(m, h, {2, 0, 2}, {10, 0, 10}, path);
    EXPECT_LE(m.GetNodeCount(), 4u);
    ASSERT_GE(m.GetNodeCount(), 2u);
    EXPECT_GT((m.GetNodePosition(m.GetNodeCount() - 1) - BXVector3(10, 0, 10)).Length(), 1.0f) << "not the goal";
}

// --- the module

PathfindingNodeData NodeData(uint32_t type, float height = kPathNoHeight, uint32_t tri = kPathNone,
                             NavMeshHandle mesh = NavMeshHandle()) {
    PathfindingNodeData d;
    d.eMovementType = type;
    d.fHeight = height;
    d.uiTriangle = tri;
    d.hEnvironment = mesh.hEnvironment;
    d.uiMesh = mesh.uiIndex;
    return d;
}

TEST_F(PathTest, ModuleFollowing) {
    {
        PathfindingModule m(kAgent);
        const BXVector3 p(1, 0, 1);
        const PathfindingNodeData d;
        // A single node gives nothing to follow, so Init treats it as no path, and advancing then
        // reports the same instead of reading a second node.
        m.SetSpline(&p, &d, 1);
        m.Init();
        EXPECT_EQ(m.mucState, PathfindingModule::kState_NoPath);
        BXVector3 out;
        EXPECT_EQ(m.PathAdvance(p, &out, false, true, 20.0f, 2.0f, false), PathfindingModule::kStatus_NoPath);
    }
    {
        PathfindingModule m(kAgent);
        const BXVector3 pts[4] = {{0, 0, 0}, {0, 0, 2}, {0, 0, 4}, {0, 0, 8}};
        // Nodes 0 and 1 belong to the jump and node 2 is where it lands. Advancing from node 0
        // reports the special move, and its destination is node 2 with y replaced by the stored
        // height: (0, 3, 4) instead of (0, 0, 4).
        const PathfindingNodeData d[4] = {NodeData(kPathMove_Jump), NodeData(kPathMove_Jump), NodeData(0, 3.0f), NodeData(0)};
        m.SetSpline(pts, d, 4);
        m.Init();
        BXVector3 out;
        EXPECT_EQ(m.PathAdvance(pts[0], &out, false, true, 20.0f, 2.0f, false), PathfindingModule::kStatus_Special);
        EXPECT_EQ(m.muiNodeIdx, 1u);
        EXPECT_EQ(m.mvSpecialDestination.z, 4.0f);
        EXPECT_EQ(m.mvSpecialDestination.y, 3.0f) << "the landing height";
    }
    {
        PathfindingModule m(kAgent);
        const BXVector3 pts[2] = {{0, 0, 0}, {0, 0, 40}};
        const PathfindingNodeData d[2];
        m.SetSpline(pts, d, 2);
        m.Init();
        m.mfLookAhead = 1.0f;
        BXVector3 out;
        // Walks 10 m in steps of 0.5, which are exact in binary, so the travelled distance can be
        // compared closely.
        for (float z = 0.0f; z <= 10.0f; z += 0.5f) m.PathAdvance(BXVector3(0, 0, z), &out, false, true, 20.0f, 2.0f, false);
        EXPECT_NEAR(m.mfTravelled, 10.0f, 1e-4f);
        // Pushed back 6 m: the distance counts, then the drift check takes one look-ahead, no more.
        for (int i = 0; i < 3; ++i) {
            const float before = m.mfTravelled;
            const BXVector3 at(0, 0, 4.0f - float(i));
            // The move is measured before the call, from the point the module remembers. In the
            // first round the agent goes from z = 10 back to 4: 6 m are added and at most the
            // look-ahead of 1 taken off, so at least 10 + 6 - 1 = 15 must remain.
            const float moved = (at - m.mvPreviousPoint).Length();
            m.PathAdvance(at, &out, false, true, 20.0f, 2.0f, false);
            EXPECT_GE(m.mfTravelled, before + moved - m.mfLookAhead - 1e-4f) << i;
        }
    }
}

TEST_F(PathTest, ARequestOfAModuleDestroyedMeanwhileIsNotTaken) {
    const PathfindingModule* gone = nullptr;
    {
        PathfindingModule m(kAgent);
        EXPECT_TRUE(PathfindingModule::IsLive(&m));
        // Only the address is kept. After the block it points to a destroyed module, so IsLive has
        // to answer from the pointer value alone, without reading through it.
        gone = &m;
    }
    EXPECT_FALSE(PathfindingModule::IsLive(gone));
}

TEST_F(PathTest, ModuleLocksItsTriangleAndItsSpecialNodesAndDestructionUnlocksThem) {
    const NavMeshHandle h = Load("obstacles");
    const uint32_t a = TriAt(h, 20.2f, 0.2f), b = TriAt(h, 22.5f, 0.5f), c = TriAt(h, 23.5f, 0.5f);
    {
        PathfindingModule m(kAgent);
        m.SetCurrentNavMeshInfo(h, a);
        EXPECT_EQ(PathfindingConflictManager::GetNodeLockedType(h, a), kLock_Light);
        // The other object's shared lock outranks the light one, so stepping onto b does not
        // change it. When the module moves on to c it may release only a light lock, and b stays
        // shared.
        PathfindingConflictManager::LockNode(kOther, h, b, kLock_Shared);
        m.SetCurrentNavMeshInfo(h, b);
        EXPECT_EQ(PathfindingConflictManager::GetNodeLockedType(h, a), kLock_None) << "its own kind, released";
        m.SetCurrentNavMeshInfo(h, c);
        EXPECT_EQ(PathfindingConflictManager::GetNodeLockedType(h, b), kLock_Shared) << "another kind stays";
        const BXVector3 pts[3] = {{20, 0, 0}, {22, 0, 0}, {24, 0, 0}};
        const PathfindingNodeData d[3] = {NodeData(kPathMove_Jump, kPathNoHeight, a, h), NodeData(0, kPathNoHeight, a + 1, h),
                                          NodeData(0)};
        // The jump node locks its triangle, and so does the node right after it although that one
        // is plain. The last node has no triangle and nothing to lock.
        m.SetSpline(pts, d, 3);
        EXPECT_EQ(PathfindingConflictManager::GetNodeLockedType(h, a), kLock_Light);
        EXPECT_EQ(PathfindingConflictManager::GetNodeLockedType(h, a + 1), kLock_Light);
    }
    // The block has ended, so the destructor has run. It must give back the spline's locks as well
    // as the one on the triangle the module stood on.
    EXPECT_EQ(PathfindingConflictManager::GetNodeLockedType(h, a), kLock_None);
    EXPECT_EQ(PathfindingConflictManager::GetNodeLockedType(h, a + 1), kLock_None);
    EXPECT_EQ(PathfindingConflictManager::GetNodeLockedType(h, c), kLock_None) << "the triangle stood on";
}

// --- the conflict manager

struct FakeObject {
    GameObjHandle h;
    BXVector3 pos;
    BXVector3 half;
    float mass;
    bool boxPrim;
};
// The service callbacks receive only a handle, so the objects are reached through this pointer. It
// must be set before any service is called. The callbacks read the test's own vector, so a changed
// position or mass is seen by the next call.
std::vector<FakeObject>* gpFakeObjects = nullptr;
FakeObject* FindFake(GameObjHandle h) {
    for (FakeObject& o : *gpFakeObjects) {
        if (o.h == h) return &o;
    }
    return nullptr;
}

ConflictObjectServices FakeServices() {
    ConflictObjectServices s;
    // For an unknown handle the && stops early, so false is returned and the output is not
    // touched. Otherwise the value is copied, and the comma expression yields true.
    s.GetBSphereCentre = [](GameObjHandle h, BXVector3* c) { return FindFake(h) && (*c = FindFake(h)->pos, true); };
    s.GetBoxHalf = [](GameObjHandle h, BXVector3* half) { return FindFake(h) && (*half = FindFake(h)->half, true); };
    s.GetMass = [](GameObjHandle h) { return FindFake(h) ? FindFake(h)->mass : 0.0f; };
    s.PrimCount = [](GameObjHandle h) { return FindFake(h) ? 1u : 0u; };
    s.PrimShape = [](GameObjHandle h, uint32_t) { return FindFake(h) && FindFake(h)->boxPrim ? 2u : 5u; };
    s.PrimDim = [](GameObjHandle h, uint32_t, BXVector3* d) { *d = FindFake(h)->half; };
    s.PrimWorldPos = [](GameObjHandle h, uint32_t, BXVector3* p) { *p = FindFake(h)->pos; };
    s.IsActive = [](GameObjHandle) { return true; };
    s.IsKilled = [](GameObjHandle) { return false; };
    return s;
}

TEST_F(PathTest, ConflictLocks) {
    const NavMeshHandle h = Load("obstacles");
    const NavMeshInformation& info = Info(h);
    std::vector<FakeObject> objects = {
        {0x300, {20.5f, 0.5f, 1.5f}, {1.06f, 0.5f, 1.06f}, 2.0f, false},   // a crate: radius 1.5
        {0x301, {31.5f, 0.5f, 20.5f}, {1.0f, 0.5f, 1.0f}, 0.0f, true},     // a massless box
    };
    gpFakeObjects = &objects;
    const ConflictObjectServices services = FakeServices();
    PathfindingConflictTable::SetServices(&services);
    PathfindingConflictTable table;
    PathfindingConflictRegisteredObject r;
    r.hObject = 0x300;
    table.RegisterObjectImp(r);
    r.hObject = 0x301;
    table.RegisterObjectImp(r);
    ASSERT_EQ(table.Count(), 2u);
    uint32_t shared = 0;
    for (uint32_t t = 0; t < info.uiTriCount; ++t) {
        const NavMeshTriState& st = info.pStates[t];
        // Keeps the triangles locked by the crate, so locks of the box don't enter the count. The
        // distance limit of 2.3 leaves 0.8 beyond the crate's radius of 1.5, since a locked
        // triangle's centre need not lie inside the circle.
        if (st.hLocker != 0x300 || st.ucLockType == 0) continue;
        ++shared;
        EXPECT_EQ(st.ucLockType, kLock_Shared);
        EXPECT_LT((BXVector3(info.pTriangles[t].vPosition) - BXVector3(20.5f, 0, 1.5f)).Length(), 2.3f);
    }
    EXPECT_GT(shared, 2u);
    EXPECT_EQ(PathfindingConflictManager::GetNodeLockedType(h, TriAt(h, 20.5f, 1.5f)), kLock_Shared);
    EXPECT_EQ(PathfindingConflictManager::GetNodeLockedType(h, TriAt(h, 24.5f, 1.5f)), kLock_None);
    // The box reaches from its centre (31.5, 20.5) by 1 to each side, so its corner is at (32.5,
    // 21.5) and this point lies just inside it.
    EXPECT_EQ(PathfindingConflictManager::GetNodeLockedType(h, TriAt(h, 32.45f, 21.45f)), kLock_Exclusive) << "on the outline";
    EXPECT_EQ(PathfindingConflictManager::GetNodeLockedType(h, TriAt(h, 37.5f, 20.5f)), kLock_None);

    // Small moves keep the locks; a move beyond the radius locks round the new place.
    objects[0].pos = BXVector3(21.0f, 0.5f, 1.5f);
    // The crate has moved by 0.5, less than its radius of 1.5, so the locks stay where they are.
    // The later move to x = 26.5 is 6 away from the place first locked: the old triangles must be
    // released and the new ones locked.
    table.Update(0.2f);
    EXPECT_EQ(PathfindingConflictManager::GetNodeLockedType(h, TriAt(h, 20.5f, 1.5f)), kLock_Shared);
    objects[0].pos = BXVector3(26.5f, 0.5f, 1.5f);
    table.Update(0.2f);
    EXPECT_EQ(PathfindingConflictManager::GetNodeLockedType(h, TriAt(h, 20.5f, 1.5f)), kLock_None);
    EXPECT_EQ(PathfindingConflictManager::GetNodeLockedType(h, TriAt(h, 26.5f, 1.5f)), kLock_Shared);

    // Re-registering keeps the stored mass.
    objects[0].mass = 0.0f;
    r.hObject = 0x300;
    table.RegisterObjectImp(r);
    EXPECT_EQ(table.Slot(uint32_t(table.GetObjectRegisteredIndex(0x300))).fMass, 2.0f);
    table.UnregisterObjectImp(r);
    EXPECT_EQ(table.Count(), 1u);
    EXPECT_EQ(PathfindingConflictManager::GetNodeLockedType(h, TriAt(h, 26.5f, 1.5f)), kLock_None);
    gpFakeObjects = nullptr;
}

TEST_F(PathTest, LocksOnlyRiseAndAGroupedTriangleIsReleasedByADirectUnlock) {
    const NavMeshHandle h = Load("courtyard");
    const uint32_t plain = TriAt(h, 0.5f, 0.5f);
    struct Case {
        const char* name;
        uint8_t type;
        GameObjHandle locker;
        uint8_t wantType;
        GameObjHandle wantLocker;
    };
    // The rows build on each other, with no unlock in between. The light lock changes neither type
    // nor holder of the shared one; the exclusive lock is stronger and replaces both.
    const Case cases[] = {{"shared", 2, kAgent, 2, kAgent}, {"light on shared", 1, kOther, 2, kAgent},
                          {"exclusive on shared", 3, kOther, 3, kOther}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PathfindingConflictManager::LockNode(c.locker, h, plain, c.type);
        EXPECT_EQ(Info(h).pStates[plain].ucLockType, c.wantType);
        EXPECT_EQ(Info(h).pStates[plain].hLocker, c.wantLocker);
    }
    // Mesh index 9 is not in the table. Reading it as exclusively locked means that an unknown
    // mesh counts as blocked, not as free.
    EXPECT_EQ(PathfindingConflictManager::GetNodeLockedType(NavMeshHandle{h.hEnvironment, 9}, 0), kLock_Exclusive)
        << "a mesh never registered";
    const uint32_t ramp = TriAt(h, 11.0f, 0.0f, 0.5f);
    // The check makes sure that the point really hit a grouped triangle. On a plain one the lock
    // and unlock below would pass without testing the grouped case.
    ASSERT_NE(Info(h).pTriangles[ramp].uiGroup, kPathNone);
    PathfindingConflictManager::LockNode(kAgent, h, ramp, kLock_Light);
    EXPECT_EQ(PathfindingConflictManager::GetNodeLockedType(h, ramp), kLock_Light);
    PathfindingConflictManager::UnlockNode(h, ramp);
    EXPECT_EQ(PathfindingConflictManager::GetNodeLockedType(h, ramp), kLock_None);
}

}  // namespace
