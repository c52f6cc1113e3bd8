// Resource manager: reading libraries of 1,000, 10,000 and 65,536 entries (the time per entry
// should not grow with the count), and (CRC, type) lookups per second beside std::unordered_map
// keyed by the pair.
#include <benchmark/benchmark.h>

#include <unordered_map>
#include <vector>

#include "BaseUtils/Stream/BUMemStream.h"
#include "Engine/Loading/LDChunk.h"
#include "Engine/Memory/MMMemoryMgr.h"
#include "Engine/Package/PKPackageMgr.h"
#include "Engine/Resources/RZResourceMgr.h"
#include "Tools/Lib/PakFixtures/PakFixtures.h"

namespace {

constexpr uint32_t kEntries = 10000;

std::vector<uint8_t> MakeLibrary(uint32_t count) {
    std::vector<tools::PakResource> entries;
    entries.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        tools::PakResource r;
        r.name = "Resource" + std::to_string(i);
        r.body = tools::LogicCodeBody(r.name);
        entries.push_back(r);
    }
    tools::PakWriter w;
    tools::WriteLibrary(w, 8, entries);
    return w.Data();
}

constexpr uint32_t kLargestLibrary = 65536;

const std::vector<uint8_t>& LibraryBytes(uint32_t count) {
    static const std::vector<uint8_t> small = MakeLibrary(1000);
    static const std::vector<uint8_t> medium = MakeLibrary(kEntries);
    static const std::vector<uint8_t> large = MakeLibrary(kLargestLibrary);
    return count == kLargestLibrary ? large : (count == kEntries ? medium : small);
}

// The two managers published for the benchmark's length. Resources come from the engine's
// heaps, as in the game: started once, they are reused from load to load (the host allocator
// would hand back fresh pages, and page faults, each time).
struct Managers {
    Managers() {
        static MMMemoryMgr* memory = MMMemoryMgr::StartUp();
        (void)memory;
        gpResourceMgrPtr = new RZResourceMgr();
        gpPackageMgrPtr = new PKPackageMgr();
    }
    ~Managers() {
        delete gpPackageMgrPtr;
        gpPackageMgrPtr = nullptr;
        delete gpResourceMgrPtr;
        gpResourceMgrPtr = nullptr;
    }
    void Load(uint32_t package) {
        std::vector<uint8_t> copy = LibraryBytes(kEntries);
        Load(package, copy);
    }
    void Load(uint32_t package, std::vector<uint8_t>& copy) {
        BUMemStream s;
        s.Open(copy.data(), uint32_t(copy.size()), BUStream::kAcc_Read);
        LDChunk c;
        c.Read(s);
        gpResourceMgrPtr->LoadChunk(c, s, nullptr);
        (void)package;
    }
};

// Items are library entries: items_per_second is the figure to compare between the sizes.
// Every load starts from new managers: released resources wait on the delete list for frames
// that never come here, so one manager would pile them up from load to load.
void BM_LoadLibrary(benchmark::State& state) {
    const uint32_t count = uint32_t(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<uint8_t> copy = LibraryBytes(count);
        {
            Managers m;
            state.ResumeTiming();
            m.Load(0, copy);
            state.PauseTiming();
            gpResourceMgrPtr->RemovePackageRef(0);
        }
        state.ResumeTiming();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * count);
}
BENCHMARK(BM_LoadLibrary)->Arg(1000)->Arg(kEntries)->Arg(kLargestLibrary)->Unit(benchmark::kMicrosecond);

std::vector<uint32_t> LookupCrcs() {
    std::vector<uint32_t> crcs;
    for (uint32_t i = 0; i < kEntries; ++i) crcs.push_back(tools::PakCrc("Resource" + std::to_string((i * 7919) % kEntries)));
    return crcs;
}

void BM_LookupResourceMgr(benchmark::State& state) {
    Managers m;
    m.Load(0);
    const std::vector<uint32_t> crcs = LookupCrcs();
    size_t i = 0;
    for (auto _ : state) {
        RZResource* r = gpResourceMgrPtr->GetResourceByCRC(1, crcs[i]);
        benchmark::DoNotOptimize(r);
        r->Release();
        if (++i == crcs.size()) i = 0;
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
    gpResourceMgrPtr->RemovePackageRef(0);
}
BENCHMARK(BM_LookupResourceMgr);

struct PairHash {
    size_t operator()(const std::pair<uint32_t, uint32_t>& k) const {
        return std::hash<uint64_t>()(uint64_t(k.first) << 32 | k.second);
    }
};

void BM_LookupUnorderedMap(benchmark::State& state) {
    std::unordered_map<std::pair<uint32_t, uint32_t>, int, PairHash> map;
    for (uint32_t i = 0; i < kEntries; ++i) map[{tools::PakCrc("Resource" + std::to_string(i)), 1}] = int(i);
    const std::vector<uint32_t> crcs = LookupCrcs();
    size_t i = 0;
    for (auto _ : state) {
        auto it = map.find({crcs[i], 1});
        benchmark::DoNotOptimize(it);
        if (++i == crcs.size()) i = 0;
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_LookupUnorderedMap);

}  // namespace
