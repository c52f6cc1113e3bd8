// Cue tracks played through voices and the mixer on the frame clock: repeated events an
// interval apart, a chance of silence of 1, shuffled playlists, the pooled track block, an
// intro/loop/outro chain ended on request, the variation guard and curve variables.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "BaseUtils/Stream/BUMemStream.h"
#include "Engine/Audio/ADAdpcm.h"
#include "Engine/Audio/ADAudioCalls.h"
#include "Engine/Audio/ADAudioMgr.h"
#include "Engine/Audio/ADVoiceMgr.h"
#include "Engine/Audio/RZAudioCategory.h"
#include "Engine/Audio/RZAudioCue.h"
#include "Engine/Audio/RZAudioSample.h"
#include "Engine/Audio/RZAudioSound.h"
#include "Engine/Loading/LDChunk.h"
#include "Engine/Resources/RZResourceMgr.h"
#include "Engine/Resources/TexResTestEnv.h"
#include "Platform/Os/Log.h"
#include "Platform/Sound/Sound.h"
#include "Tools/Lib/PakWriter/PakWriter.h"
#include "Tools/Lib/soundbank/SoundBank.h"
#include "Tools/Lib/soundbank/MemorySample.h"
#include "Tools/Lib/soundbank/PlayEventSamples.h"

