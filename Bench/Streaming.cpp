// Reads of a 256 MB page-cached file through STIOStream (the stream workers, 128 KB blocks,
// read-ahead), side by side with a plain pread loop on the same file: sequential reads at
// several read sizes, and random 128 KB block reads. Rates are per wall-clock second, since
// the work happens on the stream worker.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <random>
#include <string>
#include <vector>

#include "Engine/Streaming/STIOStream.h"
#include "Engine/Streaming/STStreamMgr.h"
#include "Platform/Fs/Rom.h"

namespace {

// Times the same reads two ways, through STIOStream and through plain pread, so that the two rates
// can be compared. The benchmarks share one fixture, built on the first call of File(), which has
// to run before a stream is opened because it mounts the directory and starts the stream manager.
// Calling it ahead of the timed loop keeps writing 256 MB out of the results. The sequential
// benchmarks open the file anew in each iteration, while the random ones open it once and walk one
// shared list of offsets.
constexpr size_t kFileSize = 256u << 20;
constexpr uint32_t kBlock = 0x20000;

// The file is written once (so it sits in the page cache), the stream manager runs over it,
// and both go at exit.
struct BigFile {
    std::string dir;
    std::string hostPath;
    BigFile() {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/vkbench.XXXXXX";
        // mkdtemp replaces the X characters in place and needs a terminated, writable string,
        // hence the copy with a 0 pushed at the end.
        std::vector<char> buf(pattern.begin(), pattern.end());
        buf.push_back(0);
        if (!::mkdtemp(buf.data())) std::abort();
        dir = buf.data();
        std::filesystem::create_directories(dir + "/Data");
        hostPath = dir + "/Data/big.bin";
        FILE* f = std::fopen(hostPath.c_str(), "wb");
        if (!f) std::abort();
        std::vector<uint8_t> block(1 << 20);
        for (size_t i = 0; i < block.size(); ++i) block[i] = uint8_t(i * 31 + 7);
        // 256 passes of 1 MB make up the 256 MB.
        for (size_t done = 0; done < kFileSize; done += block.size()) std::fwrite(block.data(), 1, block.size(), f);
        std::fclose(f);
        platform::RomMount(dir.c_str());
        // The manager is constructed inside the static buffer guiStreamMgrBuf, so it must be ended
        // by an explicit destructor call and not by delete.
        gpStreamMgrPtr = new (guiStreamMgrBuf) STStreamMgr;
        if (!gpStreamMgrPtr->Init()) std::abort();
    }
    // Undoes the constructor in reverse: the manager is stopped and destroyed while the ROM is
    // still mounted, and the directory goes last. The error_code overload keeps a failed removal
    // from throwing out of a destructor.
    ~BigFile() {
        gpStreamMgrPtr->Quit();
        gpStreamMgrPtr->~STStreamMgr();
        gpStreamMgrPtr = nullptr;
        platform::RomUnmount();
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
};

// A function-local static, so a run whose filter selects none of these benchmarks never writes the
// file.
BigFile& File() {
    static BigFile file;
    return file;
}

void BM_STIOStream_Sequential(benchmark::State& state) {
    File();
    const unsigned step = unsigned(state.range(0));
    std::vector<uint8_t> buf(step);
    for (auto _ : state) {
        STIOStream s(STIOStream::kPriority_Highest, 2);
        if (!s.OpenStream("L:/big.bin", kSTOpen_Read | kSTOpen_ReadAhead, true, ~0u)) {
            state.SkipWithError("open failed");
            // SkipWithError only records the error and does not leave the function, so the return
            // is needed.
            return;
        }
        size_t total = 0;
        while (total < kFileSize) total += s.Read(buf.data(), step);
        benchmark::DoNotOptimize(buf.data());
        // The registered read sizes all divide 256 MB evenly (4096 bytes takes 65536 reads, 1 MB
        // takes 256), so full reads land exactly on kFileSize.
        if (total != kFileSize || s.Fail()) state.SkipWithError("short read");
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kFileSize));
}
BENCHMARK(BM_STIOStream_Sequential)->Arg(4096)->Arg(0x10000)->Arg(kBlock)->Arg(0x100000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Pread_Sequential(benchmark::State& state) {
    File();
    const unsigned step = unsigned(state.range(0));
    std::vector<uint8_t> buf(step);
    for (auto _ : state) {
        int fd = ::open(File().hostPath.c_str(), O_RDONLY);
        size_t total = 0;
        for (;;) {
            ssize_t n = ::pread(fd, buf.data(), step, off_t(total));
            // Zero is the end of the file and a negative value an error, which includes a failed
            // open. Both end the loop, and the total check below tells them apart.
            if (n <= 0) break;
            total += size_t(n);
        }
        ::close(fd);
        benchmark::DoNotOptimize(buf.data());
        if (total != kFileSize) state.SkipWithError("short read");
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kFileSize));
}
BENCHMARK(BM_Pread_Sequential)->Arg(4096)->Arg(0x10000)->Arg(kBlock)->Arg(0x100000)->Unit(benchmark::kMillisecond)->UseRealTime();

constexpr int kRandomReads = 512;

// Draws the offsets from a fixed seed, so the three random benchmarks read the same blocks in the
// same order on every run. There are 2048 blocks: a draw of 5000 gives block 904, offset
// 118489088. The highest block, 2047, ends exactly at the end of the file, so no read crosses it.
// A block may come up more than once.
std::vector<uint64_t> RandomBlocks() {
    std::mt19937_64 rng(12345);
    std::vector<uint64_t> offsets(kRandomReads);
    for (uint64_t& o : offsets) o = (rng() % (kFileSize / kBlock)) * kBlock;
    return offsets;
}

void BM_STIOStream_RandomBlocks(benchmark::State& state) {
    File();
    const std::vector<uint64_t> offsets = RandomBlocks();
    // Static because 128 KB is a lot to put on the stack.
    alignas(32) static uint8_t buf[kBlock];
    STIOStream s(STIOStream::kPriority_Highest, 2);
    if (!s.OpenStream("L:/big.bin", kSTOpen_Read, true, ~0u)) {
        state.SkipWithError("open failed");
        return;
    }
    for (auto _ : state) {
        for (uint64_t offset : offsets) {
            s.SetPos(offset, BUStream::kOri_Begin);
            if (s.Read(buf, kBlock) != kBlock) state.SkipWithError("short read");
        }
        benchmark::DoNotOptimize(buf);
    }
    // One iteration is 512 reads of 128 KB, 64 MB in all. The leading int64_t makes the whole
    // product 64 bits wide.
    state.SetBytesProcessed(int64_t(state.iterations()) * kRandomReads * kBlock);
}
BENCHMARK(BM_STIOStream_RandomBlocks)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_STIOStream_RandomBlocksAsync(benchmark::State& state) {
    File();
    const std::vector<uint64_t> offsets = RandomBlocks();
    alignas(32) static uint8_t buf[kBlock];
    STIOStream s(STIOStream::kPriority_Highest, 2);
    if (!s.OpenStream("L:/big.bin", kSTOpen_Read, true, ~0u)) {
        state.SkipWithError("open failed");
        return;
    }
    for (auto _ : state) {
        for (uint64_t offset : offsets) {
            // The offset travels with the request, so no SetPos is needed. Every request fills the
            // same buffer, so the loop below spins until this one is done before the next is
            // issued; only one is ever in flight.
            if (s.ReadAsync(buf, kBlock, offset, false) != kBlock) state.SkipWithError("short read");
            while (!s.IsOperationCompleted()) {
            }
        }
        benchmark::DoNotOptimize(buf);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kRandomReads * kBlock);
}
BENCHMARK(BM_STIOStream_RandomBlocksAsync)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Pread_RandomBlocks(benchmark::State& state) {
    File();
    const std::vector<uint64_t> offsets = RandomBlocks();
    static uint8_t buf[kBlock];
    int fd = ::open(File().hostPath.c_str(), O_RDONLY);
    for (auto _ : state) {
        for (uint64_t offset : offsets) {
            // The cast keeps the comparison signed, so a result of -1 counts as a failure too.
            if (::pread(fd, buf, kBlock, off_t(offset)) != ssize_t(kBlock)) state.SkipWithError("short read");
        }
        benchmark::DoNotOptimize(buf);
    }
    ::close(fd);
    state.SetBytesProcessed(int64_t(state.iterations()) * kRandomReads * kBlock);
}
BENCHMARK(BM_Pread_RandomBlocks)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
