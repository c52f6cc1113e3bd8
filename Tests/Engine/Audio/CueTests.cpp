// Sound cues without voices: fade curves and their reversal, pause reasons, refusals with their
// end messages, the first velocity estimate, and the instance limits of cue resources and
// categories (with a randomised run that checks no category count passes its maximum).
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <new>
#include <random>
#include <vector>

#include "BaseUtils/Stream/BUMemStream.h"
#include "Engine/Audio/ADAudioMgr.h"
#include "Engine/Audio/RZAudioCategory.h"
#include "Engine/Audio/RZAudioCue.h"
#include "Engine/Audio/RZAudioRPC.h"
#include "Engine/Audio/RZAudioSound.h"
#include "Engine/Loading/LDChunk.h"
#include "Engine/Resources/RZResourceMgr.h"
#include "Engine/Resources/TexResTestEnv.h"
#include "Tools/Lib/PakWriter/PakWriter.h"
#include "Tools/Lib/soundbank/SoundBank.h"

namespace {

// One recorded message. It keeps the cue's handle instead of its pointer, so the record stays
// usable after a test has deleted the cue.
struct Msg {
    AudioHandle cue;
    uint32_t id;
    uint32_t reason;
};
// Global because the sink is a plain function without a context argument. SetUp empties it, but
// within one test it keeps growing, so counts cover every block run so far.
std::vector<Msg> gMessages;
// The payload is read as CueEnd_MsgData for kMsg_CueEnd alone; any other id is stored with reason
// 0.
void Record(ADCue* cue, uint32_t id, void* payload) {
    const uint32_t reason = id == kMsg_CueEnd ? static_cast<CueEnd_MsgData*>(payload)->uiReason : 0;
    gMessages.push_back({cue->GetHandle(), id, reason});
}

// Each test gets a fresh manager, the recording sink, and one loaded sound and cue resource. Tests
// put the sound into the resource themselves, after choosing limits or other settings.
class CueTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Built in place inside a static buffer, which is why TearDown calls the destructor
        // explicitly and never uses delete.
        gpAudioMgrPtr = new (guiAudioMgrBuf) ADAudioMgr();
        gMessages.clear();
        ADCue::spMessageSink = Record;
        soundbank::Sound s;
        s.tracks = {{1, 0, 0, 0, {soundbank::Event{}}}};
        s.tracks[0].events[0].samples = {};  // a track without samples
        ASSERT_TRUE(LoadSound(sound, soundbank::SoundBody(s)));
        ASSERT_EQ(sound.GetTrackCount(), 1u);
        MarkLoaded(sound);
        MarkLoaded(cueRes);
        // Pinned as its package would: the cues' own data requests and releases only count.
        if (gpResourceMgrPtr) gpResourceMgrPtr->AcquireDiscardableData(&cueRes, kResPriority_Normal, true);
    }
    // Undoes SetUp in a fixed order: the pin is released first, then the manager goes while the
    // resources still exist, and the cue resource and sound are unloaded last.
    void TearDown() override {
        cueRes.SetSoundsForTest({}, {}, 0);  // its sounds were set after the pin
        if (gpResourceMgrPtr) gpResourceMgrPtr->ReleaseDiscardableData(&cueRes, true);
        gpAudioMgrPtr->Terminate();
        gpAudioMgrPtr->~ADAudioMgr();
        gpAudioMgrPtr = nullptr;
        ADCue::spMessageSink = nullptr;
        cueRes.Unload();
        sound.Unload();
    }
    static bool LoadSound(RZAudioSound& s, const std::vector<uint8_t>& body) { return soundbank::LoadSoundBody(s, body); }
    static void MarkLoaded(RZResource& r) { r.SetFlags(RZResource::kFlag_Loaded | RZResource::kFlag_Loaded2); }
    // A cue of the test's cue resource, played (2D unless told).
    ADCue* Play(RZAudioCue& res, PlayCue3dModes_e mode = kPlayCue_2D, const BUVector3* at = nullptr) {
        ADCue* c = new ADCue(gpAudioMgrPtr->NewAudioHandle(), kInvalidResourceHandle, 0xFFFFFFFFu, ~0u, 0xFFFFFFFFu, 0);
        // The cue is built with an invalid resource handle, so its resource is handed over
        // directly here, before Play needs it.
        c->SetResourcesForTest(&res, nullptr);
        // Must come before Play, which takes the starting position as the previous position for
        // the first velocity estimate.
        if (at) c->SetPosition(*at);
        const int ok = c->Play(mode, 0, false, false, false);
        if (!ok && std::getenv("CUE_DEBUG")) for (const Msg& g : gMessages) printf("msg %u reason %u\n", g.id, g.reason);
        // Null means refused and gone: the cue is deleted only if the manager no longer finds it
        // under its handle. A failed cue that the manager still knows is returned to the test.
        if (!ok && gpAudioMgrPtr->GetCueGlobal(c->GetHandle()) != c) {
            delete c;
            return nullptr;
        }
        return c;
    }
    // Counts end messages with this reason since SetUp. The id is compared too, because other
    // messages carry reason 0 and could match by accident.
    uint32_t Ends(uint32_t reason) const {
        uint32_t n = 0;
        for (const Msg& m : gMessages) n += m.id == kMsg_CueEnd && m.reason == reason;
        return n;
    }
    // Declared before the resources, so it is constructed before them and destroyed after them.
    test::TexResEnv env;
    RZAudioSound sound{0x5050};
    RZAudioCue cueRes{0x6060};
};

