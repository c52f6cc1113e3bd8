// Sound library start-up, master volume, the mixer's clock and its outputs.
#include "Platform/Sound/Sound.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "Platform/Cfg/Config.h"
#include "Platform/Options.h"
#include "Platform/Os/Clock.h"
#include "Platform/Os/Log.h"
#include "Platform/Sound/SoundSdl.h"
#include "Platform/Sound/SoundWav.h"

namespace platform {
namespace {
bool sbInitialized = false;
// Chosen in SoundInitialize: when true SoundUpdate drives the mixer, otherwise the TimerMain
// thread does.
bool sbFrameClock = false;
bool sbAtExit = false;
float sfMasterVolume = 1.0f;
SoundMixer* spMixer = nullptr;
SoundFrameClock sFrameClock;
SoundWavWriter sWav;
SoundSdlSink sSdl;
bool sbSdlOpen = false;
std::thread sTimer;
std::atomic<bool> sbTimerStop{false};

// Built on first use, so the volume and mixer accessors also work before SoundInitialize.
SoundMixer& Mixer() {
    static SoundMixer mixer;
    return mixer;
}

uint32_t OutputChannels() {
    const uint8_t mode = GetSoundOutputMode();
    // Mode 0 gives one channel, mode 2 gives four, and other values give two.
    return mode == 0 ? 1u : mode == 2 ? 4u : 2u;
}

// Real time: renders a frame every 1/300 s of host time (catching up after a late wake-up).
void TimerMain() {
    using namespace std::chrono;
    const auto start = steady_clock::now();
    uint64_t frames = 0;
    while (!sbTimerStop.load(std::memory_order_acquire)) {
        // Each due time is counted from the start, not from the last wake-up, so rounding does not
        // add up: at 300 frames a second the first is due at 3333 us and the third at exactly
        // 10000 us. A thread that wakes 10 ms late renders the missed frames without sleeping.
        const auto due = start + microseconds(int64_t((frames + 1) * 1000000 / kSoundFramesPerSecond));
        const auto now = steady_clock::now();
        if (now < due) {
            HostSleepMicroseconds(duration_cast<microseconds>(due - now).count());
            // Checks the stop flag and the time again, since the sleep may end early.
            continue;
        }
        Mixer().RenderFrames(1);
        ++frames;
    }
}

void FinalizeAtExit() { SoundFinalize(); }
}  // namespace

bool SoundInitialize() {
    if (sbInitialized) return true;
    spMixer = &Mixer();
    sfMasterVolume = 1.0f;
    spMixer->SetMasterVolume(1.0f);
    // Must precede opening the outputs, which take their channel count from the mixer.
    spMixer->SetOutputChannels(OutputChannels());
    // Headless pictures or WAV: the clock follows the frames and so does the mix.
    sbFrameClock = ClockFollowsFrames();
    sFrameClock = SoundFrameClock();
    const Options& o = GetOptions();
    if (!o.wavFile.empty()) {
        std::string error;
        if (!sWav.Open(o.wavFile, spMixer->GetOutputChannels(), &error)) {
            VK_LOG("sound", "%s", error.c_str());
            // A WAV file that cannot be opened fails the start, while a missing audio device below
            // only leaves the game silent.
            return false;
        }
        spMixer->AddSink(&sWav);
        VK_LOG("sound", "writing the mix to %s (%u channels, 48000 Hz)", o.wavFile.c_str(), spMixer->GetOutputChannels());
    }
    // In the window the desktop's audio device plays the mix.
    if (o.window) {
        std::string error;
        sbSdlOpen = sSdl.Open(spMixer->GetOutputChannels(), &error);
        if (sbSdlOpen) spMixer->AddSink(&sSdl);
        else LogNotice("the game runs silent: %s", error.c_str());
    }
    if (!sbAtExit) {
        sbAtExit = true;
        // Registered once, however often the library restarts. The mixer was built earlier, so its
        // destructor runs after this handler.
        std::atexit(FinalizeAtExit);
    }
    if (!sbFrameClock) {
        // A previous SoundFinalize may have left the flag set, which would end the new thread at
        // once.
        sbTimerStop.store(false);
        sTimer = std::thread(TimerMain);
    }
    VK_LOG("sound", "mixer started: %u output channels, %s clock", spMixer->GetOutputChannels(),
           sbFrameClock ? "frame" : "real-time");
    sbInitialized = true;
    return true;
}

void SoundFinalize() {
    if (!sbInitialized) return;
    // What is due and no more: the exit is not a frame.
    if (sbFrameClock) Mixer().RenderUntilTicks(sFrameClock.Due(GetTicks()));
    // On the frame clock no timer was started, so there is nothing to join.
    if (sTimer.joinable()) {
        sbTimerStop.store(true, std::memory_order_release);
        sTimer.join();
    }
    // Comes after the last render, because the mixer renders nothing once shut down. It also wakes
    // a sound thread waiting in SoundWaitForDspSync, which then gets false.
    spMixer->Shutdown();
    if (sbSdlOpen) {
        // Removal takes the mixer's lock, so no frame is being written to the sink when it closes.
        spMixer->RemoveSink(&sSdl);
        sSdl.Close();
        sbSdlOpen = false;
    }
    if (sWav.IsOpen()) {
        spMixer->RemoveSink(&sWav);
        sWav.Close();
    }
    sbInitialized = false;
}

bool SoundIsInitialized() { return sbInitialized; }

void SoundSetMasterVolume(float volume) {
    sfMasterVolume = volume < 0.0f ? 0.0f : volume > 1.0f ? 1.0f : volume;
    // A volume set before SoundInitialize does not last, as the start resets it to 1.
    Mixer().SetMasterVolume(sfMasterVolume);
}

float SoundGetMasterVolume() { return sfMasterVolume; }

SoundMixer& SoundGetMixer() { return Mixer(); }

bool SoundFollowsFrameClock() { return sbFrameClock; }

void SoundUpdate() {
    if (!sbInitialized || !sbFrameClock) return;
    // The frame clock starts at 0 with the program: the mix covers the run from its start.
    Mixer().RenderUntilTicks(sFrameClock.Frame(GetTicks()));
}

int64_t SoundFrameClock::Frame(int64_t ticks) {
    // Must compare before mi64LastTicks moves, or every frame would look like one without a
    // picture. With period P, calls at ticks 0, P and P return P, 2P and 3P: the first and third
    // add P to the extra time, the second moves the clock.
    if (ticks <= mi64LastTicks) mi64ExtraTicks += kSoundFramePeriodTicks;
    if (ticks > mi64LastTicks) mi64LastTicks = ticks;
    return Due(ticks);
}

// Changes nothing, so asking again adds no period: after those three calls, Due(P) is still 3P.
// Ticks behind the last seen value count as that value, so the sound time never runs backwards.
int64_t SoundFrameClock::Due(int64_t ticks) const { return (ticks > mi64LastTicks ? ticks : mi64LastTicks) + mi64ExtraTicks; }

bool SoundWaitForDspSync() { return Mixer().WaitForDspSync(); }

void SoundSendParameterToDsp() { Mixer().SendParameterToDsp(); }

}  // namespace platform
