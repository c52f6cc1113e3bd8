// Multi-stream voices over a streams file in a temporary ROM: the group's stream loops, and a
// switch to another stream of the group is placed on 8 KB boundaries and a switch marker, the
// new stream is read from the lead before the marker and both voices fade around it. Stream
// subtitles: the text behind an entry's ADPCM headers goes to a streaming string slot. A sample
// before or after a stream entry plays on the voice's other set, joined without a gap.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "BaseUtils/Stream/BUMemStream.h"
#include "Engine/Audio/ADAudioMgr.h"
#include "Engine/Audio/ADAdpcm.h"
#include "Engine/Audio/ADStreamsTable.h"
#include "Engine/Audio/ADVoiceMgr.h"
#include "Engine/Audio/RZAudioSample.h"
#include "Engine/Resources/TexResTestEnv.h"
#include "Platform/Os/Log.h"
#include "Platform/Sound/Sound.h"
#include "StreamVoiceFixture.h"
#include "Support/LogRecorder.h"
#include "Support/StreamMgrScope.h"
#include "Support/TempRomDir.h"
#include "Tools/Lib/soundbank/SoundBank.h"
#include "Tools/Lib/soundbank/MemorySample.h"

namespace {

constexpr double kMsPi = 3.14159265358979323846;
constexpr uint32_t kRate = 48000;

std::vector<int16_t> MsSine(double hz, size_t samples) {
    std::vector<int16_t> v(samples);
    for (size_t i = 0; i < v.size(); ++i) v[i] = int16_t(std::lround(0.4 * 32767 * std::sin(2 * kMsPi * hz * double(i) / kRate)));
    return v;
}

// A sample resource made in memory: DSP ADPCM of a tone, and what it decodes to.
class ToneSample : public soundbank::MemorySample {
public:
    ToneSample(double hz, size_t samples) : MemorySample(0x5151, MsSine(hz, samples), kRate, 1, true) {}
};

class MultiStreamTest : public StreamVoiceFixture {
protected:
    void Step() {
        mixer().RenderFrames(3);
        mgr->Update(0.01f);
    }
    // A group "Music" of two 4 s mono streams (440 Hz, 660 Hz) with switch markers each second.
    void Install(std::vector<uint32_t> markers = {48000, 96000, 144000}) {
        a = soundbank::PlayableStream("MusicLow", {MsSine(440, 4 * kRate)}, kRate, markers);
        b = soundbank::PlayableStream("MusicHigh", {MsSine(660, 4 * kRate)}, kRate, markers);
        soundbank::StreamsFile f;
        f.languages = {1};
        f.perLanguage = {{a, b}};
        f.groups = {{"Music", {"MusicLow", "MusicHigh"}}};
        bytes = soundbank::StreamsDat(f);
        ASSERT_TRUE(rom.Write("Data/Streams.dat", bytes));
        BUMemStream s;
        s.Open(bytes.data(), uint32_t(bytes.size()), BUStream::kAcc_Read);
        const char* why = nullptr;
        uint64_t at = 0;
        ASSERT_EQ(table.Parse(s, bytes.size(), kLanguage_English, &why, &at), ADStreamsTable::kParse_Ok) << (why ? why : "");
        group = table.FindGroup(soundbank::Crc("Music"));
        ASSERT_NE(group, nullptr);
        ADVoiceBC::SetStreamsTable(&table);
    }
    ADVoice* PlayGroup(uint32_t index) {
        ADVoice* v = mgr->CreateVoice(kVoiceType_MultiStream, nullptr, 0, index, 100, false, ~0u, 0, kInvalidMovieHandle);
        const SamplePtr g{SamplePtr::kMultiStream, group};
        v->PlayEvent(false, false, false, false, 0, g, {}, {}, 0, g);
        return v;
    }
    std::vector<int16_t> Left() const { return Channel(0); }
    soundbank::Stream a, b;
    std::vector<uint8_t> bytes;
    // Sample resources need a resource manager; they outlive the voice manager.
    std::unique_ptr<test::TexResEnv> res;
    std::vector<std::unique_ptr<ToneSample>> tones;
    const ADMultiStreamsData* group = nullptr;
};

TEST_F(MultiStreamTest, TheGroupsStreamLoopsWithoutAGap) {
    Install();
    test::LogRecorder log({"audio"});
    ADVoice* v = PlayGroup(1);
    ASSERT_NE(v->GetMultiStreamState(), nullptr);
    EXPECT_EQ(v->GetMultiStreamState()->uiCurrentIndex, 1u);
    for (int i = 0; i < 900 && v->GetState() != kVoiceState_Finished; ++i) Step();  // 9 s: two loops and more
    EXPECT_EQ(v->GetState(), kVoiceState_Playing);
    EXPECT_GE(log.Count("loops"), 2);
    // The stream twice in a row, as decoded.
    std::vector<int16_t> twice = soundbank::DecodeStreamChannel(b, 0);
    const std::vector<int16_t> one = twice;
    twice.insert(twice.end(), one.begin(), one.end());
    EXPECT_GE(Find(Left(), twice), 0);
    // The play position wraps with the stream.
    EXPECT_LT(v->GetStreamPosition(), 4 * kRate);
    v->Finish(kVoiceState_Released);
    Step();
}

// A multi-stream voice handed something other than a group (a stream record, as a play event
// flagged both ways once named) never reads it as a group: it plays nothing and finishes.
TEST_F(MultiStreamTest, AVoiceGivenAStreamRecordPlaysNothing) {
    Install();
    test::LogRecorder log({"audio"});
    ADVoice* v = mgr->CreateVoice(kVoiceType_MultiStream, nullptr, 0, 3, 100, false, ~0u, 0, kInvalidMovieHandle);
    const SamplePtr record{SamplePtr::kStream, table.FindRecord(soundbank::Crc("MusicLow"))};
    ASSERT_NE(record.p, nullptr);
    v->PlayEvent(false, false, false, false, 0, record, {}, {}, 0, record);
    for (int i = 0; i < 5; ++i) Step();
    EXPECT_EQ(v->GetMultiStreamState(), nullptr);
    EXPECT_EQ(log.Count("not a multi-stream group"), 1);
    for (int16_t s : Left()) ASSERT_EQ(s, 0);
}

TEST_F(MultiStreamTest, AnIndexBeyondTheGroupIsIgnored) {
    Install();
    ADVoice* v = PlayGroup(0);
    for (int i = 0; i < 20; ++i) Step();
    v->SetStreamIndex(2, 0.5f, 0.5f);
    EXPECT_EQ(v->GetRequestedStreamIndex(), 0u);
    for (int i = 0; i < 10; ++i) Step();
    EXPECT_EQ(v->GetFlags() & ADVoiceBC::kFlag_SwitchFadeOut, 0u);
    v->Finish(kVoiceState_Released);
    Step();
}

// A switch no voice could take is given up: the stream plays on and can be asked again.
TEST_F(MultiStreamTest, AGivenUpSwitchLeavesTheStreamPlaying) {
    Install();
    ADVoice* v = PlayGroup(0);
    for (int i = 0; i < 20; ++i) Step();
    v->SetStreamIndex(1, 0.5f, 0.5f);
    Step();
    ASSERT_TRUE(v->GetFlags() & ADVoiceBC::kFlag_SwitchFadeOut);
    v->CancelStreamSwitch();
    EXPECT_EQ(v->GetFlags() & ADVoiceBC::kFlag_SwitchFadeOut, 0u);
    EXPECT_EQ(v->GetRequestedStreamIndex(), 0u);
    EXPECT_EQ(v->GetMultiStreamState()->pPending, nullptr);
    for (int i = 0; i < 10; ++i) Step();
    EXPECT_EQ(v->GetState(), kVoiceState_Playing);
    EXPECT_EQ(v->GetStreamFade(), 1.0f);
    v->SetStreamIndex(1, 0.5f, 0.5f);
    Step();
    EXPECT_TRUE(v->GetFlags() & ADVoiceBC::kFlag_SwitchFadeOut);
    v->Finish(kVoiceState_Released);
    Step();
}

// A switch asked at 0.2 s with fades of 0.5 s: the earliest switch 1.5 s ahead on an 8 KB
// boundary, the marker at 3 s after it plus the lead, the new voice read from the lead before
// it (rounded down to 8 KB); it starts when the old voice reaches that point, and the two fade
// out and in across the marker.
TEST_F(MultiStreamTest, ASwitchFadesAcrossTheMarker) {
    Install();
    test::LogRecorder log({"audio"});
    ADVoice* v = PlayGroup(0);
    for (int i = 0; i < 20; ++i) Step();
    v->SetStreamIndex(1, 0.5f, 0.5f);
    Step();
    ASSERT_TRUE(v->GetFlags() & ADVoiceBC::kFlag_SwitchFadeOut);
    const ADVoiceMultiStreamState* vs = v->GetMultiStreamState();
    ASSERT_NE(vs->pPending, nullptr);
    EXPECT_EQ(vs->uiRequestedIndex, 1u);
    EXPECT_EQ(ADStreamBytesOfSample(vs->uiSwitchPos) % 8192, 0u);
    EXPECT_GE(vs->uiSwitchPos, uint32_t(1.5 * kRate));
    // The owner's part: a new voice prepares the requested stream.
    ADVoice* n = mgr->CreateVoice(kVoiceType_MultiStream, nullptr, 0, 1, 100, false, ~0u, 0, kInvalidMovieHandle);
    n->BeginIncomingStreamSwitch(*v);
    for (int i = 0; i < 10 && n->GetState() != kVoiceState_Prepared; ++i) Step();
    ASSERT_EQ(n->GetState(), kVoiceState_Prepared);
    const ADVoiceMultiStreamState* ns = n->GetMultiStreamState();
    EXPECT_EQ(ns->uiCurrentIndex, 1u);
    EXPECT_EQ(ns->uiMarkerPos, 144000u);
    // Lead: 0.25 s + 0.4 s = 31,200 samples before the marker, down to an 8 KB boundary.
    EXPECT_EQ(ns->uiSwitchPos, ADStreamSampleOfBytes(ADStreamBytesOfSample(144000 - 31200) / 8192 * 8192));
    EXPECT_EQ(n->GetStreamFade(), 0.0f);
    uint32_t last = v->GetStreamPosition();
    bool armed = false;
    float fadeAtMarker = -1.0f, fadeInAtMarker = -1.0f;
    uint32_t endedAt = 0;
    for (int i = 0; i < 400 && v->GetState() != kVoiceState_Finished; ++i) {
        Step();
        const uint32_t pos = v->GetStreamPosition();
        if (!armed && ADStreamCrossed(last, pos, ns->uiSwitchPos)) {
            v->ArmStreamSwitch(*n);
            armed = true;
            EXPECT_LT(pos - ns->uiSwitchPos, 1000u);
        }
        if (fadeAtMarker < 0 && pos >= 144000) fadeAtMarker = v->GetStreamFade(), fadeInAtMarker = n->GetStreamFade();
        last = pos;
        endedAt = pos;
    }
    ASSERT_TRUE(armed);
    EXPECT_EQ(v->GetState(), kVoiceState_Finished);
    // The old voice ends with its fade, a quarter of a second past the marker.
    EXPECT_NEAR(double(endedAt), 144000 + 12000, 1000.0);
    // Half way through the fades at the marker: 0.5^0.60206 each.
    EXPECT_NEAR(fadeAtMarker, std::pow(0.5f, 0.60206f), 0.05);
    EXPECT_NEAR(fadeInAtMarker, std::pow(0.5f, 0.60206f), 0.05);
    for (int i = 0; i < 40; ++i) Step();
    EXPECT_EQ(n->GetStreamFade(), 1.0f);
    EXPECT_EQ(n->GetState(), kVoiceState_Playing);
    EXPECT_EQ(n->GetFlags() & (ADVoiceBC::kFlag_SwitchFadeIn | ADVoiceBC::kFlag_SwitchArmed), 0u);
    // The new stream alone now, exactly as decoded from its beginning (its ADPCM history at the
    // start was found by decoding the data before it).
    const std::vector<int16_t> left = Left();
    ASSERT_GT(left.size(), 10000u);
    const std::vector<int16_t> tail(left.end() - 10000, left.end());
    const std::vector<int16_t> decoded = soundbank::DecodeStreamChannel(b, 0);
    EXPECT_GE(Find(decoded, tail, ns->uiSwitchPos), 0);
    EXPECT_EQ(log.Count("fade-out done"), 1);
    EXPECT_EQ(log.Count("fade-in done"), 1);
    v->Finish(kVoiceState_Released);
    n->Finish(kVoiceState_Released);
    Step();
}

// The entry's subtitle text is given a streaming string slot of its own when its record names
// none (-1); the set's record takes it with the first block and lets it go with the voice.
TEST_F(MultiStreamTest, StreamSubtitlesTakeAStreamingStringSlot) {
    struct Row {
        const char* name;
        int32_t recordSlot;
        bool taken;
    } rows[] = {{"record without a slot", -1, true}, {"record naming a slot", 3, false}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        soundbank::Stream s = soundbank::PlayableStream("Speech", {MsSine(440, kRate / 2)}, kRate);
        soundbank::AddStreamSubtitles(s, soundbank::SubtitleBlock({soundbank::SubtitleLanguageBlock({{0.1f, 0.4f, u"Hello"}})}),
                                      77, 0.5f);
        s.stringSlot = r.recordSlot;
        soundbank::StreamsFile f;
        f.languages = {1};
        f.perLanguage = {{s}};
        bytes = soundbank::StreamsDat(f);
        ASSERT_TRUE(rom.Write("Data/Streams.dat", bytes));
        BUMemStream m;
        m.Open(bytes.data(), uint32_t(bytes.size()), BUStream::kAcc_Read);
        const char* why = nullptr;
        uint64_t at = 0;
        ADStreamsTable t;
        ASSERT_EQ(t.Parse(m, bytes.size(), kLanguage_English, &why, &at), ADStreamsTable::kParse_Ok);
        gpAudioMgrPtr = new (guiAudioMgrBuf) ADAudioMgr();
        ADVoice* v = mgr->CreateVoice(kVoiceType_Stream, nullptr, 0, 0, 100, false, ~0u, 0, kInvalidMovieHandle);
        const SamplePtr e{SamplePtr::kStream, t.FindRecord(soundbank::Crc("Speech"))};
        v->PlayEvent(false, false, false, false, 0, e, {}, {}, 0, e);
        for (int i = 0; i < 5; ++i) Step();
        const ADSubtitleInfos& infos = v->GetSetSubtitles(0);
        if (r.taken) {
            ASSERT_NE(infos.hString, kInvalidStringHandle);
            EXPECT_EQ(infos.uiFlags, 77u);
            EXPECT_EQ(infos.fDuration, 0.5f);
            EXPECT_EQ(gpAudioMgrPtr->GetStreamingSubStringCount(infos.hString), 1u);
            EXPECT_EQ(std::u16string(gpAudioMgrPtr->GetStreamingLocalizedString(infos.hString, 0)), u"Hello");
        } else {
            EXPECT_EQ(infos.hString, kInvalidStringHandle);
        }
        EXPECT_EQ(v->GetStringSlot(), -1);
        const StringHandle slot = infos.hString;
        v->Finish(kVoiceState_Released);
        Step();
        // The slot is free again: the next taker gets it.
        if (r.taken) {
            EXPECT_EQ(gpAudioMgrPtr->GetStreamingSubStringCount(slot), 0u);
            EXPECT_EQ(gpAudioMgrPtr->GetStreamingStringFreeIndex(nullptr), int32_t(slot));
        }
        gpAudioMgrPtr->Terminate();
        gpAudioMgrPtr->~ADAudioMgr();
        gpAudioMgrPtr = nullptr;
    }
}

// A sample before the entry, or after it: the voice takes two sets, the sound thread starts the
// other set where the first one's data ends, and the output is both, decoded, back to back.
TEST_F(MultiStreamTest, SamplesBeforeAndAfterAStreamJoinWithoutAGap) {
    res = std::make_unique<test::TexResEnv>();
    const soundbank::Stream s = soundbank::PlayableStream("Middle", {MsSine(550, 30011)}, kRate);
    soundbank::StreamsFile f;
    f.languages = {1};
    f.perLanguage = {{s}};
    bytes = soundbank::StreamsDat(f);
    ASSERT_TRUE(rom.Write("Data/Streams.dat", bytes));
    BUMemStream m;
    m.Open(bytes.data(), uint32_t(bytes.size()), BUStream::kAcc_Read);
    const char* why = nullptr;
    uint64_t at = 0;
    ASSERT_EQ(table.Parse(m, bytes.size(), kLanguage_English, &why, &at), ADStreamsTable::kParse_Ok);
    const SamplePtr entry{SamplePtr::kStream, table.FindRecord(soundbank::Crc("Middle"))};
    const std::vector<int16_t> stream = soundbank::DecodeStreamChannel(s, 0);
    for (const bool before : {true, false}) {
        SCOPED_TRACE(before ? "sample before the stream" : "sample after the stream");
        mixer().ClearCapture();
        tones.push_back(std::make_unique<ToneSample>(before ? 330 : 770, 12007));
        ToneSample* tone = tones.back().get();
        test::LogRecorder log({"audio"});
        ADVoice* v = mgr->CreateVoice(kVoiceType_Stream, nullptr, 0, 0, 100, false, ~0u, 0, kInvalidMovieHandle);
        if (before) v->PlayEvent(false, false, false, false, 0, SPOf(tone), entry, {}, 0, SPOf(tone));
        else v->PlayEvent(false, false, false, false, 0, entry, SPOf(tone), {}, 0, entry);
        EXPECT_EQ(v->GetVoiceSetCount(), 2u);
        for (int i = 0; i < 400 && v->GetState() != kVoiceState_Idle && v->GetState() != kVoiceState_Finished; ++i) Step();
        EXPECT_EQ(v->GetState(), kVoiceState_Idle);
        EXPECT_EQ(log.Count(before ? "plays the stream after the sample" : "plays the sample after the stream"), 1);
        std::vector<int16_t> both = before ? tone->Decoded() : stream;
        const std::vector<int16_t>& second = before ? stream : tone->Decoded();
        both.insert(both.end(), second.begin(), second.end());
        const std::vector<int16_t> left = Left();
        const long found = Find(left, both);
        EXPECT_GE(found, 0);
        // Nothing sounds after the two.
        size_t after = 0;
        for (size_t i = size_t(std::max(found, 0L)) + both.size(); i < left.size(); ++i) after += left[i] != 0;
        EXPECT_EQ(after, 0u);
        v->Finish(kVoiceState_Released);
        Step();
    }
}

TEST(StreamSwitchPositions, BytesAndSamplesOfAdpcmFrames) {
    struct Row {
        const char* name;
        uint32_t samples, bytes;
    } rows[] = {{"start", 0, 0}, {"one frame", 14, 8}, {"a block of 4 KB", 7168, 4096}, {"8 KB", 14336, 8192}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(ADStreamBytesOfSample(r.samples), r.bytes);
        EXPECT_EQ(ADStreamSampleOfBytes(r.bytes), r.samples);
    }
    EXPECT_TRUE(ADStreamCrossed(100, 200, 150));
    EXPECT_FALSE(ADStreamCrossed(100, 200, 100));
    EXPECT_TRUE(ADStreamCrossed(100, 200, 200));
    EXPECT_TRUE(ADStreamCrossed(190000, 500, 100));     // wrapped at the stream's end
    EXPECT_TRUE(ADStreamCrossed(190000, 500, 191000));
    EXPECT_FALSE(ADStreamCrossed(190000, 500, 1000));
}

}  // namespace
