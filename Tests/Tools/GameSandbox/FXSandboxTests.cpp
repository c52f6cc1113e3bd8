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
#include "Engine/GameObj/GOEmitterField.h"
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
// The all-ones word stands for an absent CRC or handle, in parameter blocks and action records as
// well as in handle checks.
constexpr uint32_t kNone = 0xFFFFFFFFu;

// Copies the bits of a float into a word, since action records are lists of 32-bit words. For
// example, Bits(0.5f) is 0x3F000000, which a trace shows low byte first as 0000003f.
uint32_t Bits(float f) {
    uint32_t w;
    std::memcpy(&w, &f, 4);
    return w;
}

// The fx lines of the trace (without the frame prefix the sandbox adds).
std::vector<std::string> FxLines(const LogicSandbox& sb, const std::string& what = "") {
    std::vector<std::string> out;
    for (const std::string& l : sb.Trace()) {
        // The tag with its space is five characters long, so at + 5 drops the frame prefix and the
        // tag together.
        const size_t at = l.find("[fx] ");
        // The filter text is looked for in the whole line, and the default empty text matches any
        // line that has the tag.
        if (at == std::string::npos || l.find(what) == std::string::npos) continue;
        out.push_back(l.substr(at + 5));
    }
    return out;
}

// Unlike FxLines this looks at the full trace, including sent and posted messages. A line counts
// once even if the text occurs in it twice.
size_t Count(const LogicSandbox& sb, const std::string& text) {
    size_t n = 0;
    for (const std::string& l : sb.Trace()) n += l.find(text) != std::string::npos;
    return n;
}

// The word of an emitter line after "emitter <name> ": start, emit, wait, die or off.
std::vector<std::string> Phases(const LogicSandbox& sb) {
    std::vector<std::string> out;
    for (const std::string& l : FxLines(sb, " emitter ")) {
        // The marker " emitter " is nine characters long, so the search for b starts at the name
        // and finds the space after it. The word between b and c is the phase. If nothing follows
        // the word, c is npos and substr takes the rest of the line. Names with spaces would break
        // this.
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
    // The message carries only the record's address, so the words sit in static storage and remain
    // valid after the return until the next call without keep overwrites them. Pass keep to read
    // the record afterwards or to send the same one again.
    static std::vector<uint32_t> sRecord;
    std::vector<uint32_t>& record = keep != nullptr ? *keep : sRecord;
    // Three header words come before the caller's, so words[n] ends up as record[n + 3], at byte
    // 12 + 4n. The copy test below uses this when it reads record[6] for words[3].
    record = {0, action, 0};
    record.insert(record.end(), words.begin(), words.end());
    // Zero-fills to 32 bytes past kTrustedRecordBytes, so a reader that takes that many bytes from
    // the record stays inside the vector.
    record.resize(FXManager::kTrustedRecordBytes / 4 + 8, 0);
    DoActionData data;
    // Clears the padding as well as the fields, so the bytes copied into the message are all
    // defined.
    std::memset(&data, 0, sizeof data);
    data.hSender = sender;
    data.pAction = record.data();
    std::vector<uint8_t> bytes(sizeof data);
    std::memcpy(bytes.data(), &data, sizeof data);
    return sb.Send(to, kMsg_DoAction, bytes);
}

// ---- FX emitter ------------------------------------------------------------------------------

struct EmitterSetup {
    // The defaults give one second of emission with no start delay and half a second of dying.
    // Equal minimum and maximum values keep the cycle exact, which lets the tests compare whole
    // phase lists.
    float emitMin = 1.0f, emitMax = 1.0f, startMin = 0.0f, startMax = 0.0f, dieTime = 0.5f;
    bool repeat = false;
    float waitMin = 0.5f, waitMax = 0.5f;
    uint32_t maxCycles = 0;
    bool destroyOnReset = false;
    // kNone means that no start zone is asked for, so the cycle begins when the sandbox starts.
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
    // The cue, the reference and the stop zone are written as kNone so that an emitter in these
    // tests depends on no other object. Only the start zone can be chosen through the setup.
    b.U32(FXEmitterArgs::kOffCue, kNone);
    b.U32(FXEmitterArgs::kOffReference, kNone);
    b.U32(FXEmitterArgs::kOffStartZone, s.startZone);
    b.U32(FXEmitterArgs::kOffStopZone, kNone);
    b.U32(FXEmitterArgs::kOffDestroyOnReset, s.destroyOnReset ? 1 : 0);
    b.F32(FXEmitterArgs::kOffEmissionScale, 1.0f);
    // One float for each axis, four bytes apart, with the same angle as minimum and maximum: the
    // random rotation then has a single possible result.
    for (int i = 0; i < 3; ++i) {
        b.F32(FXEmitterArgs::kOffRotationMin + 4 * i, s.rotation[i]);
        b.F32(FXEmitterArgs::kOffRotationMax + 4 * i, s.rotation[i]);
    }
    return b.Bytes();
}

// A case runs its frames, then the optional hook, and if there is a hook a further 150 frames. The
// phase list covers the whole run, before and after the hook.
struct EmitterCase {
    const char* name;
    EmitterSetup setup;
    uint32_t frames;
    std::function<void(LogicSandbox&, sandbox::Obj)> after;  // then frames more
    std::vector<std::string> phases;                           // the lines' words in order
};

TEST(FXEmitterSandbox, Cycles) {
    EmitterSetup forever;
    // With a die time of 0 a cycle is 1 s of emission and 0.5 s of waiting. The sixth emission
    // begins at 7.5 s, inside the 240 frames or 8 s of the case, which gives the six emit and five
    // wait words of the table.
    forever.dieTime = 0.0f;
    EmitterSetup three;
    // Three emissions of 1 s, two waits of 0.5 s and 0.5 s of dying take 4.5 s, so 150 frames or 5
    // s reach the final off.
    three.repeat = true;
    three.maxCycles = 3;
    EmitterSetup once;
    once.emitMin = once.emitMax = 0.0f;
    // Copied only after the repeat fields of three are set. The 0.2 s delay moves the end to 4.7
    // s, still inside the 150 frames.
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
                // Five more seconds let the phase that the hook started run to its end, including
                // the 0.5 s of dying.
                for (uint32_t i = 0; i < 150; ++i) sb.Step(kDt);
            }
            // The joined lines are only the message shown when the comparison fails.
            std::string lines;
            for (const std::string& l : FxLines(sb)) lines += l + "\n";
            // The forever case runs on past its table: only its first lines are compared.
            std::vector<std::string> got = Phases(sb);
            // Only the case with die time 0 is trimmed. The other lists are compared at full
            // length, so one surplus phase fails them.
            if (got.size() > c.phases.size() && c.setup.dieTime == 0.0f) got.resize(c.phases.size());
            EXPECT_EQ(got, c.phases) << lines;
        });
    }
}

}  // namespace fxsandbox_tests

namespace fxsandbox_tests {

// The emitter's parameter block as loaded (the engine message 18 path re-reads it).
uint8_t* LiveBlock(LogicSandbox& sb, sandbox::Obj o) {
    // The pointer leads into the loaded block itself, not to a copy: what a test writes here is
    // what the object finds when message 18 makes it read the block again.
    return static_cast<uint8_t*>(gpAPILogic->GetLogicInitArgs(sb.Handle(o), nullptr));
}

std::vector<std::string> FlagCalls(const LogicSandbox& sb) {
    std::vector<std::string> out;
    // Takes the full call list and filters it by table and entry, which keeps the order between
    // AddFlags and RemoveFlags. Two separate queries by name would lose it, and the tests depend
    // on which call came last.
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
        // No object has this name, so the emitter waits for a zone that cannot be entered.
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
        // Drops the calls and lines made so far, so the checks below see only what the re-read
        // causes.
        sb.ClearRecord();
        sb.Send(o, 18);
        EXPECT_EQ(Phases(sb), std::vector<std::string>{"emit"});
        const std::vector<std::string> flags = FlagCalls(sb);
        ASSERT_FALSE(flags.empty());
        // The last flag call decides the outcome: starting the cycle may switch emission on first,
        // and the noted pause must come after that.
        EXPECT_EQ(flags.back(), "AddFlags") << "emission stopped after the cycle started";
        // The note is used once: the next emission runs.
        sb.ClearRecord();
        sb.Send(o, 18);
        ASSERT_FALSE(FlagCalls(sb).empty());
        // A second re-read goes through the same start, but the pause was used up by the first
        // one, so the sequence now ends with emission switched on.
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
    // Both rows have destroy on reset set, so the name is the only difference. An object named
    // 0xFFFFFFFF is treated as a copy and removed, while one with a name of its own belongs to the
    // level and starts again.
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
            // The handle is taken before the reset because the object may be gone afterwards, and
            // the kill check needs the old value.
            const uint32_t h = sb.Handle(o);
            // The start line from the first launch is dropped here, so starts counts restarts
            // only.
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
            // Two emissions are reported, so an accepted distance has to produce two parameter
            // writes, one for each.
            sb.AnswerValue("APIEmitter.GetEmissionCount", Value::Int(2));
            std::vector<EmissionParams> sets;
            // Stores a copy of the parameters passed in and gives no value of its own back. The
            // size and null checks skip calls that carry no parameter block.
            sb.Answer("APIEmitter.SetEmissionParams", [&sets](const Call& call) -> std::optional<Value> {
                if (call.values.size() > 3 && call.values[3].p != nullptr) sets.push_back(*static_cast<const EmissionParams*>(call.values[3].p));
                return std::nullopt;
            });
            FXSetRefObject r{};
            // No reference object is named, so the clip distance is the only thing in the message
            // that can have an effect.
            r.hObject = kNone;
            r.fClipDistance = c.distance;
            std::vector<uint8_t> bytes(sizeof r);
            std::memcpy(bytes.data(), &r, sizeof r);
            // The message is answered with 1 even when the distance is refused, so the refusal can
            // be seen only from the missing parameter writes.
            EXPECT_EQ(sb.Send(o, kMsg_FXParentInfo, bytes), 1);
            if (!c.clipped) {
                EXPECT_TRUE(sets.empty());
                // Leaves the lambda, not the test: the rows without clipping are finished here.
                return;
            }
            ASSERT_EQ(sets.size(), 2u);
            for (const EmissionParams& e : sets) {
                EXPECT_FLOAT_EQ(e.fFarDistance, 50.0f);
                // The fade begins at nine tenths of the clip distance, so 50 gives 45.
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
        // A quarter turn about X takes the up vector (0, 1, 0) to (0, 0, 1) or (0, 0, -1)
        // depending on the sense of rotation, hence the absolute value.
        EXPECT_NEAR(std::fabs(up.z), 1.0f, 1e-4f) << "turned a quarter about X";
        // Emissions and restarts later turn it no further.
        for (int i = 0; i < 100; ++i) sb.Step(kDt);
        sb.Send(o, kMsg_FXStart);
        for (int i = 0; i < 60; ++i) sb.Step(kDt);
        EXPECT_GE(FxLines(sb, " emit ").size(), 3u);
        BUVector3 up2, at2;
        gpAPIGameObj->GetPos(sb.Handle(o), nullptr, nullptr, &up2, &at2, nullptr);
        // One more quarter turn would bring the up vector back to the y axis, so comparing its
        // three components catches even a single extra rotation.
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
        // A byte copy of the block as loaded, taken before the message, for the comparison at the
        // end.
        std::vector<uint8_t> before(LiveBlock(sb, o), LiveBlock(sb, o) + FXEmitterArgs::kSize);
        // The block itself asks for no repeat, so the second emission and the end after two cycles
        // can come only from this message.
        FXEmitterRepeatData r{};
        r.cRepeat = 1;
        r.fWaitMin = r.fWaitMax = 0.5f;
        r.uiMaxCycles = 2;
        std::vector<uint8_t> bytes(sizeof r);
        std::memcpy(bytes.data(), &r, sizeof r);
        EXPECT_EQ(sb.Send(o, kMsg_EmitterSetRepeat, bytes), 1);
        // Two emissions of 1 s, one wait of 0.5 s and 0.5 s of dying take 3 s, well inside these
        // 150 frames.
        for (int i = 0; i < 150; ++i) sb.Step(kDt);
        EXPECT_EQ(Phases(sb), (std::vector<std::string>{"emit", "wait", "emit", "die", "off"}));
        EXPECT_EQ(std::vector<uint8_t>(LiveBlock(sb, o), LiveBlock(sb, o) + FXEmitterArgs::kSize), before)
            << "level data is never written";
    });
}

}  // namespace fxsandbox_tests

