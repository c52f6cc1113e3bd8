// defragdemo: fragments a defragmentable heap (kind 3) and shows its holes closing over
// successive memory-manager updates, one listener line per move.
//   defragdemo [--blocks N] [--seed S] [--updates N] [--wait FRAMES]
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Engine/Memory/MMDefragHeap.h"
#include "Engine/Memory/MMMemoryMgr.h"
#include "Tools/Lib/ToolSupport/ToolHelp.h"

namespace {

// Fills a small defragmentable heap with patterned blocks, frees half of them and steps the memory
// manager until the holes stop closing. Each block is its own move listener: it compares old and
// new bytes during a move and bumps a move counter shared through a pointer. The main loop uses
// that counter and the heap walk to decide what to print and when to stop. The manager must know
// the heap before any block is allocated, and the blocks are freed before the heap is taken off it
// again.
constexpr uint32_t kHeapSize = 32 * 1024;
constexpr uint32_t kMapCells = 64;  // '#' a full cell, '+' partly used, '.' free

struct Block : MMDefragListener {
    uint32_t id = 0;
    uint32_t len = 0;
    MMDefrag handle;
    uint8_t* heapStart = nullptr;
    int* moves = nullptr;
    bool intact = true;

    // The pattern depends on id and position, so bytes shifted within a block or taken from
    // another one show up in Check. Block 9 starts with 279 mod 256 = 23, then 24, 25 and so on.
    void Fill() {
        uint8_t* p = static_cast<uint8_t*>(handle.GetData());
        for (uint32_t i = 0; i < len; ++i) p[i] = uint8_t(id * 31 + i);
    }
    bool Check() const {
        const uint8_t* p = static_cast<const uint8_t*>(handle.GetData());
        for (uint32_t i = 0; i < len; ++i) {
            if (p[i] != uint8_t(id * 31 + i)) return false;
        }
        return true;
    }
    void DataMoved(MMDefragDataMoved& info) override {
        // Both pointers are read here, so old and new copies must still hold the data during the
        // callback. The comparison covers the len bytes that Fill wrote, not uiSize.
        const bool same = std::memcmp(info.pNew, info.pOld, len) == 0;
        intact = intact && same;
        ++*moves;
        // Offsets are relative to the heap start, so a negative one, or one of kHeapSize and
        // above, is an address outside the heap.
        const long from = long(static_cast<uint8_t*>(info.pOld) - heapStart);
        const long to = long(static_cast<uint8_t*>(info.pNew) - heapStart);
        std::printf("  block %3u (%4u bytes) moved %6ld -> %6ld%s, wait %u, bytes %s\n", id, info.uiSize, from, to,
                    (to < 0 || to >= long(kHeapSize)) ? " (temporary outside)" : "", info.uiFramesToWait,
                    same ? "intact" : "DIFFER");
    }
};

std::string Map(const MMDefragHeap& heap, const std::vector<std::unique_ptr<Block>>& blocks) {
    const uint32_t cell = heap.GetSize() / kMapCells;
    std::vector<uint32_t> used(kMapCells, 0);
    for (const auto& b : blocks) {
        // Freed blocks have no data and a block may sit in a fallback heap; neither has a place in
        // the map.
        if (!b->handle.GetData() || !heap.Contains(b->handle.GetData())) continue;
        const uint32_t start = uint32_t(static_cast<uint8_t*>(b->handle.GetData()) - heap.GetStart());
        // Counting byte by byte splits a block over its cells: with 512-byte cells, 100 bytes at
        // offset 500 give 12 to cell 0 and 88 to cell 1.
        for (uint32_t byte = start; byte < start + b->len; ++byte) {
            if (byte / cell < kMapCells) ++used[byte / cell];
        }
    }
    std::string m(kMapCells, '.');
    // Seven eighths is enough for '#', which is 448 of 512 bytes, so small gaps between blocks do
    // not make a cell look partly used.
    for (uint32_t c = 0; c < kMapCells; ++c) m[c] = used[c] >= cell * 7 / 8 ? '#' : used[c] ? '+' : '.';
    return m;
}

constexpr char kUsage[] =
    "usage: defragdemo [--blocks N] [--seed S] [--updates N] [--wait FRAMES]\n"
    "  fills a defragmentable heap with N blocks (default 80, sizes from seed S), frees every other\n"
    "  one and runs N updates (default 400) closing the holes, blocks waiting FRAMES before moving\n";

}  // namespace

