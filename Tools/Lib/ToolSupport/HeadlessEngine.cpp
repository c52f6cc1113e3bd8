// Headless engine runs for the frame tools.
#include "Tools/Lib/ToolSupport/HeadlessEngine.h"

#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <new>

#include "BaseUtils/BUCrc.h"
#include "Engine/GameLogic/GLAPIDebug.h"
#include "Engine/KNEngineMgr.h"
#include "Engine/KNMain.h"
#include "Platform/Applet/Applet.h"
#include "Platform/Fs/HostWrite.h"
#include "Platform/Fs/Rom.h"
#include "Platform/Gpu/GpuCommandList.h"
#include "Platform/Gpu/GpuPng.h"
#include "Platform/Hid/Hid.h"
#include "Platform/Os/Clock.h"
#include "Tools/Lib/ToolSupport/ToolHelp.h"

namespace tools {
namespace {

// Expects dir to exist without a Data directory in it: mkdir also fails when the directory is
// already there, and that counts as failure.
bool WriteRom(const std::string& dir) {
    if (mkdir((dir + "/Data").c_str(), 0755) != 0) return false;
    FILE* f = platform::HostFopenForWrite((dir + "/Data/Main.pak").c_str(), nullptr);
    if (!f) return false;
    // A file header and an empty package list (chunk 56): the least main package that starts.
    uint8_t header[24] = {};
    // The chunk type sits at offset 12, after the file header. Every other byte stays zero, so the
    // list has no content.
    header[12] = 56;
    const bool ok = std::fwrite(header, 1, sizeof(header), f) == sizeof(header);
    // fclose comes first in the condition so that the file is closed even after a short write. Its
    // result counts too, because buffered bytes may only fail to reach the disk at that point.
    return std::fclose(f) == 0 && ok;
}

}  // namespace

// On success the caller must pass *dir on to StopHeadlessEngine: it holds the temporary ROM
// directory to delete, or is empty when the caller supplied the ROM. options.romDir is filled in
// for the temporary case.
bool StartHeadlessEngine(const char* name, platform::Options& options, platform::ManualClock* clock,
                         std::string* dir) {
    if (options.romDir.empty()) {
        // mkdtemp replaces the six X in place, so the pattern must be a writable string: "demo"
        // becomes something like /tmp/demo.a1B2c3.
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
    // A test clock makes the vertical syncs manual: each flip that waits ticks them itself. No
    // clock with options.frameClock keeps the frame clock the options installed.
    if (clock || !options.frameClock) platform::SetClock(clock);
    KNStartUp();
    if (!platform::RomMount(options.romDir.c_str())) {
        std::fprintf(stderr, "%s: cannot mount '%s' as ROM: (not a directory)\n", name, options.romDir.c_str());
        platform::SetClock(nullptr);
        return false;
    }
    // Where an input script starts and whether it asks for a quick start, as the game's own
    // start passes them on.
    const std::string& startArea = platform::HidScriptStartArea();
    // 0 stands for no start area; otherwise the variable carries the CRC of the area's name.
    GLAPIDebug::SetDebugVar(kGLDebugVar_StartArea, startArea.empty() ? 0u : BUCRCGenerate(startArea.c_str()));
    GLAPIDebug::SetDebugVar(kGLDebugVar_QuickStart, options.quickStart || platform::HidScriptQuickStart() ? 1u : 0u);
    KNEngineMgrImp::smAwakeEvent.Signal();
    platform::AppletSetSleepQueryCallback(&KNEngineMgrImp::SleepCallBack, 0);
    platform::AppletSetAwakeCallback(&KNEngineMgrImp::AwakeCallBack, 0);
    platform::AppletEnable();
    // Placement new into a static buffer: the manager must never be deleted, and is shut down
    // through Terminate.
    gpEngineMgrPtr = new (guiEngineMgrBuf) KNEngineMgr();
    // BeginMainLoop runs only if Init succeeded. Either failure goes straight to Terminate,
    // without EndMainLoop.
    if (!gpEngineMgrPtr->Init() || !gpEngineMgrPtr->BeginMainLoop()) {
        const char* why = KNEngineMgr::GetStartUpError();
        std::fprintf(stderr, "%s: the engine did not start%s%s\n", name, why[0] ? ": " : "", why);
        gpEngineMgrPtr->Terminate();
        return false;
    }
    return true;
}

// Call only after StartHeadlessEngine returned true, since it uses gpEngineMgrPtr unchecked. The
// ROM is unmounted before its directory is deleted.
void StopHeadlessEngine(const char* name, const std::string& dir) {
    gpEngineMgrPtr->EndMainLoop();
    gpEngineMgrPtr->Terminate();
    platform::SetClock(nullptr);
    platform::RomUnmount();
    if (dir.empty()) return;
    // With an error_code remove_all reports a file system error here instead of throwing, so a
    // leftover directory only costs a message.
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    if (ec) std::fprintf(stderr, "%s: could not remove %s\n", name, dir.c_str());
}

// Returns -1 when the caller should go on; any other result is meant as the exit code, 0 after
// help and 2 for a bad value.
int ParseDemoCommandLine(const char* name, const std::string& usage, int argc, char** argv, uint32_t minFrames,
                         uint32_t* frames, platform::Options* options, std::initializer_list<DemoValueOption> extra) {
    if (AnswerHelp(argc, argv, usage.c_str())) return 0;
    for (int i = 1; i < argc; ++i) {
        const char* a = argv[i];
        const DemoValueOption* own = nullptr;
        // The caller's own options are matched first, so one named like a built-in option replaces
        // it.
        for (const DemoValueOption& o : extra) {
            if (std::strcmp(a, o.name) == 0) own = &o;
        }
        if (!own && std::strcmp(a, "--frames") != 0 && std::strcmp(a, "--png") != 0 &&
            std::strcmp(a, "--png-every") != 0) {
            std::fprintf(stderr, "%s: unknown option '%s'\n", name, a);
            return RefuseUsage(usage.c_str());
        }
        if (i + 1 >= argc) {
            std::fprintf(stderr, "%s: a value is missing after %s\n", name, a);
            return RefuseUsage(usage.c_str());
        }
        // The next argument is taken whatever it looks like: "--png --frames" sets the PNG
        // directory to "--frames".
        const char* v = argv[++i];
        if (own) {
            *own->value = v;
        } else if (std::strcmp(a, "--frames") == 0) {
            if (!ReadNumberOption(name, "frame count", v, minFrames, frames)) return 2;
        } else if (std::strcmp(a, "--png") == 0) {
            options->pngDir = v;
        } else if (!ReadNumberOption(name, "PNG frame interval", v, 1, &options->pngEvery)) {
            return 2;
        }
    }
    std::string error;
    // Done after the loop, so with a repeated --png only the last directory is prepared.
    if (!options->pngDir.empty() && !platform::GpuPreparePngDirectory(options->pngDir, &error)) {
        std::fprintf(stderr, "%s: %s\n", name, error.c_str());
        return 2;
    }
    return -1;
}

HeadlessDemoRun::~HeadlessDemoRun() { Stop(); }

// The executor goes in before the engine starts, so start-up command lists already reach mGpu.
// mInstalled is kept apart from mStarted so that Stop removes the executor even after a failed
// start.
bool HeadlessDemoRun::Start(platform::Options& options) {
    platform::GpuSetCommandExecutor(&mGpu);
    mInstalled = true;
    mStarted = StartHeadlessEngine(mName, options, &mClock, &mDir);
    return mStarted;
}

// The engine stops while the executor is still installed. Clearing both flags makes a second call,
// such as the destructor's after an explicit Stop, do nothing.
void HeadlessDemoRun::Stop() {
    if (mStarted) StopHeadlessEngine(mName, mDir);
    mStarted = false;
    if (mInstalled) platform::GpuSetCommandExecutor(nullptr);
    mInstalled = false;
}

void HeadlessDemoRun::PrintGpuStats() const {
    std::printf("software GPU: %u draws, %u triangles, %u draws refused\n", mGpu.DrawCount(), mGpu.TriangleCount(),
                mGpu.FailedDraws());
}

// Gives the process exit code, 1 for any nonzero count: returning the count itself would let 256
// failures wrap to 0 on POSIX.
int FinishDemo(const char* name, const platform::Options& options, int failures, const char* displays) {
    if (!options.pngDir.empty()) {
        std::printf("PNG of %s every %u frame(s) in %s\n", displays, options.pngEvery, options.pngDir.c_str());
    }
    std::printf("%s: %s\n", name, failures ? "FAILED" : "all checks ok");
    return failures ? 1 : 0;
}

}  // namespace tools
