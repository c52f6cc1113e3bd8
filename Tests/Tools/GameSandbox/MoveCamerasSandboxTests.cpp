// The cameras of the hero's moves in the logic sandbox: universe 0's camera manager, the
// stand-in hero (posed and moved by the test, its velocity set in the fake world), the camera
// under test registered as the only camera; a camera-properties manager and a lens when the
// field of view is looked at. The view is read from the manager each frame.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLLogicInstance.h"
#include "Engine/GameObj/GOGameObj.h"
#include "Engine/GameObj/GOGameObjMgrBC.h"
#include "Engine/GameObj/GOSplineTypes.h"
#include "GameAssets/GameLogic/Common/Camera/CameraAerialAttack.h"
#include "GameAssets/GameLogic/Common/Camera/CameraMarketing.h"
#include "GameAssets/GameLogic/Common/Camera/CameraWebStrike.h"
#include "GameAssets/GameLogic/Common/Camera/CameraWebSwing.h"
#include "GameAssets/GameLogic/Common/Camera/CameraZorbastic.h"
#include "GameAssets/GameLogic/Common/Helper/CameraRotationHelper.h"
#include "GameAssets/GameLogic/Main/Helper/LoosePositionHelper.h"
#include "GameAssets/GameLogic/Common/Manager/UniverseManager.h"
#include "GameAssets/GameLogic/Common/PC/PlayerData.h"
#include "GameAssets/GameLogic/Main/Camera/CameraManager.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "GameAssets/GameLogic/Main/Manager/CamPropertiesManager.h"
#include "Support/ChildProcess.h"
#include "Support/TestTempDir.h"
#include "Tests/Tools/GameSandbox/CameraHeroForTest.h"
#include "Tests/Tools/GameSandbox/CameraTestParams.h"
#include "Tools/Lib/GameSandbox/LogicSandbox.h"

namespace movecamtest {

// Radians per degree (π/180). The tests write angles in degrees and multiply by this, because the
// cameras' pitch limits and fields of view are compared in radians. GetTilt is the exception: it
// is compared with plain degrees.
constexpr float kDeg = 0.017453292f;
// One frame at 30 frames per second. Frame counts in the loops are therefore durations: 30 steps
// are 1 s, 15 are 0.5 s, and 45 are 1.5 s.
constexpr float kDt = 1.0f / 30.0f;

// Copies the raw memory of a record into a message payload, so T must be trivially copyable. An
// array argument keeps its array type: a uint32_t[2] gives 8 bytes, not the size of a pointer.
template <class T>
std::vector<uint8_t> Bytes(const T& record) {
    std::vector<uint8_t> b(sizeof record);
    std::memcpy(b.data(), &record, sizeof record);
    return b;
}

// The arena's hero camera block with the swing's fields: tilt 8° at 20°/s, held pitch +30°/−70°,
// hold 0.5 s, height factors 0.3/0.3, lowest 0.5 (−0.5 m), highest 3.0.
std::vector<uint8_t> SwingBlock(std::vector<std::pair<uint32_t, float>> extra = {}) {
    // Each pair is a byte offset in the block and the float stored there. The caller's extra pairs
    // go after these; the rubber band test uses offsets 204 to 220, none of which is in this list,
    // so it adds fields and replaces none.
    std::vector<std::pair<uint32_t, float>> f = {{12, 0.5f}, {20, 1.0f}, {80, 4.5f}, {84, 1.6f}, {88, 0.5f}, {92, 15.0f},
                                                 {96, 60.0f}, {100, -60.0f}, {104, 120.0f}, {108, 60.0f},
                                                 {116, 90.0f}, {124, 30.0f}, {176, 1.0f}, {188, 4.5f}, {192, 2.0f},
                                                 {224, 8.0f}, {228, 20.0f}, {232, 30.0f}, {236, -70.0f}, {240, 0.5f},
                                                 {248, 0.3f}, {252, 0.3f}, {256, 0.5f}, {260, 3.0f}};
    f.insert(f.end(), extra.begin(), extra.end());
    // The second list holds the integer fields. The size of 264 bytes fits the last float exactly:
    // offset 260 plus 4.
    return camtest::Params(f, {{24, 1}, {120, 1}, {132, 1}}, 264);
}

// One frame of the manager's view. The members stand in the order in which GetView finds them in
// the reply, three floats each.
struct View {
    BXVector3 side, up, at, pos;
};

// The tests fill this with designated initializers, which C++ accepts only in declaration order,
// so moving a member here breaks the callers that name several.
struct RigOptions {
    bool lens = false;          // a camera-properties manager (55°) and a lens for the view
    bool dummy = false;         // the stand-in's opponent "DemoDummy"
    BXVector3 dummyPos{3.0f, 0.0f, 5.0f};
    // Set to false when the hero's pose, a wall or an answer of the fake world must be in place
    // before the camera becomes active; the test then calls Register itself.
    bool registerCamera = true;
    const char* firstCamera = nullptr;  // a third-person camera of this class ("FirstCam", the hero camera's block) registered first at 1/0
};

// Builds the whole scene and keeps what the tests read back. The sandbox is the first member
// because the objects below are spawned from it. With a lens, the installed answers capture
// `this`, so a Rig must stay at the address where it was built.
struct Rig {
    sandbox::LogicSandbox sb;
    sandbox::Obj manager, hero, cam, props, lensObj, dummy, first;
    BXVector3 heroPos{0.0f, 0.0f, 0.0f};
    float heroYaw = 0.0f;
    // What the fake lens was last set to, in radians, keyed by the camera object's handle. A
    // handle with no entry reads as 55°, both in the engine's answer and in LensFov.
    std::map<uint32_t, float> fov;

