// The zone activator in the logic sandbox: an entry with enter mode 0 and leave mode 1 reuses
// its live copy, a copy killed from outside is made again, and without replay the animation
// plays once until a reset.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "BaseUtils/BUCrc.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLLogicInstance.h"
#include "Engine/GameObj/GOGameObjMgrBC.h"
#include "GameAssets/GameLogic/Common/FX/FXZoneActivator.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "Support/ChildProcess.h"
#include "Support/TestTempDir.h"
#include "Tools/Lib/GameObjFixtures/ParamBlockBuilder.h"
#include "Tools/Lib/GameSandbox/LogicSandbox.h"

namespace fxzoneact_tests {

using sandbox::LogicSandbox;

constexpr float kDt = 1.0f / 30.0f;

std::vector<uint8_t> ActivatorParams(bool replay) {
    tools::ParamBlockBuilder b(FXZoneActivator::kBlockSize);
    // A list of one entry. `e[0]` is where that entry starts, and the three writes below are
    // offsets into it: the object's name, the enter mode 0 and the leave mode 1.
    const std::vector<size_t> e = b.List(FXZoneActivator::kOffEntries, 1, FXZoneActivator::kEntryBytes);
    b.U32(e[0] + 12, BUCRCGenerate("Lantern"));
    b.U32(e[0] + 16, 0);
    b.U32(e[0] + 20, 1);
    b.U32(FXZoneActivator::kOffReplay, replay ? 1 : 0);
    b.U32(FXZoneActivator::kOffAnimation, BUCRCGenerate("LanternSwing"));
    // The animation's target is given by the same name as the entry's object, and it must match
    // the name that Rig spawns.
    b.U32(FXZoneActivator::kOffTarget, BUCRCGenerate("Lantern"));
    return b.Bytes();
}

struct Rig {
    Rig(const std::string& dir, bool replay) : sb(dir) {
        sandbox::SpawnOptions t;
        t.name = "Lantern";
        t.type = 258;
        sb.Spawn("", {}, t);
        sandbox::SpawnOptions o;
        o.name = "ArenaLanternKeeper";
        keeper = sb.Spawn("FXZoneActivator", ActivatorParams(replay), o);
    }
    // Null when the object or its logic is gone. The cast is unchecked and relies on `keeper`
    // having been spawned as an FXZoneActivator.
    FXZoneActivator* Logic() {
        GOGameObj* o = GOGameObjMgrBC::sHandles.Get(sb.Handle(keeper));
        if (o == nullptr || o->GetLogicInstance() == nullptr) return nullptr;
        return static_cast<FXZoneActivator*>(o->GetLogicInstance()->GetLogicObj());
    }
    // Runs three frames after the message so that what it posts in turn is handled before the
    // caller looks at copies or calls.
    void Toggle(uint32_t message) {
        sb.Send(keeper, message);
        for (int i = 0; i < 3; ++i) sb.Step(kDt);
    }
    size_t Count(const std::string& text) const {
        size_t n = 0;
        // Adds one per matching trace line, however often the text occurs in it.
        for (const std::string& l : sb.Trace()) n += l.find(text) != std::string::npos;
        return n;
    }
    LogicSandbox sb;
    sandbox::Obj keeper;
};

TEST(FXZoneActivatorSandbox, EnterAndLeaveReuseTheLiveCopy) {
    test::RunInChildProcess([] {
        testsupport::TestTempDir dir("zoneact");
        Rig rig(dir.Path(), false);
        ASSERT_TRUE(rig.sb.Start());
        // No kMsg_Activate is sent before this: the keeper makes its first copy by itself within
        // these frames.
        for (int i = 0; i < 3; ++i) rig.sb.Step(kDt);
        const GameObjHandle first = rig.Logic()->CopyOf(0);
        ASSERT_NE(first, kInvalidGameObjHandle) << rig.sb.TraceText();
        rig.Toggle(kMsg_Deactivate);
        EXPECT_FALSE(gpAPIGameObj->IsKilled(first, nullptr));
        rig.Toggle(kMsg_Activate);
        EXPECT_EQ(rig.Logic()->CopyOf(0), first);
        // The trace is not cleared in this test, so the counts are totals. Two entries so far gave
        // one copy made and one reused.
        EXPECT_EQ(rig.Count("zoneactivator ArenaLanternKeeper copy made"), 1u);
        EXPECT_EQ(rig.Count("zoneactivator ArenaLanternKeeper copy reused"), 1u);
        EXPECT_EQ(rig.Count("kMsg_Deactivate -> "), 1u);
        // Killed from outside: made again on the next entry.
        rig.Toggle(kMsg_Deactivate);
        gpAPIGameObj->Kill(first, nullptr);
        // Lets a frame pass after the kill, so that the next entry meets a copy that is really
        // gone and must make the second one.
        rig.sb.Step(kDt);
        rig.Toggle(kMsg_Activate);
        EXPECT_NE(rig.Logic()->CopyOf(0), first);
        EXPECT_EQ(rig.Count("copy made"), 2u);
    });
}

TEST(FXZoneActivatorSandbox, WithoutReplayTheAnimationPlaysOnceUntilAReset) {
    struct Case {
        const char* name;
        bool replay;
        size_t plays;  // after three entries, then one more after a reset
    };
    // The keeper's own entry at the start and the two activations below make three entries. With
    // replay that is three plays, without it one.
    const Case cases[] = {{"no replay", false, 1}, {"replay", true, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::RunInChildProcess([&c] {
            testsupport::TestTempDir dir("zoneact");
            Rig rig(dir.Path(), c.replay);
            ASSERT_TRUE(rig.sb.Start());
            for (int i = 0; i < 3; ++i) rig.sb.Step(kDt);
            rig.Toggle(kMsg_Deactivate);
            rig.Toggle(kMsg_Activate);
            rig.Toggle(kMsg_Deactivate);
            rig.Toggle(kMsg_Activate);
            EXPECT_EQ(rig.sb.Calls("APIAnimation.AnimCuePlay").size(), c.plays) << rig.sb.TraceText();
            rig.Toggle(kMsg_LevelRespawned);  // kMsg_ResetObject: the copies go, the animation may play again
            EXPECT_EQ(rig.Logic()->CopyOf(0), kInvalidGameObjHandle);
            // A leave comes before the next enter here too. Each case then gains exactly one play:
            // 1 becomes 2 without replay, 3 becomes 4 with it.
            rig.Toggle(kMsg_Deactivate);
            rig.Toggle(kMsg_Activate);
            EXPECT_EQ(rig.sb.Calls("APIAnimation.AnimCuePlay").size(), c.plays + 1);
        });
    }
}

}  // namespace fxzoneact_tests
