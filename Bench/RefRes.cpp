// Streamed data, reference graphs and string tables:
// - streamed-data loads through the loader's read path (seek, chunk headers, the resource's
//   own reader) over a package of 2,000 data chunks in file order, against a sequential pread
//   of the same ranges; bytes read from the file (the process's read counter) are reported
//   beside the bytes requested;
// - a load and a release of a graph of about 3,000 arrays made of 299 reference cycles, whose
//   release goes through the circular examination;
// - string lookups by handle in a package's tables against std::unordered_map.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "Bench/Support/BenchRomDir.h"
#include "BaseUtils/Stream/BUMemStream.h"
#include "Engine/Graphics/GRGraphicsMgr.h"
#include "Engine/Loading/LDChunk.h"
#include "Engine/Package/PKStringTables.h"
#include "Engine/Resources/RZDiscardableDataLoadingThread.h"
#include "Engine/Resources/RZRefResourceArray.h"
#include "Engine/Resources/RZResourceDiscardable.h"
#include "Engine/Resources/RZResourceMgr.h"
#include "Engine/Streaming/STIOStream.h"
#include "Support/ChunkBytes.h"
#include "Tools/Lib/PakFixtures/LevelFixtures.h"
#include "Tools/Lib/PakWriter/PakWriter.h"

