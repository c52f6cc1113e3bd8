// Temporary "data:" directory for tests.
#include "TempSaveDir.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sys/stat.h>

#include "Platform/Fs/SaveData.h"

namespace test {

// Puts a private host directory behind the save data for one test and takes it away again. The
// root is made here, but its "save" subdirectory is left to Create or to the code under test, and
// Read and Write go to the host files directly.
TempSaveDir::TempSaveDir() {
    char tmpl[] = "/tmp/vk_save_XXXXXX";
    if (mkdtemp(tmpl)) mRoot = tmpl;
    mDir = mRoot + "/save";
    platform::SaveDataSetHostDirectory(mDir.c_str());
}

TempSaveDir::~TempSaveDir() {
    // Faults are cleared before the unmount, so an injected one cannot disturb the clean-up.
    platform::SaveDataClearFaults();
    if (platform::SaveDataIsMounted()) platform::SaveDataUnmount();
    platform::SaveDataSetHostDirectory("");
    if (!mRoot.empty()) {
        std::error_code ec;
        std::filesystem::remove_all(mRoot, ec);
        if (ec) std::fprintf(stderr, "cannot remove %s\n", mRoot.c_str());
    }
}

// False as well when the directory already exists.
bool TempSaveDir::Create() const { return mkdir(mDir.c_str(), 0755) == 0; }

std::string TempSaveDir::Read(const std::string& name) const {
    FILE* f = std::fopen((mDir + "/" + name).c_str(), "rb");
    if (!f) return "<missing>";
    std::string out;
    char buf[512];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof(buf), f)) > 0) out.append(buf, n);
    std::fclose(f);
    return out;
}

bool TempSaveDir::Write(const std::string& name, const std::string& bytes) const {
    FILE* f = std::fopen((mDir + "/" + name).c_str(), "wb");
    if (!f) return false;
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
}

}  // namespace test