int main(int argc, char** argv) {
    if (tools::AnswerHelp(argc, argv, kUsage)) return 0;
    uint32_t count = 80, seed = 3380, updates = 400, wait = 0;
    for (int i = 1; i < argc; ++i) {
        const bool more = i + 1 < argc;
        struct Number {
            const char* option;
            const char* what;
            uint32_t* value;
        } const numbers[] = {{"--blocks", "block count", &count}, {"--seed", "seed", &seed},
                             {"--updates", "update count", &updates}, {"--wait", "wait", &wait}};
        const Number* n = nullptr;
        for (const Number& c : numbers) {
            if (std::strcmp(argv[i], c.option) == 0) n = &c;
        }
        // An unknown option and a known one without a value after it are both refused.
        if (!n || !more) return tools::RefuseUsage(kUsage);
        if (!tools::ReadNumberOption("defragdemo", n->what, argv[++i], 0, n->value)) return 2;
    }
    static uint8_t arena[kHeapSize + 64];
    // A manager over memory of our own serves the fallback heap of the temporaries.
    static std::vector<uint8_t> appMemory(4 * 1024 * 1024);
    static MMMemoryMgr mgr;
    mgr.Init(appMemory.data(), uint32_t(appMemory.size()));
    uint8_t* regions[1] = {appMemory.data()};
    uint32_t sizes[1] = {uint32_t(appMemory.size())};
    const uint32_t table[5] = {0, 0, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
    mgr.InitHeaps(regions, sizes, table);
    MMDefragHeap heap(kMemHeap_Spare);
    if (!heap.Init(arena, kHeapSize, &mgr)) return 1;
    // Deferred copies are carried out by RunCopyWorker, which the update loop must therefore call.
    heap.SetCopyMode(MMDefragHeap::kCopy_Deferred);
    mgr.SetDefragHeap(kMemHeap_Spare, &heap);

    int moves = 0;
    std::vector<std::unique_ptr<Block>> blocks;
    uint32_t r = seed;
    for (uint32_t i = 0; i < count; ++i) {
        // The product wraps at 32 bits, so a seed gives the same heap on each run. Seed 3380
        // yields 1849927517 first: its upper half 28227 gives 32 + 387 = 419 bytes, and bits 8 and
        // 9 are both set, which asks for alignment 64.
        r = r * 1103515245u + 12345u;
        auto b = std::make_unique<Block>();
        b->id = i;
        b->len = 32 + (r >> 16) % 480;
        b->heapStart = heap.GetStart();
        b->moves = &moves;
        // The heap calls back through this raw pointer, so the block lives behind a unique_ptr and
        // keeps its address when the vector grows.
        b->handle.SetListener(b.get());
        b->handle.SetFramesToWait(wait);
        b->handle.SetFallbacks(kMemHeap_Auto, MMDefrag::kNoHeap);
        if (!b->handle.Alloc(b->len, kMemHeap_Spare, (r & 0x300) == 0x300 ? 64 : 16, &mgr)) break;
        // With a fallback set, an allocation can succeed outside the heap; that means the heap is
        // full and filling ends.
        if (!heap.Contains(b->handle.GetData())) break;
        b->Fill();
        blocks.push_back(std::move(b));
    }
    // Free every other block and the tail room stays: a fragmented heap.
    for (size_t i = 0; i < blocks.size(); i += 2) blocks[i]->handle.Free();
    MMDefragWalk w = heap.Validate();
    std::printf("defragmentable heap: %u bytes, %zu blocks allocated, every other one freed\n", kHeapSize, blocks.size());
    std::printf("update    0: %3u holes, %6u bytes free, largest %6u  %s\n", w.uiFreeBlocks, w.uiFreeBytes,
                w.uiLargestFree, Map(heap, blocks).c_str());
    uint32_t lastHoles = w.uiFreeBlocks;
    int idle = 0;
    for (uint32_t u = 1; u <= updates && idle < 4; ++u) {
        const int before = moves;
        mgr.Update();            // step 3 runs the heap's per-frame step
        heap.RunCopyWorker();    // the copy worker's share of the frame
        w = heap.Validate();
        if (!w.bValid) {
            std::printf("heap walk failed: %s\n", w.szProblem);
            return 1;
        }
        if (moves != before || w.uiFreeBlocks != lastHoles) {
            std::printf("update %4u: %3u holes, %6u bytes free, largest %6u  %s\n", u, w.uiFreeBlocks, w.uiFreeBytes,
                        w.uiLargestFree, Map(heap, blocks).c_str());
        }
        // Four updates in a row without a move and with the mover idle end the run early; a move
        // or another state restarts the count.
        idle = (moves == before && heap.GetMoveState() == MMDefragHeap::kMove_Idle) ? idle + 1 : 0;
        lastHoles = w.uiFreeBlocks;
    }
    bool intact = true;
    for (const auto& b : blocks) {
        if (b->handle.GetData()) intact = intact && b->intact && b->Check();
    }
    std::printf("%d moves, %llu bytes copied, %u holes left, every block %s\n", moves,
                (unsigned long long)heap.GetBytesMoved(), w.uiFreeBlocks, intact ? "intact" : "CORRUPT");
    for (auto& b : blocks) b->handle.Free();
    // The manager is static and outlives the local heap, so it must not keep the pointer.
    mgr.SetDefragHeap(kMemHeap_Spare, nullptr);
    return intact ? 0 : 1;
}
