// The challenge node map and its hub in the logic sandbox (one engine per child process): the
// stick's move and the refusal of a locked challenge on a six-node map, only the last three of
// four newly opened packages advertised, the hub's back with and without a change, back as
// start, the background's counted requests, the fast advertiser, the camera's jump and a ninth
// camera refused a lens entry.
#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "GameAssets/GameLogic/Common/Challenges/ChallengeManager.h"
#include "GameAssets/GameLogic/Common/Misc/InputEventHelper.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "GameAssets/GameLogic/Main/Manager/GameStateManager.h"
#include "GameAssets/GameLogic/Main/Manager/SaveGameManagerLink.h"
#include "GameAssets/GameLogic/WebOfChallenge/Control/WebOfChallengeControl.h"
#include "GameAssets/GameLogic/WebOfChallenge/WebOfChallenge/WebOfChallengeAdvertiser.h"
#include "GameAssets/GameLogic/WebOfChallenge/WebOfChallenge/WebOfChallengeBackground.h"
#include "GameAssets/GameLogic/WebOfChallenge/WebOfChallenge/WebOfChallengeCamera.h"
#include "GameAssets/GameLogic/WebOfChallenge/WebOfChallenge/WebOfChallengeObj.h"
#include "Support/ChildProcess.h"
#include "Support/SandboxTrace.h"
#include "Support/TestTempDir.h"
#include "Tools/Lib/GameObjFixtures/NodeMapBlocks.h"
#include "Tools/Lib/GameSandbox/LogicSandbox.h"

namespace webmaptest {

using sandbox::LogicSandbox;

// Fills the whole record with 0xFFFFFFFF first, so each word not set below keeps that value. The
// challenge number is written twice, into words 0 and 3.
ChallengeDescArgs MapRecord(uint32_t index) {
    ChallengeDescArgs r;
    for (uint32_t& w : r.auiWords) w = 0xFFFFFFFFu;
    r.auiWords[0] = index;
    r.auiWords[1] = 90;
    r.auiWords[3] = index;
    r.auiWords[6] = 0;
    r.auiWords[16] = 0;
    r.auiWords[17] = 0;
    return r;
}

// Copies a struct or buffer into a message payload, so the source may be a local variable of the
// caller.
std::vector<uint8_t> Bytes(const void* p, size_t n) {
    const uint8_t* b = static_cast<const uint8_t*>(p);
    return std::vector<uint8_t>(b, b + n);
}

// Six nodes around challenge 1 at the origin: challenge 2 straight up (locked), package 20 up
// right, package 7 right, package 11 down, package 12 left; all linked to the centre.
struct MapRig {
    // The order of these members matters. The sandbox is built from the path, and members are
    // destroyed in reverse order, so the sandbox is gone before its directory is removed.
    testsupport::TestTempDir dir{"webmap"};
    std::string path = dir.Path();
    LogicSandbox sb{path};
    sandbox::Obj map;
    float stickY = 0.0f;