// ---- FX manager ------------------------------------------------------------------------------

namespace fxsandbox_tests {

// The manager "ArenaFX", a target "Target", the controlled hero "Hero" with its camera holder
// "Holder", a helper "Relay" named by each relay CRC and the sender "Trigger".
struct ManagerWorld {
    // Held by reference, so the sandbox must outlive this object; the tests declare it first.
    LogicSandbox& sb;
    sandbox::Obj manager, target, hero, holder, sender, relayA, relayB, relayC;
    // The order matters. Objects are spawned before Start, and handles are used only after it. The
    // hero is registered before its camera holder is set, because Hero(0) has to have an entry to
    // write to.
    explicit ManagerWorld(LogicSandbox& s) : sb(s) {
        manager = sb.Spawn("FXManager", {}, {.name = "ArenaFX"});
        target = sb.Spawn("SandboxEcho", {}, {.name = "Target"});
        hero = sb.Spawn("SandboxEcho", {}, {.name = "Hero"});
        holder = sb.Spawn("SandboxEcho", {}, {.name = "Holder"});
        sender = sb.Spawn("SandboxEcho", {}, {.name = "Trigger"});
        relayA = sb.Spawn("SandboxEcho", {}, {.name = "0x2F41D701"});
        relayB = sb.Spawn("SandboxEcho", {}, {.name = "0x0BC38637"});
        relayC = sb.Spawn("SandboxEcho", {}, {.name = "0x6645756D"});
        // EXPECT is used because the ASSERT macros return from the function, which does not
        // compile in a constructor.
        EXPECT_TRUE(sb.Start());
        PlayerData::RegisterHero(sb.Handle(hero), 0);
        UniverseManager::smuiControlledUniverse = 0;
        PlayerData::Hero(0)->hCameraHolder = sb.Handle(holder);
        // These members are static and not tied to one manager object, so the slots, the count and
        // the remembered records are cleared by hand to give each test the same start.
        for (uint32_t& h : FXManager::mhLoopingSounds) h = kNone;
        FXManager::muiSoundsCount = 0;
        FXManager::ForgetRecords();
    }
};

// The texts in expected must appear in the trace in the given order, and other lines may lie
// between them. The setup runs once the world exists and before the record is cleared.
struct ActionCase {
    const char* name;
    uint32_t action;
    std::vector<uint32_t> words;
    int32_t result;
    std::vector<std::string> expected;  // trace texts, in order
    std::function<void(LogicSandbox&, ManagerWorld&)> setup;
};

TEST(FXManagerSandbox, EveryActionOfTheTable) {
    const uint32_t target = BUCRCGenerate("Target");
    const uint32_t cue = BUCRCGenerate("DemoFxLoop");
    // Fixed answers for material, animation and bone lookups. Without them a row on materials
    // would have no valid index or handle to carry on to the play, stop or swap call.
    const auto answer3d = [](LogicSandbox& sb, ManagerWorld&) {
        sb.AnswerValue("API3dObj.FindMaterialIndexFromCRC", Value::Int(1));
        sb.AnswerValue("API3dObj.FindMaterialAnimHandleFromCRC", Value::Int(7));
        sb.AnswerValue("API3dObj.FindBoneIndexFromCRC", Value::Int(255));
    };
    // Three different numbers, so an expected call such as MaterialAnimPlay 3,2,9,1 shows that
    // environment, material and animation each arrive in their own argument.
    const auto answerEnv = [](LogicSandbox& sb, ManagerWorld&) {
        sb.AnswerValue("APIEnvironment.FindEnvironmentFromCRC", Value::Int(3));
        sb.AnswerValue("APIEnvironment.FindMaterialIndexFromCRC", Value::Int(2));
        sb.AnswerValue("APIEnvironment.FindMaterialAnimHandleFromCRC", Value::Int(9));
    };
    // The handle 0x4400 is 17408 in decimal, the number the expected StopHandle calls begin with.
    const auto answerCue = [](LogicSandbox& sb, ManagerWorld&) {
        sb.AnswerValue("APIResource.FindResourceFromCRC", Value::Int(0x1200));
        sb.AnswerValue("APIAudio.GetHandleAtObject", Value::Int(0x4400));
    };
    // The spawn block: target, template, no bone, not attached, no rotation, offset, then the
    // enable block's offset (8) and no frustum test; the nested block's word 28 enables it.
    std::vector<uint32_t> spawn = {target, target, kNone, 0, 0, 0, 0, 0, Bits(1.0f), 0, 0, 8, 0, 0, 0, 0, 0, 0, 0, 0, 1};
    // The emitter block: parent flag, the target, a bone, a word, the emitter, a word, no
    // ground snap, an offset, the enable block's offset (8 bytes on, at byte 60).
    std::vector<uint32_t> emitter = {0, target, kNone, 0, target, 0, 0, 0, 0, 0, 8, 0, 0, 0, 0, 0, 0, 0, 0, 1};
    // Some expected texts are derived from the row's words. The camera shake's
    // 03000000010000000000003f05000000 is 3, 1, 0.5 and 5 with the low byte first. The looping
    // stop sends 0x103 but expects 3, so the higher bits must not reach StopHandle. The geometry
    // lookup prints 0x1234 as 4660.
    const ActionCase cases[] = {
        {"kAction_SpawnObject copies the template onto the target", kAction_SpawnObject, spawn, 1,
         {"post q-1 kMsg_Activate", "fxmanager kAction_SpawnObject -> spawned crc:41C32ACA"}, nullptr},
        {"kAction_ActivateEmitterOnObject posts the request to the manager", kAction_ActivateEmitterOnObject, emitter, 1,
         {"kMsg_FXRequestAtObject", "fxmanager kAction_ActivateEmitterOnObject -> spawned"}, answer3d},
        {"kAction_PlaySoundCue plays the cue at the object", kAction_PlaySoundCue, {0, 0, kNone, cue, kNone, 0, target}, 1,
         {"call GLAPIAudio.PlayCueEx", "fxmanager kAction_PlaySoundCue -> played (0 looping)"}, answerCue},
        {"kAction_PlayLoopingSoundCue plays and remembers", kAction_PlayLoopingSoundCue, {0, 0, kNone, cue, kNone, 0, target}, 1,
         {"call GLAPIAudio.PlayCueEx", "-> played (1 looping)"}, answerCue},
        {"kAction_StopSoundCue stops the object's cue", kAction_StopSoundCue, {target, cue, 3}, 1,
         {"call GLAPIAudio.GetHandleAtObject", "call GLAPIAudio.StopHandle 17408,3", "-> stopped 1"}, answerCue},
        {"kAction_StopLoopingSoundCue stops and purges", kAction_StopLoopingSoundCue, {target, cue, 0x103}, 1,
         {"call GLAPIAudio.StopHandle 17408,3", "-> stopped 1"}, answerCue},
        {"kAction_PlayObjectMaterialAnim plays the material's animation", kAction_PlayObjectMaterialAnim,
         {1, target, 1, 2, kNone, kNone, 0, kNone}, 1, {"call GLAPI3dObj.MaterialAnimPlay", "-> done"}, answer3d},
        {"kAction_StopObjectMaterialAnim stops it on the sender", kAction_StopObjectMaterialAnim, {1, kNone}, 1,
         {"call GLAPI3dObj.MaterialAnimStop"}, answer3d},
        {"kAction_SwapObjectMaterial swaps two materials", kAction_SwapObjectMaterial, {1, target, 2}, 1,
         {"call GLAPI3dObj.MaterialSwap", "-> swapped 1 1 on"}, answer3d},
        {"kAction_SwapEnvironmentMaterial swaps an environment's materials", kAction_SwapEnvironmentMaterial, {1, 2, 3}, 1,
         {"call GLAPIEnvironment.MaterialSwap 3,2,2"}, answerEnv},
        {"kAction_EnvironmentMaterialAnim 1 plays looping", kAction_EnvironmentMaterialAnim, {1, 3, 2, 4}, 1,
         {"call GLAPIEnvironment.MaterialAnimPlay 3,2,9,1"}, answerEnv},
        {"kAction_EnvironmentMaterialAnim 2 pauses", kAction_EnvironmentMaterialAnim, {2, 3, 2, 4}, 1,
         {"call GLAPIEnvironment.MaterialAnimPause 3,2,1"}, answerEnv},
        {"kAction_SetObjectActive 0 deactivates and tells", kAction_SetObjectActive, {0, target}, 1,
         {"send kMsg_Deactivate -> Target"}, nullptr},
        {"kAction_SetEmitterEnabled on a plain object deactivates it", kAction_SetEmitterEnabled, {1, target}, 1,
         {"fxmanager kAction_SetEmitterEnabled -> done"}, nullptr},
        {"kAction_DeactivateOrKill without the kill flag deactivates and tells", kAction_DeactivateOrKill, {target, 0}, 1,
         {"send kMsg_Deactivate -> Target"}, nullptr},
        {"kAction_ReplaceWithCopy mode 0 swaps the copy's materials", kAction_ReplaceWithCopy, {1, 2, target, 0, 0, 0}, 1,
         {"call GLAPI3dObj.MaterialSwap", "-> spawned crc:41C32ACA"}, answer3d},
        {"kAction_KillParentedObjects looks up the geometry", kAction_KillParentedObjects, {kNone, target, 0x1234, 0}, 1,
         {"call GLAPIResource.FindResourceFromCRC 3,4660"}, nullptr},
        {"kAction_QueueVO hands the line to the voice-over manager", kAction_QueueVO, {cue, 255, target, kNone, Bits(1.0f)}, 1,
         {"call GLAPIAudio.IsCueResourceEmpty", "-> queued for"}, answerCue},
        {"kAction_CameraShake posts the shake to the holder", kAction_CameraShake, {3, 1, Bits(0.5f), 5, 0, 0}, 1,
         {"kMsg_CameraShake -> Holder 03000000010000000000003f05000000"}, nullptr},
        {"kAction_CustomCameraShake sets the animation, then posts type 9", kAction_CustomCameraShake, {2, 0x77, 4}, 1,
         {"send kMsg_HolderSetShakeAnim9 -> Holder", "kMsg_CameraShake -> Holder 090000000200000000000000"}, nullptr},
        {"kAction_CameraShakeByDistance posts the scaled shake", kAction_CameraShakeByDistance,
         {kNone, target, Bits(2.0f), Bits(10.0f), Bits(0.5f), 1, 2, Bits(1.0f), 3}, 1, {"kMsg_CameraShakeByDistance -> Holder"}, nullptr},
        {"kAction_TimeScale posts the request", kAction_TimeScale, {0, 3, Bits(0.5f), Bits(0.5f), 3}, 1,
         {"kMsg_TimeScaleStart", "-> scale 0.500 flags 32"}, nullptr},
        {"kAction_WebBreakAtBone tells the hero", kAction_WebBreakAtBone, {0x55}, 1, {"send kMsg_WebBreak -> Hero"}, answer3d},
        {"kAction_FireRelayTriggerA", kAction_FireRelayTriggerA, {}, 1, {"send kMsg_RelayTrigger -> 0x2F41D701"}, nullptr},
        {"kAction_FireRelayTriggerB", kAction_FireRelayTriggerB, {}, 1, {"send kMsg_RelayTrigger -> 0x0BC38637"}, nullptr},
        {"kAction_FireRelayTriggerC", kAction_FireRelayTriggerC, {}, 1, {"send kMsg_RelayTrigger -> 0x6645756D"}, nullptr},
        {"radial blur A reads the lens only", FXManager::kActionRadialBlurA, {Bits(1.0f), 1, 0}, 1, {"-> done"}, nullptr},
        {"radial blur B reads the lens only", FXManager::kActionRadialBlurB, {Bits(1.0f), 1, 0}, 1, {"-> done"}, nullptr},
        {"0x0FC194E1 looks the object up only", FXManager::kActionLookUp, {0, 0, 0, 0, target}, 1, {"-> done"}, nullptr},
        {"0xA0F409F5 has no effect", FXManager::kActionNoEffectA, {}, 1, {"-> done"}, nullptr},
        {"0x74ECD746 has no effect", FXManager::kActionNoEffectB, {}, 1, {"-> done"}, nullptr},
        {"0x7CF4A6A1 has no effect", FXManager::kActionNoEffectC, {}, 1, {"-> done"}, nullptr},
        {"an unknown CRC answers 0", 0x12345678u, {}, 0, {"fxmanager 0x12345678 -> 0"}, nullptr},
        {"the generic activate is not the manager's", kAction_Activate, {}, 0, {"-> 0"}, nullptr},
    };
    // Every action of the table has a row.
    for (uint32_t action : FXManager::kActions) {
        // An action added to kActions without a row fails here, and the message prints its CRC in
        // hex. The opposite is not checked, since the last rows use CRCs on purpose that the
        // manager must answer with 0.
        bool found = false;
        for (const ActionCase& c : cases) found = found || c.action == action;
        EXPECT_TRUE(found) << std::hex << action;
    }
    for (const ActionCase& c : cases) {
        SCOPED_TRACE(c.name);
        test::RunInChildProcess([&c] {
            testsupport::TestTempDir dir("fxmanager");
            LogicSandbox sb(dir.Path());
            ManagerWorld w(sb);
            if (c.setup) c.setup(sb, w);
            // Removes what starting the world and the row's setup have traced, so an expected text
            // cannot match a line from before the action.
            sb.ClearRecord();
            EXPECT_EQ(SendAction(sb, w.manager, c.action, c.words, sb.Handle(w.sender)), c.result);
            // Some actions post their message instead of sending it, and one frame gives the queue
            // time to deliver it into the trace.
            sb.Step(kDt);
            const std::string trace = sb.TraceText();
            size_t from = 0;
            for (const std::string& e : c.expected) {
                const size_t at = trace.find(e, from);
                EXPECT_NE(at, std::string::npos) << "missing in order: " << e << "\n" << trace;
                // The search goes on from where the last text was found, not from behind it, so
                // two texts may overlap on one line. After a missing text the position stays put,
                // and the remaining ones are still checked.
                if (at != std::string::npos) from = at;
            }
        });
    }
}

}  // namespace fxsandbox_tests

