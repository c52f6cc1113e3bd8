// Audio resources, the streams table and the audio manager's registries and frame step.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <new>
#include <vector>

#include "BaseUtils/Random/BURandom.h"
#include "BaseUtils/Stream/BUMemStream.h"
#include "Engine/Audio/ADAudioMgr.h"
#include "Engine/Audio/RZAudioCategory.h"
#include "Engine/Audio/RZAudioCue.h"
#include "Engine/Audio/RZAudioRPC.h"
#include "Engine/Audio/RZAudioSample.h"
#include "Engine/Audio/RZAudioSound.h"
#include "Engine/Loading/LDChunk.h"
#include "Engine/Resources/TexResTestEnv.h"
#include "Tools/Lib/soundbank/SoundBank.h"

namespace {

// Opens bytes as a chunk (type 5001 and the given version) and loads it.
template <class T>
bool LoadBody(T& res, const std::vector<uint8_t>& body, uint16_t version = 1) {
    return soundbank::LoadChunkBody(res, body, 5001, version);
}

// The chunk is taken by value, so the stream reads from a copy that lives until the return, and
// callers may go on damaging their own. The outer chunk and its first sub-chunk are read here,
// before the loader gets the outer chunk and the stream.
bool LoadSampleData(RZAudioSample& s, std::vector<uint8_t> chunk) {
    BUMemStream m;
    m.Open(chunk.data(), uint32_t(chunk.size()), BUStream::kAcc_Read);
    LDChunk c, first;
    if (!c.Read(m) || !c.ReadSub(first, m)) return false;
    return s.LoadDiscardableData(c, m, 0);
}

// An audio manager in its static storage for one test.
struct AudioMgrScope {
    test::TexResEnv res;  // the resource manager that named resources enter
    // The member res is built before this body runs and destroyed after the destructor's body, so
    // the resource manager is there for the audio manager's whole life.
    AudioMgrScope() { gpAudioMgrPtr = new (guiAudioMgrBuf) ADAudioMgr(); }
    ~AudioMgrScope() {
        gpAudioMgrPtr->Terminate();
        gpAudioMgrPtr->~ADAudioMgr();
        gpAudioMgrPtr = nullptr;
    }
};

// The defaults describe one second of sound: 32000 frames at a rate of 32000.
soundbank::Stream MakeStream(const char* name, uint32_t frames = 32000, uint32_t rate = 32000) {
    soundbank::Stream s;
    s.name = name;
    s.frames = frames;
    s.rate = rate;
    return s;
}

// The value FixedDraw returns; a test sets it to make a random choice predictable.
int32_t gFixedDraw = 0;
int32_t FixedDraw() { return gFixedDraw; }

}  // namespace

TEST(RZAudioRPC, CurveRules) {
    AudioMgrScope mgr;
    soundbank::Curve one;
    one.x = {5};
    one.y = {-3};
    soundbank::Curve ramp;
    // The cut-off of 30 lies inside the last segment, 20 to 40, so the curve has to be cut between
    // two points, not at one.
    ramp.x = {0, 10, 20, 40};
    ramp.y = {0, -10, -20, -30};
    ramp.flags = AudioRPCCurveData::kFlag_CutOff;
    ramp.cutOff = 30;
    RZAudioRPC rpc(1);
    ASSERT_TRUE(LoadBody(rpc, soundbank::RPCBody({one, ramp})));
    ASSERT_EQ(rpc.GetCurveCount(), 2u);
    struct Row {
        const char* name;
        uint32_t curve;
        float x;
        float y;
    } rows[] = {{"one point below", 0, -100, -3}, {"one point above", 0, 1e6f, -3}, {"one point, not a number", 0, NAN, -3},
                {"inner point exact", 1, 10, -10},
                {"between", 1, 15, -15},         {"cut-off itself", 1, 30, -96},  {"before cut-off", 1, 29.5f, -24.75f}};
    // Worked values for the ramp: 15 lies halfway between -10 and -20 and gives -15. At 29.5 the
    // last segment gives -20 - 10 * 9.5 / 20 = -24.75, and at 30 the floor of -96 replaces the -25
    // of the line.
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // Each row starts with a fresh segment index, so no result depends on what the row before
        // it cached.
        uint32_t seg = 0;
        EXPECT_FLOAT_EQ(RZAudioRPC::Evaluate(r.x, *rpc.GetCurve(r.curve), seg), r.y);
    }
    // Rising inputs keep the cached segment or step to the next; a far jump back rescans.
    uint32_t seg = 0;
    // The points 0, 10, 20 and 40 bound segments 0 to 2. Input 5 stays in segment 0, 12 steps to
    // 1, 25 steps to 2, and 1 has to go back to 0 across two segments.
    RZAudioRPC::Evaluate(5, *rpc.GetCurve(1), seg);
    EXPECT_EQ(seg, 0u);
    RZAudioRPC::Evaluate(12, *rpc.GetCurve(1), seg);
    EXPECT_EQ(seg, 1u);
    RZAudioRPC::Evaluate(25, *rpc.GetCurve(1), seg);
    EXPECT_EQ(seg, 2u);
    RZAudioRPC::Evaluate(1, *rpc.GetCurve(1), seg);
    EXPECT_EQ(seg, 0u);
    // The variable is registered once.
    EXPECT_EQ(gpAudioMgrPtr->GetRPCVariableCount(), 1u);
}