namespace {

// Checks cue playback from start to finish against what is heard. Each test describes a sound with
// soundbank types, fills its slots with sine tones made in memory, plays a cue on it and steps
// cue, mixer and voice manager in fixed frames. It then compares three records: the messages sent
// by the cue, the samples captured by the mixer, and the state of the cue or its voice. Load has
// to come before Play, and Play before the first Frame. The message list, the mixer and the
// manager pointers are global, so the fixture resets them around each test.
constexpr double kTrackPi = 3.14159265358979323846;

// The length is the sample count cut to a whole number: 0.1 s gives 4800 samples. The peak of
// 16000 is about half of the 16-bit range, and the first sample is exactly 0 because the sine
// starts there.
std::vector<int16_t> TrackTone(double hz, double seconds) {
    std::vector<int16_t> pcm(size_t(seconds * 48000));
    for (size_t i = 0; i < pcm.size(); ++i) pcm[i] = int16_t(std::lround(16000 * std::sin(2 * kTrackPi * hz * double(i) / 48000)));
    return pcm;
}

class TrackSample : public soundbank::MemorySample {
public:
    TrackSample(double hz, double seconds) : MemorySample(0x4321, TrackTone(hz, seconds), 48000, 1, true) {}
};

// One message from a cue. t is the cue's own time when it was sent, and value is the marker for a
// marker message, the track for a play event and 0 for other messages.
struct TrackPlayed {
    uint32_t id;
    float t;
    uint32_t value;
};
std::vector<TrackPlayed> gPlayed;
// The payload's type depends on the id, so it is cast only once the id matches. Other messages are
// still recorded, but their payload is not read.
void RecordTrackMessage(ADCue* cue, uint32_t id, void* payload) {
    uint32_t value = 0;
    if (id == ADCue::kMsg_Marker) value = static_cast<ADCue::Marker_MsgData*>(payload)->uiMarker;
    if (id == ADCue::kMsg_PlayEvent) value = static_cast<ADCue::PlayEvent_MsgData*>(payload)->uiTrack;
    gPlayed.push_back({id, cue->GetCueTime(), value});
}

class CueTrackTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Both managers are built in static buffers by placement new, so TearDown calls their
        // destructors directly and must not delete them.
        gpAudioMgrPtr = new (guiAudioMgrBuf) ADAudioMgr();
        mixer().SetOutputChannels(2);
        mixer().SetCapture(true);
        mixer().ClearCapture();
        ADVoiceImp::SetOutputModeForTest(2);
        mgr = new (guiVoiceMgrBuf) ADVoiceMgr();
        gpVoiceMgrPtr = mgr;
        mgr->SetDeletionClockForTest(&clock);
        // Both manager pointers are set before this check, because gtest skips the test body after
        // a fatal failure in SetUp but still runs TearDown, which uses them.
        ASSERT_TRUE(mgr->Init());
        gPlayed.clear();
        ADCue::spMessageSink = RecordTrackMessage;
        // The cue resource is put together in memory and never loaded from a package, so its
        // loaded flags are set by hand.
        cueRes.SetFlags(RZResource::kFlag_Loaded | RZResource::kFlag_Loaded2);
        if (std::getenv("TRACK_LOG")) platform::LogEnableList("audio,voice");
    }
    void TearDown() override {
        events.Release();  // the samples are the test's
        // The voice manager goes before the audio manager, the reverse of the order in SetUp.
        mgr->~ADVoiceMgr();
        gpVoiceMgrPtr = nullptr;
        ADVoiceImp::SetOutputModeForTest(0);
        mixer().SetCapture(false);
        mixer().ClearCapture();
        ADCue::spMessageSink = nullptr;
        gpAudioMgrPtr->Terminate();
        gpAudioMgrPtr->~ADAudioMgr();
        gpAudioMgrPtr = nullptr;
        // The pin on the cue resource goes without its sounds: the test's samples are never
        // handed to the loader thread for unloading.
        cueRes.SetSoundsForTest({}, {}, 0);
        if (pinned && gpResourceMgrPtr) gpResourceMgrPtr->ReleaseDiscardableData(&cueRes, true);
        // Background loading has to be finished before the resources below are unloaded and the
        // fixture's members are destroyed.
        if (gpResourceMgrPtr) gpResourceMgrPtr->WaitForBackgroundWork();
        cueRes.Unload();
        sound.Unload();
    }
    static platform::SoundMixer& mixer() { return platform::SoundGetMixer(); }
    // The fixture owns the sample through a unique_ptr, so the returned reference stays valid when
    // later calls make the vector grow.
    TrackSample& Make(double hz, double seconds) {
        samples.push_back(std::make_unique<TrackSample>(hz, seconds));
        return *samples.back();
    }
    // Loads the sound, then points each play event's sample slots at the test's samples.
    // The cue resource is pinned (its data requested once, as its package would) unless told.
    void Load(const soundbank::Sound& s, const std::vector<std::vector<TrackSample*>>& perEvent, bool pin = true) {
        std::vector<std::vector<RZAudioSample*>> lists;
        // A vector of TrackSample pointers does not convert to a vector of RZAudioSample pointers,
        // so each list is copied through its iterators.
        for (const auto& l : perEvent) lists.emplace_back(l.begin(), l.end());
        ASSERT_TRUE(events.Load(sound, s, lists));
        cueRes.SetSoundsForTest({&sound}, {1.0f}, 0x80000000u);  // play-event messages on
        if (pin && gpResourceMgrPtr) {
            gpResourceMgrPtr->AcquireDiscardableData(&cueRes, kResPriority_Normal, true);
            pinned = true;
        }
    }
    bool pinned = false;
    // The caller owns the returned cue and deletes it before the test ends, while the managers
    // still exist. The cue has no resource handle; the fixture's cue resource is given to it
    // directly.
    ADCue* Play(uint32_t playFlags = 0) {
        auto* c = new ADCue(gpAudioMgrPtr->NewAudioHandle(), kInvalidResourceHandle, 0xFFFFFFFFu, ~0u, 0xFFFFFFFFu, 0);
        c->SetResourcesForTest(&cueRes, nullptr);
        EXPECT_EQ(c->Play(kPlayCue_2D, playFlags, false, false, false), 1);
        return c;
    }
    // One game frame of 1/60 s: the cue steps, the mixer renders 5 frames of 160 samples.
    void Frame(ADCue* c) {
        c->Update(1.0f / 60.0f);
        mixer().RenderFrames(5);
        mgr->Update(1.0f / 60.0f);
    }
    // Seconds (of capture) at which sound starts after at least `gap` seconds of silence.
    static std::vector<double> Onsets(double gap = 0.05) {
        std::vector<double> out;
        const auto& cap = mixer().GetCapture();
        // The count starts at a full gap, so that a sound at the very start of the capture is an
        // onset too. The capture is interleaved stereo and only the left channel is read. With the
        // default gap, 2400 zero samples in a row are needed, so the single zeros within a sine do
        // not split it.
        size_t quiet = size_t(gap * 48000);
        for (size_t i = 0; i < cap.size() / 2; ++i) {
            if (std::fabs(cap[2 * i]) > 0.0f) {
                if (quiet >= size_t(gap * 48000)) out.push_back(double(i) / 48000.0);
                quiet = 0;
            } else {
                ++quiet;
            }
        }
        return out;
    }
    // Frequency of the left channel over [from, to) seconds, by zero crossings.
    static double Hz(double from, double to) {
        const auto& cap = mixer().GetCapture();
        // The end is cut to what has been captured, so a window may reach past it.
        const size_t a = size_t(from * 48000), b = std::min(size_t(to * 48000), cap.size() / 2);
        int crossings = 0;
        for (size_t i = a + 1; i < b; ++i) crossings += (cap[2 * (i - 1)] < 0) != (cap[2 * i] < 0);
        // A sine changes sign twice a cycle, hence the division by 2. One crossing more or less
        // over 0.17 s moves the result by about 3 Hz, which the tolerances of the callers allow
        // for. An empty window gives 0 and avoids the division.
        return b > a ? crossings / 2.0 / (double(b - a) / 48000.0) : 0.0;
    }
    // Members are destroyed in reverse order, so the resource environment outlives the samples,
    // and the samples outlive the event lists, the sound and the cue resource that point at them.
    test::TexResEnv res;
    std::vector<std::unique_ptr<TrackSample>> samples;
    soundbank::PlayEventSamples events;
    ADVoiceMgr* mgr = nullptr;
    uint32_t clock = 0;
    RZAudioSound sound{0x5151};
    RZAudioCue cueRes{0x6161};
};

