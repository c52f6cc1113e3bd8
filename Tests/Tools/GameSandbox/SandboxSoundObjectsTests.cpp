// The placed sound objects in the logic sandbox: volumetric shapes (volume factor and the point
// the sound comes from), their activation fades, and the positional sounds with their repeats,
// links, zones and variables.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "BaseUtils/BUCrc.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "GameAssets/GameLogic/Common/Manager/UniverseManager.h"
#include "GameAssets/GameLogic/Common/Objects/SoundObjects.h"
#include "GameAssets/GameLogic/Common/Objects/VolumetricSounds.h"
#include "GameAssets/GameLogic/Common/PC/PlayerData.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "Support/ChildProcess.h"
#include "Support/TestTempDir.h"
#include "Tools/Lib/GameObjFixtures/ParamBlockBuilder.h"
#include "Tools/Lib/GameSandbox/LogicSandbox.h"

namespace soundobjects_tests {

using sandbox::Call;
using sandbox::LogicSandbox;
using sandbox::Value;

// The tests build a small world in a LogicSandbox, drive it with messages, object moves and fixed
// steps, and judge the sound objects by the audio calls and trace lines the sandbox recorded.
// Helpers pack parameter blocks and message payloads as raw bytes and read results back out of the
// recorded calls. Test bodies run in child processes, table cases one process apiece, which keeps
// static state such as the controlled universe out of the next run. The recorded calls cover the
// whole run so far, so checks on a later event compare against a count taken before it.
constexpr float kDt = 1.0f / 30.0f;
// The all-ones word stands for an absent reference in a parameter block (no curve, master, zone or
// bone), and CueObject returns it for a record without an object.
constexpr uint32_t kNone = 0xFFFFFFFFu;

// The payload of kMsg_Activate is a fade time in seconds, copied bit for bit in the host's byte
// order.
std::vector<uint8_t> FloatBytes(float f) {
    std::vector<uint8_t> b(4);
    std::memcpy(b.data(), &f, 4);
    return b;
}

// Each call also sets the orientation, with up along +Y and at along +Z, so an object that is
// moved keeps its axes aligned with the world's.
void Place(LogicSandbox& sb, sandbox::Obj o, float x, float y, float z) {
    const BUVector3 up(0.0f, 1.0f, 0.0f), at(0.0f, 0.0f, 1.0f), pos(x, y, z);
    gpAPIGameObj->SetPos(sb.Handle(o), nullptr, &up, &at, &pos);
}

// The vector starts at the origin, so a lookup that writes nothing reads as (0, 0, 0).
BUVector3 PosOf(uint32_t handle) {
    BUVector3 p(0.0f, 0.0f, 0.0f);
    gpAPIGameObj->GetPos(handle, nullptr, nullptr, nullptr, nullptr, &p);
    return p;
}

// The object a PlayCueEx record names.
uint32_t CueObject(const Call& c) {
    // The key is 8 characters long, so the number begins at at + 8. std::stoul reads it as decimal
    // and stops at the first character that is not a digit, which leaves the later arguments out.
    const size_t at = c.args.find("hObject=");
    return at == std::string::npos ? kNone : uint32_t(std::stoul(c.args.substr(at + 8)));
}

// The result is the volume argument of the newest call. With no call yet it is -1, which lies
// outside the 0 to 1 range of volumes and so fails a comparison with an expected factor.
float LastVolume(const LogicSandbox& sb) {
    const std::vector<Call> calls = sb.Calls("APIAudio.SetVolumeAtHandle");
    return calls.empty() ? -1.0f : float(calls.back().values[1].f);
}

// A volumetric block: fall-off, the hum cue, no curve, then the shape's three words.
std::vector<uint8_t> VolumetricParams(float fallOff, float a, float b, uint32_t c) {
    // The 12 extra bytes hold the three shape words. The last one is passed as a raw word because
    // its type depends on the shape: the box takes the bits of a float there, the cylinder an
    // integer axis code, and the sphere cases leave it 0.
    tools::ParamBlockBuilder p(SimpleVolumetricSound::kOffShape + 12);
    p.F32(SimpleVolumetricSound::kOffFallOff, fallOff);
    p.U32(SimpleVolumetricSound::kOffCue, BUCRCGenerate("DemoHum"));
    p.U32(SimpleVolumetricSound::kOffCurve, kNone);
    p.F32(SimpleVolumetricSound::kOffShape, a);
    p.F32(SimpleVolumetricSound::kOffShape + 4, b);
    p.U32(SimpleVolumetricSound::kOffShape + 8, c);
    return p.Bytes();
}

// Gives the bit pattern of a float rather than its converted value, so that the box's third extent
// can travel through the integer parameter of VolumetricParams.
uint32_t FloatWord(float f) {
    uint32_t w;
    std::memcpy(&w, &f, 4);
    return w;
}

// One row of the shape table: the block and listener position go in, the volume and source
// position are expected back, both for a sound at the origin.
struct VolumeCase {
    const char* name;
    const char* shape;
    std::vector<uint8_t> params;
    BUVector3 listener;
    // Expected volume, 1 minus the distance beyond the surface over the fall-off, held at 0 or
    // above. For the sphere of radius 5 and fall-off 10, a listener at 10 is 5 outside, so 1 -
    // 5/10 = 0.5; at 15 it is 1 - 10/10 = 0.
    float factor;
    // Expected position of the object that carries the cue: the listener's own position when it is
    // inside the shape, otherwise the closest point on the surface. It is checked even where the
    // factor is 0.
    BUVector3 nearest;
};

// A sandbox with the carrier template, a listener that is universe 0's controlled object, and
// one volumetric sound at the origin.
struct VolumetricWorld {
    // Held by reference, so the sandbox has to outlive this struct.
    LogicSandbox& sb;
    sandbox::Obj listener;
    sandbox::Obj sound;
    // The order matters: the carrier template and the listener are spawned before Start, the hero
    // and its universe are registered next, and the sound joins last, so its first step already
    // finds all of them.
    VolumetricWorld(LogicSandbox& s, const char* shape, const std::vector<uint8_t>& params) : sb(s) {
        sb.World().SetCue("DemoHum", 60.0f);
        // The carrier template is recognised by this name alone. Without it a volumetric sound
        // starts no cue, as VolumetricWithoutCarrierStaysSilent shows.
        sb.Spawn("", {}, {.name = "0xE2CC0A57"});
        listener = sb.Spawn("", {}, {.name = "Listener"});
        // An ASSERT macro returns from its function, which a constructor does not allow, so a
        // failed start is recorded here and the constructor carries on.
        EXPECT_TRUE(sb.Start());
        PlayerData::RegisterHero(sb.Handle(listener), 0);
        UniverseManager::smuiControlledUniverse = 0;
        sound = sb.Spawn(shape, params, {.package = 3, .name = "DemoTroughHum"});
        sb.Step(kDt);
    }
};

TEST(SandboxSoundObjects, VolumetricShapes) {
    // The box has half extents of 2 and a fall-off of 4, so 3 along one axis is 1 outside and
    // gives 1 - 1/4 = 0.75. With 3 along two axes the result is still 0.75: the largest excess on
    // a single axis counts, since the diagonal of about 1.41 would give 0.65. The cylinder has
    // half height 1, radius 2 and fall-off 2, so 3 above is 2 past the cap and gives 0, while 3
    // sideways is 1 past the side and gives 0.5.
    const VolumeCase cases[] = {
        {"sphere r5 f10: distance 10 gives 0.5 from the surface", "SimpleVolumetricSoundSphere", VolumetricParams(10, 5, 0, 0),
         {0, 0, 10}, 0.5f, {0, 0, 5}},
        {"sphere r5 f10: distance 4 gives 1 at the listener", "SimpleVolumetricSoundSphere", VolumetricParams(10, 5, 0, 0),
         {0, 4, 0}, 1.0f, {0, 4, 0}},
        {"sphere r5 f10: distance 15 gives 0", "SimpleVolumetricSoundSphere", VolumetricParams(10, 5, 0, 0), {15, 0, 0}, 0.0f,
         {5, 0, 0}},
        {"box 2 f4: 3 along at gives 0.75", "SimpleVolumetricSoundBox", VolumetricParams(4, 2, 2, FloatWord(2)), {0, 0, 3}, 0.75f,
         {0, 0, 2}},
        {"box 2 f4: 3 along at and up gives 0.75", "SimpleVolumetricSoundBox", VolumetricParams(4, 2, 2, FloatWord(2)), {0, 3, 3},
         0.75f, {0, 2, 2}},
        {"cylinder up r2 h1 f2: 3 above on the axis gives 0", "SimpleVolumetricSoundCylinder", VolumetricParams(2, 1, 2, 1),
         {0, 3, 0}, 0.0f, {0, 1, 0}},
        {"cylinder up r2 h1 f2: radial 3 gives 0.5", "SimpleVolumetricSoundCylinder", VolumetricParams(2, 1, 2, 1), {3, 0, 0}, 0.5f,
         {2, 0, 0}},
        {"cylinder axis code 7 counts as inside", "SimpleVolumetricSoundCylinder", VolumetricParams(2, 1, 2, 7), {30, 0, 0}, 1.0f,
         {30, 0, 0}},
        {"sphere with a fall-off of 0: 1 inside", "SimpleVolumetricSoundSphere", VolumetricParams(0, 5, 0, 0), {0, 0, 4}, 1.0f,
         {0, 0, 4}},
        {"sphere with a fall-off of 0: 0 just outside", "SimpleVolumetricSoundSphere", VolumetricParams(0, 5, 0, 0), {0, 0, 5.5f},
         0.0f, {0, 0, 5}},
    };
    for (const VolumeCase& c : cases) {
        // Names the failing row in the output, since the rows share the same assertions.
        SCOPED_TRACE(c.name);
        test::RunInChildProcess([&c] {
            testsupport::TestTempDir dir("volumetric");
            LogicSandbox sb(dir.Path());
            VolumetricWorld w(sb, c.shape, c.params);
            // Inside or within the fall-off first, so the cue has started.
            Place(sb, w.listener, 0.0f, 0.0f, 0.0f);
            // The message asks for an update directly, without a step, so the result belongs to
            // exactly the listener position set just before it.
            sb.Send(w.sound, kMsg_VolumetricUpdate);
            Place(sb, w.listener, c.listener.x, c.listener.y, c.listener.z);
            sb.Send(w.sound, kMsg_VolumetricUpdate);
            EXPECT_NEAR(LastVolume(sb), c.factor, 1e-4f) << sb.TraceText();
            const std::vector<Call> plays = sb.Calls("APIAudio.PlayCueEx");
            // One start over the spawn step and both updates: moving the listener changes the
            // volume and position of the running cue and does not start a second one. The ASSERT
            // also guards the plays[0] access below.
            ASSERT_EQ(plays.size(), 1u);
            // The sound comes from the object named in the play call, not from the volumetric
            // object itself, so its position is the one to compare.
            const BUVector3 at = PosOf(CueObject(plays[0]));
            EXPECT_NEAR(at.x, c.nearest.x, 1e-4f);
            EXPECT_NEAR(at.y, c.nearest.y, 1e-4f);
            EXPECT_NEAR(at.z, c.nearest.z, 1e-4f);
            EXPECT_TRUE(std::isfinite(LastVolume(sb)));
        });
    }
}

TEST(SandboxSoundObjects, VolumetricActivation) {
    test::RunInChildProcess([] {
        testsupport::TestTempDir dir("activate");
        LogicSandbox sb(dir.Path());
        VolumetricWorld w(sb, "SimpleVolumetricSoundSphere", VolumetricParams(10, 5, 0, 0));
        // A distance of 1 is well inside the radius of 5, so the shape's factor is 1 and the
        // recorded volume shows the fade alone.
        Place(sb, w.listener, 0.0f, 0.0f, 1.0f);
        // 2 s fade while inside: the volume ramps from 0 to 1.
        sb.Send(w.sound, kMsg_Activate, FloatBytes(2.0f));
        std::vector<float> volumes;
        // 70 steps are about 2.33 s, enough to run past the end of the 2 s fade.
        for (int i = 0; i < 70; ++i) {
            sb.Step(kDt);
            volumes.push_back(LastVolume(sb));
        }
        // Index 1 is the state after two steps, 2/30 s into a 2 s fade, or about 0.033. The
        // tolerance of 0.02 is a little more than the 1/60 that one step adds.
        EXPECT_NEAR(volumes[1], 2.0f * kDt / 2.0f, 0.02f);
        // After 31 steps the ramp stands at 31/60, about 0.517, which the tolerance of 0.05
        // covers.
        EXPECT_NEAR(volumes[30], 0.5f, 0.05f);
        EXPECT_NEAR(volumes.back(), 1.0f, 1e-4f);
        // The ramp may stand still but must not fall; the 1e-6 absorbs rounding.
        for (size_t i = 1; i < volumes.size(); ++i) EXPECT_GE(volumes[i] + 1e-6f, volumes[i - 1]);
        // A negative fade time stops the cue and deactivates the object.
        sb.Send(w.sound, kMsg_Activate, FloatBytes(-1.0f));
        const std::vector<Call> stops = sb.Calls("APIAudio.StopHandle");
        // calls.back() on an empty list is undefined, so the test ends here when no stop was
        // recorded.
        ASSERT_FALSE(stops.empty());
        // The second argument is the stop mode. MasterWithTwoLinkedSounds counts the same mode 3
        // for an explicit stop.
        EXPECT_EQ(stops.back().values[1].i, 3);
        EXPECT_FALSE(gpAPIGameObj->IsActive(sb.Handle(w.sound), nullptr));
        // A fade of 0 is no fade: full volume on the next update, never NaN.
        sb.Send(w.sound, kMsg_Activate, FloatBytes(0.0f));
        sb.Step(kDt);
        sb.Step(kDt);
        EXPECT_NEAR(LastVolume(sb), 1.0f, 1e-4f);
    });
}

TEST(SandboxSoundObjects, VolumetricWithoutCarrierStaysSilent) {
    test::RunInChildProcess([] {
        testsupport::TestTempDir dir("nocarrier");
        LogicSandbox sb(dir.Path());
        // The setup matches VolumetricWorld except that the carrier template is left out, which is
        // why that struct is not used here.
        sb.World().SetCue("DemoHum", 60.0f);
        const sandbox::Obj listener = sb.Spawn("", {}, {.name = "Listener"});
        ASSERT_TRUE(sb.Start());
        PlayerData::RegisterHero(sb.Handle(listener), 0);
        UniverseManager::smuiControlledUniverse = 0;
        const sandbox::Obj s = sb.Spawn("SimpleVolumetricSoundSphere", VolumetricParams(10, 5, 0, 0), {.package = 3, .name = "DemoTroughHum"});
        // Five steps and then a direct update give the object several chances to start its cue.
        for (int i = 0; i < 5; ++i) sb.Step(kDt);
        sb.Send(s, kMsg_VolumetricUpdate);
        EXPECT_TRUE(sb.Calls("APIAudio.PlayCueEx").empty());
        size_t lines = 0;
        for (const std::string& l : sb.Trace()) lines += l.find("no carrier template") != std::string::npos;
        // The missing template is reported once for all those attempts, not once per update.
        EXPECT_EQ(lines, 1u);
    });
}

// ---------------------------------------------------------------------------------------------

std::vector<uint8_t> SoundParams(uint32_t autoplay, uint32_t repeat, float minPause, float maxPause, const char* master = nullptr,
                                 const char* zone = nullptr, uint32_t keepZone = 0) {
    // The pauses are in seconds, and the flags are words holding 0 or 1. References are stored as
    // the checksum of a name, or as kNone when the argument is null.
    tools::ParamBlockBuilder b(Simple3DSound::kBlockSize);
    b.U32(Simple3DSound::kOffCue, BUCRCGenerate("DemoChime"));
    b.U32(Simple3DSound::kOffAutoplay, autoplay);
    b.U32(Simple3DSound::kOffRepeat, repeat);
    // The function takes the shortest pause first and the longest second; each goes to the offset
    // of its own name, so the order of the two writes has no effect.
    b.F32(Simple3DSound::kOffRepeatMax, maxPause);
    b.F32(Simple3DSound::kOffRepeatMin, minPause);
    // The checksum is taken over the master's spawn name, so the string given here must match the
    // .name of that object exactly.
    b.U32(Simple3DSound::kOffMaster, master != nullptr ? BUCRCGenerate(master) : kNone);
    b.U32(Simple3DSound::kOffZone, zone != nullptr ? BUCRCGenerate(zone) : kNone);
    b.U32(Simple3DSound::kOffKeepZone, keepZone);
    b.U32(Simple3DSound::kOffWatched, kNone);
    return b.Bytes();
}

// Delivers an action and returns the handler's answer, which the callers expect to be 1.
int32_t SendAction(LogicSandbox& sb, sandbox::Obj to, uint32_t action) {
    // The action code sits in the second word. The message carries only a pointer to this record,
    // so the vector has to stay alive until Send returns.
    std::vector<uint32_t> record = {0, action, 0, 0, 0, 0};
    DoActionData data;
    // The struct is copied out whole, padding included, so it is cleared first and no
    // indeterminate bytes reach the handler.
    std::memset(&data, 0, sizeof data);
    data.hSender = kInvalidGameObjHandle;
    data.pAction = record.data();
    std::vector<uint8_t> bytes(sizeof data);
    std::memcpy(bytes.data(), &data, sizeof data);
    return sb.Send(to, kMsg_DoAction, bytes);
}

// Counts the starts made on one object. The call list mixes the starts of all sounds, so linked
// objects can be told apart only by the handle in the record.
size_t Plays(const LogicSandbox& sb, uint32_t object) {
    size_t n = 0;
    for (const Call& c : sb.Calls("APIAudio.PlayCueEx")) n += CueObject(c) == object;
    return n;
}

TEST(SandboxSoundObjects, MasterWithTwoLinkedSounds) {
    test::RunInChildProcess([] {
        testsupport::TestTempDir dir("master");
        LogicSandbox sb(dir.Path());
        // The cue lasts 0.4 s, but no step runs between the play, the pause and the stop, so all
        // three sounds are still going when each message arrives.
        sb.World().SetCue("DemoChime", 0.4f);
        const sandbox::Obj master = sb.Spawn("Simple3DSound", SoundParams(0, 0, 0, 0), {.name = "Master"});
        const sandbox::Obj a = sb.Spawn("Simple3DSound", SoundParams(0, 0, 0, 0, "Master"), {.name = "LinkA"});
        const sandbox::Obj b = sb.Spawn("Simple3DSound", SoundParams(0, 0, 0, 0, "Master"), {.name = "LinkB"});
        ASSERT_TRUE(sb.Start());
        sb.Step(kDt);
        EXPECT_EQ(SendAction(sb, master, kAction_SoundPlay), 1);
        EXPECT_EQ(Plays(sb, sb.Handle(master)), 1u);
        // The linked sounds get no message of their own; their starts come from the action sent to
        // the master.
        EXPECT_EQ(Plays(sb, sb.Handle(a)), 1u);
        EXPECT_EQ(Plays(sb, sb.Handle(b)), 1u);
        const uint8_t pause = 1;
        sb.Send(master, kMsg_Pause, {pause});
        // One pause call for the master and one for each link. The payload is a single byte, with
        // 1 for pausing.
        EXPECT_EQ(sb.Calls("APIAudio.PauseHandle").size(), 3u);
        EXPECT_EQ(SendAction(sb, master, kAction_SoundStop), 1);
        size_t mode3 = 0;
        // Only stops of mode 3 are counted, so a stop made with another mode would not hide a
        // missing one.
        for (const Call& c : sb.Calls("APIAudio.StopHandle")) mode3 += c.values[1].i == 3;
        EXPECT_EQ(mode3, 3u);
    });
}

TEST(SandboxSoundObjects, RepeatAfterNaturalEndOnly) {
    test::RunInChildProcess([] {
        testsupport::TestTempDir dir("repeat");
        LogicSandbox sb(dir.Path());
        sb.World().SetCue("DemoChime", 0.4f);
        // Autoplay and repeat are both on, with a pause between 2 and 5 s after each end of the
        // cue.
        const sandbox::Obj s = sb.Spawn("Simple3DSound", SoundParams(1, 1, 2.0f, 5.0f), {.name = "DemoLanternPost"});
        ASSERT_TRUE(sb.Start());
        const uint32_t h = sb.Handle(s);
        std::vector<uint32_t> starts;
        // 600 steps are 20 s. The longest cycle is 0.4 + 5 = 5.4 s, so repeats fall due by 5.4,
        // 10.8 and 16.2 s at the latest, and three starts are found even if the first one happened
        // before the loop.
        for (int f = 0; f < 30 * 20; ++f) {
            const size_t before = Plays(sb, h);
            sb.Step(kDt);
            if (Plays(sb, h) != before) starts.push_back(sb.Frame());
        }
        ASSERT_GE(starts.size(), 3u) << sb.TraceText();
        for (size_t i = 1; i < starts.size(); ++i) {
            // The cue lasts 0.4 s, then 2 to 5 s of pause.
            const float gap = float(starts[i] - starts[i - 1]) * kDt;
            // The limits are widened by three steps, 0.1 s, because ends and timers are noticed
            // only on whole frames: the accepted gap runs from 2.3 to 5.5 s.
            EXPECT_GE(gap, 2.4f - 3 * kDt);
            EXPECT_LE(gap, 5.4f + 3 * kDt);
        }
        EXPECT_EQ(SendAction(sb, s, kAction_SoundStop), 1);
        const size_t stopped = Plays(sb, h);
        // 8 s is longer than the longest cycle of 5.4 s, so a repeat that survived the stop would
        // show up as another start.
        for (int f = 0; f < 30 * 8; ++f) sb.Step(kDt);
        EXPECT_EQ(Plays(sb, h), stopped);
        EXPECT_EQ(SendAction(sb, s, kAction_SoundPlay), 1);
        // The play action starts the cue at once, before any further step.
        EXPECT_EQ(Plays(sb, h), stopped + 1);
        // Activation twice keeps the one repeat timer.
        const size_t timers = sb.Calls("APIGameObj.TimerCreate").size();
        sb.Send(s, kMsg_Activate);
        sb.Send(s, kMsg_Activate);
        EXPECT_EQ(sb.Calls("APIGameObj.TimerCreate").size(), timers);
        size_t lines = 0;
        // The line names both the cue and the object, so starts of other sounds would not match.
        for (const std::string& l : sb.Trace()) lines += l.find("sound DemoChime play (DemoLanternPost)") != std::string::npos;
        EXPECT_GE(lines, 1u);
    });
}

// A repeat that finds the listener beyond the cue's silent distance starts nothing and says
// so once; back in earshot the next repeat plays again.
TEST(SandboxSoundObjects, RepeatOutOfEarshotIsSilent) {
    test::RunInChildProcess([] {
        testsupport::TestTempDir dir("silent");
        LogicSandbox sb(dir.Path());
        sb.World().SetCue("DemoChime", 0.4f);
        const sandbox::Obj listener = sb.Spawn("", {}, {.name = "Ear"});
        // Equal limits fix the pause at 1 s, which makes a repeat due about every 1.4 s.
        const sandbox::Obj s = sb.Spawn("Simple3DSound", SoundParams(1, 1, 1.0f, 1.0f), {.name = "DemoLanternPost"});
        ASSERT_TRUE(sb.Start());
        // The sound stays at the origin, so with a silent distance of 20 the listener is out of
        // earshot at 30 and back within it at 10.
        sb.AnswerValue("APIAudio.GetSilentDistance", sandbox::Value::Float(20.0));
        sb.AnswerValue("APIAudio.GetListener", sandbox::Value::Int(int64_t(sb.Handle(listener))));
        Place(sb, listener, 0.0f, 0.0f, 30.0f);
        const uint32_t h = sb.Handle(s);
        // 2 s exceeds the 1.4 s cycle, so at least one repeat has already come due and been
        // skipped before the count is taken.
        for (int f = 0; f < 30 * 2; ++f) sb.Step(kDt);
        const size_t far = Plays(sb, h);
        EXPECT_EQ(far, 1u) << "the autoplay only";
        for (int f = 0; f < 30 * 6; ++f) sb.Step(kDt);
        EXPECT_EQ(Plays(sb, h), far);
        size_t silent = 0;
        for (const std::string& l : sb.Trace()) silent += l.find("sound DemoChime silent (DemoLanternPost)") != std::string::npos;
        // Several repeats fell due during these 8 s, yet the trace holds a single line for them.
        EXPECT_EQ(silent, 1u) << sb.TraceText();
        Place(sb, listener, 0.0f, 0.0f, 10.0f);
        // 3 s leaves room for a whole pause of 1 s, so a repeat must come due with the listener in
        // range.
        for (int f = 0; f < 30 * 3; ++f) sb.Step(kDt);
        EXPECT_GE(Plays(sb, h), far + 1);
    });
}

TEST(SandboxSoundObjects, ZoneSoundWithoutKeepPlaysOnFirstEntryOnly) {
    test::RunInChildProcess([] {
        testsupport::TestTempDir dir("zone");
        LogicSandbox sb(dir.Path());
        sb.World().SetCue("DemoChime", 0.4f);
        // Autoplay is off, so the zone message is what starts the cue. The final 0 is the keep
        // word: the zone is used for one entry only.
        const sandbox::Obj s = sb.Spawn("Simple3DSound", SoundParams(0, 0, 0, 0, nullptr, "ChimeZone", 0), {.name = "DemoLanternPost"});
        ASSERT_TRUE(sb.Start());
        sb.Step(kDt);
        const uint32_t h = sb.Handle(s);
        sb.Send(s, kMsg_ZoneEntered);
        sb.Step(kDt);
        EXPECT_EQ(Plays(sb, h), 1u);
        sb.Send(s, kMsg_ZoneExited);
        // The cue ends; a later entry is not delivered since the zone is gone, and registration
        // is never repeated.
        for (int i = 0; i < 30; ++i) sb.Step(kDt);
        sb.Send(s, kMsg_Respawned);
        sb.Step(kDt);
        EXPECT_EQ(Plays(sb, h), 1u);
    });
}

TEST(SandboxSoundObjects, SpeedVariableFollowsTheTrackedObject) {
    test::RunInChildProcess([] {
        testsupport::TestTempDir dir("rpc");
        LogicSandbox sb(dir.Path());
        sb.World().SetCue("DemoHum", 60.0f);
        const sandbox::Obj mover = sb.Spawn("", {}, {.name = "Mover"});
        // The rate is the last word of the block, so its offset plus 4 bytes is the size.
        tools::ParamBlockBuilder speed(SimpleRPCSpeed::kOffRate + 4);
        speed.U32(SimpleRPCSpeed::kOffCurve, kNone);
        speed.U32(SimpleRPCSpeed::kOffCue, BUCRCGenerate("DemoHum"));
        speed.U32(SimpleRPCSpeed::kOffVariable, 7);
        speed.F32(SimpleRPCSpeed::kOffFullScale, 10.0f);
        speed.U32(SimpleRPCSpeed::kOffTracked, BUCRCGenerate("Mover"));
        speed.U32(SimpleRPCSpeed::kOffBone, kNone);
        speed.F32(SimpleRPCSpeed::kOffRate, 2.0f);
        sb.Spawn("SimpleRPCSpeed", speed.Bytes(), {.name = "Speed"});
        ASSERT_TRUE(sb.Start());
        sb.Step(kDt);
        sb.Step(kDt);
        // Reads the newest value sent for the variable, or -1 while none has been sent.
        auto last = [&sb] {
            const std::vector<Call> c = sb.Calls("APIAudio.SetVariableAtHandle");
            return c.empty() ? -1.0 : c.back().values[2].f;
        };
        // Speed 5 (half scale): the value rises by at most 200 x dt a step toward 50.
        float z = 0.0f;
        double prev = last();
        for (int i = 0; i < 20; ++i) {
            // Moving 5/30 of a unit in each step of 1/30 s makes a speed of 5. Against the full
            // scale of 10 that is a ratio of 0.5, or a target value of 50.
            z += 5.0f * kDt;
            Place(sb, mover, 0.0f, 0.0f, z);
            sb.Step(kDt);
            const double v = last();
            // At most rate x full scale x the update's step (the engine's step is near 1/30 s).
            EXPECT_LE(v - prev, 200.0 * 0.035);
            EXPECT_LE(v, 50.0 + 1e-3);
            prev = v;
        }
        // At about 6.7 per step the value needs some 8 of the 20 steps to reach 50, so by now it
        // has settled; the tolerance covers small differences in the measured speed.
        EXPECT_NEAR(prev, 50.0, 3.0);
        // Speed 10 or more: 100 at once.
        const size_t before = sb.Calls("APIAudio.SetVariableAtHandle").size();
        // 2 units in one step are a speed of 60, far above full scale, so the value is capped at
        // 100 and the rate limit does not apply.
        z += 2.0f;
        Place(sb, mover, 0.0f, 0.0f, z);
        sb.Step(kDt);
        const std::vector<Call> after = sb.Calls("APIAudio.SetVariableAtHandle");
        ASSERT_GT(after.size(), before);
        // before was the length of the list, so it is also the index of the first call made after
        // the jump. Checking that call shows that the value did not climb in stages.
        EXPECT_NEAR(after[before].values[2].f, 100.0, 1e-3);
        // A paused frame (no step) keeps the ratio.
        const double held = last();
        // The mover shifts although no time passes, so a speed worked out as distance over time
        // would divide by zero.
        Place(sb, mover, 0.0f, 0.0f, z + 1.0f);
        sb.Step(0.0f);
        EXPECT_TRUE(std::isfinite(last()));
        EXPECT_NEAR(last(), held, 1e-3);
    });
}

TEST(SandboxSoundObjects, DistanceVariableIsASquaredRatio) {
    // Pairs of distance and expected value, 100 x (distance / 10) squared: 5 gives 25 and 10 gives
    // 100. At 20 the square would give 400, but the value is held at 100.
    const float distances[][2] = {{5.0f, 25.0f}, {10.0f, 100.0f}, {20.0f, 100.0f}};
    for (const auto& d : distances) {
        SCOPED_TRACE(d[0]);
        test::RunInChildProcess([&d] {
            testsupport::TestTempDir dir("distance");
            LogicSandbox sb(dir.Path());
            sb.World().SetCue("DemoHum", 60.0f);
            const sandbox::Obj hero = sb.Spawn("", {}, {.name = "Hero"});
            tools::ParamBlockBuilder b(SimpleRPCDistance::kOffFullScale + 4);
            b.U32(SimpleRPCDistance::kOffCue, BUCRCGenerate("DemoHum"));
            b.U32(SimpleRPCDistance::kOffCurve, kNone);
            b.U32(SimpleRPCDistance::kOffVariable, 7);
            b.F32(SimpleRPCDistance::kOffFullScale, 10.0f);
            sb.Spawn("SimpleRPCDistance", b.Bytes(), {.name = "Distance"});
            ASSERT_TRUE(sb.Start());
            PlayerData::RegisterHero(sb.Handle(hero), 0);
            UniverseManager::smuiControlledUniverse = 0;
            // The variable's object is left at the origin, so the x coordinate is the whole
            // distance.
            Place(sb, hero, d[0], 0.0f, 0.0f);
            // Only the last value after 20 steps is compared, not the way it got there.
            for (int i = 0; i < 20; ++i) sb.Step(kDt);
            const std::vector<Call> c = sb.Calls("APIAudio.SetVariableAtHandle");
            ASSERT_FALSE(c.empty());
            EXPECT_NEAR(c.back().values[2].f, d[1], 1e-3);
        });
    }
}

TEST(SandboxSoundObjects, PlacementAttachesToTheOriginWithoutABone) {
    test::RunInChildProcess([] {
        testsupport::TestTempDir dir("placement");
        LogicSandbox sb(dir.Path());
        const sandbox::Obj target = sb.Spawn("", {}, {.name = "Target"});
        const sandbox::Obj carrier = sb.Spawn("SoundPlacementObj", {}, {.name = "Carrier"});
        ASSERT_TRUE(sb.Start());
        sb.Step(kDt);
        // The engine's event record: animation, event id, 0, first data word (the object), time.
        const uint32_t event[5] = {0, SoundPlacementObj::kEventAttach, 0, BUCRCGenerate("Target"), 0};
        std::vector<uint8_t> bytes(sizeof event);
        std::memcpy(bytes.data(), event, sizeof event);
        // Message 6 carries the five-word event record, and an answer of 1 means the carrier took
        // it.
        EXPECT_EQ(sb.Send(carrier, 6, bytes), 1);
        // The target moves only after the attach, so the carrier must follow it; a position copied
        // once at the attach would fail the checks below.
        Place(sb, target, 3.0f, 0.0f, 4.0f);
        sb.Step(kDt);
        sb.Step(kDt);
        const BUVector3 p = PosOf(sb.Handle(carrier));
        EXPECT_NEAR(p.x, 3.0f, 1e-4f);
        EXPECT_NEAR(p.z, 4.0f, 1e-4f);
        // The record has the same 20 bytes but an event id of 0, so the size alone does not make
        // the carrier accept it.
        EXPECT_EQ(sb.Send(carrier, 6, std::vector<uint8_t>(20, 0)), 0) << "other events are not handled";
    });
}

}  // namespace soundobjects_tests
