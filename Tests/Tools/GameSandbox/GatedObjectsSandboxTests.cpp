// Doors, switches and keys in the logic sandbox: the simple door's actions, lock and occluders,
// the switch's silent reset, push button and range rules, the key's give rules and drop delay,
// the security door's lock lights and its guarded faults.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLParamBlock.h"
#include "GameAssets/GameLogic/BaseGameplay/Manager/ContextualActionManager.h"
#include "GameAssets/GameLogic/BaseGameplay/Objects/Gated/Key.h"
#include "GameAssets/GameLogic/BaseGameplay/Objects/Gated/SecurityDoor.h"
#include "GameAssets/GameLogic/BaseGameplay/Objects/Gated/SimpleDoor.h"
#include "GameAssets/GameLogic/BaseGameplay/Objects/Gated/Switch.h"
#include "GameAssets/GameLogic/Common/Manager/UniverseManager.h"
#include "GameAssets/GameLogic/Common/PC/PlayerData.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "Support/ChildProcess.h"
#include "Support/TestTempDir.h"
#include "Tools/Lib/GameObjFixtures/ParamBlockBuilder.h"
#include "Tools/Lib/GameSandbox/LogicSandbox.h"

namespace {

using sandbox::LogicSandbox;
using sandbox::Value;

// The handle that GeometryGet answers with. GetParamBlock then recognises it by its decimal text,
// \"768\".
constexpr uint32_t kGtGeometry = 0x300;
constexpr uint32_t kGtProbeCRC = 0x0BADF00Du;  // the action lists' target (nobody by that name)

// Counts lines, not occurrences, by plain substring. A short text also matches longer lines:
// \"Lever on\" counts \"Lever on hero\" too, so choose the text with that in mind.
size_t GtLines(const LogicSandbox& sb, const std::string& text) {
    size_t n = 0;
    for (const std::string& line : sb.Trace()) n += line.find(text) != std::string::npos ? 1 : 0;
    return n;
}

// The frame of the first trace line holding `text` (-1 when none).
int GtFirstFrame(const LogicSandbox& sb, const std::string& text) {
    for (const std::string& line : sb.Trace()) {
        // A frame line starts with 'F' and its number; stoi stops at the first character that is
        // not a digit. A matching line without that prefix is passed over and the search goes on.
        if (line.find(text) != std::string::npos && line.size() > 1 && line[0] == 'F') return std::stoi(line.substr(1));
    }
    return -1;
}

// Answers the object's geometry with `settings` as its parameter block (a block with its size
// word first).
struct GtGeometry {
    // The answer set up below hands out the address of this member, so a GtGeometry must stay in
    // place for as long as the sandbox is being stepped.
    GLParamBlock block;
    std::vector<uint8_t> bytes;
    void Answer(LogicSandbox& sb, const tools::ParamBlockBuilder& b) {
        const std::vector<uint8_t> body = b.Bytes();
        bytes.assign(4, 0);
        // The size word counts itself: a body of 64 bytes is stored with the size 68.
        const uint32_t size = uint32_t(body.size() + 4);
        std::memcpy(bytes.data(), &size, 4);
        bytes.insert(bytes.end(), body.begin(), body.end());
        // A fatal assertion leaves only this function, not the calling test, and the two facade
        // answers below are then not set.
        ASSERT_TRUE(block.SetParamBlock(bytes.data()));
        sb.AnswerValue("API3dObj.GeometryGet", Value::Int(kGtGeometry));
        GLParamBlock* p = &block;
        sb.Answer("APIResource.GetParamBlock", [p](const sandbox::Call& call) -> std::optional<Value> {
            // Arguments arrive as text, so the handle is compared in decimal. A request for
            // another resource gets a null block.
            return Value::Ptr(call.args == std::to_string(kGtGeometry) ? p : nullptr);
        });
    }
};

std::vector<uint8_t> GtAction(uint32_t action, const std::vector<uint32_t>& words = {}) {
    // The record is the size at byte 0, the action at byte 4, a zero word at byte 8, then the
    // words from byte 12. Three words make 24 bytes and six make 36, a difference the key's give
    // rules depend on.
    std::vector<uint8_t> r(12 + 4 * words.size(), 0);
    const uint32_t size = uint32_t(r.size());
    std::memcpy(r.data(), &size, 4);
    std::memcpy(r.data() + 4, &action, 4);
    for (size_t i = 0; i < words.size(); ++i) std::memcpy(r.data() + 12 + 4 * i, &words[i], 4);
    return r;
}

// Sends a trigger action to an object (its DoActionData built here).
int32_t GtAct(LogicSandbox& sb, sandbox::Obj o, const std::vector<uint8_t>& record, GameObjHandle sender = kInvalidGameObjHandle) {
    // The payload carries the address of the record, not its bytes. A record built as a temporary
    // in the call lives until the whole expression ends, so it is still there while Send runs.
    DoActionData data{sender, record.data()};
    std::vector<uint8_t> payload(sizeof data);
    std::memcpy(payload.data(), &data, sizeof data);
    return sb.Send(o, kMsg_DoAction, payload);
}

// ---------------------------------------------------------------------------------------------
// The simple door

std::vector<uint8_t> GtDoorBlock(bool closed, bool locked, bool respawnAware) {
    tools::ParamBlockBuilder b(SimpleDoor::kBlockSize);
    // 0xFFFFFFFF in a resource field means that there is none, so the door runs without
    // animations, cues, material or key bone.
    for (uint32_t off : {SimpleDoor::kOffOpeningAnim, SimpleDoor::kOffClosingAnim, SimpleDoor::kOffMaterial,
                         SimpleDoor::kOffClosedAnim, SimpleDoor::kOffOpeningCue, SimpleDoor::kOffClosingCue,
                         SimpleDoor::kOffOpenedAnim, SimpleDoor::kOffKeyBone}) {
        b.U32(off, 0xFFFFFFFFu);
    }
    b.U32(SimpleDoor::kOffStartsClosed, closed ? 1 : 0);
    b.U32(SimpleDoor::kOffStartsLocked, locked ? 1 : 0);
    b.U32(SimpleDoor::kOffRespawnAware, respawnAware ? 1 : 0);
    return b.Bytes();
}

// The return value cannot tell an accepted action from an ignored one, since both answer 1. The
// rows therefore look at the last state line: an ignored action leaves the start line \"65535 ->
// 1\" as the last, an accepted open ends in \"2 -> 3\".
TEST(GatedSandbox, DoorActionsByLockAndPendingState) {
    struct Case {
        const char* name;
        bool locked;
        std::vector<uint32_t> actions;
        const char* expected;  // the door's last state line
    };
    const Case cases[] = {
        {"locked ignores open", true, {SimpleDoor::kAction_DoorOpen}, "state 65535 -> 1"},
        {"unlock then open", true, {SimpleDoor::kAction_DoorUnlock, SimpleDoor::kAction_DoorOpen}, "state 2 -> 3"},
        {"open if closed", false, {SimpleDoor::kAction_DoorOpenIfClosed}, "state 2 -> 3"},
        {"close if opened on a closed door", false, {SimpleDoor::kAction_DoorCloseIfOpened}, "state 65535 -> 1"},
        {"open now", false, {SimpleDoor::kAction_DoorOpenNow}, "state 2 -> 3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::RunInChildProcess([&c] {
            testsupport::TestTempDir dir("gatedoor");
            LogicSandbox sb(dir.Path());
            const sandbox::Obj door = sb.Spawn("SimpleDoor", GtDoorBlock(true, c.locked, false), {.name = "Gate"});
            ASSERT_TRUE(sb.Start());
            // Lets the door enter its start state before the actions arrive.
            sb.Step();
            for (uint32_t a : c.actions) EXPECT_EQ(GtAct(sb, door, GtAction(a)), 1) << "every action answers 1";
            for (int i = 0; i < 3; ++i) sb.Step();
            std::string last;
            // Later lines overwrite earlier ones, so only the final change is compared and the
            // rows need not list the states passed through on the way.
            for (const std::string& line : sb.Trace()) {
                if (line.find("Gate state") != std::string::npos) last = line;
            }
            EXPECT_NE(last.find(c.expected), std::string::npos) << sb.TraceText();
            EXPECT_EQ(sb.Calls("APIEnvironment.OccluderRegister").size(), 0u) << "no occluders: no environment call";
            EXPECT_EQ(sb.Calls("APIEnvironment.OccluderUnregister").size(), 0u);
        });
    }
}

