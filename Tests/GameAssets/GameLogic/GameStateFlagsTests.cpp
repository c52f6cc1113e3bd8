// The game's flag sets, the priority stacks with their handles, the input-mask stack and the
// game state manager's answers to the sets' transitions.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLLogicInstance.h"
#include "Engine/GameObj/GOGameObj.h"
#include "GameAssets/GameLogic/Main/Helper/PriorityHelper.h"
#include "GameAssets/GameLogic/Main/Manager/GameStateManager.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"
#include "Platform/Os/Log.h"
#include "Support/LogicTestEnv.h"

namespace {

// Tests the sets that hand out a handle per entry and report changes: flag sets, priority stacks,
// the input-mask stack and the game state manager built on them. Subclasses override the
// notification methods and write each call as text, and the tests compare whole lists, so order
// and repetition count as much as content. The manager's sets are static and outlive a test, so
// entries must be removed, and targets and camera lenses cleared, before the next one. Pause
// changes arrive with the next frame, while busy changes arrive at once.
std::string Hex(uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%X", value);
    return text;
}

class RecordingFlags : public FlagHelper {
public:
    RecordingFlags() : FlagHelper("test") {}
    // Records the mask it is given, not the kind: kind 5 appears as 0x20, which is 1 << 5.
    void FlagStateChange(uint32_t flag, bool on) override { seen.push_back((on ? "on " : "off ") + Hex(flag)); }
    std::vector<std::string> seen;
};

TEST(FlagHelper, SequencesOfEntriesNotifyTheirFirstAndLastHolders) {
    // "+K" adds kind K, "mM" adds mask M (hex), "-I" removes the I-th handle handed out
    // (a handle never given when I is 9).
    struct Case {
        const char* name;
        std::vector<std::string> steps;
        std::vector<std::string> seen;
    };
    // In the mask case m6 reports bits 0x2 and 0x4 and then the whole mask 0x6. Kind 1 is the
    // already held bit 0x2, so adding it is silent. When the mask goes, 0x4 and 0x6 turn off, but
    // 0x2 stays on through kind 1. Kind 32 has no bit, yet its entry is still reported, with mask
    // 0.
    const Case cases[] = {
        {"kind 5 twice, both removed", {"+5", "+5", "-0", "-1"}, {"on 0x20", "off 0x20"}},
        {"two kinds", {"+2", "+13", "-0"}, {"on 0x4", "on 0x2000", "off 0x4"}},
        {"a mask of two bits, then one of them", {"m6", "+1", "-0"}, {"on 0x2", "on 0x4", "on 0x6", "off 0x4", "off 0x6"}},
        {"double and unknown removals do nothing", {"+3", "-0", "-0", "-9"}, {"on 0x8", "off 0x8"}},
        {"kind 32 gives mask 0", {"+32", "-0"}, {"on 0x0", "off 0x0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingFlags flags;
        std::vector<uint32_t> handles;
        for (const std::string& step : c.steps) {
            // Only the m steps are read as hexadecimal. In a removal the number is an index into
            // the handles given so far, and one past the end is replaced by a handle that was
            // never handed out.
            const uint32_t n = uint32_t(std::stoul(step.substr(1), nullptr, step[0] == 'm' ? 16 : 10));
            if (step[0] == '+') handles.push_back(flags.AddFlag(n));
            else if (step[0] == 'm') handles.push_back(flags.AddFlagMask(n));
            else flags.RemoveFlag(n < handles.size() ? handles[n] : 0x12345u);
        }
        EXPECT_EQ(flags.seen, c.seen);
    }
}

TEST(FlagHelper, HandlesAreNeverReusedAndTheThirtySecondEntryIsRefused) {
    RecordingFlags flags;
    EXPECT_EQ(flags.AddFlag(1), 0xF00000u);
    flags.RemoveFlag(0xF00000u);
    // The freed handle is not given out again, so a stale copy of 0xF00000 cannot remove someone
    // else's entry.
    EXPECT_EQ(flags.AddFlag(1), 0xF00001u);
    // Starts at 1 because one entry is already held, which fills the set to exactly 31.
    for (uint32_t i = 1; i < FlagHelper::kMaxEntries; ++i) EXPECT_NE(flags.AddFlag(2), 0u);
    EXPECT_EQ(flags.GetCount(), 31u);
    EXPECT_EQ(flags.AddFlag(2), 0u);
    // A refused add returns 0, and removing 0 does nothing, so a caller may pass back what it got
    // without checking.
    flags.RemoveFlag(0);
    EXPECT_EQ(flags.GetCount(), 31u);
    EXPECT_EQ(flags.GetFlagCount(1), 1u);
    // Mask 0x6 covers kinds 1 and 2. The one entry of kind 1 and the 30 of kind 2 each match one
    // bit, giving 31, but none has both bits, giving 0.
    EXPECT_EQ(flags.GetFlagMaskCount(0x6, FlagHelper::kCount_AnyBit), 31u);
    EXPECT_EQ(flags.GetFlagMaskCount(0x6, FlagHelper::kCount_AllBits), 0u);
}

// A type of this file's own gives the templates separate instantiations, so their instance
// numbering is not shifted by stacks elsewhere in the game.
struct HelperTag {
    int16_t value;
};

TEST(PriorityHelper, EachInstanceOfAnInstantiationHandsOutItsOwnHundredThousand) {
    PriorityHelper<HelperTag, 3> first;
    PriorityHelper<HelperTag, 3> second;
    // The first instance counts from 100000 and the second from 200000, so a handle also tells
    // which stack it came from. Adding to one does not advance the other.
    EXPECT_EQ(first.Add({1}, 0), 100000u);
    EXPECT_EQ(first.Add({2}, 0), 100001u);
    EXPECT_EQ(second.Add({3}, 0), 200000u);
    EXPECT_EQ(first.Add({4}, 0), 100002u);
    // The capacity is the template's second argument, 3 here, and a full stack returns a marker
    // value in place of a handle.
    EXPECT_EQ(first.Add({5}, 0), kPriorityHelperFull);
    EXPECT_FALSE(first.Remove(0));
    EXPECT_EQ(first.Find(0), nullptr);
    EXPECT_EQ((PriorityHelper<HelperTag, 3>().GetHighestPriorityHandle()), kPriorityHelperNone);
}

TEST(PriorityHelper, HighestPriorityWinsAndTiesGoToTheLaterPlace) {
    PriorityHelper<HelperTag, 4> stack;
    const uint32_t a = stack.Add({1}, 4);
    const uint32_t b = stack.Add({2}, 4);
    // Both have priority 4, so the one in the later place, b, wins.
    EXPECT_EQ(stack.GetHighestPriorityHandle(), b);
    const uint32_t low = stack.Add({3}, 1);
    EXPECT_EQ(stack.GetHighestPriorityHandle(), b);
    EXPECT_TRUE(stack.Remove(a));  // the last entry (low) takes a's place, before b
    // The order is now low, b. Although low was added last and moved to the front, b still wins by
    // its priority of 4 against 1.
    EXPECT_EQ(stack.GetHighestPriorityHandle(), b);
    EXPECT_TRUE(stack.Remove(b));
    EXPECT_EQ(stack.GetHighestPriorityHandle(), low);
}

TEST(InputMask, TheTopMaskIsAppliedAndTheGameStackStartsAt100000) {
    InputMask& masks = GameStateManager::smInputMask;
    const uint32_t a = masks.AddMask(0x4, 4);
    // Only the range is checked, as the stack is the game's own static one and earlier tests may
    // have used up some numbers.
    EXPECT_GE(a, 100000u);
    EXPECT_LT(a, 200000u);
    std::vector<std::string> lines;
    platform::LogSetEnabled("game", true);
    // The sink captures nothing and reaches the vector through the user pointer, so it has to be
    // taken out again before the vector goes out of scope.
    platform::LogSetSink([](const char* channel, const char* line, void* user) {
        if (std::string(channel) == "game") static_cast<std::vector<std::string>*>(user)->push_back(line);
    }, &lines);
    // Only a change of the top mask is logged. Adding b gives 0x1 and adding low gives no line, as
    // priority 1 is below 4. Removing b brings back 0x4, and removing it again does nothing.
    // Removing a leaves 0x8, and removing the last entry gives mask 0 at priority 0.
    const uint32_t b = masks.AddMask(0x1, 4);
    const uint32_t low = masks.AddMask(0x8, 1);
    masks.RemoveMask(b);
    masks.RemoveMask(b);
    masks.RemoveMask(a);
    masks.RemoveMask(low);
    platform::LogSetSink(nullptr, nullptr);
    platform::LogSetEnabled("game", false);
    EXPECT_EQ(lines, std::vector<std::string>({"input mask 0x00000001 @4", "input mask 0x00000004 @4",
                                               "input mask 0x00000008 @1", "input mask 0x00000000 @0"}));
    EXPECT_EQ(masks.GetCount(), 0u);
    // Ten entries at most; the eleventh is refused.
    std::vector<uint32_t> held;
    for (uint32_t i = 0; i < 10; ++i) held.push_back(masks.AddMask(i, 0));
    // Priority 9 does not push out a lower entry: a full stack refuses whatever comes.
    EXPECT_EQ(masks.AddMask(0x10, 9), kPriorityHelperFull);
    // The stack is shared by the whole program, so the ten entries have to be given back.
    for (uint32_t handle : held) masks.RemoveMask(handle);
}

// A game state manager that records what the sets tell it, with the frame.
std::vector<std::string> gManagerSeen;
// Put in front of every record, which is how a message that waits for a frame can be told from one
// sent at once.
uint32_t gFrame = 0;

class RecordingStateManager : public GameStateManager {
public:
    explicit RecordingStateManager(void* data) : GameStateManager(0, data) {}
    // The overrides do not call the base class, so a change is only noted and the game is not
    // really paused or made busy.
    void SetGameBusy(bool busy) override { Note("busy " + std::to_string(busy)); }
    void SetPause(bool pause) override { Note("pause " + std::to_string(pause)); }
    void SetPauseSpecificFlag(uint32_t flag, bool on) override { Note("pause flag " + Hex(flag) + " " + std::to_string(on)); }
    void SetBusySpecificFlag(uint32_t flag, bool on) override { Note("busy flag " + Hex(flag) + " " + std::to_string(on)); }
    static void Note(const std::string& what) { gManagerSeen.push_back("F" + std::to_string(gFrame) + " " + what); }
};
// Provides GLInstanciateRecordingStateManager, which the fixture registers below.
GL_LOGIC_FACTORY(RecordingStateManager)

class GameStateManagerTest : public ::testing::Test {
protected:
    GameStateManagerTest() {
        // The fixture is built anew for each test, but a static local registers the class only
        // once per process.
        static bool registered = GLAddLogicClass("RecordingStateManager", &GLInstanciateRecordingStateManager);
        (void)registered;
        gManagerSeen.clear();
        gFrame = 0;
        // Comes after the clearing, so anything the new manager is told belongs to this test's
        // record.
        mManager = env.MakeObject("StateManager", "RecordingStateManager");
    }
    ~GameStateManagerTest() override {
        // The static sets outlive the manager object, which goes away with env after this body.
        // Clearing their targets keeps later changes from being sent to a dead handle.
        GameStateManager::smBusyFlag.hTarget = kInvalidGameObjHandle;
        GameStateManager::smPauseFlag.hTarget = kInvalidGameObjHandle;
        GameStateManager::smDisableRenderFlag.hTarget = kInvalidGameObjHandle;
        GameStateManager::smInputMask.hTarget = kInvalidGameObjHandle;
    }
    void Frame() {
        env.Frame();
        // Counted after the frame has run, so what is delivered during the first frame is recorded
        // as F0.
        ++gFrame;
    }
    test::LogicTestEnv env;
    GOGameObj* mManager = nullptr;
};

TEST_F(GameStateManagerTest, PauseIsPostedOnceWhenTheFirstEntryComesAndOnceWhenTheLastGoes) {
    EXPECT_EQ(GameStateManager::smuiMyId, mManager->GetHandle());
    const uint32_t menu = GameStateManager::AddPauseFlag(kPauseFlag_Menu);
    Frame();
    const uint32_t window = GameStateManager::AddPauseFlag(kPauseFlag_Window);
    Frame();
    GameStateManager::RemovePauseFlag(menu);
    Frame();
    EXPECT_TRUE(GameStateManager::IsPaused());
    EXPECT_EQ(GameStateManager::GetTotalPauseFlagCount(8), 1u);
    GameStateManager::RemovePauseFlag(window);
    // The answer changes as soon as the entry is removed, while the manager hears of it only in
    // the frame that follows.
    EXPECT_FALSE(GameStateManager::IsPaused());
    Frame();
    // The window entry brings its own flag message in F1 but no second pause message, because the
    // game was already paused.
    EXPECT_EQ(gManagerSeen, std::vector<std::string>({"F0 pause flag 0x4 1", "F0 pause 1", "F1 pause flag 0x10 1",
                                                      "F2 pause flag 0x4 0", "F3 pause flag 0x10 0", "F3 pause 0"}));
}

TEST_F(GameStateManagerTest, BusyChangesAreSentAtOnceAndLogged) {
    std::vector<std::string> lines;
    platform::LogSetEnabled("game", true);
    platform::LogSetSink([](const char* channel, const char* line, void* user) {
        if (std::string(channel) == "game") static_cast<std::vector<std::string>*>(user)->push_back(line);
    }, &lines);
    const uint32_t cinematic = GameStateManager::AddBusyFlag(kBusyFlag_Cinematic);
    const uint32_t respawn = GameStateManager::AddBusyFlag(kBusyFlag_Respawn);
    GameStateManager::RemoveBusyFlag(cinematic);
    EXPECT_TRUE(GameStateManager::IsBusy());
    EXPECT_EQ(GameStateManager::GetTotalBusyFlagCount(), 1u);
    GameStateManager::RemoveBusyFlag(respawn);
    platform::LogSetSink(nullptr, nullptr);
    platform::LogSetEnabled("game", false);
    // No frame is run, so every record carries F0. The busy value follows the single change and
    // not the total: it is 0 after the cinematic entry goes, although IsBusy still answers true
    // for the respawn entry.
    EXPECT_EQ(gManagerSeen, std::vector<std::string>({"F0 busy flag 0x4 1", "F0 busy 1", "F0 busy flag 0x2000 1",
                                                      "F0 busy 1", "F0 busy flag 0x4 0", "F0 busy 0",
                                                      "F0 busy flag 0x2000 0", "F0 busy 0"}));
    // Asserted, because the lines are indexed up to 3 below.
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], "busy 2 on (handle " + Hex(cinematic) + ")");
    EXPECT_EQ(lines[3], "busy 13 off (handle " + Hex(respawn) + ")");
}

TEST_F(GameStateManagerTest, EightCameraLensesAtMostAndDeadCamerasGiveTheirPlace) {
    std::vector<GameObjHandle> cameras;
    for (int i = 0; i < 9; ++i) cameras.push_back(env.MakeObject("Lens" + std::to_string(i), "NoSuchClass")->GetHandle());
    // Each camera gets a different bit, so the entries of the list can be told apart.
    for (int i = 0; i < 8; ++i) EXPECT_TRUE(GameStateManager::SetCameraLense(cameras[i], 0x1u << i));
    EXPECT_FALSE(GameStateManager::SetCameraLense(cameras[8], 0x100));
    EXPECT_TRUE(GameStateManager::SetCameraLense(cameras[3], 0x80));  // its own entry, updated
    EXPECT_EQ(GameStateManager::smCameraLenseWantedMaskList[3].uiWantedMask, 0x80u);
    gpAPIGameObj->Kill(cameras[5], nullptr);
    Frame();
    // The dead camera's place, 5, is reused and the other entries do not move.
    EXPECT_TRUE(GameStateManager::SetCameraLense(cameras[8], 0x100));
    EXPECT_EQ(GameStateManager::smCameraLenseWantedMaskList[5].hCamera, cameras[8]);
    uint8_t off = 1;
    mManager->GetLogicInstance()->SendMessage(kMsg_DisableRender, &off);
    // The list is static, so handles from this test's objects must not stay in it.
    for (CameraLenseWantedMask& lense : GameStateManager::smCameraLenseWantedMaskList) lense = {};
}

}  // namespace
