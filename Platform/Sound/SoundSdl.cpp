// SDL2 audio output of the mixer.
#include "Platform/Sound/SoundSdl.h"

#include <cstring>

#include "Platform/Os/Log.h"

#include "Platform/Os/SdlLib.h"

namespace platform {

SoundSdlSink::~SoundSdlSink() { Close(); }

#if VK_HAVE_SDL2
namespace {
void Callback(void* user, Uint8* stream, int len) { static_cast<SoundSdlSink*>(user)->Pull(stream, len); }
}  // namespace

bool SoundSdlSink::Open(uint32_t channels, std::string* error) {
    Close();
    const SdlApi* sdl = SdlLoad();
    if (!sdl) {
        if (error) *error = std::string("no audio: cannot load SDL2 (") + SdlSoname() + ")";
        return false;
    }
    if (sdl->SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        if (error) *error = std::string("no audio: ") + sdl->SDL_GetError();
        return false;
    }
    muiChannels = channels;
    maRing.assign(size_t(1) << 15, 0);  // 16,384 stereo frames: about a third of a second
    muiWrite = muiRead = 0;
    SDL_AudioSpec want{}, have{};
    want.freq = int(kSoundOutputRate);
    want.format = AUDIO_S16SYS;
    want.channels = Uint8(channels);
    want.samples = 1024;
    want.callback = Callback;
    want.userdata = this;
    muiDevice = sdl->SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (!muiDevice) {
        if (error) *error = std::string("cannot open the audio device: ") + sdl->SDL_GetError();
        sdl->SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    const char* driver = sdl->SDL_GetCurrentAudioDriver();
    VK_LOG("sound", "audio device opened: %s, %d Hz, %u channels, %u-frame buffer", driver ? driver : "?",
           have.freq, unsigned(have.channels), unsigned(have.samples));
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
    if (w + n - r > maRing.size()) return;  // the device is behind: this frame is dropped
    for (uint64_t i = 0; i < n; ++i) maRing[(w + i) & mask] = samples[i];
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
    if (have < want) {
        std::memset(o + have, 0, size_t(want - have) * 2);
        muiUnderruns.fetch_add(1, std::memory_order_relaxed);
    }
    muiRead.store(r + have, std::memory_order_release);
}

}  // namespace platform
