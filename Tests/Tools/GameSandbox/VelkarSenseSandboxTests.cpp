// The sense ability in the logic sandbox: three registered crates at 4, 8 and 14 m from the
// hero; the wave of radius 10 (range 20) in 1 s reaches them at 0.4 s and 0.8 s, the one beyond
// the wave appears when the wave stops growing (1.0 s); the ability stops after its active time
// (reveal 1 s + the longest hold + 2 fades). Refused and short registrations. Registration and
// unregistration by action records, a short record refused. Objects shown with their halo, a
// spawner that spawned nothing, and every halo switched off at once.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "BaseUtils/BUCrc.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "GameAssets/GameLogic/BaseGameplay/Challenge/ChallengeWaypoint.h"
#include "GameAssets/GameLogic/BaseHero/VelkarSense/BaseVelkarSense.h"
#include "GameAssets/GameLogic/Common/Manager/UniverseManager.h"
#include "GameAssets/GameLogic/Common/PC/PlayerData.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "Support/ChildProcess.h"
#include "Support/SandboxTrace.h"
#include "Support/TestTempDir.h"
#include "GameAssets/GameLogic/Common/FX/FXLogicUtil.h"
#include "Tools/Lib/GameObjFixtures/ParamBlockBuilder.h"
#include "Tools/Lib/GameSandbox/LogicSandbox.h"

