// Replays inputs through a libFuzzer entry point in builds without libFuzzer: each file
// argument (or each file of a directory argument) is given to the target once; options
// (arguments starting with '-') are ignored, so a libFuzzer command line works unchanged.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

bool Replay(const std::filesystem::path& path) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) {
        std::fprintf(stderr, "cannot open %s\n", path.c_str());
        return false;
    }
    std::vector<uint8_t> bytes;
    uint8_t buf[4096];
    size_t got;
    while ((got = std::fread(buf, 1, sizeof(buf), f)) > 0) bytes.insert(bytes.end(), buf, buf + got);
    std::fclose(f);
    LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    uint32_t count = 0;
    for (int i = 1; i < argc; ++i) {
        if (argv[i][0] == '-') continue;
        std::error_code ec;
        if (std::filesystem::is_directory(argv[i], ec)) {
            for (const auto& e : std::filesystem::directory_iterator(argv[i], ec)) {
                if (e.is_regular_file() && Replay(e.path())) ++count;
            }
        } else if (Replay(argv[i])) {
            ++count;
        } else {
            return 1;
        }
    }
    std::printf("%u inputs replayed\n", count);
    return 0;
}
