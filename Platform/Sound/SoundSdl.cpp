// SDL2 audio output of the mixer.
#include "Platform/Sound/SoundSdl.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "Platform/Os/Log.h"

#include "Platform/Os/SdlLib.h"

namespace platform {

// Carries mixed frames from the mixer to SDL's audio callback through a ring of samples. Write is
// the producer and alone advances muiWrite while the device runs; Pull, called back by SDL, alone
// advances muiRead, so neither needs a lock. Both counters keep growing and are masked into the
// ring, their difference being the samples waiting. Open sets up ring and counters before the
// device exists, and Close stops the device before giving up the audio subsystem.
SoundSdlSink::~SoundSdlSink() { Close(); }

#if VK_HAVE_SDL2
namespace {
void Callback(void* user, Uint8* stream, int len) { static_cast<SoundSdlSink*>(user)->Pull(stream, len); }

// ALSA, which SDL opens for its audio, prints its configuration errors straight to stderr (eight
// lines on a machine without a sound card). Its handler is replaced before SDL opens it (SDL then
// gets the same loaded library): the lines go to the "sound" channel.
using AlsaErrorHandler = void (*)(const char* file, int line, const char* function, int err, const char* fmt, ...);
struct AlsaApi {
    int (*snd_lib_error_set_handler)(AlsaErrorHandler) = nullptr;
};
AlsaApi sAlsa;
const DynLibSymbol kAlsaSymbols[] = {{"snd_lib_error_set_handler", &sAlsa.snd_lib_error_set_handler}};
DynLib sAlsaLib("libasound.so.2", kAlsaSymbols, 1);

// Matches ALSA's printf-like handler signature. Text beyond 511 characters is cut off by
// vsnprintf.
void AlsaError(const char* file, int line, const char* function, int, const char* fmt, ...) {
    if (!LogEnabled("sound")) return;
    char text[512];
    va_list args;
    va_start(args, fmt);
    std::vsnprintf(text, sizeof(text), fmt, args);
    va_end(args);
    Log("sound", "ALSA %s:%d (%s) %s", file ? file : "?", line, function ? function : "?", text);
}

// The handler is global to the process, so one installation serves every sink; if the library does
// not load, nothing is replaced.
void QuietAlsa() {
    static std::once_flag once;
    std::call_once(once, [] {
        if (sAlsaLib.Load()) sAlsa.snd_lib_error_set_handler(&AlsaError);
    });
}
}  // namespace

bool SoundSdlSink::Open(uint32_t channels, std::string* error) {
    Close();
    const SdlApi* sdl = SdlLoad();
    if (!sdl) {
        if (error) *error = std::string("no audio: cannot load SDL2 (") + SdlSoname() + ")";
        return false;
    }
    QuietAlsa();
    if (sdl->SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        if (error) *error = std::string("no audio: ") + sdl->SDL_GetError();
        return false;
    }
    muiChannels = channels;
    maRing.assign(size_t(1) << 15, 0);  // 16,384 stereo frames: about a third of a second
    // Safe to reset without ordering, as Close has ended the callbacks and the new device is not
    // open yet.
    muiWrite = muiRead = 0;
    SDL_AudioSpec want{}, have{};
    want.freq = int(kSoundOutputRate);
    want.format = AUDIO_S16SYS;
    want.channels = Uint8(channels);
    want.samples = 1024;
    want.callback = Callback;
    want.userdata = this;
    // A null name picks the default device. Allowing no changes (the last 0) makes SDL convert if
    // the hardware differs, so Pull can rely on the requested format.
    muiDevice = sdl->SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (!muiDevice) {
        if (error) *error = std::string("cannot open the audio device: ") + sdl->SDL_GetError();
        // Balances SDL_InitSubSystem here, because Close returns early while muiDevice is 0.
        sdl->SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    const char* driver = sdl->SDL_GetCurrentAudioDriver();
    VK_LOG("sound", "audio device opened: %s, %d Hz, %u channels, %u-frame buffer", driver ? driver : "?",
           have.freq, unsigned(have.channels), unsigned(have.samples));
    // SDL opens devices paused; callbacks start from here.
    sdl->SDL_PauseAudioDevice(muiDevice, 0);
    return true;
}

void SoundSdlSink::Close() {
    if (!muiDevice) return;
    const SdlApi* sdl = SdlLoad();  // (loaded: the device was opened)
    sdl->SDL_CloseAudioDevice(muiDevice);
    muiDevice = 0;
    sdl->SDL_QuitSubSystem(SDL_INIT_AUDIO);
    VK_LOG("sound", "audio device closed: %llu underrun(s)", (unsigned long long)muiUnderruns.load());
}
#else
// The ring stays empty in this build, so Write returns at once.
bool SoundSdlSink::Open(uint32_t, std::string* error) {
    if (error) *error = "built without SDL2: no audio device";
    return false;
}
void SoundSdlSink::Close() {}
#endif

void SoundSdlSink::Write(const int16_t* samples, uint32_t frames, uint32_t channels) {
    if (maRing.empty() || channels != muiChannels) return;
    const uint64_t mask = maRing.size() - 1;
    uint64_t w = muiWrite.load(std::memory_order_relaxed);
    const uint64_t r = muiRead.load(std::memory_order_acquire);
    const uint64_t n = uint64_t(frames) * channels;
    // Dropping the whole block keeps the channels aligned. With 32,640 samples waiting, 320 more
    // would make 32,960, above 32,768, so none is stored.
    if (w + n - r > maRing.size()) return;  // the device is behind: this frame is dropped
    for (uint64_t i = 0; i < n; ++i) maRing[(w + i) & mask] = samples[i];
    // The release pairs with the acquire in Pull: the samples are visible before the count that
    // announces them.
    muiWrite.store(w + n, std::memory_order_release);
}

void SoundSdlSink::Pull(uint8_t* out, int bytes) {
    const uint64_t want = uint64_t(bytes) / 2;
    const uint64_t mask = maRing.size() - 1;
    uint64_t r = muiRead.load(std::memory_order_relaxed);
    const uint64_t w = muiWrite.load(std::memory_order_acquire);
    const uint64_t have = w - r < want ? w - r : want;
    int16_t* o = reinterpret_cast<int16_t*>(out);
    for (uint64_t i = 0; i < have; ++i) o[i] = maRing[(r + i) & mask];
    // If 2,048 samples are wanted and 1,920 wait, the last 128 become zeros and the call counts as
    // one underrun, whatever the shortfall.
    if (have < want) {
        std::memset(o + have, 0, size_t(want - have) * 2);
        muiUnderruns.fetch_add(1, std::memory_order_relaxed);
    }
    // Hands the slots back to Write only after they have been copied out.
    muiRead.store(r + have, std::memory_order_release);
}

}  // namespace platform
