// Shared set-up of the file benchmarks: a temporary directory mounted as "ROM:" (with an
// optional running stream manager), and a large patterned file written into it once so that it
// sits in the page cache. Everything goes when the object is destroyed.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <string>
#include <vector>

#include "Engine/Streaming/STStreamMgr.h"
#include "Platform/Fs/Rom.h"

class BenchRomDir {
public:
    explicit BenchRomDir(bool withStreamMgr) : mbStreamMgr(withStreamMgr) {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/vkbench.XXXXXX";
        std::vector<char> buf(pattern.begin(), pattern.end());
        buf.push_back(0);
        if (!::mkdtemp(buf.data())) std::abort();
        mDir = buf.data();
        std::filesystem::create_directories(mDir + "/Data");
    }

    ~BenchRomDir() {
        if (mbMounted) {
            if (mbStreamMgr) {
                gpStreamMgrPtr->Quit();
                gpStreamMgrPtr->~STStreamMgr();
                gpStreamMgrPtr = nullptr;
            }
            platform::RomUnmount();
        }
        std::error_code ec;
        std::filesystem::remove_all(mDir, ec);
    }

    // Writes Data/<name> with a repeating byte pattern; returns its host path.
    std::string WritePatternFile(const char* name, size_t bytes) {
        std::string path = mDir + "/Data/" + name;
        FILE* f = std::fopen(path.c_str(), "wb");
        if (!f) std::abort();
        std::vector<uint8_t> block(1 << 20);
        for (size_t i = 0; i < block.size(); ++i) block[i] = uint8_t(i * 31 + 7);
        for (size_t done = 0; done < bytes; done += block.size()) std::fwrite(block.data(), 1, block.size(), f);
        std::fclose(f);
        return path;
    }

    // Writes Data/<name> with the given bytes; returns its host path.
    std::string WriteFile(const char* name, const std::vector<uint8_t>& bytes) {
        std::string path = mDir + "/Data/" + name;
        FILE* f = std::fopen(path.c_str(), "wb");
        if (!f) std::abort();
        if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
        return path;
    }

    // Mounts the directory as "ROM:" and starts the stream manager when asked for.
    void Mount() {
        platform::RomMount(mDir.c_str());
        mbMounted = true;
        if (mbStreamMgr) {
            gpStreamMgrPtr = new (guiStreamMgrBuf) STStreamMgr;
            if (!gpStreamMgrPtr->Init()) std::abort();
        }
    }

    const std::string& Dir() const { return mDir; }

private:
    std::string mDir;
    bool mbStreamMgr;
    bool mbMounted = false;
};