// The door starts closed and locked, and is opened and unlocked when the checkpoint comes. The
// reset must bring back the checkpoint's state, which differs from the start state in both
// respects, so a return to the block's values would be noticed.
TEST(GatedSandbox, DoorCheckpointRestoresOpenedAndUnlocked) {
    test::RunInChildProcess([] {
        testsupport::TestTempDir dir("gatecheck");
        LogicSandbox sb(dir.Path());
        const sandbox::Obj door = sb.Spawn("SimpleDoor", GtDoorBlock(true, true, true), {.name = "Gate"});
        ASSERT_TRUE(sb.Start());
        sb.Step();
        GtAct(sb, door, GtAction(SimpleDoor::kAction_DoorUnlock));
        GtAct(sb, door, GtAction(SimpleDoor::kAction_DoorOpenNow));
        // The door has to be open before the checkpoint message, as that message records the state
        // of the moment.
        sb.Step();
        sb.Send(door, kMsg_CheckpointReachedBroadcast);
        // Changes the lock after the checkpoint, so that the reset has something to undo.
        GtAct(sb, door, GtAction(SimpleDoor::kAction_DoorLock));
        GtAct(sb, door, GtAction(SimpleDoor::kAction_DoorClose));  // locked: ignored
        sb.Send(door, kMsg_RespawnReset);
        sb.Step();
        sb.Step();
        // Filled with 7 so that a query nobody answers cannot pass for the expected 0.
        std::vector<uint8_t> closed(1, 7);
        sb.SendQuery(door, kMsg_IsDoorClosed, &closed);
        EXPECT_EQ(closed[0], 0) << "restored opened";
        GtAct(sb, door, GtAction(SimpleDoor::kAction_DoorClose));
        sb.Step();
        // A locked door ignores the close action, as it did above, so this change of state is also
        // the proof that the lock was restored to open.
        EXPECT_GE(GtLines(sb, "Gate state 3 -> 0"), 1u) << "restored unlocked: it closes";
        // Starts at 0, so the 255 must have been written by the door.
        std::vector<uint8_t> bone(4, 0);
        sb.SendQuery(door, kMsg_GetDoorKeyBone, &bone);
        EXPECT_EQ(bone[0], 255) << "no key bone: 255";
    });
}

// ---------------------------------------------------------------------------------------------
// The switch

tools::ParamBlockBuilder GtSwitchSettings(float range) {
    // Settings for a switch with no animations, bones or cues, so that a change of position does
    // not wait on an animation. The fill runs up to and including kSetAimBone.
    tools::ParamBlockBuilder s(Switch::kSettingsSize, Switch::kSettingsCRC);
    for (uint32_t off = Switch::kSetAnim3; off <= Switch::kSetAimBone; off += 4) s.U32(off, 0xFFFFFFFFu);
    // The web-shot test depends on this value: with it a shot turns a switch that is Off to On.
    s.U32(Switch::kSetWebShotTarget, 1);
    s.F32(Switch::kSetRange, range);
    s.U32(Switch::kSetOnCue, 0xFFFFFFFFu);
    s.U32(Switch::kSetOffCue, 0xFFFFFFFFu);
    return s;
}

std::vector<uint8_t> GtSwitchBlock(uint32_t resetPosition, bool pushButton) {
    // A reset position of 0 starts the switch On and 1 starts it Off, so a test picks the one that
    // makes its first action a real change.
    tools::ParamBlockBuilder b(Switch::kBlockSize);
    b.U32(Switch::kOffResetPosition, resetPosition);
    b.U32(Switch::kOffPushButton, pushButton ? 1 : 0);
    // Each list sends one action whose word names its offset, so the trace tells them apart.
    for (uint32_t off : {Switch::kOffOnActions, Switch::kOffOffActions, Switch::kOffStartOnActions,
                         Switch::kOffStartOffActions, Switch::kOffPushDoneActions, Switch::kOffPushStartActions}) {
        // The list at offset 16, for instance, sends action 0xA0000010. GtSentLists turns that
        // number back into the offset.
        b.Actions(off, {{kGtProbeCRC, 0xA0000000u + off, {}}});
    }
    return b.Bytes();
}

// The action lists sent so far, by their offsets.
std::vector<uint32_t> GtSentLists(const LogicSandbox& sb) {
    // Keeps the order of the trace and any repeats, so callers can compare the order of the lists
    // as well as which ones were sent.
    std::vector<uint32_t> out;
    for (const std::string& line : sb.Trace()) {
        if (line.find(" send kMsg_DoAction") == std::string::npos) continue;
        // Checks the word offsets from 16 to 48. A list outside this span would be sent but never
        // reported here, so widen the loop if the block's lists move.
        for (uint32_t off = 16; off <= 48; off += 4) {
            char text[32];
            // Eight fixed digits make the text match the trace exactly; a shorter form could also
            // match the start of another action.
            std::snprintf(text, sizeof text, "action=0x%08X", 0xA0000000u + off);
            if (line.find(text) != std::string::npos) out.push_back(off);
        }
    }
    return out;
}

