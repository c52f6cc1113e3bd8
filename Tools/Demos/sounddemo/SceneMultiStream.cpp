// sounddemo --scene multistream: a cue plays the group "DemoGroup" of a streams file written to a
// temporary ROM (two stereo streams of 6 s at 32 kHz, "DemoCalm" 330 Hz and "DemoAction"
// 660 Hz, switch markers each second). At 1 s the cue asks for the second stream with fades of
// 0.5 s: the switch falls on the first marker after the earliest 8 KB boundary plus the lead,
// the new stream is read ahead of it and the two cross-fade across it. The WAV is measured in
// windows around the marker: 330 Hz before, 660 Hz after, both half way at the marker.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "BaseUtils/Stream/BUMemStream.h"
#include "Engine/Audio/ADAudioMgr.h"
#include "Engine/Audio/ADStreamsTable.h"
#include "Engine/Audio/ADVoiceMgr.h"
#include "Engine/Audio/RZAudioCue.h"
#include "Engine/Audio/RZAudioSound.h"
#include "Engine/Loading/LDChunk.h"
#include "Platform/Fs/HostWrite.h"
#include "Platform/Fs/Rom.h"
#include "Platform/Sound/Sound.h"
#include "Tools/Lib/PakWriter/PakWriter.h"
#include "Tools/Lib/soundbank/SoundBank.h"
#include "Tools/Lib/soundbank/ToneMeter.h"

namespace {

constexpr uint32_t kStreamRate = 32000;

std::vector<int16_t> Tone(double hz, double seconds) {
    std::vector<int16_t> v(size_t(seconds * kStreamRate));
    for (size_t i = 0; i < v.size(); ++i)
        v[i] = int16_t(std::lround(0.4 * 32767 * std::sin(2 * 3.14159265358979323846 * hz * double(i) / kStreamRate)));
    return v;
}

// Level (amplitude) of `hz` in the left channel of the capture between two times.
double ToneLevel(const std::vector<int16_t>& c, double from, double to, double hz) {
    return soundbank::StereoToneAmplitude(c.data(), c.size() / 2, size_t(std::max(0.0, from) * 48000), size_t(to * 48000), 0, hz);
}

double ToDb(double amplitude) { return soundbank::Dbfs(amplitude); }

bool WriteHostFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    FILE* f = platform::HostFopenForWrite(path.c_str(), nullptr);
    if (!f) return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
}

}  // namespace

