// Stream voices over a streams file in a temporary ROM: blocks of 4 KB per channel, entries
// chained without a gap (the capture equals the decoded entries sample for sample), refused
// headers, and the switch-marker choice.
#include <gtest/gtest.h>

#include <memory>
#include <new>
#include <string>
#include <vector>

#include "BaseUtils/Stream/BUMemStream.h"
#include "Engine/Audio/ADStreamsTable.h"
#include "Engine/Audio/ADVoiceMgr.h"
#include "Platform/Os/Log.h"
#include "Platform/Sound/Sound.h"
#include "StreamVoiceFixture.h"
#include "Support/LogRecorder.h"
#include "Support/StreamMgrScope.h"
#include "Support/TempRomDir.h"
#include "Tools/Lib/soundbank/SoundBank.h"

namespace {

constexpr double kStreamPi = 3.14159265358979323846;

std::vector<int16_t> StreamSine(double hz, uint32_t rate, size_t samples, double amp = 0.4) {
    std::vector<int16_t> v(samples);
    // The peak is 0.4 × 32767, about 13107, which leaves headroom. hz is a double, so the product
    // with i is not done in integers.
    for (size_t i = 0; i < v.size(); ++i) v[i] = int16_t(std::lround(amp * 32767 * std::sin(2 * kStreamPi * hz * i / rate)));
    return v;
}

class StreamVoiceTest : public StreamVoiceFixture {
protected:
    // Renders first and then tells the manager that the same time has passed, at 300 frames per
    // second. The default of 3 frames is 0.01 s.
    void Step(uint32_t frames = 3) {
        mixer().RenderFrames(frames);
        mgr->Update(float(frames) / 300.0f);
    }
    // Writes the streams file and reads its table back.
    void Install(const std::vector<soundbank::Stream>& entries) {
        soundbank::StreamsFile f;
        f.languages = {1};
        f.perLanguage = {entries};
        // The same bytes go to the ROM file and to the table parser, so the records the voices
        // play from describe exactly the file they read.
        const std::vector<uint8_t> bytes = soundbank::StreamsDat(f);
        ASSERT_TRUE(rom.Write("Data/Streams.dat", bytes));
        BUMemStream s;
        s.Open(const_cast<uint8_t*>(bytes.data()), uint32_t(bytes.size()), BUStream::kAcc_Read);
        const char* why = nullptr;
        uint64_t at = 0;
        ASSERT_EQ(table.Parse(s, bytes.size(), kLanguage_English, &why, &at), ADStreamsTable::kParse_Ok) << (why ? why : "");
    }
    const ADStreamRecord* Entry(const std::string& name) const { return table.FindRecord(soundbank::Crc(name)); }
    // Starts a voice without a cue on entry a. With b given, it is passed along as the next sample
    // to chain; without it an empty SamplePtr says nothing follows.
    ADVoice* Play(const ADStreamRecord* a, const ADStreamRecord* b = nullptr) {
        ADVoice* v = mgr->CreateVoice(kVoiceType_Stream, nullptr, 0, 0, 100, false, ~0u, 0, kInvalidMovieHandle);
        SamplePtr cur{SamplePtr::kStream, a}, next{SamplePtr::kStream, b};
        v->PlayEvent(false, false, false, false, 0, cur, b ? next : SamplePtr(), {}, 0, cur);
        return v;
    }
    // Runs the voice until it stopped (bounded).
    void RunOut(ADVoice* v, int limit = 2000) {
        // Idle and Finished both count as stopped. The default limit is 2000 steps, or 20 s of
        // sound, after which the loop just ends, so callers check the state themselves.
        for (int i = 0; i < limit && v->GetState() != kVoiceState_Idle && v->GetState() != kVoiceState_Finished; ++i) Step();
    }
};

TEST_F(StreamVoiceTest, StereoEntryIsReadInBlocksOf4KbPerChannel) {
    // 17,500 samples: 10,000 bytes of ADPCM per channel.
    const std::vector<int16_t> l = StreamSine(440, 48000, 17500), r = StreamSine(660, 48000, 17500);
    const soundbank::Stream s = soundbank::PlayableStream("Stereo", {l, r}, 48000);
    ASSERT_EQ(s.bytesPerChannel, 10000u);
    Install({s});
    // The recorder has to exist before Play so that the first block's line is caught too.
    test::LogRecorder log({"audio"});
    ADVoice* v = Play(Entry("Stereo"));
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->GetPlatformVoiceCount(), 2u);
    RunOut(v);
    const std::vector<std::string> blocks = log.Lines("audio", "block ");
    // 10,000 bytes split into 4096 + 4096 + 1808, so the third read is short and closes the entry.
    ASSERT_EQ(blocks.size(), 3u);
    EXPECT_EQ(blocks[0], "block 1 read: 4096 bytes per channel");
    EXPECT_EQ(blocks[1], "block 2 read: 4096 bytes per channel");
    EXPECT_EQ(blocks[2], "block 3 read: 1808 bytes per channel (last of the entry)");
    // Both channels as decoded, at the same place (mono voices at 0.707 each: no cue, gain 1).
    const long atL = Find(Channel(0), soundbank::DecodeStreamChannel(s, 0));
    const long atR = Find(Channel(1), soundbank::DecodeStreamChannel(s, 1));
    // Checked before the comparison with the right channel, since two failed searches would both
    // be -1 and count as equal.
    EXPECT_GE(atL, 0);
    EXPECT_EQ(atR, atL);
    EXPECT_EQ(v->GetState(), kVoiceState_Idle);
    // An idle voice has run dry but is not finished, so the test ends it and runs one more step
    // before TearDown destroys the manager.
    v->Finish(kVoiceState_Released);
    Step();
}

