// Shared start and end of the tools that run the engine's frame headless on the manual
// vertical-sync clock over a temporary ROM holding an empty main package, and of the frame
// demos among them that draw on the software GPU.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>

#include "Platform/Gpu/SoftGpu.h"
#include "Platform/Options.h"
#include "Platform/Os/Clock.h"

namespace tools {

// Writes the temporary ROM (its directory into *dir; with options.romDir set that ROM is used
// and *dir is left empty), applies the options with it as --rom,
// installs the clock (null: the host clock, or with options.frameClock the frame clock),
// starts the engine and its main loop. False, with the reason printed
// under the tool's name, when any step fails (the engine is terminated again).
bool StartHeadlessEngine(const char* name, platform::Options& options, platform::ManualClock* clock,
                         std::string* dir);
// Ends the main loop, terminates the engine, removes the clock and the temporary ROM.
void StopHeadlessEngine(const char* name, const std::string& dir);

// A frame demo's own option that takes a value, beside the shared ones.
struct DemoValueOption {
    const char* name;    // "--trace"
    const char** value;  // set to the argument that follows it
};

// Reads a frame demo's command line: --frames N (*frames holds the default; at least
// minFrames), --png DIR, --png-every N (options->pngEvery holds the default) and the demo's own
// options in `extra`. Returns -1 when the demo may go on, with the PNG directory created when
// missing. Otherwise prints why and returns the exit status: 0 after --help (the usage on
// stdout); 2 for an unknown option or a missing value (the usage on stderr), a bad or too small
// number, or a PNG directory that cannot be created ("<name>: <reason>" on stderr).
int ParseDemoCommandLine(const char* name, const std::string& usage, int argc, char** argv, uint32_t minFrames,
                         uint32_t* frames, platform::Options* options,
                         std::initializer_list<DemoValueOption> extra = {});

// A headless engine run drawn by the software GPU: the executor is installed for the run and
// the engine runs on a manual clock. Main thread.
class HeadlessDemoRun {
public:
    explicit HeadlessDemoRun(const char* name) : mName(name) {}
    HeadlessDemoRun(const HeadlessDemoRun&) = delete;
    HeadlessDemoRun& operator=(const HeadlessDemoRun&) = delete;
    ~HeadlessDemoRun();

    // Installs the software GPU as the command executor and starts the engine as
    // StartHeadlessEngine does. False, with the reason printed, when the engine does not start.
    bool Start(platform::Options& options);
    // Stops the engine (StopHeadlessEngine) and removes the executor.
    void Stop();
    const platform::GpuSoftExecutor& Gpu() const { return mGpu; }
    // Prints "software GPU: <draws> draws, <triangles> triangles, <refused> draws refused".
    void PrintGpuStats() const;

private:
    const char* mName;
    platform::ManualClock mClock;
    platform::GpuSoftExecutor mGpu;
    std::string mDir;
    bool mStarted = false;
    bool mInstalled = false;
};

// The end of a frame demo's output: where its pictures went (`displays` names them, as in
// "PNG of the displays every N frame(s) in DIR") and "<name>: all checks ok" or
// "<name>: FAILED". Returns the exit status: 0, or 1 after failed checks.
int FinishDemo(const char* name, const platform::Options& options, int failures, const char* displays = "the displays");

}  // namespace tools
