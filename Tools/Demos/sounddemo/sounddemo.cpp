// sounddemo --rom DIR --wav FILE --scene stream|multistream|fed|tracks [--log CHANNELS]: streamed and fed voices
// through the software mixer on a frame clock of its own (three mixer frames a step) into a
// 48 kHz stereo WAV, with the `audio` channel's lines (blocks read, entries chained) and a
// summary measured on the output.
//   stream: the music entries "MusicA" then "MusicB" of L:/Streams.dat, read in 4 KB blocks
//           and chained; the largest sample step at the block joins is set beside the signal's.
//   fed:    a generated stereo PCM16 source (440 Hz left, 660 Hz right) fed through an
//           indirect voice in 8 KB blocks.
//   tracks: a cue of four tracks of timed events (SceneTracks.cpp).
//   stops:  one cue stopped with each stop mode (SceneStops.cpp).
//   follow: cues following a ball the world step rolls on a floor and the head of the demo
//           walker its walk moves (SceneFollow.cpp; needs --rom DIR for Anim.pak).
//   multistream: a cue switching the streams of a multi-stream group at a marker with a
//           cross-fade (SceneMultiStream.cpp).
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "Engine/Audio/ADStreamsTable.h"
#include "Engine/Audio/ADVoiceMgr.h"
#include "Engine/KNEngineMgr.h"
#include "Engine/Streaming/STIOErrors.h"
#include "Engine/Streaming/STIOStream.h"
#include "Engine/Streaming/STStreamMgr.h"
#include "Platform/Fs/Rom.h"
#include "Platform/Os/Log.h"
#include "Platform/Sound/Sound.h"
#include "Platform/Sound/SoundWav.h"
#include "Tools/Lib/soundbank/SoundBank.h"
#include "Tools/Demos/sounddemo/SoundScenes3D.h"
#include "Tools/Lib/soundbank/ToneMeter.h"

// Runs one named scene through the software mixer, writes the rendered sound to a WAV and returns
// 0 when the scene's own measurement holds. main checks the arguments, mounts the ROM directory if
// one is given, builds the engine managers, turns on the mixer's capture and attaches the WAV
// writer before the scene starts. The stream and fed scenes here create a voice, drive it with
// Step until it is idle, finish it and then measure the capture. The voice manager and the mixer
// are global and shared by the scenes, and the time given to the voice manager is the time
// rendered.
int SceneTracks();
int SceneMultiStream();
int SceneStops();
int SceneFollow(const std::string& rom);