TEST(RZAudioRPC, RefusesBadCounts) {
    AudioMgrScope mgr;
    soundbank::Curve none;
    soundbank::Curve two;
    two.x = {0, 1};
    two.y = {0, 1};
    struct Row {
        const char* name;
        std::vector<uint8_t> body;
    } rows[] = {{"no points", soundbank::RPCBody({none})}, {"beyond total", soundbank::RPCBody({two}, 1)}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        RZAudioRPC rpc(2);
        EXPECT_FALSE(LoadBody(rpc, r.body));
        // A refused body must leave no curves behind, not even the ones read before the fault was
        // found.
        EXPECT_EQ(rpc.GetCurveCount(), 0u);
    }
}

TEST(ADStreamsTable, LanguageFallbackAndGroups) {
    soundbank::StreamsFile f;
    f.version = 11;
    // The file has languages 1 and 3, and the test asks for 2, so the first block has to serve in
    // its place.
    f.languages = {1, 3};
    soundbank::Stream a = MakeStream("A", 48000, 48000);
    soundbank::Stream b = MakeStream("B", 48024, 48000);   // +0.0005 s
    soundbank::Stream c = MakeStream("C", 48048, 48000);   // +0.001 s
    soundbank::Stream d = MakeStream("D", 48096, 48000);   // +0.002 s
    soundbank::Stream fr = MakeStream("OnlyThree", 100, 48000);
    f.perLanguage = {{a, b, c, d}, {fr}};
    // Every group pairs A with a stream of slightly different length: 24, 48 and 96 frames more at
    // 48000 per second, which is 0.0005, 0.001 and 0.002 seconds. The accepted difference
    // therefore includes 0.001 and ends before 0.002.
    f.groups = {{"AB", {"A", "B"}}, {"AC", {"A", "C"}}, {"AD", {"A", "D"}}};
    std::vector<uint8_t> file = soundbank::StreamsDat(f);
    BUMemStream s;
    s.Open(file.data(), uint32_t(file.size()), BUStream::kAcc_Read);
    ADStreamsTable t;
    const char* why = nullptr;
    uint64_t at = 0;
    ASSERT_EQ(t.Parse(s, file.size(), Languages_e(2), &why, &at), ADStreamsTable::kParse_Ok);
    EXPECT_EQ(t.GetLanguageIndex(), 0u);  // language 2 missing: language 1's block
    EXPECT_NE(t.FindRecord(soundbank::Crc("A")), nullptr);
    // This name exists in the block of language 3 alone, so finding it would mean that records of
    // two languages had been mixed.
    EXPECT_EQ(t.FindRecord(soundbank::Crc("OnlyThree")), nullptr);
    // The result counts the groups that fail, here AD. The call also has to come before the loop,
    // which reads the valid bit of each group.
    EXPECT_EQ(t.ValidateGroups(), 1u);
    struct Row {
        const char* name;
        bool valid;
    } rows[] = {{"AB", true}, {"AC", true}, {"AD", false}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ((t.FindGroup(soundbank::Crc(r.name))->uiFlags & 1) != 0, r.valid);
    }
}

