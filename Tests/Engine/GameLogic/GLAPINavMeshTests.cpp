// The navigation mesh table without maps: the answers of environments without a map, the
// CRC -1 short cut, neighbour handles and the searches across no registered map.
#include <gtest/gtest.h>

#include "Engine/GameLogic/GLAPINavMesh.h"
#include "Support/LogicTestEnv.h"

namespace {

TEST(APINavMeshTable, NoMapAnswers) {
    test::LogicTestEnv env;
    // An environment handle carries the package index in its upper 16 bits and the environment
    // index in the lower 16.
    const EnvironmentHandle env1 = 1u << 16;  // package 1 exists, without environments
    // The ray runs straight down through the origin, from y = 5 to y = -5.
    const BUVector3 a(0, 5, 0), b(0, -5, 0);
    struct Case {
        const char* name;
        int32_t got, want;
    };
    // All the calls run while this table is being built; the loop only compares. Without a map the
    // triangle and group searches answer 0, but the search for a mesh index answers -1.
    const Case cases[] = {
        {"ray without map", GLAPINavMesh::FindTriIdxFromRay(env1, 0, a, b, 0), 0},
        {"nearest ray without map", GLAPINavMesh::FindNearestTriIdxFromRay(env1, 0, a, b), 0},
        {"point without map", GLAPINavMesh::FindNearestTriIdxFromPoint(env1, 0, a, 1.0f), 0},
        {"group without map", GLAPINavMesh::FindGroupIndexFromCRC(env1, 0x1234), 0},
        {"CRC -1", GLAPINavMesh::FindNavMeshIndexFromCRC(env1, 0xFFFFFFFFu), -1},
        {"mesh CRC without map", GLAPINavMesh::FindNavMeshIndexFromCRC(env1, 0x1234), -1},
        {"missing package", GLAPINavMesh::FindTriIdxFromRay(0x0FFF0000u, 0, a, b, 0), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.got, c.want);
    }
    EXPECT_EQ(GLAPINavMesh::GetTriCount(env1, 0), 0u);
    EXPECT_EQ(GLAPINavMesh::GetTriangles(env1, 0), nullptr);
    // The package half is kept and the environment half replaced: package 3, environment 2 with
    // neighbour 5 gives package 3, environment 5.
    EXPECT_EQ(GLAPINavMesh::GetNeighborRemoteEnvHandle((3u << 16) | 2u, 5), (3u << 16) | 5u);

    // Both outputs start at 7, so the checks show that a failed search overwrites them with -1
    // instead of leaving them alone.
    EnvironmentHandle where = 7;
    uint32_t mesh = 7;
    // The search across maps reports failure as -1, unlike the searches within one environment
    // above, which answer 0.
    EXPECT_EQ(GLAPINavMesh::FindNavMeshNearestTriIdxFromRay(a, b, where, mesh), -1);
    EXPECT_EQ(where, 0xFFFFFFFFu);
    EXPECT_EQ(mesh, 0xFFFFFFFFu);
    where = mesh = 7;
    EXPECT_EQ(GLAPINavMesh::FindNavMeshNearestTriIdxFromPoint(a, 3.0f, where, mesh), -1);
    EXPECT_EQ(where, 0xFFFFFFFFu);
    EXPECT_EQ(mesh, 0xFFFFFFFFu);
}

}  // namespace