TEST(ADCueFade, CurvesForEveryKindDestinationAndProgress) {
    // p is the progress through the fade. At p = 0.5 the power curve gives about 0.659, the log
    // curve about 0.124 and the sine curve about 0.707. The log formula subtracts its value at p =
    // 0 and divides by the remaining range, so that it meets 0 and 1 exactly at the ends.
    struct Row {
        AudioFades_e kind;
        ADFadeDest_e dest;
        float p, expect;
    } rows[] = {
        {kFade_Power, kFadeDest_Full, 0.0f, 0.0f},
        {kFade_Power, kFadeDest_Full, 0.5f, std::pow(0.5f, 0.60206f)},
        {kFade_Power, kFadeDest_Full, 1.0f, 1.0f},
        {kFade_Power, kFadeDest_Silence, 0.0f, 1.0f},
        {kFade_Power, kFadeDest_Silence, 0.5f, std::pow(0.5f, 0.60206f)},
        {kFade_Power, kFadeDest_Silence, 1.0f, 0.0f},
        {kFade_Log, kFadeDest_Full, 0.0f, 0.0f},
        {kFade_Log, kFadeDest_Full, 0.5f, (std::exp2(-2.825f) - std::exp2(-5.65f)) / (1.0f - std::exp2(-5.65f))},
        {kFade_Log, kFadeDest_Full, 1.0f, 1.0f},
        {kFade_Log, kFadeDest_Silence, 0.0f, 1.0f},
        {kFade_Log, kFadeDest_Silence, 1.0f, 0.0f},
        {kFade_Sine, kFadeDest_Full, 0.0f, 0.0f},
        {kFade_Sine, kFadeDest_Full, 0.5f, std::sin(3.14159265f / 4.0f)},
        {kFade_Sine, kFadeDest_Full, 1.0f, 1.0f},
        {kFade_Sine, kFadeDest_Silence, 0.0f, 1.0f},
        {kFade_Sine, kFadeDest_Silence, 0.5f, std::cos(3.14159265f / 4.0f)},
        {kFade_Sine, kFadeDest_Silence, 1.0f, 0.0f},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << "kind " << r.kind << " dest " << r.dest << " p " << r.p);
        // A value outside every curve's range, so an output that was never written fails the
        // comparison.
        float out = -1.0f;
        // Progress is mapped onto a window from 10 to 12 seconds: p = 0.5 asks for time 11. The
        // result is true only once the time has reached the end.
        const bool done = ADCue::CalculateFade(r.kind, r.dest, 10.0f + 2.0f * r.p, 10.0f, 12.0f, &out);
        EXPECT_EQ(done, r.p >= 1.0f);
        EXPECT_NEAR(out, r.expect, 1e-5f);
    }
    float out = 0.25f;
    EXPECT_FALSE(ADCue::CalculateFade(kFade_None, kFadeDest_Full, 11.0f, 10.0f, 12.0f, &out));
    EXPECT_EQ(out, 0.25f) << "kind 3 leaves the value";
}

