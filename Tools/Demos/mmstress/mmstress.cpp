// mmstress: eight engine threads allocate and free through heaps 0, 1 and 2 and a pooled class
// while the main thread runs the memory manager's per-frame update; prints the heaps each frame
// and ends with a heap walk. Exit code 0 when every invariant holds.
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "BaseUtils/BUSemaphore.h"
#include "BaseUtils/BUThread.h"
#include "BaseUtils/Containers/BUPool.h"
#include "Engine/Memory/MMMemoryMgr.h"
#include "Engine/Multithread/MTThreadData.h"
#include "Engine/Multithread/MTThreadMgr.h"
#include "Platform/Options.h"
#include "Platform/Os/Log.h"
#include "Platform/Os/Memory.h"

namespace {

// Sizes the threads array, the done semaphore and main's loop that collects one release per
// thread. These must agree, or main would go on before the workers have finished the frame.
constexpr int kThreads = 8;

// A pooled class, as the engine's game objects and messages are.
class StressObj {
    BU_POOLED_CLASS(StressObj, 16)
public:
    // Stamped by the allocating thread and compared before the delete, so a pool slot handed to
    // two threads at once shows up as a foreign owner.
    uint32_t muiOwner = 0;
    uint32_t muiSerial = 0;
    uint8_t mPayload[40] = {};
};
BU_POOLED_CLASS_DEFINE(StressObj, 16);

// Static, because the main thread's TLS slot refers to it for as long as the manager is in use.
MTThreadData sMainThreadData;

struct Block {
    uint8_t* p;
    uint32_t len;
    bool viaNew;  // global operator new[] rather than a named heap
};

// Each worker frees only what it allocated, so its lists and error count need no lock. Main writes
// muiFrame only between frames, before the release of mFrameStart that lets the worker read it.
class StressThread : public BUThread {
public:
    int MainThreadEntryFn() override {
        // A fixed seed that differs per thread: the threads draw different sequences, and each
        // draws the same one on the next run.
        uint32_t seed = 0x9E3779B9u * (muiIndex + 1);
        while (true) {
            mFrameStart.WaitFor(1);
            if (IsQuitRequested()) break;
            RunFrame(seed);
            mpDone->Release();
        }
        // Give everything back before the thread ends.
        for (const Block& b : mBlocks) Release(b);
        for (StressObj* o : mObjects) delete o;
        // Swapping with an empty vector frees the storage as well, which clear() would keep. The
        // threads array in main outlives the final heap checks, so its destructors would return
        // that memory too late.
        std::vector<Block>().swap(mBlocks);
        std::vector<StressObj*>().swap(mObjects);
        return miErrors;
    }

