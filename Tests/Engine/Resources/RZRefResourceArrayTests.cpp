// Reference graphs: loading and releasing through references, cycles released as a whole,
// cycles held from outside, references kept inline, and graphs beyond the traversal's scratch.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Engine/Resources/RZRefResourceArray.h"
#include "Engine/Resources/RZResourceMgr.h"
#include "Support/ChunkBytes.h"
#include "Support/FakeGeometry.h"
#include "Support/PackageTestEnv.h"
#include "Tools/Lib/PakWriter/PakWriter.h"

namespace {

using testsupport::ChunkBytes;

// Resources 0..n-1 of CRCs 0x1000 + i whose reference lists follow `edges` (from, to).
class Graph {
public:
    // Works in three passes: create the nodes, give each its reference list, then resolve. An edge
    // may point forward, as in {0, 1}, or back, as in {1, 0}, and resolving looks its target up by
    // CRC, so every node has to exist by then.
    Graph(uint32_t n, const std::vector<std::pair<uint32_t, uint32_t>>& edges) {
        // Requests stay queued in the loader (the fakes have no package to read from).
        gpResourceMgrPtr->GetDiscardableLoader().Stop();
        for (uint32_t i = 0; i < n; ++i) mNodes.push_back(new test::FakeGeometry(Crc(i)));
        for (uint32_t i = 0; i < n; ++i) {
            tools::PakWriter w;
            w.Begin(5020, 1);
            // Writes one type and CRC pair per outgoing edge of node i, in the order of the edge
            // list. A node without outgoing edges still gets a chunk, with an empty payload.
            for (const auto& e : edges) {
                if (e.first != i) continue;
                w.U32(kRes_Geometry);
                w.U32(Crc(e.second));
            }
            w.End();
            ChunkBytes bytes(w.Data());
            EXPECT_TRUE(mNodes[i]->LoadRefResourceArray(bytes.Chunk(), bytes.Stream()));
        }
        for (test::FakeGeometry* r : mNodes) r->ResolveCRC(0);
    }
    ~Graph() {
        // Drops the resolved references first, because they hold counts on other nodes, and in a
        // cycle some of those would already be deleted. The queues are cleared before the deletes
        // too, as requests left there name nodes.
        for (test::FakeGeometry* r : mNodes) r->UnresolveCRC();
        gpResourceMgrPtr->GetDiscardableLoader().ClearQueues();
        for (test::FakeGeometry* r : mNodes) {
            gpResourceMgrPtr->HashRemove(r);
            delete r;
        }
    }
    static uint32_t Crc(uint32_t i) { return 0x1000 + i; }
    test::FakeGeometry* operator[](uint32_t i) { return mNodes[i]; }
    // The count covers outside requests and those passed on by other nodes' references, so node 0
    // of a loaded two-node cycle has 2: one from the test and one from node 1.
    int16_t Count(uint32_t i) { return mNodes[i]->GetRefArray().GetLoadRequestCount(); }
    bool Load(uint32_t i) {
        RZRefResource r = RZRefResource::ForResource(mNodes[i]);
        return RZRefResourceArray::RequestLoadImmediate(r, kResPriority_Normal);
    }
    void Unload(uint32_t i) {
        RZRefResource r = RZRefResource::ForResource(mNodes[i]);
        RZRefResourceArray::RequestUnloadImmediate(r);
    }
    uint32_t Size() const { return uint32_t(mNodes.size()); }

private:
    std::vector<test::FakeGeometry*> mNodes;
};

TEST(RZRefResourceArray, CyclesLoadTogetherAndReleaseTogether) {
    struct Case {
        const char* name;
        uint32_t nodes;
        std::vector<std::pair<uint32_t, uint32_t>> edges;
        std::vector<uint32_t> loads;     // outside requests, in order
        std::vector<uint32_t> unloads;   // outside releases, in order
        std::vector<int16_t> countsLoaded;
        std::vector<int16_t> countsAfter;
    };
    // The expected counts follow from an array passing a request on only when it gets its first.
    // In the last case node 0 has two outside requests and one from node 1, giving 3, while node 1
    // stays at 1. In the case held from outside, releasing node 0 leaves it the 1 from node 1,
    // which keeps 2: its own outside request and the one from node 0.
    const Case cases[] = {
        {"two resources referencing each other", 2, {{0, 1}, {1, 0}}, {0}, {0}, {2, 1}, {0, 0}},
        {"a ring of three", 3, {{0, 1}, {1, 2}, {2, 0}}, {0}, {0}, {2, 1, 1}, {0, 0, 0}},
        {"a chain without cycle", 3, {{0, 1}, {1, 2}}, {0}, {0}, {1, 1, 1}, {0, 0, 0}},
        {"a cycle also held from outside keeps loaded", 2, {{0, 1}, {1, 0}}, {0, 1}, {0}, {2, 2}, {1, 2}},
        {"both outside requests released", 2, {{0, 1}, {1, 0}}, {0, 1}, {0, 1}, {2, 2}, {0, 0}},
        {"a cycle below a leaf user", 3, {{0, 1}, {1, 2}, {2, 1}}, {0}, {0}, {1, 2, 1}, {0, 0, 0}},
        {"the same resource requested twice", 2, {{0, 1}, {1, 0}}, {0, 0}, {0, 0}, {3, 1}, {0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Declared before the graph so that it is destroyed after it: the graph's destructor still
        // uses gpResourceMgrPtr.
        test::PackageTestEnv env(false);
        Graph g(c.nodes, c.edges);
        for (uint32_t i : c.loads) g.Load(i);
        for (uint32_t i = 0; i < c.nodes; ++i) EXPECT_EQ(g.Count(i), c.countsLoaded[i]) << "node " << i;
        for (uint32_t i : c.unloads) g.Unload(i);
        for (uint32_t i = 0; i < c.nodes; ++i) EXPECT_EQ(g.Count(i), c.countsAfter[i]) << "node " << i;
        for (uint32_t i = 0; i < c.nodes; ++i) {
            EXPECT_EQ(g[i]->GetRefArray().GetArrayFlags() & 0x7, 0) << "no traversal flag left on " << i;
        }
    }
}

TEST(RZRefResourceArray, LoadedCheckFollowsReferencesThatHoldRequests) {
    test::PackageTestEnv env(false);
    Graph g(2, {{0, 1}, {1, 0}});
    RZRefResource r = RZRefResource::ForResource(g[0]);
    EXPECT_FALSE(RZRefResourceArray::IsSubResourcesLoaded(r)) << "no request held";
    g.Load(0);
    EXPECT_FALSE(RZRefResourceArray::IsSubResourcesLoaded(r)) << "no data yet";
    // The loader is stopped, so the test itself sets the flags that stand for arrived data. Both
    // nodes need them, because the check on node 0 also looks at node 1.
    for (uint32_t i = 0; i < 2; ++i) g[i]->SetFlags(RZResource::kFlag_Loaded | RZResource::kFlag_DataPresent);
    EXPECT_TRUE(RZRefResourceArray::IsSubResourcesLoaded(r));
    // Node 0 keeps both flags here, so a false result can only come from following its reference
    // to node 1.
    g[1]->ClearFlags(RZResource::kFlag_Loaded);
    EXPECT_FALSE(RZRefResourceArray::IsSubResourcesLoaded(r)) << "a referenced resource lost its data";
    g.Unload(0);
}

TEST(RZRefResourceArray, ReferencesInlineSelfAndResolveAgain) {
    test::PackageTestEnv env(false);
    struct Case {
        const char* name;
        uint32_t records;
        bool inlineStorage;
    };
    const Case cases[] = {{"none", 0, true}, {"one", 1, true}, {"two", 2, true}, {"three", 3, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::FakeGeometry owner(0x77);
        test::FakeGeometry other(0x78);
        tools::PakWriter w;
        w.Begin(5020, 1);
        // The payload holds only these 8-byte pairs and no count, so the array has to take its
        // count from the length: 24 bytes give 3 records.
        for (uint32_t i = 0; i < c.records; ++i) {
            w.U32(kRes_Geometry);
            w.U32(i == 0 ? 0x77u : 0x78u);  // the first names the owner itself
        }
        w.End();
        ChunkBytes bytes(w.Data());
        ASSERT_TRUE(owner.LoadRefResourceArray(bytes.Chunk(), bytes.Stream()));
        RZRefResourceArray& a = owner.GetRefArray();
        EXPECT_EQ(a.GetCount(), c.records);
        EXPECT_EQ(a.IsInline(), c.inlineStorage);
        if (c.records > 0) {
            EXPECT_EQ(a.Get(0).uiCRC, 0xFFFFFFFFu) << "a reference to the owner names nothing";
        }
        owner.ResolveCRC(0);
        if (c.records > 1) {
            EXPECT_EQ(a.Get(1).pTarget, &other);
            // The records after the first all name 0x78 and each holds its own count, so three
            // records give 2.
            EXPECT_EQ(other.GetRefCount(), int(c.records - 1));
            owner.UnresolveCRC();
            EXPECT_EQ(a.Get(1).pTarget, nullptr);
            EXPECT_EQ(other.GetRefCount(), 0);
            owner.ResolveCRC(0);
            EXPECT_EQ(a.Get(1).pTarget, &other) << "the CRC was kept: resolving again finds the target";
        }
        // Gives back the counts of the last resolve before the two stack objects leave the hash
        // and go out of scope.
        owner.UnresolveCRC();
        gpResourceMgrPtr->HashRemove(&owner);
        gpResourceMgrPtr->HashRemove(&other);
    }
}

TEST(RZRefResourceArray, GraphBeyondTheScratchIsKeptLoadedAndReported) {
    // A hub referencing 1,100 resources that each reference it back: releasing the hub would
    // need a circular set of 1,101 arrays, more than the examination can hold.
    test::PackageTestEnv env(false);
    constexpr uint32_t kSpokes = 1100;
    std::vector<std::pair<uint32_t, uint32_t>> edges;
    for (uint32_t i = 1; i <= kSpokes; ++i) {
        edges.push_back({0, i});
        edges.push_back({i, 0});
    }
    Graph g(kSpokes + 1, edges);
    g.Load(0);
    // One outside request plus one from each of the 1,100 spokes gives 1,101.
    EXPECT_EQ(g.Count(0), int16_t(kSpokes + 1));
    // The counter is static and may already be above zero from other graphs, so the test compares
    // against a reading taken just before the release.
    const uint32_t before = RZRefResourceArray::GetScratchOverflowCount();
    g.Unload(0);
    EXPECT_GT(RZRefResourceArray::GetScratchOverflowCount(), before) << "reported";
    // Only the outside request is gone. The 1,100 requests from the spokes remain, since the
    // circular set could not be examined as a whole.
    EXPECT_EQ(g.Count(0), int16_t(kSpokes)) << "kept loaded";
    for (uint32_t i = 1; i <= kSpokes; ++i) ASSERT_EQ(g.Count(i), 1) << "spoke " << i << " kept loaded";
    for (uint32_t i = 0; i <= kSpokes; ++i) ASSERT_EQ(g[i]->GetRefArray().GetArrayFlags() & 0x17, 0);
}

TEST(RZRefResourceArray, ChainDeeperThanTheStackStaysBalanced) {
    // A chain of 80: requests stop at 64 arrays (reported); the release gives back exactly what
    // was taken.
    test::PackageTestEnv env(false);
    std::vector<std::pair<uint32_t, uint32_t>> edges;
    for (uint32_t i = 0; i + 1 < 80; ++i) edges.push_back({i, i + 1});
    Graph g(80, edges);
    const uint32_t before = RZRefResourceArray::GetScratchOverflowCount();
    g.Load(0);
    EXPECT_GT(RZRefResourceArray::GetScratchOverflowCount(), before);
    // Nodes 0 to 63 are the 64 arrays reached, so node 64 is the first without a request.
    EXPECT_EQ(g.Count(63), 1);
    EXPECT_EQ(g.Count(64), 0);
    g.Unload(0);
    // Nodes 64 to 79 have to stay at 0 as well: a release that went further down than the request
    // did would take them below zero.
    for (uint32_t i = 0; i < 80; ++i) ASSERT_EQ(g.Count(i), 0) << i;
}

TEST(RZRefResourceArray, QueuedRequestsWaitWhileSignalsAreHeld) {
    test::PackageTestEnv env(false);
    Graph g(2, {{0, 1}, {1, 0}});
    RZRefResourceProcessRequestThread& t = gpResourceMgrPtr->GetRefResRequestThread();
    // Has to come before the request, or the thread could process it before the reference count is
    // read.
    t.HoldSignals();
    RZRefResource r = RZRefResource::ForResource(g[0]);
    EXPECT_TRUE(RZRefResourceArray::RequestLoad(r, kResPriority_Normal)) << "no request before";
    EXPECT_EQ(g[0]->GetRefCount(), 2) << "the queued request holds its target (plus the cycle's count)";
    t.Stop();  // runs what is left on this thread
    t.ReleaseSignals();
    EXPECT_EQ(g.Count(0), 2);
    EXPECT_EQ(g.Count(1), 1);
    RZRefResourceArray::RequestUnloadImmediate(r);
    EXPECT_EQ(g.Count(0), 0);
    EXPECT_EQ(g.Count(1), 0);
}

}  // namespace
