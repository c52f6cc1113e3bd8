// The Dravex boss's web shot, zip, blinding, goo and possession: the rules as tables (shot
// counter and lead, aim fade, zip scale, the finisher's reward, the web shot's steering) and the
// demo boss on the logic sandbox.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLLogicInstance.h"
#include "Engine/GameLogic/GLLogicMgrBC.h"
#include "Engine/GameObj/GOGameObj.h"
#include "Engine/GameObj/GOGameObjMgrBC.h"
#include "GameAssets/GameLogic/BossDravex/Boss/BaseDravex.h"
#include "GameAssets/GameLogic/BossDravex/Boss/DemoDravex.h"
#include "GameAssets/GameLogic/BossDravex/Objects/Dravex_WebShot.h"
#include "GameAssets/GameLogic/BaseGameplay/Objects/SimpleProjectile/SimpleProjectileData.h"
#include "GameAssets/GameLogic/Common/Manager/UniverseManager.h"
#include "GameAssets/GameLogic/Common/PC/PlayerData.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "Support/ChildProcess.h"
#include "Support/TestTempDir.h"
#include "Tools/Lib/GameObjFixtures/DravexBlocks.h"
#include "Tools/Lib/GameObjFixtures/ParamBlockBuilder.h"
#include "Tools/Lib/GameSandbox/LogicSandbox.h"
#include "Tools/Lib/PakFixtures/PakFixtures.h"