namespace fxsandbox_tests {

TEST(FXManagerSandbox, LoopingCues) {
    test::RunInChildProcess([] {
        testsupport::TestTempDir dir("loops");
        LogicSandbox sb(dir.Path());
        ManagerWorld w(sb);
        // Each play gets a new handle, from 0x100 upwards, so the slots can be told apart when
        // some of them are freed later.
        uint32_t next = 0x100;
        sb.Answer("APIAudio.PlayCueEx", [&next](const Call&) -> std::optional<Value> { return Value::Int(next++); });
        sb.AnswerValue("APIResource.FindResourceFromCRC", Value::Int(0x1200));
        const std::vector<uint32_t> words = {0, 0, kNone, BUCRCGenerate("DemoFxLoop"), kNone, 0, BUCRCGenerate("Target")};
        // The eleventh request finds the ten slots taken. It is still answered with 1, but no cue
        // is played and the trace notes the ten that are held.
        for (int i = 0; i < 11; ++i) EXPECT_EQ(SendAction(sb, w.manager, kAction_PlayLoopingSoundCue, words, sb.Handle(w.sender)), 1);
        EXPECT_EQ(sb.Calls("APIAudio.PlayCueEx").size(), 10u);
        EXPECT_EQ(FXManager::muiSoundsCount, 10u);
        EXPECT_EQ(FxLines(sb, "-> held 10").size(), 1u);
        // Two have finished: a checkpoint frees their slots.
        sb.Answer("APIAudio.GetHandleState", [](const Call& c) -> std::optional<Value> {
            // State 0 stands for a cue that has ended and 1 for one still playing. Two of the ten
            // have ended, so the checkpoint must leave eight.
            return Value::Int(c.values[0].i == 0x102 || c.values[0].i == 0x105 ? 0 : 1);
        });
        sb.Send(w.manager, kMsg_CheckpointReachedBroadcast);
        EXPECT_EQ(FXManager::muiSoundsCount, 8u);
        // Only the first muiSoundsCount slots are looked at. The handles still playing have to be
        // moved together, because entries past the count are not in use.
        for (uint32_t i = 0; i < FXManager::muiSoundsCount; ++i) {
            EXPECT_NE(FXManager::mhLoopingSounds[i], 0x102u);
            EXPECT_NE(FXManager::mhLoopingSounds[i], 0x105u);
        }
        // A stop of the looping kind purges as well; the game reset stops every one left.
        sb.Answer("APIAudio.GetHandleState", [](const Call& c) -> std::optional<Value> {
            // This answer takes the place of the one before. Handle 0x100 has now ended as well,
            // so the purge that comes with the stop action brings eight down to seven.
            return Value::Int(c.values[0].i == 0x100 ? 0 : 1);
        });
        SendAction(sb, w.manager, kAction_StopLoopingSoundCue, {BUCRCGenerate("Target"), BUCRCGenerate("DemoFxLoop"), 0},
                   sb.Handle(w.sender));
        EXPECT_EQ(FXManager::muiSoundsCount, 7u);
        // The stop action may have called StopHandle itself, so the record is cleared before the
        // calls made by the reset are counted.
        sb.ClearRecord();
        EXPECT_EQ(sb.Send(w.manager, kMsg_RespawnReset), 1);
        EXPECT_EQ(sb.Calls("APIAudio.StopHandle").size(), 7u);
        for (const Call& c : sb.Calls("APIAudio.StopHandle")) EXPECT_EQ(c.values[1].i, 0);
        EXPECT_EQ(FXManager::muiSoundsCount, 0u);
        // The message was sent under the name kMsg_RespawnReset, but the manager's trace line
        // calls it kMsg_GameReset.
        EXPECT_EQ(FxLines(sb, "fxmanager kMsg_GameReset -> stopped 7").size(), 1u);
    });
}

TEST(FXManagerSandbox, QueuedLineKeepsItsFirstSpeaker) {
    test::RunInChildProcess([] {
        testsupport::TestTempDir dir("vo");
        LogicSandbox sb(dir.Path());
        ManagerWorld w(sb);
        // Spawned after the world has started the sandbox, so this object joins a running one.
        const sandbox::Obj b = sb.Spawn("SandboxEcho", {}, {.name = "TriggerB"});
        sb.AnswerValue("APIResource.FindResourceFromCRC", Value::Int(0x1200));
        // The manager remembers the speaker by the record's address, so the test owns the record
        // and sends the very same one twice.
        std::vector<uint32_t> record;
        // The third word, which names the speaker, is kNone, so the sender is used. That is what
        // makes the second trigger a possible wrong answer.
        const std::vector<uint32_t> words = {BUCRCGenerate("DemoLineHello"), 255, kNone, kNone, Bits(1.0f)};
        SendAction(sb, w.manager, kAction_QueueVO, words, sb.Handle(w.sender), &record);
        const std::vector<uint32_t> level = record;
        // The same record fired by B: the line still comes from the first sender.
        DoActionData data{};
        // The message is put together by hand here because SendAction would fill the record again,
        // which would spoil the comparison of its words.
        data.hSender = sb.Handle(b);
        data.pAction = record.data();
        std::vector<uint8_t> bytes(sizeof data);
        std::memcpy(bytes.data(), &data, sizeof data);
        sb.Send(w.manager, kMsg_DoAction, bytes);
        const std::vector<std::string> lines = FxLines(sb, "kAction_QueueVO");
        ASSERT_EQ(lines.size(), 2u);
        EXPECT_NE(lines[0].find("queued for crc:"), std::string::npos);
        // The comparison starts at the word queued, so differences earlier in the two lines do not
        // matter while the speaker and the line must be equal.
        EXPECT_EQ(lines[0].substr(lines[0].find("queued")), lines[1].substr(lines[1].find("queued")));
        // Entry 0 for this record holds the name CRC of the first sender, not its handle.
        EXPECT_EQ(FXManager::Remembered(record.data(), 0), BUCRCGenerate("Trigger"));
        EXPECT_EQ(record, level) << "level data is never written";
    });
}

TEST(FXManagerSandbox, EdgeCases) {
    struct Case {
        const char* name;
        std::function<void(LogicSandbox&, ManagerWorld&)> run;
    };
    const uint32_t target = BUCRCGenerate("Target");
    const Case cases[] = {
        {"replace with copy, mode 3: copies and swaps but touches no material",
         [target](LogicSandbox& sb, ManagerWorld& w) {
             sb.AnswerValue("API3dObj.FindMaterialIndexFromCRC", Value::Int(1));
             // The record is kept so that its address can be used below to ask the manager what it
             // remembers.
             std::vector<uint32_t> record;
             // The fifth word is the mode, here 3 instead of the 0 used in the table's row. The
             // fourth, 0, is the place for a copy handle and lies at record[6].
             SendAction(sb, w.manager, kAction_ReplaceWithCopy, {1, 2, target, 0, 3, 0}, sb.Handle(w.sender), &record);
             EXPECT_TRUE(sb.Calls("API3dObj.MaterialSwap").empty());
             EXPECT_TRUE(sb.Calls("API3dObj.MaterialAnimPlay").empty());
             EXPECT_FALSE(gpAPIGameObj->IsActive(sb.Handle(w.target), nullptr));
             // Entry 1 for this record is the handle of the copy, which must be active and
             // parented to the original while the original is switched off.
             const uint32_t copy = FXManager::Remembered(record.data(), 1);
             ASSERT_NE(copy, kNone);
             EXPECT_TRUE(gpAPIGameObj->IsActive(copy, nullptr));
             EXPECT_EQ(gpAPIGameObj->GetParent(copy, nullptr), sb.Handle(w.target));
             EXPECT_EQ(record[6], 0u) << "the copy handle is kept in the manager, not in the record";
         }},
        {"time scale 0 asks for 0.0001",
         [](LogicSandbox& sb, ManagerWorld& w) {
             SendAction(sb, w.manager, kAction_TimeScale, {0, 0, Bits(0.0f), Bits(1.0f), 0}, sb.Handle(w.sender));
             EXPECT_EQ(FxLines(sb, "-> scale 0.000 flags 32").size(), 1u);
             EXPECT_NE(sb.TraceText().find("kMsg_TimeScaleStart"), std::string::npos);
             // 0.0001 has the bits 0x38D1B717, which the trace prints low byte first. The fx line
             // is rounded to three decimals and still shows 0.000, so only these bytes reveal the
             // replaced value.
             EXPECT_NE(sb.TraceText().find("17b7d138"), std::string::npos) << "0.0001 in the record";
         }},
        {"time scale 0.5 with replace-only: flags 40",
         [](LogicSandbox& sb, ManagerWorld& w) {
             SendAction(sb, w.manager, kAction_TimeScale, {1, 3, Bits(0.5f), Bits(1.0f), 3}, sb.Handle(w.sender));
             // The first word asks for replace-only. It adds 8 to the usual 32, but only for a
             // slowdown: the next case sends 1.5 with the same word and expects plain 32.
             EXPECT_EQ(FxLines(sb, "-> scale 0.500 flags 40").size(), 1u);
         }},
        {"time scale 1.5 with replace-only: flags 32",
         [](LogicSandbox& sb, ManagerWorld& w) {
             SendAction(sb, w.manager, kAction_TimeScale, {1, 3, Bits(1.5f), Bits(1.0f), 3}, sb.Handle(w.sender));
             EXPECT_EQ(FxLines(sb, "-> scale 1.500 flags 32").size(), 1u);
         }},
        {"spawn with enable word 0: nothing spawned, no frustum test",
         [target](LogicSandbox& sb, ManagerWorld& w) {
             // The frustum test is asked for by the 1 behind the offset 8, but the last word, the
             // enable word, is 0. It has to be looked at first, so that a disabled spawn costs no
             // camera query.
             std::vector<uint32_t> spawn = {target, target, kNone, 0, 0, 0, 0, 0, 0, 0, 0, 8, 1, 0, 0, 0, 0, 0, 0, 0, 0};
             EXPECT_EQ(SendAction(sb, w.manager, kAction_SpawnObject, spawn, sb.Handle(w.sender)), 1);
             EXPECT_TRUE(FxLines(sb, "spawned").empty());
             EXPECT_TRUE(sb.Calls("APICamera.GetFrustum").empty());
             EXPECT_EQ(sb.TraceText().find("call GLAPICamera"), std::string::npos);
         }},
        {"spawn whose enable block lies outside the record: refused",
         [target](LogicSandbox& sb, ManagerWorld& w) {
             // The offset 0xFFF0 is 65520 bytes, far beyond the record. The enable block must not
             // be read from there; the action is still answered with 1, but nothing is spawned.
             std::vector<uint32_t> spawn = {target, target, kNone, 0, 0, 0, 0, 0, 0, 0, 0, 0xFFF0, 0};
             EXPECT_EQ(SendAction(sb, w.manager, kAction_SpawnObject, spawn, sb.Handle(w.sender)), 1);
             EXPECT_TRUE(FxLines(sb, "spawned").empty());
         }},
        {"spawn on a target that is not there: -1",
         [target](LogicSandbox& sb, ManagerWorld& w) {
             std::vector<uint32_t> spawn = {0x0BADF00D, target, kNone, 0, 0, 0, 0, 0, 0, 0, 0, 8, 0, 0, 0, 0, 0, 0, 0, 0, 1};
             // A missing target is reported as -1, while a spawn that is disabled or refused gives
             // 1.
             EXPECT_EQ(SendAction(sb, w.manager, kAction_SpawnObject, spawn, sb.Handle(w.sender)), -1);
         }},
        {"emitter on an object without an emitter CRC: 0",
         [target](LogicSandbox& sb, ManagerWorld& w) {
             // The same record as in the table's row, except that the fifth word, the emitter to
             // start, is kNone.
             std::vector<uint32_t> words = {0, target, kNone, 0, kNone, 0, 0, 0, 0, 0, 8, 0, 0, 0, 0, 0, 0, 0, 0, 1};
             EXPECT_EQ(SendAction(sb, w.manager, kAction_ActivateEmitterOnObject, words, sb.Handle(w.sender)), 0);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::RunInChildProcess([&c] {
            testsupport::TestTempDir dir("fxedge");
            LogicSandbox sb(dir.Path());
            ManagerWorld w(sb);
            // The lines and calls from starting the world go first, so that checks for an empty
            // call list concern the action alone.
            sb.ClearRecord();
            c.run(sb, w);
        });
    }
}

TEST(FXManagerSandbox, EmitterEnabledOnAnInactiveEmitter) {
    struct Case {
        const char* name;
        // The first word of the action means disable, so 1 pauses and 0 activates, the reverse of
        // what the action's name suggests.
        uint32_t disable;
        bool active;
        size_t activates;
    };
    const Case cases[] = {
        {"flag 1 on an inactive emitter does nothing", 1, false, 0},
        {"flag 0 on an inactive emitter activates it", 0, false, 1},
        {"flag 1 on an active emitter pauses it", 1, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::RunInChildProcess([&c] {
            testsupport::TestTempDir dir("enabled");
            LogicSandbox sb(dir.Path());
            // Spawned before the world, because the world's constructor starts the sandbox.
            const sandbox::Obj e = sb.Spawn("SandboxEcho", {}, {.name = "Fountain", .type = 259});
            ManagerWorld w(sb);
            // The activity is forced through the API before the record is cleared, so this call
            // does not show up in the counts.
            gpAPIGameObj->Activate(sb.Handle(e), nullptr, c.active ? 1 : 0);
            sb.ClearRecord();
            SendAction(sb, w.manager, kAction_SetEmitterEnabled, {c.disable, BUCRCGenerate("Fountain")}, sb.Handle(w.sender));
            EXPECT_EQ(Count(sb, "send kMsg_Activate -> Fountain"), c.activates);
            EXPECT_EQ(Count(sb, "send kMsg_Pause -> Fountain"), c.active ? 1u : 0u);
            // The activity must be the same as at the start in each row. For an inactive emitter
            // the manager only sends kMsg_Activate, and the echo object used here does not act on
            // it.
            EXPECT_EQ(gpAPIGameObj->IsActive(sb.Handle(e), nullptr), c.active);
        });
    }
}

}  // namespace fxsandbox_tests

// ---- FX 3D object ----------------------------------------------------------------------------

namespace fxsandbox_tests {

// Times are in seconds and may be 0: no fade-in goes straight to full visibility, and a full time
// of 0 lasts until the object is deactivated.
std::vector<uint8_t> Fx3dParams(float fadeIn, float full, float fadeOut, bool leaveOnReset, uint32_t animation = kNone) {
    tools::ParamBlockBuilder b(FX3dObj::kBlockSize);
    b.F32(FX3dObj::kOffFadeIn, fadeIn);
    b.F32(FX3dObj::kOffFull, full);
    b.F32(FX3dObj::kOffFadeOut, fadeOut);
    b.U32(FX3dObj::kOffAnimation, animation);
    b.U32(FX3dObj::kOffLeaveOnReset, leaveOnReset ? 1 : 0);
    return b.Bytes();
}

// The fx3d lines' state words.
std::vector<std::string> Fx3dStates(const LogicSandbox& sb) {
    std::vector<std::string> out;
    // The state is the last word of the line, so the text after the last space is taken.
    for (const std::string& l : FxLines(sb, " fx3d ")) out.push_back(l.substr(l.rfind(' ') + 1));
    return out;
}

float LastOpacity(const LogicSandbox& sb) {
    const std::vector<Call> calls = sb.Calls("API3dObj.SetObjectOpacity");
    // Without a call the result is -1, a value no opacity has, so a check for 0 cannot pass
    // because nothing was set.
    return calls.empty() ? -1.0f : float(calls.back().values[2].f);
}

// The object name decides whether the case is about a level object or, with 0xFFFFFFFF, about a
// copy.
struct Fx3dCase {
    const char* name;
    std::vector<uint8_t> params;
    const char* objectName;
    std::function<void(LogicSandbox&, sandbox::Obj)> run;
};

TEST(FX3dObjSandbox, Fades) {
    const Fx3dCase cases[] = {
        {"fade-in 0: straight to full visibility at opacity 1", Fx3dParams(0.0f, 1.0f, 1.0f, false), "GlassPaneFX",
         [](LogicSandbox& sb, sandbox::Obj) {
             sb.Step(kDt);
             EXPECT_EQ(Fx3dStates(sb), std::vector<std::string>{"FullVisibility"});
             EXPECT_FLOAT_EQ(LastOpacity(sb), 1.0f);
         }},
        {"the whole life: fade in 1 s, full 2 s, fade out 1 s, then inactive", Fx3dParams(1.0f, 2.0f, 1.0f, false), "GlassPaneFX",
         [](LogicSandbox& sb, sandbox::Obj o) {
             // The fade-out starts from the opacity the object reports, so the sandbox must report
             // a fully visible pane here.
             sb.AnswerValue("API3dObj.GetObjectOpacity", Value::Float(1.0));
             for (int i = 0; i < 15; ++i) sb.Step(kDt);
             // 15 frames are half of the one-second fade-in; the tolerance of 0.05 covers a frame
             // more or less, which is 0.033 each.
             EXPECT_NEAR(LastOpacity(sb), 0.5f, 0.05f);
             // Together with the first 15 frames this makes 5.5 s, more than the 4 s of the whole
             // life.
             for (int i = 0; i < 150; ++i) sb.Step(kDt);
             EXPECT_EQ(Fx3dStates(sb), (std::vector<std::string>{"FadeIn", "FullVisibility", "FadeOut", "Dead"}));
             EXPECT_FLOAT_EQ(LastOpacity(sb), 0.0f);
             EXPECT_FALSE(gpAPIGameObj->IsActive(sb.Handle(o), nullptr));
         }},
        {"full time 0: visible until deactivated", Fx3dParams(0.0f, 0.0f, 1.0f, false), "GlassPaneFX",
         [](LogicSandbox& sb, sandbox::Obj o) {
             // Ten seconds without a second state line show that a full time of 0 does not run
             // out.
             for (int i = 0; i < 300; ++i) sb.Step(kDt);
             EXPECT_EQ(Fx3dStates(sb), std::vector<std::string>{"FullVisibility"});
             sb.AnswerValue("API3dObj.GetObjectOpacity", Value::Float(1.0));
             sb.Send(o, kMsg_Deactivate);
             // The fade-out takes 30 frames, so 40 leave some room for the change to Dead.
             for (int i = 0; i < 40; ++i) sb.Step(kDt);
             EXPECT_EQ(Fx3dStates(sb), (std::vector<std::string>{"FullVisibility", "FadeOut", "Dead"}));
         }},
        {"deactivated at opacity 0.5 with fade-out 2 s: gone after 1 s", Fx3dParams(2.0f, 0.0f, 2.0f, false), "GlassPaneFX",
         [](LogicSandbox& sb, sandbox::Obj o) {
             // One second of a two-second fade-in brings the opacity to about 0.5, the value
             // reported in the next line.
             for (int i = 0; i < 30; ++i) sb.Step(kDt);
             sb.AnswerValue("API3dObj.GetObjectOpacity", Value::Float(0.5));
             sb.Send(o, kMsg_Deactivate);
             const uint32_t from = sb.Frame();
             uint32_t dead = 0;
             // Stops at the first frame that shows Dead. If that never comes, dead stays 0 and the
             // distance check fails.
             for (int i = 0; i < 90 && dead == 0; ++i) {
                 sb.Step(kDt);
                 if (Fx3dStates(sb).back() == "Dead") dead = sb.Frame();
             }
             // Starting from 0.5, only half of the two-second fade-out is left: 30 frames, and one
             // more for the change of state.
             EXPECT_NEAR(double(dead - from), 31.0, 2.0);
         }},
        {"activate while fading in restarts nothing", Fx3dParams(1.0f, 1.0f, 1.0f, false, BUCRCGenerate("PaneAnim")), "GlassPaneFX",
         [](LogicSandbox& sb, sandbox::Obj o) {
             sb.Step(kDt);
             sb.Step(kDt);
             const size_t plays = sb.Calls("APIAnimation.AnimCuePlay").size();
             // A start can arrive as an action or as a message. Both are tried while the pane is
             // fading in, and neither may play the animation again or write another FadeIn line.
             SendAction(sb, o, kAction_FX3dObjStart, {});
             sb.Send(o, kMsg_Activate);
             sb.Step(kDt);
             EXPECT_EQ(sb.Calls("APIAnimation.AnimCuePlay").size(), plays);
             EXPECT_EQ(Fx3dStates(sb), std::vector<std::string>{"FadeIn"});
         }},
        {"a copy without leave on reset survives the game reset", Fx3dParams(0.0f, 0.0f, 1.0f, false), "0xFFFFFFFF",
         [](LogicSandbox& sb, sandbox::Obj o) {
             sb.Step(kDt);
             sb.Send(o, kMsg_RespawnReset);
             sb.Step(kDt);
             // The flag's name suggests the opposite of its effect: the copy stays when it is not
             // set and is removed when it is, as the next case shows.
             EXPECT_FALSE(gpAPIGameObj->IsKilled(sb.Handle(o), nullptr));
         }},
        {"a copy with leave on reset is removed by it", Fx3dParams(0.0f, 0.0f, 1.0f, true), "0xFFFFFFFF",
         [](LogicSandbox& sb, sandbox::Obj o) {
             sb.Step(kDt);
             // The handle is saved before the reset, since the object it belongs to is about to be
             // removed.
             const uint32_t h = sb.Handle(o);
             sb.Send(o, kMsg_RespawnReset);
             sb.Step(kDt);
             EXPECT_TRUE(gpAPIGameObj->IsKilled(h, nullptr));
         }},
    };
    for (const Fx3dCase& c : cases) {
        SCOPED_TRACE(c.name);
        test::RunInChildProcess([&c] {
            testsupport::TestTempDir dir("fx3d");
            LogicSandbox sb(dir.Path());
            // The object needs a valid geometry handle; with kNone it is killed during its setup,
            // as the test after this one shows.
            sb.AnswerValue("API3dObj.GeometryGet", Value::Int(0x300));
            sb.AnswerValue("APIResource.FindResourceFromCRC", Value::Int(0x2300));
            const sandbox::Obj o = sb.Spawn("FX3dObj", c.params, {.name = c.objectName});
            ASSERT_TRUE(sb.Start());
            c.run(sb, o);
        });
    }
}

TEST(FX3dObjSandbox, NoGeometryKillsItAtInit) {
    test::RunInChildProcess([] {
        testsupport::TestTempDir dir("nogeo");
        LogicSandbox sb(dir.Path());
        sb.AnswerValue("API3dObj.GeometryGet", Value::Int(kNone));
        const sandbox::Obj o = sb.Spawn("FX3dObj", Fx3dParams(1.0f, 1.0f, 1.0f, false), {.name = "GlassPaneFX"});
        ASSERT_TRUE(sb.Start());
        const uint32_t h = sb.Handle(o);
        sb.Step(kDt);
        // The object may be gone by the end of Start, which leaves no handle, or be killed by the
        // first frame. Either is accepted, provided that it never reached a state.
        EXPECT_TRUE(h == kNone || gpAPIGameObj->IsKilled(h, nullptr));
        EXPECT_TRUE(Fx3dStates(sb).empty());
    });
}

}  // namespace fxsandbox_tests

// ---- Zone spawner ----------------------------------------------------------------------------

namespace fxsandbox_tests {

// The weights are percentages of the ticks and need not add up to 100; the rest of the ticks spawn
// nothing. With activation at kNone no object gates the spawner.
struct SpawnerSetup {
    uint32_t limit = 0;
    float interval = 0.1f;
    uint32_t shape = 0;  // 0 none, 1 box, 2 sphere, 3 flat sphere
    float weightA = 30.0f, weightB = 70.0f;
    uint32_t activation = kNone;
    float distance = 0.0f;
};

std::vector<uint8_t> SpawnerParams(const SpawnerSetup& s) {
    tools::ParamBlockBuilder b(FXSimpleInZoneSpawner::kBlockSize);
    b.U32(FXSimpleInZoneSpawner::kOffLimit, s.limit);
    // The same interval is written as minimum and maximum, so the ticks come at a fixed pace.
    b.F32(FXSimpleInZoneSpawner::kOffIntervalMin, s.interval);
    b.F32(FXSimpleInZoneSpawner::kOffIntervalMax, s.interval);
    b.F32(FXSimpleInZoneSpawner::kOffBoxDepth, 6.0f);
    b.F32(FXSimpleInZoneSpawner::kOffBoxWidth, 6.0f);
    b.F32(FXSimpleInZoneSpawner::kOffBoxHeight, 2.0f);
    // The shape number is spread over three words: 1 sets the box word, 2 and 3 both set the
    // sphere word, and only 3 adds the flat word. With 0 none of them is set.
    b.U32(FXSimpleInZoneSpawner::kOffBoxShape, s.shape == 1 ? 1 : 0);
    b.F32(FXSimpleInZoneSpawner::kOffSphereRadius, 5.0f);
    b.U32(FXSimpleInZoneSpawner::kOffSphereShape, s.shape >= 2 ? 1 : 0);
    b.U32(FXSimpleInZoneSpawner::kOffSphereFlat, s.shape == 3 ? 1 : 0);
    b.U32(FXSimpleInZoneSpawner::kOffSpline, kNone);
    b.U32(FXSimpleInZoneSpawner::kOffActivation, s.activation);
    b.F32(FXSimpleInZoneSpawner::kOffActivationDistance, s.distance);
    // Raises the centre by 1. With the spawner placed at y = 2 the points are spread around y = 3,
    // the height that the shape checks use.
    b.F32(FXSimpleInZoneSpawner::kOffOffsetUp, 1.0f);
    const std::vector<size_t> e = b.List(FXSimpleInZoneSpawner::kOffEmitters, 2, FXSimpleInZoneSpawner::kEntryBytes);
    // In each entry the template's name CRC is at byte 12 and its weight at byte 16. The names
    // must match the templates that SpawnerWorld spawns.
    b.U32(e[0] + 12, BUCRCGenerate("SparkBurst"));
    b.F32(e[0] + 16, s.weightA);
    b.U32(e[1] + 12, BUCRCGenerate("DustPuff"));
    b.F32(e[1] + 16, s.weightB);
    return b.Bytes();
}

// Two emitter templates, the spawner "ArenaSparkField" at (0, 2, 0), and a scripted Rand: the
// k-th draw answers k x 331 modulo 32768, so that every other draw (the pick) sweeps 0-100 evenly.
struct SpawnerWorld {
    LogicSandbox& sb;
    sandbox::Obj spawner, watcher;
    // Counts the draws made so far and is changed from inside the Rand answer, which captures this
    // object's address. The world must therefore stay in place for as long as the sandbox runs.
    uint32_t draws = 0;
    SpawnerWorld(LogicSandbox& s, const SpawnerSetup& setup) : sb(s) {
        sb.Spawn("SandboxEcho", {}, {.name = "SparkBurst", .type = 259});
        sb.Spawn("SandboxEcho", {}, {.name = "DustPuff", .type = 259});
        watcher = sb.Spawn("SandboxEcho", {}, {.name = "Watcher"});
        spawner = sb.Spawn("FXSimpleInZoneSpawner", SpawnerParams(setup), {.name = "ArenaSparkField"});
        // Two draws in a row differ by 331, so every other draw moves on by 662. About 50 such
        // picks cross the range of 32768 once, and 100 ticks cross it about twice, which is why
        // narrow percentages can be expected.
        sb.Answer("APIUtil.Rand", [this](const Call&) -> std::optional<Value> { return Value::Int((draws++ * 331u) % 32768u); });
        EXPECT_TRUE(sb.Start());
        // At the origin the watcher is 2 m from the spawner at (0, 2, 0), inside the activation
        // distance of 5 that the gated case sets.
        Place(0.0f, 0.0f, 0.0f);
        const BUVector3 up(0.0f, 1.0f, 0.0f), at(0.0f, 0.0f, 1.0f), pos(0.0f, 2.0f, 0.0f);
        gpAPIGameObj->SetPos(sb.Handle(spawner), nullptr, &up, &at, &pos);
    }
    void Place(float x, float y, float z) {
        const BUVector3 up(0.0f, 1.0f, 0.0f), at(0.0f, 0.0f, 1.0f), pos(x, y, z);
        gpAPIGameObj->SetPos(sb.Handle(watcher), nullptr, &up, &at, &pos);
    }
};

std::vector<std::string> SpawnWords(const LogicSandbox& sb) {
    std::vector<std::string> out;
    for (const std::string& l : FxLines(sb, " spawner ")) {
        const size_t at = l.find("ArenaSparkField ");
        // The name and the space after it are 16 characters, so what is left is the word itself,
        // such as spawn nothing or off.
        out.push_back(l.substr(at + 16));
    }
    return out;
}

size_t CountWord(const std::vector<std::string>& words, const std::string& w) {
    size_t n = 0;
    // Compares the whole text and not a part of it, so one spawn name cannot be counted for
    // another.
    for (const std::string& x : words) n += x == w;
    return n;
}

TEST(FXSimpleInZoneSpawnerSandbox, Weights) {
    struct Case {
        const char* name;
        float a, b;
        // The limits are inclusive counts among 100 lines, so they can be read as percentages.
        size_t minA, maxA, minB, maxB, minNothing, maxNothing;
    };
    const Case cases[] = {
        {"30 / 70: about 30 % and 70 %", 30.0f, 70.0f, 25, 35, 65, 75, 0, 0},
        {"20 / 30: half the ticks spawn nothing", 20.0f, 30.0f, 15, 25, 25, 35, 45, 55},
        {"negative and not-a-number weights count as 0", -20.0f, NAN, 0, 0, 0, 0, 95, 101},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::RunInChildProcess([&c] {
            testsupport::TestTempDir dir("weights");
            LogicSandbox sb(dir.Path());
            SpawnerSetup s;
            s.weightA = c.a;
            s.weightB = c.b;
            SpawnerWorld w(sb, s);
            // The step equals the interval of 0.1 s, so there is about one tick in each step.
            for (int i = 0; i < 100; ++i) sb.Step(0.1f);
            const std::vector<std::string> words = SpawnWords(sb);
            ASSERT_GE(words.size(), 100u);
            // The first spawn may add a line beyond the hundred, so the list is cut to exactly 100
            // before counting.
            const std::vector<std::string> first(words.begin(), words.begin() + 100);
            const size_t a = CountWord(first, "spawn SparkBurst"), b = CountWord(first, "spawn DustPuff");
            const size_t nothing = CountWord(first, "spawn nothing");
            EXPECT_GE(a, c.minA);
            EXPECT_LE(a, c.maxA);
            EXPECT_GE(b, c.minB);
            EXPECT_LE(b, c.maxB);
            EXPECT_GE(nothing, c.minNothing);
            EXPECT_LE(nothing, c.maxNothing);
        });
    }
}

TEST(FXSimpleInZoneSpawnerSandbox, RingLimitAndDistance) {
    struct Case {
        const char* name;
        SpawnerSetup setup;
        std::function<void(LogicSandbox&, SpawnerWorld&)> run;
    };
    SpawnerSetup all;
    // A weight of 100 against 0 makes each tick spawn the same template, so the cases below can
    // count on an unbroken row of spawns.
    all.weightA = 100.0f;
    all.weightB = 0.0f;
    // A copy of the settings above with one change, so the limit is the only new influence.
    SpawnerSetup limit3 = all;
    limit3.limit = 3;
    SpawnerSetup gated = all;
    gated.limit = 2;
    gated.interval = 0.25f;  // the first spawn of a new entry comes before the next tick
    gated.activation = BUCRCGenerate("Watcher");
    gated.distance = 5.0f;
    const Case cases[] = {
        {"the 17th spawn deactivates the first", all,
         [](LogicSandbox& sb, SpawnerWorld&) {
             // Counts spawn lines instead of steps, so the check does not depend on the frame in
             // which the first spawn falls.
             size_t spawns = 0;
             while (spawns < 16) {
                 sb.Step(0.1f);
                 spawns = CountWord(SpawnWords(sb), "spawn SparkBurst");
             }
             // Sixteen copies fit without any being stopped. The next spawn reuses the oldest
             // place, and its former copy is told to deactivate exactly once.
             EXPECT_EQ(Count(sb, "kMsg_Deactivate"), 0u);
             while (spawns < 17) {
                 sb.Step(0.1f);
                 spawns = CountWord(SpawnWords(sb), "spawn SparkBurst");
             }
             EXPECT_EQ(Count(sb, "kMsg_Deactivate"), 1u);
         }},
        {"limit 3: the fourth tick deactivates (the first spawn not counted)", limit3,
         [](LogicSandbox& sb, SpawnerWorld& w) {
             // Two seconds are far more than the few ticks needed, so a fifth spawn would have had
             // time to show.
             for (int i = 0; i < 20; ++i) sb.Step(0.1f);
             EXPECT_EQ(SpawnWords(sb), (std::vector<std::string>{"spawn SparkBurst", "spawn SparkBurst", "spawn SparkBurst",
                                                                  "spawn SparkBurst", "off"}));
             EXPECT_FALSE(gpAPIGameObj->IsActive(sb.Handle(w.spawner), nullptr));
         }},
        {"a tick with the activation object too far counts", gated,
         [](LogicSandbox& sb, SpawnerWorld& w) {
             // Limit 2: the first spawn, one counted spawn, then the watcher goes away.
             for (int i = 0; i < 4; ++i) sb.Step(0.1f);
             // After 0.4 s only the tick at 0.25 s has passed, so there are two lines: the
             // uncounted first spawn and the first counted one.
             EXPECT_EQ(SpawnWords(sb), (std::vector<std::string>{"spawn SparkBurst", "spawn SparkBurst"}));
             w.Place(100.0f, 0.0f, 0.0f);  // the next tick counts (2) and waits
             for (int i = 0; i < 6; ++i) sb.Step(0.1f);
             // No line is written while the watcher is 100 m away, yet the tick uses up one count;
             // the off after a single further spawn is the proof.
             EXPECT_EQ(SpawnWords(sb).size(), 2u);
             // Now the distance is about 2.2 m, inside the limit of 5 again, which counts as a new
             // entry and gives a first spawn at once.
             w.Place(0.0f, 0.0f, 1.0f);  // back: a first spawn, then the third count ends it
             for (int i = 0; i < 8; ++i) sb.Step(0.1f);
             EXPECT_EQ(SpawnWords(sb),
                       (std::vector<std::string>{"spawn SparkBurst", "spawn SparkBurst", "spawn SparkBurst", "off"}));
         }},
        {"kAction_ZoneSpawnerStop deactivates; a queued spawn then spawns nothing", all,
         [](LogicSandbox& sb, SpawnerWorld& w) {
             sb.Step(0.1f);
             SendAction(sb, w.spawner, kAction_ZoneSpawnerStop, {});
             // Puts the message that triggers a spawn into the queue after the stop, as if it had
             // been under way when the stop arrived. It must have no effect, so the list still has
             // its single entry.
             sb.Post(w.spawner, 0, kMsg_BoneToBoneStep);
             for (int i = 0; i < 5; ++i) sb.Step(0.1f);
             EXPECT_EQ(SpawnWords(sb), std::vector<std::string>{"spawn SparkBurst"});
             EXPECT_FALSE(gpAPIGameObj->IsActive(sb.Handle(w.spawner), nullptr));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::RunInChildProcess([&c] {
            testsupport::TestTempDir dir("ring");
            LogicSandbox sb(dir.Path());
            // The constructor also starts the sandbox, so the case begins with a running spawner
            // and the watcher close by.
            SpawnerWorld w(sb, c.setup);
            c.run(sb, w);
        });
    }
}

// The copies started so far: the targets of kMsg_FXStart in the trace.
std::vector<uint32_t> StartedCopies(const LogicSandbox& sb) {
    std::vector<uint32_t> out;
    for (const std::string& l : sb.Trace()) {
        const size_t at = l.find("send kMsg_FXStart -> 0x");
        // The text in front of the handle is 21 characters long, so the number is read from its
        // 0x, which stoul accepts in base 16. Copies appear in the trace by handle, while named
        // objects have no 0x there.
        if (at != std::string::npos) out.push_back(uint32_t(std::stoul(l.substr(at + 21), nullptr, 16)));
    }
    return out;
}

TEST(FXSimpleInZoneSpawnerSandbox, Shapes) {
    struct Case {
        const char* name;
        uint32_t shape;
        // Receives the world position of each started copy, with the centre expected at (0, 3, 0):
        // the spawner's y of 2 plus the offset of 1.
        std::function<void(const BUVector3&)> check;
    };
    const Case cases[] = {
        {"flat sphere: every point at the centre's height", 3,
         [](const BUVector3& p) {
             EXPECT_FLOAT_EQ(p.y, 3.0f);
             // The height is fixed, so only x and z count for the radius. The extra 1e-4 allows
             // for rounding in the sum and the root.
             EXPECT_LE(std::sqrt(p.x * p.x + p.z * p.z), 5.0f + 1e-4f);
         }},
        {"sphere: every point within the radius", 2,
         [](const BUVector3& p) {
             // Height is measured from the raised centre, not from the spawner itself.
             const float dy = p.y - 3.0f;
             EXPECT_LE(std::sqrt(p.x * p.x + dy * dy + p.z * p.z), 5.0f + 1e-4f);
         }},
        {"box: every point within 6 x 2 x 6 round the centre", 1,
         [](const BUVector3& p) {
             // The box sizes are full edge lengths, so a point may be half of each away from the
             // centre: 3, 1 and 3.
             EXPECT_LE(std::fabs(p.x), 3.0f + 1e-4f);
             EXPECT_LE(std::fabs(p.y - 3.0f), 1.0f + 1e-4f);
             EXPECT_LE(std::fabs(p.z), 3.0f + 1e-4f);
         }},
        {"no shape: the offset centre", 0,
         [](const BUVector3& p) {
             EXPECT_FLOAT_EQ(p.x, 0.0f);
             EXPECT_FLOAT_EQ(p.y, 3.0f);
             EXPECT_FLOAT_EQ(p.z, 0.0f);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::RunInChildProcess([&c] {
            testsupport::TestTempDir dir("shapes");
            LogicSandbox sb(dir.Path());
            SpawnerSetup s;
            s.shape = c.shape;
            s.weightA = 100.0f;
            s.weightB = 0.0f;
            SpawnerWorld w(sb, s);
            // Twelve ticks give at least the ten copies asked for below, but fewer than the 17 at
            // which the oldest would be stopped.
            for (int i = 0; i < 12; ++i) sb.Step(0.1f);
            const std::vector<uint32_t> copies = StartedCopies(sb);
            ASSERT_GE(copies.size(), 10u) << sb.TraceText();
            for (uint32_t h : copies) {
                BUVector3 p(0.0f, 0.0f, 0.0f);
                gpAPIGameObj->GetPos(h, nullptr, nullptr, nullptr, nullptr, &p);
                c.check(p);
            }
        });
    }
}

}  // namespace fxsandbox_tests

namespace fxsandbox_tests {

TEST(FXEmitterSandbox, FieldsAreAnchoredToTheReferenceObject) {
    test::RunInChildProcess([] {
        testsupport::TestTempDir dir("fields");
        LogicSandbox sb(dir.Path());
        tools::ParamBlockBuilder b(FXEmitterArgs::kSize);
        const std::vector<uint8_t> base = EmitterParams(EmitterSetup{});
        // The word at i - 4 of the finished bytes is written to offset i of the new builder, so
        // the two count from starts four bytes apart. The bound keeps the read inside base,
        // because the four bytes read from i - 4 end at i.
        for (size_t i = 12; i + 4 <= base.size() + 4 && i < FXEmitterArgs::kSize; i += 4) {
            uint32_t w;
            std::memcpy(&w, base.data() + i - 4, 4);
            b.U32(i, w);
        }
        // Written after the copy loop, which has just set this word to the kNone that
        // EmitterParams uses.
        b.U32(FXEmitterArgs::kOffReference, BUCRCGenerate("Anchor"));
        // Ten enable words (the first is the table's stride word, 4): fields 0, 1 and 9 on; the
        // mask keeps fields 0 to 7 only.
        const std::vector<size_t> words = b.List(FXEmitterArgs::kOffFieldEnables, 10, 4);
        // Field 0 needs no write of its own, since its word already holds the stride 4 and any
        // nonzero value enables it. Field 9 is enabled to show that the mask drops it, so only
        // slots 0 and 1 may appear.
        b.U32(words[1], 1);
        b.U32(words[9], 1);
        const sandbox::Obj anchor = sb.Spawn("SandboxEcho", {}, {.name = "Anchor"});
        sb.AnswerValue("APIEmitter.GetFieldType", Value::Int(4));  // radial
        sb.AnswerValue("APIEmitter.GetFieldParams", Value::Int(1));
        sb.AnswerValue("APIEmitter.GetEmissionCount", Value::Int(1));
        std::vector<APIEmitterField_Base> fields;
        std::vector<uint32_t> slots;
        sb.Answer("APIEmitter.SetFieldParams", [&](const Call& c) -> std::optional<Value> {
            // Records the slot and copies the parameters, because the pointer belongs to the
            // caller. Only the common base part is kept, which has the fields checked below.
            slots.push_back(uint32_t(c.values[2].i));
            fields.push_back(*static_cast<const APIEmitterField_Base*>(c.values[3].p));
            return Value::Int(1);
        });
        std::vector<uint32_t> emissionFlags;
        sb.Answer("APIEmitter.SetEmissionParams", [&](const Call& c) -> std::optional<Value> {
            // Collects the flags of each emission write; the test later looks for bit 0x200 in at
            // least one of them.
            emissionFlags.push_back(static_cast<const EmissionParams*>(c.values[3].p)->uiFlags);
            return std::nullopt;
        });
        // Spawned after the answers are in place, because the field calls checked first are made
        // during Start.
        const sandbox::Obj o = sb.Spawn("FXEmitter", b.Bytes(), {.name = "ArenaFountain"});
        ASSERT_TRUE(sb.Start());
        // At PostInit: the two enabled fields in the group's frame at its origin, and the
        // emissions told to report their updates.
        ASSERT_EQ(slots, (std::vector<uint32_t>{0, 1}));
        for (const APIEmitterField_Base& f : fields) {
            EXPECT_EQ(f.mData.ucCoordMode, 0);
            EXPECT_FLOAT_EQ(f.mData.vPosition.x, 0.0f);
        }
        bool told = false;
        for (uint32_t f : emissionFlags) told = told || (f & 0x200u) != 0;
        EXPECT_TRUE(told);
        // Message 31: anchored in the world at the reference object.
        const BUVector3 up(0.0f, 1.0f, 0.0f), at(0.0f, 0.0f, 1.0f), pos(4.0f, 1.0f, -2.0f);
        // The anchor is moved before message 31 is sent, so the new position can come only from
        // reading the reference object at that moment.
        gpAPIGameObj->SetPos(sb.Handle(anchor), nullptr, &up, &at, &pos);
        // Both lists are emptied together to keep slots and fields matched, and to leave only what
        // message 31 writes.
        slots.clear();
        fields.clear();
        EXPECT_EQ(sb.Send(o, 31), 1);
        ASSERT_EQ(slots, (std::vector<uint32_t>{0, 1}));
        for (const APIEmitterField_Base& f : fields) {
            EXPECT_EQ(f.mData.ucCoordMode, 1);
            // The sphere offset and the position must both take over the anchor's x of 4; the
            // earlier check had the position at 0 in the group's own frame.
            EXPECT_FLOAT_EQ(f.mData.vSphereOffset.x, 4.0f);
            EXPECT_FLOAT_EQ(f.mData.vSphereOffset.z, -2.0f);
            EXPECT_FLOAT_EQ(f.mData.vPosition.x, 4.0f) << "a radial field moves with its anchor";
        }
    });
}

}  // namespace fxsandbox_tests

namespace fxsandbox_tests {

TEST(FX3dObjSandbox, AttachedEffectsAreStartedAndStoppedWithoutWritingTheBlock) {
    test::RunInChildProcess([] {
        testsupport::TestTempDir dir("attached");
        LogicSandbox sb(dir.Path());
        sb.AnswerValue("API3dObj.GeometryGet", Value::Int(0x300));
        tools::ParamBlockBuilder b(FX3dObj::kBlockSize);
        b.F32(FX3dObj::kOffFadeIn, 0.0f);
        // With a full time of 0 the pane stays visible, so the attached effect is stopped by the
        // message at the end and not by a timer.
        b.F32(FX3dObj::kOffFull, 0.0f);
        b.F32(FX3dObj::kOffFadeOut, 1.0f);
        b.U32(FX3dObj::kOffAnimation, kNone);
        // One attached effect: its handle word, then the u16 offset (from byte 16) of its
        // FXPlayArgs block {template, no bone}.
        const std::vector<size_t> e = b.List(FX3dObj::kOffEffects, 1, FX3dObj::kEffectBytes);
        // kNone says that no copy exists yet. The check further down expects this very word to be
        // unchanged once the effect is running.
        b.U32(e[0] + 12, kNone);
        // Three zero words come first, so the template's CRC is at byte 12 of the record and the
        // bone word at 16.
        const size_t play = b.Record({0, 0, 0, BUCRCGenerate("Sparks"), kNone});
        b.SelfOffset(e[0] + 16, play);
        // The template carries the name whose CRC was just written. A helper without logic of its
        // own is enough, since only the messages to its copy are counted.
        sb.Spawn("SandboxEcho", {}, {.name = "Sparks", .type = 259});
        const sandbox::Obj o = sb.Spawn("FX3dObj", b.Bytes(), {.name = "GlassPaneFX"});
        ASSERT_TRUE(sb.Start());
        // The request is posted and not sent, so it takes a frame to be delivered before the copy
        // can be made.
        for (int i = 0; i < 3; ++i) sb.Step(kDt);
        EXPECT_EQ(Count(sb, "kMsg_FXRequestParentAtBone"), 1u) << "started once, through a posted request";
        EXPECT_EQ(Count(sb, "send kMsg_FXStart -> 0x"), 1u) << "the copy is made and started";
        // Reads the block from the running object, not the bytes it was built from, since a write
        // by the object would show only there.
        const uint8_t* block = static_cast<const uint8_t*>(gpAPILogic->GetLogicInitArgs(sb.Handle(o), nullptr));
        uint32_t word = 0;
        std::memcpy(&word, block + e[0] + 12, 4);
        EXPECT_EQ(word, kNone) << "the handle stays in the object";
        sb.Send(o, kMsg_Deactivate);
        // No frame is run in between: the stop must be passed on to the copy while the pane is
        // still handling its own message.
        EXPECT_EQ(Count(sb, "kMsg_Deactivate -> 0x"), 1u) << "the copy is told to stop";
    });
}

}  // namespace fxsandbox_tests

namespace fxsandbox_tests {

TEST(FXEmitterSandbox, EnteringTheStartZoneStartsIt) {
    test::RunInChildProcess([] {
        testsupport::TestTempDir dir("zones");
        LogicSandbox sb(dir.Path());
        // Must exist before the emitter registers its zone, since the watcher for that zone is
        // made from this template.
        sb.Spawn("ZoneManager", {}, {.name = "0x54BC2E4C"});  // the zone watchers' template
        sb.Spawn("", {}, {.name = "StartZone", .type = 262});
        const sandbox::Obj hero = sb.Spawn("SandboxEcho", {}, {.name = "Hero"});
        EmitterSetup s;
        // The CRC of the zone object spawned above, so the lookup succeeds here, unlike in the
        // pause test with its unknown name.
        s.startZone = BUCRCGenerate("StartZone");
        s.repeat = true;
        const sandbox::Obj o = sb.Spawn("FXEmitter", EmitterParams(s), {.name = "ArenaFountain"});
        sb.World().Package(2).bLoaded = true;  // the watcher watches while the zone's package is in
        // The zone: the hero is inside while it stands within 1 m of the origin.
        sb.Answer("APIZone.IsPointInZone", [](const Call& c) -> std::optional<Value> {
            // Calls without a point are answered with outside, so the lines below can read the
            // pointer.
            if (c.values.size() < 3 || c.values[2].p == nullptr) return Value::Int(0);
            const BUVector3& p = *static_cast<const BUVector3*>(c.values[2].p);
            return Value::Int(std::fabs(p.x) < 1.0f ? 1 : 0);
        });
        // Only x decides whether the hero is inside, so moving between 50 and 0 is the same as
        // leaving and entering.
        const auto place = [&sb, hero](float x) {
            const BUVector3 up(0.0f, 1.0f, 0.0f), at(0.0f, 0.0f, 1.0f), pos(x, 0.5f, 0.0f);
            gpAPIGameObj->SetPos(sb.Handle(hero), nullptr, &up, &at, &pos);
        };
        ASSERT_TRUE(sb.Start());
        // The handle resolves only after Start, so the hero cannot be registered earlier.
        PlayerData::RegisterHero(sb.Handle(hero), 0);
        UniverseManager::smuiControlledUniverse = 0;
        // The hero is put outside before the zone is registered again, otherwise the emitter could
        // start at once and the waiting would not be tested.
        place(50.0f);
        // The hero is known only now: the block's re-read (message 18) registers the zone again,
        // watching it, and the emitter waits inactive.
        sb.Send(o, 18);
        // Twenty frames give the watcher several chances to test the hero's position, so the
        // missing phases mean outside and not merely not yet checked.
        for (int i = 0; i < 20; ++i) sb.Step(kDt);
        EXPECT_TRUE(Phases(sb).empty()) << "waits for its zone";
        // Waiting means inactive here, so the later check for an active emitter shows that the
        // zone woke it up.
        EXPECT_FALSE(gpAPIGameObj->IsActive(sb.Handle(o), nullptr));
        place(0.0f);
        for (int i = 0; i < 20; ++i) sb.Step(kDt);
        const std::vector<std::string> p = Phases(sb);
        // Stops the test here if nothing was written, because front on an empty vector is
        // undefined.
        ASSERT_FALSE(p.empty()) << sb.TraceText();
        EXPECT_EQ(p.front(), "start");
        EXPECT_TRUE(gpAPIGameObj->IsActive(sb.Handle(o), nullptr));
    });
}

}  // namespace fxsandbox_tests
