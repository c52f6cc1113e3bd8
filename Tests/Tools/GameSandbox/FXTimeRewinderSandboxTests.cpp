// The time rewinder in the logic sandbox at 0.1 s a frame: its slow-down, hold and acceleration
// values (from the log), the slots following slot 0, the first five objects of a longer list,
// times of 0, and its copies killed when message 18 puts the objects themselves in the slots.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "BaseUtils/BUCrc.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLLogicInstance.h"
#include "Engine/GameObj/GOGameObjMgrBC.h"
#include "GameAssets/GameLogic/Common/FX/FXTimeRewinder.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "Support/ChildProcess.h"
#include "Support/TestTempDir.h"
#include "Tools/Lib/GameObjFixtures/ParamBlockBuilder.h"
#include "Tools/Lib/GameSandbox/LogicSandbox.h"

namespace fxrewind_tests {

using sandbox::LogicSandbox;

// One second is ten steps, and the offsets in the phase table are counted in these steps. A
// different step length would move each expected value to another frame.
constexpr float kDt = 0.1f;

// The defaults are the first case of the phase test as they stand; the other cases change one or
// two fields, so editing a default here changes what several tests expect.
struct RewindSetup {
    float delay = 0.5f, target = -1.0f, slow = 1.0f, stop = 1.0f, accel = 2.0f;
    uint32_t objects = 1;
};

std::vector<uint8_t> RewindParams(const RewindSetup& s) {
    tools::ParamBlockBuilder b(FXTimeRewinder::kBlockSize);
    b.F32(FXTimeRewinder::kOffStartDelay, s.delay);
    b.F32(FXTimeRewinder::kOffTarget, s.target);
    b.F32(FXTimeRewinder::kOffSlowDown, s.slow);
    b.F32(FXTimeRewinder::kOffStopTime, s.stop);
    b.F32(FXTimeRewinder::kOffAcceleration, s.accel);
    std::vector<uint32_t> words;
    // The list holds CRCs of "Mist0", "Mist1" and so on. Rig spawns its helpers under the same
    // names, and the two loops have to stay in step or the rewinder's list names objects that do
    // not exist.
    for (uint32_t i = 0; i < s.objects; ++i) words.push_back(BUCRCGenerate(("Mist" + std::to_string(i)).c_str()));
    if (!words.empty()) {
        const size_t at = b.Record(words);
        // The offset is stored relative to the field that holds it, not to the start of the block.
        // With the field at 40 and the record at 64, for example, 24 is written. With no objects
        // there is no record and this field is left alone.
        b.U16(FXTimeRewinder::kOffObjects, uint16_t(at - FXTimeRewinder::kOffObjects));
    }
    b.U16(FXTimeRewinder::kOffObjects + 2, uint16_t(s.objects));
    return b.Bytes();
}

struct Rig {
    Rig(const std::string& dir, const RewindSetup& s) : sb(dir) {
        // At least one helper is spawned even when the list is empty.
        for (uint32_t i = 0; i < std::max(s.objects, 1u); ++i) sb.SpawnHelper("Mist" + std::to_string(i));
        sandbox::SpawnOptions o;
        o.name = "ArenaRewind";
        rewind = sb.Spawn("FXTimeRewinder", RewindParams(s), o);
    }
    // Gives null when the handle no longer resolves or the object has no logic instance. The cast
    // is unchecked and rests on the constructor having spawned `rewind` as an FXTimeRewinder.
    FXTimeRewinder* Logic() {
        GOGameObj* o = GOGameObjMgrBC::sHandles.Get(sb.Handle(rewind));
        if (o == nullptr || o->GetLogicInstance() == nullptr) return nullptr;
        return static_cast<FXTimeRewinder*>(o->GetLogicInstance()->GetLogicObj());
    }
    // "phase value" of each rewind line, by frame.
    std::map<uint32_t, std::string> Lines() const {
        std::map<uint32_t, std::string> out;
        for (const std::string& l : sb.Trace()) {
            const size_t at = l.find("[fx] F");
            if (at == std::string::npos || l.find(" rewind ") == std::string::npos) continue;
            // "[fx] F" is six characters, so the number starts at `at` + 6, and strtoul stops at
            // the first character after the digits.
            const uint32_t frame = uint32_t(std::strtoul(l.c_str() + at + 6, nullptr, 10));
            // Skips "rewind " (seven characters) and then the object's name or its "crc:" form, up
            // to the next space. What is kept starts at the phase: "rewind ArenaRewind slow 0.250"
            // becomes "slow 0.250".
            const size_t word = l.find(' ', l.find("rewind crc:") != std::string::npos ? l.find("rewind crc:") + 7 : l.find("rewind ") + 7);
            // Several lines of one frame are joined with "|", so a last value and the end in the
            // same frame read "accel -1.000|end".
            out[frame] += (out[frame].empty() ? "" : "|") + l.substr(word + 1);
        }
        return out;
    }
    LogicSandbox sb;
    sandbox::Obj rewind;
};

// The frame of the first line starting with `text`; 0 when none.
uint32_t FirstFrame(const std::map<uint32_t, std::string>& lines, const std::string& text) {
    // The map is ordered by frame, so the first match is the earliest one.
    for (const auto& [frame, line] : lines) {
        if (line.rfind(text, 0) == 0) return frame;
    }
    return 0;
}

TEST(FXTimeRewinderSandbox, Phases) {
    struct Case {
        const char* name;
        RewindSetup setup;
        // Lines expected this many frames after the first line of a phase.
        std::vector<std::tuple<std::string, uint32_t, std::string>> at;
    };
    RewindSetup positive;
    positive.target = 0.5f;
    RewindSetup zero;
    zero.slow = 0.0f;
    zero.accel = 0.0f;
    // The expected values fit a squared curve whose first line already counts as one step. Five
    // steps into a 1 s slow-down give (1 - 0.5)^2 = 0.25 at +4, and ten steps into a 2 s
    // acceleration give -1 * 0.5^2 = -0.25 at +9.
    const Case cases[] = {
        {"target -1 over 2 s, from 1 over 1 s",
         RewindSetup{},
         {{"slow", 4, "slow 0.250"}, {"slow", 9, "slow 0.000"}, {"accel", 9, "accel -0.250"}, {"accel", 19, "accel -1.000|end"}}},
        {"a positive target at once", positive, {{"accel", 0, "accel 0.500|end"}}},
        {"times of 0: straight to 0, then to the target", zero, {{"slow", 0, "slow 0.000"}, {"accel", 0, "accel -1.000|end"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::RunInChildProcess([&c] {
            testsupport::TestTempDir dir("rewind");
            Rig rig(dir.Path(), c.setup);
            ASSERT_TRUE(rig.sb.Start());
            rig.sb.Send(rig.rewind, kMsg_Activate);
            // Delay, slow-down, hold and acceleration of the default setup add up to 0.5 + 1 + 1 +
            // 2 = 4.5 s, so 6 s of steps run past the end and would also show a second one.
            for (int i = 0; i < 60; ++i) rig.sb.Step(kDt);
            const std::map<uint32_t, std::string> lines = rig.Lines();
            for (const auto& [phase, after, text] : c.at) {
                const uint32_t first = FirstFrame(lines, phase);
                ASSERT_NE(first, 0u) << phase << "\n" << rig.sb.TraceText();
                const auto it = lines.find(first + after);
                ASSERT_NE(it, lines.end()) << phase << " +" << after;
                EXPECT_EQ(it->second, text) << phase << " +" << after;
            }
            size_t ends = 0;
            // Counts frames that hold an "end", not the words themselves, since lines of one frame
            // were joined.
            for (const auto& l : lines) ends += l.second.find("end") != std::string::npos;
            EXPECT_EQ(ends, 1u);
        });
    }
}

TEST(FXTimeRewinderSandbox, EverySlotFollowsSlotZeroAndAListUsesItsFirstFive) {
    test::RunInChildProcess([] {
        testsupport::TestTempDir dir("rewind");
        RewindSetup s;
        s.objects = 7;
        s.stop = 5.0f;
        Rig rig(dir.Path(), s);
        ASSERT_TRUE(rig.sb.Start());
        rig.sb.Send(rig.rewind, kMsg_Activate);
        // 2.5 s lies past the 0.5 s delay and the 1 s slow-down, and well inside the 5 s hold, so
        // the time scale has to read 0 in each slot.
        for (int i = 0; i < 25; ++i) rig.sb.Step(kDt);  // in the hold
        FXTimeRewinder* r = rig.Logic();
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->Count(), 5u);
        for (uint32_t i = 0; i < 5; ++i) {
            ASSERT_NE(r->Slot(i), kInvalidGameObjHandle) << i;
            EXPECT_NE(r->Slot(i), rig.sb.Handle(rig.sb.Find("Mist" + std::to_string(i))));  // a copy
            EXPECT_FLOAT_EQ(gpAPIGameObj->GetTimeScale(r->Slot(i), nullptr), 0.0f) << i;
        }
    });
}

TEST(FXTimeRewinderSandbox, Message18KillsTheCopiesAndTakesTheObjects) {
    test::RunInChildProcess([] {
        testsupport::TestTempDir dir("rewind");
        RewindSetup s;
        s.objects = 2;
        Rig rig(dir.Path(), s);
        ASSERT_TRUE(rig.sb.Start());
        rig.sb.Step(kDt);
        FXTimeRewinder* r = rig.Logic();
        ASSERT_NE(r, nullptr);
        // Read before the message, because it overwrites the slots and the old copies could not be
        // found afterwards.
        const GameObjHandle copies[2] = {r->Slot(0), r->Slot(1)};
        rig.sb.Send(rig.rewind, 18);
        for (const GameObjHandle c : copies) EXPECT_TRUE(gpAPIGameObj->IsKilled(c, nullptr));
        EXPECT_EQ(r->Slot(0), rig.sb.Handle(rig.sb.Find("Mist0")));  // the objects themselves
        EXPECT_EQ(r->Slot(1), rig.sb.Handle(rig.sb.Find("Mist1")));
        // One more update shows that the objects now in the slots outlive the killing of the
        // copies.
        rig.sb.Step(kDt);
        EXPECT_FALSE(gpAPIGameObj->IsKilled(r->Slot(0), nullptr));
    });
}

}  // namespace fxrewind_tests