namespace {

const char kUsage[] =
    "usage: sounddemo --rom DIR --wav FILE --scene stream|multistream|fed|tracks|stops|follow|orbit|occlusion|limits [--trace-3d] [--log CHANNELS]\n"
    "Plays streamed or fed voices through the software mixer (frame clock) into a 48 kHz stereo WAV.\n";

// At 300 mixer frames a second a step is 10 ms, or 480 output samples per channel.
constexpr uint32_t kStep = 3;  // mixer frames a step

platform::SoundMixer& Mixer() { return platform::SoundGetMixer(); }

// Renders first and then tells the voice manager how much time that was, so voice states follow
// sound already mixed. Scenes must move time through this and not call only one of the two.
void Step() {
    Mixer().RenderFrames(kStep);
    gpVoiceMgrPtr->Update(float(kStep) / float(platform::kSoundFramesPerSecond));
}

// Takes samples per channel, not the size of the interleaved capture, which is twice that.
double Seconds(size_t samples) { return double(samples) / 48000.0; }

// Left channel of the capture.
std::vector<int16_t> Left() {
    std::vector<int16_t> out;
    const auto& c = Mixer().GetCapture();
    for (size_t i = 0; i < c.size(); i += 2) out.push_back(c[i]);
    return out;
}

double Goertzel(const std::vector<float>& x, double hz) { return soundbank::ToneAmplitude(x.data(), x.size(), 1, hz); }

// Plays two entries back to back on one voice and checks that the sounding length equals the two
// entries together, so a gap or a cut at the chaining shows up as a wrong length.
int SceneStream() {
    STIOStream file(STIOStream::kPriority_High, 1);
    if (!file.OpenStream("L:/Streams.dat", kSTOpen_Read | kSTOpen_MayFail, true, ~0u)) {
        std::fprintf(stderr, "sounddemo: L:/Streams.dat cannot be opened\n");
        return 1;
    }
    // The voice is handed pointers to records of this table; being static, the table stays in
    // place after the scene returns.
    static ADStreamsTable table;
    const char* why = nullptr;
    uint64_t at = 0;
    if (table.Parse(file, file.GetSize(), kLanguage_English, &why, &at) != ADStreamsTable::kParse_Ok) {
        std::fprintf(stderr, "sounddemo: L:/Streams.dat refused: %s\n", why ? why : "?");
        return 1;
    }
    const ADStreamRecord* a = table.FindRecord(soundbank::Crc("MusicA"));
    const ADStreamRecord* b = table.FindRecord(soundbank::Crc("MusicB"));
    if (!a || !b) {
        std::fprintf(stderr, "sounddemo: the streams MusicA and MusicB are not in L:/Streams.dat\n");
        return 1;
    }
    ADVoice* v = gpVoiceMgrPtr->CreateVoice(kVoiceType_Stream, nullptr, 0, 0, 100, false, ~0u, 0, kInvalidMovieHandle);
    // MusicA is the sample to play and MusicB the one queued behind it, so the voice goes from one
    // to the other without the scene stepping in.
    v->PlayEvent(false, false, false, false, 0, {SamplePtr::kStream, a}, {SamplePtr::kStream, b}, {}, 0,
                 {SamplePtr::kStream, a});
    // The limit of 3000 steps is 30 s of sound, which keeps a voice that never ends from hanging
    // the demo. Just the idle state counts as having played to the end.
    for (int i = 0; i < 3000 && v->GetState() != kVoiceState_Idle && v->GetState() != kVoiceState_Finished; ++i) Step();
    const bool ended = v->GetState() == kVoiceState_Idle;
    // Read before Finish, while the voice still has its buffers; without any the count is 0.
    const uint32_t blocks = v->GetStreamBuffers() ? v->GetStreamBuffers()->uiBlocksRead : 0;
    v->Finish(kVoiceState_Released);
    Step();
    // The output: where it sounds, the block joins (7,168 samples of 32 kHz source per block).
    const std::vector<int16_t> l = Left();
    // Silence at both ends is cut away, so first and last enclose the sounding part. With nothing
    // but silence they meet and the length is 0.
    size_t first = 0, last = l.size();
    while (first < l.size() && l[first] == 0) ++first;
    while (last > first && l[last - 1] == 0) --last;
    int own = 0;
    for (size_t i = first + 1; i < last; ++i) own = std::max(own, std::abs(int(l[i]) - int(l[i - 1])));
    int atJoins = 0;
    uint32_t joins = 0;
    // Turns source samples into output samples: 32000 Hz gives 1.5, so the join after 7168 source
    // samples lies 10752 output samples after the start of its entry.
    const double outPerSource = 48000.0 / double(a->GetSampleRate());
    for (const ADStreamRecord* e : {a, b}) {
        // MusicB begins where MusicA's samples end, so its join at s = 0 is the chaining point
        // between the two entries.
        const double entryStart = e == a ? 0.0 : double(a->GetFrameCount()) * outPerSource;
        for (uint32_t s = 0; s <= e->GetFrameCount(); s += 7168) {
            const size_t p = first + size_t(entryStart + double(s) * outPerSource);
            // Looks at the steps within two samples of the computed place, since it is rounded
            // down to a whole sample. The lower bound of 1 keeps l[k - 1] inside the array.
            for (size_t k = p > 2 ? p - 2 : 1; k <= p + 2 && k < last; ++k)
                atJoins = std::max(atJoins, std::abs(int(l[k]) - int(l[k - 1])));
            ++joins;
        }
    }
    // Both lengths are divided by MusicA's rate, so the two entries need the same sample rate.
    const double expected = double(a->GetFrameCount() + b->GetFrameCount()) / double(a->GetSampleRate());
    std::printf("stream MusicA then MusicB: %u blocks read, %s\n", blocks, ended ? "played to the end" : "did not end");
    std::printf("sounding %.3f s from %.3f s (entries: %.3f s)\n", Seconds(last - first), Seconds(first), expected);
    std::printf("largest step at %u block joins %d, the signal's own largest step %d: %s\n", joins, atJoins, own,
                atJoins <= own ? "no click" : "a click at a join");
    // The tolerance of 2 ms is 96 output samples.
    const bool ok = ended && std::fabs(Seconds(last - first) - expected) < 0.002 && atJoins <= own;
    std::printf("summary: %s\n", ok ? "the streams play whole, without a gap" : "the stream differs");
    return ok ? 0 : 1;
}

// Feeds a voice from memory, a different tone on each side, and checks the length and that each
// tone stays on its own side.
int SceneFed() {
    const uint32_t rate = 32000;
    const std::vector<int16_t> l = soundbank::Sine(440, 1.0f, rate, 0.4f), r = soundbank::Sine(660, 1.0f, rate, 0.4f);
    std::vector<int16_t> inter;
    // Left and right alternate, 4 bytes a pair, so one second at 32000 Hz makes 128000 bytes.
    for (size_t i = 0; i < l.size(); ++i) inter.push_back(l[i]), inter.push_back(r[i]);
    ADIndirectPcmInfo info{uint32_t(l.size()), 0, rate};
    // The source and its header are locals handed over by address, so the voice is finished before
    // this function returns.
    ADIndirectSource src;
    src.pHeaders = &info;
    src.uiFlags = ADIndirectSource::kFlag_Pcm;
    src.uiChannels = 2;
    ADVoice* v = gpVoiceMgrPtr->CreateVoice(kVoiceType_Indirect, nullptr, 0, 0, 100, false, ~0u, 0, kInvalidMovieHandle);
    v->PlayEvent(false, false, false, false, 0, SPOfIndirect(&src), {}, {}, 0, SPOfIndirect(&src));
    const auto* bytes = reinterpret_cast<const uint8_t*>(inter.data());
    const size_t total = inter.size() * 2;
    size_t fed = 0;
    uint32_t blocks = 0;
    for (int i = 0; i < 3000 && v->GetState() != kVoiceState_Idle; ++i) {
        // Hands over blocks for as long as the voice asks, before each step, so the first render
        // already finds data. The last block is shorter: 128000 bytes make 15 blocks of 8192 and
        // one of 5120.
        while (fed < total && v->IsDataNeeded()) {
            const uint32_t n = uint32_t(std::min<size_t>(ADVoiceIndirectState::kBufferBytes, total - fed));
            blocks = v->SubmitWavData(bytes + fed, n);
            // One mixer frame is 160 output samples (48000 / 300).
            VK_LOG("audio", "fed block %u: %u bytes at %.3f s", blocks, n, Seconds(Mixer().GetFramesRendered() * 160));
            fed += n;
        }
        // The voice cannot know that no more data will come. Once everything is fed it is moved to
        // its last sample, so it plays out what it holds and goes idle, which ends the loop.
        if (fed == total && v->GetState() == kVoiceState_Playing) v->SetState(kVoiceState_LastSample);
        Step();
    }
    const bool ended = v->GetState() == kVoiceState_Idle;
    v->Finish(kVoiceState_Released);
    Step();
    const auto& c = Mixer().GetCapture();
    std::vector<float> left, right;
    size_t first = c.size(), last = 0;
    for (size_t i = 0; i + 1 < c.size(); i += 2) {
        // A pair counts as sounding when either side is not zero; last is one past the final such
        // pair.
        if (c[i] || c[i + 1]) first = std::min(first, i / 2), last = i / 2 + 1;
    }
    // A tenth is left out at each end, so the start and stop of the sound do not blur the tone
    // measurement.
    for (size_t i = first + (last - first) / 10; i < last - (last - first) / 10; ++i)
        left.push_back(c[2 * i]), right.push_back(c[2 * i + 1]);
    const double l440 = Goertzel(left, 440), l660 = Goertzel(left, 660), r660 = Goertzel(right, 660), r440 = Goertzel(right, 440);
    std::printf("fed PCM16 stereo: %u blocks of at most 8 KB, %s\n", blocks, ended ? "played to the end" : "did not end");
    std::printf("sounding %.3f s; left 440 Hz at %.0f (660 Hz %.0f), right 660 Hz at %.0f (440 Hz %.0f)\n",
                Seconds(last - first), l440, l660, r660, r440);
    // Each side's own tone must be over 20 times (26 dB) stronger than the other's, so swapped or
    // mixed channels fail.
    const bool ok = ended && std::fabs(Seconds(last - first) - 1.0) < 0.002 && l440 > 20 * l660 && r660 > 20 * r440;
    std::printf("summary: %s\n", ok ? "the fed source plays whole on its two sides" : "the fed source differs");
    return ok ? 0 : 1;
}

}  // namespace