// The slot count matches the length of the list that the test passes to Load for this event.
soundbank::Event TrackPlayEvent(uint32_t samples) {
    soundbank::Event e;
    e.samples.assign(samples, "unresolved");  // slots the test fills
    return e;
}

TEST_F(CueTrackTest, RepeatCountTwoFiresThreeTimesAnIntervalApart) {
    TrackSample& beep = Make(440, 0.1);
    soundbank::Sound s;
    soundbank::Event e = TrackPlayEvent(1);
    e.start = 0.1f;
    // The repeats come on top of the first play: 2 gives three plays, at 0.1, 0.6 and 1.1 s.
    e.repeat = 2;
    e.interval = 0.5f;
    // The three zeros are the track's fade-in time, fade-out time and fade curve, so the tone
    // starts and ends at full level.
    s.tracks = {{1, 0, 0, 0, {e}}};
    Load(s, {{&beep}});
    ADCue* c = Play();
    // 120 frames are 2 s, well past the last beep, which ends at about 1.2 s.
    for (int f = 0; f < 120; ++f) Frame(c);
    std::vector<float> times;
    for (const TrackPlayed& p : gPlayed) {
        if (p.id == ADCue::kMsg_PlayEvent) times.push_back(p.t);
    }
    ASSERT_EQ(times.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        // An event can only fire on a frame step, so its time may be off by one frame; the 1e-4
        // covers float rounding.
        EXPECT_NEAR(times[i], 0.1 + 0.5 * double(i), 1.0 / 60.0 + 1e-4);
    }
    // The capture sounds at the same times (the voice starts on the next audio frame).
    const std::vector<double> on = Onsets();
    ASSERT_EQ(on.size(), 3u);
    for (size_t i = 0; i < 3; ++i) EXPECT_NEAR(on[i], times[i], 0.02) << i;
    EXPECT_EQ(c->GetState(), kCueState_Finished);
    delete c;
}

TEST_F(CueTrackTest, SilenceChanceOneNeverPlays) {
    TrackSample& beep = Make(440, 0.1);
    soundbank::Sound s;
    soundbank::Event e = TrackPlayEvent(1);
    e.silenceChance = 1.0f;
    e.repeat = 3;
    e.interval = 0.1f;
    s.tracks = {{1, 0, 0, 0, {e}}};
    Load(s, {{&beep}});
    ADCue* c = Play();
    // The four chances to play fall at 0, 0.1, 0.2 and 0.3 s, and 40 frames are 0.67 s. The cue
    // has to reach its end by itself although no event ever played.
    for (int f = 0; f < 40 && c->GetState() != kCueState_Finished; ++f) Frame(c);
    EXPECT_EQ(c->GetState(), kCueState_Finished);
    for (const TrackPlayed& p : gPlayed) EXPECT_NE(p.id, ADCue::kMsg_PlayEvent);
    EXPECT_TRUE(Onsets().empty());
    delete c;
}

