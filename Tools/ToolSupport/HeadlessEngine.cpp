// Headless engine runs for the frame tools.
#include "Tools/ToolSupport/HeadlessEngine.h"

#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <new>

#include "Engine/3ds/KNEngineMgrImp.h"
#include "Engine/KNEngineMgr.h"
#include "Engine/KNMain.h"
#include "Platform/Applet/Applet.h"
#include "Platform/Fs/Rom.h"
#include "Platform/Os/Clock.h"

namespace tools {
namespace {

// Fails when dir already holds a Data directory, so dir has to be a fresh one, as mkdtemp gives.
bool WriteRom(const std::string& dir) {
    if (mkdir((dir + "/Data").c_str(), 0755) != 0) return false;
    FILE* f = std::fopen((dir + "/Data/Main.pak").c_str(), "wb");
    if (!f) return false;
    // A file header and an empty package list (chunk 56): the least main package that starts.
    uint8_t header[24] = {};
    // Bytes 0 to 11 are the file header and a chunk header follows; 56 is the low byte of its
    // type, and its size stays zero.
    header[12] = 56;
    const bool ok = std::fwrite(header, 1, sizeof(header), f) == sizeof(header);
    // fclose comes first so that the file is closed after a short write too; its result also
    // catches buffered bytes that could not be flushed.
    return std::fclose(f) == 0 && ok;
}

}  // namespace

bool StartHeadlessEngine(const char* name, platform::Options& options, platform::ManualClock* clock,
                         std::string* dir) {
    if (options.romDir.empty()) {
        // mkdtemp replaces the X's in place, so the pattern must be a writable string, and made
        // points into it.
        std::string pattern = std::string("/tmp/") + name + ".XXXXXX";
        const char* made = mkdtemp(pattern.data());
        if (!made || !WriteRom(made)) {
            std::fprintf(stderr, "%s: cannot write the ROM directory\n", name);
            return false;
        }
        *dir = made;
        options.romDir = *dir;
    } else {
        dir->clear();  // the caller's ROM: nothing to remove afterwards
    }
    std::string error;
    if (!platform::ApplyOptions(options, &error)) {
        std::fprintf(stderr, "%s: %s\n", name, error.c_str());
        return false;
    }
    // A test clock makes the vertical syncs manual: each flip that waits ticks them itself.
    platform::SetClock(clock);
    KNStartUp();
    platform::RomMount(options.romDir.c_str());
    KNEngineMgrImp::smAwakeEvent.Signal();
    platform::AppletSetSleepQueryCallback(&KNEngineMgrImp::SleepCallBack, 0);
    platform::AppletSetAwakeCallback(&KNEngineMgrImp::AwakeCallBack, 0);
    platform::AppletEnable();
    // The manager is built in a static buffer, so it is ended with Terminate and must not be
    // deleted.
    gpEngineMgrPtr = new (guiEngineMgrBuf) KNEngineMgr();
    // BeginMainLoop runs only after Init has succeeded; a failure of either ends in the same
    // Terminate.
    if (!gpEngineMgrPtr->Init() || !gpEngineMgrPtr->BeginMainLoop()) {
        std::fprintf(stderr, "%s: the engine did not start\n", name);
        gpEngineMgrPtr->Terminate();
        return false;
    }
    return true;
}

void StopHeadlessEngine(const char* name, const std::string& dir) {
    gpEngineMgrPtr->EndMainLoop();
    gpEngineMgrPtr->Terminate();
    platform::SetClock(nullptr);
    platform::RomUnmount();
    // An empty dir marks a ROM that belongs to the caller, which must not reach the removal below.
    if (dir.empty()) return;
    const std::string cleanup = "rm -rf '" + dir + "'";
    if (std::system(cleanup.c_str()) != 0) std::fprintf(stderr, "%s: could not remove %s\n", name, dir.c_str());
}

}  // namespace tools