    // The challenge tables and the map binary are filled before the map object is spawned. The
    // manager's tables are static, so they are reset first here and again in the destructor.
    explicit MapRig(bool markPackages) {
        ChallengeManager::ResetStatics();
        ChallengeManager::smTables.challenges = {MapRecord(1), MapRecord(2)};
        ChallengeManager::InitializeChallenges(ChallengeManager::smTables.challenges);
        // Status 2 leaves challenge 1 open and status 1 makes challenge 2 the locked one. Both are
        // set after InitializeChallenges has run on the two records.
        ChallengeManager::smChallengeDesc[1].uiStatus = 2;
        ChallengeManager::smChallengeDesc[2].uiStatus = 1;
        // The four packages share one state and differ just in their number. The mark is what
        // makes a package newly opened, so the flag decides whether the map has anything to
        // advertise.
        for (uint32_t p : {7u, 11u, 12u, 20u}) {
            ChallengeManager::smChallengeRewardPackageDesc[p].uiState = 1;
            ChallengeManager::smChallengeRewardPackageDesc[p].ucMark = markPackages ? 1 : 0;
        }
        // A node is given as kind, x, y and number: {2, 2, 0, 7} is package 7 of kind 2, two units
        // to the right. The links use positions in this list, not the numbers, so {0, 3} joins the
        // centre to package 7.
        sb.World().SetBinary(WebOfChallengeObj::kNodeMapCRC,
                             tools::NodeMapBytes({{1, 0, 0, 1}, {1, 0, 2, 2}, {4, 2, 2, 20}, {2, 2, 0, 7}, {3, 0, -2, 11}, {5, -2, 0, 12}},
                                                 {{0, 1}, {0, 2}, {0, 3}, {0, 4}, {0, 5}}));
        map = sb.Spawn("WebOfChallengeObj", {}, {.name = "0xE059FCED"});
        // The lambda reads stickY at the time of each call, so a test steers by changing the
        // member between steps. Input 73 gets the negated value, so stick up arrives as -1; other
        // inputs read 0. It captures this, so the rig must stay where it was built.
        sb.Answer("APIInput.GetInput", [this](const sandbox::Call& c) -> std::optional<sandbox::Value> {
            if (!c.values.empty() && c.values[0].i == 73) return sandbox::Value::Float(-stickY);
            return sandbox::Value::Float(0.0f);
        });
        // Answers for resource kind 12 with the low 16 bits of the CRC as the handle. A test can
        // then tell which cue was played by masking the cue's CRC in the same way.
        sb.Answer("APIResource.FindResourceFromCRC", [](const sandbox::Call& c) -> std::optional<sandbox::Value> {
            if (c.values.size() < 2 || c.values[0].i != 12) return std::nullopt;
            return sandbox::Value::Int(c.values[1].i & 0xFFFF);
        });
    }
    ~MapRig() { ChallengeManager::ResetStatics(); }
    WebOfChallengeObj* Logic() { return sandboxtest::LogicOf<WebOfChallengeObj>(sb, map); }
    void Steps(int n) {
        for (int i = 0; i < n; ++i) sb.Step(1.0f / 30.0f);
    }
    // Sends the event straight to the map, without going through the GetInput answer that serves
    // the stick.
    void Input(uint32_t input) {
        InputEvent e{input, 1.0f, 1};
        sb.Send(map, kMsg_InputEvent, Bytes(&e, sizeof e));
    }
};

// Node 1 lies straight above the centre and node 2 up and to the right, so both are candidates for
// an upward move. The straight one has to win although it is locked, because locking stops a start
// and not a selection.
TEST(WebOfChallengeObjSandbox, StickUpPicksTheStraightNodeAndALockedChallengeOnlyRefuses) {
    test::RunInChildProcess([] {
        MapRig r(false);
        ASSERT_TRUE(r.sb.Start());
        WebOfChallengeObj* m = r.Logic();
        ASSERT_NE(m, nullptr);
        ASSERT_EQ(m->NodeCount(), 6u);
        EXPECT_EQ(m->StrandCount(), 5u);
        r.sb.Send(r.map, kMsg_Activate);
        r.Steps(4);
        EXPECT_EQ(m->Selected(), 0u) << "node 13 is missing: the first node";
        // The stick is held for one step and then released, so the check sees a single move from
        // the centre.
        r.stickY = 1.0f;
        r.Steps(1);
        r.stickY = 0.0f;
        r.Steps(1);
        EXPECT_EQ(m->Selected(), 1u) << r.sb.TraceText();
        EXPECT_EQ(m->Node(1).Shown(), 1u) << "challenge 2 is locked";
        // Clears the record so that sounds from opening the map and moving the selection do not
        // enter the counts below.
        r.sb.ClearRecord();
        r.Input(9);
        r.Steps(2);
        const std::vector<sandbox::Call> cues = r.sb.Calls("APIAudio.PlayCueOnce");
        ASSERT_EQ(cues.size(), 1u) << r.sb.TraceText();
        // The resource answer in the rig returns the low 16 bits, so the expected handle is
        // 0x8CC5.
        EXPECT_EQ(uint32_t(cues[0].values[0].i), 0x6C688CC5u & 0xFFFF);
        // A refusal consists of the sound alone. With neither a timer nor a start request, nothing
        // is left pending that could start the challenge later.
        EXPECT_EQ(r.sb.Calls("APIGameObj.TimerSingleShot").size(), 0u);
        EXPECT_EQ(sandboxtest::TraceLinesWith(r.sb, "kMsg_RequestChallengeStart"), 0u);
    });
}

TEST(WebOfChallengeObjSandbox, FourMarkedPackagesAdvertiseTheLastThree) {
    test::RunInChildProcess([] {
        MapRig r(true);
        ASSERT_TRUE(r.sb.Start());
        WebOfChallengeObj* m = r.Logic();
        ASSERT_NE(m, nullptr);
        r.sb.Send(r.map, kMsg_Activate);
        r.Steps(3);
        EXPECT_EQ(m->AdvertiseCount(), 4u);
        // Four entries with room for three means that 4 - 3 = 1 entry is skipped. The next one is
        // already on its way to the advertiser, so the index stands at 2.
        EXPECT_EQ(m->AdvertiseNext(), 2u) << "entry 0 skipped, entry 1 sent to the advertiser";
        EXPECT_EQ(m->Node(2).Shown(), 1u) << "the first marked package is shown at once";
        for (uint32_t n : {3u, 4u, 5u}) {
            SCOPED_TRACE(n);
            EXPECT_EQ(m->Node(n).Shown(), 0u) << "the advertised ones wait for their reveal";
            // Shown is what the map displays now and Wanted is what it is heading for. The pair 0
            // and 1 marks a node that is open but still waiting to be revealed.
            EXPECT_EQ(m->Node(n).Wanted(), 1u);
        }

    });
}

TEST(WebOfChallengeObjSandbox, NeighboursAnswerInPlace) {
    test::RunInChildProcess([] {
        MapRig r(false);
        ASSERT_TRUE(r.sb.Start());
        // Question and answer share one buffer. The number goes in at byte 0 and the kind at byte
        // 4, here challenge 1, and the reply overwrites them with neighbours laid out in the same
        // way.
        std::vector<uint8_t> q(64, 0);
        q[0] = 1;
        q[4] = 1;
        r.sb.SendQuery(r.map, kMsg_GetNodeNeighbors, &q);
        uint32_t first = 0;
        std::memcpy(&first, q.data(), 4);
        EXPECT_EQ(first, 2u);
        EXPECT_EQ(q[4], 1u) << "a challenge";
        std::memcpy(&first, q.data() + 16, 4);
        EXPECT_EQ(first, 7u);
        EXPECT_EQ(q[20], 2u) << "a package of kind 2";
        std::memcpy(&first, q.data() + 40, 4);
        // No node of this map has the number 255; it marks a slot without a neighbour.
        EXPECT_EQ(first, 255u);
        std::vector<uint8_t> far(64, 0);
        far[0] = 70;
        far[4] = 1;
        // The copy is taken before the query because the buffer is answered in place. For an
        // unknown index the question comes back unchanged, so a caller has to compare or check
        // before reading it as neighbours.
        const std::vector<uint8_t> before = far;
        r.sb.SendQuery(r.map, kMsg_GetNodeNeighbors, &far);
        EXPECT_EQ(far, before) << "index 70 has no node";
    });
}

// Sets up the hub's control with two helper objects, one as the save manager and one as the
// opener, so that the messages sent to them show up in the trace.
struct HubRig {
    testsupport::TestTempDir dir{"webhub"};
    std::string path = dir.Path();
    LogicSandbox sb{path};
    sandbox::Obj control, saver, opener;
    HubRig() {
        control = sb.Spawn("WebOfChallengeControl", {}, {.name = "0xB4E0AABF"});
        saver = sb.SpawnHelper("SaveManagerStandIn");
        opener = sb.SpawnHelper("Opener");
        // The engine's frame time is fixed at 0.1 s, the same value Open and Close pass to Step.
        // Change them together, or the control sees another time than the sandbox.
        sb.Answer("APIEngine.GetDeltaTime", [](const sandbox::Call&) -> std::optional<sandbox::Value> {
            return sandbox::Value::Float(0.1f);
        });
    }
    // The save manager link is static and would otherwise keep a handle into a sandbox that no
    // longer exists.
    ~HubRig() { SaveGameManagerLink::smhSaveManager = kInvalidGameObjHandle; }
    // Call this after Start. It links the save manager, sends the open request and then runs five
    // steps, 0.5 s, so that the hub is open when the test goes on.
    void Open() {
        SaveGameManagerLink::smhSaveManager = sb.Handle(saver);
        WebOfChallengeOpenRequest req;
        req.hOpener = sb.Handle(opener);
        req.ucScreen = 0;
        sb.Send(control, kMsg_Activate, Bytes(&req, sizeof req));
        for (int i = 0; i < 5; ++i) sb.Step(0.1f);
    }
    // The code is widened to a 32-bit word because the message is sent with four bytes. Six steps,
    // 0.6 s, then give the control time to close.
    void Close(uint8_t code) {
        uint32_t c = code;
        sb.Send(control, kMsg_ChallengeHubScreenClosed, Bytes(&c, 4));
        for (int i = 0; i < 6; ++i) sb.Step(0.1f);
    }
};

TEST(WebOfChallengeControlSandbox, BackSavesOnlyAfterAChangeAndBackAsStartClosesWithStart) {
    test::RunInChildProcess([] {
        HubRig h;
        ASSERT_TRUE(h.sb.Start());
        h.Open();
        h.Close(255);
        EXPECT_EQ(sandboxtest::TraceLinesWith(h.sb, "kMsg_SaveGameSaveRequest"), 0u) << h.sb.TraceText();
        EXPECT_EQ(sandboxtest::TraceLinesWith(h.sb, "kMsg_ChallengeMapClosed"), 1u) << h.sb.TraceText();
    });
    test::RunInChildProcess([] {
        {
            HubRig h;
            ASSERT_TRUE(h.sb.Start());
            h.Open();
            // The refresh counts as the change: the same back code as in the first case now leads
            // to a save request.
            h.sb.Send(h.control, kMsg_ChallengeHubRefresh);
            h.Close(255);
            EXPECT_EQ(sandboxtest::TraceLinesWith(h.sb, "kMsg_SaveGameSaveRequest"), 1u) << h.sb.TraceText();
            EXPECT_EQ(sandboxtest::TraceLinesWith(h.sb, "kMsg_ChallengeMapClosed"), 0u) << "waits for the save";
            // The test plays the save manager's part and reports the save as done. Until this
            // message arrives the opener is not told that the map has closed.
            h.sb.Send(h.control, GameMessages::kMsg_SaveGameSaved);
            for (int i = 0; i < 6; ++i) h.sb.Step(0.1f);
            EXPECT_EQ(sandboxtest::TraceLinesWith(h.sb, "kMsg_ChallengeMapClosed"), 1u) << h.sb.TraceText();
        }
    });
    test::RunInChildProcess([] {
        {
            HubRig h;
            ASSERT_TRUE(h.sb.Start());
            h.Open();
            // This message turns the following back into a start. The flag reads 0 again after the
            // close, so it holds for one back.
            h.sb.Send(h.control, kMsg_InitChallengeBars);
            h.Close(255);
            WebOfChallengeControl* c = sandboxtest::LogicOf<WebOfChallengeControl>(h.sb, h.control);
            ASSERT_NE(c, nullptr);
            EXPECT_EQ(c->Screen(), 254u);
            EXPECT_EQ(c->BackAsStart(), 0u);
            EXPECT_EQ(sandboxtest::TraceLinesWith(h.sb, "send kMsg_ChallengeMapClosed -> Opener"), 1u) << "told start = 1";
        }
    });
}

TEST(WebOfChallengeHubSandbox, BackgroundCountsItsRequestsAndTheAdvertiserAndCameraTiming) {
    test::RunInChildProcess([] {
        testsupport::TestTempDir dir("webhub-parts");
        LogicSandbox sb(dir.Path());
        const sandbox::Obj bg = sb.Spawn("WebOfChallengeBackground", {}, {.name = "0xD05CA138"});
        const sandbox::Obj adv = sb.Spawn("WebOfChallengeAdvertiser", {}, {.name = "0x7CEA93FA"});
        const sandbox::Obj cam = sb.Spawn("WebOfChallengeCamera", {}, {.name = "0x189F7198"});
        ASSERT_TRUE(sb.Start());
        sb.Step();
        WebOfChallengeBackground* b = sandboxtest::LogicOf<WebOfChallengeBackground>(sb, bg);
        ASSERT_NE(b, nullptr);
        // Two activations stand for two users of the background. The first deactivation brings the
        // count from 2 to 1 and it stays open; the second brings it to 0.
        sb.Send(bg, kMsg_Activate);
        sb.Send(bg, kMsg_Activate);
        sb.Step();
        sb.Send(bg, kMsg_Deactivate);
        sb.Step();
        EXPECT_EQ(b->OpenCount(), 1u);
        EXPECT_EQ(sandboxtest::TraceLinesWith(sb, "state 0 -> 2"), 0u) << "one deactivation does not close";
        sb.Send(bg, kMsg_Deactivate);
        sb.Step();
        EXPECT_EQ(b->OpenCount(), 0u);

        // The advertiser: a request, the camera's arrival, then the fast flag during the
        // neighbours: no wait left.
        AdvertiseRequest req;
        req.uiNode = 1;
        req.aLinks[0] = {2, 1};
        req.aLinks[1] = {7, 0};
        // The request is written into a buffer of fixed size by its own Write, so the message has
        // the layout the advertiser reads and not the struct's layout in memory.
        uint8_t bytes[AdvertiseRequest::kSize];
        req.Write(bytes);
        sb.Send(adv, kMsg_AdvertiseNode, Bytes(bytes, sizeof bytes));
        sb.Send(adv, kMsg_CameraArrived);
        // Twenty steps of 1/30 s are about 0.67 s. The camera's arrival has to be sent before
        // them, because the pause follows the arrival.
        for (int i = 0; i < 20; ++i) sb.Step(1.0f / 30.0f);  // past the 0.5 s pause
        WebOfChallengeAdvertiser* a = sandboxtest::LogicOf<WebOfChallengeAdvertiser>(sb, adv);
        ASSERT_NE(a, nullptr);
        const uint8_t fast = 1;
        sb.Send(adv, kMsg_AdvertiseFast, Bytes(&fast, 1));
        EXPECT_EQ(a->Fast(), 1u);
        EXPECT_FLOAT_EQ(a->CurrentWait(), 0.0f);

        // The camera asked with blends 1.0 jumps and never reports arriving.
        WebCameraTargetData t;
        t.vTarget = BUVector3(3.0f, 1.0f, 0.0f);
        // The sender is set to the advertiser, a live object that could receive an arrival report,
        // so the zero count below is not due to a missing receiver.
        t.hSender = sb.Handle(adv);
        // Clears the record so that the arrival sent by hand to the advertiser above is not
        // counted as a report from the camera.
        sb.ClearRecord();
        sb.Send(cam, kMsg_WebCameraTarget, Bytes(&t, sizeof t));
        for (int i = 0; i < 10; ++i) sb.Step(1.0f / 30.0f);
        WebOfChallengeCamera* c = sandboxtest::LogicOf<WebOfChallengeCamera>(sb, cam);
        ASSERT_NE(c, nullptr);
        // The camera stands 1.25 to the side of its target in x, so a target at 3 puts it at 4.25.
        // Ten steps are enough because it jumps there.
        EXPECT_FLOAT_EQ(c->Motion().vPos.x, 3.0f + 1.25f);
        EXPECT_EQ(sandboxtest::TraceLinesWith(sb, "kMsg_CameraArrived"), 0u) << sb.TraceText();

        // Eight live cameras hold every lens entry: a ninth is refused with one line and no
        // entry changes.
        const GameObjHandle held = sb.Handle(bg);
        // Each entry gets the handle of a live object, so none can pass as free. The common mask
        // 0x40 makes a later change to an entry easy to detect.
        for (CameraLenseWantedMask& l : GameStateManager::smCameraLenseWantedMaskList) l = {held, 0x40u};
        EXPECT_FALSE(WebOfChallengeCamera::RegisterLense(sb.Handle(adv)));
        for (const CameraLenseWantedMask& l : GameStateManager::smCameraLenseWantedMaskList) {
            EXPECT_EQ(l.hCamera, held);
            EXPECT_EQ(l.uiWantedMask, 0x40u);
        }
        EXPECT_EQ(sandboxtest::TraceLinesWith(sb, "no lens entry left"), 1u) << sb.TraceText();
        // The map's camera again finds its own entry.
        GameStateManager::smCameraLenseWantedMaskList[3].hCamera = sb.Handle(cam);
        // The table is still full, so success here means that the camera's own entry is looked for
        // before a free one. Registering the same camera again therefore uses up no further entry.
        EXPECT_TRUE(WebOfChallengeCamera::RegisterLense(sb.Handle(cam)));
    });
}

}  // namespace webmaptest