TEST_F(CueTrackTest, ShuffledPlaylistNeverStartsWithTheSampleLastPlayed) {
    TrackSample& a = Make(440, 0.1);
    TrackSample& b = Make(660, 0.1);
    soundbank::Sound s;
    soundbank::Event e = TrackPlayEvent(2);
    e.flags = 2u << 4;  // shuffled playlist
    s.tracks = {{1, 0, 0, 0, {e}}};
    Load(s, {{&a, &b}});
    ADCue* c = Play();
    // This points into the sound's own track data, so it is valid only while the sound stays
    // loaded.
    const AudioEventData* ev = &sound.GetTrack(0).pEvents[0];
    for (const TrackSample* last : {&a, &b}) {
        int firstIsOther = 0;
        // The order is random, so one draw would prove little: a shuffle that ignored the last
        // sample would pass a single draw half of the time.
        for (int i = 0; i < 200; ++i) {
            // Set again before each draw, so that all draws start from the same last sample
            // whatever the previous one left behind.
            sound.GetTrack(0).mLastSample = SPOf(last);
            ADVoiceState st;
            c->RecreatePlayEventPlaylist(0, st, ev);
            // Both samples must still be in the list: the one last played moves back, it is not
            // dropped.
            ASSERT_EQ(st.GetPlaylistLength(), 2u);
            EXPECT_NE(st.pPlaylist[0].p, last);
            firstIsOther += st.pPlaylist[0].p != last;
        }
        EXPECT_EQ(firstIsOther, 200);
    }
    delete c;
}

TEST_F(CueTrackTest, OneTrackOneEventCueUsesAndReturnsThePooledBlock) {
    TrackSample& beep = Make(440, 0.1);
    struct Row {
        const char* name;
        uint32_t events;
        bool pooled;
    } rows[] = {{"one event", 1, true}, {"two events", 2, false}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        soundbank::Sound s;
        s.tracks = {{1, 0, 0, 0, {TrackPlayEvent(1)}}};
        if (r.events == 2) {
            // The marker makes a second event on the track but has no sample slots, so Load still
            // gets a single list.
            soundbank::Event marker;
            marker.kind = 16;
            s.tracks[0].events.push_back(marker);
        }
        // The sound and the event lists are shared by the rows, so the previous row's contents are
        // taken out before loading again.
        events.Release();
        sound.Unload();
        Load(s, {{&beep}});
        // Blocks are counted against this value and not against zero, so the test does not depend
        // on what else holds one.
        const unsigned before = ADCue::GetPooledTrackBlocksInUse();
        ADCue* c = Play();
        EXPECT_EQ(ADCue::GetPooledTrackBlocksInUse(), before + (r.pooled ? 1u : 0u));
        EXPECT_EQ((c->GetFlags() & ADCue::kFlag_PooledTracks) != 0, r.pooled);
        delete c;
        EXPECT_EQ(ADCue::GetPooledTrackBlocksInUse(), before);
    }
}