TEST_F(CueTest, FadeInReversedHalfwayIntoATwoSecondFadeOutEndsOneSecondLater) {
    cueRes.SetSoundsForTest({&sound}, {1.0f}, 0);
    ADCue* c = Play(cueRes);
    ASSERT_NE(c, nullptr);
    ASSERT_EQ(c->GetState(), kCueState_Playing);
    // The arguments are the state during the fade, the state after it, the curve, and start and
    // end on the cue's own clock.
    c->StartFade(kCueState_FadingIn, kCueState_Playing, kFade_Sine, c->GetCueTime(), c->GetCueTime() + 2.0f);
    c->Update(1.0f);  // g = 0.5
    EXPECT_EQ(c->GetState(), kCueState_FadingIn);
    // After 1 of 2 seconds the sine fade-in stands at sin(45°), about 0.707. A sine fade-out has
    // that same volume at its own halfway point, so it continues from there without a jump and has
    // 1 of its 2 seconds left.
    c->StartFade(kCueState_FadingOut, kCueState_Finished, kFade_Sine, c->GetCueTime(), c->GetCueTime() + 2.0f);
    EXPECT_FLOAT_EQ(c->GetFadeEnd() - c->GetCueTime(), 1.0f);
    c->Update(0.5f);
    EXPECT_EQ(c->GetState(), kCueState_FadingOut);
    c->Update(0.5f);
    EXPECT_EQ(c->GetState(), kCueState_Finished);
    EXPECT_EQ(Ends(kCueEnd_Completed), 1u);
}

TEST_F(CueTest, PauseReasonsMustAllBeLiftedAndAZeroFadePausesAtOnce) {
    cueRes.SetSoundsForTest({&sound}, {1.0f}, 0);
    ADCue* c = Play(cueRes);
    ASSERT_NE(c, nullptr);
    // Two reasons are set in one call. Each has its own flag, and the cue resumes only when the
    // last one is cleared.
    c->Pause(true, 0.0f, ADCue::kFlag_PausedByCall | ADCue::kFlag_PausedWithOwner);
    EXPECT_EQ(c->GetState(), kCueState_Paused);
    c->Pause(false, 0.0f, ADCue::kFlag_PausedByCall);
    EXPECT_EQ(c->GetState(), kCueState_Paused) << "still paused with its owner";
    c->Pause(false, 0.0f, ADCue::kFlag_PausedWithOwner);
    EXPECT_EQ(c->GetState(), kCueState_Playing);
    // A fading-in cue paused without fade: a zero-length fade-out, paused at once.
    c->StartFade(kCueState_FadingIn, kCueState_Playing, kFade_Sine, c->GetCueTime(), c->GetCueTime() + 1.0f);
    c->Pause(true, 0.0f, ADCue::kFlag_PausedByCall);
    EXPECT_EQ(c->GetState(), kCueState_Paused);
    // The completed fade-out must not leave the fade volume at 0; it is back at full while the cue
    // is paused.
    EXPECT_EQ(c->mfFadeVolume, 1.0f);
}

TEST_F(CueTest, ACueResourceWithoutSoundEndsNoSoundWithMessage12) {
    cueRes.SetSoundsForTest({}, {}, 0);
    // Built by hand, since the Play helper may delete a refused cue and this test still has to
    // read its state.
    ADCue* c = new ADCue(gpAudioMgrPtr->NewAudioHandle(), kInvalidResourceHandle, 0xFFFFFFFFu, ~0u, 0xFFFFFFFFu, 0);
    c->SetResourcesForTest(&cueRes, nullptr);
    EXPECT_EQ(c->Play(kPlayCue_2D, 0, false, false, false), 0);
    EXPECT_EQ(c->GetState(), kCueState_Finished);
    ASSERT_EQ(gMessages.size(), 1u);
    EXPECT_EQ(gMessages[0].id, kMsg_CueEnd);
    EXPECT_EQ(gMessages[0].reason, uint32_t(kCueEnd_NoSound));
    EXPECT_STREQ(CueEndName(kCueEnd_NoSound), "NoSound");
    delete c;
}