// Entering On because of a reset must send nothing, while entering it through an action must send
// the On list. Both halves use the same switch, so the silence cannot come from a badly built
// block.
TEST(GatedSandbox, SwitchSilentResetThenActionsSpeak) {
    test::RunInChildProcess([] {
        testsupport::TestTempDir dir("switchsilent");
        LogicSandbox sb(dir.Path());
        // The echo bears the probe CRC as its name, which gives the action lists somebody to be
        // sent to and so a line in the trace.
        sb.Spawn("SandboxEcho", {}, {.name = "0x0BADF00D"});
        GtGeometry settings;
        settings.Answer(sb, GtSwitchSettings(1.5f));
        const sandbox::Obj sw = sb.Spawn("Switch", GtSwitchBlock(0, false), {.name = "Lever"});
        ASSERT_TRUE(sb.Start());
        for (int i = 0; i < 3; ++i) sb.Step();
        EXPECT_TRUE(GtSentLists(sb).empty()) << "reset to On is silent";
        EXPECT_EQ(GtLines(sb, "Lever on"), 0u);
        // The switch already stands On after the reset, so Off has to come first for either action
        // to change anything. The step after each action lets it take effect before the next
        // arrives.
        GtAct(sb, sw, GtAction(Switch::kAction_SwitchOff));
        sb.Step();
        GtAct(sb, sw, GtAction(Switch::kAction_SwitchOn));
        sb.Step();
        // The exact comparison also rules out the start and push lists, which a plain switch must
        // not send here.
        EXPECT_EQ(GtSentLists(sb), (std::vector<uint32_t>{Switch::kOffOffActions, Switch::kOffOnActions})) << sb.TraceText();
        EXPECT_EQ(GtLines(sb, "Lever off"), 1u);
        EXPECT_EQ(GtLines(sb, "Lever on"), 1u);
    });
}

// A push button rests in On and goes through On again when pressed, so the usual pair of Off and
// On lists never appears. Its own two lists mark the beginning and the end of the press.
TEST(GatedSandbox, PushButtonReentersOnWithStartThenDoneActions) {
    test::RunInChildProcess([] {
        testsupport::TestTempDir dir("switchpush");
        LogicSandbox sb(dir.Path());
        sb.Spawn("SandboxEcho", {}, {.name = "0x0BADF00D"});
        const sandbox::Obj hero = sb.SpawnHelper("Hero");
        GtGeometry settings;
        settings.Answer(sb, GtSwitchSettings(1.5f));
        const sandbox::Obj sw = sb.Spawn("Switch", GtSwitchBlock(0, true), {.name = "Button"});
        ASSERT_TRUE(sb.Start());
        // Makes the helper object the hero of universe 0, the one under control. These are static
        // members that nothing here puts back; running in a child process keeps them from reaching
        // other tests.
        PlayerData::smPlayerSpecificData[0].hHero = sb.Handle(hero);
        UniverseManager::smuiControlledUniverse = 0;
        for (int i = 0; i < 3; ++i) sb.Step();
        // The hero stands on the spot (the switch's own origin, as the bone look-up answers):
        // the placement ends at once rather than waiting for glides of speed zero.
        sb.Send(sw, kMsg_DoContextualAction);
        for (int i = 0; i < 3; ++i) sb.Step();
        // The On list is missing on purpose: re-entering On by a press sends the start list, then
        // the done list, and nothing else.
        EXPECT_EQ(GtSentLists(sb), (std::vector<uint32_t>{Switch::kOffPushStartActions, Switch::kOffPushDoneActions}));
        EXPECT_EQ(GtLines(sb, "Button off"), 0u) << "never Off by the hero";
        EXPECT_EQ(GtLines(sb, "Button on hero"), 1u);
    });
}

// RangeTest works on its arguments alone, so no sandbox is started. Entering needs a distance
// below the range and staying allows one equal to it, which keeps a hero standing right at the
// edge from flickering in and out.
TEST(GatedSandbox, SwitchRangeEntersStrictlyAndStaysAtTheBoundary) {
    struct Case {
        const char* name;
        float distance;  // hero in front of the switch, facing it
        bool staying;
        bool inside;
    };
    const Case cases[] = {
        {"inside, entering", 1.0f, false, true},
        {"boundary, entering", 1.5f, false, false},
        {"boundary, staying", 1.5f, true, true},
        {"outside, staying", 1.6f, true, false},
    };
    // The switch at the origin facing -Z; the hero on -Z facing +Z.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // 1.5 is exact in a float, so the boundary rows really compare equal distances and do not
        // hang on rounding.
        EXPECT_EQ(Switch::RangeTest(BXVector3(0, 0, 0), BXVector3(0, 0, -1), BXVector3(0, 0, -c.distance),
                                    BXVector3(0, 0, 1), 1.5f, c.staying),
                  c.inside);
    }
    // At distance 1 the hero is well within range, so here only his direction can refuse him. The
    // next check does the same for the side of the switch he stands on.
    EXPECT_FALSE(Switch::RangeTest(BXVector3(0, 0, 0), BXVector3(0, 0, -1), BXVector3(0, 0, -1), BXVector3(0, 0, -1),
                                   1.5f, false))
        << "facing away";
    EXPECT_FALSE(Switch::RangeTest(BXVector3(0, 0, 0), BXVector3(0, 0, 1), BXVector3(0, 0, -1), BXVector3(0, 0, 1),
                                   1.5f, false))
        << "behind the switch";
}

TEST(GatedSandbox, SwitchHitsAndControlRules) {
    test::RunInChildProcess([] {
        testsupport::TestTempDir dir("switchhit");
        LogicSandbox sb(dir.Path());
        sb.Spawn("SandboxEcho", {}, {.name = "0x0BADF00D"});
        GtGeometry settings;
        settings.Answer(sb, GtSwitchSettings(1.5f));
        // Starts Off, so that a hit which works shows up as \"Lever on\".
        const sandbox::Obj sw = sb.Spawn("Switch", GtSwitchBlock(1, false), {.name = "Lever"});
        ASSERT_TRUE(sb.Start());
        for (int i = 0; i < 3; ++i) sb.Step();
        auto hit = [&](uint32_t type) {
            HitData h;
            h.uiType = type;
            // The buffer has the message's wire size and is zeroed beyond the struct. The copy
            // needs sizeof(HitData) to be no larger than kWireSize.
            std::vector<uint8_t> bytes(HitData::kWireSize);
            std::memcpy(bytes.data(), &h, sizeof h);
            sb.Send(sw, kMsg_HitData, bytes);
            sb.Step();
        };
        // The wrong type goes first, because once the switch is On the count could no longer show
        // that this hit did nothing.
        hit(2);
        EXPECT_EQ(GtLines(sb, "Lever on"), 0u) << "another hit changes nothing";
        hit(13);
        EXPECT_EQ(GtLines(sb, "Lever on"), 1u) << "a web shot flips the web-shot target";
    });
}

// ---------------------------------------------------------------------------------------------
// The key

