// Lights, glows and emitter companions in the logic sandbox, whose fake light service keeps each
// light's description and shadow-map record: managed lights and their manager, switched,
// flickering and animated lights, the glow manager, animation-timed emitters, emitter lights and
// emitters on a host copy. Random numbers are scripted where they matter.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "BaseUtils/BUCrc.h"
#include "Engine/Animation/ANAnimationHandler.h"
#include "Engine/Animation/ANMaterialAnim.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPILight.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "GameAssets/GameLogic/Common/FX/FXEmitterCompanions.h"
#include "GameAssets/GameLogic/Common/FX/FXLights.h"
#include "GameAssets/GameLogic/Common/FX/FXManager.h"
#include "GameAssets/GameLogic/Common/Manager/GlowManager.h"
#include "GameAssets/GameLogic/Common/Manager/UniverseManager.h"
#include "GameAssets/GameLogic/Common/PC/PlayerData.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "GameAssets/GameLogic/Main/Util/LogNames.h"
#include "Support/ChildProcess.h"
#include "Support/SandboxTrace.h"
#include "Support/TestTempDir.h"
#include "Tools/Lib/GameObjFixtures/ParamBlockBuilder.h"
#include "Tools/Lib/GameSandbox/LogicSandbox.h"

namespace lightsandbox_tests {

using sandbox::LogicSandbox;
using sandbox::Value;

// Every step made through Steps lasts one thirtieth of a second, so frame counts below are seconds
// times 30: 15 steps are 0.5 s, 30 steps are 1 s. The glow tests call Step with 0.05 s instead.
constexpr float kDt = 1.0f / 30.0f;
constexpr uint32_t kNone = 0xFFFFFFFFu;

// An object's name as the log lines write it.
std::string N(const std::string& name) { return LogNames::Of(BUCRCGenerate(name.c_str())).sz; }

// Gives the payload of messages that carry one float, such as a fade time in seconds. The bytes
// are in memory order, which is how the trace prints them: 0.5f has the bit pattern 0x3F000000 and
// shows up as 0000003f, 0.25f as 0000803e.
std::vector<uint8_t> F32Bytes(float f) {
    std::vector<uint8_t> b(4);
    std::memcpy(b.data(), &f, 4);
    return b;
}

// Action records are made of 32-bit words, so a float argument has to travel as its bit pattern. A
// plain conversion to uint32_t would turn 0.3f into 0 and lose the value.
uint32_t Bits(float f) {
    uint32_t w;
    std::memcpy(&w, &f, 4);
    return w;
}

// Copies the record byte for byte, so it suits only plain data. A pointer inside the record is
// copied as an address, and what it points to must outlive the send.
template <class T>
std::vector<uint8_t> BytesOf(const T& record) {
    std::vector<uint8_t> b(sizeof record);
    std::memcpy(b.data(), &record, sizeof record);
    return b;
}

// The fx lines of the trace holding `what` (without the frame prefix the sandbox adds).
std::vector<std::string> FxLines(const LogicSandbox& sb, const std::string& what = "") {
    // The text in `what` is looked for in the whole line, frame prefix included, but the returned
    // string begins after the marker. The 5 added to the position is the length of "[fx] " with
    // its trailing space.
    std::vector<std::string> out;
    for (const std::string& l : sb.Trace()) {
        const size_t at = l.find("[fx] ");
        if (at == std::string::npos || l.find(what) == std::string::npos) continue;
        out.push_back(l.substr(at + 5));
    }
    return out;
}

std::string Text(const std::vector<std::string>& lines) {
    std::string s;
    for (const std::string& l : lines) s += l + "\n";
    return s;
}

// Sends kMsg_DoAction with the record {0, action, 0, words...}.
int32_t SendAction(LogicSandbox& sb, sandbox::Obj to, uint32_t action, std::vector<uint32_t> words) {
    // The message carries only a pointer to these words, so the buffer is static and stays valid
    // after the function returns. The next call overwrites it, so a pointer kept from an earlier
    // action would then see the new record.
    static std::vector<uint32_t> sRecord;
    sRecord = {0, action, 0};
    sRecord.insert(sRecord.end(), words.begin(), words.end());
    // Pads the record with zero words up to a fixed size beyond kTrustedRecordBytes, so a handler
    // that reads that many bytes stays inside the buffer whatever the number of arguments. It has
    // to come before data() is taken, because resizing can move the storage.
    sRecord.resize(FXManager::kTrustedRecordBytes / 4 + 8, 0);
    DoActionData data{};
    data.hSender = kNone;
    data.pAction = sRecord.data();
    return sb.Send(to, kMsg_DoAction, BytesOf(data));
}

// A light object with a logic class.
sandbox::Obj SpawnLight(LogicSandbox& sb, const std::string& cls, const std::string& name, bool active = true,
                        const std::vector<uint8_t>& params = {}) {
    sandbox::SpawnOptions o;
    o.name = name;
    o.type = 260;
    o.active = active;
    return sb.Spawn(cls, params, o);
}

void Steps(LogicSandbox& sb, int n) {
    for (int i = 0; i < n; ++i) sb.Step(kDt);
}

bool Active(LogicSandbox& sb, sandbox::Obj o) { return gpAPIGameObj->IsActive(sb.Handle(o), nullptr); }

// Sets only the intensity; the other fields keep the defaults of LightInfo. The tests hand this to
// SetNewLight before they spawn a light, so the value serves as the light's initial intensity.
LightInfo NewLight(float intensity) {
    LightInfo info;
    info.fIntensity = intensity;
    return info;
}

// The value is stored even when casting is off, so a test can tell a cleared cast flag from a
// changed value.
ShadowMapCast Cast(bool on, float value) {
    ShadowMapCast c;
    c.bCast = on ? 1 : 0;
    c.fValue = value;
    return c;
}

// ---- Managed lights ---------------------------------------------------------------------------

TEST(ManagedLightSandbox, FadesAndResets) {
    // Each case gets a started sandbox that has run one frame, with a single managed light whose
    // initial record is intensity 2.0, shadow casting on and cast value 0.75. The cases check both
    // the log lines and the records held by the fake light service.
    struct Case {
        const char* name;
        std::function<void(LogicSandbox&, sandbox::Obj)> run;
    };
    const Case cases[] = {
        {"a fade time of 0 completes in the next update",
         [](LogicSandbox& sb, sandbox::Obj sun) {
             sb.Send(sun, kMsg_Activate, F32Bytes(0.0f));
             // With a fade time of 0 there is no span to interpolate over, yet the light must end
             // exactly at its initial 2.0 and log its "on" line once, not again in the second
             // frame.
             Steps(sb, 2);
             EXPECT_FLOAT_EQ(sb.World().Light(sb.Handle(sun)).fIntensity, 2.0f);
             EXPECT_EQ(sandboxtest::TraceLinesWith(sb, "light " + N("Sun") + " on"), 1u) << sb.TraceText();
         }},
        {"switching on an inactive light starts from 0 although its record holds more",
         [](LogicSandbox& sb, sandbox::Obj sun) {
             // The light was spawned active, but after Start and one frame a managed light is
             // expected to be inactive while its record still holds the initial 2.0. A fade that
             // started from the record would therefore show no ramp at all.
             EXPECT_FALSE(Active(sb, sun));
             EXPECT_FLOAT_EQ(sb.World().Light(sb.Handle(sun)).fIntensity, 2.0f);
             sb.Send(sun, kMsg_Activate, F32Bytes(1.0f));
             // Checked before any step: handling the message itself must already put the intensity
             // to 0 and clear the cast flag, otherwise the light would flash at full strength for
             // a frame.
             EXPECT_FLOAT_EQ(sb.World().Light(sb.Handle(sun)).fIntensity, 0.0f);
             EXPECT_EQ(sb.World().LightCast(sb.Handle(sun)).bCast, 0);
             EXPECT_EQ(sandboxtest::TraceLinesWith(sb, "light " + N("Sun") + " fade in 0.000 -> 2.000 (1.00 s)"), 1u) << sb.TraceText();
             // 16 steps are about 0.53 s of the 1 s fade, where a straight ramp to 2.0 would stand
             // near 1.07. The wide bounds allow for a frame of offset. The 20 steps that follow
             // bring the total to 1.2 s, past the end.
             Steps(sb, 16);
             const float half = sb.World().Light(sb.Handle(sun)).fIntensity;
             EXPECT_GT(half, 0.5f);
             EXPECT_LT(half, 1.5f);
             Steps(sb, 20);
             EXPECT_FLOAT_EQ(sb.World().Light(sb.Handle(sun)).fIntensity, 2.0f);
             EXPECT_EQ(sb.World().LightCast(sb.Handle(sun)).bCast, 1);
         }},
        {"a finished fade-out restores the initial records while deactivated",
         [](LogicSandbox& sb, sandbox::Obj sun) {
             sb.Send(sun, kMsg_Activate, F32Bytes(0.0f));
             Steps(sb, 3);
             sb.Send(sun, kMsg_Deactivate, F32Bytes(0.3f));
             // The fade-out of 0.3 s lasts 9 steps. After 6 steps (0.2 s) it is past its middle at
             // 0.15 s but not finished, so the intensity is below 2.0 and the cast flag is already
             // cleared. Ten more steps carry it beyond the end.
             Steps(sb, 6);
             EXPECT_LT(sb.World().Light(sb.Handle(sun)).fIntensity, 2.0f);
             EXPECT_EQ(sb.World().LightCast(sb.Handle(sun)).bCast, 0) << "cast cleared from half way";
             Steps(sb, 10);
             EXPECT_EQ(sandboxtest::TraceLinesWith(sb, "light " + N("Sun") + " off"), 1u) << sb.TraceText();
             EXPECT_FALSE(Active(sb, sun));
             // The object is inactive now, so the restored records do not light anything; they are
             // what a later switch-on takes as its target. Intensity, cast flag and cast value
             // must all be back, not just the intensity.
             EXPECT_FLOAT_EQ(sb.World().Light(sb.Handle(sun)).fIntensity, 2.0f);
             EXPECT_EQ(sb.World().LightCast(sb.Handle(sun)).bCast, 1);
             EXPECT_FLOAT_EQ(sb.World().LightCast(sb.Handle(sun)).fValue, 0.75f);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case builds its sandbox in its own child process, so static game state set by one
        // case does not reach the next. An ASSERT that fails inside the lambda leaves only that
        // lambda, not the loop over the cases.
        test::RunInChildProcess([&c] {
            testsupport::TestTempDir dir("managedlight");
            LogicSandbox sb(dir.Path());
            sb.World().SetNewLight(NewLight(2.0f), Cast(true, 0.75f));
            const sandbox::Obj sun = SpawnLight(sb, "ManagedLight", "Sun");
            ASSERT_TRUE(sb.Start());
            Steps(sb, 1);
            c.run(sb, sun);
        });
    }
}

// Builds the parameter block of a LightManager. Each list entry takes 16 bytes with the light's
// name CRC at its offset 12. The fades are in seconds, and kNone for zone or target means that the
// manager has none.
std::vector<uint8_t> ManagerBlock(const std::vector<std::string>& lights, float fadeIn, float fadeOut, uint32_t zone,
                                  uint32_t target, bool others) {
    tools::ParamBlockBuilder b(LightManager::kBlockSize);
    const std::vector<size_t> e = b.List(LightManager::kOffLights, uint32_t(lights.size()), 16);
    for (size_t i = 0; i < lights.size(); ++i) b.U32(e[i] + 12, BUCRCGenerate(lights[i].c_str()));
    b.F32(LightManager::kOffFadeIn, fadeIn);
    b.F32(LightManager::kOffFadeOut, fadeOut);
    b.U32(LightManager::kOffZone, zone);
    b.U32(LightManager::kOffTarget, target);
    b.U32(LightManager::kOffSwitchOthers, others ? 1 : 0);
    return b.Bytes();
}

TEST(LightManagerSandbox, SwitchesItsList) {
    test::RunInChildProcess([] {
        testsupport::TestTempDir dir("lightmanager");
        LogicSandbox sb(dir.Path());
        sb.World().SetNewLight(NewLight(1.0f), Cast(false, 1.0f));
        const sandbox::Obj a = SpawnLight(sb, "ManagedLight", "LampA");
        const sandbox::Obj other = SpawnLight(sb, "ManagedLight", "LampOther");
        const sandbox::Obj idle = SpawnLight(sb, "ManagedLight", "LampIdle");
        // The second name belongs to no spawned object. The list must still count two entries,
        // with kNone in slot 1, so that the index of a light stays the same as in the block.
        const sandbox::Obj m = sb.Spawn("LightManager", ManagerBlock({"LampA", "NoSuchLight"}, 0.5f, 0.25f, kNone, kNone, true),
                                        {.name = "Switch"});
        ASSERT_TRUE(sb.Start());
        Steps(sb, 1);
        // Another managed light on, one off.
        sb.Send(other, kMsg_Activate, F32Bytes(0.0f));
        // With a fade of 0 three frames are ample for LampOther to be on. LampIdle has received
        // nothing and stays inactive, which gives the manager one active and one inactive light
        // outside its list.
        Steps(sb, 3);
        ASSERT_TRUE(Active(sb, other));
        ASSERT_FALSE(Active(sb, idle));
        {
            SCOPED_TRACE("an unknown light leaves an empty slot that is skipped; +32 switches off only active others");
            EXPECT_EQ(sb.Send(m, kMsg_LightsOn), 1);
            // The payload tells which fade was used: LampA gets the fade-in of 0.5 s (0000003f),
            // while LampOther is switched off with the fade-out of 0.25 s (0000803e). Exchanging
            // the two block fields would fail here.
            EXPECT_EQ(sandboxtest::TraceLinesWith(sb, "kMsg_Activate -> LampA 0000003f"), 1u) << sb.TraceText();
            EXPECT_EQ(sandboxtest::TraceLinesWith(sb, "kMsg_Deactivate -> LampOther 0000803e"), 1u) << sb.TraceText();
            EXPECT_EQ(sandboxtest::TraceLinesWith(sb, "kMsg_Deactivate -> LampIdle"), 0u);
            EXPECT_EQ(sandboxtest::TraceLinesWith(sb, "-> 0x"), 0u) << "nothing sent to the empty slot";
            const LightManager* manager = sandboxtest::LogicOf<LightManager>(sb, m);
            ASSERT_NE(manager, nullptr);
            EXPECT_EQ(manager->LightCount(), 2u);
            EXPECT_EQ(manager->Light(0), sb.Handle(a));
            EXPECT_EQ(manager->Light(1), kNone);
            // One second is longer than both fades, so the activity flags are read after the fades
            // have ended. A light that is fading out is still active until its fade completes.
            Steps(sb, 30);
            EXPECT_TRUE(Active(sb, a));
            EXPECT_FALSE(Active(sb, other));
        }
        {
            SCOPED_TRACE("the off action with fade 0 is instant");
            // The single argument word 0 is also the bit pattern of 0.0f. The time given with the
            // action must win over the block's fade-out, which would have appeared as 0000803e in
            // the message.
            EXPECT_EQ(SendAction(sb, m, LightManager::kActionOff, {0}), 1);
            EXPECT_EQ(sandboxtest::TraceLinesWith(sb, "kMsg_Deactivate -> LampA 00000000"), 1u) << sb.TraceText();
            Steps(sb, 3);
            EXPECT_FALSE(Active(sb, a));
        }
    });
}

// Two heroes stand in different places, but only the one registered for the controlled universe
// may trigger the zone. The test first registers the hero outside, then replaces it by the one
// that stood inside all along, so the change of hero alone brings the activation.
TEST(LightManagerSandbox, ZoneUsesTheControlledHero) {
    test::RunInChildProcess([] {
        testsupport::TestTempDir dir("lightzone");
        LogicSandbox sb(dir.Path());
        sb.World().SetNewLight(NewLight(1.0f), Cast(false, 1.0f));
        SpawnLight(sb, "ManagedLight", "LampA");
        sandbox::SpawnOptions zone;
        zone.name = "LampZone";
        zone.type = 262;
        sb.Spawn("", {}, zone);
        const sandbox::Obj hero = sb.Spawn("SandboxEcho", {}, {.name = "Hero"});
        const sandbox::Obj hero2 = sb.Spawn("SandboxEcho", {}, {.name = "Hero2"});
        const sandbox::Obj m =
            sb.Spawn("LightManager", ManagerBlock({"LampA"}, 0.0f, 0.0f, BUCRCGenerate("LampZone"), kNone, false), {.name = "Switch"});
        ASSERT_TRUE(sb.Start());
        // The controlled universe and the index given to RegisterHero must agree, here both 0, or
        // the manager would find no hero to test against the zone.
        UniverseManager::smuiControlledUniverse = 0;
        PlayerData::RegisterHero(sb.Handle(hero), 0);
        const BUVector3 far(10.0f, 0.0f, 10.0f), inside(0.0f, 0.5f, 0.0f);
        gpAPIGameObj->SetPos(sb.Handle(hero), nullptr, nullptr, nullptr, &far);
        gpAPIGameObj->SetPos(sb.Handle(hero2), nullptr, nullptr, nullptr, &inside);
        // The zone check answers from the fake: inside when the point is the origin's square.
        sb.Answer("APIZone.IsPointInZone", [](const sandbox::Call& c) -> std::optional<Value> {
            // The third call argument is the tested point. Only x and z count: (10, 0, 10) is
            // outside the square from -1 to 1, (0, 0.5, 0) is inside, and the height has no
            // effect.
            const BUVector3* p = static_cast<const BUVector3*>(c.values[2].p);
            return Value::Int(std::fabs(p->x) <= 1.0f && std::fabs(p->z) <= 1.0f ? 1 : 0);
        });
        // Hero2 is inside the zone during these ten frames but is not registered, so no activation
        // may appear yet.
        Steps(sb, 10);
        EXPECT_EQ(sandboxtest::TraceLinesWith(sb, "kMsg_Activate -> LampA"), 0u);
        // The first hero is killed before the second takes over index 0, so the manager has to
        // look the hero up again; a handle remembered from Start would now name a dead object.
        gpAPIGameObj->Kill(sb.Handle(hero), nullptr);
        PlayerData::RegisterHero(sb.Handle(hero2), 0);
        Steps(sb, 10);
        EXPECT_EQ(sandboxtest::TraceLinesWith(sb, "kMsg_Activate -> LampA"), 1u) << sb.TraceText();
        {
            SCOPED_TRACE("kMsg_LightsZoneOff switches off at once; kMsg_ResetObject watches again");
            sb.Send(m, kMsg_RespawnRequest);
            EXPECT_EQ(sandboxtest::TraceLinesWith(sb, "kMsg_Deactivate -> LampA 00000000"), 1u);
            // Hero2 has not moved, so the watch must fire for a hero who is already inside when it
            // is armed again. The trace is never cleared, which is why the activation count goes
            // from 1 to 2.
            sb.Send(m, kMsg_LevelRespawned);
            Steps(sb, 10);
            EXPECT_EQ(sandboxtest::TraceLinesWith(sb, "kMsg_Activate -> LampA"), 2u) << sb.TraceText();
        }
    });
}

// ---- Animated lights --------------------------------------------------------------------------

TEST(SimpleLightSandbox, FadeWithTimeZero) {
    struct Case {
        const char* name;
        float target;
        bool on;
        float intensity;
    };
    // A positive target with time 0 is not applied as a level: target 0.3 leaves the light at its
    // initial 1.5, not at 0.3 or at 0.45. Only a target of 0 leads to the off state with intensity
    // 0.
    const Case cases[] = {{"to 0 switches off", 0.0f, false, 0.0f}, {"to a positive target switches on at the initial", 0.3f, true, 1.5f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::RunInChildProcess([&c] {
            testsupport::TestTempDir dir("simplelight");
            LogicSandbox sb(dir.Path());
            sb.World().SetNewLight(NewLight(1.5f), Cast(false, 1.0f));
            const sandbox::Obj l = SpawnLight(sb, "SimpleLight", "Simple");
            ASSERT_TRUE(sb.Start());
            Steps(sb, 1);
            // For the switch-on case the light is put out first, so that being active afterwards
            // proves the fade action switched it on. The other case works on the light as spawned,
            // which is active.
            if (c.on) SendAction(sb, l, SimpleLight::kActionOff, {});
            EXPECT_EQ(SendAction(sb, l, SimpleLight::kActionFade, {Bits(c.target), Bits(0.0f)}), 1);
            Steps(sb, 1);
            EXPECT_EQ(Active(sb, l), c.on);
            EXPECT_FLOAT_EQ(sb.World().Light(sb.Handle(l)).fIntensity, c.intensity);
        });
    }
}

// The fade from 1.0 to 0 takes 0.5 s, or 15 steps. After 8 steps a straight ramp stands near 0.47,
// inside the bounds of 0.2 and 0.8. After 20 steps it is over, and reaching 0 must also have
// deactivated the object.
TEST(SimpleLightSandbox, TimedFadeReachesItsTarget) {
    test::RunInChildProcess([] {
        testsupport::TestTempDir dir("simplefade");
        LogicSandbox sb(dir.Path());
        sb.World().SetNewLight(NewLight(1.0f), Cast(false, 1.0f));
        const sandbox::Obj l = SpawnLight(sb, "SimpleLight", "Simple");
        ASSERT_TRUE(sb.Start());
        Steps(sb, 1);
        SendAction(sb, l, SimpleLight::kActionFade, {Bits(0.0f), Bits(0.5f)});
        Steps(sb, 8);
        const float mid = sb.World().Light(sb.Handle(l)).fIntensity;
        EXPECT_GT(mid, 0.2f);
        EXPECT_LT(mid, 0.8f);
        Steps(sb, 12);
        EXPECT_FLOAT_EQ(sb.World().Light(sb.Handle(l)).fIntensity, 0.0f);
        EXPECT_FALSE(Active(sb, l));
    });
}

// High and low are the two intensity levels; shortest and longest bound the length of a segment in
// seconds. A random number picks the length of each segment between these two.
std::vector<uint8_t> FlickerBlock(float high, float low, float shortest, float longest) {
    tools::ParamBlockBuilder b(FlickerLight::kBlockSize);
    b.F32(FlickerLight::kOffHigh, high);
    b.F32(FlickerLight::kOffLow, low);
    b.F32(FlickerLight::kOffShortest, shortest);
    b.F32(FlickerLight::kOffLongest, longest);
    return b.Bytes();
}

TEST(FlickerLightSandbox, HeadsDownFirstAndAlternates) {
    test::RunInChildProcess([] {
        testsupport::TestTempDir dir("flicker");
        LogicSandbox sb(dir.Path());
        sb.World().SetNewLight(NewLight(1.0f), Cast(false, 1.0f));
        sb.AnswerValue("APIUtil.Rand", Value::Int(0));  // every segment the shortest
        const sandbox::Obj l = SpawnLight(sb, "FlickerLight", "Lamp", true, FlickerBlock(1.0f, 0.2f, 0.2f, 0.6f));
        ASSERT_TRUE(sb.Start());
        // With every segment at 0.2 s, or 6 steps, these 30 steps have room for about five
        // segments. The check asks for only four, which leaves a frame or so of slack at the
        // start.
        Steps(sb, 30);
        const std::vector<std::string> lines = FxLines(sb, "segment");
        ASSERT_GE(lines.size(), 4u) << Text(lines);
        // The light starts at the high level, so the first segment has to head for the low one.
        // Even indices are therefore low and odd ones high, each with the shortest length because
        // the random number is 0.
        for (size_t i = 0; i < lines.size(); ++i) {
            EXPECT_NE(lines[i].find(i % 2 == 0 ? "segment low 0.200 0.20 s" : "segment high 1.000 0.20 s"), std::string::npos)
                << Text(lines);
        }
        SendAction(sb, l, FlickerLight::kActionOff, {});
        // The count is taken right after the off action, and ten steps (0.33 s) are longer than
        // one segment of 0.2 s. A light that went on flickering would have logged another segment
        // by then.
        const size_t n = FxLines(sb, "segment").size();
        Steps(sb, 10);
        EXPECT_EQ(FxLines(sb, "segment").size(), n);
        EXPECT_FALSE(Active(sb, l));
    });
}

TEST(FlickerLightSandbox, SegmentOfNoLengthJumps) {
    test::RunInChildProcess([] {
        testsupport::TestTempDir dir("flicker0");
        LogicSandbox sb(dir.Path());
        sb.World().SetNewLight(NewLight(1.0f), Cast(false, 1.0f));
        // With both lengths 0 the progress through a segment cannot be worked out by division. The
        // result must be exactly one of the two levels; either will do, since the light may jump
        // each frame. A NaN from 0/0 equals neither and fails.
        const sandbox::Obj l = SpawnLight(sb, "FlickerLight", "Lamp", true, FlickerBlock(1.0f, 0.2f, 0.0f, 0.0f));
        ASSERT_TRUE(sb.Start());
        Steps(sb, 2);
        const float v = sb.World().Light(sb.Handle(l)).fIntensity;
        EXPECT_TRUE(v == 0.2f || v == 1.0f) << v;
    });
}

// The defaults give a regular cycle in which every ramp and hold takes 0.5 s, or 15 frames. Tests
// change only the fields they are about. Mode 0 runs this cycle, and the fire test sets mode 1.
struct AnimatedSetup {
    float in = 0.5f, out = 0.5f, holdOn = 0.5f, holdOff = 0.5f;
    uint32_t mode = 0;
    float fireInterval = 0.1f, fireRate = 20.0f;
    float onInner = 2.0f, offInner = 0.0f, onOuter = 4.0f, offOuter = 0.5f;
    uint32_t templates = 1;
};

// The on and off intensities are fixed at 2.0 and 0.0 here, and the cycle test relies on these two
// numbers. Template names repeat after Spot9, so up to ten templates name different lights. Both
// sounds are kNone, so the block names no sound.
std::vector<uint8_t> AnimatedBlock(const AnimatedSetup& s) {
    using L = FXLightAnimated;
    tools::ParamBlockBuilder b(L::kBlockSize);
    b.F32(L::kOffInTime, s.in);
    b.F32(L::kOffOutTime, s.out);
    b.F32(L::kOffHoldOn, s.holdOn);
    b.F32(L::kOffHoldOff, s.holdOff);
    b.F32(L::kOffOnIntensity, 2.0f);
    b.U32(L::kOffMode, s.mode);
    b.F32(L::kOffOnOuter, s.onOuter);
    b.F32(L::kOffOffOuter, s.offOuter);
    b.F32(L::kOffOnInner, s.onInner);
    b.F32(L::kOffOffInner, s.offInner);
    b.F32(L::kOffOffIntensity, 0.0f);
    b.U32(L::kOffGroupKind, 2);
    const std::vector<size_t> e = b.List(L::kOffTemplates, s.templates, 16);
    for (size_t i = 0; i < e.size(); ++i) b.U32(e[i] + 12, BUCRCGenerate(("Spot" + std::to_string(i % 10)).c_str()));
    b.F32(L::kOffFireInterval, s.fireInterval);
    b.F32(L::kOffFireRate, s.fireRate);
    b.U32(L::kOffInSound, kNone);
    b.U32(L::kOffOutSound, kNone);
    return b.Bytes();
}

// The state words of the animated light's lines, in order.
std::vector<std::string> States(const LogicSandbox& sb) {
    std::vector<std::string> out;
    // The 7 is the length of " state " with both spaces, so what remains is the state's name alone
    // and can be compared as a whole string.
    for (const std::string& l : FxLines(sb, " state ")) out.push_back(l.substr(l.find(" state ") + 7));
    return out;
}

TEST(FXLightAnimatedSandbox, Cycles) {
    struct Case {
        const char* name;
        AnimatedSetup setup;
        std::vector<std::string> states;
    };
    // The two variants take out one kind of phase each. A hold of 0 must skip its pending state
    // completely, while a ramp of 0 still shows LightIn once before the cycle goes on between the
    // two pending states.
    AnimatedSetup noHolds;
    noHolds.holdOn = noHolds.holdOff = 0.0f;
    AnimatedSetup noRamps;
    noRamps.in = noRamps.out = 0.0f;
    const Case cases[] = {
        {"ramps and holds", AnimatedSetup{}, {"Wait", "LightIn", "LightPendingOn", "LightOut", "LightPendingOff", "LightIn"}},
        {"both holds 0: ramps without pause", noHolds, {"Wait", "LightIn", "LightOut", "LightIn", "LightOut", "LightIn"}},
        {"both ramps 0: LightIn once, then the pending states", noRamps,
         {"Wait", "LightIn", "LightPendingOn", "LightPendingOff", "LightPendingOn", "LightPendingOff"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::RunInChildProcess([&c] {
            testsupport::TestTempDir dir("animated");
            LogicSandbox sb(dir.Path());
            sb.World().SetNewLight(NewLight(1.0f), Cast(false, 1.0f));
            SpawnLight(sb, "", "Spot0");
            sb.Spawn("FXLightAnimated", AnimatedBlock(c.setup), {.name = "Beacon"});
            ASSERT_TRUE(sb.Start());
            Steps(sb, 90);
            std::vector<std::string> got = States(sb);
            // Three seconds can produce more states than a case lists, so the surplus is cut off
            // and only the beginning is compared. Too few states are not padded and make the
            // comparison fail.
            if (got.size() > c.states.size()) got.resize(c.states.size());
            EXPECT_EQ(got, c.states) << sb.TraceText();
            if (c.setup.in == 0.0f) {
                // The copy jumps between the on and off values.
                const std::vector<sandbox::Call> sets = sb.Calls("APILight.LightInfoSet");
                ASSERT_FALSE(sets.empty());
                // The animated light writes to copies of its templates, not to Spot0 itself, so
                // the copy's handle has to be taken from the first argument of the last recorded
                // call.
                const uint32_t copy = uint32_t(sets.back().values[0].i);
                bool sawOn = false, sawOff = false;
                // Without ramps a full cycle is two holds of 0.5 s, or 30 steps, so 40 steps are
                // sure to show both levels. Exact comparison is intended: any value between 0 and
                // 2 would mean that a ramp is still being run.
                for (int i = 0; i < 40; ++i) {
                    sb.Step(kDt);
                    const float v = sb.World().Light(copy).fIntensity;
                    EXPECT_TRUE(v == 0.0f || v == 2.0f) << v;
                    sawOn = sawOn || v == 2.0f;
                    sawOff = sawOff || v == 0.0f;
                }
                EXPECT_TRUE(sawOn && sawOff);
            }
        });
    }
}

TEST(FXLightAnimatedSandbox, StatesEveryFifteenFramesAndEightCopies) {
    test::RunInChildProcess([] {
        testsupport::TestTempDir dir("animated15");
        LogicSandbox sb(dir.Path());
        sb.World().SetNewLight(NewLight(1.0f), Cast(false, 1.0f));
        AnimatedSetup s;
        s.templates = 10;
        for (int i = 0; i < 10; ++i) SpawnLight(sb, "", "Spot" + std::to_string(i));
        const sandbox::Obj beacon = sb.Spawn("FXLightAnimated", AnimatedBlock(s), {.name = "Beacon"});
        ASSERT_TRUE(sb.Start());
        Steps(sb, 80);
        std::vector<uint32_t> frames;
        // Each fx line starts with one character followed by the frame number. Dropping that
        // character lets stoul read the digits and stop at the first character that is not one.
        for (const std::string& l : FxLines(sb, " state ")) frames.push_back(uint32_t(std::stoul(l.substr(1))));
        ASSERT_GE(frames.size(), 5u);
        // The loop starts at 2 because the gap between Wait and the first LightIn is not a timed
        // phase. From there on each phase of 0.5 s must take 15 frames, give or take one for
        // rounding in the summed time.
        for (size_t i = 2; i < frames.size(); ++i) EXPECT_NEAR(double(frames[i] - frames[i - 1]), 15.0, 1.0) << sb.TraceText();
        // The first eight templates give the eight copies whose records are set.
        std::vector<uint32_t> targets;
        // Collects the different handles that were written to; each copy is written many times, so
        // the calls themselves cannot be counted. Ten templates are listed, and exactly eight
        // handles must come out.
        for (const sandbox::Call& c : sb.Calls("APILight.LightInfoSet")) {
            bool known = false;
            for (uint32_t t : targets) known = known || t == uint32_t(c.values[0].i);
            if (!known) targets.push_back(uint32_t(c.values[0].i));
        }
        EXPECT_EQ(targets.size(), 8u);
        // The 30 steps after deactivation would hold two more phases, so an unchanged count shows
        // that the cycle has stopped. After activation the first new entry, at index n, must be
        // Wait: the cycle begins anew and does not resume where it was.
        sb.Send(beacon, kMsg_Deactivate);
        const size_t n = States(sb).size();
        Steps(sb, 30);
        EXPECT_EQ(States(sb).size(), n);
        sb.Send(beacon, kMsg_Activate);
        Steps(sb, 2);
        ASSERT_GT(States(sb).size(), n);
        EXPECT_EQ(States(sb)[n], "Wait");
    });
}

TEST(FXLightAnimatedSandbox, FireKeepsTheRangesApart) {
    test::RunInChildProcess([] {
        testsupport::TestTempDir dir("fire");
        LogicSandbox sb(dir.Path());
        sb.World().SetNewLight(NewLight(1.0f), Cast(false, 1.0f));
        // The block is deliberately contradictory: the on state has an inner range of 3 beyond its
        // outer range of 2, and the off inner range is negative. Values blended from these would
        // cross or fall below zero unless they are limited before they are written.
        AnimatedSetup s;
        s.mode = 1;
        s.onInner = 3.0f;
        s.offInner = -1.0f;
        s.onOuter = 2.0f;
        s.offOuter = 0.0f;
        const sandbox::Obj spot = SpawnLight(sb, "", "Spot0");
        sb.Spawn("FXLightAnimated", AnimatedBlock(s), {.name = "Fire"});
        uint32_t r = 0;
        // Gives a repeatable sequence that spreads over 0 to 32767: 9001, 18002, 27003, then 36004
        // - 32768 = 3236, and so on. The fire thus meets low and high random values without
        // depending on a seed.
        sb.Answer("APIUtil.Rand", [&r](const sandbox::Call&) -> std::optional<Value> { return Value::Int((r += 9001) % 32768); });
        ASSERT_TRUE(sb.Start());
        (void)spot;
        Steps(sb, 60);
        // 60 steps are 2 s and hold only 20 fire intervals of 0.1 s. More than 30 writes therefore
        // mean that the light is also updated between intervals, not just when a new target is
        // drawn.
        EXPECT_GT(sb.Calls("APILight.LightInfoSet").size(), 30u);
        EXPECT_EQ(States(sb).back(), "FireLight");
        // The copy's record as the fake keeps it.
        uint32_t copy = kNone;
        for (const sandbox::Call& c : sb.Calls("APILight.LightInfoSet")) copy = uint32_t(c.values[0].i);
        const LightInfo& last = sb.World().Light(copy);
        // The near range must be at least 0.1 and the far range at least 1 above it, whatever the
        // block asks for. The small tolerance covers float rounding in the addition.
        EXPECT_GE(last.fNearRange, 0.1f);
        EXPECT_GE(last.fFarRange, last.fNearRange + 1.0f - 1e-5f);
    });
}

// ---- Glow -------------------------------------------------------------------------------------

std::vector<uint8_t> GlowRecord(uint32_t object, uint32_t flags, float rise, float fall, float duration) {
    GlowManagerData d;
    d.hObject = object;
    d.uiFlags = flags;
    d.fRise = rise;
    d.fFall = fall;
    d.fDuration = duration;
    return BytesOf(d);
}

// The colours SetMaterialColor received for the object, in order (x,y,z,w).
std::vector<std::string> Colours(const LogicSandbox& sb) {
    // Calls are not filtered by object, so this fits tests in which a single object glows. The
    // compared text starts at the brace, which leaves out the handle and the other arguments
    // before it.
    std::vector<std::string> out;
    for (const sandbox::Call& c : sb.Calls("API3dObj.SetMaterialColor")) out.push_back(c.args.substr(c.args.find('{')));
    return out;
}

TEST(GlowManagerSandbox, DefaultGlowAndPulse) {
    test::RunInChildProcess([] {
        testsupport::TestTempDir dir("glow");
        LogicSandbox sb(dir.Path());
        const sandbox::Obj g = sb.Spawn("GlowManager", {}, {.name = "Glow"});
        const sandbox::Obj crate = sb.Spawn("SandboxEcho", {}, {.name = "Crate", .type = 258});
        ASSERT_TRUE(sb.Start());
        // Only the object is given, so the remaining fields keep the defaults of the record. Five
        // steps of 0.05 s must see the whole glow: two frames with the colour, then one write of
        // all zeros that goes with the stop line and clears it.
        EXPECT_EQ(sb.Send(g, kMsg_StartGlow, BytesOf(GlowManagerData{sb.Handle(crate)})), 1);
        for (int i = 0; i < 5; ++i) sb.Step(0.05f);
        const std::vector<std::string> got = Colours(sb);
        ASSERT_EQ(got.size(), 3u) << sb.TraceText();
        EXPECT_EQ(got[0], "{x=0.784314,y=0.941176,z=1,w=1}");
        EXPECT_EQ(got[1], "{x=0.784314,y=0.941176,z=1,w=1}");
        EXPECT_EQ(got[2], "{x=0,y=0,z=0,w=0}");
        EXPECT_EQ(sandboxtest::TraceLinesWith(sb, "glow " + N("Crate") + " start"), 1u);
        EXPECT_EQ(sandboxtest::TraceLinesWith(sb, "glow " + N("Crate") + " stop"), 1u);
    });
}

TEST(GlowManagerSandbox, PulseWithFallZeroRestartsEveryRise) {
    test::RunInChildProcess([] {
        testsupport::TestTempDir dir("glowpulse");
        LogicSandbox sb(dir.Path());
        const sandbox::Obj g = sb.Spawn("GlowManager", {}, {.name = "Glow"});
        const sandbox::Obj crate = sb.Spawn("SandboxEcho", {}, {.name = "Crate", .type = 258});
        ASSERT_TRUE(sb.Start());
        // The rise takes 0.2 s, which is four steps of 0.05 s, and there is no fall. The twelve
        // steps are 0.6 s, well inside the duration of 1 s, so the glow does not stop during the
        // test and every drop in alpha is a restart.
        sb.Send(g, kMsg_StartGlow, GlowRecord(sb.Handle(crate), 1, 0.2f, 0.0f, 1.0f));
        for (int i = 0; i < 12; ++i) sb.Step(0.05f);
        const std::vector<std::string> got = Colours(sb);
        ASSERT_GE(got.size(), 8u);
        // The alpha ramps up and starts again from near 0 every rise time (about four frames).
        std::vector<float> alpha;
        // The loop variable g is a colour text and hides the GlowManager object g declared above.
        // The alpha is the number right after "w=", and stof stops at the closing brace.
        for (const std::string& g : got) alpha.push_back(std::stof(g.substr(g.find("w=") + 2)));
        std::vector<size_t> restarts;
        for (size_t i = 1; i < alpha.size(); ++i) {
            EXPECT_LT(alpha[i], 1.0f);
            if (alpha[i] < alpha[i - 1]) restarts.push_back(i);
        }
        ASSERT_GE(restarts.size(), 2u);
        for (size_t i = 1; i < restarts.size(); ++i) EXPECT_NEAR(double(restarts[i] - restarts[i - 1]), 4.0, 1.0);
    });
}

TEST(GlowManagerSandbox, TableLimitsAndKilledObjects) {
    test::RunInChildProcess([] {
        testsupport::TestTempDir dir("glowtable");
        LogicSandbox sb(dir.Path());
        const sandbox::Obj g = sb.Spawn("GlowManager", {}, {.name = "Glow"});
        std::vector<sandbox::Obj> crates;
        // One crate more than the 24 entries the glow table takes. All requests are sent before
        // the first step, so no entry can expire in between and make room for the last crate.
        for (int i = 0; i < 25; ++i) crates.push_back(sb.Spawn("SandboxEcho", {}, {.name = "Crate" + std::to_string(i), .type = 258}));
        ASSERT_TRUE(sb.Start());
        for (const sandbox::Obj& c : crates) sb.Send(g, kMsg_StartGlow, GlowRecord(sb.Handle(c), 0, 0.1f, 0.0f, 1.0f));
        sb.Send(g, kMsg_StartGlow, GlowRecord(sb.Handle(crates[0]), 0, 0.1f, 0.0f, 1.0f));
        EXPECT_EQ(FxLines(sb, " start").size(), 24u) << "the 25th glow dropped, a second request ignored";
        EXPECT_EQ(sandboxtest::TraceLinesWith(sb, "glow " + N("Crate24") + " start"), 0u);
        // Crate 3 is killed before any step, so it has not been coloured yet. Its entry must
        // vanish without the closing colour and without a stop line, since both would address a
        // dead object.
        gpAPIGameObj->Kill(sb.Handle(crates[3]), nullptr);
        sb.Step(0.05f);
        sb.Step(0.05f);
        EXPECT_EQ(sandboxtest::TraceLinesWith(sb, "glow " + N("Crate3") + " stop"), 0u) << "a killed object's entry goes without a colour";
        size_t crate3 = 0;
        for (const sandbox::Call& c : sb.Calls("API3dObj.SetMaterialColor")) crate3 += uint32_t(c.values[0].i) == sb.Handle(crates[3]);
        EXPECT_EQ(crate3, 0u);
        {
            SCOPED_TRACE("rise and fall 0: the colour as it is for the duration");
            // Crate24 was refused when the table was full. That its glow can start and stop now
            // shows that the killed crate's entry was released, because the other glows last 1 s
            // and still occupy theirs. Six steps are 0.3 s, more than the 0.2 s duration.
            sb.Send(g, kMsg_StartGlow, GlowRecord(sb.Handle(crates[24]), 1, 0.0f, 0.0f, 0.2f));
            for (int i = 0; i < 6; ++i) sb.Step(0.05f);
            EXPECT_EQ(sandboxtest::TraceLinesWith(sb, "glow " + N("Crate24") + " stop"), 1u);
        }
    });
}

// ---- Emitter companions -----------------------------------------------------------------------

std::vector<uint8_t> AnimationTimeBlock(uint32_t zone, bool loop, uint32_t maxPlays, uint32_t entries) {
    using A = FXEmitterAnimationTime;
    tools::ParamBlockBuilder b(A::kBlockSize);
    b.U32(A::kOffZone, zone);
    b.U32(A::kOffTarget, BUCRCGenerate("Crate"));
    b.U32(A::kOffGeometry, kNone);
    // Every entry names the same material and the same animation, at offsets 12 and 16. The number
    // of entries matters more than their content: the tests use 12 to reach the limit of ten, 1
    // for a single play and 0 for none.
    const std::vector<size_t> e = b.List(A::kOffMaterials, entries, A::kEntryBytes);
    for (size_t i = 0; i < e.size(); ++i) {
        b.U32(e[i] + 12, BUCRCGenerate("CrateMaterial"));
        b.U32(e[i] + 16, BUCRCGenerate("CrateGlow"));
    }
    b.U32(A::kOffAnimation, kNone);
    b.U32(A::kOffLoop, loop ? 1 : 0);
    b.U32(A::kOffMaxPlays, maxPlays);
    return b.Bytes();
}

// Ends the material animation of material 0 on the animation-time object, as the engine does.
void EndPlay(LogicSandbox& sb, sandbox::Obj o) {
    MaterialAnimEnd_MsgData end{};
    end.uiMaterial = 0;
    sb.Send(o, kMsg_MaterialAnimEnded, BytesOf(end));
    sb.Step(kDt);
}

TEST(FXEmitterAnimationTimeSandbox, PlaysAndLoops) {
    struct Case {
        const char* name;
        bool loop;
        uint32_t maxPlays;
        bool copy;
        uint32_t plays;
        bool killed;
    };
    // The expected number counts play lines, not materials. With max plays 3 the first play comes
    // from Init, the first two end messages start the second and third, and the later end messages
    // must start nothing.
    const Case cases[] = {
        {"loop with max plays 3 plays three times", true, 3, false, 3, false},
        {"without loop a level object stays after the first play", false, 0, false, 1, false},
        {"without loop a copy removes itself after the first play", false, 0, true, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::RunInChildProcess([&c] {
            testsupport::TestTempDir dir("animtime");
            LogicSandbox sb(dir.Path());
            // Both lookups succeed for every entry, with material index 0 and animation handle 5.
            // The end messages below carry material 0 as well, so they match what was played.
            sb.AnswerValue("API3dObj.FindMaterialIndexFromCRC", Value::Int(0));
            sb.AnswerValue("API3dObj.FindMaterialAnimHandleFromCRC", Value::Int(5));
            sb.Spawn("SandboxEcho", {}, {.name = "Crate", .type = 258});
            const sandbox::Obj a = sb.Spawn("FXEmitterAnimationTime", AnimationTimeBlock(kNone, c.loop, c.maxPlays, 12), {.name = "AnimTime"});
            ASSERT_TRUE(sb.Start());
            Steps(sb, 2);
            EXPECT_EQ(sb.Calls("API3dObj.MaterialAnimPlay").size(), 10u) << "ten of the twelve entries, started at Init";
            uint32_t target = sb.Handle(a);
            size_t mark = 0;
            if (c.copy) {
                // The original has already logged its own play, so the count is taken before
                // copying and subtracted later. Only the plays of the copy are then compared with
                // the case.
                mark = FxLines(sb, " play ").size();
                target = gpAPIGameObj->Copy(sb.Handle(a), nullptr, nullptr, 0);
                ASSERT_NE(target, kNone);
                Steps(sb, 2);
            }
            // Six end messages are more than any case has plays. They go straight to a handle
            // because the target may be the copy, for which there is no sandbox object. For the
            // copy without loop the first one already leads to its removal.
            for (int i = 0; i < 6; ++i) {
                MaterialAnimEnd_MsgData end{};
                gpAPILogic->SendMessage(target, nullptr, kMsg_MaterialAnimEnded, &end);
                Steps(sb, 2);
            }
            EXPECT_EQ(FxLines(sb, " play ").size() - mark, c.plays) << sb.TraceText();
            EXPECT_EQ(gpAPIGameObj->IsKilled(target, nullptr), c.killed);
        });
    }
}

TEST(FXEmitterAnimationTimeSandbox, ZoneStartsLikeActivate) {
    test::RunInChildProcess([] {
        testsupport::TestTempDir dir("animzone");
        LogicSandbox sb(dir.Path());
        sb.AnswerValue("API3dObj.FindMaterialIndexFromCRC", Value::Int(0));
        sb.AnswerValue("API3dObj.FindMaterialAnimHandleFromCRC", Value::Int(5));
        sb.Spawn("ZoneManager", {}, {.name = "0x54BC2E4C"});  // the zone watchers' template
        sb.Spawn("", {}, {.name = "AnimZone", .type = 262});
        sb.Spawn("SandboxEcho", {}, {.name = "Crate", .type = 258});
        const sandbox::Obj hero = sb.Spawn("SandboxEcho", {}, {.name = "Hero"});
        const sandbox::Obj a = sb.Spawn("FXEmitterAnimationTime", AnimationTimeBlock(BUCRCGenerate("AnimZone"), false, 0, 1), {.name = "AnimTime"});
        sb.World().Package(2).bLoaded = true;
        sb.Answer("APIZone.IsPointInZone", [](const sandbox::Call& c) -> std::optional<Value> {
            if (c.values.size() < 3 || c.values[2].p == nullptr) return Value::Int(0);
            // Only x decides here, with the zone reaching from -1 to 1. The hero at x = 50 is
            // outside and at x = 0 inside. A call without a point is answered as outside.
            return Value::Int(std::fabs(static_cast<const BUVector3*>(c.values[2].p)->x) < 1.0f ? 1 : 0);
        });
        const auto place = [&sb, hero](float x) {
            const BUVector3 up(0.0f, 1.0f, 0.0f), at(0.0f, 0.0f, 1.0f), pos(x, 0.5f, 0.0f);
            gpAPIGameObj->SetPos(sb.Handle(hero), nullptr, &up, &at, &pos);
        };
        ASSERT_TRUE(sb.Start());
        PlayerData::RegisterHero(sb.Handle(hero), 0);
        UniverseManager::smuiControlledUniverse = 0;
        // The hero has to be registered and standing outside before the zone is armed. Otherwise
        // the animation could start at once, and the check that it waits would fail.
        place(50.0f);
        sb.Send(a, kMsg_LevelRespawned);  // arms the zone with the hero known now
        Steps(sb, 20);
        EXPECT_TRUE(FxLines(sb, " play ").empty()) << "waits for its zone";
        place(0.0f);
        Steps(sb, 20);
        EXPECT_EQ(FxLines(sb, " play ").size(), 1u) << sb.TraceText();
        // The block has one material entry, so one start by the zone gives one play call. A zone
        // that started the animation again in each frame the hero stays inside would give up to
        // twenty.
        EXPECT_EQ(sb.Calls("API3dObj.MaterialAnimPlay").size(), 1u);
        EXPECT_TRUE(Active(sb, a));
    });
}

TEST(FXEmitterAnimationTimeSandbox, EffectEventStartsEachEmitterOnce) {
    test::RunInChildProcess([] {
        testsupport::TestTempDir dir("animevent");
        LogicSandbox sb(dir.Path());
        sb.Spawn("SandboxEcho", {}, {.name = "EmitA"});
        sb.Spawn("SandboxEcho", {}, {.name = "EmitB"});
        const sandbox::Obj a = sb.Spawn("FXEmitterAnimationTime", AnimationTimeBlock(kNone, false, 0, 0), {.name = "AnimTime"});
        tools::ParamBlockBuilder args(16);
        const std::vector<size_t> e = args.List(12, 2, 16);
        args.U32(e[0] + 12, BUCRCGenerate("EmitA"));
        args.U32(e[1] + 12, BUCRCGenerate("EmitB"));
        // The event parameters start with four bytes ahead of the parameter block proper, so the
        // list at block offset 12 lies at offset 16 of what the fake returns.
        std::vector<uint8_t> block(4, 0);
        const std::vector<uint8_t> body = args.Bytes();
        block.insert(block.end(), body.begin(), body.end());
        sb.Answer("APIAnimation.AnimationGetEventParams", [block](const sandbox::Call& c) -> std::optional<Value> {
            // The fourth argument is the caller's output buffer; the recorded value holds it as a
            // const pointer, hence the cast. The block is captured by value, so the answer keeps
            // its own bytes, and the returned size tells the caller how many are valid.
            std::memcpy(const_cast<void*>(c.values[3].p), block.data(), block.size());
            return Value::Int(int64_t(block.size()));
        });
        ASSERT_TRUE(sb.Start());
        AnimEvent_MsgData ev{};
        ev.uiEventId = FXEmitterAnimationTime::kSpawnEvent;
        sb.Send(a, kMsg_AnimEvent, BytesOf(ev));
        // The payload 01000000 is the 32-bit number 1 in memory order. Each emitter gets this
        // repeat setting and one activation, so both list entries are handled and neither twice.
        EXPECT_EQ(sandboxtest::TraceLinesWith(sb, "kMsg_EmitterSetRepeat -> EmitA 01000000"), 1u) << sb.TraceText();
        EXPECT_EQ(sandboxtest::TraceLinesWith(sb, "kMsg_EmitterSetRepeat -> EmitB"), 1u);
        EXPECT_EQ(sandboxtest::TraceLinesWith(sb, "kMsg_Activate -> EmitA"), 1u);
        EXPECT_EQ(sandboxtest::TraceLinesWith(sb, "kMsg_Activate -> EmitB"), 1u);
        // The parameter answer is still in place, so the emitter list could be read again. Only
        // the event id differs, and the count must stay at 1.
        ev.uiEventId = 0x1234u;
        sb.Send(a, kMsg_AnimEvent, BytesOf(ev));
        EXPECT_EQ(sandboxtest::TraceLinesWith(sb, "kMsg_Activate -> EmitA"), 1u) << "another event starts nothing";
    });
}

std::vector<uint8_t> SetupBytes(uint32_t light, uint32_t onMin, uint32_t onMax, uint32_t offMin, uint32_t offMax) {
    FXEmitterLightSetup s;
    s.fFadeIn = 0.1f;
    s.fFadeOut = 0.2f;
    s.fIntensityMin = 0.5f;
    s.fIntensityMax = 1.0f;
    s.uiOnMin = onMin;
    s.uiOnMax = onMax;
    s.uiOffMin = offMin;
    s.uiOffMax = offMax;
    s.hLight = light;
    s.fInnerMin = 1.0f, s.fInnerMax = 2.0f, s.fOuterMin = 3.0f, s.fOuterMax = 4.0f;
    return BytesOf(s);
}

// The intensity of the light each frame for `frames` frames.
std::vector<float> Trace(LogicSandbox& sb, uint32_t light, int frames) {
    std::vector<float> out;
    for (int i = 0; i < frames; ++i) {
        sb.Step(kDt);
        out.push_back(sb.World().Light(light).fIntensity);
    }
    return out;
}

TEST(FXEmitterLightSandbox, Phases) {
    struct Case {
        const char* name;
        uint32_t onMin, onMax, offMin, offMax;
        std::function<void(const std::vector<float>&)> check;
    };
    const Case cases[] = {
        {"on frames 2 and 2: two lit frames per phase", 2, 2, 1, 1,
         [](const std::vector<float>& v) {
             // After the fade (frames 0-4): runs of lit frames of length 2 between dark ones.
             int run = 0;
             std::vector<int> runs;
             // Starts at frame 8, after the fade-in. The first run may have begun before that and
             // be cut short, so its length is not compared below. A run still open at the end is
             // never added, for the same reason.
             for (size_t i = 8; i < v.size(); ++i) {
                 if (v[i] > 0.0f) {
                     ++run;
                 } else if (run > 0) {
                     runs.push_back(run);
                     run = 0;
                 }
             }
             ASSERT_GE(runs.size(), 3u);
             for (size_t i = 1; i < runs.size(); ++i) EXPECT_EQ(runs[i], 2);
         }},
        {"off frames 0 and 0: never off", 2, 2, 0, 0,
         [](const std::vector<float>& v) {
             // With no off frames there is nothing between two lit phases. Even one dark frame at
             // the change of phase would show as a flicker.
             for (size_t i = 8; i < v.size(); ++i) EXPECT_GT(v[i], 0.0f) << i;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::RunInChildProcess([&c] {
            testsupport::TestTempDir dir("emitterlight");
            LogicSandbox sb(dir.Path());
            sb.World().SetNewLight(NewLight(1.0f), Cast(false, 1.0f));
            const sandbox::Obj torch = SpawnLight(sb, "", "Torch");
            const sandbox::Obj l = sb.Spawn("FXEmitterLight", {}, {.name = "TorchLight"});
            // A constant random number makes intensity, ranges and frame counts the same in every
            // run, so the pattern can be checked frame by frame.
            sb.AnswerValue("APIUtil.Rand", Value::Int(16384));
            ASSERT_TRUE(sb.Start());
            EXPECT_EQ(sb.Send(l, kMsg_EmitterLightSetup, SetupBytes(sb.Handle(torch), c.onMin, c.onMax, c.offMin, c.offMax)), 1);
            // The setup alone must darken the torch, although its own record had 1.0. The light
            // comes up only with the start message that follows.
            EXPECT_FLOAT_EQ(sb.World().Light(sb.Handle(torch)).fIntensity, 0.0f);
            sb.Send(l, FXEmitterLight::kMsgStart);
            c.check(Trace(sb, sb.Handle(torch), 40));
        });
    }
}

TEST(FXEmitterLightSandbox, PauseFadesOutAndIn) {
    test::RunInChildProcess([] {
        testsupport::TestTempDir dir("emitterpause");
        LogicSandbox sb(dir.Path());
        sb.World().SetNewLight(NewLight(1.0f), Cast(false, 1.0f));
        const sandbox::Obj torch = SpawnLight(sb, "", "Torch");
        const sandbox::Obj l = sb.Spawn("FXEmitterLight", {}, {.name = "TorchLight"});
        ASSERT_TRUE(sb.Start());
        sb.Send(l, kMsg_EmitterLightSetup, SetupBytes(sb.Handle(torch), 2, 2, 0, 0));
        sb.Send(l, FXEmitterLight::kMsgStart);
        Steps(sb, 10);
        EXPECT_GT(sb.World().Light(sb.Handle(torch)).fIntensity, 0.0f);
        // The payload is one byte, 1 to pause and 0 to go on. The 12 steps are 0.4 s, twice the
        // fade-out time, so both the fade-out line and the final off line must be there, once
        // each.
        sb.Send(l, kMsg_Pause, {1});
        Steps(sb, 12);
        EXPECT_EQ(sandboxtest::TraceLinesWith(sb, "light " + N("TorchLight") + " fade out"), 1u);
        EXPECT_EQ(sandboxtest::TraceLinesWith(sb, "light " + N("TorchLight") + " off"), 1u) << sb.TraceText();
        EXPECT_FLOAT_EQ(sb.World().Light(sb.Handle(torch)).fIntensity, 0.0f);
        sb.Send(l, kMsg_Pause, {0});
        Steps(sb, 1);
        // The first of the two fade-in lines comes from the start message. The second must also
        // begin at 0.000, which shows that the light resumes from dark and not from the level it
        // had before the pause.
        EXPECT_EQ(sandboxtest::TraceLinesWith(sb, "light " + N("TorchLight") + " fade in 0.000"), 2u) << sb.TraceText();
        Steps(sb, 8);
        EXPECT_GT(sb.World().Light(sb.Handle(torch)).fIntensity, 0.0f);
        {
            SCOPED_TRACE("the owner's kill kills the light object");
            FXEmitterLightSetup s;
            // The same setup is sent again with an owner written into its bytes. The id need not
            // belong to any object: the light reacts because the kill message carries the same
            // number as its hOwner.
            std::vector<uint8_t> owned = SetupBytes(sb.Handle(torch), 2, 2, 0, 0);
            const uint32_t owner = 0x12345u;
            std::memcpy(owned.data() + offsetof(FXEmitterLightSetup, hOwner), &owner, 4);
            sb.Send(l, kMsg_EmitterLightSetup, owned);
            std::vector<uint8_t> kill(4);
            std::memcpy(kill.data(), &owner, 4);
            sb.Send(l, FXEmitterLight::kMsgOwnerKilled, kill);
            EXPECT_TRUE(gpAPIGameObj->IsKilled(sb.Handle(l), nullptr));
            (void)s;
        }
    });
}

TEST(FXEmitterLightSandbox, RandomFramesNeverDividesByZero) {
    test::RunInChildProcess([] {
        testsupport::TestTempDir dir("frames");
        LogicSandbox sb(dir.Path());
        sb.Spawn("FXEmitterLight", {}, {.name = "TorchLight"});
        sb.AnswerValue("APIUtil.Rand", Value::Int(7));
        ASSERT_TRUE(sb.Start());
        // The random number is always 7, so each result can be worked out. Bounds that are equal
        // or next to each other leave no span to draw from and give 2 for (2, 2) and for (1, 2),
        // and 0 for (0, 0), without a remainder by zero.
        EXPECT_EQ(FXEmitterLight::RandomFrames(2, 2), 2u);
        EXPECT_EQ(FXEmitterLight::RandomFrames(1, 2), 2u);
        EXPECT_EQ(FXEmitterLight::RandomFrames(0, 0), 0u);
        // The bounds are reversed and the lower one is the largest 32-bit value, so adding one to
        // it wraps to 0. The expected result is 0 + 7 = 7; the divisor is written as a 64-bit
        // number because 2 to the power 32 does not fit in 32 bits.
        EXPECT_EQ(FXEmitterLight::RandomFrames(0xFFFFFFFFu, 0), 0u + 7u % 0x100000000ull);
        // Here 7 % 6 = 1, so the result is 5. By this formula the draws run from 4 to 9, so
        // neither bound itself comes out.
        EXPECT_EQ(FXEmitterLight::RandomFrames(3, 10), 4u + 7u % 6u);
    });
}

std::vector<uint8_t> MultipleBlock(uint32_t host) {
    using M = FXMultipleEmitterOnObject;
    tools::ParamBlockBuilder b(M::kBlockSize);
    b.U32(M::kOffHost, host);
    // Each entry takes 32 bytes, with the emitter's name at offset 12 and the bone's at 16. One
    // entry names a bone and the other gives kNone, so both ways of finding the attachment point
    // are used.
    const std::vector<size_t> e = b.List(M::kOffEntries, 2, 32);
    b.U32(e[0] + 12, BUCRCGenerate("SparkA"));
    b.U32(e[0] + 16, BUCRCGenerate("BoneTop"));
    b.U32(e[1] + 12, BUCRCGenerate("SparkB"));
    b.U32(e[1] + 16, kNone);
    return b.Bytes();
}

TEST(FXMultipleEmitterOnObjectSandbox, HostCopies) {
    test::RunInChildProcess([] {
        testsupport::TestTempDir dir("multiple");
        LogicSandbox sb(dir.Path());
        sb.Spawn("SandboxEcho", {}, {.name = "HostCrate", .type = 258});
        sb.Spawn("SandboxEcho", {}, {.name = "SparkA"});
        sb.Spawn("SandboxEcho", {}, {.name = "SparkB"});
        const sandbox::Obj m = sb.Spawn("FXMultipleEmitterOnObject", MultipleBlock(BUCRCGenerate("HostCrate")), {.name = "Sparks"});
        const sandbox::Obj none = sb.Spawn("FXMultipleEmitterOnObject", MultipleBlock(kNone), {.name = "NoHost"});
        // The lookup answers 255 for every bone, meaning not found. Used as an index it would
        // point past the skeleton, so the attachment has to fall back to bone 0; the fifth
        // argument of each AddChild call shows this.
        sb.AnswerValue("API3dObj.FindBoneIndexFromCRC", Value::Int(255));
        ASSERT_TRUE(sb.Start());
        Steps(sb, 1);
        EXPECT_TRUE(gpAPIGameObj->IsKilled(sb.Handle(none), nullptr)) << "no host: killed at Init";
        // One host copy at PostInit (the object is active), a second one on the action.
        EXPECT_EQ(SendAction(sb, m, kAction_MultipleEmittersOn, {}), 1);
        EXPECT_EQ(sandboxtest::TraceLinesWith(sb, "emitters " + N("Sparks") + " on (2 hosts)"), 1u) << sb.TraceText();
        // Every copy hung on its host at bone 0 (the bone CRC names no bone).
        const std::vector<sandbox::Call> children = sb.Calls("API3dObj.AddChild");
        // Two host copies with two emitters each make four attachments. The first argument is the
        // host, so each host appears twice in the list built below, and checking it twice does no
        // harm.
        ASSERT_EQ(children.size(), 4u);
        for (const sandbox::Call& c : children) EXPECT_EQ(c.values[4].i, 0);
        std::vector<uint32_t> hosts;
        for (const sandbox::Call& c : children) hosts.push_back(uint32_t(c.values[0].i));
        EXPECT_EQ(sandboxtest::TraceLinesWith(sb, "kMsg_Activate -> "), 4u);
        // The off action undoes both rounds at once: all four emitters get their deactivation,
        // both host copies are killed, and the object that made them goes too. None of the copies
        // may be left behind without an owner.
        EXPECT_EQ(SendAction(sb, m, kAction_MultipleEmittersOff, {}), 1);
        for (uint32_t h : hosts) EXPECT_TRUE(gpAPIGameObj->IsKilled(h, nullptr)) << "no orphan host";
        EXPECT_EQ(sandboxtest::TraceLinesWith(sb, "kMsg_Deactivate -> "), 4u);
        EXPECT_TRUE(gpAPIGameObj->IsKilled(sb.Handle(m), nullptr));
    });
}

}  // namespace lightsandbox_tests