TEST_F(CueTest, FirstDopplerEstimateOfAMovedCueMeasuresFromItsStart) {
    soundbank::Cue desc;
    desc.doppler = 1.0f;
    const std::vector<uint8_t> body = soundbank::CueBody(desc, 6);
    ASSERT_TRUE(cueRes.LoadBytes(body.data(), uint32_t(body.size()), 6));
    MarkLoaded(cueRes);
    cueRes.SetSoundsForTest({&sound}, {1.0f}, 0);
    BUMatrix m;
    m.SetIdentity();
    // The listener sits at the origin, 100 units from the cue's start, so a wrong reference point
    // would show up as a huge speed.
    gpAudioMgrPtr->SetListenerMatrixForTest(0, m);
    gpAudioMgrPtr->UpdateListeners();
    const BUVector3 at(100.0f, 0.0f, 0.0f);
    ADCue* c = Play(cueRes, kPlayCue_3D, &at);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->GetPreviousPosition().x, 100.0f);
    c->SetPosition({100.1f, 0.0f, 0.0f});
    // 0.1 units in 0.1 s gives a speed of 1. Measured from the origin instead, the same call would
    // give 100.1 / 0.1 = 1001.
    c->CalculateVelocity(0.1f);
    EXPECT_NEAR(c->GetVelocity().x, 1.0f, 1e-3f) << "0.1 units in 0.1 s, not 100 units";
}

// The blocks share one cue resource, so each deletes its cues before the next sets new limits; a
// leftover instance would occupy a slot there.
TEST_F(CueTest, CueLimitBehaviours) {
    cueRes.SetSoundsForTest({&sound}, {1.0f}, 0);
    {
        SCOPED_TRACE("1: refuse the third");
        cueRes.SetLimitsForTest(1, 2, 0, 0.0f, 0.0f);
        ADCue* a = Play(cueRes);
        ADCue* b = Play(cueRes);
        ASSERT_TRUE(a && b);
        // The helper has already deleted the refused cue. The count checked below stays at 2, so a
        // refusal holds no slot.
        EXPECT_EQ(Play(cueRes), nullptr);
        EXPECT_EQ(Ends(kCueEnd_CueLimit), 1u);
        EXPECT_EQ(cueRes.GetInstanceCount(), 2u);
        delete a;
        delete b;
        EXPECT_EQ(cueRes.GetInstanceCount(), 0u);
    }
    {
        SCOPED_TRACE("2: wait, then play");
        cueRes.SetLimitsForTest(2, 1, 0, 0.0f, 0.0f);
        ADCue* a = Play(cueRes);
        ADCue* b = Play(cueRes);
        ASSERT_TRUE(a && b);
        EXPECT_EQ(b->GetState(), kCueState_WaitingInstance);
        // Deleting the playing cue frees its slot and starts the waiting one within the same call;
        // no update runs in between.
        delete a;
        EXPECT_EQ(b->GetState(), kCueState_Playing);
        EXPECT_EQ(cueRes.GetInstanceCount(), 1u);
        delete b;
    }
    {
        SCOPED_TRACE("4: an inaudible instance becomes virtual at once, then comes back");
        // The low three bits choose the behaviour and the bits above them the rule for picking a
        // victim: 4 | (2 << 3) = 20. The maximum is one instance, with half-second fades.
        cueRes.SetLimitsForTest(4 | (2u << 3), 1, 0, 0.5f, 0.5f);  // replace the oldest
        BUMatrix m;
        m.SetIdentity();
        gpAudioMgrPtr->SetListenerMatrixForTest(0, m);
        gpAudioMgrPtr->UpdateListeners();
        const BUVector3 far(0.0f, 0.0f, 10.0f);
        ADCue* a = Play(cueRes, kPlayCue_3D, &far);
        ASSERT_NE(a, nullptr);
        a->mf3DVolume = 0.0f;  // out of hearing
        a->mfStartTime = -1.0f;  // the oldest
        gpAudioMgrPtr->UpdateCues(0.2f);
        // Written again because UpdateCues has run since; the cue has to be inaudible at the
        // moment b asks for the slot.
        a->mf3DVolume = 0.0f;
        ADCue* b = Play(cueRes);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(a->GetState(), kCueState_VirtualByCueLimit);
        // The one counted instance is b: a virtual cue stays alive but gives up its slot.
        EXPECT_EQ(cueRes.GetInstanceCount(), 1u);
        delete b;
        if (std::getenv("CUE_DEBUG")) printf("count %u flags %x state %u\n", cueRes.GetInstanceCount(), a->GetFlags(), a->GetState());
        // No time passes in this call, so the return depends on the free slot alone. The cue
        // counts as an instance again as soon as its fade-in starts.
        a->UpdateSilencedLimitInstance(0.0f);
        EXPECT_EQ(a->GetState(), kCueState_FadingIn) << "a free slot: the replace fade back in";
        EXPECT_EQ(a->GetStateAfterFade(), kCueState_Playing);
        EXPECT_EQ(cueRes.GetInstanceCount(), 1u);
        delete a;
    }
    {
        SCOPED_TRACE("per-owner maximum 0 never limits");
        cueRes.SetLimitsForTest(1u << 13, 0, 0, 0.0f, 0.0f);
        std::vector<ADCue*> cues;
        // All five exist together before the first is checked, so any limit in force would have
        // shown.
        for (int i = 0; i < 5; ++i) cues.push_back(Play(cueRes));
        for (ADCue* c : cues) {
            ASSERT_NE(c, nullptr);
            EXPECT_EQ(c->GetState(), kCueState_Playing);
            delete c;
        }
    }
}

