// Volume-tree insert, remove and box queries: BUDynBoundingVolumeTree side by side with
// Bullet's btDbvt and with a brute-force scan, over the same boxes and queries.
#include <benchmark/benchmark.h>

#include <BulletCollision/BroadphaseCollision/btDbvt.h>

#include <cstdint>
#include <vector>

#include "BaseUtils/Containers/BUDynBoundingVolumeTree.h"

namespace {

// Compares two dynamic box trees and a plain scan on identical generated data. A Scenario owns the
// pieces and query boxes; the trees store pointers to its pieces, and each piece keeps the leaf
// handle that a later removal needs. The build benchmarks time filling and emptying a tree, the
// query ones fill it beforehand and time only lookups, and the last pair times replacing one piece
// in a full tree. BUDbvtNodePool::StaticInit runs before a BUDynBoundingVolumeTree is created.
struct Piece {
    BUAABB box;
    BUDbvtNode<Piece>* leaf = nullptr;
    btDbvtNode* btLeaf = nullptr;
};

// The scenario: n boxes of 0.5 to 10 units in a 250-unit world, and 1024 query boxes of
// about 20 units. A fixed generator, so every run sees the same data.
struct Scenario {
    std::vector<Piece> pieces;
    std::vector<BUAABB> queries;
    explicit Scenario(size_t n) {
        uint32_t seed = 0x12345678u;
        auto next = [&seed] {
            seed = seed * 1664525u + 1013904223u;
            // Keeps the upper 24 bits, which a float holds exactly, so the result is at least 0
            // and stays below 1.
            return float(seed >> 8) / float(1u << 24);
        };
        auto box = [&](float half) {
            const BUVector3 c(next() * 250, next() * 250, next() * 250);
            // These are half extents: box(5) gives sides from 0.5 up to just under 10.5 units,
            // box(10) up to just under 20.5.
            const BUVector3 h(0.25f + next() * half, 0.25f + next() * half, 0.25f + next() * half);
            return BUAABB(c - h, c + h);
        };
        // Sized once and not grown afterwards, because the trees hold the addresses of these
        // elements.
        pieces.resize(n);
        for (Piece& p : pieces) p.box = box(5);
        for (int i = 0; i < 1024; ++i) queries.push_back(box(10));
    }
};

btDbvtVolume Volume(const BUAABB& b) {
    return btDbvtVolume::FromMM(btVector3(b.min.x, b.min.y, b.min.z), btVector3(b.max.x, b.max.y, b.max.z));
}

struct Counter : BUDynCollideCallback<Piece> {
    int Process(const BUDbvtNode<Piece>*) override {
        ++hits;
        return 1;
    }
    uint64_t hits = 0;
};

struct BtCounter : btDbvt::ICollide {
    void Process(const btDbvtNode*) override { ++hits; }
    uint64_t hits = 0;
};

// Strict comparisons make touching boxes overlap: a maximum of 3 against a minimum of 3 counts as
// a hit, as in Bullet's own test.
bool Overlaps(const BUAABB& a, const BUAABB& b) {
    return !(a.min.x > b.max.x || a.max.x < b.min.x || a.min.y > b.max.y || a.max.y < b.min.y || a.min.z > b.max.z ||
             a.max.z < b.min.z);
}

void BM_Ours_Build(benchmark::State& state) {
    BUDbvtNodePool::StaticInit();
    Scenario s(size_t(state.range(0)));
    for (auto _ : state) {
        BUDynBoundingVolumeTree<Piece> tree;
        for (Piece& p : s.pieces) p.leaf = tree.Insert(&p, p.box);
        // Emptying the tree is part of the timed work, so an item here is one insert plus one
        // remove.
        for (Piece& p : s.pieces) tree.Remove(p.leaf);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0));
}

void BM_Bullet_Build(benchmark::State& state) {
    Scenario s(size_t(state.range(0)));
    for (auto _ : state) {
        btDbvt tree;
        for (Piece& p : s.pieces) p.btLeaf = tree.insert(Volume(p.box), &p);
        for (Piece& p : s.pieces) tree.remove(p.btLeaf);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0));
}