TEST_F(CueTrackTest, IntroLoopOutroChainEndsWithItsOutro) {
    TrackSample& intro = Make(440, 0.2);
    TrackSample& loop = Make(880, 0.1);
    TrackSample& outro = Make(660, 0.2);
    soundbank::Sound s;
    soundbank::Event i = TrackPlayEvent(1), l = TrackPlayEvent(1), o = TrackPlayEvent(1);
    // The chain part sits in the event flags from bit 11 up: 1 for the intro, 2 for the loop, 3
    // for the outro.
    i.flags = 1u << 11;
    l.flags = (2u << 11) | (1u << 2);  // the loop part loops forever
    o.flags = 3u << 11;
    s.tracks = {{1, 0, 0, 0, {i, l, o}}};
    Load(s, {{&intro}, {&loop}, {&outro}});
    ADCue* c = Play(ADCue::kFlag_SoundTrack);  // a sound-track cue loops without an owner
    for (int f = 0; f < 60; ++f) Frame(c);  // 1 s: intro then loops
    ASSERT_NE(c->GetTrackState(0), nullptr);
    // 7 is three bits set, for the three parts of the chain.
    EXPECT_EQ(c->GetTrackState(0)->uiChainParts, 7u);
    EXPECT_EQ(c->GetTotalLoops(0), 2u);  // loop count 0 + 1, + 1 for the outro
    c->EndEventChains(false);
    EXPECT_EQ(c->GetState(), kCueState_EndingChains);
    int f = 0;
    for (; f < 120 && c->GetState() != kCueState_Finished; ++f) Frame(c);
    EXPECT_EQ(c->GetState(), kCueState_Finished);
    // The clock for the end continues after the first 60 frames, so f frames later is 1 + f/60 s
    // in capture time.
    const double end = 1.0 + f / 60.0;
    // The windows keep clear of the join at 0.2 s, where the intro's 440 Hz gives way to the
    // loop's 880 Hz.
    EXPECT_NEAR(Hz(0.03, 0.2), 440, 15);
    EXPECT_NEAR(Hz(0.3, 0.95), 880, 15);
    // The outro follows the loop pass that was playing (within 0.1 s of the request) and lasts
    // its 0.2 s; then silence.
    const std::vector<double> on = Onsets(0.05);
    // A single onset means that intro, loop passes and outro follow each other with no silence of
    // 0.05 s or more between them.
    ASSERT_EQ(on.size(), 1u);
    const auto& cap = mixer().GetCapture();
    size_t last = 0;
    for (size_t k = 0; k < cap.size() / 2; ++k) {
        if (cap[2 * k] != 0.0f) last = k;
    }
    const double stop = double(last) / 48000.0;
    // The loop pass ends between 1.0 and 1.1 s and the outro adds 0.2 s, so the sound stops
    // between 1.2 and 1.3 s; the rest of the upper bound is slack.
    EXPECT_GT(stop, 1.2);
    EXPECT_LT(stop, 1.33);
    // Measured back from the last sound, as the outro's start depends on the loop pass. The window
    // stays inside its 0.2 s at both ends.
    EXPECT_NEAR(Hz(stop - 0.18, stop - 0.01), 660, 20);
    EXPECT_LE(stop, end);
    delete c;
}

TEST_F(CueTrackTest, VariationModeTwoWithAZeroDrawKeepsTheVolume) {
    ADCue cue(1);
    ADVoice* v = mgr->CreateVoice(kVoiceType_Static, &cue, 0, 0, 100, false, ~0u, 0.0f, kInvalidMovieHandle);
    ASSERT_NE(v, nullptr);
    AudioEventData ev;
    ev.uiKind = AudioEventData::kPlay;
    struct Row {
        const char* name;
        uint32_t mode;
        float v;
        float want;
    } rows[] = {{"multiply", 0, 0.5f, 0.5f}, {"set", 1, 0.8f, 0.8f}, {"divide by zero", 2, 0.0f, 0.8f},
                {"divide", 2, 2.0f, 0.4f}, {"add, clamped", 3, 0.9f, 1.0f}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // Modes other than multiply start from 0.8: dividing by 2 gives 0.4, and adding 0.9 gives
        // 1.7, which is clamped to 1. Dividing by 0 has to leave 0.8 as it was.
        v->SetPlayEventVolume(r.mode == 0 ? 1.0f : 0.8f);
        ev.auiData[0] = r.mode;
        // The event data are integers, so the float goes in by its bits. Both words get the same
        // value, which lets the result be compared exactly.
        std::memcpy(&ev.auiData[5], &r.v, 4);
        std::memcpy(&ev.auiData[6], &r.v, 4);
        cue.RecalculateVolumeVariation(v, ev);
        EXPECT_FLOAT_EQ(v->GetPlayEventVolume(), r.want);
    }
    // The cue is a local while the voice belongs to the manager, so the link between them is cut
    // before the cue goes out of scope.
    v->SetOwner(nullptr);
    v->Finish(kVoiceState_Released);
}

