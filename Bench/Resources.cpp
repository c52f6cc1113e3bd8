// Resource manager: reading a library of 10,000 entries, and (CRC, type) lookups per second
// beside std::unordered_map keyed by the pair.
#include <benchmark/benchmark.h>

#include <unordered_map>
#include <vector>

#include "BaseUtils/Stream/BUMemStream.h"
#include "Engine/Loading/LDChunk.h"
#include "Engine/Package/PKPackageMgr.h"
#include "Engine/Resources/RZResourceMgr.h"
#include "Tools/PakFixtures/PakFixtures.h"

namespace {

constexpr uint32_t kEntries = 10000;

const std::vector<uint8_t>& LibraryBytes() {
    static std::vector<uint8_t> bytes = [] {
        std::vector<tools::PakResource> entries;
        entries.reserve(kEntries);
        for (uint32_t i = 0; i < kEntries; ++i) {
            tools::PakResource r;
            r.name = "Resource" + std::to_string(i);
            r.body = tools::LogicCodeBody(r.name);
            entries.push_back(r);
        }
        tools::PakWriter w;
        tools::WriteLibrary(w, 8, entries);
        return w.Data();
    }();
    return bytes;
}

// The two managers published for the benchmark's length.
struct Managers {
    Managers() {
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
        std::vector<uint8_t> copy = LibraryBytes();
        BUMemStream s;
        s.Open(copy.data(), uint32_t(copy.size()), BUStream::kAcc_Read);
        LDChunk c;
        c.Read(s);
        gpResourceMgrPtr->LoadChunk(c, s, nullptr);
        (void)package;
    }
};

void BM_LoadLibrary10k(benchmark::State& state) {
    Managers m;
    for (auto _ : state) {
        m.Load(0);
        state.PauseTiming();
        gpResourceMgrPtr->RemovePackageRef(0);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kEntries);
}
BENCHMARK(BM_LoadLibrary10k)->Unit(benchmark::kMillisecond);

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