    void RunFrame(uint32_t& seed) {
        auto next = [&seed] {
            seed = seed * 1664525u + 1013904223u;
            // The low 8 bits of this generator repeat every 256 steps, so they are dropped;
            // results stay below 2^24.
            return seed >> 8;
        };
        // Frames of the first phase take more than they give; the second phase drains.
        // The fill phase takes about 1.4 MB of small blocks in all, more than the 1 MB small heap.
        int phase = muiFrame < muiFillFrames ? 0 : 1;
        // The division runs only in the fill phase, where muiFrame < muiFillFrames rules out a
        // zero divisor. With 60 frames there are 30 fill frames: 50 small blocks each, 90
        // allocations in all and 22 frees.
        int smallAllocs = phase == 0 ? int(1500 / muiFillFrames) : 0;
        int allocs = phase == 0 ? 40 + smallAllocs : 10;
        int frees = phase == 0 ? allocs / 4 : 250;
        for (int i = 0; i < allocs; ++i) {
            // The first smallAllocs rounds are forced to the small heap. The others draw 0 to 9:
            // two in ten a pooled object, four a small block, two operator new[], two device
            // memory.
            uint32_t kind = i < smallAllocs ? 2 : next() % 10;
            if (kind < 2) {
                StressObj* o = new StressObj;
                if (!o) continue;
                o->muiOwner = muiIndex;
                o->muiSerial = next();
                mObjects.push_back(o);
                continue;
            }
            Block b{};
            if (kind < 6) {
                b.len = 16 + next() % 241;  // small: the small heaps
                b.p = static_cast<uint8_t*>(gpMemoryMgr->Alloc(b.len, 16, kMemHeap_Small, 0));
            } else if (kind < 8) {
                b.len = 16 + next() % 4000;  // through operator new[] and the thread's heap stack
                b.p = new (std::nothrow) uint8_t[b.len];
                b.viaNew = true;
            } else {
                b.len = 64 + next() % 8192;  // device memory
                b.p = static_cast<uint8_t*>(gpMemoryMgr->Alloc(b.len, 128, kMemHeap_Device, 0));
            }
            // A failed allocation is skipped and does not count as an error.
            if (!b.p) continue;
            // The fill byte is the thread's index, which Release looks for before it frees the
            // block.
            std::memset(b.p, int(muiIndex), b.len);
            mBlocks.push_back(b);
        }
        for (int i = 0; i < frees && !mBlocks.empty(); ++i) {
            size_t k = next() % mBlocks.size();
            Release(mBlocks[k]);
            // The last entry fills the gap, so removal takes constant time; the order of the list
            // does not matter.
            mBlocks[k] = mBlocks.back();
            mBlocks.pop_back();
        }
        for (int i = 0; i < frees / 4 && !mObjects.empty(); ++i) {
            size_t k = next() % mObjects.size();
            if (mObjects[k]->muiOwner != muiIndex) ++miErrors;
            delete mObjects[k];
            mObjects[k] = mObjects.back();
            mObjects.pop_back();
        }
        // With 60 frames muiDrainEnd is 56, so frames 55 to 59 end with nothing held and the
        // manager's updates see empty workers. With 8 frames it is 4, the first drain frame.
        if (phase == 1 && muiFrame + 1 >= muiDrainEnd) {
            for (const Block& b : mBlocks) Release(b);
            for (StressObj* o : mObjects) delete o;
            mBlocks.clear();
            mObjects.clear();
        }
    }

    // Checks the contents first, since the memory may not be read once freed. It samples every
    // 61st byte (0, 61, 122, 183 and 244 of a 256-byte block) and counts at most one error per
    // block.
    void Release(const Block& b) {
        for (uint32_t i = 0; i < b.len; i += 61) {
            if (b.p[i] != uint8_t(muiIndex)) {
                ++miErrors;
                break;
            }
        }
        if (b.viaNew) delete[] b.p;
        else gpMemoryMgr->Free(b.p);
    }

    uint32_t muiIndex = 0;
    uint32_t muiFrame = 0;
    uint32_t muiFillFrames = 0;
    uint32_t muiDrainEnd = 0;
    BUSemaphore mFrameStart{0, 1};
    BUSemaphore* mpDone = nullptr;
    std::vector<Block> mBlocks;
    std::vector<StressObj*> mObjects;
    int miErrors = 0;
};

// Called while the workers wait between frames, so the numbers on a line belong together. An
// asterisk marks that a chained heap is current.
void PrintFrame(uint32_t frame, MMMemoryMgr* m) {
    MMHeapStats h0 = m->GetHeapStats(0), h1 = m->GetHeapStats(1), h2 = m->GetHeapStats(2), chain;
    uint32_t chained = m->GetChainedHeapCount(&chain);
    std::printf("frame %3u  heap0 %9u/%9u  heap1 %7u/%7u  heap2 %8u/%8u  small heaps %2u (%7u used)%s  pool %4u\n", frame,
                h0.uiUsed, h0.uiPeak, h1.uiUsed, h1.uiPeak, h2.uiUsed, h2.uiPeak, chained, chain.uiUsed,
                m->IsChainedHeapCurrent() ? " *" : "  ", StressObj::sPool.GetObjectsInUse());
}

}  // namespace