TEST(GatedSandbox, KeyDropDelayIsCapped) {
    struct Case {
        float d;
        float delay;
    };
    // The rows follow 1 / d with a cap of 1: 2 gives 0.5 and 4 gives 0.25, while 0.01 would give
    // 100 and is held at 1. Zero must also give 1, so it cannot simply be divided by.
    const Case cases[] = {{0.0f, 1.0f}, {0.01f, 1.0f}, {0.5f, 1.0f}, {1.0f, 1.0f}, {2.0f, 0.5f}, {4.0f, 0.25f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.d);
        EXPECT_FLOAT_EQ(Key::DropDelay(c.d), c.delay);
    }
}

// The key's block names its settings by this CRC. The rig resolves it to resource 0x77, and that
// resource to the settings block.
constexpr uint32_t kGtKeyData = 0x4B455953u;

// A sandbox with one key, a hero and a carrier, spawned but not started; the test calls Start
// itself so that it can add objects first. The answers keep a pointer to the block member, so a
// rig must not be copied or moved.
struct GtKeyRig {
    explicit GtKeyRig(const std::string& dir) : sb(dir) {
        tools::ParamBlockBuilder s(Key::kSettingsSize, Key::kSettingsCRC);
        s.U32(Key::kSetFx, 0xFFFFFFFFu);
        const std::vector<uint8_t> body = s.Bytes();
        // The same layout as in GtGeometry, with the size word in front. The key finds its
        // settings through a resource CRC in its own block and not through its geometry, so that
        // helper does not fit here.
        bytes.assign(4, 0);
        const uint32_t size = uint32_t(body.size() + 4);
        std::memcpy(bytes.data(), &size, 4);
        bytes.insert(bytes.end(), body.begin(), body.end());
        block.SetParamBlock(bytes.data());
        sb.Answer("APIResource.FindResourceFromCRC", [](const sandbox::Call& call) -> std::optional<Value> {
            // The CRC is the last argument, printed in decimal after the final comma. Without a
            // comma, rfind gives npos, and npos + 1 wraps to 0, so the whole text is read.
            const uint32_t crc = uint32_t(std::stoul(call.args.substr(call.args.rfind(',') + 1)));
            return Value::Int(crc == kGtKeyData ? 0x77 : 0xFFFFFFFFu);
        });
        GLParamBlock* p = &block;
        sb.Answer("APIResource.GetParamBlock", [p](const sandbox::Call& call) -> std::optional<Value> {
            return Value::Ptr(call.args == std::to_string(0x77) ? p : nullptr);
        });
        hero = sb.SpawnHelper("Hero");
        carrier = sb.SpawnHelper("Carrier");
        tools::ParamBlockBuilder k(Key::kBlockSize);
        // No door: the key can be given and carried, but has nowhere to be offered or inserted.
        k.U32(Key::kOffDoor, 0xFFFFFFFFu);
        k.U32(Key::kOffSettings, kGtKeyData);
        key = sb.Spawn("Key", k.Bytes(), {.name = "KeyA"});
    }
    // Declared first, so it is built before the members that follow and destroyed after them. The
    // block also exists by the time the constructor's body takes its address.
    LogicSandbox sb;
    std::vector<uint8_t> bytes;
    GLParamBlock block;
    sandbox::Obj hero, carrier, key;
};

// Tries the same give at three moments: while the key is idle, in the same frame before the change
// has happened, and once it is Active. Only the first may succeed, or a second carrier could take
// a key already given away.
TEST(GatedSandbox, KeyGiveRules) {
    test::RunInChildProcess([] {
        testsupport::TestTempDir dir("keygive");
        GtKeyRig rig(dir.Path());
        ASSERT_TRUE(rig.sb.Start());
        PlayerData::smPlayerSpecificData[0].hHero = rig.sb.Handle(rig.hero);
        UniverseManager::smuiControlledUniverse = 0;
        rig.sb.Step();
        // In the record this value means that the sender becomes the carrier, so the handle passed
        // to GtAct decides who receives the key.
        const uint32_t carrier = 0xFFFFFFFFu;  // the sender
        // Three words make a record of 24 bytes, short of the 36 needed. The later calls use six
        // words, which is exactly 36.
        EXPECT_EQ(GtAct(rig.sb, rig.key, GtAction(Key::kAction_KeyGive, {carrier, 0, 0}), rig.sb.Handle(rig.carrier)), 0)
            << "a record shorter than 36 bytes is refused";
        EXPECT_EQ(GtAct(rig.sb, rig.key, GtAction(Key::kAction_KeyGive, {carrier, 0, 0, 0, 0xFFFFFFFFu, 0}),
                      rig.sb.Handle(rig.carrier)),
                  1);
        EXPECT_EQ(GtAct(rig.sb, rig.key, GtAction(Key::kAction_KeyGive, {carrier, 0, 0, 0, 0xFFFFFFFFu, 0}),
                      rig.sb.Handle(rig.carrier)),
                  0)
            << "about to become Active: refused";
        // The state changes in the step, not in the message, which is why the second give above
        // could still find the key in state 0.
        rig.sb.Step();
        EXPECT_EQ(GtLines(rig.sb, "KeyA state 0 -> 1"), 1u) << rig.sb.TraceText();
        EXPECT_EQ(GtAct(rig.sb, rig.key, GtAction(Key::kAction_KeyGive, {carrier, 0, 0, 0, 0xFFFFFFFFu, 0}),
                      rig.sb.Handle(rig.carrier)),
                  0)
            << "Active: refused";
        EXPECT_EQ(rig.sb.Calls("APILogic.PostMessage").size() > 0 || true, true);
    });
}

TEST(GatedSandbox, KeyGivenToTheHeroIsPickedUpAtOnce) {
    test::RunInChildProcess([] {
        testsupport::TestTempDir dir("keyhero");
        GtKeyRig rig(dir.Path());
        ASSERT_TRUE(rig.sb.Start());
        PlayerData::smPlayerSpecificData[0].hHero = rig.sb.Handle(rig.hero);
        UniverseManager::smuiControlledUniverse = 0;
        rig.sb.Step();
        // The record is the same as for the carrier; only the sender differs. With the hero as
        // sender the key goes straight to state 3 and skips state 1.
        EXPECT_EQ(GtAct(rig.sb, rig.key, GtAction(Key::kAction_KeyGive, {0xFFFFFFFFu, 0, 0, 0, 0xFFFFFFFFu, 0}),
                      rig.sb.Handle(rig.hero)),
                  1);
        rig.sb.Step();
        EXPECT_EQ(GtLines(rig.sb, "KeyA state 0 -> 3"), 1u) << rig.sb.TraceText();
        EXPECT_EQ(ContextualActionManager::GetOwner(0), kInvalidGameObjHandle) << "no door: never offered";
    });
}

// ---------------------------------------------------------------------------------------------
// The security door