TEST_F(CueTrackTest, UnusedVariableChangesNothingAndTimeInfosRefuseBadTracks) {
    TrackSample& beep = Make(440, 0.5);
    soundbank::Sound s;
    s.tracks = {{1, 0, 0, 0, {TrackPlayEvent(1)}}};
    Load(s, {{&beep}});
    ADCue* c = Play();
    // 12 frames are 0.2 s, which is why the position below is expected between 0.1 and 0.25 s of
    // the 0.5 s sample.
    for (int f = 0; f < 12; ++f) Frame(c);
    const uint32_t flags = c->GetFlags();
    c->SetVariable(0xABCD, 3.0f);
    EXPECT_EQ(c->GetFlags(), flags);
    float p, d, t;
    EXPECT_FALSE(c->GetTrackTimeInfos(1, &p, &d, &t));
    // The three floats start uninitialised, so this sum also requires the refused call to write
    // zeros to them.
    EXPECT_EQ(p + d + t, 0.0f);
    ASSERT_TRUE(c->GetTrackTimeInfos(0, &p, &d, &t));
    EXPECT_NEAR(d, 0.5, 1e-3);
    EXPECT_GT(p, 0.1f);
    EXPECT_LT(p, 0.25f);
    delete c;
}

}  // namespace

namespace {

TEST_F(CueTrackTest, CategoryVolumesBusVolumesAndDuckingReachTheVoice) {
    TrackSample& tone = Make(440, 1.0);
    soundbank::Sound s;
    s.tracks = {{1, 0, 0, 0, {TrackPlayEvent(1)}}};
    Load(s, {{&tone}});
    soundbank::Category d;
    RZAudioCategory cat(0x3131);
    const std::vector<uint8_t> b = soundbank::CategoryBody(d);
    ASSERT_TRUE(cat.LoadBytes(b.data(), uint32_t(b.size()), 5));
    // The category is a local object; this reference is held while the sound uses it and given
    // back at the end of the test.
    cat.Get();
    cat.AddCategoryFlagsForTest(RZAudioCategory::kFlag_Ducks);  // as a category listing it as its ducker does
    sound.SetCategoryForTest(&cat);
    ADCue* c = Play();
    for (int f = 0; f < 3; ++f) Frame(c);
    ADVoice* v = c->GetVoice(0);
    ASSERT_NE(v, nullptr);
    // About 1.516. The rows expect 1.516 clamped to 1, then 1.516 x 0.5 = 0.758, then 1.516 x 0.5
    // x 0.25 = 0.19.
    const float k = std::pow(2.0f, 0.6f);
    struct Row {
        const char* name;
        float api, sfx;
    } rows[] = {{"full (clamped)", 1.0f, 1.0f}, {"category at 0.5", 0.5f, 1.0f}, {"and SFX bus at 0.25", 0.5f, 0.25f}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        cat.SetAPIVolume(r.api);
        gpAudioMgrPtr->SetSFXVolume(r.sfx);
        // The new volumes are checked on the voice after one frame step.
        Frame(c);
        EXPECT_NEAR(v->GetVolume(), std::min(1.0f, k * r.api * r.sfx), 1e-5);
        EXPECT_TRUE(cat.GetCategoryFlags() & RZAudioCategory::kFlag_DuckingVoicePlaying);
    }
    delete c;
    // The sound is a member of the fixture and outlives the local category, so its pointer is
    // cleared first.
    sound.SetCategoryForTest(nullptr);
    cat.Release();
}

}  // namespace