namespace dravexweb {

// ---------------------------------------------------------------------------------------------
// Rules as tables

TEST(DravexWebRules, ShotCounterCountsAntiAirShotsToFive) {
    // The lead is worked out from the count the shot leaves behind, not the one it started with.
    // The test's target vector (0, 3, 4) has length 5, and the expected length is 5 minus the new
    // count: count 0 becomes 1 and leads by 4, count 1 becomes 2 and leads by 3, and count 5 leads
    // by nothing.
    struct Case {
        uint32_t count;
        bool antiAir;
        uint32_t next;
        bool timer;
        float lead;  // the lead's length for a moving target after this shot
    } cases[] = {
        {0, true, 1, true, 4.0f},  {1, true, 2, false, 3.0f}, {4, true, 5, false, 0.0f},
        {5, true, 5, false, 0.0f},  // the sixth and later keep 5
        {2, false, 5, false, 0.0f},  // a plain shot
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        // Starts as the opposite of the expected value, so a call that leaves the flag unwritten
        // fails the row.
        bool timer = !c.timer;
        const uint32_t next = BaseDravex::NextShotCount(c.count, c.antiAir, &timer);
        EXPECT_EQ(next, c.next);
        EXPECT_EQ(timer, c.timer);
        EXPECT_NEAR(BaseDravex::ShotLead(BXVector3(0.0f, 3.0f, 4.0f), next).Length(), c.lead, 1e-5f);
    }
    // A target at rest has no direction to lead along. The length must come out as exactly 0, and
    // a NaN from normalizing a zero vector would fail this comparison.
    EXPECT_EQ(BaseDravex::ShotLead(BXVector3(0.0f, 0.0f, 0.0f), 1).Length(), 0.0f);
}

TEST(DravexWebRules, AimFadeNeverZeroAndClampedAtAQuarterTurn) {
    // The fade is the angle's size as a share of a quarter turn, so -0.785 / 1.571 gives 0.5 and
    // the sign drops out. Results are held between 0.001 and 1, and a NaN angle takes the lower
    // bound instead of spreading.
    struct Case {
        float angle, fade;
    } cases[] = {{0.0f, 0.001f}, {-0.7853982f, 0.5f}, {1.5707964f, 1.0f}, {3.0f, 1.0f}, {NAN, 0.001f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.angle);
        EXPECT_NEAR(BaseDravex::AimFade(c.angle), c.fade, 1e-5f);
    }
}

TEST(DravexWebRules, ZipScaleKeepsOneWhereTheClipDoesNotMove) {
    // The scale is wanted / clip, sign included: 6 / 3 is 2 and -6 / 3 is -2. A clip height of
    // 1e-7 would give 60 million, so a height that small counts as no motion and leaves the scale
    // at 1.
    struct Case {
        const char* name;
        float wanted, clip, scale;
    } cases[] = {
        {"up", 6.0f, 3.0f, 2.0f},
        {"a lower point descends", -6.0f, 3.0f, -2.0f},
        {"no vertical motion", 6.0f, 0.0f, 1.0f},
        {"below the limit", 6.0f, 1e-7f, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const float s = BaseDravex::ZipScale(c.wanted, c.clip);
        EXPECT_TRUE(std::isfinite(s));
        EXPECT_FLOAT_EQ(s, c.scale);
    }
}

// The reward map: its size word, two header words, at 0x0C the value list's header (offset 4,
// count), then the values; element 26 = `reward`.
std::vector<uint8_t> RewardMap(uint32_t count, uint32_t reward) {
    // The header packs the count in the upper half and the offset in the lower. The offset counts
    // from the header itself, so 0x0C + 4 puts element 0 at 0x10. The count has to fit in 16 bits.
    std::vector<uint32_t> words = {0, 0, 0, (count << 16) | 4u};
    // The other elements hold 100 + i, so reading a neighbour of element 26 yields 125 or 127 and
    // not the reward.
    for (uint32_t i = 0; i < count; ++i) words.push_back(i == BaseDravex::kRewardElement ? reward : 100 + i);
    // Filled in last, because the size is known once the values are in: 27 elements make 31 words,
    // or 124 bytes.
    words[0] = uint32_t(words.size() * 4);
    std::vector<uint8_t> block(words.size() * 4);
    std::memcpy(block.data(), words.data(), block.size());
    return block;
}

TEST(DravexWebRules, FinisherRewardOnlyFromAListLongerThanTwentySix) {
    struct Case {
        const char* name;
        uint32_t count, reward, want;
    } cases[] = {
        {"27 elements", 27, 3, 3},
        {"26 elements: none", 26, 3, 174},
        {"174 means none", 30, 174, 174},
        {"empty list", 0, 3, 174},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The size word inside stays the same when a shorter length is passed below. For 27
        // elements the cut from 124 to 120 bytes removes element 26 itself, and for the empty list
        // it removes the list header, so both must give 174.
        const std::vector<uint8_t> block = RewardMap(c.count, c.reward);
        EXPECT_EQ(BaseDravex::FinisherReward(block.data(), block.size()), c.want);
        // A block cut short of its list.
        EXPECT_EQ(BaseDravex::FinisherReward(block.data(), block.size() - 4), c.count > 0 ? 174u : c.want);
    }
    EXPECT_EQ(BaseDravex::FinisherReward(nullptr, 0), 174u);
}

TEST(DravexWebRules, WebShotHomesThenFliesStraightAndEndsOnceFarAgain) {
    // The facing lies along x, the velocity along z and the target along y, so the component
    // checked after each call shows which direction was used. The speeds differ for the same
    // reason: 20 is the current speed and 30 the launch speed.
    const BUVector3 facing(1.0f, 0.0f, 0.0f), velocity(0.0f, 0.0f, 20.0f);
    // Carried from call to call, so the order of the steps below matters. It turns 1 once the
    // point has been reached, and from then on being farther than 1 m means the end instead of
    // more homing.
    uint8_t reached = 0;
    bool ends = true;
    // Far: toward the point at the current speed.
    BUVector3 v = Dravex_WebShot::Steer(BUVector3(0, 0, 0), BUVector3(0, 10, 0), facing, velocity, 30.0f, reached, &ends);
    EXPECT_FALSE(ends);
    EXPECT_EQ(reached, 0);
    EXPECT_NEAR(v.y, 20.0f, 1e-4f);
    // Within 1 m (the point itself: a zero direction): along the facing at the launch speed, not
    // ended in that frame.
    v = Dravex_WebShot::Steer(BUVector3(0, 10, 0), BUVector3(0, 10, 0), facing, velocity, 30.0f, reached, &ends);
    EXPECT_FALSE(ends);
    EXPECT_EQ(reached, 1);
    EXPECT_NEAR(v.x, 30.0f, 1e-4f);
    // Exactly 1 m is still within; the first frame farther than 1 m ends it.
    Dravex_WebShot::Steer(BUVector3(1, 10, 0), BUVector3(0, 10, 0), facing, velocity, 30.0f, reached, &ends);
    EXPECT_FALSE(ends);
    // The first call was 10 m away and did not end, because reached was still 0. Here 1.01 m is
    // enough, as reached was set two calls earlier.
    Dravex_WebShot::Steer(BUVector3(1.01f, 10, 0), BUVector3(0, 10, 0), facing, velocity, 30.0f, reached, &ends);
    EXPECT_TRUE(ends);
}

// ---------------------------------------------------------------------------------------------
// The demo boss on the sandbox

std::vector<uint8_t> Tuning(uint32_t fightKind) {
    tools::DravexTuning t;
    t.uiFightKind = fightKind;
    for (uint32_t p = 0; p < 3; ++p) {
        // One entry in each of the twelve lists, so a decision that draws from one of them does
        // not meet an empty list.
        for (uint32_t c = 0; c < 4; ++c) t.lists[p][c] = {{0, 1.0f}};
    }
    return tools::DravexTuningBlock(t);
}

// The word is copied whole, so the bytes are in the host's own order.
std::vector<uint8_t> U32(uint32_t v) {
    std::vector<uint8_t> b(4);
    std::memcpy(b.data(), &v, 4);
    return b;
}

// The boss, the hero, the demo controller with its four goo spots, the goo template and the web
// shot's template; fake clip ids for the sets the states watch, the playing clip answered from
// `playing`.
struct WebRun {
    // Declared before the sandbox, which is built on its path. Members are destroyed in reverse
    // order, so the directory outlives the sandbox that uses it.
    testsupport::TestTempDir dir;
    sandbox::LogicSandbox sb;
    sandbox::Obj boss, hero, ctrl, shot;
    // The value 0xFFFFFFFF stands for no clip playing. The answers below read this field and
    // finishDown through this, so a test changes them between steps, and the object must stay
    // where it was built.
    uint32_t playing = 0xFFFFFFFFu;
    bool finishDown = false;
    WebRun(const char* name, uint32_t fightKind = 2, bool gooTemplate = true) : dir(name), sb(dir.Path()) {
        sandbox::SpawnOptions o{.package = 2, .name = "Dravex"};
        const std::vector<tools::PakParamEntry> entries = {
            tools::OneBlockParamEntry("DravexTuning", DemoDravex::kTuningCRC, Tuning(fightKind))};
        // The entries are captured by value, so the callback does not depend on the local vector.
        o.resources = [entries](tools::PakWriter& w) { tools::WriteParamBlockLibrary(w, entries); };
        boss = sb.Spawn("DemoDravex", {}, o);
        hero = sb.SpawnHelper("Hero", 2);
        ctrl = sb.Spawn("DemoDravexController", {}, {.package = 2, .name = "DravexCtrl"});
        // The fight kind's web-shot template.
        shot = sb.Spawn("Dravex_WebShot", {}, {.package = 2, .name = fightKind == 2 ? "0x76584382" : "0x720CDE64", .type = 258,
                                               .objectActive = false});
        // Leaving the template out is how a test makes the goo copy fail.
        if (gooTemplate) sb.SpawnHelper("0xDDDB2C98", 2);
        for (const char* spot : {"GooA", "GooB", "GooC", "GooD"}) sb.SpawnHelper(spot, 2);
        sb.SpawnHelper("0xBEA53F4A", 2);
        EXPECT_TRUE(sb.Start());
        sb.Answer("APIPhysic.RayIntersect", [](const sandbox::Call&) -> std::optional<sandbox::Value> { return sandbox::Value::Int(1); });
        sb.Answer("APIAnimation.AnimCueGetPlayingAnim",
                  [this](const sandbox::Call&) -> std::optional<sandbox::Value> { return sandbox::Value::Int(playing); });
        sb.Answer("APIInput.IsInputDown",
                  [this](const sandbox::Call&) -> std::optional<sandbox::Value> { return sandbox::Value::Int(finishDown ? 1 : 0); });
        // The hero's universe and the controlled one must be the same number for this hero to
        // count as the controlled one. The second is a static member, so its value outlives this
        // object.
        PlayerData::RegisterHero(sb.Handle(hero), 0);
        UniverseManager::smuiControlledUniverse = 0;
        // The spots at 10 m steps along x; the hero at the first one.
        const char* spots[] = {"GooA", "GooB", "GooC", "GooD"};
        // Gives x = 0, 10, 20 and 30. With the hero at 0, GooA is occupied from the start and the
        // other three are free.
        for (uint32_t i = 0; i < 4; ++i) Place(spots[i], 10.0f * float(i), 0.0f);
        Place("Hero", 0.0f, 0.0f);
        // Set n gets the id 5000 + n, so Plays(110) answers 5110 and a test can tell from an id
        // which set is meant. The ids are in place before the activation and the first step, so
        // the boss does not start on other ones.
        Do([](BaseDravex& d) {
            for (uint32_t set = 0; set < BaseDravex::kAnimListCount; ++set) d.maAnims[set] = 5000 + set;
        });
        // The activation carries the controller's handle, which is how the boss learns whom to
        // tell about recalls and finisher input.
        sb.Send(boss, kMsg_Activate, U32(sb.Handle(ctrl)));
        sb.Step();
    }
    void Place(const char* name, float x, float z) {
        const BUVector3 at(x, 0.0f, z);
        gpAPIGameObj->SetPos(sb.Handle(sb.Find(name)), nullptr, nullptr, nullptr, &at);
    }
    // ASSERT_TRUE returns from Do alone, not from the test. If the logic cannot be reached, the
    // caller goes on, and State then reports its initial 0.
    template <class F>
    void Do(F fn) {
        ASSERT_TRUE(sb.WithLogic<BaseDravex>(boss, fn));
    }
    uint32_t State() {
        uint32_t s = 0;
        Do([&](BaseDravex& d) { s = d.GetCurrentState(BaseAI::kMainLayer); });
        return s;
    }
    // SetNextState records the request and the step carries it out. That same step also runs the
    // new state's first update, which the timing in the blinded tests counts on.
    void Enter(uint32_t state) {
        Do([&](BaseDravex& d) { d.SetNextState(state); });
        sb.Step();
    }
    // The set `set` plays, then completes.
    void Plays(uint32_t set) { playing = 5000 + set; }
    // Reports the end by writing the id where the boss looks for its last ended animation, then
    // runs one frame to react to it. The value in playing is left alone, so a set named by Plays
    // is still answered as playing.
    void Completes(uint32_t set) {
        Do([&](BaseDravex& d) { d.mKnowledgeBank.mhLastEndedAnim[0] = 5000 + set; });
        sb.Step();
    }
    // Counts trace lines holding the text, not occurrences within a line. The trace runs from the
    // start of the fight, so a second event of the same kind raises the count from 1 to 2.
    size_t Count(const std::string& part) const {
        size_t n = 0;
        for (const std::string& l : sb.Trace()) n += l.find(part) != std::string::npos ? 1 : 0;
        return n;
    }
};

TEST(DravexWebTests, ShotsCountLeadAndLaunchFromTheSelectedMuzzle) {
    test::RunInChildProcess([] {
        WebRun run("dravex_shots");
        // Anti-air shots: 1 to 5, then 5 again; a plain shot 5.
        std::vector<uint8_t> args(20, 0);
        run.Do([&](BaseDravex& d) {
            d.mbAntiAirCounter = 1;
            // From a count of 0, six shots give 1, 2, 3, 4, 5 and 5.
            for (int i = 0; i < 6; ++i) d.ShootProjectile(args.data());
            d.mbAntiAirCounter = 0;
            // Byte 12 is the argument that changes between the anti-air shots and the plain one,
            // and the trace must show both muzzle names.
            args[12] = 1;
            d.ShootProjectile(args.data());
            // Null arguments are accepted and still fire a shot, the eighth in this run.
            d.ShootProjectile(nullptr);
        });
        // The hero stands still, so the lead is 0.00 even at shot 1, where a moving target would
        // be led by 4.
        for (const char* line : {"shot 1 lead 0.00 from 0x1A244204", "shot 4 lead 0.00", "shot 5 lead 0.00 from 0xE02B7F67"}) {
            EXPECT_GE(run.Count(line), 1u) << line << "\n" << run.sb.TraceText();
        }
        // The four are the fifth and sixth anti-air shots, the plain shot and the one with null
        // arguments.
        EXPECT_EQ(run.Count(" shot 5 "), 4u);
        // Each shot: its target record, then its launch.
        EXPECT_EQ(run.Count("kMsg_WebShotTarget"), 8u) << run.sb.TraceText();
        EXPECT_GE(run.Count("launch by Dravex"), 8u);
    });
}

TEST(DravexWebTests, GooGoesToFreeSpotsAwayFromTheHeroUntilRecalled) {
    test::RunInChildProcess([] {
        WebRun run("dravex_goo");
        run.Do([](BaseDravex& d) {
            // The first three launches take GooB, GooC and GooD. The fourth finds no free spot,
            // traces none and adds nothing to the count.
            for (int i = 0; i < 4; ++i) d.LaunchSchmu();
            EXPECT_EQ(d.muiSpawnedFXCount, 3u);  // GooA is under the hero
        });
        EXPECT_EQ(run.Count("schmu launch GooB"), 1u) << run.sb.TraceText();
        EXPECT_EQ(run.Count("schmu launch GooD"), 1u);
        EXPECT_EQ(run.Count("schmu launch none"), 1u);
        // Regen recalls them within set 72's first clip (no clip here: -2.5), and tells the
        // controller, which frees the spots.
        run.Do([](BaseDravex& d) {
            d.RecallSchmu();
            EXPECT_EQ(d.muiSpawnedFXCount, 0u);
            // A recall with nothing out still reaches the controller, which is why two recall
            // lines are expected.
            d.RecallSchmu();
        });
        EXPECT_EQ(run.Count("DravexCtrl recall -2.50"), 2u) << run.sb.TraceText();
        run.Do([](BaseDravex& d) {
            d.LaunchSchmu();
            EXPECT_EQ(d.muiSpawnedFXCount, 1u);
        });
        // GooB is the first choice again once freed, and the total of 2 includes its launch before
        // the recall.
        EXPECT_EQ(run.Count("schmu launch GooB"), 2u);
    });
}

TEST(DravexWebTests, FailedGooCopyIsNeitherKeptNorCounted) {
    test::RunInChildProcess([] {
        // No goo template: the copy fails.
        WebRun run("dravex_goo_fail", 2, false);
        run.Do([](BaseDravex& d) {
            d.LaunchSchmu();
            EXPECT_EQ(d.muiSpawnedFXCount, 0u);
            // The slot must stay invalid too, or a later recall would address an object that does
            // not exist.
            EXPECT_EQ(d.maSpawnedFX[0], kInvalidGameObjHandle);
        });
    });
}

TEST(DravexWebTests, BlindedForItsTimeThenDecides) {
    test::RunInChildProcess([] {
        WebRun run("dravex_blind");
        run.Enter(BaseDravex::kState_WebBlinded);
        ASSERT_EQ(run.State(), uint32_t(BaseDravex::kState_WebBlinded)) << run.sb.TraceText();
        // The frame's time as the boss sees it: the first update took it off the timer.
        float dt = 0.0f;
        // Holds because Enter ran exactly one update: the timer starts at 3.0 and has lost one
        // frame's time by now.
        run.Do([&](BaseDravex& d) { dt = 3.0f - d.mfStateTimer; });
        ASSERT_GT(dt, 0.0f);
        // Starts at 1 for the frame Enter already ran. The limit of 200 keeps a boss that stays
        // blinded from hanging the test, and it covers 3.0 s as long as a frame lasts about 0.015
        // s or more.
        uint32_t frames = 1;
        while (run.State() == BaseDravex::kState_WebBlinded && frames < 200) run.sb.Step(), ++frames;
        // 3.0 s within a frame (the last update sees the timer below 0, the next frame leaves).
        EXPECT_NEAR(double(frames - 1) * dt, 3.0, 1.01 * dt);
    });
}

TEST(DravexWebTests, BlindedRunLastsOneUpdateIntoTheDizzyOfTheFightKind) {
    struct Case {
        uint32_t kind, next;
    } cases[] = {{0, BaseDravex::kState_SpecialDizzy}, {1, BaseDravex::kState_Dizzy}, {2, BaseDravex::kState_Dizzy}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        test::RunInChildProcess([c] {
            WebRun run("dravex_blindrun", c.kind);
            run.Enter(BaseDravex::kState_BlindedRun);
            // Enter ran the state's one update, so this second frame must already be in the next
            // state.
            run.sb.Step();
            EXPECT_EQ(run.State(), c.next) << run.sb.TraceText();
        });
    }
}

TEST(DravexWebTests, ZipWithoutAPointStillRunsItsChain) {
    test::RunInChildProcess([] {
        WebRun run("dravex_zip");
        // No ZipPost exists in this run, so the zip starts with an invalid point. The chain has to
        // finish regardless, or the boss would be stuck in the state.
        run.Enter(BaseDravex::kState_WebZip);
        run.Completes(102);
        EXPECT_EQ(run.Count("zip to"), 1u) << run.sb.TraceText();
        // Sets 102, 103 and 104 must end in this order, as each end moves the chain on by one
        // link. The extra step after them lets the requested state change take place.
        run.Completes(103);
        run.Completes(104);
        run.sb.Step();
        run.Do([](BaseDravex& d) { EXPECT_EQ(d.mhZipPoint, kInvalidGameObjHandle); });
        EXPECT_NE(run.State(), uint32_t(BaseDravex::kState_WebZip));
    });
}

TEST(DravexWebTests, SetsPlayedOnceAreHeldAndReportTheirEnd) {
    // The web shot's and the zip's sets are played once: held at their ends and reporting them
    // (without the report the states waited for an end that never came); the possession's loop
    // stays a loop.
    struct Case {
        const char* name;
        uint32_t state, set, flags;
    } cases[] = {{"aim", BaseDravex::kState_WebShot, 48, BaseDravex::kPlayHoldNotify},
                 {"zip", BaseDravex::kState_WebZip, 102, BaseDravex::kPlayHoldNotify},
                 {"blinded loop", BaseDravex::kState_WebBlinded, 56, BaseDravex::kPlayLoop}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::RunInChildProcess([c] {
            WebRun run("dravex_playflags");
            // Stays at this value if the expected set's cue is not played, so the comparison fails
            // instead of passing on a leftover.
            uint32_t flags = 0xFFFFFFFFu;
            run.sb.Answer("APIAnimation.AnimCuePlay", [&flags, c](const sandbox::Call& call) -> std::optional<sandbox::Value> {
                if (call.values.size() >= 4 && call.values[3].p != nullptr) {
                    const auto* p = static_cast<const AnimCuePlayParams*>(call.values[3].p);
                    // Cues of other sets may start in the same frame, so the flags are taken from
                    // the one under test.
                    if (p->hCueRes == 5000 + c.set) flags = p->uiFlags;
                }
                return sandbox::Value::Int(1);
            });
            // The answer is installed before this, because the cue starts in the frame that enters
            // the state.
            run.Enter(c.state);
            EXPECT_EQ(flags, c.flags) << run.sb.TraceText();
        });
    }
}

TEST(DravexWebTests, ASetPlaysWhenTheMainNodePlaysOneOfItsCuesAnimations) {
    // The main node answers the animation its cue plays, not the cue.
    test::RunInChildProcess([] {
        WebRun run("dravex_setplaying");
        constexpr uint32_t kClip = 9029;
        run.sb.Answer("APIAnimation.AnimCueResourceGetAnims", [](const sandbox::Call& call) -> std::optional<sandbox::Value> {
            // Cue 5029 alone lists an animation. Set 30's cue answers with no list, so it can
            // match by its own id, 5030.
            if (call.values.size() >= 3 && call.values[2].p != nullptr && call.values[0].i == 5029) {
                *static_cast<uint32_t*>(const_cast<void*>(call.values[2].p)) = kClip;
                return sandbox::Value::Int(1);
            }
            return sandbox::Value::Int(0);
        });
        // Set 29 is recognised through clip 9029, which its cue lists, and set 30 through the cue
        // id itself. No clip, or one that neither cue lists, matches neither set.
        struct Case {
            uint32_t playing;
            bool s29, s30;
        } cases[] = {{kClip, true, false}, {5030, false, true}, {0xFFFFFFFFu, false, false}, {kClip + 1, false, false}};
        for (const Case& c : cases) {
            SCOPED_TRACE(c.playing);
            run.playing = c.playing;
            run.Do([&](BaseDravex& d) {
                EXPECT_EQ(d.SetPlaying(29), c.s29);
                EXPECT_EQ(d.SetPlaying(30), c.s30);
            });
        }
    });
}

TEST(DravexWebTests, DemoGooEveryNthHitPossessionBelowItsRatioZipOnlyToANamedPost) {
    test::RunInChildProcess([] {
        WebRun run("dravex_demo_rules");
        // The goo is due once the hits reach the limit, and stays due past it: 5 hits with a limit
        // of 4 still launch. A limit of 0 switches the launch off however many hits are counted.
        struct Launch {
            uint32_t every, counted;
            bool launch;
        } launches[] = {{4, 3, false}, {4, 4, true}, {4, 5, true}, {0, 9, false}};
        for (const Launch& c : launches) {
            SCOPED_TRACE(c.counted);
            run.Do([&](BaseDravex& b) {
                // The cast is valid because WebRun spawns its boss as a DemoDravex.
                auto& d = static_cast<DemoDravex&>(b);
                d.muiSchmuEveryHits = c.every;
                d.muiSchmuHitCount = c.counted;
                EXPECT_EQ(d.CheckSchmuLaunch(), c.launch);
            });
        }
        // The comparison is strict: with a maximum of 200, 60 health is a ratio of 0.3 and does
        // not possess, while 59 is 0.295 and does. A ratio of 0 turns possession off even at 1
        // health.
        struct Possess {
            float ratio;
            uint32_t hp;
            bool possessed;
        } possess[] = {{0.3f, 61, false}, {0.3f, 60, false}, {0.3f, 59, true}, {0.0f, 1, false}};
        for (const Possess& c : possess) {
            SCOPED_TRACE(c.hp);
            run.Do([&](BaseDravex& b) {
                auto& d = static_cast<DemoDravex&>(b);
                d.mfPossessRatio = c.ratio;
                d.mKnowledgeBank.muiMaxHealth = 200;
                d.mKnowledgeBank.muiHealth = c.hp;
                EXPECT_EQ(d.CheckForRegen(), c.possessed);
            });
        }
        // The zip decision: only with the controller's post, which becomes the zip point.
        run.Do([](BaseDravex& b) {
            auto& d = static_cast<DemoDravex&>(b);
            // Decision 16 needs the post, which is not there yet. Decision 7 passes in the same
            // situation, so the refusal is not a general one.
            EXPECT_FALSE(d.DecisionCondition(16));
            EXPECT_TRUE(d.DecisionCondition(7));
        });
        // Spawned while the fight is already running, so the post has to be looked up when the
        // decision is checked, not once at activation.
        const sandbox::Obj post = run.sb.SpawnHelper("ZipPost", 2);
        run.Do([&](BaseDravex& b) {
            auto& d = static_cast<DemoDravex&>(b);
            EXPECT_TRUE(d.DecisionCondition(16));
            // Checking the condition also stores the point, so the call has a side effect that the
            // zip relies on.
            EXPECT_EQ(d.mhZipPoint, run.sb.Handle(post));
        });
    });
}

TEST(DravexWebTests, NearOnlyBelowFiveMetresAndTheInputTellsTheController) {
    test::RunInChildProcess([] {
        WebRun run("dravex_near");
        run.Place("Hero", 0.0f, 0.0f);
        run.Do([](BaseDravex&) {
            const BUVector3 at(5.0f, 0.0f, 0.0f);
            // The self handle resolves here because Do runs the function with the boss's logic
            // current.
            gpAPIGameObj->SetPos(kGameObjHandle_Self, nullptr, nullptr, nullptr, &at);
        });
        run.Enter(BaseDravex::kState_Possessed);
        run.Plays(110);
        // The input stays down through both steps. The frame at 5.0 m must ignore it, and the next
        // one accepts it without a new press.
        run.finishDown = true;
        run.sb.Step();
        // 5.0 m: not near, the input does nothing.
        EXPECT_EQ(run.Count("finish input"), 0u) << run.sb.TraceText();
        // Leaves 4.9 m between the two, just inside the limit.
        run.Place("Hero", 0.1f, 0.0f);
        run.sb.Step();
        EXPECT_EQ(run.Count("near 1"), 1u) << run.sb.TraceText();
        EXPECT_EQ(run.Count("finish input"), 1u);
        EXPECT_EQ(run.Count("DravexCtrl recv kMsg_DravexFinishInput"), 1u);
    });
}

TEST(DravexWebTests, ThirdFinisherEndsInDeadWhateverTheRegenFlag) {
    // The count is what remains before this finisher. From 1 it falls to 0 and the boss dies even
    // with regeneration pending; from 2 it falls to 1 and the pending regeneration goes ahead.
    struct Case {
        uint32_t count;
        bool regen;
        uint32_t next;
    } cases[] = {{1, true, BaseDravex::kState_Dead}, {1, false, BaseDravex::kState_Dead}, {2, true, BaseDravex::kState_Regen}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        test::RunInChildProcess([c] {
            WebRun run("dravex_finisher");
            run.Do([&](BaseDravex& d) {
                d.muiPossessCount = c.count;
                d.mbRegenPending = c.regen;
            });
            run.Enter(BaseDravex::kState_Possessed);
            // Written again after entry, so the flag has the row's value when set 113 ends,
            // whatever entering the state did to it.
            run.Do([&](BaseDravex& d) { d.mbRegenPending = c.regen; });
            run.Plays(113);
            run.Completes(113);
            run.Do([&](BaseDravex& d) { EXPECT_EQ(d.muiPossessCount, c.count - 1); });
            run.sb.Step();
            // The trace names states by number: 17 is kState_Dead and 33 is kState_Regen.
            EXPECT_EQ(run.Count(c.next == BaseDravex::kState_Dead ? "-> 17 (layer 2)" : "-> 33 (layer 2)"), 1u) << run.sb.TraceText();
        });
    }
}

TEST(DravexWebTests, WeakPossessionThrowsOnInputAndNeverDecidesOnTimeout) {
    test::RunInChildProcess([] {
        WebRun run("dravex_weak");
        run.Enter(BaseDravex::kState_WeakPossessed);
        run.Plays(111);
        run.finishDown = true;
        run.sb.Step();
        // The input is still held in this second frame, yet the change to state 34 must appear
        // once.
        run.sb.Step();
        EXPECT_EQ(run.Count("-> 34 (layer 2)"), 1u) << run.sb.TraceText();
    });
    struct Case {
        float distance;
        uint32_t next;
    } cases[] = {{2.0f, BaseDravex::kState_Repel}, {8.0f, BaseDravex::kState_Regen}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.distance);
        test::RunInChildProcess([c] {
            WebRun run("dravex_weak_timeout");
            run.Enter(BaseDravex::kState_WeakPossessed);
            run.Plays(112);
            // Written straight into the boss's knowledge just before the step that ends set 112,
            // since the distance at that moment decides between repelling a close hero and
            // regenerating.
            run.Do([&](BaseDravex& d) { d.mKnowledgeBank.mfTargetDistance = c.distance; });
            run.Completes(112);
            run.sb.Step();
            EXPECT_TRUE(run.Count("-> " + std::to_string(c.next) + " (layer 2)") >= 1u) << run.sb.TraceText();
            // Regen takes the pending flag; Repel keeps it for the regeneration after it.
            if (c.next == BaseDravex::kState_Repel) run.Do([](BaseDravex& d) { EXPECT_TRUE(d.mbRegenPending); });
        });
    }
}

// A web shot (speed 20, updated each frame) launched at a target: it reads the target's bone each
// frame while the target lives; an absent or killed target leaves it flying straight.
TEST(DravexWebTests, WebShotReadsOnlyALivingTargetsBone) {
    test::RunInChildProcess([] {
        testsupport::TestTempDir dir("dravex_webshot");
        sandbox::LogicSandbox sb(dir.Path());
        tools::ParamBlockBuilder b(SimpleProjectileParams::kSize);
        b.F32(SimpleProjectileParams::kOffSpeed, 20.0f);
        // The lifetime must outlast the ten steps below, or the shot would expire and stop reading
        // the bone for the wrong reason.
        b.F32(SimpleProjectileParams::kOffMaxLifeTime, 5.0f);
        b.U32(SimpleProjectileParams::kOffUpdatedShot, 1);
        const sandbox::Obj shot = sb.Spawn("Dravex_WebShot", b.Bytes(), {.package = 2, .name = "Web", .type = 258});
        const sandbox::Obj target = sb.SpawnHelper("Target", 2);
        ASSERT_TRUE(sb.Start());
        // At speed 20 the shot needs 1.5 s to cover 30 m, so it is still homing during the few
        // frames tested.
        const BUVector3 far(0.0f, 0.0f, 30.0f);
        gpAPIGameObj->SetPos(sb.Handle(target), nullptr, nullptr, nullptr, &far);
        // The record starts with the target's handle and has the bone at byte 20. The fields
        // between them stay zero.
        auto aimAt = [&](uint32_t handle) {
            std::vector<uint8_t> record(Dravex_WebShot::kTargetRecordSize, 0);
            std::memcpy(record.data(), &handle, 4);
            const uint32_t bone = 255;
            std::memcpy(record.data() + 20, &bone, 4);
            sb.Send(shot, kMsg_WebShotTarget, record);
        };
        auto reads = [&]() {
            size_t n = 0;
            for (const std::string& l : sb.Trace()) n += l.find("BoneGetWorldPos") != std::string::npos ? 1 : 0;
            return n;
        };
        // The record with no target goes out before the launch, in the order the boss uses, so the
        // first three frames fly without a bone to read.
        aimAt(0xFFFFFFFFu);
        std::vector<uint8_t> launch(sizeof(SimpleProjectileData));
        const SimpleProjectileData data;
        std::memcpy(launch.data(), &data, sizeof data);
        sb.Send(shot, kMsg_LaunchProjectile, launch);
        for (int i = 0; i < 3; ++i) sb.Step();
        EXPECT_EQ(reads(), 0u) << sb.TraceText();
        // Aimed again in mid-flight: a record that arrives after the launch must take effect as
        // well.
        aimAt(sb.Handle(target));
        for (int i = 0; i < 3; ++i) sb.Step();
        // Kept as the baseline, since the trace is not cleared. Two reads in three frames are
        // enough, which leaves one frame for the new target to take hold.
        const size_t living = reads();
        EXPECT_GE(living, 2u) << sb.TraceText();
        gpAPIGameObj->Kill(sb.Handle(target), nullptr);
        for (int i = 0; i < 3; ++i) sb.Step();
        // One more read is allowed for the frame in which the kill takes effect. Reading on in
        // each of the three frames would exceed it.
        EXPECT_LE(reads(), living + 1) << sb.TraceText();
        // A posted record shorter than its four fields is refused.
        sb.Post(shot, -1, kMsg_WebShotTarget, std::vector<uint8_t>(8, 0));
        sb.Step();
        size_t refused = 0;
        for (const std::string& l : sb.Trace()) {
            // A refusal shows as a receive line that ends in " = 0". The length is tested first,
            // because size() - 4 is unsigned and would wrap around on a shorter line.
            refused += l.find("recv kMsg_WebShotTarget") != std::string::npos && l.size() > 4 && l.compare(l.size() - 4, 4, " = 0") == 0;
        }
        EXPECT_EQ(refused, 1u) << sb.TraceText();
    });
}

}  // namespace dravexweb