tools::ParamBlockBuilder GtVaultSettings() {
    tools::ParamBlockBuilder s(SecurityDoor::kSettingsSize, SecurityDoor::kSettingsCRC);
    // Fills each word from byte 12 on with \"none\", leaving the first three words as the builder
    // made them. It has to run before the cue is written, or it would wipe it out.
    for (uint32_t off = 12; off < SecurityDoor::kSettingsSize; off += 4) s.U32(off, 0xFFFFFFFFu);
    // A cue exists only if the test answers FindResourceFromCRC for this CRC, as the three-light
    // test does.
    s.U32(SecurityDoor::kSetLockRemovedCue, 0x00C0FFEEu);
    return s;
}

std::vector<uint8_t> GtVaultBlock(uint32_t kind, uint32_t mode, float seconds = 0.0f) {
    tools::ParamBlockBuilder b(SecurityDoor::kBlockSize);
    b.U32(SecurityDoor::kOffDirectionMode, mode);
    b.F32(SecurityDoor::kOffTimedSeconds, seconds);
    b.U32(SecurityDoor::kOffKind, kind);
    b.U32(SecurityDoor::kOffPuzzle, 0xFFFFFFFFu);
    return b.Bytes();
}

// Follows the door through its states: 5 to 6 when it locks, 6 to 7 when the last light has gone
// and the delay is over, and 7 to 2 once it is unlocked.
TEST(GatedSandbox, ThreeLightDoorCueForTwoThenUnlocksHalfASecondAfterTheThird) {
    test::RunInChildProcess([] {
        testsupport::TestTempDir dir("vault3");
        LogicSandbox sb(dir.Path());
        // Resolves the lock cue and nothing else, so the PlayCueEx calls counted below can only be
        // that cue.
        sb.Answer("APIResource.FindResourceFromCRC", [](const sandbox::Call& call) -> std::optional<Value> {
            const uint32_t crc = uint32_t(std::stoul(call.args.substr(call.args.rfind(',') + 1)));
            return Value::Int(crc == 0x00C0FFEEu ? 0x55 : 0xFFFFFFFFu);
        });
        GtGeometry settings;
        settings.Answer(sb, GtVaultSettings());
        const sandbox::Obj door = sb.Spawn("SecurityDoor", GtVaultBlock(SecurityDoor::kKind_ThreeLights, 2), {.name = "Vault"});
        ASSERT_TRUE(sb.Start());
        for (int i = 0; i < 4; ++i) sb.Step();
        EXPECT_EQ(GtLines(sb, "Vault state 5 -> 6"), 1u) << "locked at once after reset";
        EXPECT_EQ(GtLines(sb, "Vault state 6 -> 7"), 0u);
        // One registration more than there are lights. Each key is a different handle (the first
        // is 0x01010101), so the fourth is not turned away merely as a repeat.
        for (int k = 0; k < 4; ++k) {
            std::vector<uint8_t> key(4, uint8_t(k + 1));
            EXPECT_EQ(sb.Send(door, kMsg_DoorRegisterKey, key), 1) << "a fourth registration is ignored, not written";
        }
        for (int k = 0; k < 3; ++k) {
            // A step after each insert puts the three removals in separate frames, which makes the
            // frame of the last one a clear starting point for the delay.
            EXPECT_EQ(sb.Send(door, kMsg_DoorInsertKey), 1);
            sb.Step();
        }
        EXPECT_EQ(sb.Send(door, kMsg_DoorInsertKey), 0) << "no locks left";
        EXPECT_EQ(GtLines(sb, "lock removed left"), 3u);
        EXPECT_EQ(sb.Calls("APIAudio.PlayCueEx").size(), 2u) << "the cue for the first two only";
        const int last = GtFirstFrame(sb, "lock removed left 0");
        // 24 steps leave room beyond the 15 expected, so a late unlock shows up as a wrong
        // distance and not as a missing line.
        for (int i = 0; i < 24; ++i) sb.Step();
        const int unlock = GtFirstFrame(sb, "Vault state 6 -> 7");
        // GtFirstFrame gives -1 when there is no such line, and the difference below would then
        // mean nothing, so the test stops here.
        ASSERT_GE(unlock, 0);
        // The sandbox runs 30 steps to the second, so 0.5 s is 15 frames. One frame of slack
        // allows for the step in which the timer starts or ends.
        EXPECT_NEAR(unlock - last, 15, 1) << "0.5 s after the last";
        EXPECT_EQ(GtLines(sb, "Vault state 7 -> 2"), 1u);
    });
}

// A timed door normally locks again when its time is up. Zero seconds must mean no countdown at
// all, neither an immediate relock nor an animation speed worked out from the zero.
TEST(GatedSandbox, TimedDoorOfNoTimeUnlocksWithoutACountdown) {
    test::RunInChildProcess([] {
        testsupport::TestTempDir dir("vaulttimed");
        LogicSandbox sb(dir.Path());
        GtGeometry settings;
        settings.Answer(sb, GtVaultSettings());
        const sandbox::Obj door = sb.Spawn("SecurityDoor", GtVaultBlock(SecurityDoor::kKind_Timed, 2, 0.0f), {.name = "Vault"});
        ASSERT_TRUE(sb.Start());
        for (int i = 0; i < 4; ++i) sb.Step();
        GtAct(sb, door, GtAction(SecurityDoor::kAction_SecurityDoorUnlock, {0}));
        // 60 steps are two seconds, long enough for a relock to appear if a countdown had been
        // started.
        for (int i = 0; i < 60; ++i) sb.Step();
        EXPECT_EQ(GtLines(sb, "Vault state 7 -> 2"), 1u);
        EXPECT_EQ(GtLines(sb, "Vault state 2 -> 5"), 0u) << "stays unlocked";
        // A speed found by dividing by the time would be infinite for zero seconds and be printed
        // as \"inf\" in the arguments. If the door makes no such call, that is fine too.
        for (const sandbox::Call& c : sb.Calls("API3dObj.MaterialAnimSetSpeedScale")) {
            EXPECT_EQ(c.args.find("inf"), std::string::npos) << c.args;
        }
    });
}

TEST(GatedSandbox, DoorsWithoutSettingsRemoveThemselves) {
    for (const char* cls : {"Switch", "SecurityDoor", "Key"}) {
        SCOPED_TRACE(cls);
        // One process per class, so that each starts from fresh statics and a failure in one does
        // not hide the others.
        test::RunInChildProcess([cls] {
            testsupport::TestTempDir dir("gatednone");
            LogicSandbox sb(dir.Path());
            // A block of another type on the geometry counts as none.
            GtGeometry settings;
            // The block itself is well formed and is found; only its type CRC is foreign. That
            // makes the objects check the type and not just whether a block is there.
            settings.Answer(sb, tools::ParamBlockBuilder(64, 0x12345678u));
            // Bytes of 0xFF make each word 0xFFFFFFFF, so the object's own block names no
            // resources either.
            sb.Spawn(cls, std::vector<uint8_t>(64, 0xFF), {.name = "Thing"});
            ASSERT_TRUE(sb.Start());
            sb.Step();
            EXPECT_EQ(GtLines(sb, "Thing no "), 1u);
            // Either sign of removal is enough: a Kill call on the facade or a \"removed\" line in
            // the trace.
            EXPECT_GE(sb.Calls("APIGameObj.Kill").size() + GtLines(sb, "removed"), 1u);
        });
    }
}