// Returns 2 for wrong arguments, 1 when something cannot start, be written or passes no
// measurement, and 0 on success.
int main(int argc, char** argv) {
    std::string rom, wavPath, scene, log = "audio";
    bool trace3D = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--trace-3d") {
            trace3D = true;
            continue;
        }
        if (a == "--help" || a == "-h") {
            std::printf("%s", kUsage);
            return 0;
        }
        // Every option but the trace and help switches takes the next argument as its value,
        // whatever it looks like. A null target means the name is unknown, which is how the
        // message below tells the two errors apart.
        std::string* target = a == "--rom" ? &rom : a == "--wav" ? &wavPath : a == "--scene" ? &scene : a == "--log" ? &log : nullptr;
        if (!target || i + 1 >= argc) {
            std::fprintf(stderr, "sounddemo: %s '%s'\n%s", target ? "a value is missing after" : "unknown argument", a.c_str(),
                         kUsage);
            return 2;
        }
        *target = argv[++i];
    }
    // A new scene has to be added here, in the usage text and in the choice further down, where
    // any name not listed falls through to the fed scene.
    if (scene != "stream" && scene != "multistream" && scene != "fed" && scene != "tracks" && scene != "stops" && scene != "follow" &&
        !IsScene3D(scene)) {
        std::fprintf(stderr, "sounddemo: unknown scene '%s' (stream, multistream, fed, tracks, stops, follow, orbit, occlusion, limits)\n%s", scene.c_str(),
                     kUsage);
        return 2;
    }
    const bool needsRom = scene == "stream" || scene == "follow";
    if (wavPath.empty() || (needsRom && rom.empty())) {
        std::fprintf(stderr, "sounddemo: --wav FILE%s is required\n%s", needsRom ? " and --rom DIR" : "", kUsage);
        return 2;
    }
    if (!rom.empty() && !platform::RomMount(rom.c_str())) {
        std::fprintf(stderr, "sounddemo: cannot mount '%s' as ROM: (not a directory)\n", rom.c_str());
        return 1;
    }
    platform::LogEnableList(log.c_str());
    // Built in a static buffer by placement new, so it is shut down with Terminate and not
    // deleted. It comes before the first use of the stream and voice managers.
    gpEngineMgrPtr = new (guiEngineMgrBuf) KNEngineMgr();
    if (!gpStreamMgrPtr->Init()) {
        std::fprintf(stderr, "sounddemo: the stream manager did not start\n");
        return 1;
    }
    platform::SoundMixer& mixer = Mixer();
    mixer.SetOutputChannels(2);
    // The scenes measure the capture, so it has to be on before they render.
    mixer.SetCapture(true);
    ADVoiceImp::SetOutputModeForTest(2);
    ADVoiceImp::SetAwaitStreamReads(true);  // the frame clock: reads are awaited
    platform::SoundWavWriter wav;
    std::string error;
    if (!wav.Open(wavPath, 2, &error)) {
        std::fprintf(stderr, "sounddemo: %s\n", error.c_str());
        return 1;
    }
    mixer.AddSink(&wav);
    // The voice manager reads this clock by address, so it is static. main advances it just in the
    // closing steps after the scene.
    static uint32_t renderClock = 0;
    gpVoiceMgrPtr->SetDeletionClockForTest(&renderClock);
    int result = 1;
    if (!gpVoiceMgrPtr->Init()) {
        std::fprintf(stderr, "sounddemo: the voice manager did not start\n");
    } else {
        result = IsScene3D(scene)     ? RunScene3D(scene, trace3D)
                 : scene == "stream"  ? SceneStream()
                 : scene == "tracks"  ? SceneTracks()
                 : scene == "stops"   ? SceneStops()
                 : scene == "follow"  ? SceneFollow(rom)
                 : scene == "multistream" ? SceneMultiStream()
                                      : SceneFed();
        // The clock moves before each update, giving voices the scene has finished a chance to be
        // deleted while the mixer still runs.
        for (int i = 0; i < 3; ++i) renderClock += 1, Step();
    }
    // The writer is detached before it is closed, so the mixer cannot send it further sound.
    mixer.RemoveSink(&wav);
    const bool written = wav.Close();
    std::printf("wrote %s: %.3f s, 48000 Hz, 2 channels\n", wavPath.c_str(), double(wav.GetFramesWritten()) / 48000.0);
    gpEngineMgrPtr->Terminate();
    platform::RomUnmount();
    // A WAV that was not written whole fails the run even when the scene's measurement held.
    if (!written) {
        std::fprintf(stderr, "sounddemo: %s could not be written whole\n", wavPath.c_str());
        return 1;
    }
    return result;
}
