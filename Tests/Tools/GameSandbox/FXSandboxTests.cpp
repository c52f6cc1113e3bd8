// The effect objects in the logic sandbox: the FX emitter's cycle, messages and actions; the FX
// manager's action table (one row per action CRC) and its looping cues; the FX 3D object's
// fades; the zone spawner's picks, ring, limit, activation distance and shapes.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "BaseUtils/BUCrc.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "Engine/GameObj/GOEmitterTypes.h"
#include "GameAssets/GameLogic/Common/FX/FX3dObj.h"
#include "GameAssets/GameLogic/Common/FX/FXEmitter.h"
#include "GameAssets/GameLogic/Common/FX/FXManager.h"
#include "GameAssets/GameLogic/Common/FX/FXSimpleInZoneSpawner.h"
#include "GameAssets/GameLogic/Common/Manager/UniverseManager.h"
#include "GameAssets/GameLogic/Common/PC/PlayerData.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "GameAssets/GameLogic/Main/Util/FXUtil.h"
#include "Support/ChildProcess.h"
#include "Support/TestTempDir.h"
#include "Tools/Lib/GameObjFixtures/ParamBlockBuilder.h"
#include "Tools/Lib/GameSandbox/LogicSandbox.h"

namespace fxsandbox_tests {

using sandbox::Call;
using sandbox::LogicSandbox;
using sandbox::Value;

constexpr float kDt = 1.0f / 30.0f;
constexpr uint32_t kNone = 0xFFFFFFFFu;

uint32_t Bits(float f) {
    uint32_t w;
    std::memcpy(&w, &f, 4);
    return w;
}

// The fx lines of the trace (without the frame prefix the sandbox adds).
std::vector<std::string> FxLines(const LogicSandbox& sb, const std::string& what = "") {
    std::vector<std::string> out;
    for (const std::string& l : sb.Trace()) {
        const size_t at = l.find("[fx] ");
        if (at == std::string::npos || l.find(what) == std::string::npos) continue;
        out.push_back(l.substr(at + 5));
    }
    return out;
}

size_t Count(const LogicSandbox& sb, const std::string& text) {
    size_t n = 0;
    for (const std::string& l : sb.Trace()) n += l.find(text) != std::string::npos;
    return n;
}

// The word of an emitter line after "emitter <name> ": start, emit, wait, die or off.
std::vector<std::string> Phases(const LogicSandbox& sb) {
    std::vector<std::string> out;
    for (const std::string& l : FxLines(sb, " emitter ")) {
        const size_t a = l.find(" emitter ");
        const size_t b = l.find(' ', a + 9);
        const size_t c = l.find(' ', b + 1);
        out.push_back(l.substr(b + 1, c - b - 1));
    }
    return out;
}

// Sends kMsg_DoAction with the record {0, action, 0, words...} (padded) from `sender`.
int32_t SendAction(LogicSandbox& sb, sandbox::Obj to, uint32_t action, std::vector<uint32_t> words,
                   uint32_t sender = kNone, std::vector<uint32_t>* keep = nullptr) {
    static std::vector<uint32_t> sRecord;
    std::vector<uint32_t>& record = keep != nullptr ? *keep : sRecord;
    record = {0, action, 0};
    record.insert(record.end(), words.begin(), words.end());
    record.resize(FXManager::kTrustedRecordBytes / 4 + 8, 0);
    DoActionData data;
    std::memset(&data, 0, sizeof data);
    data.hSender = sender;
    data.pAction = record.data();
    std::vector<uint8_t> bytes(sizeof data);
    std::memcpy(bytes.data(), &data, sizeof data);
    return sb.Send(to, kMsg_DoAction, bytes);
}

// ---- FX emitter ------------------------------------------------------------------------------

struct EmitterSetup {
    float emitMin = 1.0f, emitMax = 1.0f, startMin = 0.0f, startMax = 0.0f, dieTime = 0.5f;
    bool repeat = false;
    float waitMin = 0.5f, waitMax = 0.5f;
    uint32_t maxCycles = 0;
    bool destroyOnReset = false;
    uint32_t startZone = kNone;
    float rotation[3] = {0, 0, 0};
};

std::vector<uint8_t> EmitterParams(const EmitterSetup& s) {
    tools::ParamBlockBuilder b(FXEmitterArgs::kSize);
    b.F32(FXEmitterArgs::kOffEmitMax, s.emitMax);
    b.F32(FXEmitterArgs::kOffEmitMin, s.emitMin);
    b.F32(FXEmitterArgs::kOffStartDelayMin, s.startMin);
    b.F32(FXEmitterArgs::kOffStartDelayMax, s.startMax);
    b.F32(FXEmitterArgs::kOffDieTime, s.dieTime);
    b.U32(FXEmitterArgs::kOffRepeat, s.repeat ? 1 : 0);
    b.F32(FXEmitterArgs::kOffWaitMin, s.waitMin);
    b.F32(FXEmitterArgs::kOffWaitMax, s.waitMax);
    b.U32(FXEmitterArgs::kOffMaxCycles, s.maxCycles);
    b.U32(FXEmitterArgs::kOffCue, kNone);
    b.U32(FXEmitterArgs::kOffReference, kNone);
    b.U32(FXEmitterArgs::kOffStartZone, s.startZone);
    b.U32(FXEmitterArgs::kOffStopZone, kNone);
    b.U32(FXEmitterArgs::kOffDestroyOnReset, s.destroyOnReset ? 1 : 0);
    b.F32(FXEmitterArgs::kOffEmissionScale, 1.0f);
    for (int i = 0; i < 3; ++i) {
        b.F32(FXEmitterArgs::kOffRotationMin + 4 * i, s.rotation[i]);
        b.F32(FXEmitterArgs::kOffRotationMax + 4 * i, s.rotation[i]);
    }
    return b.Bytes();
}

struct EmitterCase {
    const char* name;
    EmitterSetup setup;
    uint32_t frames;
    std::function<void(LogicSandbox&, sandbox::Obj)> after;  // then frames more
    std::vector<std::string> phases;                           // the lines' words in order
};

TEST(FXEmitterSandbox, Cycles) {
    EmitterSetup forever;
    forever.dieTime = 0.0f;
    EmitterSetup three;
    three.repeat = true;
    three.maxCycles = 3;
    EmitterSetup once;
    once.emitMin = once.emitMax = 0.0f;
    EmitterSetup delayed = three;
    delayed.startMin = delayed.startMax = 0.2f;
    const EmitterCase cases[] = {
        {"die time 0 with repeat 0: emits, waits and emits forever", forever, 240, nullptr,
         {"emit", "wait", "emit", "wait", "emit", "wait", "emit", "wait", "emit", "wait", "emit"}},
        {"repeat 1, max cycles 3: three emissions, then dying and off", three, 150, nullptr,
         {"emit", "wait", "emit", "wait", "emit", "die", "off"}},
        {"a start delay: start, then the same cycles", delayed, 150, nullptr,
         {"start", "emit", "wait", "emit", "wait", "emit", "die", "off"}},
        {"emit time 0: one emission until stopped", once, 120,
         [](LogicSandbox& sb, sandbox::Obj o) { SendAction(sb, o, kAction_EmitterStop, {}); },
         {"emit", "die", "off"}},
        {"kMsg_Deactivate while emitting: dying at once", three, 10,
         [](LogicSandbox& sb, sandbox::Obj o) { sb.Send(o, kMsg_Deactivate); }, {"emit", "die", "off"}},
        {"kAction_EmitterStart while emitting restarts nothing", three, 10,
         [](LogicSandbox& sb, sandbox::Obj o) { SendAction(sb, o, kAction_EmitterStart, {}); },
         {"emit", "wait", "emit", "wait", "emit", "die", "off"}},
    };
    for (const EmitterCase& c : cases) {
        SCOPED_TRACE(c.name);
        test::RunInChildProcess([&c] {
            testsupport::TestTempDir dir("emitter");
            LogicSandbox sb(dir.Path());
            const sandbox::Obj o = sb.Spawn("FXEmitter", EmitterParams(c.setup), {.name = "ArenaFountain"});
            ASSERT_TRUE(sb.Start());
            for (uint32_t i = 0; i < c.frames; ++i) sb.Step(kDt);
            if (c.after) {
                c.after(sb, o);
                for (uint32_t i = 0; i < 150; ++i) sb.Step(kDt);
            }
            std::string lines;
            for (const std::string& l : FxLines(sb)) lines += l + "\n";
            // The forever case runs on past its table: only its first lines are compared.
            std::vector<std::string> got = Phases(sb);
            if (got.size() > c.phases.size() && c.setup.dieTime == 0.0f) got.resize(c.phases.size());
            EXPECT_EQ(got, c.phases) << lines;
        });
    }
}

}  // namespace fxsandbox_tests