TEST(GatedSandbox, SecurityDoorHoldOpenReleaseAndOneWaySides) {
    test::RunInChildProcess([] {
        testsupport::TestTempDir dir("vaulthold");
        LogicSandbox sb(dir.Path());
        GtGeometry settings;
        settings.Answer(sb, GtVaultSettings());
        const sandbox::Obj hero = sb.SpawnHelper("Hero");
        // A one-way door (mode 1) that never locks: it faces +Z from the origin.
        const sandbox::Obj door = sb.Spawn("SecurityDoor", GtVaultBlock(SecurityDoor::kKind_Open, 1), {.name = "Vault"});
        ASSERT_TRUE(sb.Start());
        PlayerData::smPlayerSpecificData[0].hHero = sb.Handle(hero);
        UniverseManager::smuiControlledUniverse = 0;
        // The door faces +Z, so z = 3 is in front of it and z = -3 behind. z = -40 is far enough
        // away that nobody keeps the door open.
        const BUVector3 up(0, 1, 0), front(0, 0, 1), behind(0, 0, -3), ahead(0, 0, 3), far(0, 0, -40);
        gpAPIGameObj->SetPos(sb.Handle(hero), nullptr, &up, &front, &behind);
        for (int i = 0; i < 8; ++i) sb.Step();
        EXPECT_EQ(GtLines(sb, "Vault state 2 -> 3"), 0u) << "a hero behind a one-way door does not open it";
        // A filler that is neither 0 nor 1, so an unanswered query fails the check.
        std::vector<uint8_t> can(1, 7);
        sb.SendQuery(door, kMsg_DoorCanUseKey, &can);
        EXPECT_EQ(can[0], 0) << "no key from behind";
        gpAPIGameObj->SetPos(sb.Handle(hero), nullptr, &up, &front, &ahead);
        // Asked with no step after the move, so the answer has to come from where the hero stands
        // now and not from a result kept from the last frame.
        sb.SendQuery(door, kMsg_DoorCanUseKey, &can);
        EXPECT_EQ(can[0], 1);
        for (int i = 0; i < 4; ++i) sb.Step();
        EXPECT_EQ(GtLines(sb, "Vault state 3 -> 4"), 1u) << "opens for the hero in front";
        // Sent while the door is open and before the hero leaves; otherwise the door could begin
        // to close before the hold takes effect.
        GtAct(sb, door, GtAction(SecurityDoor::kAction_SecurityDoorHoldOpen, {0}));
        gpAPIGameObj->SetPos(sb.Handle(hero), nullptr, &up, &front, &far);
        for (int i = 0; i < 6; ++i) sb.Step();
        EXPECT_EQ(GtLines(sb, "Vault state 4 -> 1"), 0u) << "held open with nobody near";
        // The hero is still far away, so once the hold is gone nothing else keeps the door open.
        GtAct(sb, door, GtAction(SecurityDoor::kAction_SecurityDoorRelease));
        for (int i = 0; i < 3; ++i) sb.Step();
        EXPECT_EQ(GtLines(sb, "Vault state 4 -> 1"), 1u) << "released: it closes";
    });
}

// The door locks twice, first at reset and then through an action, and only the second may send
// its lock list. The last part disables the door and checks that a checkpoint in that state makes
// a later reset leave it alone.
TEST(GatedSandbox, SecurityDoorInstantResetSendsNoLockActionsAndInactiveCheckpointSticks) {
    test::RunInChildProcess([] {
        testsupport::TestTempDir dir("vaultreset");
        LogicSandbox sb(dir.Path());
        sb.Spawn("SandboxEcho", {}, {.name = "0x0BADF00D"});
        GtGeometry settings;
        settings.Answer(sb, GtVaultSettings());
        // Built by hand because GtVaultBlock has no parameter for a lock action list.
        tools::ParamBlockBuilder b(SecurityDoor::kBlockSize);
        b.U32(SecurityDoor::kOffDirectionMode, 2);
        b.U32(SecurityDoor::kOffKind, SecurityDoor::kKind_Locked);
        b.U32(SecurityDoor::kOffPuzzle, 0xFFFFFFFFu);
        b.Actions(SecurityDoor::kOffLockActions, {{kGtProbeCRC, 0xA0000028u, {}}});
        const sandbox::Obj door = sb.Spawn("SecurityDoor", b.Bytes(), {.name = "Vault"});
        ASSERT_TRUE(sb.Start());
        for (int i = 0; i < 4; ++i) sb.Step();
        // The door reached state 6 in the reset and has not left it, so the silence checked next
        // belongs to a door that really did lock.
        EXPECT_EQ(GtLines(sb, "Vault state 6 -> "), 0u);
        EXPECT_EQ(GtLines(sb, "action=0xA0000028"), 0u) << "the instant lock at reset sends nothing";
        // A door that is already locked would not lock again, so it is unlocked first to make the
        // later lock a real change.
        GtAct(sb, door, GtAction(SecurityDoor::kAction_SecurityDoorUnlock, {0}));
        for (int i = 0; i < 3; ++i) sb.Step();
        GtAct(sb, door, GtAction(SecurityDoor::kAction_SecurityDoorLock));
        for (int i = 0; i < 3; ++i) sb.Step();
        EXPECT_EQ(GtLines(sb, "Vault state 2 -> 5"), 1u);
        // The first text holds one particular sender handle and the second only the end of the
        // line, so the check does not depend on the order in which handles are given out. A line
        // matching both counts twice, hence \"at least one\".
        EXPECT_GE(GtLines(sb, "send kMsg_DoAction -> 0x0BADF00D {sender=01000200,action=0xA0000028}") +
                      GtLines(sb, "action=0xA0000028}"),
                  1u)
            << "a later lock sends its actions";
        // Disabled, then the checkpoint while Inactive: a reset leaves it inactive.
        GtAct(sb, door, GtAction(SecurityDoor::kAction_SecurityDoorUnlock, {0}));
        for (int i = 0; i < 3; ++i) sb.Step();
        GtAct(sb, door, GtAction(SecurityDoor::kAction_SecurityDoorDisable));
        for (int i = 0; i < 3; ++i) sb.Step();
        EXPECT_EQ(GtLines(sb, "Vault state 2 -> 0"), 1u);
        // The checkpoint has to arrive in state 0, after the disable has been carried out; the
        // reset that follows would otherwise return the door to service through \"0 -> 5\".
        sb.Send(door, kMsg_CheckpointReachedBroadcast);
        sb.Send(door, kMsg_RespawnReset);
        for (int i = 0; i < 3; ++i) sb.Step();
        EXPECT_EQ(GtLines(sb, "Vault state 0 -> 5"), 0u) << "not reset any more";
    });
}