    // The order matters: spawn everything, run a frame, name the hero and the universe, pose the
    // dummy and the hero, set the focus, and register cameras last. A camera that looks for its
    // hero or opponent on activation then finds them in place.
    Rig(const std::string& dir, const char* className, const std::vector<uint8_t>& block, const char* name,
        const RigOptions& o = {})
        : sb(dir) {
        camlog::AddKnownName(name);
        manager = sb.Spawn("CameraManagerVK3380", {}, {.package = 2, .name = "Manager"});
        camtest::AddCameraHeroForTest();
        hero = sb.Spawn(camtest::kCameraHeroClass, {}, {.package = 2, .name = "Hero"});
        cam = sb.Spawn(className, block, {.package = 2, .name = name});
        if (o.lens) {
            // A 20-byte block with 8 zero bytes in front and three floats at 8, 12 and 16, which
            // fill it exactly. The first float is the default field of view, 55°, which the
            // expectations below start from.
            std::vector<uint8_t> b(20, 0);
            const float values[3] = {55.0f, 0.1f, 300.0f};
            std::memcpy(b.data() + 8, values, sizeof values);
            props = sb.Spawn("CamPropertiesManager", b, {.package = 2, .name = "CamProps"});
            lensObj = sb.SpawnHelper("Lens");
            // The engine's question for the field of view is answered from the map, so a value set
            // in one frame is read back in the next. Value 0 of the call is the handle of the
            // camera object.
            sb.Answer("APICamera.GetFOVAngle", [this](const sandbox::Call& c) -> std::optional<sandbox::Value> {
                auto it = fov.find(uint32_t(c.values[0].i));
                return sandbox::Value::Float(it != fov.end() ? it->second : 55.0f * kDeg);
            });
            // Value 2 of the call is the new angle in radians. Storing it under the handle lets
            // LensFov show what really reached the lens, apart from what the camera says it
            // posted.
            sb.Answer("APICamera.SetFOVAngle", [this](const sandbox::Call& c) -> std::optional<sandbox::Value> {
                fov[uint32_t(c.values[0].i)] = float(c.values[2].f);
                return sandbox::Value::Int(0);
            });
        }
        if (o.dummy) dummy = sb.SpawnHelper("DemoDummy");
        // The first camera gets the swing block whatever its class, so firstCamera must name a
        // class that can read that layout.
        if (o.firstCamera != nullptr) first = sb.Spawn(o.firstCamera, SwingBlock(), {.package = 2, .name = "FirstCam"});
        sb.Step();
        // The controlled universe, the hero's registration and the universe sent to the camera
        // must all be the same number, here 0. The first two are static state of the process,
        // which is why each scene runs through InChild.
        UniverseManager::smuiControlledUniverse = 0;
        PlayerData::RegisterHero(sb.Handle(hero), 0);
        uint32_t universe = 0;
        sb.Send(cam, kMsg_CameraSetUniverse, Bytes(universe));
        if (o.dummy) {
            const BXVector3 up(0, 1, 0), front(0, 0, 1);
            gpAPIGameObj->SetPos(sb.Handle(dummy), nullptr, &up, &front, &o.dummyPos);
        }
        // The hero starts at the origin facing +z, with no velocity set. Expectations such as an
        // opponent point at z = 5 rest on this pose.
        Place(heroPos, 0.0f);
        const uint32_t h = sb.Handle(hero);
        sb.Send(manager, kMsg_CameraSetFocusObject, Bytes(h));
        // The first camera is registered at priority 1 and given a frame of its own, so that the
        // manager already shows a view when the camera under test arrives at 7. Transition tests
        // need that earlier view to start from.
        if (o.firstCamera != nullptr) {
            sb.Send(first, kMsg_CameraSetUniverse, Bytes(universe));
            RegisterCamData d;
            d.Set(sb.Handle(first), 1, 0, 1, 0.0f, 0, 0.0f, 0, 0);
            sb.Send(manager, kMsg_RegisterCamera, Bytes(d));
            sb.Step();
        }
        if (o.registerCamera) Register();
    }
    // Registers the camera under test and runs one frame so that the manager takes it up. Timers
    // of the camera may already have run for that frame when this returns, so tests of delays
    // allow for it. The strike test expects the default 7 back from GetOwnPriority.
    void Register(uint32_t priority = 7) {
        RegisterCamData d;
        d.Set(sb.Handle(cam), priority, 0, 1, 0.0f, 0, 0.0f, 0, 0);
        sb.Send(manager, kMsg_RegisterCamera, Bytes(d));
        sb.Step();
        // The lens is entered in the activity record after the frame, because the record is looked
        // up through the camera and may be null until the manager has made it active.
        if (lensObj.Valid() && Activity() != nullptr) Activity()->hRenderCamera = sb.Handle(lensObj);
    }
    // Gives the activity record of the camera under test, or null when the camera has no logic
    // object or no record. The const is cast away because Register has to write the lens handle
    // into it.
    CameraActivityData* Activity() {
        BaseCameraController* c = Cam<BaseCameraController>();
        return c != nullptr ? const_cast<CameraActivityData*>(c->GetActivity()) : nullptr;
    }
    // Sets the pose at once and remembers it, but leaves the velocity in the fake world as it was.
    // The front axis is (sin yaw, 0, cos yaw): yaw 0 faces +z and yaw π/2 faces +x.
    void Place(const BXVector3& p, float yaw) {
        heroPos = p;
        heroYaw = yaw;
        const BXVector3 up(0, 1, 0), front(std::sin(yaw), 0.0f, std::cos(yaw));
        gpAPIGameObj->SetPos(sb.Handle(hero), nullptr, &up, &front, &p);
    }
    // One frame of the hero moving at `v` (m/s), facing `yaw`.
    void Move(const BXVector3& v, float yaw) {
        // The position, the velocity and then the frame: the step must see a pose and a velocity
        // that belong together. At 4 m/s the hero moves 4/30 = 0.133 m here.
        Place(heroPos + v * kDt, yaw);
        sb.World().SetVelocity(sb.Handle(hero), v.x, v.y, v.z);
        sb.Step(kDt);
    }
    // Faces the hero along its horizontal motion; the vertical part has no influence. (1, 0, 0)
    // gives yaw π/2, and a velocity with no horizontal part gives atan2(0, 0) = 0, which is +z.
    void Walk(const BXVector3& v) { Move(v, std::atan2(v.x, v.z)); }
    // Asks the manager for its view: 48 bytes, read as twelve floats. The buffer starts as zeros,
    // so a query that writes nothing shows up as a view with zero axes.
    View GetView() {
        std::vector<uint8_t> out(48, 0);
        sb.SendQuery(manager, kMsg_CameraGetView, &out);
        float v[12];
        std::memcpy(v, out.data(), sizeof v);
        return View{BXVector3(v[0], v[1], v[2]), BXVector3(v[3], v[4], v[5]), BXVector3(v[6], v[7], v[8]), BXVector3(v[9], v[10], v[11])};
    }
    // Looks the camera up by handle on every call and returns null when the object or its logic is
    // gone, hence the ASSERT_NE in the tests. The cast is not checked: T must be the class that
    // was spawned, or one of its bases.
    template <class T>
    T* Cam() {
        GOGameObj* o = GOGameObjMgrBC::sHandles.Get(sb.Handle(cam));
        if (o == nullptr || o->GetLogicInstance() == nullptr) return nullptr;
        return static_cast<T*>(o->GetLogicInstance()->GetLogicObj());
    }
    // Falls back to the same 55° as the GetFOVAngle answer, so a lens that was never set and one
    // set back to its default read alike.
    float LensFov() {
        auto it = fov.find(sb.Handle(lensObj));
        return it != fov.end() ? it->second : 55.0f * kDeg;
    }
    // Counts the trace lines that contain the text, not the occurrences within a line. The count
    // covers the whole trace, so a test that wants to know whether something new was logged must
    // compare it with an earlier count.
    size_t Count(const std::string& part) {
        size_t n = 0;
        for (const std::string& l : sb.Trace()) n += l.find(part) != std::string::npos ? 1 : 0;
        return n;
    }
};

// Runs a scene in a process of its own with a fresh temporary directory that lives until the body
// returns. Static game state set by one scene, such as the registered hero, cannot reach the next.
// An ASSERT inside a body leaves that lambda and not the TEST around it.
void InChild(const char* tag, const std::function<void(const std::string&)>& body) {
    test::RunInChildProcess([&] {
        testsupport::TestTempDir dir(tag);
        body(dir.Path());
    });
}

// The view's roll: the angle of its up axis out of the vertical plane through its at axis.
float Roll(const View& v) {
    // World up with its part along the at axis removed (`*` of two vectors is the dot product) is
    // the up axis an unrolled view would have. The result is an angle without sign, so 8° to
    // either side reads the same. A view looking straight up or down has no such axis.
    BXVector3 level(0.0f, 1.0f, 0.0f);
    level -= v.at * (level * v.at);
    level.Normalize();
    // Rounding can push the dot product of two unit vectors slightly past 1, where acos gives NaN;
    // the clamp keeps it in range.
    const float c = std::fmax(-1.0f, std::fmin(1.0f, v.up * level));
    return std::acos(c);
}

// Whether a point lies inside the view's frustum (half field of view `halfFov` vertically,
// aspect `aspect`, in front of the eye).
bool InFrustum(const View& v, const BXVector3& p, float halfFov, float aspect) {
    // The offset is measured along the view's own axes. With a half field of view of 27.5° and a
    // depth of 5 m the vertical limit is 5 × 0.5206 = 2.60 m, and at aspect 1.667 the horizontal
    // one is 4.34 m. Points nearer than 0.1 m or behind the eye count as outside.
    const BXVector3 d = p - v.pos;
    const float z = d * v.at;
    if (z <= 0.1f) return false;
    const float t = std::tan(halfFov);
    return std::fabs(d * v.up) <= z * t && std::fabs(d * v.side) <= z * t * aspect;
}

// Side 1 or -1 starts the swing with the roll to that side, and 0 ends it.
void SendSide(Rig& r, int32_t side) { r.sb.Send(r.cam, kMsg_WebSwingCamSide, Bytes(side)); }


TEST(CameraWebSwingSandbox, RollsToTheTiltAndWidensWithSpeed) {
    InChild("swingroll", [](const std::string& dir) {
        Rig r(dir, "CameraWebSwing", SwingBlock(), "DemoSwingCam", {.lens = true});
        CameraWebSwing* c = r.Cam<CameraWebSwing>();
        ASSERT_NE(c, nullptr);
        ASSERT_NE(r.Activity(), nullptr);
        SendSide(r, 1);
        EXPECT_EQ(r.Count("DemoSwingCam swing on"), 1u) << r.sb.TraceText();
        // At 20°/s the 8° tilt needs 0.4 s, or 12 frames; the rest of the second lets the
        // manager's view settle. The velocity is purely horizontal, so the height must stay at the
        // block's 1.6.
        for (int i = 0; i < 30; ++i) r.Walk(BXVector3(0.0f, 0.0f, 4.0f));
        const View v = r.GetView();
        EXPECT_NEAR(Roll(v), 8.0f * kDeg, 1.0f * kDeg);
        EXPECT_NEAR(c->GetHeight(), 1.6f, 0.2f);
        // 55° + 15° × √(16 / 400) = 58°.
        EXPECT_NEAR(c->GetPostedFOV(), 58.0f * kDeg, 0.01f);
        // GetPostedFOV is what the camera asked for; this is what arrived at the fake lens.
        // Checking both covers the way through the camera-properties manager.
        EXPECT_NEAR(r.LensFov(), 58.0f * kDeg, 0.01f) << r.sb.TraceText();
        // The other side rolls the other way.
        SendSide(r, -1);
        // From +8° to -8° is 16°, which takes 0.8 s or 24 of these 30 frames. GetTilt is checked
        // instead of Roll because Roll has no sign and would read 8° on either side.
        for (int i = 0; i < 30; ++i) r.Walk(BXVector3(0.0f, 0.0f, 4.0f));
        EXPECT_NEAR(c->GetTilt(), -8.0f, 1e-4f);
    });
}

TEST(CameraWebSwingSandbox, FullSpeedAddsFifteenDegreesAndReturnsSlowly) {
    InChild("swingfov", [](const std::string& dir) {
        Rig r(dir, "CameraWebSwing", SwingBlock(), "DemoSwingCam", {.lens = true});
        CameraWebSwing* c = r.Cam<CameraWebSwing>();
        ASSERT_NE(c, nullptr);
        SendSide(r, 1);
        // 25 m/s gives |v|² = 625, beyond the 400 at which the widening is complete, so this also
        // checks that the ratio stops at 1.
        for (int i = 0; i < 45; ++i) r.Walk(BXVector3(0.0f, 0.0f, 25.0f));
        EXPECT_NEAR(c->GetPostedFOV(), 70.0f * kDeg, 1e-3f) << "|v|² ≥ 400 adds the full 15°";
        SendSide(r, 0);
        EXPECT_EQ(r.Count("DemoSwingCam swing off"), 1u);
        float previous = c->GetPostedFOV();
        float firstSecond = 0.0f;
        int back = -1;
        for (int i = 0; i < 150; ++i) {
            // The hero keeps its full speed after the swing, so the narrowing below can come only
            // from the end of the swing and not from slowing down.
            r.Walk(BXVector3(0.0f, 0.0f, 25.0f));
            const float now = c->GetPostedFOV();
            SCOPED_TRACE(i);
            // 5°/s is 0.167° per frame. The small addition covers float rounding; the next check
            // demands that the angle never widens again on its way back.
            ASSERT_LE(previous - now, 5.0f * kDeg * kDt + 1e-5f) << "at most 5°/s";
            ASSERT_LE(now, previous + 1e-6f);
            if (i == 29) firstSecond = 70.0f * kDeg - now;
            if (back < 0 && std::fabs(now - 55.0f * kDeg) < 1e-5f) back = i;
            previous = now;
        }
        // Ramping in over the first second (2.5°), then 5°/s: 15° take 3.5 s.
        EXPECT_NEAR(firstSecond, 2.5f * kDeg, 0.2f * kDeg);
        // The index of the first frame at the default: 2.5° in the first second and the other
        // 12.5° at 5°/s in 2.5 s make 3.5 s, which is 105 frames, and index 104 when counted from
        // 0.
        EXPECT_NEAR(back, 104, 2);
        EXPECT_NEAR(previous, 55.0f * kDeg, 1e-5f);
        // The override ends with the registration.
        RegisterCamData d;
        // The unregistration names the same camera and the same priority 7 that Register used.
        d.Set(r.sb.Handle(r.cam), 7, 0, 0, 0.0f, 0, 0.0f, 0, 0);
        r.sb.Send(r.manager, kMsg_UnregisterCamera, Bytes(d));
        r.sb.Step();
        EXPECT_FALSE(c->IsFOVControlActive());
        EXPECT_GE(r.Count("kMsg_ClearCamProperty"), 1u) << r.sb.TraceText();
    });
}

TEST(CameraWebSwingSandbox, HeldStickOpensThePitchLimitsForTheHoldTime) {
    InChild("swingpitch", [](const std::string& dir) {
        Rig r(dir, "CameraWebSwing", SwingBlock(), "DemoSwingCam");
        CameraWebSwing* c = r.Cam<CameraWebSwing>();
        ASSERT_NE(c, nullptr);
        SendSide(r, 1);
        for (int i = 0; i < 10; ++i) r.Walk(BXVector3(0.0f, 0.0f, 4.0f));
        EXPECT_NEAR(c->GetMinPitch(), -60.0f * kDeg, 1e-4f);
        EXPECT_NEAR(c->GetMaxPitch(), 60.0f * kDeg, 1e-4f);
        struct Row {
            const char* name;
            float stick;
            bool opens;
        };
        const Row rows[] = {{"0.1 is not above", 0.1f, false}, {"0.11 opens", 0.11f, true}, {"down opens too", -0.5f, true}};
        // All rows share one camera, so each row that opens the limits must also run until they
        // are fully restored; otherwise the next row would start from limits still on their way
        // back.
        for (const Row& row : rows) {
            SCOPED_TRACE(row.name);
            // The stick is held for a single frame and released before the checks. What stays open
            // afterwards is therefore the work of the hold time, not of the stick. Opened, the
            // lower limit goes from -60° to -70° and the upper one closes in from 60° to 30°.
            r.sb.World().SetInput(38, row.stick);
            r.Walk(BXVector3(0.0f, 0.0f, 4.0f));
            r.sb.World().SetInput(38, 0.0f);
            if (!row.opens) {
                EXPECT_NEAR(c->GetMinPitch(), -60.0f * kDeg, 1e-4f);
                continue;
            }
            EXPECT_NEAR(c->GetMinPitch(), -70.0f * kDeg, 1e-4f);
            EXPECT_NEAR(c->GetMaxPitch(), 30.0f * kDeg, 1e-4f);
            // Held for 0.5 s after release.
            for (int i = 0; i < 14; ++i) r.Walk(BXVector3(0.0f, 0.0f, 4.0f));
            EXPECT_NEAR(c->GetMinPitch(), -70.0f * kDeg, 1e-4f);
            EXPECT_NEAR(c->GetMaxPitch(), 30.0f * kDeg, 1e-4f);
            // Then eased back at the pitch return rate (30°/s).
            for (int i = 0; i < 3; ++i) r.Walk(BXVector3(0.0f, 0.0f, 4.0f));
            EXPECT_GT(c->GetMinPitch(), -70.0f * kDeg);
            EXPECT_LT(c->GetMinPitch(), -60.0f * kDeg);
            // The upper limit has the longer way, 30° from 30° to 60°, which takes about 30
            // frames; 60 leave room to spare.
            for (int i = 0; i < 60; ++i) r.Walk(BXVector3(0.0f, 0.0f, 4.0f));
            EXPECT_NEAR(c->GetMinPitch(), -60.0f * kDeg, 1e-4f);
            EXPECT_NEAR(c->GetMaxPitch(), 60.0f * kDeg, 1e-4f);
        }
        // The swing over: the lower limit opens to 65° down.
        SendSide(r, 0);
        for (int i = 0; i < 30; ++i) r.Walk(BXVector3(0.0f, 0.0f, 4.0f));
        EXPECT_NEAR(c->GetMinPitch(), -65.0f * kDeg, 1e-4f);
    });
}

TEST(CameraWebSwingSandbox, BadInputGivesNoChange) {
    InChild("swingbad", [](const std::string& dir) {
        Rig r(dir, "CameraWebSwing", SwingBlock(), "DemoSwingCam", {.lens = true});
        CameraWebSwing* c = r.Cam<CameraWebSwing>();
        ASSERT_NE(c, nullptr);
        // Called on the object directly in order to pass a null payload. The refusal must also
        // leave the swing off, which the next line checks.
        EXPECT_EQ(c->HandleMessage(kMsg_WebSwingCamSide, nullptr), 0) << "a side message without its word is refused";
        EXPECT_FALSE(c->IsSwinging());
        EXPECT_EQ(r.sb.Send(r.cam, kMsg_WebSwingCamReset, {0}), 1);
        SendSide(r, 1);
        // A non-finite velocity counts as zero: the field of view stays at the lens's default.
        for (int i = 0; i < 10; ++i) r.Move(BXVector3(NAN, 0.0f, INFINITY), 0.0f);
        EXPECT_NEAR(c->GetPostedFOV(), 55.0f * kDeg, 1e-5f);
        EXPECT_TRUE(std::isfinite(r.LensFov()));
        EXPECT_NEAR(c->GetHeight(), 1.6f, 1e-5f);
        // Falling raises the camera by the falling factor, rising lowers it, within the limits.
        for (int i = 0; i < 30; ++i) r.Move(BXVector3(0.0f, -2.0f, 0.0f), 0.0f);
        EXPECT_NEAR(c->GetHeight(), 1.6f + 0.6f, 0.01f);
        // Falling at 10 m/s would ask for 1.6 + 3.0 = 4.6 m, so the height has to stop at the
        // block's highest, 3.0.
        for (int i = 0; i < 150; ++i) r.Move(BXVector3(0.0f, -10.0f, 0.0f), 0.0f);
        EXPECT_NEAR(c->GetHeight(), 3.0f, 1e-5f);
        // Rising after the swing eases back toward the block's height at 0.8 m/s.
        SendSide(r, 0);
        // 15 frames are 0.5 s, and 0.8 m/s over 0.5 s is the 0.4 m expected below. The height
        // comes down from the 3.0 m limit reached before.
        for (int i = 0; i < 15; ++i) r.Move(BXVector3(0.0f, 1.0f, 0.0f), 0.0f);
        EXPECT_NEAR(c->GetHeight(), 3.0f - 0.4f, 0.01f);
    });
}

TEST(CameraWebSwingSandbox, NoControlledObjectMeansZeroVelocity) {
    InChild("swingnoobj", [](const std::string& dir) {
        Rig r(dir, "CameraWebSwing", SwingBlock(), "DemoSwingCam", {.lens = true});
        CameraWebSwing* c = r.Cam<CameraWebSwing>();
        ASSERT_NE(c, nullptr);
        SendSide(r, 1);
        PlayerData::RegisterHero(kInvalidGameObjHandle, 0);
        for (int i = 0; i < 10; ++i) r.Walk(BXVector3(0.0f, -5.0f, 10.0f));
        EXPECT_NEAR(c->GetPostedFOV(), 55.0f * kDeg, 1e-5f);
        EXPECT_NEAR(c->GetHeight(), 1.6f, 1e-5f) << "swinging with no velocity keeps the height";
    });
}

// The run from the block's distance to the peak and back starts when the hero moves and happens
// once per activation. With both times zero nothing may change, which also covers the division by
// a duration of zero.
TEST(CameraRubberBandSandbox, StretchesToThePeakAndBack) {
    struct Row {
        const char* name;
        float stretch, ret;
        bool changes;
    };
    const Row rows[] = {{"both times zero", 0.0f, 0.0f, false}, {"one second each", 1.0f, 1.0f, true}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        InChild("band", [&row](const std::string& dir) {
            // Distance 4.5 stretched to 8 and back; control values 0.3 and 1 (ease out).
            Rig r(dir, "CameraRubberBand",
                  SwingBlock({{204, 1.0f}, {208, 0.3f}, {212, row.stretch}, {216, row.ret}, {220, 8.0f}}), "BandCam");
            // The pairs added to the block carry the row's two times at 212 and 216 and the peak
            // distance 8 at 220.
            CameraRubberBand* c = r.Cam<CameraRubberBand>();
            ASSERT_NE(c, nullptr);
            // Standing still: nothing runs.
            for (int i = 0; i < 10; ++i) r.Move(BXVector3(), 0.0f);
            EXPECT_FLOAT_EQ(c->GetWantedDistance(), 4.5f);
            EXPECT_FLOAT_EQ(c->GetElapsed(), 0.0f);
            float peak = 0.0f;
            // 90 frames are 3 s, longer than the 1 s out and 1 s back. At index 29 the first
            // second is over and the distance must be at its peak. Afterwards the elapsed time
            // must stand at 2.0 and not 3.0, which shows that the run neither repeats nor keeps
            // counting.
            for (int i = 0; i < 90; ++i) {
                r.Walk(BXVector3(0.0f, 0.0f, 4.0f));
                peak = std::fmax(peak, c->GetWantedDistance());
                if (i == 29 && row.changes) EXPECT_NEAR(c->GetWantedDistance(), 8.0f, 0.05f);
            }
            if (row.changes) {
                EXPECT_NEAR(peak, 8.0f, 0.05f);
                EXPECT_NEAR(c->GetWantedDistance(), 4.5f, 1e-4f) << "back at the end distance";
                EXPECT_FLOAT_EQ(c->GetElapsed(), 2.0f) << "once per activation";
                // A reset sets the elapsed time back to zero, so the run can start again.
                r.sb.Send(r.cam, kMsg_Reset);
                EXPECT_FLOAT_EQ(c->GetElapsed(), 0.0f);
            } else {
                EXPECT_FLOAT_EQ(peak, 4.5f);
            }
        });
    }
}

// The strike camera's block: wide framing (height 1.8, side 1.0, back 3.5, look ratio 0.5,
// look height 1.0); narrow framing the same with side 0.7; fade 0.3, field of view 65°.
std::vector<uint8_t> StrikeBlock() {
    // Two framing sets of five floats each, the wide one at 80 to 96 and the narrow one at 100 to
    // 116. They differ only in the side offset, 1.0 against 0.7, so that one number tells a test
    // which set is in use.
    return camtest::Params({{12, 0.5f}, {80, 1.8f}, {84, 1.0f}, {88, 3.5f}, {92, 0.5f}, {96, 1.0f}, {100, 1.8f}, {104, 0.7f},
                            {108, 3.5f}, {112, 0.5f}, {116, 1.0f}, {120, 0.3f}, {128, 65.0f}},
                           {{24, 0}}, 140);
}

TEST(CameraWebStrikeSandbox, FramesHeroAndOpponent) {
    InChild("strike", [](const std::string& dir) {
        Rig r(dir, "CameraWebStrike", StrikeBlock(), "DemoStrikeCam", {.dummy = true, .dummyPos = BXVector3(3.0f, 0.0f, 5.0f)});
        CameraWebStrike* c = r.Cam<CameraWebStrike>();
        ASSERT_NE(c, nullptr);
        EXPECT_NEAR(c->GetOpponentPos().x, 3.0f, 1e-5f);
        EXPECT_EQ(c->GetOwnPriority(), 7u) << "its slot in the manager's table";
        // In 20 frames the hero walks 2.67 m toward the opponent 5 m ahead and does not pass it,
        // so both can stay in view. The frustum uses half of the default 55° and the sandbox's
        // screen of 400 by 240, because the block's 65° has not been asked for yet.
        for (int i = 0; i < 20; ++i) {
            r.Walk(BXVector3(0.0f, 0.0f, 4.0f));
            const View v = r.GetView();
            SCOPED_TRACE(i);
            ASSERT_TRUE(InFrustum(v, r.heroPos + BXVector3(0.0f, 1.0f, 0.0f), 27.5f * kDeg, 400.0f / 240.0f));
            ASSERT_TRUE(InFrustum(v, BXVector3(3.0f, 1.0f, 5.0f), 27.5f * kDeg, 400.0f / 240.0f));
            ASSERT_LT(v.pos.z, r.heroPos.z - 3.0f) << "behind the hero";
            // A side axis without a vertical part means that the view is not rolled.
            ASSERT_NEAR(v.side.y, 0.0f, 1e-4f);
        }
        r.sb.Send(r.cam, kMsg_WebStrikeFOVOn);
        EXPECT_GE(r.Count("kMsg_SetCamProperty"), 1u);
        r.sb.Send(r.cam, kMsg_WebStrikeFOVOff);
        // After the field of view is turned off the camera answers 24, the value that means it
        // knows no priority. Turning it on again must then post nothing; the count is compared
        // with the one before because the trace is never cleared.
        EXPECT_EQ(c->GetOwnPriority(), 24u);
        const size_t posts = r.Count("kMsg_SetCamProperty");
        r.sb.Send(r.cam, kMsg_WebStrikeFOVOn);
        EXPECT_EQ(r.Count("kMsg_SetCamProperty"), posts) << "no priority known: nothing posted";
    });
}

TEST(CameraWebStrikeSandbox, AngularTransitionComesInFromItsOwnSide) {
    InChild("strikeangular", [](const std::string& dir) {
        // The view before: the hero camera behind the hero.
        Rig r(dir, "CameraWebStrike", StrikeBlock(), "DemoStrikeCam", {.registerCamera = false, .firstCamera = "Camera3rd"});
        // The hero is moved and a frame is run before the strike camera is registered, so the
        // transition starts from a hero camera that has seen the new position.
        r.Place(BXVector3(0.0f, 0.0f, 6.0f), 0.0f);
        r.sb.Step(kDt);
        RegisterCamData d;
        d.Set(r.sb.Handle(r.cam), 7, 0, Enums::kCameraTransition_Angular, 0.5f, 0, 0.0f, 0, 0);
        r.sb.Send(r.manager, kMsg_RegisterCamera, Bytes(d));
        BXVector3 last = r.GetView().pos;
        float finalX = 0.0f;
        // The transition lasts 0.5 s, or 15 frames; the other 30 show that the view stays steady
        // after it. The first frame is left out of the jump check.
        for (int i = 0; i < 45; ++i) {
            r.sb.Step(kDt);
            const BXVector3 p = r.GetView().pos;
            SCOPED_TRACE(i);
            if (i > 0) ASSERT_LT((p - last).Length(), 0.6f) << "no jump, also at the transition's end";
            last = p;
            finalX = p.x;
        }
        // The strike camera stands 0.7 m to a side of the hero (the sandbox's screen is not wide):
        // the transition ended there.
        EXPECT_NEAR(std::fabs(finalX), 0.7f, 1e-3f);
        // The hero stands at x = 0, so the view's x is the side offset itself: 0.7 from the narrow
        // set, since 400/240 = 1.667 does not count as wide.
        EXPECT_GE(r.Count("transition end DemoStrikeCam"), 1u) << r.sb.TraceText();
    });
}

TEST(CameraWebStrikeSandbox, AspectPicksTheFramingSet) {
    struct Row {
        const char* name;
        float aspect;
        float side;
    };
    // 1.6667 lies between two wide ratios and is still not wide, so the choice cannot be a simple
    // threshold; it has to recognise 1.6 and 1.7777778 themselves.
    const Row rows[] = {{"1.6", 1.6f, 1.0f}, {"1.7777778", 1.7777778f, 1.0f}, {"1.6667", 1.6667f, 0.7f}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(CameraWebStrike::IsWideScreen(row.aspect), row.side == 1.0f);
        InChild("strikeaspect", [&row](const std::string& dir) {
            sandbox::LogicSandbox* sbp = nullptr;
            Rig r(dir, "CameraWebStrike", StrikeBlock(), "DemoStrikeCam", {.registerCamera = false});
            sbp = &r.sb;
            // The camera was already initialised while the Rig was built, before this answer
            // existed. Init is therefore called again below, as the screen's shape is read there.
            sbp->AnswerValue("APIGraphics.GetAspectRatio", sandbox::Value::Float(row.aspect));
            r.sb.Send(r.cam, 18);  // the block again; Init's screen shape is read at Init only
            CameraWebStrike* c = r.Cam<CameraWebStrike>();
            ASSERT_NE(c, nullptr);
            c->Init();
            EXPECT_FLOAT_EQ(c->GetFraming().fSideOffset, row.side);
        });
    }
}

TEST(CameraWebStrikeSandbox, WallOnTheChosenSideFlipsIt) {
    struct Row {
        const char* name;
        bool wall;
    };
    const Row rows[] = {{"no wall", false}, {"wall on the view's side", true}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        InChild("strikewall", [&row](const std::string& dir) {
            Rig r(dir, "CameraWebStrike", StrikeBlock(), "DemoStrikeCam", {.registerCamera = false});
            // The hero's side axis is +x when it faces +z (side = up × at); the wall stands on
            // the view's side.
            const bool onRight = r.GetView().pos.x >= 0.0f;
            if (row.wall) {
                // The wall is 0.3 m thick and mirrored for the two sides: x from 1.5 to 1.8 on the
                // right, or -1.8 to -1.5 on the left. It stands before Register, because the side
                // is checked right after the activation.
                const float x0 = onRight ? 1.5f : -1.8f;
                const float lo[3] = {x0, -1.0f, -1.0f}, hi[3] = {x0 + 0.3f, 3.0f, 1.0f};
                r.sb.World().AddWall(lo, hi);
            }
            r.Register();
            CameraWebStrike* c = r.Cam<CameraWebStrike>();
            ASSERT_NE(c, nullptr);
            const bool right = row.wall ? !onRight : onRight;
            EXPECT_EQ(c->IsRightSide(), right);
            r.sb.Step(kDt);
            EXPECT_EQ(r.GetView().pos.x > 0.0f, right) << "the shoulder of the side chosen";
        });
    }
}

TEST(CameraWebStrikeSandbox, NoOpponentAimsFiveMetresAhead) {
    InChild("strikenone", [](const std::string& dir) {
        Rig r(dir, "CameraWebStrike", StrikeBlock(), "DemoStrikeCam");
        CameraWebStrike* c = r.Cam<CameraWebStrike>();
        ASSERT_NE(c, nullptr);
        // From the hero at the origin facing +z, five metres ahead is z = 5.
        EXPECT_NEAR(c->GetOpponentPos().z, 5.0f, 1e-5f);
        r.Walk(BXVector3(0.0f, 0.0f, 1.0f));
        // The aim point stays where it was when the camera became active and does not follow the
        // hero. After one frame at 1 m/s the hero is at z = 0.033, and the look ratio 0.5 puts the
        // look point halfway, at 2.517.
        EXPECT_NEAR(c->GetLookPoint().z, r.heroPos.z + (5.0f - r.heroPos.z) * 0.5f, 1e-4f);
    });
}

// The evade camera's block: middle node 2 m up and 1.5 m to the side, tangents 1 m, end node
// 2.5 m to the side, 1 m ahead and 3 m up, look ratio 0.5, duration 1 s, look height 1.5 falling
// to 0.5.
std::vector<uint8_t> EvadeBlock() {
    return camtest::Params({{12, 0.5f}, {80, 2.0f}, {84, 1.0f}, {88, 1.5f}, {92, 2.5f}, {96, 0.5f}, {100, 1.0f},
                            {104, 1.5f}, {108, 1.0f}, {112, 3.0f}, {128, 0.5f}},
                           {{24, 0}}, 132);
}

TEST(CameraWebStrikeEvadeSandbox, ReachesTheEndNodeAtItsDurationAndStays) {
    InChild("evade", [](const std::string& dir) {
        // The spline facade answered by the test: a curve of length 10 whose point at distance d
        // is (d, 0, 0); the distances asked for are kept.
        std::vector<float> asked;
        // The counters and the list are declared before the Rig because the answers hold
        // references to them, so they outlive the sandbox that calls those answers.
        int created = 0;
        uint32_t points = 0, subdivisions = 0, flags = 0;
        Rig r(dir, "CameraWebStrikeEvade", EvadeBlock(), "DemoEvadeCam", {.dummy = true, .dummyPos = BXVector3(0.0f, 0.0f, 4.0f), .registerCamera = false});
        // Records the definition handed to the engine and returns a made-up handle. The other
        // answers ignore the handle, so its value has no meaning here.
        r.sb.Answer("APIBSpline.Create", [&](const sandbox::Call& c) -> std::optional<sandbox::Value> {
            const BSplineDefinition* d = static_cast<const BSplineDefinition*>(c.values[0].p);
            if (d != nullptr) points = d->uiPointCount, subdivisions = d->uiSubdivisions, flags = d->uiFlags;
            ++created;
            return sandbox::Value::Int(0x7000);
        });
        r.sb.Answer("APIBSpline.GetLength", [](const sandbox::Call&) -> std::optional<sandbox::Value> { return sandbox::Value::Float(10.0); });
        // Value 2 of the call is the distance asked for and value 3 points to the result. Keeping
        // every distance lets the test check the motion along the curve without a real spline.
        r.sb.Answer("APIBSpline.GetPosAtDistance", [&](const sandbox::Call& c) -> std::optional<sandbox::Value> {
            asked.push_back(float(c.values[2].f));
            if (c.values[3].p != nullptr) *static_cast<BUVector3*>(const_cast<void*>(c.values[3].p)) = BUVector3(float(c.values[2].f), 0.0f, 0.0f);
            return sandbox::Value::Int(0);
        });
        CameraWebStrikeEvade* c = r.Cam<CameraWebStrikeEvade>();
        ASSERT_NE(c, nullptr);
        // The camera was spawned before the answers were installed. This second Init is the one
        // that reaches them, which is why exactly one creation is expected.
        c->Init();  // again, now that the curve facade answers
        EXPECT_EQ(created, 1);
        EXPECT_EQ(points, 3u);
        EXPECT_EQ(subdivisions, 30u);
        EXPECT_EQ(flags, 2u);
        r.Register();
        EXPECT_NEAR(c->GetOpponentPos().z, 4.0f, 1e-5f) << "the stand-in's combat target";
        // 60 frames are 2 s, twice the duration, so about half of the distances asked for must be
        // the full length. The size check that follows keeps the loop over them from passing on an
        // empty list.
        for (int i = 0; i < 60; ++i) r.sb.Step(kDt);
        ASSERT_GE(asked.size(), 45u);
        // Distance = elapsed / duration × length, at most the length: reached at 1 s, then kept.
        int reached = -1;
        for (size_t i = 0; i < asked.size(); ++i) {
            if (reached < 0 && asked[i] >= 10.0f) reached = int(i);
            if (reached >= 0) EXPECT_FLOAT_EQ(asked[i], 10.0f);
        }
        // With one request per frame, entry i asks for (i + 1) / 30 × 10, which first reaches 10
        // at i = 29. One frame of tolerance covers the frame run by the registration.
        EXPECT_NEAR(reached, 29, 1) << "the end after exactly the duration";
        EXPECT_FLOAT_EQ(c->GetLookHeight(), 0.5f) << "the look height fell to its lowest";
    });
}

TEST(CameraWebStrikeEvadeSandbox, NoOpponentFliesToTheOrigin) {
    InChild("evadenone", [](const std::string& dir) {
        Rig r(dir, "CameraWebStrikeEvade", EvadeBlock(), "DemoEvadeCam", {.registerCamera = false});
        // The hero is placed away from the origin so that the result is unambiguous: a point 5 m
        // ahead, as the strike camera picks, would be (5, 0, 14) and not zero.
        r.Place(BXVector3(5.0f, 0.0f, 9.0f), 0.0f);
        r.Register();
        CameraWebStrikeEvade* c = r.Cam<CameraWebStrikeEvade>();
        ASSERT_NE(c, nullptr);
        EXPECT_NEAR(c->GetOpponentPos().Length(), 0.0f, 1e-6f);
    });
}

// The aerial attack camera's block: reach 1, transition 0.5, travel 1 s, controls 0.3/0.7,
// delay 0.2 (0.6 facing), divisor `divisor`, look ahead 2, look height 1.
std::vector<uint8_t> AerialBlock(float divisor) {
    // The divisor at 108 is the one value the rows vary in the block. It scales the height of the
    // end point, as the expectation on GetEndPos().y shows.
    return camtest::Params({{12, 0.5f}, {80, 1.0f}, {84, 0.5f}, {88, 1.0f}, {92, 0.3f}, {96, 0.7f}, {100, 0.2f},
                            {104, 0.6f}, {108, divisor}, {112, 2.0f}, {116, 1.0f}},
                           {{24, 0}}, 120);
}

TEST(CameraAerialAttackSandbox, DelayAndEndHeight) {
    struct Row {
        const char* name;
        float heroYaw;   // the hero faces +z (0) or the camera (π)
        float divisor;
        float delay;
    };
    const Row rows[] = {{"view behind the hero", 0.0f, 1.0f, 0.2f},
                        {"view facing the hero", 3.14159265f, 1.0f, 0.6f},
                        {"divisor 2 averages the heights", 0.0f, 2.0f, 0.2f}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        InChild("aerial", [&row](const std::string& dir) {
            Rig r(dir, "CameraAerialAttack", AerialBlock(row.divisor), "DemoAerialCam", {.registerCamera = false});
            // The hero is turned before the registration because the delay depends on how it faces
            // the view at activation.
            r.Place(BXVector3(), row.heroYaw);
            // The view before: a plain camera behind the hero, 3 m up, looking along +z.
            r.Register();
            CameraAerialAttack* c = r.Cam<CameraAerialAttack>();
            ASSERT_NE(c, nullptr);
            // The registration's frames have run (a frame or two).
            EXPECT_LE(c->GetDelay(), row.delay - kDt + 1e-5f);
            EXPECT_GE(c->GetDelay(), row.delay - 2.0f * kDt - 1e-5f);
            // The stand-in answers 4 m ahead and 3 m up.
            const BXVector3 start = c->GetStartPos();
            // +1 for a hero facing +z and -1 for one facing the camera, so the 4 m ahead are added
            // to or taken from z. At both yaws the sine is practically 0, so x stays the same.
            const float heroAtZ = std::cos(row.heroYaw);
            EXPECT_NEAR(c->GetEndPos().x, start.x, 1e-4f);
            EXPECT_NEAR(c->GetEndPos().z, start.z + 4.0f * heroAtZ, 1e-4f);
            // The two heights are added and then divided. For a start at y = 3, the divisor 1
            // gives 3 + 6 = 9 and the divisor 2 gives their average, 4.5.
            EXPECT_NEAR(c->GetEndPos().y, (start.y + start.y + 3.0f) / row.divisor, 1e-4f);
            // Waits out the delay, then travels for 1 s and holds.
            while (c->GetDelay() > kDt * 1.5f) r.sb.Step(kDt);
            EXPECT_NEAR((r.GetView().pos - start).Length(), 0.0f, 1e-4f) << "still waiting";
            // What is left of the delay plus 1 s of travel is under 32 frames. The remaining ones
            // show that the camera holds at the end.
            for (int i = 0; i < 40; ++i) r.sb.Step(kDt);
            EXPECT_NEAR((r.GetView().pos - c->GetEndPos()).Length(), 0.0f, 1e-4f) << "held at the end";
        });
    }
}

TEST(CameraAerialAttackSandbox, UnansweredPointIsTheOrigin) {
    InChild("aerialnone", [](const std::string& dir) {
        Rig r(dir, "CameraAerialAttack", AerialBlock(1.0f), "DemoAerialCam", {.registerCamera = false});
        // A hero without logic does not answer: A stays the origin.
        const sandbox::Obj mute = r.sb.SpawnHelper("MuteHero");
        const BXVector3 up(0, 1, 0), front(0, 0, 1), at(2.0f, 0.0f, 6.0f);
        gpAPIGameObj->SetPos(r.sb.Handle(mute), nullptr, &up, &front, &at);
        // Replaces the hero before the registration, since the end point is worked out when the
        // camera becomes active.
        PlayerData::RegisterHero(r.sb.Handle(mute), 0);
        r.Register();
        CameraAerialAttack* c = r.Cam<CameraAerialAttack>();
        ASSERT_NE(c, nullptr);
        // The camera's way is the answered point minus the hero's position. With the point at the
        // origin and the hero at (2, 0, 6) that is -2 in x and -6 in z.
        const BXVector3 d = c->GetEndPos() - c->GetStartPos();
        EXPECT_NEAR(d.x, -2.0f, 1e-5f);
        EXPECT_NEAR(d.z, -6.0f, 1e-5f);
    });
}

TEST(CameraRunningStartSandbox, KeepsTheFramingWhileTheHeroRunsAndTurns) {
    InChild("runstart", [](const std::string& dir) {
        Rig r(dir, "CameraRunningStart", camtest::Params({{12, 0.5f}}, {{24, 1}}, 84), "DemoRunStartCam");
        CameraRunningStart* c = r.Cam<CameraRunningStart>();
        ASSERT_NE(c, nullptr);
        EXPECT_FLOAT_EQ(c->GetTransitionTime(), 0.0f) << "a cut";
        const View v0 = r.GetView();
        const BXVector3 poi = r.heroPos + BXVector3(0.0f, 1.0f, 0.0f) - v0.pos;
        // The point 1 m above the hero, expressed in the view's own side, up and at axes. If these
        // three numbers stay the same while the hero runs and turns, the camera moves and turns
        // rigidly with it.
        const BXVector3 local0(poi * v0.side, poi * v0.up, poi * v0.at);
        for (int i = 0; i < 60; ++i) {
            // The heading grows by 0.05 rad per frame and reaches 2.95 rad, nearly half a turn,
            // with the velocity pointing along it at 4 m/s.
            r.Move(BXVector3(std::sin(0.05f * float(i)) * 4.0f, 0.0f, std::cos(0.05f * float(i)) * 4.0f), 0.05f * float(i));
            const View v = r.GetView();
            const BXVector3 d = r.heroPos + BXVector3(0.0f, 1.0f, 0.0f) - v.pos;
            SCOPED_TRACE(i);
            ASSERT_NEAR(d * v.side, local0.x, 0.03f);
            ASSERT_NEAR(d * v.up, local0.y, 0.03f);
            ASSERT_NEAR(d * v.at, local0.z, 0.03f);
        }
        // A wall in the way changes nothing: no collision by design.
        const float lo[3] = {-50.0f, -1.0f, -50.0f}, hi[3] = {50.0f, 0.5f, 50.0f};
        r.sb.World().AddWall(lo, hi);
        const View before = r.GetView();
        // The hero stands still and keeps its yaw, so any change of the view could come only from
        // the wall.
        r.Move(BXVector3(), r.heroYaw);
        EXPECT_NEAR((r.GetView().pos - before.pos).Length(), 0.0f, 1e-4f);
    });
}

TEST(CameraMarketingSandbox, KilledByItsConstructor) {
    InChild("mktkill", [](const std::string& dir) {
        // A bare sandbox is used instead of a Rig, because the Rig's setup sends messages to the
        // camera, and this one is gone or going after its first frame.
        sandbox::LogicSandbox sb(dir);
        sandbox::Obj o = sb.Spawn("CameraMarketing", {}, {.package = 2, .name = "MarketingCam"});
        sb.Step();
        const uint32_t h = sb.Handle(o);
        // Two outcomes count as killed: the handle is already invalid, or the object still exists
        // and is marked as killed. The check below likewise accepts a missing object, a missing
        // instance or a missing logic object.
        EXPECT_TRUE(h == 0xFFFFFFFFu || gpAPIGameObj->IsKilled(h, nullptr)) << sb.TraceText();
        GOGameObj* obj = GOGameObjMgrBC::sHandles.Get(h);
        EXPECT_TRUE(obj == nullptr || obj->GetLogicInstance() == nullptr || obj->GetLogicInstance()->GetLogicObj() == nullptr);
    });
}

// A marketing camera made outside a level object (its constructor's kill finds no object of its
// own), handed an activity record by the test as a camera manager would.
struct LooseMarketing : CameraMarketing {
    LooseMarketing() : CameraMarketing(nullptr) {}
    // The record is only borrowed, so it must stay alive while the camera uses it. The test hands
    // in null at its end to detach it.
    void Use(CameraActivityData* a) { mpActivity = a; }
};

// An activity record with a view for the camera to read. The record points at this struct's own
// ori and pos, so it must not be copied: the copy's pointers would still lead to the original.
struct MarketingView {
    BXMatrix3 ori{1, 0, 0, 0, 1, 0, 0, 0, 1};
    BXVector3 pos;
    CameraActivityData activity{};
    MarketingView() {
        activity.hManager = activity.hHolder = activity.hRenderCamera = activity.hFocusObject = kInvalidGameObjHandle;
        activity.pViewOri = &ori;
        activity.pViewPos = &pos;
    }
};

// True when the points are at most e apart. A NaN in either one makes the comparison false, so it
// counts as not near.
bool Near(const BXVector3& a, const BXVector3& b, float e = 1e-4f) { return (a - b).Length() <= e; }

TEST(CameraMarketingSandbox, CapturesTheViewAndMovesWithoutTurning) {
    InChild("mktview", [](const std::string& dir) {
        // The Rig is here for the hero and the sandbox; its own camera is never registered. The
        // marketing camera is driven by direct calls in place of a manager.
        Rig r(dir, "CameraRunningStart", {}, "Unused", {.registerCamera = false});
        r.Place(BXVector3(1.0f, 0.0f, 2.0f), 0.0f);
        MarketingView view;
        LooseMarketing m;
        EXPECT_EQ(m.GetFlags() & 3, 0);
        m.Use(&view.activity);
        {
            SCOPED_TRACE("activated without a register: at the anchor with its axes");
            // No register message has come yet, so the capture is off and the view in the record
            // is ignored. The camera takes the hero's position and axes.
            m.EnterActive();
            EXPECT_TRUE(Near(m.GetCameraPos(), r.heroPos));
            EXPECT_TRUE(Near(m.GetCameraAt(), BXVector3(0, 0, 1)));
            EXPECT_TRUE(Near(m.GetCameraUp(), BXVector3(0, 1, 0)));
            m.ExitActive();
        }
        EXPECT_EQ(m.HandleMessage(kMsg_MarketingCameraRegister, nullptr), 1) << "answered even when not registered";
        EXPECT_NE(m.GetFlags() & CameraMarketing::kFlag_Capture, 0);
        {
            SCOPED_TRACE("the view's axes equal the anchor's: the view as it is");
            view.pos = r.heroPos + BXVector3(0.5f, 2.0f, -4.0f);
            m.EnterActive();
            EXPECT_TRUE(Near(m.GetCameraPos(), view.pos));
            EXPECT_TRUE(Near(m.GetCameraAt(), BXVector3(0, 0, 1)));
        }
        {
            SCOPED_TRACE("the hero turns and moves: the camera only moves");
            const BXVector3 at0 = m.GetCameraAt(), up0 = m.GetCameraUp(), pos0 = m.GetCameraPos();
            // The hero moves by (2, 0, 5) and turns by 90°. The camera has to shift by the same
            // offset and keep its axes; if it were turned with the hero it would swing around it.
            r.Place(r.heroPos + BXVector3(2.0f, 0.0f, 5.0f), 1.5707963f);
            m.UpdateActive(kDt);
            EXPECT_TRUE(Near(m.GetCameraAt(), at0));
            EXPECT_TRUE(Near(m.GetCameraUp(), up0));
            EXPECT_TRUE(Near(m.GetCameraPos(), pos0 + BXVector3(2.0f, 0.0f, 5.0f)));
        }
        {
            SCOPED_TRACE("after an exit the next activation captures the view again");
            m.ExitActive();
            EXPECT_TRUE(Near(m.GetAttachFrame().row[2], BXVector3()));
            // A view turned 30° about y and looking 20° down, rolled 5°, 3 m behind along its
            // axis (the hero faces +x now: 120° off its heading).
            view.ori = BXMatrix3(1, 0, 0, 0, 1, 0, 0, 0, 1);
            // The at vector has a horizontal length of 1 and drops by 0.36397 = tan 20°, and the
            // wanted up leans by 0.087, about 5°. The view shares no axis with the hero, so a
            // capture that mixed up the two frames would show here.
            view.ori.FromAtAndWantedUp(BXVector3(-0.5f, -0.36397f, 0.866f), BXVector3(0.087f, 1.0f, 0.0f));
            view.pos = r.heroPos - view.ori.row[2] * 3.0f + BXVector3(0.0f, 1.0f, 0.0f);
            m.EnterActive();
            EXPECT_TRUE(Near(m.GetCameraPos(), view.pos)) << m.GetCameraPos().x << " " << m.GetCameraPos().z;
            EXPECT_TRUE(Near(m.GetCameraUp(), view.ori.row[1]));
            EXPECT_TRUE(Near(m.GetCameraAt(), view.ori.row[2]));
            // The two activations after the register message; the first one, before it, captured
            // nothing.
            EXPECT_EQ(r.Count("captured view"), 2u) << r.sb.TraceText();
        }
        {
            SCOPED_TRACE("the option changes nothing seen");
            const BXVector3 pos0 = m.GetCameraPos(), at0 = m.GetCameraAt();
            EXPECT_EQ(m.HandleMessage(kMsg_MarketingCameraSetOption, std::vector<uint8_t>{1}.data()), 1);
            EXPECT_NE(m.GetFlags() & CameraMarketing::kFlag_Option, 0);
            m.UpdatePosAndOri();
            EXPECT_TRUE(Near(m.GetCameraPos(), pos0));
            EXPECT_TRUE(Near(m.GetCameraAt(), at0));
        }
        m.Use(nullptr);
    });
}

// The arena's hero registers its own camera set's slot on kMsg_DemoHeroCamSlot: the swing view
// (slot 7, found by its slot name's CRC) takes the view with the swing on, leaves 2 s after it
// is turned off; a slot without a camera is refused; the aerial attack point is 4 m ahead, 3 m
// up.
TEST(DemoHeroVKSandbox, CamSlotsRegisterTheHerosCamerasAndTheSwingLeavesLate) {
    InChild("heroslots", [](const std::string& dir) {
        sandbox::LogicSandbox sb(dir);
        const sandbox::Obj manager = sb.Spawn("CameraManagerVK3380", {}, {.package = 2, .name = "CamManager"});
        const sandbox::Obj swing = sb.Spawn("CameraWebSwing", SwingBlock(), {.package = 3, .name = "0x11A9AB08"});
        const sandbox::Obj hero = sb.Spawn("DemoHeroVK", {}, {.package = 10});
        const float floorLo[3] = {-10.0f, -1.0f, -10.0f}, floorHi[3] = {10.0f, 0.0f, 10.0f};
        sb.World().AddWall(floorLo, floorHi);
        sb.Step();
        UniverseManager::smuiControlledUniverse = 0;
        PlayerData::smPlayerSpecificData[0].hCameraManager = sb.Handle(manager);
        uint32_t universe = 0;
        sb.Send(swing, kMsg_CameraSetUniverse, Bytes(universe));
        // The payload is the slot number followed by 1 for on or 0 for off.
        const uint32_t on[2] = {7, 1};
        EXPECT_EQ(sb.Send(hero, kMsg_DemoHeroCamSlot, Bytes(on)), 1);
        sb.Step(kDt);
        EXPECT_EQ(camtest::CurrentCamera(sb, manager), sb.Handle(swing)) << sb.TraceText();
        GOGameObj* o = GOGameObjMgrBC::sHandles.Get(sb.Handle(swing));
        ASSERT_TRUE(o != nullptr && o->GetLogicInstance() != nullptr);
        const auto* c = static_cast<CameraWebSwing*>(o->GetLogicInstance()->GetLogicObj());
        EXPECT_TRUE(c->IsSwinging());
        const uint32_t off[2] = {7, 0};
        sb.Send(hero, kMsg_DemoHeroCamSlot, Bytes(off));
        EXPECT_FALSE(c->IsSwinging()) << "the side 0 at once";
        // 57 frames are 1.9 s, still inside the 2 s. The 5 after them make 2.07 s, by which time
        // the camera must have left.
        for (int i = 0; i < 57; ++i) sb.Step(kDt);
        EXPECT_EQ(camtest::CurrentCamera(sb, manager), sb.Handle(swing)) << "still registered before 2 s";
        for (int i = 0; i < 5; ++i) sb.Step(kDt);
        EXPECT_NE(camtest::CurrentCamera(sb, manager), sb.Handle(swing)) << sb.TraceText();
        const uint32_t none[2] = {8, 1};
        EXPECT_EQ(sb.Send(hero, kMsg_DemoHeroCamSlot, Bytes(none)), 0) << "slot 8 has no camera here";
        const uint32_t past[2] = {40, 1};
        EXPECT_EQ(sb.Send(hero, kMsg_DemoHeroCamSlot, Bytes(past)), 0) << "no such slot";
        EXPECT_NE(sb.TraceText().find("refuses camera slot 40"), std::string::npos);
        BXVector3 side, up, at, pos;
        gpAPIGameObj->GetPos(sb.Handle(hero), nullptr, &side, &up, &at, &pos);
        std::vector<uint8_t> point(12, 0);
        sb.SendQuery(hero, kMsg_GetAerialAttackPoint, &point);
        float p[3];
        std::memcpy(p, point.data(), sizeof p);
        // Worked out from the hero's own axes and position, read just before, and not from
        // constants, because this hero is spawned with its own logic and not placed by the test.
        const BXVector3 want = pos + at * 4.0f + up * 3.0f;
        EXPECT_NEAR(p[0], want.x, 1e-4f);
        EXPECT_NEAR(p[1], want.y, 1e-4f);
        EXPECT_NEAR(p[2], want.z, 1e-4f);
    });
}

// ---- The rotation helper and the orbit camera ------------------------------------------------

// A rotation speed block: the pitch array's element at 20, the yaw array's at 48 (speeds in
// degrees per second: manual, natural, horizontal, vertical).
std::vector<uint8_t> SpeedBlock(float yawSpeed, float pitchSpeed) {
    // 76 bytes: the two elements start at 20 and 48 and are 28 bytes long, so the second ends
    // exactly at the end of the block.
    std::vector<uint8_t> b(76, 0);
    auto u32 = [&b](size_t at, uint32_t v) { std::memcpy(&b[at], &v, 4); };
    auto f32 = [&b](size_t at, float v) { std::memcpy(&b[at], &v, 4); };
    u32(0, 76);
    // The low half of the word, added to the word's own position, leads to the element: 12 + 8 =
    // 20 here, and 16 + 32 = 48 in the next line.
    u32(12, 8u | (1u << 16));
    u32(16, 32u | (1u << 16));
    u32(20, 28);
    u32(48, 28);
    // The four speeds start 12 bytes into each element: 20 + 12 = 32 for the pitch and 48 + 12 =
    // 60 for the yaw.
    for (int k = 0; k < 4; ++k) f32(32 + 4 * k, pitchSpeed), f32(60 + 4 * k, yawSpeed);
    return b;
}

// A rotation helper on an anchor helper of no object (it reads the stick of the fake world).
struct RotationRig {
    // Must stay above the rotation helper, which is constructed from it.
    LoosePositionHelper anchor;
    CameraRotationHelper rot{anchor};
    // Turns to (yaw, pitch) at once.
    void Set(float yaw, float pitch) {
        CameraRotationData& d = rot.State();
        d.fYawStep = yaw - d.fYaw;
        d.fPitchStep = pitch - d.fPitch;
        rot.ApplyRotationAndOffsets(d);
    }
};

TEST(CameraRotationHelperSandbox, AnglesAndBearingsAgree) {
    InChild("rotbearing", [](const std::string& dir) {
        sandbox::LogicSandbox sb(dir);
        sb.Start();
        RotationRig r;
        struct Row {
            const char* name;
            float yaw, pitch;
        };
        const Row rows[] = {{"turned", 0.5f, 0.3f}, {"ahead", 0.0f, 0.0f}, {"behind, below", -2.5f, -0.7f}, {"near the limit", 3.0f, 1.2f}};
        for (const Row& row : rows) {
            SCOPED_TRACE(row.name);
            r.Set(row.yaw, row.pitch);
            BXVector2 b;
            // The bearing worked out from the direction must give back the angles that produced
            // it. The rows keep the yaw within ±π and the pitch inside its limit, so there is just
            // one right answer.
            CameraRotationHelper::ComputeBearingTo(b, r.rot.GetDirection());
            EXPECT_NEAR(b.x, row.yaw, 1e-4f);
            EXPECT_NEAR(b.y, row.pitch, 1e-4f);
            EXPECT_NEAR(r.rot.GetDirection().Length(), 1.0f, 1e-5f) << "no screen settings: the centre, not the largest floats";
            EXPECT_NEAR((r.rot.GetState().vBackAxis + r.rot.GetDirection()).Length(), 0.0f, 1e-5f);
        }
    });
}

TEST(CameraRotationHelperSandbox, EdgeCases) {
    InChild("rotedges", [](const std::string& dir) {
        sandbox::LogicSandbox sb(dir);
        sb.Start();
        {
            SCOPED_TRACE("yaw 3.0 to -3.0 turns 0.28 the short way");
            RotationRig r;
            r.Set(3.0f, 0.0f);
            CameraRotationManeuverData m;
            BXMatrix3 target(1, 0, 0, 0, 1, 0, 0, 0, 1);
            target.RotateX(0.0f);
            target.RotateY(-3.0f);
            m.vDirection = target.row[2];
            // At 10 rad/s one frame allows 0.333 rad, more than the turn needs, so the whole turn
            // fits in the first step. The plain difference would be -6.0; taken the short way it
            // is 2π - 6 = 0.283.
            m.fYawSpeed = m.fPitchSpeed = 10.0f;
            r.rot.TriggerManeuver(m);
            r.rot.UpdateRotation(kDt);
            EXPECT_NEAR(r.rot.GetState().fYawStep, 2.0f * 3.14159265f - 6.0f, 1e-3f);
        }
        {
            SCOPED_TRACE("a natural target more than 165 degrees behind gives no step");
            RotationRig r;
            const std::vector<uint8_t> speeds = SpeedBlock(90.0f, 90.0f);
            r.rot.SetRotationSpeed(speeds.data(), kInvalidResourceHandle);
            EXPECT_NEAR(r.rot.GetManualYawSpeed(), 90.0f * kDeg, 1e-5f);
            r.Set(0.1f, 0.0f);
            r.Set(0.0f, 0.0f);
            EXPECT_NEAR(r.rot.GetDirection().z, 1.0f, 1e-5f) << "yaw 0: the camera at +z of the anchor";
            // Moving toward +z puts the bearing behind the motion 180° away: no step.
            CameraRotationData d = r.rot.GetState();
            r.rot.SetAnchorDisplacement(BXVector3(0.0f, 0.0f, 0.1f));
            EXPECT_FALSE(r.rot.ComputeRotation(d, kDt));
            // 170° away: none either; 90° away: a step.
            r.rot.SetAnchorDisplacement(BXVector3(std::sin(10.0f * kDeg), 0.0f, std::cos(10.0f * kDeg)) * 0.1f);
            d = r.rot.GetState();
            EXPECT_FALSE(r.rot.ComputeRotation(d, kDt)) << "the bearing 170 degrees off";
            // Moving toward -x puts the bearing behind the motion at +x, 90° from the camera at +z
            // and well below the 165° limit.
            r.rot.SetAnchorDisplacement(BXVector3(-0.1f, 0.0f, 0.0f));
            d = r.rot.GetState();
            EXPECT_TRUE(r.rot.ComputeRotation(d, kDt));
        }
        {
            SCOPED_TRACE("an unlimited maneuver without speed ends with a line");
            RotationRig r;
            CameraRotationManeuverData m;
            m.vDirection = BXVector3(1.0f, 0.0f, 0.0f);
            r.rot.TriggerManeuver(m);
            EXPECT_TRUE(r.rot.IsCurrentRotationFinite());
            // The maneuver has a direction but no speeds and could never finish, so the first
            // update has to end it.
            r.rot.UpdateRotation(kDt);
            EXPECT_FALSE(r.rot.IsCurrentRotationFinite());
            bool logged = false;
            for (const std::string& l : sb.Trace()) logged = logged || l.find("rotation maneuver without speed ended") != std::string::npos;
            EXPECT_TRUE(logged);
        }
        {
            SCOPED_TRACE("a reset of unlimited duration lasts the longer of its two turns");
            RotationRig r;
            r.rot.SetManualSpeeds(1.0f, 0.5f);
            r.Set(1.0f, 0.4f);
            CameraRotationManeuverWorkData w;
            w.vDirection = BXVector3(0.0f, 0.0f, 1.0f);  // yaw 0, pitch 0
            w.fYawSpeed = 1.0f;
            w.fPitchSpeed = 0.5f;
            // FLT_MAX stands for no limit. The yaw needs 1.0 / 1.0 = 1 s and the pitch 0.4 / 0.5 =
            // 0.8 s, so the duration is 1 s.
            r.rot.ComputeManeuverDependantData(w, FLT_MAX);
            EXPECT_NEAR(w.fDuration, std::fmax(1.0f / 1.0f, 0.4f / 0.5f), 1e-4f);
        }
        {
            SCOPED_TRACE("the pitch keeps within ±81 degrees");
            RotationRig r;
            r.Set(0.0f, 3.0f);
            EXPECT_NEAR(r.rot.GetState().fPitch, 1.4137167f, 1e-5f);
            // The step is taken from the limited pitch, 1.4137, and not from the 3.0 asked for
            // before, so this goes all the way to the lower limit.
            r.Set(0.0f, -3.0f);
            EXPECT_NEAR(r.rot.GetState().fPitch, -1.4137167f, 1e-5f);
        }
        {
            SCOPED_TRACE("released with an idle time of 0: stops at once, natural after 2 s");
            RotationRig r;
            r.rot.SetManualSpeeds(1.0f, 1.0f);
            sb.World().SetInput(37, 1.0f);
            // The input is set first and a frame is run before the helper updates, both here and
            // for the release. Full stick at 1 rad/s gives a step of one frame's time, with a
            // negative sign.
            sb.Step(kDt);
            r.rot.UpdateRotation(kDt);
            EXPECT_EQ(r.rot.GetState().ucMode, CameraRotationData::kMode_Manual);
            EXPECT_NEAR(r.rot.GetState().fYawStep, -kDt, 1e-5f);
            sb.World().SetInput(37, 0.0f);
            sb.Step(kDt);
            r.rot.UpdateRotation(kDt);
            EXPECT_EQ(r.rot.GetState().ucMode, CameraRotationData::kMode_Idle);
            EXPECT_FLOAT_EQ(r.rot.GetState().fYawStep, 0.0f);
            // 61 frames are 2.03 s, just past the 2 s after which the natural rotation takes over.
            for (int i = 0; i < 61; ++i) r.rot.UpdateRotation(kDt);
            EXPECT_EQ(r.rot.GetState().ucMode, CameraRotationData::kMode_Natural);
        }
    });
}

// The orbit camera's block: no settings resources, the distance sub-block at byte 120 (its
// offset 24 from byte 96): distance 5, safe 3, pull-aways 0.5 and 1, no time pull-away.
std::vector<uint8_t> OrbitBlock() {
    return camtest::Params({{12, 0.5f}, {20, 1.0f}, {132, 5.0f}, {136, 3.0f}, {140, 0.5f}, {144, 1.0f}, {148, 0.0f}},
                           {{24, 0}, {80, 0xFFFFFFFFu}, {84, 0xFFFFFFFFu}, {88, 0}, {92, 0xFFFFFFFFu}, {96, 24},
                            {100, 0xFFFFFFFFu}, {108, 0xFFFFFFFFu}, {112, 0xFFFFFFFFu}},
                           152);
}

TEST(CameraZorbasticSandbox, KeepsItsLineOfSightByARetrieval) {
    InChild("zorbretrieval", [](const std::string& dir) {
        Rig r(dir, "CameraZorbastic", OrbitBlock(), "CourtOrbit", {.registerCamera = false, .firstCamera = "Camera3rd"});
        r.Register();
        CameraZorbastic* c = r.Cam<CameraZorbastic>();
        ASSERT_NE(c, nullptr);
        // The block names no settings resources, so the test supplies the speeds that the camera
        // turns with.
        c->Rotation().SetManualSpeeds(90.0f * kDeg, 90.0f * kDeg);
        // The hero walks along +x; the camera keeps 5 m from the anchor 1.3 m above it.
        for (int i = 0; i < 5; ++i) r.Walk(BXVector3(1.0f, 0.0f, 0.0f));
        EXPECT_NEAR(c->GetCameraDistance(), 5.0f, 1e-4f);
        EXPECT_TRUE(c->IsLineOfSightClear());
        const View v = r.GetView();
        const BXVector3 anchor = r.heroPos + BXVector3(0.0f, 1.3f, 0.0f);
        const BXVector3 toCam = v.pos - anchor;
        // A thin wall across the line of sight 0.88 of the way to the camera (a cut of 0.6 m),
        // wide along the walk.
        const BXVector3 w = anchor + toCam * 0.88f;
        ASSERT_GT(std::fabs(toCam.z), std::fabs(toCam.x)) << "the camera behind or before the hero along z";
        const float zs = toCam.z > 0.0f ? 1.0f : -1.0f;
        // The face toward the hero lies exactly at the cut and the 0.2 m thickness goes away from
        // the hero, whichever side the camera is on. The 20 m to each side cover the 3 m that the
        // hero walks in the loop.
        const float lo[3] = {w.x - 20.0f, -5.0f, zs > 0.0f ? w.z : w.z - 0.2f}, hi[3] = {w.x + 20.0f, 10.0f, zs > 0.0f ? w.z + 0.2f : w.z};
        r.sb.World().AddWall(lo, hi);
        // The first frames of three events in order: the retrieval starts, the line of sight is
        // clear, the finite rotation is over. Each is looked for only once the one before it has
        // been found, and -1 means that it never came.
        int retrievalFrame = -1, clearFrame = -1, naturalFrame = -1;
        for (int i = 0; i < 90; ++i) {
            r.Walk(BXVector3(1.0f, 0.0f, 0.0f));
            if (retrievalFrame < 0 && r.Count("CourtOrbit retrieval") > 0) retrievalFrame = i;
            if (retrievalFrame >= 0 && clearFrame < 0 && c->IsLineOfSightClear()) clearFrame = i;
            if (clearFrame >= 0 && naturalFrame < 0 && !c->Rotation().IsCurrentRotationFinite()) naturalFrame = i;
        }
        EXPECT_EQ(r.Count("CourtOrbit retrieval"), 1u) << r.sb.TraceText();
        ASSERT_GE(clearFrame, 0);
        ASSERT_GE(naturalFrame, 0);
        // 0.25 s is 7.5 frames, rounded up to 8.
        EXPECT_LE(naturalFrame - clearFrame, 8) << "finished within 0.25 s once clear";
    });
}

TEST(CameraZorbasticSandbox, ShallowCutOnlyPullsIn) {
    InChild("zorbshallow", [](const std::string& dir) {
        Rig r(dir, "CameraZorbastic", OrbitBlock(), "CourtOrbit", {.registerCamera = false, .firstCamera = "Camera3rd"});
        r.Register();
        CameraZorbastic* c = r.Cam<CameraZorbastic>();
        ASSERT_NE(c, nullptr);
        for (int i = 0; i < 5; ++i) r.Walk(BXVector3(1.0f, 0.0f, 0.0f));
        const View v = r.GetView();
        const BXVector3 anchor = r.heroPos + BXVector3(0.0f, 1.3f, 0.0f);
        const BXVector3 toCam = v.pos - anchor;
        const BXVector3 w = anchor + toCam * 0.96f;  // a cut of 0.2 m
        const float zs = toCam.z > 0.0f ? 1.0f : -1.0f;
        const float lo[3] = {w.x - 20.0f, -5.0f, zs > 0.0f ? w.z : w.z - 0.1f}, hi[3] = {w.x + 20.0f, 10.0f, zs > 0.0f ? w.z + 0.1f : w.z};
        r.sb.World().AddWall(lo, hi);
        // A single frame is enough, since the pull-in must come at once. The wall stands at about
        // 5 × 0.96 = 4.8 m, between the two limits checked below.
        r.Walk(BXVector3(1.0f, 0.0f, 0.0f));
        EXPECT_EQ(r.Count("CourtOrbit retrieval"), 0u);
        EXPECT_LT(c->GetCameraDistance(), 4.9f) << "pulled in to the wall";
        EXPECT_GT(c->GetCameraDistance(), 4.6f);
    });
}

TEST(CameraZorbasticSandbox, Messages) {
    InChild("zorbmsg", [](const std::string& dir) {
        Rig r(dir, "CameraZorbastic", OrbitBlock(), "CourtOrbit");
        CameraZorbastic* c = r.Cam<CameraZorbastic>();
        ASSERT_NE(c, nullptr);
        // Builds 8 zero bytes, the floats and a closing word. With three floats that makes 24
        // bytes: the floats at 8, 12 and 16, and the word, which picks the mode of a direction
        // message, at 20.
        auto payload = [](std::vector<float> f, uint32_t word = 0) {
            std::vector<uint8_t> b(8, 0);
            for (float x : f) {
                uint8_t q[4];
                std::memcpy(q, &x, 4);
                b.insert(b.end(), q, q + 4);
            }
            uint8_t q[4];
            std::memcpy(q, &word, 4);
            b.insert(b.end(), q, q + 4);
            return b;
        };
        // Distance 8 at 2 m/s, held 1 s; then the largest float as speed keeps 2 m/s.
        EXPECT_EQ(r.sb.Send(r.cam, kMsg_CameraSetDistance, payload({8.0f, 2.0f, 1.0f})), 1);
        EXPECT_TRUE(c->IsDistanceAnimating());
        EXPECT_FLOAT_EQ(c->GetDistanceSettings().mDistance.mfSpeed, 2.0f);
        // The speed of 2 from the message before must survive this one while the wanted distance
        // changes to 6, so the two messages have to come in this order.
        EXPECT_EQ(r.sb.Send(r.cam, kMsg_CameraSetDistance, payload({6.0f, FLT_MAX, 1.0f})), 1);
        EXPECT_FLOAT_EQ(c->GetDistanceSettings().mDistance.mfSpeed, 2.0f) << "the largest float keeps the speed";
        EXPECT_FLOAT_EQ(c->GetDistanceSettings().mDistance.mfWanted, 6.0f);
        EXPECT_EQ(c->HandleMessage(kMsg_CameraSetDistance, nullptr), 0) << "a payload is required";
        // A scripted turn: mode 0, level, 90° to the side, 1 rad/s.
        EXPECT_EQ(r.sb.Send(r.cam, kMsg_CameraSetDirection, payload({1.5707963f, 1.5707963f, 1.0f}, 0)), 1);
        EXPECT_TRUE(c->Rotation().IsCurrentRotationFinite());
        // Ends the scripted turn. The check of the ignored direction below also depends on it:
        // without the stop, a turn would still be running and the rotation would count as finite.
        r.sb.Send(r.cam, kMsg_CameraStopBlend);
        EXPECT_FALSE(c->Rotation().IsCurrentRotationFinite());
        // Mode 1 with the anchor's at axis vertical: ignored.
        const BXVector3 up(0, 0, 1), front(0, 1, 0);
        // Lays the hero on its back, with its front straight up. The at axis then has no
        // horizontal part from which a heading could be taken.
        gpAPIGameObj->SetPos(r.sb.Handle(r.hero), nullptr, &up, &front, &r.heroPos);
        r.sb.Send(r.cam, kMsg_CameraSetDirection, payload({1.0f, 0.0f, 1.0f}, 1));
        EXPECT_FALSE(c->Rotation().IsCurrentRotationFinite()) << "a degenerate direction is ignored";
        // Recentering still starts a finite turn with the hero in this pose.
        r.sb.Send(r.cam, kMsg_CameraRecenter);
        EXPECT_TRUE(c->Rotation().IsCurrentRotationFinite());
    });
}

}  // namespace movecamtest