namespace fxsandbox_tests {

// The emitter's parameter block as loaded (the engine message 18 path re-reads it).
uint8_t* LiveBlock(LogicSandbox& sb, sandbox::Obj o) {
    return static_cast<uint8_t*>(gpAPILogic->GetLogicInitArgs(sb.Handle(o), nullptr));
}

std::vector<std::string> FlagCalls(const LogicSandbox& sb) {
    std::vector<std::string> out;
    for (const Call& c : sb.Calls("")) {
        if (c.table == "APIEmitter" && (c.entry == "AddFlags" || c.entry == "RemoveFlags")) out.push_back(c.entry);
    }
    return out;
}

TEST(FXEmitterSandbox, PauseAskedBeforeTheCycleIsAppliedAfterPostInit) {
    test::RunInChildProcess([] {
        testsupport::TestTempDir dir("pause");
        LogicSandbox sb(dir.Path());
        EmitterSetup s;
        s.startZone = BUCRCGenerate("NoSuchZone");  // waits in phase 0
        const sandbox::Obj o = sb.Spawn("FXEmitter", EmitterParams(s), {.name = "ArenaFountain"});
        ASSERT_TRUE(sb.Start());
        sb.Step(kDt);
        EXPECT_TRUE(Phases(sb).empty());
        sb.Send(o, kMsg_Pause, {1});
        EXPECT_TRUE(FlagCalls(sb).empty()) << "phase 0 only notes the pause";
        // The block changes (no start zone any more): PostInit starts the cycle and pauses it.
        const uint32_t none = kNone;
        std::memcpy(LiveBlock(sb, o) + FXEmitterArgs::kOffStartZone, &none, 4);
        sb.ClearRecord();
        sb.Send(o, 18);
        EXPECT_EQ(Phases(sb), std::vector<std::string>{"emit"});
        const std::vector<std::string> flags = FlagCalls(sb);
        ASSERT_FALSE(flags.empty());
        EXPECT_EQ(flags.back(), "AddFlags") << "emission stopped after the cycle started";
        // The note is used once: the next emission runs.
        sb.ClearRecord();
        sb.Send(o, 18);
        ASSERT_FALSE(FlagCalls(sb).empty());
        EXPECT_EQ(FlagCalls(sb).back(), "RemoveFlags");
    });
}

TEST(FXEmitterSandbox, ResetDestroysCopiesAndRestartsLevelObjects) {
    struct Case {
        const char* name;
        const char* objectName;
        bool killed;
        size_t starts;
    };
    const Case cases[] = {
        {"a copy with destroy on reset is destroyed", "0xFFFFFFFF", true, 0},
        {"a level object with destroy on reset starts again", "ArenaFountain", false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::RunInChildProcess([&c] {
            testsupport::TestTempDir dir("reset");
            LogicSandbox sb(dir.Path());
            EmitterSetup s;
            s.destroyOnReset = true;
            const sandbox::Obj o = sb.Spawn("FXEmitter", EmitterParams(s), {.name = c.objectName});
            ASSERT_TRUE(sb.Start());
            sb.Step(kDt);
            const uint32_t h = sb.Handle(o);
            sb.ClearRecord();
            sb.Send(o, kMsg_LevelRespawned);
            sb.Step(kDt);
            EXPECT_EQ(gpAPIGameObj->IsKilled(h, nullptr), c.killed);
            EXPECT_EQ(FxLines(sb, " start ").size(), c.starts);
        });
    }
}

TEST(FXEmitterSandbox, ReferenceClipDistance) {
    struct Case {
        const char* name;
        float distance;
        bool clipped;
    };
    const Case cases[] = {
        {"20000 is beyond the range: unchanged", 20000.0f, false},
        {"0.0005 is below the range: unchanged", 0.0005f, false},
        {"50 clips farther emissions to 50 and fades at 45", 50.0f, true},
        {"not a number: unchanged", NAN, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::RunInChildProcess([&c] {
            testsupport::TestTempDir dir("clip");
            LogicSandbox sb(dir.Path());
            const sandbox::Obj o = sb.Spawn("FXEmitter", EmitterParams(EmitterSetup{}), {.name = "ArenaFountain", .type = 259});
            ASSERT_TRUE(sb.Start());
            ASSERT_NE(sb.Handle(o), kNone);
            sb.AnswerValue("APIEmitter.GetEmissionCount", Value::Int(2));
            std::vector<EmissionParams> sets;
            sb.Answer("APIEmitter.SetEmissionParams", [&sets](const Call& call) -> std::optional<Value> {
                if (call.values.size() > 3 && call.values[3].p != nullptr) sets.push_back(*static_cast<const EmissionParams*>(call.values[3].p));
                return std::nullopt;
            });
            FXSetRefObject r{};
            r.hObject = kNone;
            r.fClipDistance = c.distance;
            std::vector<uint8_t> bytes(sizeof r);
            std::memcpy(bytes.data(), &r, sizeof r);
            EXPECT_EQ(sb.Send(o, kMsg_FXParentInfo, bytes), 1);
            if (!c.clipped) {
                EXPECT_TRUE(sets.empty());
                return;
            }
            ASSERT_EQ(sets.size(), 2u);
            for (const EmissionParams& e : sets) {
                EXPECT_FLOAT_EQ(e.fFarDistance, 50.0f);
                EXPECT_FLOAT_EQ(e.fFarFade, 45.0f);
            }
        });
    }
}

TEST(FXEmitterSandbox, RandomRotationOnlyAtTheFirstEmission) {
    test::RunInChildProcess([] {
        testsupport::TestTempDir dir("rotate");
        LogicSandbox sb(dir.Path());
        EmitterSetup s;
        s.repeat = true;
        s.rotation[0] = 90.0f;  // about the own X axis
        const sandbox::Obj o = sb.Spawn("FXEmitter", EmitterParams(s), {.name = "ArenaFountain"});
        ASSERT_TRUE(sb.Start());
        sb.Step(kDt);
        BUVector3 up, at;
        gpAPIGameObj->GetPos(sb.Handle(o), nullptr, nullptr, &up, &at, nullptr);
        EXPECT_NEAR(std::fabs(up.z), 1.0f, 1e-4f) << "turned a quarter about X";
        // Emissions and restarts later turn it no further.
        for (int i = 0; i < 100; ++i) sb.Step(kDt);
        sb.Send(o, kMsg_FXStart);
        for (int i = 0; i < 60; ++i) sb.Step(kDt);
        EXPECT_GE(FxLines(sb, " emit ").size(), 3u);
        BUVector3 up2, at2;
        gpAPIGameObj->GetPos(sb.Handle(o), nullptr, nullptr, &up2, &at2, nullptr);
        EXPECT_NEAR(up2.x, up.x, 1e-4f);
        EXPECT_NEAR(up2.y, up.y, 1e-4f);
        EXPECT_NEAR(up2.z, up.z, 1e-4f);
    });
}

TEST(FXEmitterSandbox, RepeatOverridesStayInTheObject) {
    test::RunInChildProcess([] {
        testsupport::TestTempDir dir("repeat");
        LogicSandbox sb(dir.Path());
        const sandbox::Obj o = sb.Spawn("FXEmitter", EmitterParams(EmitterSetup{}), {.name = "ArenaFountain"});
        ASSERT_TRUE(sb.Start());
        std::vector<uint8_t> before(LiveBlock(sb, o), LiveBlock(sb, o) + FXEmitterArgs::kSize);
        FXEmitterRepeatData r{};
        r.cRepeat = 1;
        r.fWaitMin = r.fWaitMax = 0.5f;
        r.uiMaxCycles = 2;
        std::vector<uint8_t> bytes(sizeof r);
        std::memcpy(bytes.data(), &r, sizeof r);
        EXPECT_EQ(sb.Send(o, kMsg_EmitterSetRepeat, bytes), 1);
        for (int i = 0; i < 150; ++i) sb.Step(kDt);
        EXPECT_EQ(Phases(sb), (std::vector<std::string>{"emit", "wait", "emit", "die", "off"}));
        EXPECT_EQ(std::vector<uint8_t>(LiveBlock(sb, o), LiveBlock(sb, o) + FXEmitterArgs::kSize), before)
            << "level data is never written";
    });
}

}  // namespace fxsandbox_tests