TEST(ADStreamsTable, RefusesVersion10AndOversizedCounts) {
    soundbank::StreamsFile f;
    f.perLanguage = {{MakeStream("A")}};
    f.languages = {1};
    struct Row {
        const char* name;
        uint32_t version;
        size_t patchAt;
        uint32_t value;
    } rows[] = {{"version 10", 10, 0, 0}, {"records beyond file", 11, 8, 0x10000000u}, {"languages beyond", 11, 12, 0x40000000u}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        f.version = r.version;
        // The file is built anew for each row, so the patch of one row does not carry over to the
        // next.
        std::vector<uint8_t> file = soundbank::StreamsDat(f);
        // Offset 0 means that the row patches nothing; the version alone is wrong there.
        if (r.patchAt) {
            // Writes the value in little-endian order: 0x10000000 at offset 8 puts 0x10 into byte
            // 11 and zero into bytes 8 to 10.
            for (int k = 0; k < 4; ++k) file[r.patchAt + k] = uint8_t(r.value >> (8 * k));
        }
        BUMemStream s;
        s.Open(file.data(), uint32_t(file.size()), BUStream::kAcc_Read);
        ADStreamsTable t;
        const char* why = nullptr;
        uint64_t at = 0;
        EXPECT_EQ(t.Parse(s, file.size(), kLanguage_English, &why, &at), ADStreamsTable::kParse_Refused);
        EXPECT_NE(why, nullptr);
        // A refused file leaves the table without records, so a lookup finds nothing, not a
        // half-read entry.
        EXPECT_EQ(t.FindRecord(soundbank::Crc("A")), nullptr);
    }
}

TEST(ADAudioMgr, SubtitleSlotsAndFallback) {
    AudioMgrScope mgr;
    soundbank::StreamsFile f;
    f.version = 11;
    f.languages = {1, 2};
    f.perLanguage = {{MakeStream("A")}, {MakeStream("A")}};
    std::vector<uint8_t> file = soundbank::StreamsDat(f);
    BUMemStream s;
    s.Open(file.data(), uint32_t(file.size()), BUStream::kAcc_Read);
    // The language is set before the table is parsed and before any subtitle block is read,
    // because the rows below depend on it.
    gpAudioMgrPtr->SetStreamsLanguage(kLanguage_French);
    ASSERT_TRUE(gpAudioMgrPtr->ParseStreamsFrom(s, file.size(), "test"));
    const std::vector<uint8_t> en = soundbank::SubtitleLanguageBlock({{0.5f, 1.5f, u"Hello"}, {2.0f, 3.0f, u"Bye"}});
    const std::vector<uint8_t> fr = soundbank::SubtitleLanguageBlock({{0.25f, 1.0f, u"Salut"}});
    struct Row {
        const char* name;
        std::vector<uint8_t> block;
        uint32_t lines;
        float lastEnd;
    } rows[] = {{"French picked", soundbank::SubtitleBlock({en, fr}), 1, 1.0f},
                {"French empty: English", soundbank::SubtitleBlock({en, {}}), 2, 3.0f}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // Asking for a free index also reserves it, as the loop at the end of this test shows, so
        // each row has to give its slot back.
        const int32_t slot = gpAudioMgrPtr->GetStreamingStringFreeIndex(nullptr);
        ASSERT_GE(slot, 0);
        ASSERT_TRUE(gpAudioMgrPtr->SetStreamingStringInfo(uint32_t(slot), r.block.data(), uint32_t(r.block.size()), nullptr));
        EXPECT_EQ(gpAudioMgrPtr->GetStreamingSubStringCount(uint32_t(slot)), r.lines);
        float a = 0, b = 0;
        // The last line has index lines - 1 and must have times; the index one past it, tried
        // below, must be refused.
        EXPECT_TRUE(gpAudioMgrPtr->GetStreamingSubStringTimes(uint32_t(slot), r.lines - 1, a, b));
        EXPECT_FLOAT_EQ(b, r.lastEnd);
        EXPECT_FALSE(gpAudioMgrPtr->GetStreamingSubStringTimes(uint32_t(slot), r.lines, a, b));
        // A null block of size 0 frees the slot. Without this, the count of 32 free slots at the
        // end would not come out.
        gpAudioMgrPtr->SetStreamingStringInfo(uint32_t(slot), nullptr, 0, nullptr);
    }
    // A text offset past the block is refused.
    std::vector<uint8_t> bad = soundbank::SubtitleBlock({en, fr});
    // The index passes 16 leading bytes and the whole English block, so the damage falls in the
    // French one, the language in use here.
    bad[16 + en.size() + 4] = 0xFF;
    EXPECT_FALSE(gpAudioMgrPtr->SetStreamingStringInfo(0, bad.data(), uint32_t(bad.size()), nullptr));
    // The refused block must not leave lines behind in the slot.
    EXPECT_EQ(gpAudioMgrPtr->GetStreamingSubStringCount(0), 0u);
    gpAudioMgrPtr->SetStreamingStringInfo(0, nullptr, 0, nullptr);
    // There are 32 slots, and each call takes one even though no block is stored in it, so the
    // 33rd call finds none and returns -1.
    for (int i = 0; i < 32; ++i) EXPECT_GE(gpAudioMgrPtr->GetStreamingStringFreeIndex(nullptr), 0);
    EXPECT_EQ(gpAudioMgrPtr->GetStreamingStringFreeIndex(nullptr), -1);
}

