// framedemo [--frames N] [--trace FILE] [--png DIR] [--png-every N]: a headless run of the
// engine's frame on the manual vertical-sync clock, drawn by the software GPU. One camera per
// screen, the screens in their clear colours with a demo texture drawn as a textured quad and,
// on the upper screen, a corner copied into a texture and drawn back; a slow frame, a stereo request and its end, a HOME request and a quit
// countdown along the way. Checks what the display device must guarantee and writes the frame
// order as a trace and the three displays as PNG.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "Engine/Graphics/GRCamera.h"
#include "Engine/Graphics/GRCameraMgr.h"
#include "Engine/Graphics/GRGraphicsMgr.h"
#include "Engine/Graphics/GRImp.h"
#include "Engine/KNEngineMgr.h"
#include "Platform/Applet/Applet.h"
#include "Platform/Gpu/GpuDisplay.h"
#include "Platform/Gpu/GpuVSync.h"
#include "Platform/Gpu/SoftGpu.h"
#include "Platform/Options.h"
#include "Platform/Os/Clock.h"
#include "Platform/Os/Log.h"
#include "Tools/Lib/PakWriter/HostFile.h"
#include "Tools/Lib/ToolSupport/HeadlessEngine.h"
#include "Tools/Lib/FrameDemoScene/FrameDemoContent.h"

namespace {

// Runs the engine for a fixed number of frames and stages events at set frame numbers: a slow
// frame, stereo on and off, a HOME request and a quit. Render log lines go through the sink into
// one trace, and the loop searches the part each frame added for signs of what happened. Flips,
// display modes and shown buffers are read from the device and the platform after each frame. The
// findings are checked only after the engine has stopped, and the count of failed checks is handed
// on to the closing step.
constexpr uint32_t kSlowFrame = 30;
constexpr uint32_t kStereoOnFrame = 40;
constexpr uint32_t kHomeFrame = 50;
constexpr uint32_t kStereoOffFrame = 70;
constexpr uint32_t kQuitFramesBeforeEnd = 3;

std::vector<std::string> gTrace;

// Only the render channel enters the trace; other channels go to stderr, so they cannot upset the
// line counts.
void Sink(const char* channel, const char* line, void*) {
    if (std::strcmp(channel, "render") == 0) {
        gTrace.push_back(line);
    } else {
        std::fprintf(stderr, "[%s] %s\n", channel, line);
    }
}

int gFailures = 0;

void Check(bool ok, const std::string& what) {
    std::printf("%s: %s\n", what.c_str(), ok ? "ok" : "FAILED");
    if (!ok) ++gFailures;
}

// Counts lines that contain the text, not occurrences, in the half-open range from..to; an end
// past the trace is clipped.
int Count(size_t from, size_t to, const char* text) {
    int n = 0;
    for (size_t i = from; i < to && i < gTrace.size(); ++i) n += gTrace[i].find(text) != std::string::npos;
    return n;
}

}  // namespace

