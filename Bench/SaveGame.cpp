// A save of the game's file through the platform's save layer, as the save service does it
// (the image serialised, a temporary file written, synced and renamed over the old one, then
// read back whole), beside the same bytes written, synced, renamed and read with plain POSIX
// calls. Both work in a directory on tmpfs (/dev/shm when there is one), so the medium's own
// speed stays out of the comparison.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "GameAssets/GameLogic/Main/Manager/SaveGameData.h"
#include "Platform/Fs/SaveData.h"
#include "Tools/Lib/SaveGolden/SaveImageGolden.h"

namespace {

std::string TmpfsDir() {
    static std::string dir = [] {
        char name[] = "/dev/shm/vk-bench-save-XXXXXX";
        const char* made = mkdtemp(name);
        if (made == nullptr) {
            char fallback[] = "/tmp/vk-bench-save-XXXXXX";
            made = mkdtemp(fallback);
            return std::string(made ? made : "/tmp");
        }
        return std::string(made);
    }();
    return dir;
}

void BM_SaveRoundTrip(benchmark::State& state) {
    platform::SaveDataSetHostDirectory(TmpfsDir().c_str());
    if (platform::FsFailed(platform::SaveDataMount())) {
        state.SkipWithError("cannot mount the save directory");
        return;
    }
    const SaveGameData data = savegolden::KnownState();
    std::vector<uint8_t> image(savelayout::kImageSize);
    std::vector<uint8_t> back(savelayout::kFileSize);
    const uint8_t word[4] = {0, 0, 0, 0};
    for (auto _ : state) {
        SerialiseSaveGameData(data, image.data());
        platform::SaveDataFile out;
        bool ok = !platform::FsFailed(out.OpenWrite("data:/VK3380_Save.wsv")) &&
                  !platform::FsFailed(out.Write(word, sizeof word)) &&
                  !platform::FsFailed(out.Write(image.data(), image.size())) && !platform::FsFailed(out.Commit());
        platform::SaveDataFile in;
        size_t got = 0;
        ok = ok && !platform::FsFailed(in.OpenRead("data:/VK3380_Save.wsv")) &&
             !platform::FsFailed(in.Read(back.data(), back.size(), &got)) && got == back.size();
        if (!ok) {
            state.SkipWithError("save round trip failed");
            break;
        }
        benchmark::DoNotOptimize(back.data());
    }
    platform::SaveDataUnmount();
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(savelayout::kFileSize));
}
BENCHMARK(BM_SaveRoundTrip);

// The outside reference: open, write, fsync, close, rename, fsync of the directory, then open
// and read 9,364 bytes, with POSIX calls only.
void BM_PlainWriteFsyncRename(benchmark::State& state) {
    const std::string dir = TmpfsDir();
    const std::string tmp = dir + "/.plain.tmp";
    const std::string path = dir + "/plain.wsv";
    std::vector<uint8_t> bytes(savelayout::kFileSize, 0x5A);
    std::vector<uint8_t> back(savelayout::kFileSize);
    for (auto _ : state) {
        int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        bool ok = fd >= 0 && ::write(fd, bytes.data(), bytes.size()) == ssize_t(bytes.size()) && ::fsync(fd) == 0;
        if (fd >= 0) ::close(fd);
        ok = ok && ::rename(tmp.c_str(), path.c_str()) == 0;
        const int d = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (d >= 0) {
            ::fsync(d);
            ::close(d);
        }
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        ok = ok && fd >= 0 && ::read(fd, back.data(), back.size()) == ssize_t(back.size());
        if (fd >= 0) ::close(fd);
        if (!ok) {
            state.SkipWithError("plain round trip failed");
            break;
        }
        benchmark::DoNotOptimize(back.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(savelayout::kFileSize));
}
BENCHMARK(BM_PlainWriteFsyncRename);

}  // namespace