TEST(RZAudioSample, ChannelsAndSizes) {
    AudioMgrScope mgr;
    struct Row {
        const char* name;
        uint32_t channels;
        uint32_t samples;
        bool subtitle;
    } rows[] = {{"mono 1750 samples, 1000 bytes", 1, 1750, false}, {"stereo with subtitle", 2, 1750, true}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // 1750 / 32000 is exactly representable as a float, so the duration gives back 1750
        // samples without rounding. Every channel gets the same sine.
        std::vector<std::vector<int16_t>> ch(r.channels, soundbank::Sine(440, float(r.samples) / 32000.0f, 32000));
        const std::vector<uint8_t> sub = soundbank::SubtitleLanguageBlock({{0, 1, u"Hi"}});
        RZAudioSample s(7);
        ASSERT_TRUE(LoadSampleData(s, soundbank::SampleStreamed(ch, 32000, r.subtitle ? &sub : nullptr, 9)));
        // 1750 samples are 125 frames of 14, and 125 * 8 bytes make 1000.
        EXPECT_EQ(s.GetDataBytesPerChannel(), 1000u);
        // The allocation is rounded up from 1000 to 1024, and the figure is the same for mono and
        // stereo, so it too counts a single channel.
        EXPECT_EQ(s.GetAllocatedBytes(), 1024u);
        EXPECT_EQ(s.GetChannelData(1) == nullptr, r.channels == 1);
        // A slot is taken from the manager's table only when the chunk carries a subtitle;
        // otherwise the index stays negative.
        EXPECT_EQ(s.GetStreamingStringSlot() >= 0, r.subtitle);
        s.UnloadDiscardableData();
    }
}

TEST(RZAudioSample, RefusesOversizedSubtitleAndData) {
    AudioMgrScope mgr;
    std::vector<std::vector<int16_t>> ch(1, soundbank::Sine(440, 0.01f, 32000));
    // The subtitle is oversized while the sample data beside it is well formed, so its size is the
    // one reason for a refusal.
    const std::vector<uint8_t> big(8200, 0);
    RZAudioSample s(7);
    EXPECT_FALSE(LoadSampleData(s, soundbank::SampleStreamed(ch, 32000, &big, 1)));
    std::vector<uint8_t> chunk = soundbank::SampleStreamed(ch, 32000);
    // Data bytes per channel (after the sample sub-chunk's header and 24 bytes) made huge.
    const size_t at = 12 + 16 + 12 + 24;
    // The field is little-endian, so setting its fourth byte makes the size at least 0x7F000000,
    // far beyond the chunk.
    chunk[at + 3] = 0x7F;
    EXPECT_FALSE(LoadSampleData(s, chunk));
    // A sample count near 2^32 does not wrap to a small data size.
    chunk = soundbank::SampleStreamed(ch, 32000);
    // The next field, the sample count, becomes 0xFFFFFFFF. Rounding it up to whole frames in 32
    // bits, as (count + 13) / 14 * 8, would wrap the sum to 12 and give 0 bytes, which would pass
    // a plain size check.
    for (int k = 0; k < 4; ++k) chunk[at + 4 + k] = 0xFF;
    EXPECT_FALSE(LoadSampleData(s, chunk));
}

TEST(AdpcmCodec, RoundTripSnr) {
    // Half a second at 32000 is 16000 samples, which is not a multiple of 14, so the last frame is
    // partly used and the decoder has to stop at the requested count.
    const std::vector<int16_t> pcm = soundbank::Sine(440, 0.5f, 32000);
    ADDspAdpcmHeader h;
    const std::vector<uint8_t> data = soundbank::EncodeAdpcm(pcm, 32000, h);
    std::vector<int16_t> out(pcm.size());
    int16_t h1 = 0, h2 = 0;
    ASSERT_EQ(ADDecodeDspAdpcm(data.data(), uint32_t(data.size()), uint32_t(pcm.size()), h.aiCoefs, h1, h2, out.data()),
              pcm.size());
    // 30 dB means that the coding error stays below about a thirtieth of the signal's amplitude.
    EXPECT_GE(soundbank::SnrDb(pcm, out), 30.0);
}

