// Sequential reads of a large page-cached file through BUFileStream, side by side with a
// plain fread loop over a 64 KB stdio buffer, at several read sizes.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "BaseUtils/Stream/BUFileStream.h"
#include "Platform/Fs/Rom.h"

namespace {

// Times reading one 64 MiB file from start to end, through BUFileStream and through fread, with
// the same read sizes. Both benchmarks get the file from File(), which builds and mounts it on the
// first call. Each iteration opens the file anew, so the cost of opening is part of the result.
// The stream uses the mounted path and fread the host path, so the mount must stand while the
// stream benchmark runs.
constexpr size_t kFileSize = 64u << 20;

// The file is written once (so it sits in the page cache) and removed at exit.
struct BigFile {
    std::string dir;
    std::string hostPath;
    BigFile() {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/vkbench.XXXXXX";
        // mkdtemp writes the final name over the X's in place, so it needs a writable copy ending
        // in a null byte.
        std::vector<char> buf(pattern.begin(), pattern.end());
        buf.push_back(0);
        if (!::mkdtemp(buf.data())) std::abort();
        dir = buf.data();
        std::filesystem::create_directories(dir + "/Data");
        hostPath = dir + "/Data/big.bin";
        FILE* f = std::fopen(hostPath.c_str(), "wb");
        std::vector<uint8_t> block(1 << 20);
        for (size_t i = 0; i < block.size(); ++i) block[i] = uint8_t(i * 31 + 7);
        // 64 blocks of 1 MiB give exactly kFileSize; a size that is not a multiple of the block
        // would overshoot.
        for (size_t done = 0; done < kFileSize; done += block.size()) std::fwrite(block.data(), 1, block.size(), f);
        std::fclose(f);
        platform::RomMount(dir.c_str());
        BUFileStream::SetPath('L', "/Data/");
    }
    ~BigFile() {
        // Unmounted before the directory behind the mount goes away. The error_code overload
        // reports a failed removal without throwing out of the destructor.
        platform::RomUnmount();
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
};

BigFile& File() {
    static BigFile file;
    return file;
}

void BM_BUFileStream_Read(benchmark::State& state) {
    // Called for its side effect: the path opened below resolves only after the mount.
    File();
    const unsigned step = unsigned(state.range(0));
    std::vector<uint8_t> buf(step);
    for (auto _ : state) {
        BUFileStream s;
        if (!s.Open("L:/big.bin", BUStream::kAcc_Read)) {
            state.SkipWithError("open failed");
            return;
        }
        uint64_t sum = 0;
        // Four-byte reads go through Read32 a fixed 16,777,216 times; other sizes stop at the
        // first short read. The registered sizes all divide the file, so no tail is dropped.
        if (step == 4) {
            for (size_t i = 0; i < kFileSize / 4; ++i) sum += s.Read32();
        } else {
            while (s.Read(buf.data(), step) == step) sum += buf[0];
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kFileSize));
}
BENCHMARK(BM_BUFileStream_Read)->Arg(4)->Arg(256)->Arg(64 << 10)->Arg(1 << 20)->Unit(benchmark::kMillisecond);

void BM_Fread(benchmark::State& state) {
    const std::string& path = File().hostPath;
    const size_t step = size_t(state.range(0));
    std::vector<uint8_t> buf(step);
    std::vector<char> stdioBuf(64 << 10);
    for (auto _ : state) {
        FILE* f = std::fopen(path.c_str(), "rb");
        if (!f) {
            state.SkipWithError("open failed");
            return;
        }
        // setvbuf has to come after the open and before the first read. The buffer is declared
        // outside the loop, so it outlives each FILE that uses it.
        std::setvbuf(f, stdioBuf.data(), _IOFBF, stdioBuf.size());
        uint64_t sum = 0;
        if (step == 4) {
            uint32_t v;
            while (std::fread(&v, 4, 1, f) == 1) sum += v;
        } else {
            while (std::fread(buf.data(), 1, step, f) == step) sum += buf[0];
        }
        std::fclose(f);
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kFileSize));
}
BENCHMARK(BM_Fread)->Arg(4)->Arg(256)->Arg(64 << 10)->Arg(1 << 20)->Unit(benchmark::kMillisecond);

}  // namespace