namespace {

// The stop call's modes on a looping intro/loop/outro chain stopped 1 s in (the loop pass
// playing then ends at 1.2 s): where the sound ends. A mode outside the table stops at once.
TEST_F(CueTrackTest, StopModesEndAChainNowAfterItsOutroOrAfterTheSample) {
    // The intro ends at 0.2 s and loop passes start every 0.25 s, so a stop at 1.0 s falls in the
    // pass from 0.95 to 1.2 s. An outro started at once ends at 1.0 + 0.2 = 1.2 s, and one that
    // waits for the pass ends at 1.2 + 0.2 = 1.4 s. Each range allows a few hundredths of a second
    // around these times.
    struct Case {
        const char* name;
        uint8_t mode;
        uint32_t soundFlags;  // 0x1: the sound ends its chains after the sample
        double endMin, endMax;
    } cases[] = {
        {"mode 0: finished now", 0, 0, 0.98, 1.03},
        {"mode 1: the outro now", 1, 0, 1.17, 1.24},
        {"mode 2: the outro after the loop pass", 2, 0, 1.37, 1.44},
        {"mode 3, sound without the flag: as mode 1", 3, 0, 1.17, 1.24},
        {"mode 3, sound with the flag: as mode 2", 3, 1, 1.37, 1.44},
        {"mode 9 (outside the table): as mode 0", 9, 0, 0.98, 1.03},
    };
    TrackSample& intro = Make(440, 0.2);
    TrackSample& loop = Make(880, 0.25);
    TrackSample& outro = Make(660, 0.2);
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // Sound times are counted from the start of the capture, so it is emptied to make each
        // case start at 0 s.
        mixer().ClearCapture();
        events.Release();
        sound.Unload();
        soundbank::Sound s;
        s.flags = k.soundFlags;
        soundbank::Event i = TrackPlayEvent(1), l = TrackPlayEvent(1), o = TrackPlayEvent(1);
        i.flags = 1u << 11;
        l.flags = (2u << 11) | (1u << 2);
        o.flags = 3u << 11;
        s.tracks = {{1, 0, 0, 0, {i, l, o}}};
        // Pinned once, as its package would: the cues' own data requests and releases only count.
        Load(s, {{&intro}, {&loop}, {&outro}}, &k == &cases[0]);
        ADCue* c = Play(ADCue::kFlag_SoundTrack);
        for (int f = 0; f < 60; ++f) Frame(c);
        auto* stop = new APIAudioParameters;
        stop->uiType = kAudioCall_StopHandle;
        stop->hHandle = c->GetHandle();
        stop->args.stop.uiMode = k.mode;
        gpAudioMgrPtr->SubmitAPICall(stop);
        // Processed here and not left for later, so that the stop takes effect at 1.0 s, before
        // the next frame is rendered.
        gpAudioMgrPtr->ProcessAPICalls();
        for (int f = 0; f < 60 && c->GetState() != kCueState_Finished; ++f) Frame(c);
        EXPECT_EQ(c->GetState(), kCueState_Finished);
        // Another 0.05 s is captured after the cue has finished, so that sound running on past it
        // would move the measured end.
        for (int f = 0; f < 3; ++f) Frame(c);
        const auto& cap = mixer().GetCapture();
        size_t last = 0;
        for (size_t n = 0; n < cap.size() / 2; ++n)
            if (cap[2 * n] != 0.0f) last = n;
        const double end = double(last) / 48000.0;
        EXPECT_GE(end, k.endMin);
        EXPECT_LE(end, k.endMax);
        delete c;
        // Mixer and voice manager run three frames without the cue before the next case unloads
        // the sound.
        for (int f = 0; f < 3; ++f) mixer().RenderFrames(5), mgr->Update(1.0f / 60.0f);
    }
}

TEST_F(CueTrackTest, StopFadesEachTrackOutOverItsFadeOutTime) {
    TrackSample& tone = Make(440, 2.0);
    soundbank::Sound s;
    s.tracks = {{1, 0.25f, 0.5f, 2, {TrackPlayEvent(1)}}};  // fade in 0.25 s, out 0.5 s, sine curve
    Load(s, {{&tone}});
    gpAudioMgrPtr->SetSFXVolume(0.5f);  // below the clamp: the fade shows in the voice's volume
    ADCue* c = Play();
    Frame(c);
    ADVoice* v = c->GetVoice(0);
    ASSERT_NE(v, nullptr);
    const float k = 0.5f * std::pow(2.0f, 0.6f);
    for (int f = 0; f < 6; ++f) Frame(c);  // 0.1 s into the fade-in: sin(0.4 x pi/2) = 0.588
    EXPECT_NEAR(c->GetTrackState(0)->fFadeVolume, std::sin(0.1f / 0.25f * 1.5707963f), 0.02f);
    // By now the cue has run 19 frames, about 0.32 s, so the 0.25 s fade-in is over and the fade
    // is exactly 1.
    for (int f = 0; f < 12; ++f) Frame(c);
    EXPECT_EQ(c->GetTrackState(0)->fFadeVolume, 1.0f);
    const float full = v->GetVolume();
    EXPECT_NEAR(full, k, 1e-5);
    // The track has a fade-out time, so the cue does not finish here: it goes to the stopping
    // state and ends once the fade is done.
    EXPECT_EQ(c->Finish(kCueEnd_Stopped), 0);
    EXPECT_EQ(c->GetState(), kCueState_Stopping);
    for (int f = 0; f < 15; ++f) Frame(c);  // 0.25 s into the fade-out: cos(pi/4)
    EXPECT_NEAR(c->GetTrackState(0)->fFadeVolume, 0.7071f, 0.02f);
    EXPECT_NEAR(v->GetVolume(), full * 0.7071f, 0.02f);
    int f = 0;
    for (; f < 60 && c->GetState() != kCueState_Finished; ++f) Frame(c);
    EXPECT_EQ(c->GetState(), kCueState_Finished);
    // The whole fade-out of 0.5 s takes 30 frames, of which 15 have run above.
    EXPECT_NEAR(f, 15, 2);  // the other 0.25 s
    delete c;
}

}  // namespace