namespace {

// Runs its benchmarks over fixtures that are built once, on first use, and shared by later runs.
// Scene publishes the global graphics and resource managers, stops the discardable loader and
// writes the package; Graph calls S() first, so those managers exist even when the graph benchmark
// runs alone. The two streamed benchmarks walk the same chunks in the same order, one ending in
// Blob::LoadDiscardableData and one in pread, and both take their byte counts as differences of
// ReadCounter. The string pair shares one Strings fixture, whose table and map hold the same 4,000
// texts and are probed with the same list of handles.
constexpr uint32_t kBlobs = 2000;

// A streamed resource that reads its whole data chunk.
class Blob : public RZResourceDiscardable {
public:
    Blob(uint32_t type, uint32_t crc) : RZResourceDiscardable(type, crc) {}
    bool Load(LDChunk&, BUStream&) override { return true; }
    void Unload() override {}
    bool LoadDiscardableData(LDChunk& chunk, BUStream& stream, uint32_t) override {
        // The payload size is whatever lies between the stream's position and the chunk's end, so
        // the stream must already stand past the headers. A short read makes the method return
        // false.
        const uint64_t n = chunk.GetEndPos() - stream.GetPos();
        mData.resize(n);
        return stream.Read(mData.data(), uint32_t(n)) == n;
    }
    // clear() keeps the vector's capacity, so loading the same chunk again needs no new
    // allocation.
    void UnloadDiscardableData() override { mData.clear(); }
    std::vector<uint8_t> mData;
};

// Returns the kernel's rchar count for the whole process, which includes reads served from the
// page cache. Reading this file adds to the count too, so a difference between two calls contains
// the first call's own small read. If the file cannot be opened the result is 0.
uint64_t ReadCounter() {
    FILE* f = std::fopen("/proc/self/io", "r");
    if (!f) return 0;
    char line[128];
    uint64_t v = 0;
    while (std::fgets(line, sizeof(line), f)) {
        if (std::sscanf(line, "rchar: %llu", reinterpret_cast<unsigned long long*>(&v)) == 1) break;
    }
    std::fclose(f);
    return v;
}

struct Scene {
    BenchRomDir rom{true};
    std::string hostPath;
    std::vector<Blob*> blobs;
    // blobs, requests and ranges are filled together: the same index in each describes the same
    // chunk.
    std::vector<RZResourceDiscardableWithOffset> requests;
    std::vector<std::pair<uint32_t, uint32_t>> ranges;  // offset, bytes (header to payload end)
    uint64_t requested = 0;
    Scene() {
        gpGraphicsMgrPtr = new GRGraphicsMgr();
        gpResourceMgrPtr = new RZResourceMgr();
        gpResourceMgrPtr->Init();
        // The benchmark calls the load function itself, on its own thread, so the loader is
        // stopped before any request exists.
        gpResourceMgrPtr->GetDiscardableLoader().Stop();
        tools::PakWriter w;
        w.FileHeader();
        std::mt19937 rng(5);
        for (uint32_t i = 0; i < kBlobs; ++i) {
            // Payloads run from 512 to 8,192 bytes in steps of 512; a draw of 3 gives 2,048. The
            // fixed seed repeats the same sizes on every run.
            const uint32_t bytes = 512 + (rng() % 16) * 512;
            // Taken before the outer Begin, so the offset points at the outer chunk's header, not
            // at the payload.
            const uint32_t at = uint32_t(w.Size());
            w.Begin(6, 1);
            w.Begin(1, 1);
            w.Zeros(bytes);
            w.End();
            w.End();
            ranges.push_back({at, uint32_t(w.Size()) - at});
            // Counts payload only, while ranges also cover the chunk headers; bytes_read therefore
            // exceeds bytes_requested even for the plain pread.
            requested += bytes;
            Blob* b = new Blob(kRes_BinaryData, 0x40000 + i);
            blobs.push_back(b);
            RZResourceDiscardableWithOffset r;
            r.pResource = b;
            r.uiOffset = at;
            requests.push_back(r);
        }
        hostPath = rom.Dir() + "/Data/Streamed.pak";
        w.Save(hostPath);
        rom.Mount();
    }
};

// Callers fetch the scene before their timed loop, which keeps the cost of building it out of the
// results.
Scene& S() {
    static Scene s;
    return s;
}

void BM_Streamed_LoaderReadPath(benchmark::State& state) {
    Scene& s = S();
    uint64_t read = 0;
    for (auto _ : state) {
        // Sampled before the stream is opened, so anything read while opening counts as well.
        const uint64_t before = ReadCounter();
        STIOStream stream(STIOStream::kPriority_Highest, 2);
        if (!stream.OpenStream("L:/Streamed.pak", 0x1, true, ~0u)) {
            state.SkipWithError("open failed");
            return;
        }
        for (RZResourceDiscardableWithOffset& r : s.requests) {
            if (!RZDiscardableDataLoadingThread::LoadDiscardableData(stream, &r, nullptr, false)) {
                state.SkipWithError("load failed");
                return;
            }
        }
        stream.Close();
        read += ReadCounter() - before;
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kBlobs);
    state.counters["bytes_requested"] = double(s.requested);
    state.counters["bytes_read"] = double(read) / double(state.iterations());
}

void BM_Streamed_Pread(benchmark::State& state) {
    Scene& s = S();
    // Must hold the largest range: 8,192 bytes of payload plus its headers.
    std::vector<uint8_t> buf(16 * 1024);
    uint64_t read = 0;
    for (auto _ : state) {
        const uint64_t before = ReadCounter();
        const int fd = ::open(s.hostPath.c_str(), O_RDONLY);
        for (const auto& r : s.ranges) {
            if (::pread(fd, buf.data(), r.second, r.first) != ssize_t(r.second)) state.SkipWithError("short read");
        }
        ::close(fd);
        read += ReadCounter() - before;
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kBlobs);
    state.counters["bytes_requested"] = double(s.requested);
    state.counters["bytes_read"] = double(read) / double(state.iterations());
}

// A root referencing the first array of each of 299 cycles of 10.
struct Graph {
    std::vector<Blob*> nodes;
    Graph() {
        // Called for its side effect: the managers have to be published before the nodes are
        // created and loaded.
        S();
        constexpr uint32_t kRings = 299, kRing = 10;
        // Starts well above the streamed blobs' CRCs, which end at 0x407CF, so the two sets do not
        // overlap.
        auto crc = [](uint32_t i) { return 0x90000 + i; };
        nodes.push_back(new Blob(kRes_Geometry, crc(0)));
        for (uint32_t i = 1; i <= kRings * kRing; ++i) nodes.push_back(new Blob(kRes_Geometry, crc(i)));
        // Gives a node its reference array by writing a chunk of (type, CRC) pairs and loading it
        // back through the engine's own reader.
        auto refs = [&](Blob* b, const std::vector<uint32_t>& to) {
            tools::PakWriter w;
            w.Begin(5020, 1);
            for (uint32_t t : to) {
                w.U32(kRes_Geometry);
                w.U32(crc(t));
            }
            w.End();
            testsupport::ChunkBytes bytes(w.Data());
            b->LoadRefResourceArray(bytes.Chunk(), bytes.Stream());
        };
        std::vector<uint32_t> heads;
        for (uint32_t r = 0; r < kRings; ++r) {
            const uint32_t first = 1 + r * kRing;
            heads.push_back(first);
            // Ring r owns nodes 1 + 10r to 10 + 10r, and the modulo closes it: in ring 2, node 21
            // refers to 22 and node 30 back to 21.
            for (uint32_t j = 0; j < kRing; ++j) refs(nodes[first + j], {first + (j + 1) % kRing});
        }
        refs(nodes[0], heads);
        // Resolving waits for a last pass because arrays name nodes by CRC, and every node and
        // array is in place by then.
        for (Blob* b : nodes) b->ResolveCRC(0);
    }
};

void BM_RefGraph_LoadAndCircularRelease(benchmark::State& state) {
    // Static, because the library may call this function several times while it settles on an
    // iteration count.
    static Graph g;
    RZRefResource root = RZRefResource::ForResource(g.nodes[0]);
    for (auto _ : state) {
        RZRefResourceArray::RequestLoadImmediate(root, kResPriority_Normal);
        RZRefResourceArray::RequestUnloadImmediate(root);
    }
    // nodes[1] heads the first ring and is also referenced by that ring's last node, so a count
    // above zero here means the ring outlived the root's release.
    if (g.nodes[1]->GetRefArray().GetLoadRequestCount() != 0) state.SkipWithError("cycle kept loaded");
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(g.nodes.size()));
    // Drops whatever these requests left queued with the stopped loader.
    gpResourceMgrPtr->GetDiscardableLoader().ClearQueues();
}