class AudioResEnv : public ::testing::Test {
protected:
    // Declared before env, which is a reference into it.
    AudioMgrScope mgr;
    test::TexResEnv& env = mgr.res;
    // Loads one named resource as a library chunk of a single entry. The assertion inside returns
    // from this helper without ending the calling test, which is why callers check the result of
    // Find before using it.
    void Lib(uint32_t chunk, const std::string& name, const std::vector<uint8_t>& body, uint16_t version = 1,
             const std::vector<uint8_t>& streamed = {}) {
        tools::PakStreamedEntry e;
        e.name = name;
        e.bodyVersion = version;
        e.body = body;
        e.streamed = streamed;
        ASSERT_TRUE(env.Load(chunk, {e}));
    }
};

TEST_F(AudioResEnv, SoundPoolsWeightsAndChains) {
    RZAudioSound::StaticInit();
    // The samples go in before the sounds, because a sound finds its samples by name as it loads.
    Lib(kChunk_AudioSampleLib, "S1", {});
    Lib(kChunk_AudioSampleLib, "S2", {});
    soundbank::Sound simple;
    simple.tracks = {{1, 0, 0, 0, {soundbank::Event{}}}};
    simple.tracks[0].events[0].samples = {"S1"};
    Lib(kChunk_AudioSoundLib, "Simple", soundbank::SoundBody(simple));
    auto* s = env.Find<RZAudioSound>(kRes_AudioSound, "Simple");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->GetAllocKind(), RZAudioSound::kAlloc_Simple);
    EXPECT_EQ(s->GetAllocSize(), 116u);

    soundbank::Sound three = simple;
    three.tracks[0].events[0].samples = {"S1", "Missing", "S2"};
    // The sample named Missing is not in the library, so its slot goes and the other weights are
    // scaled to a sum of 1 again: 0.2 / 0.5 = 0.4 and 0.3 / 0.5 = 0.6.
    three.tracks[0].events[0].weights = {0.2f, 0.5f, 0.3f};
    Lib(kChunk_AudioSoundLib, "Three", soundbank::SoundBody(three, 2), 2);
    s = env.Find<RZAudioSound>(kRes_AudioSound, "Three");
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(s->GetTrackCount(), 1u);
    const AudioEventData& e = s->GetTrack(0).pEvents[0];
    ASSERT_EQ(e.GetSampleCount(), 2u);
    EXPECT_FLOAT_EQ(e.pfWeights[0], 0.4f);
    EXPECT_FLOAT_EQ(e.pfWeights[1], 0.6f);

    soundbank::Sound chain;
    soundbank::Event intro;
    // Bits 11 and 12 hold the event's place in a chain, 1 here and 3 for the last event; the two
    // lowest bits are set as well, to see them cleared later.
    intro.flags = 1u << 11 | 0x3;
    intro.samples = {"S1"};
    soundbank::Event outro;
    outro.flags = 3u << 11;
    outro.samples = {"Missing"};
    chain.tracks = {{1, 0, 0, 0, {intro, outro}}};
    Lib(kChunk_AudioSoundLib, "Chain", soundbank::SoundBody(chain));
    s = env.Find<RZAudioSound>(kRes_AudioSound, "Chain");
    ASSERT_NE(s, nullptr);
    // The second event has no sample that can be found, so it is dropped and the track keeps one
    // event.
    EXPECT_EQ(s->GetTrack(0).uiEventCount, 1u);
    // With its partner gone, the first event no longer belongs to a chain, so both the chain field
    // and the two low bits have to be zero.
    EXPECT_EQ(s->GetTrack(0).pEvents[0].GetFlags() & (0x3u | 0x3u << 11), 0u);
}