namespace {

// The block is 52 bytes with the floats placed by byte offset. Offsets 32 to 48, which name the
// wave object and the activation effects, are not written here, so tests using this block look at
// the halos alone. A range of 20 gives the wave of radius 10.00 that the trace reports.
std::vector<uint8_t> SenseBlock(float fade, float range, float reveal) {
    tools::ParamBlockBuilder b(52);
    b.F32(12, 1.0f);
    b.F32(16, 1.0f);
    b.F32(20, fade);
    b.F32(24, range);
    b.F32(28, reveal);
    return b.Bytes();
}

// Copies the registration struct byte for byte, so the result stays valid after the local struct
// is gone. The colour number goes into uiType. Index 0 is accepted in these tests and index 9 is
// refused.
std::vector<uint8_t> Record(GameObjHandle object, uint32_t colour, bool activateWithHalo = false) {
    RegisterVelkarSenseData r;
    r.hObject = object;
    r.ucActivateWithHalo = activateWithHalo ? 1 : 0;
    r.afColour[0] = r.afColour[3] = 1.0f;
    r.uiType = colour;
    const uint8_t* p = reinterpret_cast<const uint8_t*>(&r);
    return std::vector<uint8_t>(p, p + sizeof r);
}

// Finds the first trace line containing the text and reads the frame number that follows its first
// character; stoul stops at the first non-digit. It returns 0 when no line matches, so callers
// assert a result above 0 before using it as a time.
uint32_t FrameOf(const sandbox::LogicSandbox& sb, const std::string& part) {
    for (const std::string& l : sb.Trace()) {
        if (l.find(part) != std::string::npos) return uint32_t(std::stoul(l.substr(1)));
    }
    return 0;
}

// The activation: the wave object placed at the hero, activated and grown with the wave; the
// activation effect on the ground below the hero, or on the hero when nothing is below it.
TEST(VelkarSenseSandbox, ActivationEffectAndWaveObject) {
    // Each case gets its own child process, because the controlled universe and the registered
    // hero are static state that would otherwise carry over from one case to the next.
    for (const bool floor : {true, false}) {
        SCOPED_TRACE(floor ? "floor below" : "nothing below");
        test::RunInChildProcess([floor] {
            testsupport::TestTempDir dir{"velkarsense-fx"};
            sandbox::LogicSandbox sb{dir.Path()};
            if (floor) {
                // The top of the box is at y = 0 and the hero is later placed at y = 1, so the
                // ground lies one unit below. Without this box nothing is below the hero, which
                // selects the other effect.
                const float lo[3] = {-10.0f, -1.0f, -10.0f}, hi[3] = {10.0f, 0.0f, 10.0f};
                sb.World().AddWall(lo, hi);
            }
            const sandbox::Obj hero = sb.Spawn("SandboxEcho", {}, {.package = 2, .name = "Hero"});
            sb.Spawn("SandboxEcho", {}, {.package = 4, .name = "Wave"});
            sb.Spawn("", {}, {.package = 5, .name = "GroundFx", .type = 259});
            sb.Spawn("", {}, {.package = 6, .name = "HeroFx", .type = 259});
            // The first five floats match SenseBlock(0.5, 20, 1). The words from offset 32 on add
            // the wave object and the two effects. Objects are referred to by the CRC of their
            // name, so these strings must stay equal to the names spawned above.
            tools::ParamBlockBuilder b(52);
            b.F32(12, 1.0f), b.F32(16, 1.0f), b.F32(20, 0.5f), b.F32(24, 20.0f), b.F32(28, 1.0f);
            b.U32(32, 0xFFFFFFFFu), b.U32(36, BUCRCGenerate("Wave")), b.F32(40, 0.5f);
            b.U32(44, BUCRCGenerate("GroundFx")), b.U32(48, BUCRCGenerate("HeroFx"));
            const sandbox::Obj sense = sb.Spawn("VelkarSense3150", b.Bytes(), {.package = 3, .name = "Sense"});
            sb.Step();
            // The controlled universe and the hero's registration both use 0 and must be changed
            // together. This is done before the request, since the ability places its wave and its
            // effect at the hero.
            UniverseManager::smuiControlledUniverse = 0;
            PlayerData::RegisterHero(sb.Handle(hero), 0);
            const BUVector3 pos(0.0f, 1.0f, 0.0f);
            gpAPIGameObj->SetPos(sb.Handle(hero), nullptr, nullptr, nullptr, &pos);
            sb.BeginFrame();
            sb.Send(sense, kMsg_RequestVelkarSense, {});
            // Sixteen steps at 30 per second are about 0.53 s, so the wave is still growing when
            // the messages are counted. A count of exactly one shows that the growing wave does
            // not activate its object again on later frames.
            for (int i = 0; i < 16; ++i) sb.Step();
            EXPECT_EQ(sandboxtest::TraceLinesWith(sb, "kMsg_Activate -> Wave"), 1u) << sb.TraceText();
            // The ground effect stands in the world, the on-hero one follows the hero.
            EXPECT_EQ(sandboxtest::TraceLinesWith(sb, "kMsg_FXRequestInWorld"), floor ? 1u : 0u) << sb.TraceText();
            // The two counts are opposites: with a floor it is one in the world and none on the
            // bone, without a floor the reverse. Checking both catches an ability that starts both
            // effects or neither.
            EXPECT_EQ(sandboxtest::TraceLinesWith(sb, "kMsg_FXRequestParentAtBone"), floor ? 0u : 1u) << sb.TraceText();
        });
    }
}

TEST(VelkarSenseSandbox, WaveRevealsCratesByDistance) {
    test::RunInChildProcess([] {
        testsupport::TestTempDir dir{"velkarsense"};
        sandbox::LogicSandbox sb{dir.Path()};
        const sandbox::Obj hero = sb.Spawn("SandboxEcho", {}, {.package = 2, .name = "Hero"});
        const sandbox::Obj sense = sb.Spawn("VelkarSense3150", SenseBlock(0.5f, 20.0f, 1.0f), {.package = 3, .name = "Sense"});
        const float at[3] = {4.0f, 8.0f, 14.0f};
        const char* names[3] = {"Crate4", "Crate8", "Crate14"};
        sandbox::Obj crates[3];
        // Packages 4, 5 and 6 follow the hero's 2 and the ability's 3, so each spawned object has
        // a number of its own.
        for (int i = 0; i < 3; ++i) crates[i] = sb.Spawn("SandboxEcho", {}, {.package = 4u + uint32_t(i), .name = names[i]});
        sb.Step();
        UniverseManager::smuiControlledUniverse = 0;
        PlayerData::RegisterHero(sb.Handle(hero), 0);
        sb.BeginFrame();
        for (int i = 0; i < 3; ++i) {
            // The crates are lined up along z and the hero is not moved in this test, so the z
            // value alone sets the distance the wave has to cover.
            const BUVector3 pos(0.0f, 0.0f, at[i]);
            gpAPIGameObj->SetPos(sb.Handle(crates[i]), nullptr, nullptr, nullptr, &pos);
            sb.Send(sense, kMsg_RegisterVelkarSenseObject, Record(sb.Handle(crates[i]), 0));
        }
        // The hero is a valid object, so the colour is the one reason left for a refusal. The next
        // record is the reverse case: colour 0 is accepted for the crates, so there the handle
        // must be the reason.
        sb.Send(sense, kMsg_RegisterVelkarSenseObject, Record(sb.Handle(hero), 9));  // refused colour
        sb.Send(sense, kMsg_RegisterVelkarSenseObject, Record(0x7FFF0000u, 0));        // refused: no object
        sb.Step();
        sb.BeginFrame();
        sb.Send(sense, kMsg_RequestVelkarSense, {});
        // 150 steps are 5 s at 30 steps per second. The ability is active for 1 + 1 + 2 x 0.5 = 3
        // s, so its end falls well inside the recorded time.
        for (int i = 0; i < 150; ++i) sb.Step();
        // This frame is the zero point for the times below. The radius in the searched text also
        // checks that the wave reaches half the range of 20.
        const uint32_t on = FrameOf(sb, "sense on radius 10.00");
        ASSERT_GT(on, 0u) << sb.TraceText();
        struct Case {
            const char* name;
            float seconds;
        };
        // The wave covers 10 m in 1 s, so 4 m takes 0.4 s or 12 frames and 8 m takes 0.8 s or 24
        // frames. The crate at 14 m is out of reach and comes on when growth ends, at frame 30.
        // The order must match the crates array, because k walks it in step.
        const Case cases[] = {{"Crate4", 0.4f}, {"Crate8", 0.8f}, {"Crate14", 1.0f}};
        int k = 0;
        for (const Case& c : cases) {
            const std::string line = std::string("halo ") + fxlogic::NameOf(sb.Handle(crates[k++])).sz + " on";
            const uint32_t f = FrameOf(sb, line);
            ASSERT_GT(f, 0u) << c.name << sb.TraceText();
            // The frames are unsigned, so a halo that came on before the wave would wrap to a huge
            // difference and fail here too. One frame of tolerance covers a crossing that falls
            // between two steps.
            EXPECT_NEAR(double(f - on), double(c.seconds * 30.0f), 1.0) << c.name;
        }
        // Active for reveal 1 s + hold 1 s (no colour table) + 2 x fade 0.5 s.
        EXPECT_NEAR(double(FrameOf(sb, "sense off") - on), 90.0, 2.0) << sb.TraceText();
        EXPECT_EQ(sandboxtest::TraceLinesWith(sb, "register Hero refused colour 9"), 1u);
        EXPECT_EQ(sandboxtest::TraceLinesWith(sb, "refused no object"), 1u);
        EXPECT_EQ(sandboxtest::TraceLinesWith(sb, std::string("halo ") + fxlogic::NameOf(sb.Handle(crates[0])).sz + " off"), 1u);
    });
}

// An action record {size, action, 0, words...} sent as kMsg_DoAction; `size` overrides the
// record's size word when it is not 0.
void SendAction(sandbox::LogicSandbox& sb, sandbox::Obj o, uint32_t action, const std::vector<uint32_t>& words,
                uint32_t size = 0) {
    // The size word counts the three header words and the arguments: nine arguments give 12 + 36 =
    // 48, none gives 12.
    std::vector<uint32_t> record = {uint32_t(12 + 4 * words.size()), action, 0};
    record.insert(record.end(), words.begin(), words.end());
    // This changes the claimed size and leaves the data as it is. A size of 44 with nine arguments
    // therefore claims one word fewer than are really there.
    if (size != 0) record[0] = size;
    record.resize(record.size() + 32, 0xFFFFFFFFu);  // room the record's reader may look at
    DoActionData data{};
    data.hSender = kInvalidGameObjHandle;
    // The message carries a plain pointer into the local record, which is gone when this function
    // returns. The receiver has to finish reading it inside Send, so this helper does not suit a
    // receiver that keeps the pointer for a later step.
    data.pAction = record.data();
    std::vector<uint8_t> bytes(sizeof data);
    std::memcpy(bytes.data(), &data, sizeof data);
    sb.Send(o, kMsg_DoAction, bytes);
}

// Copies the bits of the float instead of converting its value, so 1.0f becomes 0x3F800000 and not
// 1. Action records are built from 32-bit words, and their floats have to travel in this form.
uint32_t Bits(float f) {
    uint32_t b;
    std::memcpy(&b, &f, 4);
    return b;
}

TEST(VelkarSenseSandbox, RegistersAndUnregistersByAction) {
    test::RunInChildProcess([] {
        testsupport::TestTempDir dir{"velkarsense-action"};
        sandbox::LogicSandbox sb{dir.Path()};
        const sandbox::Obj sense = sb.Spawn("VelkarSense3150", SenseBlock(0.5f, 20.0f, 1.0f), {.package = 3, .name = "Sense"});
        const sandbox::Obj crate = sb.Spawn("SandboxEcho", {}, {.package = 4, .name = "Crate"});
        sb.Step();
        sb.BeginFrame();
        const uint32_t name = gpAPIGameObj->GetGameObjCRC(sb.Handle(crate), nullptr);
        // Nine words make a full record of 48 bytes. The object is named by its CRC in the first
        // word instead of by a handle, unlike the records sent as messages in the other tests.
        const std::vector<uint32_t> full = {name, Bits(1.0f), Bits(0.5f), Bits(0.0f), Bits(1.0f), Bits(0.0f), 1u, 0u, 0u};
        const std::string crateName = fxlogic::NameOf(sb.Handle(crate)).sz;
        struct Case {
            const char* what;
            uint32_t action;
            std::vector<uint32_t> words;
            uint32_t size;
            const char* line;  // the line the action writes; nullptr: none
        };
        // The cases share one ability and build on each other, so their order matters. The second
        // registration is silent because the crate is already held. The unregistration with size
        // 4096 writes nothing either; that it worked shows in the next case, where registering
        // writes its line again.
        const std::vector<Case> cases = {
            {"short", BaseVelkarSense::kAction_RegisterVelkarSenseObject, full, 44, "refused short"},
            {"registered", BaseVelkarSense::kAction_RegisterVelkarSenseObject, full, 0, "register"},
            {"already", BaseVelkarSense::kAction_RegisterVelkarSenseObject, full, 0, nullptr},
            {"size word beyond any record", BaseVelkarSense::kAction_UnregisterVelkarSenseObject, {name}, 4096, nullptr},
            {"registered again", BaseVelkarSense::kAction_RegisterVelkarSenseObject, full, 0, "register"},
            {"unregister short", BaseVelkarSense::kAction_UnregisterVelkarSenseObject, {}, 0, "unregister - refused short"},
        };
        for (const Case& c : cases) {
            // Remembers the length of the trace so that just the lines added by this action are
            // examined. No step is needed, as the action is handled during the send.
            const size_t before = sb.Trace().size();
            SendAction(sb, sense, c.action, c.words, c.size);
            std::string written;
            for (size_t i = before; i < sb.Trace().size(); ++i) {
                if (sb.Trace()[i].find("[heroobj]") != std::string::npos) written += sb.Trace()[i] + "\n";
            }
            if (c.line == nullptr) {
                EXPECT_EQ(written, "") << c.what;
            } else {
                EXPECT_NE(written.find(c.line), std::string::npos) << c.what << ": " << written;
                // The word "register" also occurs in other lines, such as the one for a refused
                // unregistration. A real registration must also name the crate followed by " at ".
                if (std::string(c.line) == "register") EXPECT_NE(written.find(crateName + " at "), std::string::npos) << written;
            }
        }
    });
}

TEST(VelkarSenseSandbox, HaloShowsItsObjectSpawnersAndDisabledHalos) {
    test::RunInChildProcess([] {
        testsupport::TestTempDir dir{"velkarsense-show"};
        sandbox::LogicSandbox sb{dir.Path()};
        const sandbox::Obj hero = sb.Spawn("SandboxEcho", {}, {.package = 2, .name = "Hero"});
        const sandbox::Obj sense = sb.Spawn("VelkarSense3150", SenseBlock(0.5f, 20.0f, 1.0f), {.package = 3, .name = "Sense"});
        const sandbox::Obj hidden = sb.Spawn("SandboxEcho", {}, {.package = 4, .name = "Hidden"});
        const sandbox::Obj shown = sb.Spawn("SandboxEcho", {}, {.package = 5, .name = "Shown"});
        const sandbox::Obj spawner = sb.Spawn("SandboxEcho", {}, {.package = 6, .name = "EmptySpawner"});
        sb.Step();
        UniverseManager::smuiControlledUniverse = 0;
        PlayerData::RegisterHero(sb.Handle(hero), 0);
        sb.BeginFrame();
        // At 10 m per second the wave reaches 2 m after 6 frames and 6 m after 18. The checks
        // after 12 and 24 steps below rest on these distances.
        const BUVector3 near(0.0f, 0.0f, 2.0f), far(0.0f, 0.0f, 6.0f);
        gpAPIGameObj->SetPos(sb.Handle(hidden), nullptr, nullptr, nullptr, &near);
        gpAPIGameObj->SetPos(sb.Handle(shown), nullptr, nullptr, nullptr, &far);
        gpAPIGameObj->Activate(sb.Handle(hidden), nullptr, 0);  // placed inactive: shown by its halo
        // The group id is what makes this plain object count as a spawner. As it has spawned
        // nothing, its registration ends with the no-object refusal although the handle itself is
        // valid.
        gpAPIGameObj->SetGroupId(sb.Handle(spawner), nullptr, 23);
        sb.Send(sense, kMsg_RegisterVelkarSenseObject, Record(sb.Handle(hidden), 0, true));
        sb.Send(sense, kMsg_RegisterVelkarSenseObject, Record(sb.Handle(shown), 0));
        sb.Send(sense, kMsg_RegisterVelkarSenseObject, Record(sb.Handle(spawner), 0));  // spawned nothing: refused
        sb.Step();
        sb.Step();
        EXPECT_FALSE(gpAPIGameObj->IsActive(sb.Handle(hidden), nullptr)) << "registration leaves it as it is";
        EXPECT_EQ(sandboxtest::TraceLinesWith(sb, "register EmptySpawner"), 0u) << sb.TraceText();
        EXPECT_EQ(sandboxtest::TraceLinesWith(sb, "refused no object"), 1u) << sb.TraceText();
        sb.BeginFrame();
        sb.Send(sense, kMsg_RequestVelkarSense, {});
        // The wave reaches 2 m at 0.2 s: the hidden object's halo comes on and shows it.
        for (int i = 0; i < 12; ++i) sb.Step();
        // Twelve steps are 0.4 s, twice the time the wave needs to reach 2 m, so the halo has come
        // on by now.
        EXPECT_TRUE(gpAPIGameObj->IsActive(sb.Handle(hidden), nullptr)) << sb.TraceText();
        const std::string shownOn = std::string("halo ") + fxlogic::NameOf(sb.Handle(shown)).sz + " on";
        for (int i = 0; i < 12; ++i) sb.Step();
        // The second twelve steps bring the time to 0.8 s, past the 0.6 s at which the wave
        // reaches 6 m. Both halos have to be on before the switch-off below means anything.
        ASSERT_EQ(sandboxtest::TraceLinesWith(sb, shownOn), 1u) << sb.TraceText();
        // Every halo off at once: one halo set for each registered object.
        sb.BeginFrame();
        // Halo sets made while the wave was growing are already in the trace, so the check uses
        // the difference. Two are expected, for the hidden and the shown object, since the spawner
        // was refused.
        const uint32_t before = sandboxtest::TraceLinesWith(sb, "HaloParamsSet");
        sb.Send(sense, kMsg_PostFXBlendsDone, {});
        EXPECT_EQ(sandboxtest::TraceLinesWith(sb, "HaloParamsSet") - before, 2u) << sb.TraceText();
        sb.Step();
        // Once the ability has ended, the hidden object has gone with its halo; the other stays.
        for (int i = 0; i < 90; ++i) sb.Step();
        // By now 12 + 12 + 1 + 90 = 115 steps have passed since the request, about 3.8 s, which is
        // beyond the active time of 3 s.
        ASSERT_EQ(sandboxtest::TraceLinesWith(sb, "sense off"), 1u) << sb.TraceText();
        // This object was registered with activation by halo, so it is active just as long as its
        // halo. The other was registered without it and keeps its own active state.
        EXPECT_FALSE(gpAPIGameObj->IsActive(sb.Handle(hidden), nullptr)) << sb.TraceText();
        EXPECT_TRUE(gpAPIGameObj->IsActive(sb.Handle(shown), nullptr));
    });
}

}  // namespace