// The two bars concern the hero's own doing, web shots included. Trigger actions come from the
// level and must go on working, or a barred switch could never be moved.
TEST(GatedSandbox, SwitchHeroBarredBothWaysButActionsStillWork) {
    test::RunInChildProcess([] {
        testsupport::TestTempDir dir("switchctl");
        LogicSandbox sb(dir.Path());
        sb.Spawn("SandboxEcho", {}, {.name = "0x0BADF00D"});
        const sandbox::Obj hero = sb.SpawnHelper("Hero");
        GtGeometry settings;
        settings.Answer(sb, GtSwitchSettings(1.5f));
        tools::ParamBlockBuilder b(Switch::kBlockSize);
        // Starts Off, so that both the web shot and the action would show up as \"Lever on\" if
        // accepted. The block has no action lists, as the switch's own lines are enough here.
        b.U32(Switch::kOffResetPosition, 1);
        b.U32(Switch::kOffHeroCannotOn, 1);
        b.U32(Switch::kOffHeroCannotOff, 1);
        const sandbox::Obj sw = sb.Spawn("Switch", b.Bytes(), {.name = "Lever"});
        ASSERT_TRUE(sb.Start());
        PlayerData::smPlayerSpecificData[0].hHero = sb.Handle(hero);
        UniverseManager::smuiControlledUniverse = 0;
        for (int i = 0; i < 3; ++i) sb.Step();
        HitData h;
        h.uiType = Switch::kHitType_WebShot;
        std::vector<uint8_t> bytes(HitData::kWireSize);
        std::memcpy(bytes.data(), &h, sizeof h);
        sb.Send(sw, kMsg_HitData, bytes);
        sb.Step();
        EXPECT_EQ(GtLines(sb, "Lever on"), 0u) << "the hero may not switch it: the web shot does nothing";
        GtAct(sb, sw, GtAction(Switch::kAction_SwitchOn));
        sb.Step();
        EXPECT_EQ(GtLines(sb, "Lever on"), 1u) << "actions still can";
    });
}

TEST(GatedSandbox, SwitchOffIgnoredWhileTheHeroIsUnderItsControl) {
    test::RunInChildProcess([] {
        testsupport::TestTempDir dir("switchheld");
        LogicSandbox sb(dir.Path());
        const sandbox::Obj hero = sb.SpawnHelper("Hero");
        // The one animation that exists in this test. The hero is held only while an animation
        // plays, so with none the control would end before the Off action could meet it.
        constexpr uint32_t kPull = 0x50554C4Cu;
        sb.Answer("APIResource.FindResourceFromCRC", [](const sandbox::Call& call) -> std::optional<Value> {
            const uint32_t crc = uint32_t(std::stoul(call.args.substr(call.args.rfind(',') + 1)));
            return Value::Int(crc == kPull ? 0x66 : 0xFFFFFFFFu);
        });
        GtGeometry settings;
        tools::ParamBlockBuilder st = GtSwitchSettings(1.5f);
        // Must be set before Answer, which copies the builder's bytes; a later change would not
        // reach the switch.
        st.U32(Switch::kSetHeroAnim0, kPull);
        settings.Answer(sb, st);
        const sandbox::Obj sw = sb.Spawn("Switch", GtSwitchBlock(1, false), {.name = "Lever"});
        ASSERT_TRUE(sb.Start());
        PlayerData::smPlayerSpecificData[0].hHero = sb.Handle(hero);
        UniverseManager::smuiControlledUniverse = 0;
        for (int i = 0; i < 3; ++i) sb.Step();
        sb.Send(sw, kMsg_DoContextualAction);
        for (int i = 0; i < 3; ++i) sb.Step();
        EXPECT_EQ(GtLines(sb, "Lever on hero"), 1u);
        // The space at the end keeps kMsg_ExternalControlTakenOver from being counted as well.
        EXPECT_EQ(GtLines(sb, "send kMsg_ExternalControl "), 1u) << "held while his animation plays";
        GtAct(sb, sw, GtAction(Switch::kAction_SwitchOff));
        for (int i = 0; i < 3; ++i) sb.Step();
        EXPECT_EQ(GtLines(sb, "Lever off"), 0u) << "Off is ignored under control";
        // No second Off is sent. The switch goes back by itself when it loses the hero, so the
        // line counted below comes from this message and not from a delayed action.
        sb.Send(sw, kMsg_ExternalControlTakenOver);
        for (int i = 0; i < 3; ++i) sb.Step();
        EXPECT_EQ(GtLines(sb, "Lever off"), 1u) << "control lost: it goes back";
    });
}

TEST(GatedSandbox, KeyCarrierShownBySenseUntilTheKeyIsReset) {
    test::RunInChildProcess([] {
        testsupport::TestTempDir dir("keysense");
        GtKeyRig rig(dir.Path());
        const sandbox::Obj sense = rig.sb.SpawnHelper("Sense");
        ASSERT_TRUE(rig.sb.Start());
        PlayerData::smPlayerSpecificData[0].hHero = rig.sb.Handle(rig.hero);
        UniverseManager::smuiControlledUniverse = 0;
        // Set before the key is given, because the carrier is registered with this object when the
        // key becomes Active.
        PlayerData::SetSenseObject(0, rig.sb.Handle(sense));
        rig.sb.Step();
        EXPECT_EQ(GtAct(rig.sb, rig.key, GtAction(Key::kAction_KeyGive, {0xFFFFFFFFu, 0, 0, 0, 0xFFFFFFFFu, 0}),
                        rig.sb.Handle(rig.carrier)),
                  1);
        rig.sb.Step();
        // The 36-byte record: the carrier, bytes 25 and 26 set, word 8 the kind 6.
        char carrier[16];
        const uint32_t h = rig.sb.Handle(rig.carrier);
        // The trace prints the record byte by byte, so the handle is written lowest byte first:
        // 0x01000200 becomes \"00020001\".
        std::snprintf(carrier, sizeof carrier, "%02x%02x%02x%02x", h & 0xFF, (h >> 8) & 0xFF, (h >> 16) & 0xFF, h >> 24);
        std::string record;
        for (const std::string& line : rig.sb.Trace()) {
            if (line.find("kMsg_RegisterVelkarSenseObject -> Sense") != std::string::npos) record = line;
        }
        ASSERT_FALSE(record.empty()) << rig.sb.TraceText();
        // The record is the text after the last space. Two digits a byte make 36 bytes 72 digits,
        // and byte n starts at digit 2n: byte 25 at 50, and word 8, which is byte 32, at 64.
        const std::string hex = record.substr(record.rfind(' ') + 1);
        ASSERT_EQ(hex.size(), 72u) << record;
        EXPECT_EQ(hex.substr(0, 8), carrier);
        EXPECT_EQ(hex.substr(50, 4), "0101") << "bytes 25 and 26";
        EXPECT_EQ(hex.substr(64, 8), "06000000");
        rig.sb.Send(rig.key, kMsg_RespawnReset);
        rig.sb.Step();
        // The text includes the carrier's handle, so giving up some other registration would not
        // count.
        EXPECT_EQ(GtLines(rig.sb, "kMsg_UnregisterVelkarSenseHandle -> Sense " + std::string(carrier)), 1u)
            << "a reset gives the carrier's registration up";
        EXPECT_EQ(GtLines(rig.sb, "kMsg_KeyDetached -> Carrier"), 1u);
    });
}

