// The power-on pages in the logic sandbox: the two pages' minimum times, the hand-over once the
// front end's packages are loaded, the save icon's flip-book, the animation block's checks and
// the boot level's control that loads the front end behind them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "Engine/GameLogic/GLLogicInstance.h"
#include "Engine/GameLogic/GLParamBlock.h"
#include "Engine/GameObj/GOGameObj.h"
#include "Engine/GameObj/GOGameObjMgrBC.h"
#include "GameAssets/GameLogic/Legal/Control/LegalControl.h"
#include "GameAssets/GameLogic/Legal/HUD/LegalScreen.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "GameAssets/GameLogic/Main/Manager/LevelManager.h"
#include "Support/ChildProcess.h"
#include "Support/TestTempDir.h"
#include "Tools/Lib/GameSandbox/LogicSandbox.h"
#include "Tools/Lib/HudDemoData/HudDemoData.h"
#include "Tools/Lib/PakWriter/PakWriter.h"

namespace {

using sandbox::LogicSandbox;

// Drives the power-on screen and the control beside it through the sandbox and judges them mostly
// from the trace text. LegalRig answers the screen's resource lookups with the made-up handles
// below, so that a hand-built byte block reaches the screen by its own loading path. A test then
// sends the start and ready messages, steps frames of 1/30 s and compares the frame numbers at
// which trace lines appear. The sandbox cases run in child processes, and the icon's clock is
// tested alone without a sandbox. The control's test writes the package state straight into the
// level record.
constexpr uint32_t kIconWindow = 0x4EC85D80u;
constexpr uint32_t kBlockHandle = 0x2100;
constexpr uint32_t kTextureBase = 0x4000;

// The animation block: its type CRC at 4, the frames' array header at 12 (table at 20: the stride
// word, then one texture CRC per frame), the frame duration at 16.
std::vector<uint8_t> IconBlock(uint32_t typeCRC, uint32_t frames, float duration) {
    // Six frames give 24 + 4 * 6 = 48 bytes. Everything not written below stays zero, and the
    // first word repeats the whole size, so the frame count and the size agree unless a test
    // alters one of them afterwards.
    std::vector<uint8_t> b(24 + 4 * frames, 0);
    auto put = [&b](size_t at, uint32_t v) { std::memcpy(&b[at], &v, 4); };
    put(0, uint32_t(b.size()));
    put(4, typeCRC);
    // The offset counts from the array header itself, not from the start of the block: 12 + 8 =
    // 20, where the stride word stands. The table and this number have to move together.
    const uint16_t rel = 8, count = uint16_t(frames);
    std::memcpy(&b[12], &rel, 2);
    std::memcpy(&b[14], &count, 2);
    std::memcpy(&b[16], &duration, 4);
    put(20, 4);
    // Frame i lands at 24 + 4 * i, so the sixth is at byte 44 and ends the block exactly. The CRCs
    // run from 0xA0 to 0xA5 for six frames, which the rig's lookup relies on.
    for (uint32_t i = 0; i < frames; ++i) put(24 + 4 * i, 0xA0 + i);
    return b;
}

huddemo::PlainWindow Page(uint32_t crc, bool visible) {
    huddemo::PlainWindow p;
    p.name = "w" + std::to_string(crc);
    p.crc = crc;
    p.screen = 1;
    p.flags = visible ? 0x1u : 0x0u;
    return p;
}

// The screen in its boot package with its six windows, a stand-in legal control and, when
// given, the animation block (made once the engine runs: blocks come from a pool).
struct LegalRig {
    LogicSandbox sb;
    sandbox::Obj control, screen;
    // Pooled with the engine's blocks: left to the pool, as the other sandbox blocks are.
    GLParamBlock* block = nullptr;
    // The order matters here. Both resource answers stand before the screen is spawned, the block
    // is made after Start because its pool belongs to the running engine, and the screen comes
    // last so that it finds the block. The second answer captures this, so the rig has to stay at
    // one address while its sandbox lives.
    explicit LegalRig(const std::string& dir, const std::vector<uint8_t>& blob) : sb(dir) {
        sb.Answer("APIResource.FindResourceFromCRC", [](const sandbox::Call& c) -> std::optional<sandbox::Value> {
            const uint32_t type = uint32_t(c.values[0].i), crc = uint32_t(c.values[1].i);
            if (type == LegalScreen::kBlockType)
                return sandbox::Value::Int(crc == LegalScreen::kBlockCRC ? kBlockHandle : 0xFFFFFFFFu);
            // Frame CRCs 0xA0.. resolve; the last of six (0xA5) is missing.
            if (type == 4) return sandbox::Value::Int(crc >= 0xA0 && crc < 0xA5 ? kTextureBase + crc : 0xFFFFFFFFu);
            return std::nullopt;
        });
        // The block pointer is read when the call arrives, not when the answer is set up, so the
        // block made further down is still found. With an empty blob the lookup above succeeds but
        // this gives null, which is how the "no block" case arises.
        sb.Answer("APIResource.GetParamBlock", [this](const sandbox::Call& c) -> std::optional<sandbox::Value> {
            return sandbox::Value::Ptr(uint32_t(c.values[0].i) == kBlockHandle ? block : nullptr);
        });
        control = sb.Spawn("SandboxEcho", {}, {.package = 3, .name = "0x1F884AE2"});
        EXPECT_TRUE(sb.Start());
        if (!blob.empty()) {
            block = new GLParamBlock;
            EXPECT_TRUE(block->SetParamBlock(blob.data()));
        }
        auto data = std::make_shared<huddemo::GameHudData>();
        data->AddPlainWindows({Page(0x05EFB21Cu, true), Page(0x3192372Du, true), Page(0x9936658Du, true),
                               Page(0xC84C79A3u, true), Page(kIconWindow, true), Page(0x88C684F0u, false)});
        sandbox::SpawnOptions o{.package = 101, .name = "0x4208123E"};
        // Both writers capture the shared pointer by value, so the window data stays alive for as
        // long as either writer is kept, even after this constructor has returned.
        o.resources = [data](tools::PakWriter& w) { data->WriteResources(w); };
        o.streamed = [data](tools::PakWriter& w) { data->WriteStreamed(w); };
        screen = sb.Spawn("LegalScreen", {}, o);
    }
    // The frame of the first trace line holding `part`; -1 when none.
    int64_t FrameOf(const std::string& part) const {
        // A trace line from a frame starts with F and the frame number. stoll stops at the first
        // character that is not a digit, so the rest of the line does not matter, and matching
        // lines without the F are passed over.
        for (const std::string& l : sb.Trace()) {
            if (l.find(part) != std::string::npos && l[0] == 'F') return std::stoll(l.substr(1));
        }
        return -1;
    }
    size_t Count(const std::string& part) const {
        size_t n = 0;
        for (const std::string& l : sb.Trace()) n += l.find(part) != std::string::npos ? 1u : 0u;
        return n;
    }
    // Gives null when the object or its logic is gone, which Step allows for. The cast is
    // unchecked and holds because the constructor spawns this object with the LegalScreen class.
    LegalScreen* Screen() {
        GOGameObj* obj = GOGameObjMgrBC::GetObj(sb.Handle(screen), nullptr, nullptr, kGOType_Any);
        return obj != nullptr && obj->GetLogicInstance() != nullptr
                   ? static_cast<LegalScreen*>(obj->GetLogicInstance()->GetLogicObj())
                   : nullptr;
    }
    // One frame; notes the frames on which the save icon turned.
    void Step() {
        sb.Step(1.0f / 30.0f);
        LegalScreen* s = Screen();
        const uint32_t frame = s != nullptr ? s->IconClock().uiFrame : 0;
        // A turn is noted when the frame index differs from the one after the previous step, so
        // the wrap from 5 to 0 counts as well. A screen that has gone reads as index 0, which adds
        // one last turn if the icon stood on another frame.
        if (frame != muiIconFrame) iconTurns.push_back(sb.Frame());
        muiIconFrame = frame;
    }
    void Run(uint32_t frames) {
        for (uint32_t i = 0; i < frames; ++i) Step();
    }
    std::vector<uint32_t> iconTurns;
    uint32_t muiIconFrame = 0;
};

TEST(LegalScreen, PagesKeepTheirTimesAndHandOverOnceLoaded) {
    struct Case {
        const char* name;
        int32_t readyAt;  // frames after the start; -1: never
        int64_t page6From, page6To;  // frames after page 5
    };
    // At 30 frames a second 5 s is about 150 frames, hence the window 145 to 151. In the late case
    // page 5 begins near frame 150 and the ready message comes at 450, so page 6 is due some 300
    // frames after page 5.
    const Case cases[] = {
        {"ready during the legal page: the warning page still 5 s, then the hand-over at once", 30, 145, 151},
        {"ready late: the warning page runs on until it arrives", 450, 300, 306},
        {"never ready: the warning page stays", -1, -1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::RunInChildProcess([&c] {
            testsupport::TestTempDir dir("legal");
            auto owned = std::make_unique<LegalRig>(dir.Path(), IconBlock(LegalScreen::kBlockTypeCRC, 6, 0.1f));
            LegalRig& rig = *owned;
            rig.sb.Send(rig.screen, kMsg_LegalStart);
            // Twenty seconds of frames: enough for both pages, for the message at 450, and in the
            // case without a message for more than 300 frames of waiting on the second page.
            for (int32_t f = 0; f < 600; ++f) {
                if (f == c.readyAt) rig.sb.Send(rig.screen, kMsg_LegalReady);
                rig.Step();
            }
            const int64_t page4 = rig.FrameOf("legal page 4"), page5 = rig.FrameOf("legal page 5");
            EXPECT_GE(page4, 0);
            // 5.0 s of the world's frames (a little under 1/30 s each).
            EXPECT_GE(page5 - page4, 145);
            EXPECT_LE(page5 - page4, 151);
            EXPECT_EQ(rig.Count("[game] busy 11 on"), 1u);
            const int64_t page6 = rig.FrameOf("legal page 6");
            if (c.readyAt < 0) {
                EXPECT_EQ(page6, -1);
                EXPECT_EQ(rig.Count("legal ready"), 0u);
                EXPECT_EQ(rig.Count("[game] busy 11 off"), 0u);
                // The icon keeps turning while the page waits.
                EXPECT_FALSE(rig.iconTurns.empty());
                if (!rig.iconTurns.empty()) EXPECT_GT(int64_t(rig.iconTurns.back()), page5 + 300);
                return;
            }
            EXPECT_GE(page6 - page5, c.page6From);
            EXPECT_LE(page6 - page5, c.page6To);
            EXPECT_EQ(rig.Count("send kMsg_LegalReady -> 0x1F884AE2"), 1u);
            // With whole frame numbers, a < b + 1 means a <= b. Together with the next check this
            // fixes the order page 6, busy off, ready, while allowing them to share a frame.
            EXPECT_LT(rig.FrameOf("legal page 6"), rig.FrameOf("[game] busy 11 off") + 1);
            EXPECT_LE(rig.FrameOf("[game] busy 11 off"), rig.FrameOf("legal ready"));
            // The icon turned on the warning page only, every 0.1 s (3 frames), until the hand-over.
            const std::vector<uint32_t>& icon = rig.iconTurns;
            // The warning page lasts at least about 150 frames and the icon turns every 3, so some
            // 50 turns are due; 40 leaves room for rounding at both ends.
            EXPECT_GE(icon.size(), 40u);
            if (icon.size() < 2) return;
            EXPECT_GT(int64_t(icon.front()), page5);
            EXPECT_LE(int64_t(icon.back()), page6);
            EXPECT_LE(icon[1] - icon[0], 3u);
        });
    }
}

TEST(LegalScreen, WithoutAUsableBlockThePagesStillHandOver) {
    struct Case {
        const char* name;
        std::vector<uint8_t> block;
        const char* line;
    };
    const Case cases[] = {
        {"no block", {}, "no save-icon animation block"},
        {"another type CRC", IconBlock(0x12345678u, 6, 0.1f), "of type 0x12345678 refused"},
        {"no frames", IconBlock(LegalScreen::kBlockTypeCRC, 0, 0.1f), "save icon still (0 frames"},
        {"a duration of 0", IconBlock(LegalScreen::kBlockTypeCRC, 6, 0.0f), "save icon still (6 frames, 0.000"},
        {"a NaN duration", IconBlock(LegalScreen::kBlockTypeCRC, 6, std::numeric_limits<float>::quiet_NaN()),
         "save icon still"},
        {"frames past the block's end", [] {
             std::vector<uint8_t> b = IconBlock(LegalScreen::kBlockTypeCRC, 2, 0.1f);
             // Two frames make a block of 32 bytes, while 900 entries would need 24 + 3600. The
             // size word still says 32, so the count alone disagrees with the block.
             const uint16_t many = 900;
             std::memcpy(&b[14], &many, 2);
             return b;
         }(), "900 frames do not fit"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::RunInChildProcess([&c] {
            testsupport::TestTempDir dir("legal");
            auto owned = std::make_unique<LegalRig>(dir.Path(), c.block);
            LegalRig& rig = *owned;
            rig.sb.Send(rig.screen, kMsg_LegalStart);
            rig.sb.Send(rig.screen, kMsg_LegalReady);
            // Ready has already been sent, so the two pages' minimum times alone decide the end:
            // about 150 + 150 frames, with 20 to spare.
            rig.Run(320);
            EXPECT_EQ(rig.Count(c.line), 1u);
            EXPECT_GE(rig.FrameOf("legal ready"), 0);
            EXPECT_TRUE(rig.iconTurns.empty());
        });
    }
}

TEST(LegalIconClock, LongFramesCatchUpAndWrap) {
    struct Case {
        const char* name;
        uint32_t count;
        float duration;
        uint32_t startFrame;
        float dt;
        bool changed;
        uint32_t frame;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The first row leaves 0.05 s on the timer after three frames of 0.1 s. The second goes 4, 5,
    // 0, 1. In the last row 3600 s at a millionth of a second is 3.6 billion frames, so the step
    // must not walk them one by one without a limit.
    const Case cases[] = {
        {"0.35 s at 0.1 s a frame: three frames", 6, 0.1f, 0, 0.35f, true, 3},
        {"wrapping at the count", 6, 0.1f, 4, 0.35f, true, 1},
        {"shorter than a frame: no change", 6, 0.1f, 2, 0.05f, false, 2},
        {"a duration of 0: still", 6, 0.0f, 0, 0.35f, false, 0},
        {"a negative duration: still", 6, -0.1f, 0, 0.35f, false, 0},
        {"a NaN duration: still", 6, nan, 0, 0.35f, false, 0},
        {"no frames: still", 0, 0.1f, 0, 0.35f, false, 0},
        {"a huge frame against a tiny duration ends", 6, 1e-6f, 0, 3600.0f, true, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LegalIconClock clock;
        clock.uiCount = c.count;
        clock.fDuration = c.duration;
        clock.Reset();
        // Set after Reset, so that whatever Reset puts there cannot replace the row's starting
        // frame.
        clock.uiFrame = c.startFrame;
        EXPECT_EQ(clock.Step(c.dt), c.changed);
        // An expected frame equal to the count, as in the huge row, is no real index: it asks
        // merely that the clock ends inside the table. A count of 0 is compared exactly, since no
        // index lies below it.
        if (c.frame < c.count || c.count == 0) EXPECT_EQ(clock.uiFrame, c.frame);
        else EXPECT_LT(clock.uiFrame, c.count);
        if (clock.Animates()) {
            EXPECT_GE(clock.fTimer, 0.0f);
            EXPECT_LE(clock.fTimer, c.duration * 1.01f);
        }
    }
}

}  // namespace

namespace {

// The control between a stand-in legal screen and package 999's record in each state.
TEST(LegalControl, TellsThePagesEveryFrameWhilePackage999CountsAsLoaded) {
    struct Case {
        const char* name;
        uint32_t state;
        bool ready;
    };
    const Case cases[] = {
        {"loading", LevelManager::kState_Loading, false},
        {"loaded", LevelManager::kState_Loaded, true},
        {"activated by the start-up control", LevelManager::kState_Activated, true},
        {"refused (a failed load goes on as loaded)", LevelManager::kState_Refused, true},
        {"no load in the record, loaded in the world (the package script's)", LevelManager::kState_NotLoaded, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::RunInChildProcess([&c] {
            testsupport::TestTempDir dir("legalcontrol");
            LogicSandbox sb(dir.Path());
            sb.Spawn("SandboxEcho", {}, {.package = 3, .name = "0x4208123E"});
            const sandbox::Obj control = sb.Spawn("LegalControl", {}, {.package = 101, .name = "0x1F884AE2"});
            ASSERT_TRUE(sb.Start());
            sb.Step();
            LevelManager::Level* level = LevelManager::FindLevel(LegalControl::kWatchedPackage, true);
            ASSERT_NE(level, nullptr);
            // The state is forced into the record without running a load, after one ordinary
            // frame. The count taken next is the baseline, so a message sent before this point
            // cannot upset the five expected from the five steps.
            level->uiState = c.state;
            const auto sent = [&sb] {
                size_t n = 0;
                for (const std::string& l : sb.Trace()) n += l.find("send kMsg_LegalReady -> 0x4208123E") != std::string::npos;
                return n;
            };
            const size_t before = sent();
            for (int i = 0; i < 5; ++i) sb.Step();
            EXPECT_EQ(sent() - before, c.ready ? 5u : 0u);
            // One line the first time the package counts as loaded.
            EXPECT_EQ(std::count_if(sb.Trace().begin(), sb.Trace().end(),
                                    [](const std::string& l) { return l.find("legal: package 999 loaded") != std::string::npos; }),
                      c.ready ? 1 : 0);
            EXPECT_EQ(std::count_if(sb.Trace().begin(), sb.Trace().end(),
                                    [](const std::string& l) { return l.find("send kMsg_LegalStart -> 0x4208123E") != std::string::npos; }),
                      1);
            if (!c.ready) return;
            // The pages' answer: package 2 is activated and the control stops.
            sb.Send(control, kMsg_LegalReady);
            // Taken after the pages' answer has been delivered, so the comparison shows that no
            // further step sends the ready message once the control has handed over.
            const size_t handed = sent();
            for (int i = 0; i < 3; ++i) sb.Step();
            EXPECT_EQ(sent(), handed);
            EXPECT_EQ(LevelManager::FindLevel(LegalControl::kFrontPackage, true)->uiWantedState,
                      uint32_t(LevelManager::kState_Activated));
        });
    }
}

}  // namespace
