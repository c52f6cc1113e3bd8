// The hero class in the logic sandbox: its flag word, the hooks around state entries, its
// activation, its message table and its per-state tables.
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLParamBlock.h"
#include "GameAssets/GameLogic/BaseHero/PC/BaseHeroVKStates.h"
#include "GameAssets/GameLogic/BaseHero/PC/DemoHeroVK.h"
#include "GameAssets/GameLogic/Common/PC/PlayerData.h"
#include "GameAssets/GameLogic/Common/Manager/UniverseManager.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"
#include "Support/ChildProcess.h"
#include "Support/SandboxTrace.h"
#include "Support/TestTempDir.h"
#include "Tools/Lib/GameObjFixtures/ParamBlockBuilder.h"
#include "Tools/Lib/PakFixtures/PakFixtures.h"
#include "Tools/Lib/GameSandbox/LogicSandbox.h"
#include "Tools/Lib/animwriter/HeroModel.h"

namespace {

// The stand-in hero with its inner state open to the tests.
class HeroForTest : public DemoHeroVK {
public:
    // Points at the hero built last. The constructor runs inside the sandbox's spawn, where a test
    // has only an Obj, so this pointer is the way to reach the C++ object.
    static HeroForTest* spHero;
    explicit HeroForTest(void* paramData) : DemoHeroVK(paramData) { spHero = this; }
    ~HeroForTest() override {
        // Clears the pointer only while it still names this object. If a second hero was built
        // before the first is destroyed, the late destructor leaves the newer pointer alone.
        if (spHero == this) spHero = nullptr;
    }
    void SetGround(float d) { HoldGroundDistance(d); }
    bool ParamDefaults() const { return mbParamDefaults; }
    void SetStunned(bool on) { mbStunned = on; }
    void SetPerched(bool on) { mbPerched = on; }
    void SetKind(uint8_t kind) { mucControlKind = kind; }
    void SetDeathPending(bool on) { mbDeathPending = on; }
    void SetPendingHitEffect(uint32_t e) { muiPendingHitEffect = e; }
    uint32_t HitEffectCalls() const { return muiHitEffectCalls; }
    uint32_t PendingHitEffect() const { return muiPendingHitEffect; }
    void SetActingCamera(GameObjHandle h) { mhActingCamera = h; }
    GameObjHandle ActingCamera() const { return mhActingCamera; }
    // Only the handle, priority and layer vary between tests, and the other arguments of Set are
    // held at zero. The slot indexes maCameras directly, so the caller must pass one that exists.
    void SetCameraRecord(uint32_t slot, GameObjHandle h, uint32_t priority, uint32_t layer) {
        maCameras[slot].Set(h, priority, layer, 0, 0.0f, 0, 0.0f, 0, 0);
    }
    // Overrides one entry of the hero's state-to-slot table. The state is used as an index without
    // a range check.
    void SetSlot(uint32_t state, uint32_t slot) { mpuiStateCameraSlots[state] = slot; }
    bool CrawlStarted() const { return mbCrawlStarted; }
    void SetZipNode(GameObjHandle h) { mhZipNode = h; }
    void SetLedge(GameObjHandle h) { mhLedgeObject = h; }
    uint32_t InputChannel() const { return muiInputChannel; }
};
HeroForTest* HeroForTest::spHero = nullptr;

// Supplies GLInstanciateHeroForTest, which GLAddLogicClass needs before the sandbox can spawn the
// class by name.
GL_LOGIC_FACTORY(HeroForTest)

std::vector<uint8_t> HeroBytes(const void* p, size_t n) {
    // Copies n raw bytes in the host's byte order, so p must have n readable bytes. The result
    // owns its data and may outlive p.
    const uint8_t* b = static_cast<const uint8_t*>(p);
    return std::vector<uint8_t>(b, b + n);
}
std::vector<uint8_t> HeroU32(uint32_t v) { return HeroBytes(&v, 4); }

// Builds the 12-byte payload of kMsg_DemoHeroVKSetState: the state in bytes 0 to 3, perched,
// stunned and kind in bytes 4 to 6, byte 7 left zero and the ground distance in bytes 8 to 11.
// State 40 perched with no ground gives 28 00 00 00, 01 00 00 00, 00 00 80 7F on a little-endian
// host. The default of INFINITY stands for no ground found.
std::vector<uint8_t> HeroSetState(uint32_t state, bool perched = false, bool stunned = false, uint8_t kind = 0,
                                  float ground = INFINITY) {
    uint8_t r[12] = {};
    std::memcpy(r, &state, 4);
    r[4] = perched ? 1 : 0;
    r[5] = stunned ? 1 : 0;
    r[6] = kind;
    std::memcpy(r + 8, &ground, 4);
    return HeroBytes(r, sizeof r);
}

// Sends a query whose four payload bytes start as the preset and reads them back after the handler
// has run. With a preset of 7, a handler that writes 0 can be told from one that leaves the
// payload alone. The return code is dropped, so refusals are tested by calling HandleMessage
// directly.
uint32_t HeroQueryU32(sandbox::LogicSandbox& sb, sandbox::Obj o, uint32_t message, uint32_t preset = 0) {
    std::vector<uint8_t> p = HeroU32(preset);
    sb.SendQuery(o, message, &p);
    uint32_t v = 0;
    std::memcpy(&v, p.data(), 4);
    return v;
}

// Whether the lines holding `parts` appear in this order.
bool HeroInOrder(const std::vector<std::string>& lines, const std::vector<std::string>& parts, std::string* missing) {
    // One cursor moves forward over the lines for all parts and never goes back, so a single pass
    // is enough. Other lines may stand between two matches, an empty list of parts succeeds, and
    // *missing is written only on failure.
    size_t at = 0;
    for (const std::string& p : parts) {
        while (at < lines.size() && lines[at].find(p) == std::string::npos) ++at;
        if (at == lines.size()) {
            *missing = p;
            return false;
        }
        // Steps past the matched line, so a part listed twice needs two separate lines and two
        // parts cannot share one.
        ++at;
    }
    return true;
}

// A sandbox with the test hero activated in Idle.
struct HeroRun {
    // Must be declared before sb: members are built in this order and sb takes its path from dir.
    // Destruction runs in reverse, so the sandbox goes before the directory it was given.
    testsupport::TestTempDir dir{"hero"};
    sandbox::LogicSandbox sb{dir.Path()};
    sandbox::Obj hero;
    explicit HeroRun(bool activate = true, bool withManager = false) {
        // EXPECT rather than ASSERT, because a fatal googletest assertion returns from the
        // function and cannot be used in a constructor.
        EXPECT_TRUE(GLAddLogicClass("HeroForTest", &GLInstanciateHeroForTest));
        if (withManager) sb.Spawn("CameraManagerVK3380", {}, {.package = 2, .name = "CamManager"});
        hero = sb.Spawn("HeroForTest", {}, {.package = 10});
        // The hero gets one step between its spawn and any message. With activate false the run
        // stops here, so a test can still pose the hero or set its fields before activation.
        sb.Step();
        if (activate) {
            sb.BeginFrame();
            sb.Send(hero, kMsg_Activate, {1});
            sb.Step();
        }
    }
    // Asks for a state through the message and runs one step to let the change happen. The state
    // reached may differ from the one asked for: with a death pending, asking for Idle ends in
    // FPDeath.
    void Enter(uint32_t state, bool perched = false, bool stunned = false, uint8_t kind = 0, float ground = INFINITY) {
        sb.BeginFrame();
        sb.Send(hero, kMsg_DemoHeroVKSetState, HeroSetState(state, perched, stunned, kind, ground));
        sb.Step();
    }
};

// Checks each set by its member count and by chosen members. The count catches an extra state that
// the list of members would miss, and the list catches one state swapped for another.
TEST(HeroSandbox, StateSetsHoldTheirMembersAndNothingFrom85) {
    using namespace herostates;
    struct Case {
        const char* name;
        const HeroStateSet* set;
        uint32_t members;
        std::vector<uint32_t> some;
    };
    const Case cases[] = {
        {"unskippable", &kUnskippableStates, 6, {2, 3, 14, 72, 73, 74}},
        {"web-shot forbidden (with 24)", &kWebshotForbiddenStates, 27, {24, 58, 74}},
        {"starting combo (with 24)", &kStartingComboStates, 15, {17, 24, 70}},
        {"air boost: strafe without 4 and 5", &kWebShotAirBoostStates, 17, {8, 71}},
        {"perch help", &kPerchHelpStates, 5, {8, 9, 11, 13, 47}},
        {"pre-enter should die", &kPreEnterShouldDieStates, 6, {4, 5, 11, 40, 45, 46}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        uint32_t n = 0;
        // Runs to 199, well past the last state id of 84, so a stray bit beyond the real states
        // raises the count too.
        for (uint32_t i = 0; i < 200; ++i) n += c.set->TestBit(i) ? 1 : 0;
        EXPECT_EQ(n, c.members);
        for (uint32_t s : c.some) EXPECT_TRUE(c.set->TestBit(s)) << s;
        EXPECT_FALSE(c.set->TestBit(85));
        // 0xFFFF is the id of no state, seen in the trace as 65535. A lookup that far out has to
        // answer false.
        EXPECT_FALSE(c.set->TestBit(0xFFFF));
    }
    EXPECT_FALSE(kWebShotAirBoostStates.TestBit(4));
    EXPECT_FALSE(kWebShotAirBoostStates.TestBit(5));
}

// Computes the flag word directly from the state argument and the hero's fields, without entering
// any state.
TEST(HeroSandbox, FlagWordOfEachCase) {
    struct Case {
        const char* name;
        uint32_t state;
        bool stunned;
        bool perched;
        uint8_t kind;
        float ground;
        uint32_t word;
    };
    // The words are sums of bits. WebZip gives 0x2000 + 0x4; perched, it gives 0x2000 + 0x10 +
    // 0x2, so 0x4 is swapped for 0x2 and 0x10 is added. Stunned adds 0x100 to Idle's 0x2, but no
    // state, Attack and Hurt stay 0 even when stunned. The Combo rows fix the ground bands: 0.25
    // still gives 0x2, 0.5 and 1.0 give 0x100000, and 1.01 or infinity gives 0x4.
    const Case cases[] = {
        {"no state, stunned", 0xFFFF, true, false, 0, 0.0f, 0},
        {"Attack, stunned", 0, true, false, 0, 0.0f, 0},
        {"Hurt, stunned", 1, true, false, 0, 0.0f, 0},
        {"Idle", 4, false, false, 0, INFINITY, 0x2},
        {"Idle stunned", 4, true, false, 0, INFINITY, 0x102},
        {"Fall", 13, false, false, 0, 0.1f, 0x1004},
        {"WebZip", 40, false, false, 0, INFINITY, 0x2004},
        {"WebZip perched", 40, false, true, 0, INFINITY, 0x2012},
        {"ExternalControl kind 1", 72, false, false, 1, INFINITY, 0x8002},
        {"ExternalControl kind 3", 72, false, false, 3, INFINITY, 0x2},
        {"Combo at 0.25", 17, false, false, 0, 0.25f, 0x2},
        {"Combo between", 17, false, false, 0, 0.5f, 0x100000},
        {"Combo at 1.0", 17, false, false, 0, 1.0f, 0x100000},
        {"Combo above 1.0", 17, false, false, 0, 1.01f, 0x4},
        {"Combo, no ground found", 17, false, false, 0, INFINITY, 0x4},
        {"WebSwing", 46, false, false, 0, INFINITY, 0x44},
        {"id 85, stunned", 85, true, false, 0, 0.1f, 0x102},
        {"id 200", 200, false, false, 0, INFINITY, 0x4},
        {"CrawlMove", 79, false, false, 0, INFINITY, 0x20},
    };
    test::RunInChildProcess([&cases] {
        HeroRun r(false);
        HeroForTest* hero = HeroForTest::spHero;
        ASSERT_NE(hero, nullptr);
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            // One hero serves all rows, so each row sets all four inputs; otherwise a value from
            // the row before would leak into the next word.
            hero->SetStunned(c.stunned);
            hero->SetPerched(c.perched);
            hero->SetKind(c.kind);
            hero->SetGround(c.ground);
            EXPECT_EQ(hero->GetPlayerStateFlags(c.state), c.word);
        }
    });
}

// Separates the word computed on demand by GetPlayerStateFlags from the word stored on state
// entry, which is what the message answers.
TEST(HeroSandbox, TheMessageAnswersTheWordCachedOnEntry) {
    test::RunInChildProcess([] {
        HeroRun r;
        EXPECT_EQ(HeroQueryU32(r.sb, r.hero, kMsg_GetPlayerStateFlags), 0x2u) << r.sb.TraceText();
        r.Enter(kHeroState_WebZip);
        EXPECT_EQ(HeroQueryU32(r.sb, r.hero, kMsg_GetPlayerStateFlags), 0x2004u);
        // Changes the field behind the hero's back, with no state entry. The computed word becomes
        // 0x2012 at once, while the message keeps answering 0x2004.
        HeroForTest::spHero->SetPerched(true);
        EXPECT_EQ(HeroForTest::spHero->GetPlayerStateFlags(kHeroState_WebZip), 0x2012u);
        EXPECT_EQ(HeroQueryU32(r.sb, r.hero, kMsg_GetPlayerStateFlags), 0x2004u) << "the cached word";
        // Leaves WebZip first so that it is entered anew; that entry, now perched, refreshes the
        // stored word to 0x2012.
        r.Enter(kHeroState_Idle);
        r.Enter(kHeroState_WebZip, true);
        EXPECT_EQ(HeroQueryU32(r.sb, r.hero, kMsg_GetPlayerStateFlags), 0x2012u);
        r.Enter(kHeroState_Combo, false, false, 0, 0.5f);
        EXPECT_EQ(HeroQueryU32(r.sb, r.hero, kMsg_GetPlayerStateFlags), 0x100000u);
        // Calls the handler directly, since HeroQueryU32 always passes a payload.
        EXPECT_EQ(HeroForTest::spHero->HandleMessage(kMsg_GetPlayerStateFlags, nullptr), 0) << "no payload: refused";
    });
}

// Activates twice and then deactivates, and reads the whole life of the hero from one trace that
// is never cleared.
TEST(HeroSandbox, ActivationEntersIdleWithItsCameraAndSetsTheWebShotDataUpOnce) {
    test::RunInChildProcess([] {
        // The camera manager is needed here, as one of the expected lines is a message sent to
        // CamManager.
        HeroRun r(true, true);
        r.sb.BeginFrame();
        r.sb.Send(r.hero, kMsg_Activate, {1});
        r.sb.Step();
        r.sb.BeginFrame();
        r.sb.Send(r.hero, kMsg_Activate, {0});
        r.sb.Step();
        std::string missing;
        // The order matters: the web-shot data, the health and the camera target are set up before
        // the hero goes from state 2 to Idle, and slot 4 is registered on that entry. "DemoHeroVK
        // activate" is listed twice, so the second activation must leave its own line before the
        // deactivation returns the hero to state 2.
        EXPECT_TRUE(HeroInOrder(r.sb.Trace(),
                                {"[hero] F1 DemoHeroVK state 65535 -> 2", "DemoHeroVK activate", "InitWebshotData",
                                 "post q-1 kMsg_SetCurrentHealth", "send kMsg_TargetAdded -> CamManager",
                                 "DemoHeroVK state 2 -> 4", "camera slot 4 register", "DemoHeroVK activate",
                                 "DemoHeroVK deactivate", "state 4 -> 2", "camera slot 4 unregister"},
                                &missing))
            << missing << "\n" << r.sb.TraceText();
        // The ordered search allows extra lines, so it would not notice a second set-up; the exact
        // count does.
        EXPECT_EQ(sandboxtest::TraceLinesWith(r.sb, "InitWebshotData"), 1u);
        EXPECT_EQ(HeroForTest::spHero->GetWebshotDataInitCount(), 1u);
        EXPECT_EQ(HeroForTest::spHero->InputChannel(), 0x100u);
    });
}

// Varies the hero's up vector and a state already requested before activation. Floor and ceiling
// both lead to Idle, so only the sideways up vector starts a crawl, and that row is still Inactive
// after the step.
TEST(HeroSandbox, ActivationEdgeCases) {
    struct Case {
        const char* name;
        float upX, upY, upZ;
        bool cutscenePending;
        bool crawl;
        uint32_t state;
    };
    const Case cases[] = {
        {"floor", 0.0f, 1.0f, 0.0f, false, false, kHeroState_Idle},
        {"ceiling (0, -1, 0): no crawl", 0.0f, -1.0f, 0.0f, false, false, kHeroState_Idle},
        {"wall (1, 0, 0): crawl", 1.0f, 0.0f, 0.0f, false, true, kHeroState_Inactive},
        {"InCutscene pending: left alone", 0.0f, 1.0f, 0.0f, true, false, kHeroState_InCutscene},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own child process, so statics such as spHero and the class
        // registration do not carry over from one case to the next.
        test::RunInChildProcess([&c] {
            HeroRun r(false);
            const BUVector3 up(c.upX, c.upY, c.upZ);
            // Keeps front at a right angle to up: the x axis when up is vertical, the z axis when
            // up is (1, 0, 0).
            const BUVector3 front(c.upY != 0.0f ? 1.0f : 0.0f, 0.0f, c.upY != 0.0f ? 0.0f : 1.0f);
            const BUVector3 pos(0.0f, 0.0f, 0.0f);
            // The pose has to be in place before kMsg_Activate, because activation is where the
            // choice to crawl is made. This is why the run starts with activate false.
            gpAPIGameObj->SetPos(r.sb.Handle(r.hero), nullptr, &up, &front, &pos);
            r.sb.BeginFrame();
            // Sent ahead of kMsg_Activate in the same frame, so the cutscene state is still only
            // requested when activation runs, and activation must not put Idle over it.
            if (c.cutscenePending) r.sb.Send(r.hero, kMsg_CutsceneStart);
            r.sb.Send(r.hero, kMsg_Activate, {1});
            r.sb.Step();
            EXPECT_EQ(HeroForTest::spHero->CrawlStarted(), c.crawl);
            EXPECT_EQ(HeroForTest::spHero->GetCurrentState(0), c.state) << r.sb.TraceText();
        });
    }
}

TEST(HeroSandbox, RespawnHealthIsTheLargerOfStoredAndMaxTimesRatio) {
    struct Case {
        const char* name;
        int32_t stored;
        uint32_t max;
        float ratio;
        int32_t set;
    };
    // 100 * 0.5 = 50 beats a stored 30 but not a stored 80. A stored -1 is passed through instead
    // of becoming 50. A ratio of -2 gives -200 and NaN gives no usable product, so the stored 30
    // stands, while an infinite ratio is capped at the largest int32_t.
    const Case cases[] = {
        {"30 of 100 at 0.5", 30, 100, 0.5f, 50},
        {"80 of 100 at 0.5", 80, 100, 0.5f, 80},
        {"none stored", -1, 100, 0.5f, -1},
        {"negative ratio", 30, 100, -2.0f, 30},
        {"not a number", 30, 100, NAN, 30},
        {"infinite ratio", 30, 100, INFINITY, 0x7FFFFFFF},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A static function of its three arguments, so it needs neither a sandbox nor a child
        // process.
        EXPECT_EQ(BaseHeroVK::RespawnHealth(c.stored, c.max, c.ratio), c.set);
    }
}

TEST(HeroSandbox, PreEnterAndPostEnterEdgeCases) {
    test::RunInChildProcess([] {
        HeroRun r(true, true);
        HeroForTest* hero = HeroForTest::spHero;
        // Death pending: Jump requests nothing, Idle requests FPDeath.
        hero->SetDeathPending(true);
        // A pending death does not redirect each entry: Jump is entered as asked and the death
        // stays pending for the next one.
        r.Enter(kHeroState_Jump);
        EXPECT_EQ(hero->GetCurrentState(0), kHeroState_Jump);
        // Idle, id 4, belongs to kPreEnterShouldDieStates, so the request is turned into FPDeath
        // within the same step.
        r.Enter(kHeroState_Idle);
        EXPECT_EQ(hero->GetCurrentState(0), kHeroState_FPDeath) << r.sb.TraceText();
        hero->SetDeathPending(false);
        // A hurt left with hit effect 1 calls nothing; with 4 once, then nothing.
        r.Enter(kHeroState_HurtSmall);
        r.Enter(kHeroState_Fall);
        EXPECT_EQ(hero->HitEffectCalls(), 0u);
        r.Enter(kHeroState_HurtSmall);
        // Set while the hero is in the hurt state, because the effect is called when that state is
        // left, not when it is entered.
        hero->SetPendingHitEffect(4);
        r.Enter(kHeroState_Fall);
        EXPECT_EQ(hero->HitEffectCalls(), 1u);
        // Leaving the hurt state puts the pending effect back to 1, the value that calls nothing.
        // Without this the next hurt would repeat the call.
        EXPECT_EQ(hero->PendingHitEffect(), 1u);
        r.Enter(kHeroState_HurtSmall);
        r.Enter(kHeroState_Fall);
        // The counter is a running total, so 1 here means the last hurt added no call.
        EXPECT_EQ(hero->HitEffectCalls(), 1u);
    });
}

// Moves the hero from Jump to JumpOut with chosen slots and checks which camera lines the second
// entry leaves.
TEST(HeroSandbox, CameraSlotRules) {
    struct Case {
        const char* name;
        uint32_t fromSlot, toSlot;
        uint32_t fromPriority, toPriority;
        std::vector<std::string> expect;
        std::vector<std::string> absent;
    };
    // With different priorities the new camera is registered before the old one is unregistered,
    // so the switch has no gap. With equal priority and layer the new one takes the old one's
    // place and no unregister line may appear. Slot 0 means no camera, so only the old slot's
    // unregister is left.
    const Case cases[] = {
        {"other slot", 7, 8, 7, 9, {"camera slot 8 register", "camera slot 7 unregister"}, {}},
        {"same slot twice: registered again", 7, 7, 7, 7, {"camera slot 7 register"}, {" unregister"}},
        {"slot to 0", 7, 0, 7, 1, {"camera slot 7 unregister"}, {" register"}},
        {"same priority and layer: replaced", 7, 8, 7, 7, {"camera slot 8 register"}, {" unregister"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::RunInChildProcess([&c] {
            HeroRun r;
            HeroForTest* hero = HeroForTest::spHero;
            hero->SetSlot(kHeroState_Jump, c.fromSlot);
            // (JumpOut: Fall would take Jump's slot on entry.)
            hero->SetSlot(kHeroState_JumpOut, c.toSlot);
            hero->SetCameraRecord(c.fromSlot, kInvalidGameObjHandle, c.fromPriority, 0);
            // Slot 0 has no camera of its own, so no record is written for it.
            if (c.toSlot != 0) hero->SetCameraRecord(c.toSlot, kInvalidGameObjHandle, c.toPriority, 0);
            r.Enter(kHeroState_Jump);
            // Entering Jump registers its own slot. That line must go, or it would break the row
            // that forbids any register line.
            r.sb.ClearRecord();
            r.Enter(kHeroState_JumpOut);
            std::string missing;
            EXPECT_TRUE(HeroInOrder(r.sb.Trace(), c.expect, &missing)) << missing << "\n" << r.sb.TraceText();
            for (const std::string& a : c.absent) {
                for (const std::string& l : r.sb.Trace()) {
                    // Looks only at the hero's slot lines. The leading space in the patterns
                    // matters: " register" does not match inside "unregister", so the two can be
                    // told apart.
                    if (l.find("camera slot") != std::string::npos) EXPECT_EQ(l.find(a), std::string::npos) << l;
                }
            }
        });
    }
}

// Plants an acting camera by hand and checks both effects of the next state entry: the handle is
// reset and the camera object is told exactly once.
TEST(HeroSandbox, ActingCameraIsReleasedWhenAStateIsEnteredFromPlay) {
    test::RunInChildProcess([] {
        HeroRun r;
        // An echo object stands in for the camera; its name is what identifies the receiver in the
        // trace.
        const sandbox::Obj cam = r.sb.Spawn("SandboxEcho", {}, {.package = 3, .name = "ActingCam"});
        r.sb.Step();
        HeroForTest::spHero->SetActingCamera(r.sb.Handle(cam));
        r.Enter(kHeroState_Jump);
        EXPECT_EQ(HeroForTest::spHero->ActingCamera(), kInvalidGameObjHandle);
        EXPECT_EQ(sandboxtest::TraceLinesWith(r.sb, "send kMsg_UnregisterWhenActing -> ActingCam"), 1u) << r.sb.TraceText();
    });
}

// Enters a state, sends one query and compares the payload, one fresh hero per row.
TEST(HeroSandbox, QueriesAnswerByState) {
    struct Case {
        const char* name;
        uint32_t message;
        uint32_t state;
        uint8_t kind;
        uint32_t preset;
        uint32_t answer;
    };
    // Most rows that expect 0 or 1 start from a preset of 7, so an unwritten payload cannot pass
    // as an answer. The last row turns this round: outside a zip the payload must still hold 7.
    const Case cases[] = {
        {"unavailable while alive", kMsg_QueryHeroUnavailable, kHeroState_Idle, 0, 7, 0},
        {"is idle in Idle", kMsg_IsIdle, kHeroState_Idle, 0, 7, 1},
        {"is idle in Run", kMsg_IsIdle, kHeroState_Run, 0, 7, 0},
        {"hero state", kMsg_GetHeroState, kHeroState_WebSwing, 0, 0, kHeroState_WebSwing},
        {"player hero", kMsg_IsPlayerHero, kHeroState_Idle, 0, 0, 1},
        {"swinging in 45", kMsg_IsWebSwinging, kHeroState_WebSwingIn, 0, 0, 1},
        {"swinging in 47", kMsg_IsWebSwinging, kHeroState_WebSwingOut, 0, 0, 0},
        {"zip leaping", kMsg_IsWebZipLeaping, kHeroState_WebZipLeap, 0, 0, 1},
        {"externally controlled", kMsg_IsExternallyControlled, kHeroState_ExternalControl, 3, 0, 1},
        {"free while held", kMsg_IsFree, kHeroState_ExternalControl, 3, 7, 0},
        {"free in Idle", kMsg_IsFree, kHeroState_Idle, 0, 7, 1},
        {"electric grab kind 1", kMsg_IsElectricGrabbed, kHeroState_ExternalControl, 1, 0, 1},
        {"electric grab kind 3", kMsg_IsElectricGrabbed, kHeroState_ExternalControl, 3, 0, 0},
        {"attackable in Idle", kMsg_CanBeAttacked, kHeroState_Idle, 0, 7, 1},
        {"not attackable held by kind 4", kMsg_CanBeAttacked, kHeroState_ExternalControl, 4, 7, 0},
        {"not attackable crawling", kMsg_CanBeAttacked, kHeroState_CrawlIdle, 0, 7, 0},
        {"grabbable in Idle", kMsg_CanBeGrabbed, kHeroState_Idle, 0, 7, 1},
        {"not grabbable in Jump", kMsg_CanBeGrabbed, kHeroState_Jump, 0, 7, 0},
        {"interacts in Idle", kMsg_CanInteract, kHeroState_Idle, 0, 7, 1},
        {"no interaction in Combo", kMsg_CanInteract, kHeroState_Combo, 0, 7, 0},
        {"no interaction on a ledge", kMsg_CanInteract, kHeroState_LedgeIdle, 0, 7, 0},
        {"VO speaker class", kMsg_GetVOSpeakerClass, kHeroState_Idle, 0, 0, 3},
        {"anchor: none", kMsg_GetCurrentAnchor, kHeroState_Idle, 0, 7, 0xFFFFFFFFu},
        {"controller", kMsg_GetExternalController, kHeroState_Idle, 0, 7, 0xFFFFFFFFu},
        {"main primitive unresolved", kMsg_GetMainPrimitive, kHeroState_Idle, 0, 7, 0xFFFFFFFFu},
        {"attached node outside a zip keeps the payload", kMsg_GetAttachedNode, kHeroState_Idle, 0, 7, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::RunInChildProcess([&c] {
            HeroRun r;
            r.Enter(c.state, false, false, c.kind);
            const uint32_t answer = HeroQueryU32(r.sb, r.hero, c.message, c.preset);
            // These five queries are compared as whole 32-bit words, which the handles need: no
            // object is 0xFFFFFFFF. The others are compared by their low byte alone, so the test
            // does not depend on the other three.
            const bool byte = c.message != kMsg_GetCurrentAnchor && c.message != kMsg_GetExternalController &&
                              c.message != kMsg_GetMainPrimitive && c.message != kMsg_GetAttachedNode &&
                              c.message != kMsg_GetVOSpeakerClass;
            EXPECT_EQ(byte ? (answer & 0xFF) : answer, c.answer) << r.sb.TraceText();
        });
    }
}

TEST(HeroSandbox, MissingPayloadsAndTheFallMessage) {
    test::RunInChildProcess([] {
        HeroRun r;
        // Queries that need a payload answer 1 without one; the others refuse (0).
        HeroForTest* hero = HeroForTest::spHero;
        // A return of 1 with no payload is an answer in itself: the caller is told yes without
        // anything being written.
        const uint32_t needing[] = {kMsg_CanBeGrabbed, kMsg_CanInteract, kMsg_IsFree};
        for (uint32_t m : needing) EXPECT_EQ(hero->HandleMessage(m, nullptr), 1) << std::hex << m;
        const uint32_t refusing[] = {kMsg_IsIdle, kMsg_SmoothPause, kMsg_GetCurrentAnchor, kMsg_QueryHeroUnavailable,
                                     kMsg_GetHeroState, kMsg_GetTargetBone, kMsg_GetVelocity, kMsg_ExternalControl};
        for (uint32_t m : refusing) EXPECT_EQ(hero->HandleMessage(m, nullptr), 0) << std::hex << m;
        // 103 answers 0; it posts the fall only for the controlled universe's hero.
        struct Case {
            const char* name;
            uint32_t controlled;
            uint32_t posts;
        };
        const uint32_t universe = HeroForTest::spHero->GetUniverse();
        // Picks a universe that surely differs from the hero's own: 1 if the hero is in 0,
        // otherwise 0.
        const Case cases[] = {{"controlled", universe, 1}, {"another universe", universe == 0 ? 1u : 0u, 0}};
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            UniverseManager::smuiControlledUniverse = c.controlled;
            // Cleared for each case, since the posts are counted over the whole record and the
            // first case's post would be counted again.
            r.sb.ClearRecord();
            // The return value is 0 in both cases, so only the trace shows whether the fall was
            // posted.
            EXPECT_EQ(r.sb.Send(r.hero, 103), 0);
            EXPECT_EQ(sandboxtest::TraceLinesWith(r.sb, "post q-1 kMsg_FellOutOfWorld"), c.posts) << r.sb.TraceText();
        }
    });
}

TEST(HeroSandbox, PerStateTablesOfTheCameraSlotsContextsAndGravity) {
    struct Case {
        uint32_t state;
        uint32_t slot;
        uint32_t context;
        uint8_t gravity;  // 0xFF: the table leaves the constructor's value
    };
    // Sample rows of state, camera slot, physics context and gravity byte. State 4, for one, takes
    // slot 4, context 7 and gravity 1.
    const Case cases[] = {
        {0, 6, 0, 0},    {2, 0, 0, 0},    {3, 0, 0, 0xFF}, {4, 4, 7, 1},    {6, 19, 6, 1},   {10, 7, 7, 0xFF},
        {11, 6, 6, 0},   {13, 7, 6, 0},   {17, 6, 7, 0},   {24, 6, 5, 0},   {25, 1, 5, 0xFF}, {27, 18, 5, 1},
        {29, 6, 7, 1},   {30, 17, 7, 1},  {31, 10, 4, 1},  {40, 8, 2, 0},   {41, 9, 6, 0xFF}, {43, 6, 3, 0},
        {58, 6, 7, 0xFF}, {66, 6, 8, 0xFF}, {68, 13, 7, 1}, {70, 17, 14, 0}, {72, 6, 4, 1},   {73, 21, 7, 1},
        {74, 21, 5, 0xFF}, {76, 6, 15, 0}, {78, 11, 6, 0}, {82, 6, 1, 0},  {84, 11, 6, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        EXPECT_EQ(herostates::DefaultCameraSlot(c.state), c.slot);
        EXPECT_EQ(herostates::DefaultPhysicContext(c.state), c.context);
        EXPECT_EQ(herostates::DefaultGravityByte(c.state), c.gravity);
    }
    // Every state below 85 has a context; the gravity bytes not written are exactly these.
    const std::vector<uint32_t> unwritten = {3, 10, 21, 23, 25, 26, 35, 36, 41, 54, 58, 59, 60, 61, 62, 63, 64, 65, 66, 67, 74};
    // Checks both directions: the 21 listed states must give 0xFF and the other 64 must not, so a
    // byte added to or dropped from the table fails here.
    for (uint32_t s = 0; s < 85; ++s) {
        const bool listed = std::find(unwritten.begin(), unwritten.end(), s) != unwritten.end();
        EXPECT_EQ(herostates::DefaultGravityByte(s) == 0xFF, listed) << s;
    }
}

}  // namespace

namespace {

TEST(HeroSandbox, DestroyingTheHeroUnregistersItsSlotCameras) {
    test::RunInChildProcess([] {
        testsupport::TestTempDir dir("hero");
        sandbox::LogicSandbox sb(dir.Path());
        sb.Spawn("CameraManagerVK3380", {}, {.package = 2, .name = "CamManager"});
        // The idle camera of slot 4, found by its name's CRC.
        sb.Spawn("Camera3rd", {}, {.package = 3, .name = "0x725D658B"});
        const sandbox::Obj hero = sb.Spawn("DemoHeroVK", {}, {.package = 10});
        // A floor under the hero: it stays in Idle.
        const float floorLo[3] = {-10.0f, -1.0f, -10.0f}, floorHi[3] = {10.0f, 0.0f, 10.0f};
        // A box whose top face lies at y = 0, right under the hero at the origin.
        sb.World().AddWall(floorLo, floorHi);
        sb.Step();
        sb.BeginFrame();
        sb.Send(hero, kMsg_Activate, {1});
        sb.Step();
        sb.Step();
        // Fatal on purpose: if the camera had never been registered, the check for its
        // unregistration below would prove nothing. Both the hero's own line and the manager's
        // line are needed.
        ASSERT_EQ(sandboxtest::TraceLinesWith(sb, "camera slot 4 register"), 1u) << sb.TraceText();
        ASSERT_EQ(sandboxtest::TraceLinesWith(sb, "u0 register HeroSlotCam4 @3/0"), 1u) << sb.TraceText();
        // From here the record holds only what the unloading causes, so the one unregister line
        // must come from the hero's destruction and not from a state change.
        sb.ClearRecord();
        ASSERT_TRUE(sb.Unload(hero));
        sb.Step();
        EXPECT_EQ(sandboxtest::TraceLinesWith(sb, "u0 unregister HeroSlotCam4 @3/0"), 1u) << sb.TraceText();
    });
}

}  // namespace

namespace {

// The game ROM's hero model: the bones the hero looks up by name resolve, the tuning words 37
// and 38 naming the feet, so that entries 9 and 10 are the feet of entries 31 and 32.
TEST(HeroSandbox, BoneTableOnTheHeroModel) {
    test::RunInChildProcess([] {
        testsupport::TestTempDir dir("hero");
        sandbox::LogicSandbox sb(dir.Path());
        const std::vector<uint32_t> crcs = tools::HeroBoneCRCs();
        // Answers the engine's bone lookup with the CRC's position in the model's list. The list
        // is captured by copy because crcs is declared after sb and is destroyed first, while the
        // sandbox still holds this function.
        sb.Answer("API3dObj.FindBoneIndexFromCRC", [crcs](const sandbox::Call& c) -> std::optional<sandbox::Value> {
            // The name CRC is the call's last argument.
            const uint32_t crc = uint32_t(std::stoul(c.args.substr(c.args.rfind(',') + 1)));
            for (size_t i = 0; i < crcs.size(); ++i) {
                if (crcs[i] == crc) return sandbox::Value::Int(int64_t(i));
            }
            // The reply for a name that the model does not have.
            return sandbox::Value::Int(255);
        });
        tools::ParamBlockBuilder params(0x2BC);
        // Tuning words are addressed by byte offset, four bytes each: word 37 is at 148, 38 at 152
        // and 61 at 244. They must be set before the spawn, which hands the block to the hero's
        // constructor.
        params.U32(4 * 37, 0xC18B6463u);  // the feet
        params.U32(4 * 38, 0x3B845900u);
        params.U32(4 * 61, tools::kHeroPelvisCRC);
        // Done by hand instead of through HeroRun, because the lookup answer and the parameter
        // block both have to be ready before the hero is spawned.
        EXPECT_TRUE(GLAddLogicClass("HeroForTest", &GLInstanciateHeroForTest));
        sb.Spawn("HeroForTest", params.Bytes(), {.package = 10});
        sb.Step();
        const HeroForTest* hero = HeroForTest::spHero;
        ASSERT_NE(hero, nullptr);
        const uint32_t entries[] = {3, 4, 5, 9, 10, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 35, 38};
        for (uint32_t e : entries) EXPECT_NE(hero->GetBone(e), BaseHeroVK::kNoBone) << "entry " << e;
        EXPECT_EQ(hero->GetBone(9), hero->GetBone(31));
        EXPECT_EQ(hero->GetBone(10), hero->GetBone(32));
        // Guards the two equalities above: they would also hold if both feet had resolved to one
        // and the same bone.
        EXPECT_NE(hero->GetBone(31), hero->GetBone(32));
        // Entries the model leaves out stay unresolved; a missing tuning word gives none.
        EXPECT_EQ(hero->GetBone(0), BaseHeroVK::kNoBone);
        EXPECT_EQ(hero->GetBone(1), BaseHeroVK::kNoBone);
        EXPECT_EQ(hero->GetBone(40), BaseHeroVK::kNoBone);
        EXPECT_EQ(hero->GetPrimitive(0), -1);
    });
}

}  // namespace

namespace {

// The health manager as the hero asks it: the most health is 100.
class HealthForTest : public BaseLogic {
public:
    explicit HealthForTest(void* params) : BaseLogic(0, params) {}
    // Answers only the question about the most health, and only when there is a payload to write
    // to, which must have room for four bytes. Everything else goes on to BaseLogic.
    int32_t HandleMessage(uint32_t message, void* data) override {
        if (message == kMsg_GetMaxHealth && data != nullptr) {
            const uint32_t max = 100;
            std::memcpy(data, &max, sizeof max);
            return 1;
        }
        return BaseLogic::HandleMessage(message, data);
    }
};

GL_LOGIC_FACTORY(HealthForTest)

// Activation sets the larger of the stored health and the most health times the general
// tuning's ratio (0.5): 30 becomes 50, 80 stays 80.
TEST(HeroSandbox, ActivationHealthFromTheHealthManagerAndTheGeneralTuning) {
    struct Case {
        const char* name;
        int32_t stored;
        const char* posted;  // the kMsg_SetCurrentHealth payload
    };
    // The payload is shown as hex bytes, lowest first, so it is easily misread: "32000000" is 0x32
    // = 50, while "50000000" is 0x50 = 80. The stored -1 is posted unchanged as ffffffff.
    const Case cases[] = {{"30 stored", 30, "32000000"}, {"80 stored", 80, "50000000"}, {"none stored", -1, "ffffffff"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::RunInChildProcess([&c] {
            testsupport::TestTempDir dir("hero");
            sandbox::LogicSandbox sb(dir.Path());
            ASSERT_TRUE(GLAddLogicClass("HealthForTest", &GLInstanciateHealthForTest));
            // The general tuning block, made once the engine runs (its blocks come from a pool).
            GLParamBlock* tuning = nullptr;
            constexpr uint32_t kTuningResource = 77;
            // Gives the resource id only for the general tuning's CRC, taken from the last
            // argument of the call. Any other resource is reported as not found.
            sb.Answer("APIResource.FindResourceFromCRC", [](const sandbox::Call& call) -> std::optional<sandbox::Value> {
                const uint32_t crc = uint32_t(std::stoul(call.args.substr(call.args.rfind(',') + 1)));
                return sandbox::Value::Int(crc == BaseHeroVK::kGeneralTuningBlock ? kTuningResource : 0xFFFFFFFFu);
            });
            // Captures the pointer by reference, so a lookup before the block is made gets null
            // and a later one gets the finished block.
            sb.Answer("APIResource.GetParamBlock", [&tuning](const sandbox::Call& call) -> std::optional<sandbox::Value> {
                return sandbox::Value::Ptr(call.args == std::to_string(kTuningResource) ? tuning : nullptr);
            });
            const sandbox::Obj health = sb.Spawn("HealthForTest", {}, {.package = 2, .name = "Health"});
            const sandbox::Obj hero = sb.Spawn("DemoHeroVK", {}, {.package = 10});
            sb.Step();
            tuning = new GLParamBlock;
            tools::ParamBlockBuilder block(0x58);
            // The ratio sits in the last four bytes of the 0x58-byte block.
            block.F32(0x54, 0.5f);
            std::vector<uint8_t> blob = block.Bytes();  // without its size word
            // The size word counts itself, hence the added 4, and it goes in front of the data
            // because SetParamBlock expects it there.
            const uint32_t size = uint32_t(blob.size() + 4);
            blob.insert(blob.begin(), reinterpret_cast<const uint8_t*>(&size), reinterpret_cast<const uint8_t*>(&size) + 4);
            ASSERT_TRUE(tuning->SetParamBlock(blob.data()));
            const uint32_t universe = 0;
            // The health manager, the stored health and the controlled universe all have to be set
            // before kMsg_Activate, since activation reads them to work out the health it posts.
            PlayerData::smPlayerSpecificData[universe].hHealthManager = sb.Handle(health);
            PlayerData::smPlayerSpecificData[universe].iCheckpointHealth = c.stored;
            UniverseManager::smuiControlledUniverse = universe;
            sb.BeginFrame();
            sb.Send(hero, kMsg_Activate, {1});
            sb.Step();
            EXPECT_EQ(sandboxtest::TraceLinesWith(sb, std::string("post q-1 kMsg_SetCurrentHealth -> Health ") + c.posted), 1u)
                << sb.TraceText();
        });
    }
}

// Follows one hero through a grab, a takeover and a release, then through the order in which the
// anchor is chosen. The rows share the hero and the trace, so their order matters.
TEST(HeroSandbox, ExternalControlAndAnchorRows) {
    test::RunInChildProcess([] {
        HeroRun r;
        const sandbox::Obj grabber = r.sb.Spawn("SandboxEcho", {}, {.package = 3, .name = "Grabber"});
        const sandbox::Obj other = r.sb.Spawn("SandboxEcho", {}, {.package = 4, .name = "OtherGrabber"});
        r.sb.Step();
        // Fills the 16-byte control record: the controller's handle at 0, the start flag at 4, the
        // kind at 5 and the exit state at 12. Bytes 6 to 11 stay zero. A start flag of 0 lets the
        // hero go, and 0xFFFFFFFF names no exit state.
        auto grab = [&](sandbox::Obj who, uint8_t start, uint8_t kind, uint32_t exitState) {
            uint8_t record[16] = {};
            const uint32_t h = r.sb.Handle(who);
            std::memcpy(record, &h, 4);
            record[4] = start;
            record[5] = kind;
            std::memcpy(record + 12, &exitState, 4);
            r.sb.BeginFrame();
            r.sb.Send(r.hero, kMsg_ExternalControl, HeroBytes(record, sizeof record));
            r.sb.Step();
        };
        // Held with kind 4, then a kind-3 grab hands the hero over: the first grabber is told.
        grab(grabber, 1, 4, 0xFFFFFFFFu);
        EXPECT_EQ(HeroForTest::spHero->GetCurrentState(0), kHeroState_ExternalControl);
        EXPECT_EQ(HeroQueryU32(r.sb, r.hero, kMsg_GetExternalController), r.sb.Handle(grabber));
        grab(other, 1, 3, 0xFFFFFFFFu);
        EXPECT_EQ(sandboxtest::TraceLinesWith(r.sb, "send kMsg_ExternalControlTakenOver -> Grabber"), 1u) << r.sb.TraceText();
        EXPECT_EQ(HeroQueryU32(r.sb, r.hero, kMsg_GetExternalController), r.sb.Handle(other));
        // A takeover enters ExternalControl again from itself. The hero does not pass through a
        // free state between the two grabbers.
        EXPECT_EQ(sandboxtest::TraceLinesWith(r.sb, "DemoHeroVK state 72 -> 72"), 1u) << "re-entered without another state";
        // Let go with exit state Fall (13).
        grab(other, 0, 3, kHeroState_Fall);
        EXPECT_EQ(HeroForTest::spHero->GetCurrentState(0), kHeroState_Fall);
        EXPECT_EQ(sandboxtest::TraceLinesWith(r.sb, "post q-1 kMsg_LeaveParent"), 1u);
        // The anchor: the zip node when set; else the ledge answers kMsg_GetLedgeRunSource; else -1.
        HeroForTest::spHero->SetZipNode(0x1234);
        // The zip node is tried first. 0x1234 belongs to no spawned object, but the query just
        // hands back the stored handle.
        EXPECT_EQ(HeroQueryU32(r.sb, r.hero, kMsg_GetCurrentAnchor, 7), 0x1234u);
        HeroForTest::spHero->SetZipNode(kInvalidGameObjHandle);
        HeroForTest::spHero->SetLedge(r.sb.Handle(grabber));
        // The answer is ignored here; the row checks that the question is passed on to the ledge,
        // for which the first grabber's handle is reused.
        HeroQueryU32(r.sb, r.hero, kMsg_GetCurrentAnchor, 7);
        EXPECT_EQ(sandboxtest::TraceLinesWith(r.sb, "send kMsg_GetLedgeRunSource -> Grabber"), 1u) << r.sb.TraceText();
        HeroForTest::spHero->SetLedge(kInvalidGameObjHandle);
        // With neither a node nor a ledge the query writes the invalid handle over the preset 7,
        // so the caller can tell there is no anchor.
        EXPECT_EQ(HeroQueryU32(r.sb, r.hero, kMsg_GetCurrentAnchor, 7), 0xFFFFFFFFu);
    });
}

// Taken and given back in one frame, before the control state is entered (a switch without a
// hero animation does so): the pending entry is withdrawn, and the hero is never left under a
// control nobody holds.
TEST(HeroSandbox, ControlGivenBackBeforeItIsEnteredIsWithdrawn) {
    test::RunInChildProcess([] {
        HeroRun r;
        const sandbox::Obj lever = r.sb.Spawn("SandboxEcho", {}, {.package = 3, .name = "Lever"});
        r.sb.Step();
        const uint32_t before = HeroForTest::spHero->GetCurrentState(0);
        // If the hero were already under control, finding the same state at the end would prove
        // nothing.
        ASSERT_NE(before, uint32_t(kHeroState_ExternalControl));
        const uint32_t h = r.sb.Handle(lever), none = 0xFFFFFFFFu;
        // take has the start byte set and the lever's handle. give keeps both at zero, so it is
        // the start byte that marks the release; kind and exit state are the same in both.
        uint8_t take[16] = {}, give[16] = {};
        std::memcpy(take, &h, 4);
        take[4] = 1;
        take[5] = give[5] = 5;
        std::memcpy(take + 12, &none, 4);
        std::memcpy(give + 12, &none, 4);
        r.sb.BeginFrame();
        // Both messages go out before the step, so the release arrives while the control state is
        // only requested and not yet entered.
        r.sb.Send(r.hero, kMsg_ExternalControl, HeroBytes(take, sizeof take));
        r.sb.Send(r.hero, kMsg_ExternalControl, HeroBytes(give, sizeof give));
        r.sb.Step();
        // Runs one more frame, so that an entry merely put off, and not withdrawn, would still
        // show up.
        r.sb.BeginFrame();
        r.sb.Step();
        EXPECT_EQ(HeroForTest::spHero->GetCurrentState(0), before);
        // The final state alone could hide a short visit to ExternalControl. The trace must hold
        // no entry into 72 from any state.
        EXPECT_EQ(sandboxtest::TraceLinesWith(r.sb, "-> 72"), 0u) << r.sb.TraceText();
    });
}

}  // namespace

// A hero block out of its checks (zeroed: the ground probe's distances at zero) has every
// tuning take the class's default (and says so once in the logic channel); a block whose values
// are unset (not numbers) is kept, each value falling back on its own.
TEST(HeroSandbox, ABlockOutOfItsChecksFallsBackToTheDefaults) {
    struct Case {
        const char* name;
        uint8_t fill;
        bool defaults;
    };
    const Case cases[] = {{"zeroed", 0x00, true}, {"unset (not numbers)", 0xFF, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::RunInChildProcess([&c] {
            HeroRun r(false);
            // HeroRun has spawned a hero with an empty block; it is replaced by one with the
            // filled block, and the class registration is kept.
            r.sb.Unload(r.hero);
            // Fills the whole block with one byte. Four bytes of 0xFF read as a float are a NaN,
            // and four zero bytes are 0.0.
            r.hero = r.sb.Spawn("HeroForTest", std::vector<uint8_t>(0x2C0, c.fill), {.package = 10});
            r.sb.Step();
            ASSERT_NE(HeroForTest::spHero, nullptr);
            EXPECT_EQ(HeroForTest::spHero->ParamDefaults(), c.defaults);
            // Both rows end with the default gravity by different routes: the zeroed block is
            // given up as a whole, while in the 0xFF block the gravity value falls back by itself
            // and ParamDefaults stays false.
            EXPECT_EQ(HeroForTest::spHero->GetGravityTuning(), BaseHeroVK::kDefaultGravity);
        });
    }
}