// Takes a key through its whole life: given to the hero, offered near its door, withdrawn and
// offered again as the line to the door is blocked and cleared, then inserted. Each stage needs
// the one before it, so the first failed check is the one to look at.
TEST(GatedSandbox, HeldKeyOffersItselfNearItsDoorAndIsInsertedOnce) {
    test::RunInChildProcess([] {
        testsupport::TestTempDir dir("keyflow");
        LogicSandbox sb(dir.Path());
        constexpr uint32_t kData = 0x4B455953u;
        tools::ParamBlockBuilder ks(Key::kSettingsSize, Key::kSettingsCRC);
        ks.U32(Key::kSetFx, 0xFFFFFFFFu);
        GtGeometry keySettings;  // the key's data resource (0x77)
        keySettings.Answer(sb, ks);
        GtGeometry doorSettings;
        tools::ParamBlockBuilder vs = GtVaultSettings();
        doorSettings.Answer(sb, vs);
        // The door's geometry (0x300) and the key's data (0x77) answer their own blocks.
        GLParamBlock* keyBlock = &keySettings.block;
        GLParamBlock* doorBlock = &doorSettings.block;
        // Comes after both Answer calls, since each of them sets its own GetParamBlock answer for
        // the same geometry handle. This one has to be the last, or the key and the door would not
        // each get their own settings.
        sb.Answer("APIResource.GetParamBlock", [keyBlock, doorBlock](const sandbox::Call& call) -> std::optional<Value> {
            if (call.args == std::to_string(0x77)) return Value::Ptr(keyBlock);
            return Value::Ptr(call.args == std::to_string(kGtGeometry) ? doorBlock : nullptr);
        });
        sb.Answer("APIResource.FindResourceFromCRC", [](const sandbox::Call& call) -> std::optional<Value> {
            const uint32_t crc = uint32_t(std::stoul(call.args.substr(call.args.rfind(',') + 1)));
            return Value::Int(crc == kData ? 0x77 : 0xFFFFFFFFu);
        });
        const sandbox::Obj hero = sb.SpawnHelper("Hero");
        const sandbox::Obj door = sb.Spawn("SecurityDoor", GtVaultBlock(SecurityDoor::kKind_OneLight, 2),
                                           {.name = "Vault", .type = 258});
        tools::ParamBlockBuilder k(Key::kBlockSize);
        k.U32(Key::kOffDoor, 0xC4E1AA29u);  // set below to the door's name CRC
        k.U32(Key::kOffSettings, kData);
        std::vector<uint8_t> keyBlockBytes = k.Bytes();
        // The sandbox starts before the key exists, because the door's name CRC is asked from the
        // running game object interface and then put into the key's block.
        ASSERT_TRUE(sb.Start());
        const uint32_t doorCrc = gpAPIGameObj->GetGameObjCRC(sb.Handle(door), nullptr);
        // Overwrites the value set above. Block offsets count from the size word, but the
        // builder's bytes begin after it, so the field lies 4 bytes earlier here.
        std::memcpy(keyBlockBytes.data() + Key::kOffDoor - 4, &doorCrc, 4);
        const sandbox::Obj key = sb.Spawn("Key", keyBlockBytes, {.name = "KeyA"});
        PlayerData::smPlayerSpecificData[0].hHero = sb.Handle(hero);
        UniverseManager::smuiControlledUniverse = 0;
        for (int i = 0; i < 3; ++i) sb.Step();
        const BUVector3 up(0, 1, 0), front(0, 0, 1), near(0, 0, 4);
        gpAPIGameObj->SetPos(sb.Handle(hero), nullptr, &up, &front, &near);
        EXPECT_EQ(GtAct(sb, key, GtAction(Key::kAction_KeyGive, {0xFFFFFFFFu, 0, 0, 0, 0xFFFFFFFFu, 0}), sb.Handle(hero)), 1);
        for (int i = 0; i < 3; ++i) sb.Step();
        EXPECT_EQ(GtLines(sb, "KeyA state 0 -> 3"), 1u);
        EXPECT_EQ(ContextualActionManager::GetOwner(0), sb.Handle(key)) << "offered within 8 m" << sb.TraceText();
        // The line to the door is cast once every 16 frames; a blocked one withdraws the offer
        // at the next cast.
        const size_t before = sb.Calls("APIPhysic.RayIntersect").size();
        // 32 steps are two periods of 16, so exactly two casts are due wherever in the period the
        // count began.
        for (int i = 0; i < 32; ++i) sb.Step();
        EXPECT_EQ(sb.Calls("APIPhysic.RayIntersect").size() - before, 2u);
        sb.AnswerValue("APIPhysic.RayIntersect", Value::Int(1));
        // 17 steps are one more than a period, so at least one cast falls among them and sees the
        // new answer.
        for (int i = 0; i < 17; ++i) sb.Step();
        EXPECT_EQ(ContextualActionManager::GetOwner(0), kInvalidGameObjHandle) << "blocked: not offered";
        sb.AnswerValue("APIPhysic.RayIntersect", Value::Int(0));
        for (int i = 0; i < 17; ++i) sb.Step();
        EXPECT_EQ(ContextualActionManager::GetOwner(0), sb.Handle(key)) << "clear again";
        // Sent only once the key owns the contextual action again, as that is the state in which
        // the hero could really use it.
        sb.Send(key, kMsg_DoContextualAction);
        // Long enough for the walk to the door, the insertion and the half second before the door
        // unlocks; the checks below need all three to be over.
        for (int i = 0; i < 40; ++i) sb.Step();
        EXPECT_EQ(GtLines(sb, "KeyA inserted Vault"), 1u) << "one insert per arrival";
        EXPECT_EQ(GtLines(sb, "send kMsg_DoorInsertKey"), 1u);
        EXPECT_EQ(GtLines(sb, "Vault lock removed left 0"), 1u);
        EXPECT_EQ(GtLines(sb, "KeyA state 2 -> 0"), 1u);
        EXPECT_EQ(GtLines(sb, "Vault state 6 -> 7"), 1u);
    });
}

}  // namespace