int main(int argc, char** argv) {
    uint32_t frames = 120;
    const char* traceFile = nullptr;
    platform::Options options;
    options.pngEvery = 30;
    char usage[400];
    std::snprintf(usage, sizeof(usage),
                  "usage: framedemo [--frames N] [--trace FILE] [--png DIR] [--png-every N]\n"
                  "  runs N frames (default 120, at least %u) on the manual vertical-sync clock, checks\n"
                  "  the flips and writes the frame order to FILE and the displays to DIR every Nth\n"
                  "  frame (default 30)\n",
                  kStereoOffFrame + 10);
    // A status of 0 or more is an exit code to return at once; a negative one means go on. The
    // minimum of 80 frames puts the quit at frame 78, after the last staged event at 70.
    const int status = tools::ParseDemoCommandLine("framedemo", usage, argc, argv, kStereoOffFrame + 10, &frames,
                                                   &options, {{"--trace", &traceFile}});
    if (status >= 0) return status;
    // The sink is in place before the engine starts, so render lines from its start-up are caught
    // too.
    platform::LogSetSink(&Sink, nullptr);
    platform::LogSetEnabled("render", true);
    // The software GPU draws what the command lists record into the targets the PNGs show.
    tools::HeadlessDemoRun run("framedemo");
    if (!run.Start(options)) return 1;
    bool ok = true;
    GRGraphicsMgr* gfx = gpGraphicsMgrPtr;
    GRDeviceMgr& device = gfx->GetDevice();
    FrameDemoCamera upper(0), lower(1);
    if (!FrameDemoSceneStart(upper, lower)) {
        std::fprintf(stderr, "framedemo: no GPU memory for the demo textures\n");
        run.Stop();
        return 1;
    }

    // The countdown covers the last three frames, this one included: with 120 frames it starts at
    // 118 and runs through 119 and 120.
    const uint32_t quitFrame = frames - kQuitFramesBeforeEnd + 1;
    bool waitsOk = true, shownOk = true;
    uint32_t flips = 0, modeOnFrame = 0, modeOffFrame = 0, homeNoticed = 0, homeMenu = 0, lastFlipFrame = 0;
    uint32_t updatesAfterQuit = 0, ran = 0;
    uint32_t lastMode = platform::GpuGetDisplayMode();
    for (uint32_t frame = 1; frame <= frames && ok; ++frame) {
        gTrace.push_back("== frame " + std::to_string(frame));
        // Taken after the frame marker, so searches from here see only lines this frame logs.
        const size_t start = gTrace.size();
        // The syncs pass before the frame runs, so its flip finds its two syncs already gone and
        // is expected to wait for none.
        if (frame == kSlowFrame) platform::GpuTickVSync(3);  // this frame's work took three syncs
        if (frame == kStereoOnFrame) device.SetStereoRequested(true);
        if (frame == kStereoOffFrame) device.SetStereoRequested(false);
        if (frame == kHomeFrame) {
            platform::AppletAddEvent({platform::AppletFrame() + 1, platform::AppletEventKind::kHome, 0, false});
        }
        if (frame == quitFrame) gpEngineMgrPtr->Quit();
        const uint32_t rendered = gfx->GetRenderFrameCounter();
        ok = gpEngineMgrPtr->RunFrame();
        // The frame whose RunFrame returns false is counted as well, so a countdown that ends on
        // the last frame still gives ran == frames.
        ++ran;
        if (frame >= quitFrame) updatesAfterQuit += uint32_t(Count(start, gTrace.size(), "update: foliage"));
        // A changed render counter is the sign of a flip; frames of the quit countdown update
        // without one.
        if (gfx->GetRenderFrameCounter() != rendered) {
            ++flips;
            lastFlipFrame = frame;
            const unsigned expectedWaits = frame == kSlowFrame ? 0 : 2;
            if (device.GetLastFlipWaits() != expectedWaits) waitsOk = false;
            const unsigned recorded = device.GetDisplayBufferIndex();
            for (unsigned d = 0; d < 3; ++d) {
                // With three buffers, one ahead is the same as two behind: if buffer 0 is being
                // recorded, buffer 1 must be on show, as (0 - 2) mod 3 = 1.
                if (platform::GpuGetShownDisplaybuffer(d) != device.GetDisplaybufferName(d, (recorded + 1) % 3)) {
                    shownOk = false;
                }
            }
        }
        if (Count(start, gTrace.size(), "flip: HOME request noticed")) homeNoticed = frame;
        if (Count(start, gTrace.size(), "flip: HOME menu")) homeMenu = frame;
        const uint32_t mode = platform::GpuGetDisplayMode();
        // Only a change of mode is noted, and a later change to the same mode would overwrite the
        // frame, so the check expects a single switch each way.
        if (mode != lastMode && mode == platform::kGpuDisplayMode_Stereo) modeOnFrame = frame;
        if (mode != lastMode && mode == platform::kGpuDisplayMode_Mono) modeOffFrame = frame;
        lastMode = mode;
    }
    // The demo's content is released while the engine is still up; Stop comes after it.
    FrameDemoContentRelease();
    run.Stop();
    run.PrintGpuStats();
    platform::LogSetSink(nullptr, nullptr);

    std::printf("%u frames run, %u flipped\n", ran, flips);
    Check(ran == frames, "the loop ran every frame and ended with the quit countdown");
    Check(waitsOk, "every flip waited for two vertical syncs, the slow frame " + std::to_string(kSlowFrame) + " for none");
    Check(shownOk, "the shown buffer of each display was (recorded - 2) mod 3 at every flip");
    Check(modeOnFrame == kStereoOnFrame && modeOffFrame == kStereoOffFrame,
          "display mode stereo from frame " + std::to_string(modeOnFrame) + ", mono again from frame " +
              std::to_string(modeOffFrame));
    Check(homeNoticed == kHomeFrame && homeMenu == kHomeFrame + 1,
          "HOME request noticed in the flip of frame " + std::to_string(homeNoticed) + ", menu in the flip of frame " +
              std::to_string(homeMenu));
    // For 120 frames this asks for a last flip in frame 117 and three updates, in 118 to 120.
    Check(lastFlipFrame == quitFrame - 1 && updatesAfterQuit == kQuitFramesBeforeEnd,
          "quit countdown from frame " + std::to_string(quitFrame) + ": last flip in frame " +
              std::to_string(lastFlipFrame) + ", " + std::to_string(updatesAfterQuit) + " updates after it");
    if (traceFile) {
        std::string text;
        for (const std::string& line : gTrace) text += line + "\n";
        if (!tools::WriteHostFile(traceFile, text)) return 1;
    }
    return tools::FinishDemo("framedemo", options, gFailures, "the three displays");
}