struct Strings {
    PKStringTables tables;
    std::unordered_map<uint32_t, std::u16string> map;
    std::vector<uint32_t> rows;
    Strings() {
        tools::PakStringTable t;
        t.name = "Bench";
        for (uint32_t i = 0; i < 4000; ++i) {
            const std::string name = "Row" + std::to_string(i);
            std::u16string text;
            for (char c : "some localised text " + std::to_string(i)) text += char16_t(c);
            // Rows are appended in order, so row i of the table and key i of the map carry the
            // same text.
            t.rows.push_back({name, {text}, {}});
            map.emplace(i, text);
        }
        tools::PakWriter w;
        tools::WriteStringTableLibrary(w, {t});
        testsupport::ChunkBytes bytes(w.Data());
        tables.LoadLibrary(bytes.Chunk(), bytes.Stream(), nullptr);
        std::mt19937 rng(9);
        // The modulo keeps each handle inside the 4,000 rows. The list length is a power of two so
        // that the lookups can wrap with a mask.
        for (int i = 0; i < 4096; ++i) rows.push_back(rng() % 4000);
    }
};

Strings& Str() {
    static Strings s;
    return s;
}

void BM_String_ByHandle(benchmark::State& state) {
    Strings& s = Str();
    size_t i = 0;
    for (auto _ : state) {
        // The mask 4095 must stay one less than the length of rows: index 4096 wraps to 0.
        benchmark::DoNotOptimize(s.tables.GetLocalizedString(0, s.rows[i++ & 4095], 0));
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
}

void BM_String_UnorderedMap(benchmark::State& state) {
    Strings& s = Str();
    size_t i = 0;
    for (auto _ : state) {
        // The result of find is dereferenced without a test, which holds because each handle drawn
        // is a key of the map.
        benchmark::DoNotOptimize(s.map.find(s.rows[i++ & 4095])->second.c_str());
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
}

}  // namespace

// Wall time also counts time spent blocked in reads, which CPU time would leave out.
BENCHMARK(BM_Streamed_LoaderReadPath)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Streamed_Pread)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RefGraph_LoadAndCircularRelease)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_String_ByHandle);
BENCHMARK(BM_String_UnorderedMap);