// The streamed output equals the decoded entries sample for sample, the second chained behind
// the first with no gap.
TEST_F(StreamVoiceTest, ChainedEntriesPlayGaplessAsDecoded) {
    // The two tones differ and neither length is a round number, so the join falls at an uneven
    // place in the sample stream.
    const soundbank::Stream a = soundbank::PlayableStream("MusicA", {StreamSine(440, 48000, 30011)}, 48000);
    const soundbank::Stream b = soundbank::PlayableStream("MusicB", {StreamSine(550, 48000, 20003)}, 48000);
    Install({a, b});
    ADVoice* v = Play(Entry("MusicA"), Entry("MusicB"));
    RunOut(v);
    std::vector<int16_t> both = soundbank::DecodeStreamChannel(a, 0);
    const std::vector<int16_t> db = soundbank::DecodeStreamChannel(b, 0);
    both.insert(both.end(), db.begin(), db.end());
    const std::vector<int16_t> left = Channel(0);
    const long at = Find(left, both);
    // Nothing sounds after the two entries.
    size_t after = 0;
    for (size_t i = size_t(std::max(at, 0L)) + both.size(); i < left.size(); ++i) after += left[i] != 0;
    EXPECT_EQ(after, 0u);
    EXPECT_EQ(v->GetState(), kVoiceState_Idle);
    v->Finish(kVoiceState_Released);
    Step();
}

// Marker-array lengths that pass the extra header refuse the stream: silence for its duration.
TEST_F(StreamVoiceTest, MarkerArraysLongerThanTheHeaderRefuseTheStream) {
    soundbank::Stream s = soundbank::PlayableStream("Broken", {StreamSine(440, 48000, 4800)}, 48000, {100, 200});
    s.extra[0] = 0xFF;  // the first array's length: 255 words
    s.extra[1] = 0x03;
    // Parsing the table still succeeds with the damaged extra header. The refusal only comes when
    // the voice starts to play.
    Install({s});
    test::LogRecorder log({"audio"});
    ADVoice* v = Play(Entry("Broken"));
    Step();
    EXPECT_EQ(v->GetState(), kVoiceState_SilenceWait);
    // The message is expected once for the stream, not once for each update.
    EXPECT_EQ(log.Count("marker arrays longer than the extra header"), 1);
    // 4800 samples at 48 kHz last 0.1 s, about ten steps, so the silent wait ends well within the
    // limit.
    RunOut(v);
    EXPECT_EQ(v->GetState(), kVoiceState_Idle);
    // ASSERT stops at the first sample that is not 0 instead of reporting thousands of them.
    for (int16_t x : Channel(0)) ASSERT_EQ(x, 0);
    v->Finish(kVoiceState_Released);
    Step();
}

TEST(StreamSwitchMarkers, BestMarkerAfterTheTargetOrTheFirst) {
    const uint32_t markers[] = {1000, 5000, 9000, 13000};
    struct Row {
        const char* name;
        uint32_t limit, target, expected;
    } rows[] = {{"between markers", 20000, 4000, 5000},
                {"on a marker takes the next", 20000, 5000, 9000},
                {"beyond the last marker takes the first", 20000, 14000, 1000},
                {"markers past the limit are skipped", 10000, 9500, 1000},
                {"before every marker", 20000, 0, 1000}};
    // The choice is the first marker strictly after the target and within the limit, else the
    // first of all. With limit 10000 and target 9500, 9000 is too early and 13000 is out of
    // bounds, so the result is 1000.
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(ADFindBestSwitchMarkerPos(markers, 4, r.limit, r.target), r.expected);
    }
    // An empty list has no first marker to fall back on and gives 0.
    EXPECT_EQ(ADFindBestSwitchMarkerPos(nullptr, 0, 100, 5), 0u);
    EXPECT_FLOAT_EQ(ADStreamFadeFactor(0.5f), std::pow(0.5f, 0.60206f));
    EXPECT_EQ(ADStreamFadeFactor(0.0f), 0.0f);
    // Inputs above 1 are held at 1; the bare power would give about 1.28 and amplify the sound.
    EXPECT_EQ(ADStreamFadeFactor(1.5f), 1.0f);
}

}  // namespace