// A prepared cue of a static (in-memory) sample plays its sample once started: the static voice
// stays idle while the cue prepares and its play event fires from the track events.
TEST_F(CueTrackTest, APreparedStaticCueSoundsOncePlayed) {
    TrackSample& tone = Make(440, 0.5);
    soundbank::Sound s;
    s.tracks = {{1, 0, 0, 0, {TrackPlayEvent(1)}}};
    Load(s, {{&tone}});
    // Built by hand because the fixture's Play starts the cue at once, while this one is only to
    // be prepared, through the fourth argument of Play.
    auto* c = new ADCue(gpAudioMgrPtr->NewAudioHandle(), kInvalidResourceHandle, 0xFFFFFFFFu, ~0u, 0xFFFFFFFFu, 0);
    c->SetResourcesForTest(&cueRes, nullptr);
    ASSERT_EQ(c->Play(kPlayCue_2D, 0, false, true, false), 1);
    EXPECT_EQ(c->GetState(), kCueState_Preparing);
    for (int f = 0; f < 3; ++f) Frame(c);
    ASSERT_EQ(c->GetState(), kCueState_Prepared);
    // Emptied so that the measurements below count from the start of playback and leave out the
    // frames spent preparing.
    mixer().ClearCapture();
    c->PlayPrepared();
    EXPECT_EQ(c->GetState(), kCueState_Playing);
    for (int f = 0; f < 20; ++f) Frame(c);
    const auto& cap = mixer().GetCapture();
    double sum = 0.0;
    for (size_t i = 0; i < cap.size(); i += 2) sum += double(cap[i]) * cap[i];
    const double rms = cap.empty() ? 0.0 : std::sqrt(sum / double(cap.size() / 2));
    // A sine with a peak of 16000 has an RMS of about 11,300, so 1000 tells a playing tone from
    // silence without depending on the exact volume. The 20 frames cover 0.33 s of the 0.5 s tone,
    // so it does not end within the capture.
    EXPECT_GT(rms, 1000.0) << "the prepared cue played silence";
    EXPECT_NEAR(Hz(0.1, 0.3), 440.0, 10.0);
    delete c;
}

// A cue's data request reaches its sounds (loaded and flagged as such, which its samples'
// readiness check needs); the last release gives them back.
TEST_F(CueTrackTest, ACueDataRequestLoadsItsSounds) {
    ASSERT_NE(gpResourceMgrPtr, nullptr);
    TrackSample& tone = Make(440, 0.1);
    soundbank::Sound s;
    s.tracks = {{1, 0, 0, 0, {TrackPlayEvent(1)}}};
    // Not pinned, because the test makes the data request itself further down.
    Load(s, {{&tone}}, false);
    // Cleared on both the sound and the cue resource, so that the flags checked after the request
    // can only come from that request.
    sound.ClearFlags(RZResource::kFlag_Loaded | RZResource::kFlag_Loaded2 | RZResource::kFlag_DataPresent);
    cueRes.ClearFlags(RZResource::kFlag_Loaded | RZResource::kFlag_Loaded2 | RZResource::kFlag_DataPresent);
    EXPECT_FALSE(cueRes.AreAllSamplesLoaded());
    gpResourceMgrPtr->AcquireDiscardableData(&cueRes, kResPriority_Normal, true);
    EXPECT_TRUE(sound.GetFlags() & RZResource::kFlag_Loaded);
    EXPECT_TRUE(cueRes.AreAllSamplesLoaded());
    pinned = true;  // released at the end, without its sounds
}