TEST_F(CueTest, RandomRunKeepsEveryCategoryWithinItsMaximum) {
    RZAudioCategory::StaticInit();
    // root (max 3) <- mid (max 3) <- leafA (max 2), leafB (max 2); behaviours vary.
    struct Cat {
        RZAudioCategory* cat;
        uint32_t max;
    };
    std::vector<std::unique_ptr<RZAudioCategory>> cats;
    // Builds a category from a serialised body, packing behaviour and rule as above: root gets 4 |
    // (2 << 3) = 20, mid 3 | (1 << 3) = 11.
    auto make = [&](uint32_t crc, uint32_t behaviour, uint32_t rule, uint32_t max) {
        soundbank::Category d;
        d.flags = behaviour | (rule << 3);
        d.maxInstances = max;
        d.fadeIn = 0.05f;
        d.fadeOut = 0.05f;
        cats.push_back(std::make_unique<RZAudioCategory>(crc));
        const std::vector<uint8_t> b = soundbank::CategoryBody(d);
        EXPECT_TRUE(cats.back()->LoadBytes(b.data(), uint32_t(b.size()), 5));
        cats.back()->Get();
        return cats.back().get();
    };
    RZAudioCategory* root = make(1, 4, 2, 3);
    RZAudioCategory* mid = make(2, 3, 1, 3);
    RZAudioCategory* leafA = make(3, 4, 2, 2);
    RZAudioCategory* leafB = make(4, 2, 0, 2);
    mid->SetParentForTest(root);
    leafA->SetParentForTest(mid);
    // leafB hangs directly under root, beside mid. The leaves allow 2 + 2 = 4 instances together,
    // so root's maximum of 3 is what stops the fourth.
    leafB->SetParentForTest(root);
    const Cat all[] = {{root, 3}, {mid, 3}, {leafA, 2}, {leafB, 2}};
    RZAudioSound sa(0x71), sb(0x72);
    soundbank::Sound s;
    s.tracks = {{1, 0, 0, 0, {soundbank::Event{}}}};
    ASSERT_TRUE(LoadSound(sa, soundbank::SoundBody(s)));
    ASSERT_TRUE(LoadSound(sb, soundbank::SoundBody(s)));
    MarkLoaded(sa);
    MarkLoaded(sb);
    // A cue reaches its category through its sound: ca counts in leafA, mid and root, cb in leafB
    // and root.
    sa.SetCategoryForTest(leafA);
    sb.SetCategoryForTest(leafB);
    RZAudioCue ca(0x81), cb(0x82);
    MarkLoaded(ca);
    MarkLoaded(cb);
    ca.SetSoundsForTest({&sa}, {1.0f}, 0);
    cb.SetSoundsForTest({&sb}, {1.0f}, 0);
    for (RZAudioCue* r : {&ca, &cb}) gpResourceMgrPtr->AcquireDiscardableData(r, kResPriority_Normal, true);  // pinned
    // The fixed seed makes a failing step repeatable; the generator's sequence is set by the C++
    // standard.
    std::mt19937 rng(1234);
    std::vector<ADCue*> live;
    uint32_t fullSteps = 0, virtuals = 0;
    for (int step = 0; step < 10000; ++step) {
        // Of ten values, 0 to 3 play a cue, 4 and 5 delete one, 6 pauses or resumes one and 7 to 9
        // advance time. With no live cues, 4 to 6 advance time too.
        const uint32_t op = rng() % 10;
        if (op < 4) {
            ADCue* c = Play(op & 1 ? ca : cb);
            if (c) live.push_back(c);
        } else if (op < 6 && !live.empty()) {
            const size_t i = rng() % live.size();
            delete live[i];
            live.erase(live.begin() + long(i));
        } else if (op < 7 && !live.empty()) {
            live[rng() % live.size()]->Pause(rng() & 1, 0.0f, ADCue::kFlag_PausedByCall);
        } else {
            // Steps of 0.02 to 0.05 s against fades of 0.05 s: a fade takes one to three updates,
            // so other operations often fall in the middle of one.
            for (ADCue* c : live) c->Update(0.02f + 0.01f * float(rng() % 4));
            // Finished cues leave.
            for (size_t i = live.size(); i-- > 0;) {
                // The loop runs from the back, so an erase shifts only entries that were already
                // looked at.
                if (live[i]->GetState() == kCueState_Finished) {
                    delete live[i];
                    live.erase(live.begin() + long(i));
                }
            }
        }
        // Checked after every operation, not just after updates, because playing, deleting and
        // resuming can also move slots between cues.
        for (const Cat& c : all) {
            ASSERT_LE(c.cat->GetInstanceCount(), c.max) << "step " << step;
        }
        fullSteps += root->GetInstanceCount() == 3;
        // Adds one per virtual cue and step: a single cue that stays virtual for 50 steps counts
        // 50.
        for (ADCue* c : live) virtuals += c->GetState() == kCueState_VirtualByCategoryLimit;
    }
    // Without these two lower bounds the run could pass without ever having filled a category.
    EXPECT_GT(fullSteps, 1000u) << "the limits were reached";
    EXPECT_GT(virtuals, 1000u) << "cues went virtual and came back";
    for (ADCue* c : live) delete c;
    // Every slot taken during the run must have been given back, including those of cues deleted
    // while paused, fading or virtual.
    EXPECT_EQ(root->GetInstanceCount(), 0u);
    // These resources had their sounds before they were pinned, so unlike in TearDown the sound
    // lists stay in place for the release.
    for (RZAudioCue* r : {&ca, &cb}) gpResourceMgrPtr->ReleaseDiscardableData(r, true);
    ca.Unload();
    cb.Unload();
    sa.Unload();
    sb.Unload();
    leafA->Unload();
    leafB->Unload();
    mid->Unload();
}

}  // namespace