void BM_Ours_Query(benchmark::State& state) {
    BUDbvtNodePool::StaticInit();
    Scenario s(size_t(state.range(0)));
    BUDynBoundingVolumeTree<Piece> tree;
    for (Piece& p : s.pieces) p.leaf = tree.Insert(&p, p.box);
    Counter c;
    size_t i = 0;
    // There are 1024 queries, so the mask wraps the index: after 1023 comes 0 again.
    for (auto _ : state) tree.Collide(s.queries[i++ & 1023], c);
    benchmark::DoNotOptimize(c.hits);
    // The average hits per query are reported by all three query benchmarks, which lets their
    // results be checked against each other as well as their speed.
    state.counters["hits/query"] = double(c.hits) / double(state.iterations());
    for (Piece& p : s.pieces) tree.Remove(p.leaf);
}

void BM_Bullet_Query(benchmark::State& state) {
    Scenario s(size_t(state.range(0)));
    btDbvt tree;
    // Not removed by hand at the end: btDbvt's destructor frees its nodes.
    for (Piece& p : s.pieces) p.btLeaf = tree.insert(Volume(p.box), &p);
    std::vector<btDbvtVolume> volumes;
    // Converted ahead of the loop, so that the change of box type is not timed.
    for (const BUAABB& q : s.queries) volumes.push_back(Volume(q));
    BtCounter c;
    size_t i = 0;
    for (auto _ : state) tree.collideTV(tree.m_root, volumes[i++ & 1023], c);
    benchmark::DoNotOptimize(c.hits);
    state.counters["hits/query"] = double(c.hits) / double(state.iterations());
}

void BM_BruteForce_Query(benchmark::State& state) {
    Scenario s(size_t(state.range(0)));
    uint64_t hits = 0;
    size_t i = 0;
    for (auto _ : state) {
        const BUAABB& q = s.queries[i++ & 1023];
        // The bool adds 0 or 1, so every piece is tested, with no early exit.
        for (const Piece& p : s.pieces) hits += Overlaps(p.box, q);
    }
    benchmark::DoNotOptimize(hits);
    state.counters["hits/query"] = double(hits) / double(state.iterations());
}

// One remove and one insert per iteration: a piece unloads and another loads elsewhere.
void BM_Ours_RemoveInsert(benchmark::State& state) {
    BUDbvtNodePool::StaticInit();
    Scenario s(size_t(state.range(0)));
    BUDynBoundingVolumeTree<Piece> tree;
    for (Piece& p : s.pieces) p.leaf = tree.Insert(&p, p.box);
    size_t i = 0;
    for (auto _ : state) {
        // 7919 shares no factor with 1000 or 10000, so every piece is replaced once before one
        // comes round again. With 1000 pieces the order starts 0, 919, 838.
        Piece& p = s.pieces[(i * 7919) % s.pieces.size()];
        tree.Remove(p.leaf);
        // The new handle must replace the old one, whose leaf has just been removed. The piece
        // goes in with a query box while p.box stays as it was, so the tree gradually fills with
        // the larger query boxes.
        p.leaf = tree.Insert(&p, s.queries[i & 1023]);
        ++i;
    }
    for (Piece& p : s.pieces) tree.Remove(p.leaf);
}

void BM_Bullet_RemoveInsert(benchmark::State& state) {
    Scenario s(size_t(state.range(0)));
    btDbvt tree;
    for (Piece& p : s.pieces) p.btLeaf = tree.insert(Volume(p.box), &p);
    std::vector<btDbvtVolume> volumes;
    for (const BUAABB& q : s.queries) volumes.push_back(Volume(q));
    size_t i = 0;
    for (auto _ : state) {
        Piece& p = s.pieces[(i * 7919) % s.pieces.size()];
        tree.remove(p.btLeaf);
        // Takes the same piece and box sequence as the benchmark above, so both trees go through
        // the same changes.
        p.btLeaf = tree.insert(volumes[i & 1023], &p);
        ++i;
    }
}

// Arg is the number of pieces, read back through state.range(0).
BENCHMARK(BM_Ours_Build)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Bullet_Build)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Ours_Query)->Arg(1000)->Arg(10000);
BENCHMARK(BM_Bullet_Query)->Arg(1000)->Arg(10000);
BENCHMARK(BM_BruteForce_Query)->Arg(1000)->Arg(10000);
BENCHMARK(BM_Ours_RemoveInsert)->Arg(1000)->Arg(10000);
BENCHMARK(BM_Bullet_RemoveInsert)->Arg(1000)->Arg(10000);

}  // namespace