int SceneMultiStream() {
    if (platform::RomIsMounted()) {
        std::fprintf(stderr, "sounddemo: the multistream scene writes its own streams file (no --rom)\n");
        return 2;
    }
    // The streams file in a ROM of its own.
    const std::vector<uint32_t> markers = {32000, 64000, 96000, 128000, 160000};
    const soundbank::Stream calm = soundbank::PlayableStream("DemoCalm", {Tone(330, 6), Tone(330, 6)}, kStreamRate, markers);
    const soundbank::Stream action =
        soundbank::PlayableStream("DemoAction", {Tone(660, 6), Tone(660, 6)}, kStreamRate, markers);
    soundbank::StreamsFile f;
    f.languages = {1};
    f.perLanguage = {{calm, action}};
    f.groups = {{"DemoGroup", {"DemoCalm", "DemoAction"}}};
    std::vector<uint8_t> file = soundbank::StreamsDat(f);
    const char* tmp = std::getenv("TMPDIR");
    std::string dir = std::string(tmp && *tmp ? tmp : "/tmp") + "/sounddemo-multistream-XXXXXX";
    if (!mkdtemp(dir.data())) {
        std::fprintf(stderr, "sounddemo: no temporary directory\n");
        return 1;
    }
    const std::string data = dir + "/Data", path = data + "/Streams.dat";
    int result = 1;
    static ADStreamsTable table;
    BUMemStream m;
    m.Open(file.data(), uint32_t(file.size()), BUStream::kAcc_Read);
    const char* why = nullptr;
    uint64_t at = 0;
    const ADMultiStreamsData* group = nullptr;
    if (mkdir(data.c_str(), 0700) != 0 || !WriteHostFile(path, file) || !platform::RomMount(dir.c_str())) {
        std::fprintf(stderr, "sounddemo: the streams file could not be written and mounted\n");
    } else if (table.Parse(m, file.size(), kLanguage_English, &why, &at) != ADStreamsTable::kParse_Ok ||
               !(group = table.FindGroup(soundbank::Crc("DemoGroup")))) {
        std::fprintf(stderr, "sounddemo: the streams file was refused: %s\n", why ? why : "no group");
    } else {
        ADVoiceBC::SetStreamsTable(&table);
        // The sound: one track, one play event of the group.
        soundbank::Sound s;
        soundbank::Event play;
        play.samples = {"DemoGroup"};
        s.tracks = {{1, 0, 0, 0, {play}}};
        static RZAudioSound sound(soundbank::Crc("DemoMultiStream"));
        static SamplePtr slot;
        static float weight = 1.0f;
        if (!soundbank::LoadSound(sound, s) || sound.GetTrackCount() != 1) {
            std::fprintf(stderr, "sounddemo: the multistream sound was refused\n");
        } else {
            sound.SetFlags(RZResource::kFlag_Loaded | RZResource::kFlag_Loaded2);
            AudioEventData& e = sound.GetTrack(0).pEvents[0];
            e.uiKind = AudioEventData::kPlay;
            e.auiData[0] = AudioEventData::kFlag_MultiStream;
            slot = {SamplePtr::kMultiStream, group};
            e.pSamples = &slot;
            e.pfWeights = &weight;
            e.auiData[10] = 1;
            static RZAudioCue cueRes(soundbank::Crc("DemoMultiStreamCue"));
            cueRes.SetFlags(RZResource::kFlag_Loaded | RZResource::kFlag_Loaded2);
            cueRes.SetSoundsForTest({&sound}, {1.0f}, 0x80000000u);
            auto* cue = new ADCue(gpAudioMgrPtr->NewAudioHandle(), kInvalidResourceHandle, 0xFFFFFFFFu, ~0u, 0xFFFFFFFFu, 0);
            cue->SetResourcesForTest(&cueRes, nullptr);
            platform::SoundMixer& mixer = platform::SoundGetMixer();
            if (cue->Play(kPlayCue_2D, 0, false, false, false) != 1) {
                std::fprintf(stderr, "sounddemo: the multistream cue did not play\n");
            } else {
                const float dt = 1.0f / 60.0f;
                uint32_t marker = 0;
                double switchedAt = -1;
                for (int frame = 0; frame < 330; ++frame) {  // 5.5 s
                    if (frame == 60) {
                        std::printf("t=%.3f: the cue asks for stream 1 (DemoAction), fades 0.5 s out and in\n", frame * dt);
                        cue->SwitchStream(1, 0.5f, 0.5f);
                    }
                    cue->Update(dt);
                    if (ADVoice* sv = cue->GetSwitchVoice(); sv && switchedAt < 0 && (sv->GetFlags() & ADVoiceBC::kFlag_SwitchArmed)) {
                        switchedAt = frame * dt;
                        marker = sv->GetMultiStreamState()->uiMarkerPos;
                    }
                    mixer.RenderFrames(5);
                    gpVoiceMgrPtr->Update(dt);
                }
                const std::vector<int16_t>& cap = mixer.GetCapture();
                size_t first = 0;
                while (first < cap.size() / 2 && cap[2 * first] == 0) ++first;
                // The stream started at its first sample: the marker sounds marker / rate later.
                const double t = double(first) / 48000.0 + double(marker) / kStreamRate;
                std::printf("switch armed at t=%.3f; marker %u (%.3f s of the stream) sounds at %.3f s of the WAV\n",
                            switchedAt, marker, double(marker) / kStreamRate, t);
                double lowBefore = 0, highBefore = 0, lowAfter = 0, highAfter = 0, lowMid = 0, highMid = 0;
                // The fades (0.5 s each) are centred on the marker.
                for (double o : {-0.6, -0.4, -0.2, -0.1, 0.0, 0.1, 0.2, 0.4, 0.6}) {
                    const double low = ToneLevel(cap, t + o - 0.02, t + o + 0.02, 330);
                    const double high = ToneLevel(cap, t + o - 0.02, t + o + 0.02, 660);
                    std::printf("  marker %+.1f s: 330 Hz %6.1f dBFS, 660 Hz %6.1f dBFS\n", o, ToDb(low), ToDb(high));
                    if (o == -0.6) lowBefore = low, highBefore = high;
                    if (o == 0.6) lowAfter = low, highAfter = high;
                    if (o == 0.2) lowMid = low;
                    if (o == -0.1) highMid = high;
                }
                // Before: the first stream alone; after: the second alone; inside the fades both,
                // the first going down (0.2 s after the marker) and the second coming up (0.1 s
                // before it).
                const bool ok = marker == 128000 && ToDb(lowBefore) > -20 && ToDb(highBefore) < -35 && ToDb(highAfter) > -20 &&
                                ToDb(lowAfter) < -35 && ToDb(lowMid) < ToDb(lowBefore) - 3 && ToDb(lowMid) > -35 &&
                                ToDb(highMid) < ToDb(highAfter) - 3 && ToDb(highMid) > -35;
                std::printf("summary: %s\n", ok ? "the group switches streams at the marker with a cross-fade"
                                                : "the switch differs");
                result = ok ? 0 : 1;
            }
            cueRes.SetSoundsForTest({}, {}, 0);
            delete cue;
            e.auiData[10] = 0;
        }
        ADVoiceBC::SetStreamsTable(nullptr);
    }
    platform::RomUnmount();
    std::remove(path.c_str());
    rmdir(data.c_str());
    rmdir(dir.c_str());
    return result;
}