// Damaged sounds: each is refused whole (no tracks kept), never played half-read.
TEST_F(AudioResEnv, SoundRefusesDamagedBodies) {
    const float nan = std::nanf(""), inf = HUGE_VALF;
    struct Case {
        const char* name;
        // A plain function pointer, so the lambdas cannot capture; the NaN and the infinity are
        // handed in as arguments instead.
        void (*damage)(soundbank::Sound&, float nan, float inf);
        int slotTotal = -1;  // the header's sample slot total when not -1
    };
    const Case cases[] = {
        {"sample slot total below the samples named", [](soundbank::Sound&, float, float) {}, 1},
        // A play event's voice kind follows one flag and its samples the other.
        {"play event both streamed and multi-stream",
         [](soundbank::Sound& s, float, float) { s.tracks[0].events[0].flags = 0x81000004u; }},
        {"play event flags all ones", [](soundbank::Sound& s, float, float) { s.tracks[0].events[0].flags = ~0u; }},
        {"sound volume NaN", [](soundbank::Sound& s, float n, float) { s.volume = n; }},
        {"sound pitch infinite", [](soundbank::Sound& s, float, float i) { s.pitch = i; }},
        {"track volume NaN", [](soundbank::Sound& s, float n, float) { s.tracks[0].volume = n; }},
        {"track fade-in infinite", [](soundbank::Sound& s, float, float i) { s.tracks[0].fadeIn = i; }},
        {"play volume range NaN", [](soundbank::Sound& s, float n, float) { s.tracks[0].events[0].volMax = n; }},
        {"play pitch range -infinite", [](soundbank::Sound& s, float, float i) { s.tracks[0].events[0].pitchMin = -i; }},
        {"play start time NaN", [](soundbank::Sound& s, float n, float) { s.tracks[0].events[0].start = n; }},
        {"sample weight NaN", [](soundbank::Sound& s, float n, float) { s.tracks[0].events[0].weights = {n, 0.5f}; }},
        {"volume envelope value NaN",
         [](soundbank::Sound& s, float n, float) {
             // The first value is valid and the second is NaN, so a check of the first point alone
             // would miss it.
             soundbank::Event v;
             v.kind = 4;
             v.times = {0.0f, 1.0f};
             v.values = {1.0f, n};
             s.tracks[0].events.push_back(v);
         }},
        {"pitch envelope duration infinite",
         [](soundbank::Sound& s, float, float i) {
             // The only point is valid, which leaves the duration as the single damaged number.
             soundbank::Event v;
             v.kind = 8;
             v.times = {0.0f};
             v.values = {0.0f};
             v.duration = i;
             s.tracks[0].events.push_back(v);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        soundbank::Sound sound;
        sound.tracks = {{1, 0, 0, 0, {soundbank::Event{}}}};
        // Two samples fit both special cases: the two weights of the NaN row, and the slot total
        // of 1 that falls one short.
        sound.tracks[0].events[0].samples = {"A", "B"};
        c.damage(sound, nan, inf);
        std::vector<uint8_t> body = soundbank::SoundBody(sound);
        // The total is patched after the body is written, since the writer would otherwise store a
        // matching one. One byte is enough for so small a number.
        if (c.slotTotal >= 0) body[12 + 16] = uint8_t(c.slotTotal);
        RZAudioSound s(3);
        EXPECT_FALSE(LoadBody(s, body, 3));
        EXPECT_EQ(s.GetTrackCount(), 0u);
    }
    // The same sound undamaged loads.
    soundbank::Sound sound;
    // Without this control case, a fault in the common description could make all the refusals
    // above pass for the wrong reason.
    sound.tracks = {{1, 0, 0, 0, {soundbank::Event{}}}};
    sound.tracks[0].events[0].samples = {"A", "B"};
    RZAudioSound s(3);
    EXPECT_TRUE(LoadBody(s, soundbank::SoundBody(sound), 3));
    EXPECT_EQ(s.GetTrackCount(), 1u);
}

TEST(RZAudioCue, SelectionModes) {
    AudioMgrScope mgr;
    RZAudioSound a(1), b(2), c(3);
    RZAudioCue cue(9);
    RZAudioCue::SetRandomSource(FixedDraw);
    cue.SetSoundsForTest({&a, &b, &c}, {0.25f, 0.25f, 0.5f}, 0);
    // A draw of 0.6 of the 2^31 range. The running sums of the weights are 0.25, 0.5 and 1.0, so
    // 0.6 falls to the third sound.
    gFixedDraw = int32_t(0.6 * 2147483648.0);
    RZAudioSound* s = cue.GetNextSound();
    EXPECT_EQ(s, &c);
    // GetNextSound hands out a reference, which the caller has to release.
    s->Release();
    // Null removes the fixed draw, and the seed makes the following choices repeatable.
    RZAudioCue::SetRandomSource(nullptr);
    BUSRand(7);
    // Mode 2, stored from bit 7 of the flags, must not repeat a sound before all have been played,
    // so three draws give three different ones.
    cue.SetSoundsForTest({&a, &b, &c}, {1, 1, 1}, 2u << 7);
    std::vector<RZAudioSound*> seen;
    for (int i = 0; i < 3; ++i) {
        RZAudioSound* p = cue.GetNextSound();
        for (RZAudioSound* q : seen) EXPECT_NE(p, q);
        seen.push_back(p);
        p->Release();
    }
    // The cue drops its list while the local sounds still exist.
    cue.SetSoundsForTest({}, {}, 0);
}

TEST(RZAudioCue, Version5HasNoOwnerLimitAndWaitersArePromoted) {
    AudioMgrScope mgr;
    soundbank::Cue c;
    c.flags = 1u << 13;
    // The same limit is written for both versions; version 5 reads back 0 and version 6 reads 4.
    c.maxPerOwner = 4;
    RZAudioCue cue5(5), cue6(6);
    // The temporary body lives until the end of the full expression, so its data pointer stays
    // valid throughout LoadBytes.
    ASSERT_TRUE(cue5.LoadBytes(soundbank::CueBody(c, 5).data(), uint32_t(soundbank::CueBody(c, 5).size()), 5));
    ASSERT_TRUE(cue6.LoadBytes(soundbank::CueBody(c, 6).data(), uint32_t(soundbank::CueBody(c, 6).size()), 6));
    EXPECT_EQ(cue5.GetMaxInstancesPerOwner(), 0u);
    EXPECT_EQ(cue6.GetMaxInstancesPerOwner(), 4u);
    ADCue playing(1), first(2), second(3);
    playing.SetState(kCueState_Playing);
    first.SetState(kCueState_WaitingInstance);
    second.SetState(kCueState_WaitingInstance);
    // The states were set beforehand because AddInstance goes by them: one playing and two waiting
    // cues give a count of 1. The order of adding decides who is promoted first.
    cue6.AddInstance(&playing);
    cue6.AddInstance(&first);
    cue6.AddInstance(&second);
    EXPECT_EQ(cue6.GetInstanceCount(), 1u);
    EXPECT_EQ(cue6.RemoveInstance(&playing), 0);
    EXPECT_EQ(first.GetState(), kCueState_Playing);
    EXPECT_EQ(second.GetState(), kCueState_WaitingInstance);
    // The count is 1 again: the removed cue left and the promoted one took its place, while the
    // second still waits.
    EXPECT_EQ(cue6.GetInstanceCount(), 1u);
}

TEST(RZAudioCategory, DuckingAndTree) {
    AudioMgrScope mgr;
    RZAudioCategory::StaticInit();
    soundbank::Category music;
    music.duckedVolume = 0.25f;
    music.attack = 0.5f;
    music.release = 0.5f;
    RZAudioCategory m(1), voice(2);
    const std::vector<uint8_t> body = soundbank::CategoryBody(music);
    ASSERT_TRUE(m.LoadBytes(body.data(), uint32_t(body.size()), 5));
    m.AddDuckerForTest(&voice);
    voice.SetDuckingVoicePlaying(true);
    // Half of the 0.5 second attack has passed, so the volume is halfway from 1.0 to 0.25: 1 -
    // 0.75 * 0.5 = 0.625.
    m.UpdateDuckedState(0.25f);
    EXPECT_FLOAT_EQ(m.GetVolumes().fDuckingVolume, 0.625f);
    // The ducker stops half-way: the release starts from the same level.
    voice.SetDuckingVoicePlaying(false);
    // A step of zero time switches to the release without moving the volume, which would reveal a
    // jump at the change.
    m.UpdateDuckedState(0.0f);
    EXPECT_FLOAT_EQ(m.GetVolumes().fDuckingVolume, 0.625f);
    // The release climbs 0.75 in 0.5 seconds, so 0.25 seconds add 0.375, and 0.625 reaches exactly
    // 1.0.
    m.UpdateDuckedState(0.25f);
    EXPECT_FLOAT_EQ(m.GetVolumes().fDuckingVolume, 1.0f);
    // The idle state is checked after one more small step, once the volume is back at full.
    m.UpdateDuckedState(0.01f);
    EXPECT_EQ(m.GetDuckingState(), RZAudioCategory::kDuck_Idle);

    RZAudioCategory root(10), mid(11), leaf(12);
    // root and mid become parents below, so a reference is taken on each before they are linked;
    // leaf is nobody's parent and gets none.
    root.Get();
    mid.Get();
    mid.SetParentForTest(&root);
    leaf.SetParentForTest(&mid);
    EXPECT_FLOAT_EQ(leaf.GetVolumes().fTotalAPIVolume, 1.0f);
    // The volume is changed at the top after the links exist, so it has to travel down two levels
    // to reach leaf.
    root.SetAPIVolume(0.5f);
    EXPECT_FLOAT_EQ(leaf.GetVolumes().fTotalAPIVolume, 0.5f);
    ADCue cue(1);
    cue.SetState(kCueState_Playing);
    leaf.AddInstance(&cue);
    // An instance is counted in the category it joins and in the ones above it, so adding to leaf
    // shows at root and removing it there takes it off again.
    EXPECT_EQ(root.GetInstanceCount(), 1u);
    leaf.RemoveInstance(&cue);
    EXPECT_EQ(root.GetInstanceCount(), 0u);
    // Children are unloaded before their parents, from the bottom of the tree upwards.
    leaf.Unload();
    mid.Unload();
}

TEST(RZAudioCategory, Version3NeverDucksAndPackedFlags) {
    AudioMgrScope mgr;
    soundbank::Category c;
    c.flags = 0x3F;
    c.duckers = {"X"};
    RZAudioCategory v3(1), v4(2);
    const std::vector<uint8_t> b3 = soundbank::CategoryBody(c, 3), b4 = soundbank::CategoryBody(c, 5);
    ASSERT_TRUE(v3.LoadBytes(b3.data(), uint32_t(b3.size()), 3));
    ASSERT_TRUE(v4.LoadBytes(b4.data(), uint32_t(b4.size()), 4));
    // The body names a ducker, but a version 3 category must come out with an empty list.
    EXPECT_TRUE(v3.GetDuckerCRCs().empty());
    // The six set bits of 0x3F end up as three pairs, at bits 0 and 1, 4 and 5, 8 and 9, which
    // makes 0x333.
    EXPECT_EQ(v4.GetCategoryFlags(), 0x333u);
}

TEST(ADAudioMgr, OutputModesAndThe25SmallestKeys) {
    struct Row {
        const char* name;
        uint8_t setting;
        uint32_t mode;
    } rows[] = {{"mono", 0, 1}, {"stereo", 1, 2}, {"surround", 2, 4}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // For these three settings the mode is a single bit, 1 << setting: 0 gives 1, 1 gives 2
        // and 2 gives 4.
        EXPECT_EQ(ADAudioMgrBC::OutputModeFromSetting(r.setting), r.mode);
    }
    AudioMgrScope mgr;
    std::vector<ADCue*> cues;
    for (uint32_t i = 0; i < 40; ++i) {
        ADCue* c = new ADCue(gpAudioMgrPtr->NewAudioHandle());
        // 17 and 40 share no factor, so the keys are 0 to 39, once each and out of order: 0, 17,
        // 34, 11 and so on. Taking the first 25 cues of the list would therefore fail.
        c->Set3DUpdateKey(float((i * 17) % 40));
        c->SetWants3DUpdate(true);
        c->SetState(kCueState_Playing);
        gpAudioMgrPtr->AddToGlobalList(c);
        cues.push_back(c);
    }
    gpAudioMgrPtr->UpdateCues(0.016f);
    for (ADCue* c : cues) {
        SCOPED_TRACE(c->Get3DUpdateKey());
        // 40 cues want the update and 25 get it in one frame: those with keys 0 to 24. The rest
        // must not have been updated at all.
        EXPECT_EQ(c->GetUpdate3DCount(), c->Get3DUpdateKey() < 25 ? 1u : 0u);
    }
    // Removing a handle that is not in the list must leave the count unchanged.
    gpAudioMgrPtr->RemoveFromGlobalList(0xDEADu);
    EXPECT_EQ(gpAudioMgrPtr->GetCueCount(), 40u);
    // Both cues are finished, but the second carries the sound-track flag. The update removes the
    // first and keeps the flagged one in the list, so 39 remain. The pointer cues[3] is not used
    // after that step.
    cues[3]->SetState(kCueState_Finished);
    cues[4]->SetState(kCueState_Finished);
    cues[4]->SetFlags(ADCue::kFlag_SoundTrack);
    gpAudioMgrPtr->UpdateCues(0.016f);
    EXPECT_EQ(gpAudioMgrPtr->GetCueCount(), 39u);
    EXPECT_NE(gpAudioMgrPtr->GetCueGlobal(cues[4]->GetHandle()), nullptr);
}
