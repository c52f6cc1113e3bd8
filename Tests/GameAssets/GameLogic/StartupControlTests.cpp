// Start-up on the logic sandbox: the seed from the console's clock, the game's name in UTF-8,
// HOME forbidden and the start-up level asked for; the logos' jingle and its stop on a skip;
// movie 0 killing the start-up level; the front screen activated at once when it is loaded,
// behind the loading screen otherwise, and a failed load not holding the start-up.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "Engine/3ds/KNEngineMgrImp.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "GameAssets/GameLogic/Common/Misc/StartupControlVK3380.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "GameAssets/GameLogic/Main/Manager/GameStateManager.h"
#include "GameAssets/GameLogic/Main/Manager/LevelManager.h"
#include "GameAssets/GameLogic/Main/Manager/StartupControl.h"
#include "Support/ChildProcess.h"
#include "Support/TestTempDir.h"
#include "Tools/Lib/GameSandbox/LogicSandbox.h"

namespace {

using sandbox::LogicSandbox;
using sandbox::Value;

SysTime StartupClock(uint16_t year, uint8_t month, uint8_t day, uint8_t hour, uint8_t minute, uint8_t second) {
    // Value-initialising zeroes whatever SysTime holds beyond the six fields set here, so two
    // clocks built from the same arguments carry the same bytes when copied out.
    SysTime t{};
    t.year = year;
    t.month = month;
    t.day = day;
    t.hour = hour;
    t.minute = minute;
    t.second = second;
    return t;
}

// The console's clock answers `time`.
void StartupAnswerClock(LogicSandbox& sb, SysTime time) {
    // The lambda holds its own copy of the time, so the answer stays valid after this helper
    // returns. The result goes out through the first argument, a const pointer that has to be cast
    // before it can be written. With no argument or a null one nothing is written, and the call
    // still returns 0.
    sb.Answer("APIEngine.GetSysClock", [time](const sandbox::Call& c) -> std::optional<Value> {
        if (c.values.empty() || c.values[0].p == nullptr) return Value::Int(0);
        std::memcpy(const_cast<void*>(c.values[0].p), &time, sizeof time);
        return Value::Int(0);
    });
}

std::vector<uint32_t> StartupCallArgs(const LogicSandbox& sb, const std::string& key, size_t arg = 0) {
    std::vector<uint32_t> out;
    // A call with too few arguments still adds a 0, so the result has one entry per call and its
    // size can serve as a call count. Values are cut to 32 bits, which is how the seeds are
    // compared.
    for (const sandbox::Call& c : sb.Calls(key)) out.push_back(c.values.size() > arg ? uint32_t(c.values[arg].i) : 0u);
    return out;
}

// Returns the frame number of the first trace line that contains the text and starts with F and a
// number, or -1 if there is none. Frame 0 is a valid answer, so callers test for >= 0 before
// comparing two results: two missing lines would otherwise compare equal at -1.
int StartupFrameOf(const LogicSandbox& sb, const std::string& part) {
    for (const std::string& l : sb.Trace()) {
        int frame = 0;
        if (l.find(part) != std::string::npos && std::sscanf(l.c_str(), "F%d", &frame) == 1) return frame;
    }
    return -1;
}

std::vector<uint8_t> StartupMovieEnded(uint32_t movie, bool skipped) {
    // The flag travels as the integer 1 or 0, and the message is the raw bytes of the struct, so
    // this has to follow any change to the layout of MovieEndedData.
    const MovieEndedData ended{movie, skipped ? 1u : 0u};
    std::vector<uint8_t> bytes(sizeof ended);
    std::memcpy(bytes.data(), &ended, sizeof ended);
    return bytes;
}

TEST(StartupControl, SeedIsTheClockInThirtyTwoBits) {
    struct Case {
        const char* name;
        SysTime time;
    };
    const Case cases[] = {
        {"2011-06-15 10:20:30", StartupClock(2011, 6, 15, 10, 20, 30)},
        {"2099-12-31 23:59:59", StartupClock(2099, 12, 31, 23, 59, 59)},
        {"2000-01-01 00:00:00", StartupClock(2000, 1, 1, 0, 0, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The year is widened first so that the whole sum runs in 64 bits; only the mask in the
        // check cuts it down. 2099-12-31 23:59:59 gives 67498444799, whose low 32 bits are
        // 3073935359, a value above the signed range, so a signed slip would show.
        const uint64_t wide =
            (((((uint64_t(c.time.year) * 12 + c.time.month) * 31 + c.time.day) * 24 + c.time.hour) * 60 + c.time.minute) *
                 60 +
             c.time.second);
        EXPECT_EQ(StartupControl::SeedFromClock(c.time), uint32_t(wide & 0xFFFFFFFFu));
    }
    // A fixed number guards against the formula above sharing a mistake with the code under test:
    // the full value is 64652552430, and taking off 15 times 2^32 leaves 228042990.
    EXPECT_EQ(StartupControl::SeedFromClock(StartupClock(2011, 6, 15, 10, 20, 30)), 228042990u);
}

TEST(StartupControl, Utf8NameEndsOnAWholeCharacter) {
    struct Case {
        const char* name;
        std::string text;
        std::string want;
    };
    const Case cases[] = {
        {"ascii", "VK3380", "VK3380"},
        {"two-byte cut", "ab\xC3", "ab"},
        {"three-byte cut after two", "ab\xE2\x82", "ab"},
        {"whole three-byte", "ab\xE2\x82\xAC", "ab\xE2\x82\xAC"},
        {"four-byte cut", "a\xF0\x9F\x98", "a"},
        {"lone continuation", "\x82", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The trim works in place, so each case needs a writable copy. The size passed in counts
        // the terminator, while the returned length does not.
        std::vector<char> buffer(c.text.begin(), c.text.end());
        buffer.push_back(0);
        EXPECT_EQ(StartupControl::TrimIncompleteUtf8(buffer.data(), buffer.size()), c.want.size());
        // Building the string from the pointer stops at the first zero byte, which proves the
        // terminator was moved and not just a shorter length returned: "ab\xE2\x82" must return 2
        // and also read back as "ab".
        EXPECT_EQ(std::string(buffer.data()), c.want);
    }
}

TEST(StartupControl, SetsTheGameUpForbidsHomeAndAsksForTheStartupLevel) {
    // LevelManager and GameStateManager are reached through static members, so the sandbox runs in
    // a child process to keep levels and ids from carrying over into other tests.
    test::RunInChildProcess([] {
        testsupport::TestTempDir dir("startup");
        LogicSandbox sb(dir.Path());
        StartupAnswerClock(sb, StartupClock(2011, 6, 15, 10, 20, 30));
        // A name of 300 two-byte characters: the UTF-8 name stops at a whole character.
        sb.Answer("APIString.GetUnformattedWString", [](const sandbox::Call& c) -> std::optional<Value> {
            char16_t* out = static_cast<char16_t*>(const_cast<void*>(c.values[0].p));
            const uint32_t capacity = uint32_t(c.values[1].i);
            // Fills whatever capacity the caller passes, which must be at least 1, keeping the
            // last unit for the terminator. A capacity of 4 gives three characters and a returned
            // length of 3.
            for (uint32_t i = 0; i + 1 < capacity; ++i) out[i] = u'\u00E9';
            out[capacity - 1] = 0;
            return Value::Int(capacity - 1);
        });
        std::string name;
        sb.Answer("APIEngine.SetGameName", [&name](const sandbox::Call& c) -> std::optional<Value> {
            // The text is copied during the call, so the checks further down don't depend on the
            // caller's buffer still being there.
            name = static_cast<const char*>(c.values[0].p);
            return Value::Int(0);
        });
        const sandbox::Obj settings = sb.Spawn("StartupControl", {}, {.package = 2, .name = "StartupSettings"});
        ASSERT_TRUE(sb.Start());
        for (int i = 0; i < 3; ++i) sb.Step();
        // Init and the state's enter both seed with the clock's value.
        EXPECT_EQ(StartupCallArgs(sb, "APIUtil.Seed"), (std::vector<uint32_t>{228042990u, 228042990u}));
        EXPECT_FALSE(sb.World().HomeMenuAllowed());
        EXPECT_EQ(StartupCallArgs(sb, "APIPhysic.SetWorldLowestLimit").size(), 1u);
        // -10000 has an exact floating-point form, so plain equality is enough here.
        EXPECT_EQ(sb.Calls("APIPhysic.SetWorldLowestLimit")[0].values[0].f, -10000.0);
        EXPECT_LE(name.size(), 255u);
        // U+00E9 takes two bytes in UTF-8, so a plain cut at 255 bytes would leave half a
        // character. The longest name that passes both checks is 254 bytes.
        EXPECT_EQ(name.size() % 2, 0u);  // whole two-byte characters only
        EXPECT_EQ(name.substr(0, 2), "\xC3\xA9");
        // The start-up level: asked for without the loading screen, font packages load with bit 0x10.
        EXPECT_EQ(StartupCallArgs(sb, "APIPackage.Load"), (std::vector<uint32_t>{4}));
        for (uint32_t p : {4093u, 4094u, 4095u}) {
            SCOPED_TRACE(p);
            // This must be an assert: the next line dereferences the result, and a null has to end
            // the test first.
            ASSERT_NE(LevelManager::FindLevel(p, false), nullptr);
            EXPECT_EQ(LevelManager::FindLevel(p, false)->uiLoadArg & 0x10u, 0x10u);
        }
        EXPECT_EQ(LevelManager::FindLevel(4, false)->uiWantedState, uint32_t(LevelManager::kState_Activated));
        // It removes itself once seeded.
        EXPECT_TRUE(gpAPIGameObj->IsKilled(sb.Handle(settings), nullptr));
    });
}

TEST(StartupControlVK3380, TheJingleStopsOnlyWhenAtMostOneLogoIsLeft) {
    struct Case {
        const char* name;
        bool firstSkipped, secondSkipped;
        size_t stops;
    };
    const Case cases[] = {
        {"first skipped: two left", true, false, 0},
        {"second skipped: one left", false, true, 1},
        {"none skipped", false, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The case is captured by value, and each one gets a fresh process and sandbox, so the
        // play and stop counts start from zero.
        test::RunInChildProcess([c] {
            testsupport::TestTempDir dir("startup");
            LogicSandbox sb(dir.Path());
            // No movie player: the three logos stay pending until their ends are sent.
            const sandbox::Obj control = sb.Spawn("StartupControlVK3380", {}, {.package = 4});
            ASSERT_TRUE(sb.Start());
            sb.Step();
            // Movie 1 ends first, leaving 0 and 2 pending. With two logos left the jingle must go
            // on even if this one was skipped, which is why no stop is expected yet.
            sb.Send(control, GameMessages::kMsg_MovieEnded, StartupMovieEnded(1, c.firstSkipped));
            EXPECT_EQ(sb.Calls("APIAudio.PlayCueEx").size(), 1u);
            EXPECT_TRUE(sb.Calls("APIAudio.StopHandle").empty());
            // Now only movie 2 is left, so the skip flag decides: skipped gives one stop, played
            // to its end gives none.
            sb.Send(control, GameMessages::kMsg_MovieEnded, StartupMovieEnded(0, c.secondSkipped));
            EXPECT_EQ(sb.Calls("APIAudio.StopHandle").size(), c.stops);
            if (c.stops != 0) EXPECT_EQ(sb.Calls("APIAudio.StopHandle")[0].values[1].i, 3);
            // The jingle plays once, whatever ends after.
            sb.Send(control, GameMessages::kMsg_MovieEnded, StartupMovieEnded(2, true));
            EXPECT_EQ(sb.Calls("APIAudio.PlayCueEx").size(), 1u);
        });
    }
}

TEST(StartupControlVK3380, MovieZeroStartingKillsTheStartupLevel) {
    test::RunInChildProcess([] {
        testsupport::TestTempDir dir("startup");
        LogicSandbox sb(dir.Path());
        const sandbox::Obj control = sb.Spawn("StartupControlVK3380", {}, {.package = 4});
        ASSERT_TRUE(sb.Start());
        LevelManager::FindLevel(4, true);
        sb.Step();
        const MovieStartedData first{1, 1.0f};
        std::vector<uint8_t> bytes(sizeof first);
        std::memcpy(bytes.data(), &first, sizeof first);
        // Movie 1 starting must leave the start-up level alone; only movie 0 starting, sent below,
        // unloads package 4, the one this control was spawned in.
        sb.Send(control, GameMessages::kMsg_MovieStarted, bytes);
        EXPECT_TRUE(sb.Calls("APIPackage.Unload").empty());
        const MovieStartedData second{0, 1.0f};
        // The buffer is reused as it stands, since both messages are the same type and size.
        std::memcpy(bytes.data(), &second, sizeof second);
        sb.Send(control, GameMessages::kMsg_MovieStarted, bytes);
        EXPECT_EQ(StartupCallArgs(sb, "APIPackage.Unload"), (std::vector<uint32_t>{4}));
    });
}

// Drives a start-up control through its three logos (their ends sent at frame 2) and runs
// `frames` more frames.
void StartupRunLogos(LogicSandbox& sb, sandbox::Obj control, int frames) {
    sb.Step();
    sb.BeginFrame();
    // The ends go out in the order 1, 0, 2 with none skipped, all within one frame, so the control
    // finds no logo pending when the steps below run.
    for (uint32_t movie : {1u, 0u, 2u}) sb.Send(control, GameMessages::kMsg_MovieEnded, StartupMovieEnded(movie, false));
    for (int i = 0; i < frames; ++i) sb.Step();
}

TEST(StartupControlVK3380, FrontScreenAlreadyLoadedIsActivatedInTheSamePassWithoutTheLoadingScreen) {
    test::RunInChildProcess([] {
        testsupport::TestTempDir dir("startup");
        LogicSandbox sb(dir.Path());
        const sandbox::Obj control = sb.Spawn("StartupControlVK3380", {}, {.package = 4});
        const sandbox::Obj loading = sb.Spawn("SandboxEcho", {}, {.package = 5, .name = "LoadingScreen"});
        // Both packages are marked as loaded before the start, so nothing is left to wait for once
        // the logos are over.
        sb.World().Package(101).bLoaded = true;
        sb.World().Package(3).bLoaded = true;
        ASSERT_TRUE(sb.Start());
        // The id points at the echo object, so an activation sent to the loading screen would show
        // in the trace under its name. The check that none was sent relies on this.
        GameStateManager::smuiLoadingScreenId = sb.Handle(loading);
        StartupRunLogos(sb, control, 4);
        const int loadingState = StartupFrameOf(sb, "state 0 -> 1");
        ASSERT_GE(loadingState, 0);
        // Equal frame numbers mean that both state changes happened in the same pass; the assert
        // above rules out a match of two -1 values.
        EXPECT_EQ(StartupFrameOf(sb, "state 1 -> 2"), loadingState);
        EXPECT_EQ(sb.TraceText().find("kMsg_Activate -> LoadingScreen"), std::string::npos);
        EXPECT_EQ(LevelManager::FindLevel(3, false)->uiWantedState, uint32_t(LevelManager::kState_Activated));
        EXPECT_EQ(LevelManager::FindLevel(999, false)->uiWantedState, uint32_t(LevelManager::kState_Activated));
        EXPECT_TRUE(gpAPIGameObj->IsKilled(sb.Handle(control), nullptr));
        // Only logic input bit 0 passed while the logos played.
        EXPECT_NE(sb.TraceText().find("input mask 0x00000001 @3"), std::string::npos);
    });
}

TEST(StartupControlVK3380, FrontScreenNotLoadedWaitsBehindTheLoadingScreen) {
    struct Case {
        const char* name;
        bool failFrontScreen;
    };
    for (const Case c : {Case{"loads late", false}, Case{"load fails", true}}) {
        SCOPED_TRACE(c.name);
        test::RunInChildProcess([c] {
            testsupport::TestTempDir dir("startup");
            LogicSandbox sb(dir.Path());
            const sandbox::Obj control = sb.Spawn("StartupControlVK3380", {}, {.package = 4});
            const sandbox::Obj loading = sb.Spawn("SandboxEcho", {}, {.package = 5, .name = "LoadingScreen"});
            // In the failing case 101 is already there, which leaves package 3 as the only thing
            // that can hold the start-up.
            if (c.failFrontScreen) sb.World().Package(101).bLoaded = true;
            else sb.World().Package(101).uiLatency = 2;
            // The late case finishes within the 60 frames run below. In the failing case the
            // latency is far beyond them, so the load can't complete during the test and only the
            // reported failure can let the state move on.
            sb.World().Package(3).uiLatency = c.failFrontScreen ? 10000 : 30;
            if (c.failFrontScreen) {
                sb.Answer("APIPackage.HasLoadFailed",
                          [](const sandbox::Call& call) -> std::optional<Value> { return Value::Int(call.values[0].i == 3); });
            }
            ASSERT_TRUE(sb.Start());
            LevelManager::ResetForTest();
            GameStateManager::smuiLoadingScreenId = sb.Handle(loading);
            StartupRunLogos(sb, control, 60);
            const int loadingState = StartupFrameOf(sb, "state 0 -> 1");
            const int done = StartupFrameOf(sb, "state 1 -> 2");
            ASSERT_GE(loadingState, 0);
            ASSERT_GE(done, 0);
            if (c.failFrontScreen) {
                // A failed load counts as nothing left to wait for, so both changes fall in the
                // same frame, as when the package was loaded from the outset.
                EXPECT_EQ(done, loadingState);
            } else {
                EXPECT_NE(sb.TraceText().find("kMsg_Activate -> LoadingScreen"), std::string::npos);
                // A strictly later frame proves that the state really waited for the package while
                // the loading screen was up.
                EXPECT_GT(done, loadingState);
            }
            // In both cases the control has to be gone by the end, so a failed load doesn't leave
            // it behind.
            EXPECT_TRUE(gpAPIGameObj->IsKilled(sb.Handle(control), nullptr));
        });
    }
}

}  // namespace