// A movie's cue takes the movie's audio category (its handle and the category for its voices'
// volumes and ducking); a cue that plays no movie takes none; -1 clears it.
TEST_F(CueTest, AMovieCueTakesItsAudioCategory) {
    // Hides the fixture's member of the same name; the category is loaded into this one and looked
    // up in it. The cues below are declared later and so are destroyed before it.
    test::TexResEnv env;
    RZAudioCategory::StaticInit();
    soundbank::Category d;
    d.volume = 0.5f;
    ASSERT_TRUE(env.LoadOne(kChunk_AudioCategoryLib, "MovieSounds", 5, soundbank::CategoryBody(d)));
    RZAudioCategory* cat = env.Find<RZAudioCategory>(kRes_AudioCategory, "MovieSounds");
    ASSERT_NE(cat, nullptr);
    const ResourceHandle h = cat->GetHandle();
    ADCue plain(gpAudioMgrPtr->NewAudioHandle(), kInvalidResourceHandle, 0xFFFFFFFFu, ~0u, 0xFFFFFFFFu, 0);
    plain.SetMovieAudioCategory(h);
    EXPECT_EQ(plain.GetMovieCategory(), nullptr);
    // Differs from the plain cue in the second and fifth constructor arguments, which make it a
    // cue that plays a movie.
    ADCue movie(gpAudioMgrPtr->NewAudioHandle(), 0xFFFFFFFEu, 0xFFFFFFFFu, ~0u, 3, 0);
    movie.SetMovieAudioCategory(h);
    EXPECT_EQ(movie.GetMovieCategory(), cat);
    EXPECT_EQ(movie.GetCategoryHandle(), h) << "category calls (pause, stop, volume) reach it";
    // Clearing has to reset both the category pointer and the handle, as the two checks below read
    // them separately.
    movie.SetMovieAudioCategory(kInvalidResourceHandle);
    EXPECT_EQ(movie.GetMovieCategory(), nullptr);
    EXPECT_EQ(movie.GetCategoryHandle(), kInvalidResourceHandle);
}
