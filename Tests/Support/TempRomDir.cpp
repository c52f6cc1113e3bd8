// Temporary ROM directories for tests.
#include "TempRomDir.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "Platform/Fs/Rom.h"

namespace test {

// Makes a uniquely named host directory, mounts it as the ROM, and undoes both on destruction.
// Tests fill it through the two Write overloads, of which the text one forwards to the byte one.
TempRomDir::TempRomDir() {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/vkrom.XXXXXX";
    // mkdtemp rewrites the X's in place, so it needs a writable, zero-terminated copy.
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back(0);
    if (::mkdtemp(buf.data())) mPath = buf.data();
    platform::RomMount(mPath.c_str());
}

TempRomDir::~TempRomDir() {
    // Unmounted first, so the mount does not outlive its directory.
    platform::RomUnmount();
    if (!mPath.empty()) {
        std::error_code ec;
        std::filesystem::remove_all(mPath, ec);
    }
}

bool TempRomDir::Write(const std::string& relative, const std::vector<uint8_t>& bytes) const {
    std::filesystem::path full = std::filesystem::path(mPath) / relative;
    std::error_code ec;
    std::filesystem::create_directories(full.parent_path(), ec);
    FILE* f = std::fopen(full.c_str(), "wb");
    if (!f) return false;
    // An empty file skips fwrite, since data() may then be null.
    bool ok = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
}

bool TempRomDir::Write(const std::string& relative, const std::string& text) const {
    return Write(relative, std::vector<uint8_t>(text.begin(), text.end()));
}

std::vector<uint8_t> PatternBytes(size_t size) {
    std::vector<uint8_t> v(size);
    // Byte 256 is 1792 + 13, stored as 13, while byte 0 is 0.
    for (size_t i = 0; i < size; ++i) v[i] = uint8_t(i * 7 + (i >> 8) * 13);
    return v;
}

}  // namespace test
