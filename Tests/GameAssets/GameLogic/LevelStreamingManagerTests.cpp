// The level streaming manager on the logic sandbox: a section switch kills only what the new
// section does not need and loads after the old packages are gone; the loading state the
// loading screen shows; the end of a level's unloading; unknown section ids and sections,
// packages and prerequisites beyond their tables.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "GameAssets/GameLogic/Common/Manager/GameStateManagerVK3380.h"
#include "GameAssets/GameLogic/Common/Manager/LevelStreamingManager.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "GameAssets/GameLogic/Main/Manager/LevelManager.h"
#include "Support/ChildProcess.h"
#include "Support/TestTempDir.h"
#include "Tools/Lib/GameSandbox/LogicSandbox.h"

namespace {

using sandbox::LogicSandbox;

// Builds the payload of one kMsg_AddSection message as the raw bytes of a StreamedSection. The
// default declaredCount of 0xFFFFFFFF means "use the real number of packages"; any other value
// goes into the count field unchanged, so a test can declare 8 packages while filling only one
// entry.
std::vector<uint8_t> SectionBytes(uint32_t id, const std::vector<std::pair<uint32_t, uint8_t>>& packages,
                                  uint32_t declaredCount = 0xFFFFFFFFu) {
    StreamedSection s;
    s.uiSectionId = id;
    s.uiPackageCount = declaredCount != 0xFFFFFFFFu ? declaredCount : uint32_t(packages.size());
    // The second bound keeps a long list from writing past aPackages. The count field is set
    // separately and is not cut down with it.
    for (size_t i = 0; i < packages.size() && i < StreamedSection::kMaxPackages; ++i) {
        s.aPackages[i].uiPackage = packages[i].first;
        s.aPackages[i].ucFlags = packages[i].second;
    }
    std::vector<uint8_t> bytes(sizeof s);
    std::memcpy(bytes.data(), &s, sizeof s);
    return bytes;
}

// Packs 32-bit words back to back in the machine's byte order, the form in which the simpler
// messages carry their arguments. Words({99, 1}) gives 8 bytes, with the second word starting at
// byte 4.
std::vector<uint8_t> Words(std::initializer_list<uint32_t> words) {
    std::vector<uint8_t> bytes(words.size() * 4);
    size_t at = 0;
    for (uint32_t w : words) std::memcpy(bytes.data() + 4 * at++, &w, 4);
    return bytes;
}

// Counts trace lines that contain the text anywhere; a line counts once however often the text
// occurs in it. The trace is read from its beginning, so counts add up over a whole test and a
// later check also sees earlier lines.
size_t LsmCount(const LogicSandbox& sb, const std::string& part) {
    return size_t(std::count_if(sb.Trace().begin(), sb.Trace().end(),
                                [&](const std::string& l) { return l.find(part) != std::string::npos; }));
}

// Gives the frame of the first recorded call of this key whose first argument is the package, or
// -1 when there is none. Calls without arguments are skipped before values[0] is read. Tests use
// -1 as proof that a package was never unloaded.
int FirstCallFrame(const LogicSandbox& sb, const std::string& key, int64_t package) {
    for (const sandbox::Call& c : sb.Calls(key)) {
        if (!c.values.empty() && c.values[0].i == package) return int(c.frame);
    }
    return -1;
}

constexpr uint8_t kActivate = StreamedSectionPackage::kFlag_Activate;

// A running sandbox with both managers in it, advanced by one frame so that the tests send their
// messages to objects that have already been stepped.
struct Streaming {
    LogicSandbox sb;
    sandbox::Obj lsm;
    explicit Streaming(const std::string& dir) : sb(dir) {
        sb.Spawn("LevelManager", {}, {.package = 6});
        lsm = sb.Spawn("LevelStreamingManager", {}, {.package = 5});
        // The ASSERT macros return from the function and cannot be used in a constructor, so a
        // failed start is recorded here but does not stop the test.
        EXPECT_TRUE(sb.Start());
        LevelManager::ResetForTest();
        sb.Step();
    }
    void Run(int frames) {
        for (int i = 0; i < frames; ++i) sb.Step();
    }
};

TEST(LevelStreamingManager, ASectionSwitchKillsOnlyWhatTheNewSectionLacksThenLoads) {
    // The loading state and the wanted level are statics of the process. Running the body in a
    // child process keeps one test's values out of the next.
    test::RunInChildProcess([] {
        testsupport::TestTempDir dir("streaming");
        Streaming s(dir.Path());
        s.sb.World().Package(21).uiLatency = 2;
        s.sb.World().Package(22).uiLatency = 2;
        s.sb.World().Package(23).uiLatency = 2;
        // The two sections share package 22. Going from {21, 22} to {22, 23} therefore leaves 21
        // to kill and 23 to load, while 22 must stay untouched.
        s.sb.Send(s.lsm, kMsg_AddSection, SectionBytes(1, {{21, kActivate}, {22, kActivate}}));
        s.sb.Send(s.lsm, kMsg_AddSection, SectionBytes(2, {{22, kActivate}, {23, kActivate}}));
        s.sb.Send(s.lsm, kMsg_SetCurrentSection, Words({1}));
        // Twenty frames are far more than the latency of 2, so both packages are loaded and
        // activated before the switch is requested.
        s.Run(20);
        EXPECT_EQ(LevelStreamingManager::smuiLoadingState, uint32_t(LevelStreamingManager::kLoading_Activating));
        EXPECT_EQ(LsmCount(s.sb, "[level] activated 21 (pass 2)"), 1u);
        EXPECT_EQ(LsmCount(s.sb, "[level] activated 22 (pass 2)"), 1u);
        s.sb.Send(s.lsm, kMsg_SetCurrentSection, Words({2}));
        s.Run(20);
        EXPECT_EQ(LsmCount(s.sb, "[level] section 1 -> 2: kill 21, load 23"), 1u);
        EXPECT_EQ(FirstCallFrame(s.sb, "APIPackage.Unload", 22), -1);
        const int killed = FirstCallFrame(s.sb, "APIPackage.Unload", 21);
        const int loaded = FirstCallFrame(s.sb, "APIPackage.Load", 23);
        // Both calls must have happened before their frames are compared. If 21 had never been
        // unloaded, killed would be -1 and any load frame would pass the comparison below.
        ASSERT_GE(killed, 0);
        ASSERT_GE(loaded, 0);
        EXPECT_GT(loaded, killed);  // the manager waited for 21 to go
        EXPECT_EQ(LsmCount(s.sb, "[level] activated 23 (pass 2)"), 1u);
        EXPECT_EQ(s.sb.Send(s.lsm, kMsg_GetCurrentSection), 2);
        EXPECT_EQ(s.sb.Send(s.lsm, kMsg_IsCurrentSectionActivated), 1);
    });
}

TEST(LevelStreamingManager, OneLoadingPackageShowsTheFirstHalfForThreeSeconds) {
    test::RunInChildProcess([] {
        testsupport::TestTempDir dir("streaming");
        Streaming s(dir.Path());
        // The latency outlasts the first two checks, at 30 and 90 frames, so the change from first
        // to second half comes while the package is still loading. The last check, at 170 frames,
        // lies past the 150.
        s.sb.World().Package(30).uiLatency = 150;  // 5 s at 30 frames a second
        s.sb.Send(s.lsm, kMsg_AddSection, SectionBytes(7, {{30, kActivate}}));
        s.sb.Send(s.lsm, kMsg_SetCurrentSection, Words({7}));
        s.Run(30);
        EXPECT_EQ(LevelStreamingManager::smuiLoadingState, uint32_t(LevelStreamingManager::kLoading_FirstHalf));
        s.Run(60);  // 3 s
        EXPECT_EQ(LevelStreamingManager::smuiLoadingState, uint32_t(LevelStreamingManager::kLoading_SecondHalf));
        s.Run(80);
        EXPECT_EQ(LevelStreamingManager::smuiLoadingState, uint32_t(LevelStreamingManager::kLoading_Activating));
    });
}

TEST(LevelStreamingManager, UnloadingEndsIdleForTheFrontScreenElseWaitingForTheNextLevel) {
    struct Case {
        const char* name;
        uint32_t nextLevel;
        uint32_t want;
    };
    // The third column is the raw loading state after unloading: 0 is idle and 1 is waiting for
    // the next level. Levels 3 and 50 both end idle; 11 stands for an ordinary level.
    const Case cases[] = {{"front screen", 3, 0}, {"level 50", 50, 0}, {"level 11", 11, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The case is captured by value, and each row gets its own process and sandbox, so the
        // state left by one row cannot satisfy the next.
        test::RunInChildProcess([c] {
            testsupport::TestTempDir dir("streaming");
            Streaming s(dir.Path());
            s.sb.Send(s.lsm, kMsg_AddSection, SectionBytes(1, {{21, kActivate}}));
            s.sb.Send(s.lsm, kMsg_SetCurrentSection, Words({1}));
            // Package 21 has to be loaded first, otherwise the unload request would have nothing
            // to remove and the check for its Unload call would fail.
            s.Run(10);
            // The wanted level is set before the unload request because it decides the state in
            // which unloading ends.
            GameStateManagerVK3380::smuiNextLevelWanted = c.nextLevel;
            s.sb.Send(s.lsm, kMsg_StreamingUnload);
            s.Run(10);
            EXPECT_GE(FirstCallFrame(s.sb, "APIPackage.Unload", 21), 0);
            EXPECT_EQ(LevelStreamingManager::smuiLoadingState, c.want);
            EXPECT_EQ(s.sb.Send(s.lsm, kMsg_GetCurrentSection), -1);
        });
    }
}

TEST(LevelStreamingManager, AnUnknownSectionIsNotReadyNotFinishedAndNoSection) {
    test::RunInChildProcess([] {
        testsupport::TestTempDir dir("streaming");
        Streaming s(dir.Path());
        s.sb.Send(s.lsm, kMsg_AddSection, SectionBytes(1, {{21, kActivate}}));
        // The answer byte starts as 1, so the 0 expected at ready[4] can only come from the
        // handler writing it. SendQuery takes a pointer to the buffer for that reason.
        std::vector<uint8_t> ready = Words({99, 0x01});
        s.sb.SendQuery(s.lsm, kMsg_IsSectionReady, &ready);
        EXPECT_EQ(ready[4], 0);
        EXPECT_EQ(s.sb.Send(s.lsm, kMsg_IsSectionStreamingFinished, Words({99})), 0);
        EXPECT_EQ(s.sb.Send(s.lsm, kMsg_IsPackageOnSection, Words({99, 21})), 0);
        EXPECT_EQ(s.sb.Send(s.lsm, kMsg_GetCurrentSection), -1);
        // One line for each of the three queries that carry the id 99. Asking for the current
        // section passes no id and adds none.
        EXPECT_EQ(LsmCount(s.sb, "section 99 unknown"), 3u);
        // Made current, an unknown id clears the current section without a state change: what
        // the last section loaded stays.
        s.sb.Send(s.lsm, kMsg_SetCurrentSection, Words({1}));
        s.Run(10);
        s.sb.Send(s.lsm, kMsg_SetCurrentSection, Words({99}));
        s.Run(3);
        // The longer text separates this line from the three query lines above, which are still in
        // the trace.
        EXPECT_EQ(LsmCount(s.sb, "section 99 unknown: no current section"), 1u);
        EXPECT_EQ(s.sb.Send(s.lsm, kMsg_GetCurrentSection), -1);
        EXPECT_EQ(FirstCallFrame(s.sb, "APIPackage.Unload", 21), -1);
    });
}

TEST(LevelStreamingManager, SectionsPackagesAndPrerequisitesBeyondTheirTablesAreRefused) {
    test::RunInChildProcess([] {
        testsupport::TestTempDir dir("streaming");
        Streaming s(dir.Path());
        struct Case {
            const char* name;
            std::vector<uint8_t> bytes;
            const char* line;
        };
        // Each count is refused on its declared value alone, since at most one entry is filled.
        // The huge count has its top bit set and would be negative as a signed number; the
        // expected line shows it was compared and printed as unsigned.
        const Case cases[] = {
            {"no package", SectionBytes(1, {}, 0), "section 1 refused: 0 packages"},
            {"eight packages", SectionBytes(2, {{21, kActivate}}, 8), "section 2 refused: 8 packages"},
            {"huge count", SectionBytes(3, {{21, kActivate}}, 0x80000000u), "section 3 refused: 2147483648 packages"},
            {"id 0xFFFF", SectionBytes(0xFFFF, {{21, kActivate}}), "section refused: invalid id 0xFFFF"},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            s.sb.Send(s.lsm, kMsg_AddSection, c.bytes);
            EXPECT_EQ(LsmCount(s.sb, c.line), 1u);
        }
        // The ids 100 to 179 are 80 sections for a table of 74, so the last 6 are refused. The
        // four refused rows above must not have used a slot, or more than 6 would fail here.
        for (uint32_t id = 100; id < 180; ++id) s.sb.Send(s.lsm, kMsg_AddSection, SectionBytes(id, {{21, kActivate}}));
        EXPECT_EQ(LsmCount(s.sb, "refused: the table holds 74 sections"), 6u);
        for (uint32_t i = 0; i < 26; ++i) {
            // The message answers 1 even for the two entries that are dropped: 26 are sent and 24
            // are held. Only the trace tells a sender that one was lost.
            EXPECT_EQ(s.sb.Send(s.lsm, kMsg_AddPackagePrerequisite, Words({40 + i, 60})), 1);
        }
        EXPECT_EQ(LsmCount(s.sb, "dropped: 24 held"), 2u);
    });
}

}  // namespace