int main(int argc, char** argv) {
    platform::Options options;
    const int status = platform::ParseProgramOptions(
        "mmstress", "mmstress [--frames N] [--log CHANNELS]",
        "Runs eight engine threads over every heap while the main thread updates the memory manager each\n"
        "frame (default 60 frames, at least 8), then walks the heaps; exit status 0 when all holds.\n",
        argc, argv, platform::kOpt_Frames | platform::kOpt_Log, &options);
    if (status >= 0) return status;
    if (!options.logChannels.empty()) platform::LogEnableList(options.logChannels.c_str());
    uint32_t frames = options.frames ? options.frames : 60;
    // At least 8 frames keep the fill phase at 4 or more and stop frames - 4 below from wrapping
    // around.
    if (frames < 8) frames = 8;

    // Start-up as the engine does it: the main thread's record, then the manager.
    BUThreadDataMgrImp::SetTlsValue(&sMainThreadData);
    platform::SetAppMemorySize(96u * 1024u * 1024u);
    MMMemoryMgr* m = MMMemoryMgr::StartUp();
    if (!m) {
        std::fprintf(stderr, "mmstress: memory manager start-up failed\n");
        return 1;
    }
    m->InitMemThreadData();
    m->ForceActive();
    m->PostInitHeap();
    // Has to precede the Create calls, which add this extra size to their stack.
    BUThreadBC::SetExtraStackSize(BUThreadBC::kThreadDataStackSize);
    StressObj::sPool.StaticInit(64, 64);

    uint32_t fill = frames / 2;
    uint32_t drainEnd = frames - 4;  // the last frames run with nothing held
    BUSemaphore done(0, kThreads);
    StressThread threads[kThreads];
    for (int i = 0; i < kThreads; ++i) {
        char name[32];
        std::snprintf(name, sizeof(name), "MMStress %d", i);
        threads[i].muiIndex = uint32_t(i);
        threads[i].muiFillFrames = fill;
        threads[i].muiDrainEnd = drainEnd;
        threads[i].mpDone = &done;
        threads[i].Create(16, 0x8000 + BUThreadBC::GetExtraStackSize(), name);
    }

    uint32_t maxChained = 0;
    bool retired = false;
    for (uint32_t f = 0; f < frames; ++f) {
        for (StressThread& t : threads) {
            t.muiFrame = f;
            t.mFrameStart.Release();
        }
        // All workers have to report before the update, so it runs on heaps at rest.
        for (int i = 0; i < kThreads; ++i) done.WaitFor(1);
        m->Update();
        uint32_t chained = m->GetChainedHeapCount();
        if (chained > maxChained) maxChained = chained;
        // Latches once the count falls back to zero after having been above it: counts of 0, 2, 1,
        // 0 set it on the fourth frame.
        if (maxChained > 0 && chained == 0) retired = true;
        PrintFrame(f, m);
    }
    int errors = 0;
    for (StressThread& t : threads) {
        // The quit request goes first; a worker woken without it would run another frame.
        t.RequestQuit();
        t.mFrameStart.Release();
        t.JoinThread();
        errors += t.GetResult();
    }
    // The sanitizer build's freed blocks wait in the quarantine: they go back to their heaps now.
    m->GetQuarantine().Drain();
    m->Update();
    m->Update();
    // Counts again, for small heaps that could only empty after the threads had ended and the
    // quarantine was drained.
    if (m->GetChainedHeapCount() == 0 && maxChained > 0) retired = true;

    const char* problem = "";
    bool valid = m->Validate(&problem);
    std::printf("heap walk: %s%s\n", valid ? "ok" : "FAILED: ", valid ? "" : problem);
    std::printf("small heaps: at most %u chained, %s\n", maxChained, retired ? "all retired" : "NOT retired");
    std::printf("content errors: %d\n", errors);
    // A run that never chained a small heap fails too, because it did not exercise that path.
    // Heaps 1 and 2 must be back at exactly 256 used and the pool at no objects, so a leak fails
    // the run even when the walk is ok.
    bool ok = valid && errors == 0 && maxChained > 0 && retired && m->GetHeapStats(1).uiUsed == 256u &&
              m->GetHeapStats(2).uiUsed == 256u && StressObj::sPool.GetObjectsInUse() == 0;
    std::printf("mmstress: %s\n", ok ? "ok" : "FAILED");
    return ok ? 0 : 1;
}
