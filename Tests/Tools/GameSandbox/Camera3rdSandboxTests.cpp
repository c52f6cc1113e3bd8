// The third-person camera in the logic sandbox: universe 0's camera manager, a hero object
// posed and moved by the test, the camera registered as the hero's ground camera; the view is
// read from the manager each frame.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLLogicInstance.h"
#include "Engine/GameObj/GOGameObj.h"
#include "Engine/GameObj/GOGameObjMgrBC.h"
#include "GameAssets/GameLogic/Common/Camera/Camera3rd.h"
#include "GameAssets/GameLogic/Common/Camera/Camera3rdCombat.h"
#include "GameAssets/GameLogic/Common/Camera/Camera3rdCrawl.h"
#include "GameAssets/GameLogic/Common/Camera/Camera3rdCrawlProto.h"
#include "GameAssets/GameLogic/Common/Camera/SimpleCameras.h"
#include "GameAssets/GameLogic/Common/Manager/UniverseManager.h"
#include "GameAssets/GameLogic/Common/PC/PlayerData.h"
#include "GameAssets/GameLogic/Main/Camera/CameraManager.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "GameAssets/GameLogic/Main/Helper/DistanceHelper.h"
#include "Support/ChildProcess.h"
#include "Tests/Tools/GameSandbox/CameraTestParams.h"
#include "Support/TestTempDir.h"
#include "Tools/Lib/GameSandbox/LogicSandbox.h"

namespace cam3rdtest {

constexpr float kPi = 3.14159265f;

// Copies the object's raw bytes as a message payload, so T has to be trivially copyable. An array
// keeps its type: uint32_t[2] gives 8 bytes, not the size of a pointer.
template <class T>
std::vector<uint8_t> Bytes(const T& record) {
    std::vector<uint8_t> b(sizeof record);
    std::memcpy(b.data(), &record, sizeof record);
    return b;
}

// The arena's hero camera: distance 4.5, height 1.6, side 0.5, pitch 15°, limits ±60°, stick
// 120°/s and 60°/s, follow 90°, pitch return 30°, hold 1 s, recovery 4.5 at 2 m/s.
std::vector<uint8_t> HeroCamBlock(std::vector<std::pair<uint32_t, float>> extraFloats = {},
                                  std::vector<std::pair<uint32_t, uint32_t>> extraWords = {}) {
    // The pairs are byte offsets in the parameter block with their values. The extras are appended
    // after these, so one with an offset already listed comes later; BadBlocksAndAStillFrame
    // counts on that to replace the 4.5 at 80.
    std::vector<std::pair<uint32_t, float>> f = {{12, 0.5f}, {80, 4.5f}, {84, 1.6f}, {88, 0.5f}, {92, 15.0f},
                                                 {96, 60.0f}, {100, -60.0f}, {104, 120.0f}, {108, 60.0f},
                                                 {116, 90.0f}, {124, 30.0f}, {176, 1.0f}, {188, 4.5f}, {192, 2.0f}};
    std::vector<std::pair<uint32_t, uint32_t>> w = {{24, 1}, {120, 1}, {132, 1}};
    f.insert(f.end(), extraFloats.begin(), extraFloats.end());
    w.insert(w.end(), extraWords.begin(), extraWords.end());
    return camtest::Params(f, w, 204);
}

// The members stand in the order of the twelve floats that the manager's view query returns.
struct View {
    BXVector3 side, up, at, pos;
};

// One sandbox with a camera manager, a hero and the camera under test. Once constructed, the
// camera is registered and has had a frame, so a test can read the view or the camera's state at
// once.
struct Rig {
    sandbox::LogicSandbox sb;
    sandbox::Obj manager;
    sandbox::Obj hero;
    sandbox::Obj cam;
    BXVector3 heroPos{0.0f, 0.0f, 0.0f};

    // Without heroClass the hero is a plain helper object. With focus false the manager is never
    // told about the hero, which suits cameras that must wait for a target of their own.
    Rig(const std::string& dir, const std::vector<uint8_t>& block, const char* className = "Camera3rd",
        const char* name = "DemoHeroCam", uint32_t priority = 1, bool focus = true, const char* heroClass = nullptr)
        : sb(dir) {
        // Done before the camera is spawned; several tests search the trace for lines with this
        // name.
        camlog::AddKnownName(name);
        manager = sb.Spawn("CameraManagerVK3380", {}, {.package = 2, .name = "Manager"});
        hero = heroClass != nullptr ? sb.Spawn(heroClass, {}, {.package = 2, .name = "Hero"}) : sb.SpawnHelper("Hero");
        cam = sb.Spawn(className, block, {.package = 2, .name = name});
        sb.Step();
        // The controlled universe, the hero's registration and the camera's universe all have to
        // be 0, or the camera would not be dealing with this hero.
        UniverseManager::smuiControlledUniverse = 0;
        PlayerData::RegisterHero(sb.Handle(hero), 0);
        uint32_t universe = 0;
        sb.Send(cam, kMsg_CameraSetUniverse, Bytes(universe));
        // The hero gets its pose before the focus and the registration, so the camera starts from
        // a known state: the hero at the origin, facing +z.
        Place(heroPos, 0.0f);
        const uint32_t h = sb.Handle(hero);
        if (focus) sb.Send(manager, kMsg_CameraSetFocusObject, Bytes(h));
        RegisterCamData d;
        d.Set(sb.Handle(cam), priority, 0, 1, 0.0f, 0, 0.0f, 0, 0);
        sb.Send(manager, kMsg_RegisterCamera, Bytes(d));
        sb.Step();
    }
    // Yaw 0 faces +z and a yaw of π/2 faces +x. heroPos is kept up to date here because Walk and
    // AxisDistance calculate from it; a test that calls SetPos itself has to bear that in mind.
    void Place(const BXVector3& p, float yaw) {
        heroPos = p;
        const BXVector3 up(0, 1, 0), front(std::sin(yaw), 0.0f, std::cos(yaw));
        gpAPIGameObj->SetPos(sb.Handle(hero), nullptr, &up, &front, &p);
    }
    // One frame of the hero walking at `v` (m/s) facing its motion.
    void Walk(const BXVector3& v, float dt = 1.0f / 30.0f) {
        // A zero velocity gives atan2(0, 0) = 0, so a standing hero is turned to face +z in each
        // such frame. A velocity of (0, 0, -4) gives π, facing backwards.
        Place(heroPos + v * dt, std::atan2(v.x, v.z));
        // The position is set directly, so the velocity is given separately to let both describe
        // the same motion.
        sb.World().SetVelocity(sb.Handle(hero), v.x, v.y, v.z);
        sb.Step(dt);
    }
    View GetView() {
        // 48 bytes are twelve floats: four vectors of three. The query fills the buffer in place.
        std::vector<uint8_t> out(48, 0);
        sb.SendQuery(manager, kMsg_CameraGetView, &out);
        float v[12];
        std::memcpy(v, out.data(), sizeof v);
        return View{BXVector3(v[0], v[1], v[2]), BXVector3(v[3], v[4], v[5]), BXVector3(v[6], v[7], v[8]), BXVector3(v[9], v[10], v[11])};
    }
    // Null when the object or its logic instance is gone. The cast is unchecked, so T must be the
    // class that was spawned or a base of it; the default serves the classes built on Camera3rd.
    template <class T = Camera3rd>
    T* Cam() {
        GOGameObj* o = GOGameObjMgrBC::sHandles.Get(sb.Handle(cam));
        if (o == nullptr || o->GetLogicInstance() == nullptr) return nullptr;
        return static_cast<T*>(o->GetLogicInstance()->GetLogicObj());
    }
    uint32_t Current() { return camtest::CurrentCamera(sb, manager); }
    // Counts trace lines since the sandbox began, not occurrences: a line that holds the text
    // twice counts once.
    size_t Count(const std::string& part) {
        size_t n = 0;
        for (const std::string& l : sb.Trace()) n += l.find(part) != std::string::npos ? 1 : 0;
        return n;
    }
    // (poi − pos)·at with the point of interest 1.6 m above the hero.
    float AxisDistance() {
        const View v = GetView();
        // The product of two vectors is their dot product. It measures along the view direction,
        // so a sideways shoulder offset does not change it and the result can be compared with the
        // wanted distance.
        return (heroPos + BXVector3(0.0f, 1.6f, 0.0f) - v.pos) * v.at;
    }
};

// The directory is made in the child and lives until the body returns, so it outlasts the Rig
// built inside.
void InChild(const char* tag, const std::function<void(const std::string&)>& body) {
    test::RunInChildProcess([&] {
        testsupport::TestTempDir dir(tag);
        body(dir.Path());
    });
}

// A negative grow shrinks the box: with -0.01 a point on the surface, or less than a centimetre
// inside, does not count as inside.
bool InsideBox(const BXVector3& p, const float lo[3], const float hi[3], float grow) {
    return p.x > lo[0] - grow && p.x < hi[0] + grow && p.y > lo[1] - grow && p.y < hi[1] + grow && p.z > lo[2] - grow && p.z < hi[2] + grow;
}

}  // namespace cam3rdtest

using namespace cam3rdtest;

TEST(DistanceHelperPlain, HoldReturnsToRest) {
    DistanceHelper d(4.0f, 0.0f);
    d.mfSpeed = 2.0f;
    d.mfHoldTime = 1.0f;
    // Assigning a float is a request: it sets the wanted value and leaves the rest value of 4
    // alone. With a speed of 0 current would not have to animate.
    d = 8.0f;
    EXPECT_FLOAT_EQ(d.mfWanted, 8.0f);
    EXPECT_FLOAT_EQ(d.mfCurrent, 4.0f) << "with a speed current animates";
    // Ten updates of 0.1 s use up the hold time of 1 s.
    for (int i = 0; i < 10; ++i) d.Update(0.1f);
    EXPECT_FLOAT_EQ(d.mfWanted, 4.0f) << "after the hold the rest value is wanted again";
    // Four more seconds give current time to come back to 4. After that Update has nothing left to
    // move and returns false.
    for (int i = 0; i < 40; ++i) d.Update(0.1f);
    EXPECT_FLOAT_EQ(d.mfCurrent, 4.0f);
    EXPECT_FALSE(d.Update(0.1f));
    DistanceHelper none;
    none.mfHoldTime = 0.0f;
    none = 3.0f;
    EXPECT_FLOAT_EQ(none.mfWanted, 0.0f) << "no hold left: the request is not taken";
}

TEST(Camera3rdSandbox, FollowsTheWalkingHeroAtItsDistance) {
    InChild("cam3walk", [](const std::string& dir) {
        Rig r(dir, HeroCamBlock());
        ASSERT_NE(r.Cam(), nullptr);
        // 60 frames of 1/30 s: the hero walks 8 m in 2 s, enough for the camera to settle.
        for (int i = 0; i < 60; ++i) r.Walk(BXVector3(0.0f, 0.0f, 4.0f));
        const View v = r.GetView();
        EXPECT_NEAR(r.AxisDistance(), 4.5f, 0.05f) << r.sb.TraceText();
        EXPECT_GT(v.at.z, 0.95f);
        EXPECT_LT(v.at.y, 0.0f) << "the resting pitch looks down";
        // At 4.5 m and a resting pitch of 15° the camera is 4.5 * cos 15°, about 4.35 m, behind
        // the hero, so more than 4 m is expected.
        EXPECT_LT(v.pos.z, r.heroPos.z - 4.0f) << "behind the hero";
        // The cross product has length 1 when up and at are unit vectors at a right angle to each
        // other.
        EXPECT_NEAR(v.up.Cross(v.at).Length(), 1.0f, 1e-3f);
        EXPECT_NEAR(v.side.y, 0.0f, 1e-3f) << "no roll";
    });
}

TEST(Camera3rdSandbox, DucksUnderABeamAndRecovers) {
    InChild("cam3beam", [](const std::string& dir) {
        Rig r(dir, HeroCamBlock());
        // The sandbox has no lens: the cast has no radius, so the camera may touch the beam.
        const float lo[3] = {-3.0f, 2.4f, 12.0f}, hi[3] = {3.0f, 3.2f, 12.4f};
        // The beam hangs in the camera's normal path: at rest the camera is at 1.6 + 4.5 * sin
        // 15°, about 2.76 m high, and the beam spans 2.4 to 3.2 m. The hero's point of interest at
        // 1.6 m passes below it.
        r.sb.World().AddWall(lo, hi);
        float nearest = 10.0f;
        int passedFrame = -1, backFrame = -1;
        bool logged = false;
        for (int i = 0; i < 300; ++i) {
            r.Walk(BXVector3(0.0f, 0.0f, 4.0f));
            const View v = r.GetView();
            EXPECT_FALSE(InsideBox(v.pos, lo, hi, -0.01f)) << "frame " << i << " z " << v.pos.z << " y " << v.pos.y;
            const float d = r.AxisDistance();
            // The camera trails by about 4.35 m, so the beam at z = 12 to 12.4 lies between it and
            // the hero while the hero is in roughly this stretch. The shortest distance is taken
            // there.
            if (r.heroPos.z > 12.0f && r.heroPos.z < 17.0f) nearest = std::fmin(nearest, d);
            // With the hero at 17.5 the normal camera place is at about z = 13.15, clear of the
            // beam, so the recovery is timed from this frame.
            if (passedFrame < 0 && r.heroPos.z > 17.5f) passedFrame = i;
            // Takes the first frame within 5 cm of the rest distance after the beam. If none
            // comes, backFrame stays -1 and the assert below fails.
            if (passedFrame >= 0 && backFrame < 0 && std::fabs(d - 4.5f) < 0.05f) backFrame = i;
        }
        for (const std::string& l : r.sb.Trace()) logged = logged || l.find("DemoHeroCam pushed") != std::string::npos;
        EXPECT_LT(nearest, 3.5f);
        ASSERT_GE(backFrame, 0);
        EXPECT_LE(backFrame - passedFrame, 90) << "back within 3 s";
        EXPECT_TRUE(logged) << r.sb.TraceText();
    });
}

TEST(Camera3rdSandbox, StickTurnsThenHoldsThenFollows) {
    InChild("cam3stick", [](const std::string& dir) {
        Rig r(dir, HeroCamBlock());
        for (int i = 0; i < 30; ++i) r.Walk(BXVector3(0.0f, 0.0f, 4.0f));
        const float yaw0 = r.Cam()->GetYaw();
        r.sb.World().SetInput(37, 1.0f);
        // 15 frames are 0.5 s; at 120° a second the stick turns the camera by 60°, the π/3
        // expected below with 10 % to spare.
        for (int i = 0; i < 15; ++i) r.Walk(BXVector3(0.0f, 0.0f, 4.0f));
        r.sb.World().SetInput(37, 0.0f);
        r.Walk(BXVector3(0.0f, 0.0f, 4.0f));
        const float turned = std::fabs(r.Cam()->GetYaw() - yaw0);
        EXPECT_NEAR(turned, kPi / 3.0f, kPi / 3.0f * 0.1f);
        const float yaw1 = r.Cam()->GetYaw();
        // With the frame after the release these make 28 frames, about 0.93 s, which is still
        // within the hold time of 1 s.
        for (int i = 0; i < 27; ++i) r.Walk(BXVector3(0.0f, 0.0f, 4.0f));
        EXPECT_NEAR(r.Cam()->GetYaw(), yaw1, 0.0175f) << "held for a second after release";
        // Three more seconds let the hold run out and the follow turn, at 90° a second, bring the
        // camera back behind the walk.
        for (int i = 0; i < 90; ++i) r.Walk(BXVector3(0.0f, 0.0f, 4.0f));
        EXPECT_GT(r.GetView().at.z, 0.95f) << "following the walk again";
    });
}

TEST(Camera3rdSandbox, AngleCases) {
    InChild("cam3angles", [](const std::string& dir) {
        Rig r(dir, HeroCamBlock());
        Camera3rd* c = r.Cam();
        ASSERT_NE(c, nullptr);
        {
            SCOPED_TRACE("yaw 3.2 wraps to 3.2 - 2π");
            float yaw = 3.2f;
            c->ClampAngleX(yaw);
            EXPECT_NEAR(yaw, 3.2f - 2.0f * kPi, 1e-5f);
        }
        {
            SCOPED_TRACE("pitch clamp");
            // 2 rad is about 115°, well past the limit of 60°. The clamp changes the variable it
            // is given, and 0.017453292 turns degrees into radians.
            float p = 2.0f;
            c->ClampAngleY(p);
            EXPECT_NEAR(p, 60.0f * 0.017453292f, 1e-5f);
            p = -2.0f;
            c->ClampAngleY(p);
            EXPECT_NEAR(p, -60.0f * 0.017453292f, 1e-5f);
        }
        {
            SCOPED_TRACE("the yaw to a direction turns the reference at onto it");
            // A round trip: the yaw found for a direction, applied about +y to the +z reference,
            // must give the direction back. The angles cover both signs and one beyond a quarter
            // turn.
            for (const float a : {0.5f, -1.0f, 2.5f}) {
                const BXVector3 d(std::sin(a), 0.0f, std::cos(a));
                const float yaw = c->GetXAngleToVectorFromRef(d);
                BXVector3 at(0.0f, 0.0f, 1.0f);
                at.Rotate(BXVector3(0.0f, 1.0f, 0.0f), yaw);
                EXPECT_NEAR((at - d).Length(), 0.0f, 1e-4f) << a;
            }
        }
        // The three pitch and yaw members are checked for the cases without a blend, since a blend
        // has not yet reached its goal right after the call.
        struct Case {
            const char* name;
            uint32_t flags;
            bool blends;
            bool keepsYaw;
            bool keepsPitch;
            bool restingPitch;
        };
        // The flags as these cases show them: 0x1 keeps the pitch, 0x2 keeps the yaw, 0x4 blends
        // instead of snapping, 0x8 takes the resting pitch even with 0x1 set, and 0x10 locks the
        // input during the blend.
        const Case cases[] = {
            {"snap", 0x0, false, false, false, false},
            {"keep pitch", 0x1, false, false, true, false},
            {"keep yaw", 0x2, false, true, false, false},
            {"resting pitch overrides keep pitch", 0x9, false, false, false, true},
            {"blend", 0x4, true, false, false, false},
            {"blend locking input", 0x14, true, false, false, false},
        };
        for (const Case& k : cases) {
            SCOPED_TRACE(k.name);
            c->SetAngles(0.3f, 0.2f);
            // Ends a blend that the case before may have left running, or IsBlending would report
            // the old one. The cast is there for the parameter type; the bytes are a string
            // literal, so the handler must not write to them.
            c->HandleMessage(kMsg_CameraStopBlend, const_cast<uint8_t*>(reinterpret_cast<const uint8_t*>("\1\1\1")));
            // A unit vector with yaw -1 and pitch 0.4, both unlike the starting 0.3 and 0.2, so
            // that a kept angle can be told from a new one.
            const BXVector3 dir(std::sin(-1.0f) * std::cos(0.4f), std::sin(0.4f), std::cos(-1.0f) * std::cos(0.4f));
            c->SetWantedAt(dir, k.flags, kPi, 1.0f);
            EXPECT_EQ(c->IsBlending(), k.blends);
            EXPECT_EQ(c->IsBlendLockingInput(), (k.flags & 0x10) != 0);
            if (!k.blends) {
                EXPECT_NEAR(c->GetYaw(), k.keepsYaw ? 0.3f : c->GetXAngleToVectorFromRef(dir), 1e-3f);
                const float pitch = k.restingPitch ? c->GetRestingPitch() : k.keepsPitch ? 0.2f : 0.4f;
                EXPECT_NEAR(c->GetPitch(), pitch, 1e-3f);
            }
        }
    });
}

TEST(Camera3rdSandbox, RunningAtTheCameraDoesNotSpinItRound) {
    InChild("cam3toward", [](const std::string& dir) {
        Rig r(dir, HeroCamBlock());
        for (int i = 0; i < 10; ++i) r.Walk(BXVector3(0.0f, 0.0f, 4.0f));
        const float yaw0 = r.Cam()->GetYaw();
        // The hero now faces the camera. Following at 90° a second could turn the camera by 180°
        // in these 2 s, but the yaw has to stay within 0.05 rad.
        for (int i = 0; i < 60; ++i) r.Walk(BXVector3(0.0f, 0.0f, -4.0f));
        EXPECT_NEAR(r.Cam()->GetYaw(), yaw0, 0.05f);
    });
}

TEST(Camera3rdSandbox, RecenterSnapsOrBlends) {
    for (const float speed : {0.0f, 3.0f}) {
        SCOPED_TRACE(speed > 0.0f ? "blend" : "snap");
        InChild("cam3recenter", [speed](const std::string& dir) {
            Rig r(dir, HeroCamBlock());
            // A standing frame turns the hero to +z, so the yaw behind it is 0, the value the snap
            // is checked against.
            r.Walk(BXVector3(0.0f, 0.0f, 0.0f));
            r.Cam()->SetAngles(1.0f, 0.3f);
            // The payload is the blend speed: 0 snaps at once, and a positive one starts a blend
            // with the input locked. No frame runs before the checks, so a blend still shows the
            // old yaw of 1.0.
            r.sb.Send(r.cam, kMsg_CameraRecenter, Bytes(speed));
            if (speed > 0.0f) {
                EXPECT_TRUE(r.Cam()->IsBlending());
                EXPECT_TRUE(r.Cam()->IsBlendLockingInput());
                EXPECT_NEAR(r.Cam()->GetYaw(), 1.0f, 1e-4f);
            } else {
                EXPECT_NEAR(r.Cam()->GetYaw(), 0.0f, 1e-4f);
                EXPECT_NEAR(r.Cam()->GetPitch(), r.Cam()->GetRestingPitch(), 1e-4f);
            }
            bool logged = false;
            for (const std::string& l : r.sb.Trace()) {
                logged = logged || l.find(speed > 0.0f ? "DemoHeroCam recenter blend" : "DemoHeroCam recenter snap") != std::string::npos;
            }
            EXPECT_TRUE(logged);
        });
    }
}

TEST(Camera3rdSandbox, UnregisteringWithoutFieldOfViewPostsNothing) {
    InChild("cam3unreg", [](const std::string& dir) {
        Rig r(dir, HeroCamBlock());
        // This block asks for no field of view, so the priority stays at its initial 24, and
        // unregistering has nothing to clear or reset.
        EXPECT_EQ(r.Cam()->GetFovPriority(), 24u);
        r.Cam()->OnUnregistered();
        EXPECT_EQ(r.Cam()->GetFovPriority(), 24u);
    });
}

TEST(Camera3rdSandbox, FieldOfViewGoesToTheCamPropertiesManagerAndLeavesWithTheCamera) {
    InChild("cam3fov", [](const std::string& dir) {
        Rig r(dir, HeroCamBlock());
        const sandbox::Obj props = r.sb.Spawn("CamPropertiesManager", {}, {.package = 2, .name = "CamProps"});
        r.sb.Step();
        // A second camera asking for 40 degrees over 0.25 s, registered above the first.
        camlog::AddKnownName("WideCam");
        const sandbox::Obj wide = r.sb.Spawn("Camera3rd", HeroCamBlock({{136, 40.0f}, {140, 0.25f}}), {.package = 2, .name = "WideCam"});
        r.sb.Step();
        const auto posted = [&r](const char* message) {
            size_t n = 0;
            // A line must name both the message and the manager, so messages of the same kind to
            // other objects are not counted.
            for (const std::string& l : r.sb.Trace()) n += l.find(message) != std::string::npos && l.find("CamProps") != std::string::npos;
            return n;
        };
        RegisterCamData d;
        d.Set(r.sb.Handle(wide), 5, 0, 1, 0.0f, 0, 0.0f, 0, 0);
        r.sb.Send(r.manager, kMsg_RegisterCamera, Bytes(d));
        r.sb.Step();
        r.sb.Step();
        // One message over two frames: the request goes out when the camera takes over and is not
        // repeated each frame.
        EXPECT_EQ(posted("kMsg_SetCamProperty"), 1u) << r.sb.TraceText();
        EXPECT_EQ(posted("kMsg_ClearCamProperty"), 0u);
        GOGameObj* o = GOGameObjMgrBC::sHandles.Get(r.sb.Handle(wide));
        ASSERT_NE(o, nullptr);
        // The request carries the priority the camera was registered with, 5, instead of the
        // initial 24.
        EXPECT_EQ(static_cast<Camera3rd*>(o->GetLogicInstance()->GetLogicObj())->GetFovPriority(), 5u);
        RegisterCamData u;
        // The same camera, priority and remaining values as in the registration, so that the
        // manager can match the two.
        u.Set(r.sb.Handle(wide), 5, 0, 1, 0.0f, 0, 0.0f, 0, 0);
        r.sb.Send(r.manager, kMsg_UnregisterCamera, Bytes(u));
        r.sb.Step();
        r.sb.Step();
        EXPECT_EQ(posted("kMsg_ClearCamProperty"), 1u) << r.sb.TraceText();
        (void)props;
    });
}

// The hero turns from the floor onto a wall (kind 0 to 1 with presets, looking down the wall):
// the camera realigns its heading with the hero's and gives the crawl input back once.
TEST(Camera3rdCrawlProtoSandbox, RealignmentReleasesTheCrawlInputOnce) {
    InChild("cam3proto", [](const std::string& dir) {
        Rig r(dir, HeroCamBlock({{208, 80.0f}, {212, -80.0f}}), "Camera3rdCrawlProto", "CrawlProtoCam");
        auto* cam = r.Cam<Camera3rdCrawlProto>();
        ASSERT_NE(cam, nullptr);
        EXPECT_NE(cam->GetProtoFlags() & Camera3rdCrawlProto::kFlagYawLimits, 0);
        // On the wall, facing down it, turned 1.2 rad from the camera's heading.
        const BXVector3 up(0.0f, 0.0f, -1.0f), front(std::sin(1.2f) * 0.6f, -0.8f, 0.0f);
        const BXVector3 p = r.heroPos;
        BXVector3 f = front;
        // The front vector is about 0.98 long as written, so it is scaled to unit length before it
        // goes into the pose. It has no z part and is therefore at a right angle to up.
        f *= 1.0f / f.Length();
        // The pose is set directly because Place would stand the hero upright again. For the same
        // reason the frames below use Step and not Walk.
        gpAPIGameObj->SetPos(r.sb.Handle(r.hero), nullptr, &up, &f, &p);
        std::vector<uint8_t> info(sizeof(BXVector3) + 2, 0);
        const BXVector3 normal(0.0f, 0.0f, -1.0f);
        std::memcpy(info.data(), &normal, sizeof normal);
        info[sizeof normal] = 1;      // wall kind 1
        info[sizeof normal + 1] = 3;  // turn state reset, wall-kind presets
        r.sb.Send(r.cam, kMsg_CrawlWallInfo, info);
        // Read straight after the message with no frame between: the realignment has been asked
        // for but has not begun to turn the camera.
        EXPECT_NE(cam->GetProtoFlags() & Camera3rdCrawlProto::kFlagRealign, 0);
        EXPECT_EQ(cam->GetProtoFlags() & Camera3rdCrawlProto::kFlagYawLimits, 0);  // kind 1: no yaw limits
        // 0.5235988 rad is 30°, the preset of this wall kind, which replaces the limit from the
        // block.
        EXPECT_NEAR(cam->GetPitchMaxTarget(), 0.5235988f, 1e-6f);
        for (int i = 0; i < 90; ++i) r.sb.Step(1.0f / 30.0f);
        EXPECT_EQ(cam->GetProtoFlags() & Camera3rdCrawlProto::kFlagRealign, 0);
        // Counted over all 90 frames, so a release repeated after the realignment would show up
        // here.
        EXPECT_EQ(r.Count("kMsg_ReleaseCrawlInput"), 1u) << r.sb.TraceText();
    });
}

TEST(Camera3rdCrawlProtoSandbox, PitchLimitsAndIdleMessages) {
    InChild("cam3protolimits", [](const std::string& dir) {
        Rig r(dir, HeroCamBlock({{208, 80.0f}, {212, -80.0f}}), "Camera3rdCrawlProto", "CrawlProtoCam");
        auto* cam = r.Cam<Camera3rdCrawlProto>();
        ASSERT_NE(cam, nullptr);
        struct Case {
            const char* name;
            bool hasMax, hasMin;
            float maxTarget, minTarget;
            bool set;
        };
        // A side that is not given falls back by itself, with the sign opposite to the block's 60
        // and -60: the maximum target becomes -60° and the minimum target +60°. The last case also
        // shows that a message with neither side clears the flag set by the cases before it, so it
        // has to come last.
        const Case cases[] = {{"both given", true, true, 0.2f, -0.4f, true},
                              {"maximum only", true, false, 0.2f, 60.0f * 0.017453292f, true},
                              {"neither: the block's (negated)", false, false, -60.0f * 0.017453292f, 60.0f * 0.017453292f, false}};
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            // Two floats, maximum then minimum, and a byte for each that says whether it counts.
            // Both floats are filled in all cases, so it is the byte that decides.
            std::vector<uint8_t> m(10, 0);
            const float mx = 0.2f, mn = -0.4f;
            std::memcpy(m.data(), &mx, 4);
            std::memcpy(m.data() + 4, &mn, 4);
            m[8] = c.hasMax ? 1 : 0;
            m[9] = c.hasMin ? 1 : 0;
            r.sb.Send(r.cam, kMsg_CrawlPitchLimits, m);
            EXPECT_NEAR(cam->GetPitchMaxTarget(), c.maxTarget, 1e-5f);
            EXPECT_NEAR(cam->GetPitchMinTarget(), c.minTarget, 1e-5f);
            EXPECT_EQ((cam->GetProtoFlags() & Camera3rdCrawlProto::kFlagPitchLimitsSet) != 0, c.set);
        }
        std::vector<uint8_t> idle(16, 0);
        idle[0] = 1;
        r.sb.Send(r.cam, kMsg_CrawlCamIdle, idle);
        EXPECT_NE(cam->GetProtoFlags() & Camera3rdCrawlProto::kFlagTurnChecksOff, 0);
        idle[0] = 0;
        r.sb.Send(r.cam, kMsg_CrawlCamIdle, idle);
        EXPECT_EQ(cam->GetProtoFlags() & Camera3rdCrawlProto::kFlagTurnChecksOff, 0);
    });
}

TEST(SimpleCamerasSandbox, EndCutsceneReleasesOnAStickAboveOneMillionth) {
    struct Case {
        const char* name;
        float stick;
        bool released;
    };
    // The first value lies on the threshold, the second well above it: the stick has to exceed one
    // millionth, not just reach it.
    const Case cases[] = {{"1e-6 keeps the camera", 1e-6f, false}, {"0.01 releases it", 0.01f, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InChild("endcut", [&c](const std::string& dir) {
            Rig r(dir, {}, "CameraEndCutscene", "EndCutsceneCam", 21);
            const uint32_t cam = r.sb.Handle(r.cam);
            // The camera must be the current one to begin with, or the comparison after the frames
            // would report a release that never took place.
            ASSERT_EQ(r.Current(), cam) << r.sb.TraceText();
            r.sb.World().SetInput(38, c.stick);
            for (int i = 0; i < 5; ++i) r.Walk(BXVector3());
            EXPECT_EQ(r.Current() != cam, c.released) << r.sb.TraceText();
            EXPECT_EQ(r.Count("EndCutsceneCam released"), c.released ? 1u : 0u);
        });
    }
}

TEST(SimpleCamerasSandbox, EndCutsceneIgnoresActingWhileBlendingOut) {
    InChild("endcutout", [](const std::string& dir) {
        Rig r(dir, {}, "CameraEndCutscene", "EndCutsceneCam", 21);
        const uint32_t cam = r.sb.Handle(r.cam);
        ASSERT_EQ(r.Current(), cam);
        r.sb.Send(r.cam, kMsg_UnregisterWhenActing);
        EXPECT_EQ(r.Count("EndCutsceneCam released"), 1u);
        // Outgoing now: neither the hero acting nor the stick unregisters it again.
        r.sb.Send(r.cam, kMsg_CameraUpdateOut, Bytes(0.0f));
        r.sb.Send(r.cam, kMsg_UnregisterWhenActing);
        r.sb.World().SetInput(37, 1.0f);
        r.Walk(BXVector3());
        // The count is still the one from the first message, so neither the second message nor the
        // stick has released the camera again.
        EXPECT_EQ(r.Count("EndCutsceneCam released"), 1u) << r.sb.TraceText();
    });
}

TEST(SimpleCamerasSandbox, FollowBoneWithoutObjectWaitsForItsTarget) {
    InChild("followbone", [](const std::string& dir) {
        // Neither the block nor the manager gives the camera an object here: both words are
        // 0xFFFFFFFF and the focus is left out.
        Rig r(dir, camtest::Params({}, {{80, 0xFFFFFFFFu}, {84, 0xFFFFFFFFu}}, 92), "CameraFollowBone", "BoneCam", 5, false);
        auto* c = r.Cam<CameraFollowBone>();
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(c->GetAnchor(), kInvalidGameObjHandle);
        const View before = r.GetView();
        // The hero moves away and the camera must not go with it, although this is the object it
        // gets as its target later.
        r.Place(BXVector3(3.0f, 0.0f, 5.0f), 0.0f);
        r.Walk(BXVector3());
        EXPECT_NEAR((r.GetView().pos - before.pos).Length(), 0.0f, 1e-4f) << "keeps its pose";
        // The payload is the object's handle and a second word; with 255 there the camera is
        // expected at the object's origin.
        const uint32_t target[2] = {r.sb.Handle(r.hero), 255};
        r.sb.Send(r.cam, kMsg_SetFocusTarget, Bytes(target));
        EXPECT_EQ(c->GetAnchor(), r.sb.Handle(r.hero));
        r.Walk(BXVector3());
        EXPECT_NEAR((r.GetView().pos - r.heroPos).Length(), 0.0f, 1e-3f) << "at the target's origin";
    });
}

TEST(SimpleCamerasSandbox, PictureInPictureYawOffsetByAspect) {
    InChild("pip", [](const std::string& dir) {
        Rig r(dir, camtest::Params({{204, 0.3f}, {208, 0.1f}, {212, 0.2f}}, {}, 216), "CameraPiPFocus", "PiPCam", 5);
        auto* c = r.Cam<CameraPiPFocus>();
        ASSERT_NE(c, nullptr);
        // 1.7777778 is 16:9 and takes the value at offset 204; 1.6 is 16:10 and takes the one at
        // 212.
        EXPECT_FLOAT_EQ(c->YawOffsetFor(1.7777778f), 0.3f);
        EXPECT_FLOAT_EQ(c->YawOffsetFor(1.6f), 0.2f);
        EXPECT_FLOAT_EQ(c->YawOffsetFor(1.3333334f), 0.3f) << "other screens take the wide offset";
        EXPECT_FLOAT_EQ(c->YawOffsetFor(-1.0f), 0.3f) << "no render camera";
    });
}

TEST(SimpleCamerasSandbox, FirstPersonAtThePlayer) {
    InChild("cam1st", [](const std::string& dir) {
        Rig r(dir, {}, "Camera1st", "EyeCam", 5);
        r.Place(BXVector3(1.0f, 2.0f, 3.0f), 0.5f);
        r.sb.Step();
        const View v = r.GetView();
        // The camera sits exactly at the hero's position with no eye height added, and its at
        // vector follows the hero's yaw of 0.5.
        EXPECT_NEAR((v.pos - r.heroPos).Length(), 0.0f, 1e-4f) << r.sb.TraceText();
        EXPECT_NEAR(v.at.x, std::sin(0.5f), 1e-4f);
    });
}

TEST(SimpleCamerasSandbox, ShoulderIgnoresTheStickForItsPose) {
    InChild("shoulder", [](const std::string& dir) {
        Rig r(dir, HeroCamBlock(), "CameraShoulder", "ShoulderCam", 5);
        for (int i = 0; i < 10; ++i) r.Walk(BXVector3());
        const View before = r.GetView();
        const float yaw = r.Cam()->GetYaw();
        r.sb.World().SetInput(37, 1.0f);
        for (int i = 0; i < 10; ++i) r.Walk(BXVector3());
        // Ten frames at 120° a second are 40°, about 0.70 rad, so 0.5 leaves a margin.
        EXPECT_GT(std::fabs(r.Cam()->GetYaw() - yaw), 0.5f) << "the angles turn";
        EXPECT_NEAR((r.GetView().pos - before.pos).Length(), 0.0f, 1e-3f) << "the pose does not";
        EXPECT_GT(r.GetView().at.z, 0.9f);
    });
}

TEST(Camera3rdSandbox, BlendLockVersusCancel) {
    for (const uint32_t flags : {0x14u, 0x4u}) {
        SCOPED_TRACE(flags == 0x14u ? "0x10 locks the stick" : "the stick cancels the blend");
        InChild("cam3lock", [flags](const std::string& dir) {
            Rig r(dir, HeroCamBlock());
            r.Walk(BXVector3());
            // The wanted direction is +x, a quarter turn from the hero's heading, so the blend is
            // still on its way during the two frames below.
            r.Cam()->SetWantedAt(BXVector3(1.0f, 0.0f, 0.0f), flags, 0.5f, 1.0f);
            ASSERT_TRUE(r.Cam()->IsBlending());
            r.sb.World().SetInput(37, 1.0f);
            r.Walk(BXVector3());
            r.Walk(BXVector3());
            EXPECT_EQ(r.Cam()->IsBlending(), flags == 0x14u);
        });
    }
}

TEST(Camera3rdSandbox, TrackingStopsOnlyWithBothAxesDeflected) {
    struct Case {
        const char* name;
        float x, y;
        bool stops;
    };
    const Case cases[] = {{"one axis", 1.0f, 0.0f, false}, {"both axes", 1.0f, 1.0f, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InChild("cam3track", [&c](const std::string& dir) {
            Rig r(dir, HeroCamBlock());
            const sandbox::Obj target = r.sb.SpawnHelper("Target");
            r.Walk(BXVector3());
            const BXVector3 up(0, 1, 0), front(0, 0, 1), p(6.0f, 0.0f, 6.0f);
            gpAPIGameObj->SetPos(r.sb.Handle(target), nullptr, &up, &front, &p);
            // Packed by hand: four floats from byte 8, the handle at 24 and a single byte at 28,
            // 29 bytes in all. A plain struct with these fields would normally be padded to 32.
            uint8_t payload[29] = {};
            const float fields[4] = {-1.0f, 0.0f, 1.0f, 0.0f};  // keep pitch, no yaw offset, blend, no time limit
            std::memcpy(payload + 8, fields, sizeof fields);
            const uint32_t h = r.sb.Handle(target);
            std::memcpy(payload + 24, &h, 4);
            payload[28] = 1;
            r.sb.Send(r.cam, kMsg_CameraTrackObject, std::vector<uint8_t>(payload, payload + sizeof payload));
            EXPECT_EQ(r.Cam()->GetTracking().hObject, h);
            r.sb.World().SetInput(37, c.x);
            r.sb.World().SetInput(38, c.y);
            r.Walk(BXVector3());
            r.Walk(BXVector3());
            // A time left of FLT_MAX is the sign of stopped tracking here. It is read after two
            // frames of the stick, one of them with the input already known.
            EXPECT_EQ(r.Cam()->GetTracking().fTimeLeft == FLT_MAX, c.stops);
        });
    }
}

TEST(Camera3rdSandbox, ShoulderSideFollowsThePreviousView) {
    for (const float x : {4.0f, -4.0f}) {
        SCOPED_TRACE(x > 0.0f ? "view on +x" : "view on -x");
        InChild("cam3side", [x](const std::string& dir) {
            // Built without Rig because another camera has to supply the view before the one under
            // test is registered.
            sandbox::LogicSandbox sb(dir);
            const sandbox::Obj manager = sb.Spawn("CameraManagerVK3380", {}, {.package = 2, .name = "Manager"});
            const sandbox::Obj hero = sb.SpawnHelper("Hero");
            const sandbox::Obj first = sb.Spawn("BaseCameraControllerVK3380", {}, {.package = 2, .name = "First"});
            const sandbox::Obj cam = sb.Spawn("Camera3rd", HeroCamBlock({}, {{144, 1}}), {.package = 2, .name = "DemoHeroCam"});
            sb.Step();
            const BXVector3 up(0, 1, 0), front(0, 0, 1), zero(0, 0, 0), side(x, 2.0f, -3.0f);
            gpAPIGameObj->SetPos(sb.Handle(hero), nullptr, &up, &front, &zero);
            gpAPIGameObj->SetPos(sb.Handle(first), nullptr, &up, &front, &side);
            const uint32_t h = sb.Handle(hero);
            sb.Send(manager, kMsg_CameraSetFocusObject, Bytes(h));
            // In this order, with two frames after each, the manager's view comes from the first
            // camera at x = 4 or -4 when the second one takes over.
            for (const auto& [o, priority] : {std::pair{first, 1u}, std::pair{cam, 2u}}) {
                uint32_t universe = 0;
                sb.Send(o, kMsg_CameraSetUniverse, Bytes(universe));
                RegisterCamData d;
                d.Set(sb.Handle(o), priority, 0, 1, 0.0f, 0, 0.0f, 0, 0);
                sb.Send(manager, kMsg_RegisterCamera, Bytes(d));
                sb.Step();
                sb.Step();
            }
            GOGameObj* obj = GOGameObjMgrBC::sHandles.Get(sb.Handle(cam));
            ASSERT_NE(obj, nullptr);
            const auto* c = static_cast<Camera3rd*>(obj->GetLogicInstance()->GetLogicObj());
            BXVector3 heroSide;
            gpAPIGameObj->GetPos(h, nullptr, &heroSide, nullptr, nullptr, nullptr);
            // Offset times heroSide.x gives the shoulder's direction along the world's x axis, and
            // multiplying by x makes it positive when both are on the same side. This holds
            // whichever way the hero's side vector points.
            EXPECT_GT(c->GetSideOffset() * heroSide.x * x, 0.0f) << "the shoulder on the view's side";
        });
    }
}

TEST(Camera3rdSandbox, BadBlocksAndAStillFrame) {
    InChild("cam3bad", [](const std::string& dir) {
        const float nan = std::nanf("");
        // The two bad values take the place of the distance at 80 and the resting pitch at 92.
        // Each has to be refused by itself, leaving the constructor's 0.
        Rig r(dir, HeroCamBlock({{80, nan}, {92, INFINITY}}));
        EXPECT_FLOAT_EQ(r.Cam()->GetWantedDistance(), 0.0f) << "the constructor's distance";
        EXPECT_FLOAT_EQ(r.Cam()->GetRestingPitch(), 0.0f);
        EXPECT_GE(r.Count("DemoHeroCam refuses a non-finite parameter"), 2u);
        const uint8_t on = 1;
        r.sb.Send(r.cam, kMsg_CameraKinematicAnchor, Bytes(on));
        // With dt = 0 the hero does not move and a velocity found by dividing by the frame time
        // would be 0 / 0.
        r.Walk(BXVector3(0.0f, 0.0f, 4.0f), 0.0f);
        const BXVector3 v = r.Cam()->GetAnchorVelocity();
        EXPECT_TRUE(std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z));
        EXPECT_FLOAT_EQ(v.SquaredLength(), 0.0f) << "a frame of no time has no velocity";
        // Normal frames follow, because a NaN taken into the camera's state would carry on and
        // appear in the view.
        for (int i = 0; i < 5; ++i) r.Walk(BXVector3(0.0f, 0.0f, 4.0f));
        const View view = r.GetView();
        EXPECT_TRUE(std::isfinite(view.pos.x) && std::isfinite(view.pos.y) && std::isfinite(view.pos.z));
    });
}

TEST(Camera3rdSandbox, ShortBlockTakesTheDefaults) {
    InChild("cam3short", [](const std::string& dir) {
        // The block ends at byte 84, right after the float at 80, so the distance is the last
        // value it can supply and all later ones are defaults.
        Rig r(dir, camtest::Params({{80, 3.0f}}, {}, 84));
        EXPECT_FLOAT_EQ(r.Cam()->GetWantedDistance(), 3.0f);
        EXPECT_FLOAT_EQ(r.Cam()->GetMinPitch(), 0.0f);
        EXPECT_EQ(r.Cam()->GetOptions(), 0u);
        for (int i = 0; i < 5; ++i) r.Walk(BXVector3(0.0f, 0.0f, 4.0f));
        EXPECT_TRUE(std::isfinite(r.GetView().pos.z));
    });
}

TEST(Camera3rdCombatSandbox, ZoomsWithTheOpponentsDistance) {
    struct Case {
        const char* name;
        float dummyZ;  // -1: no dummy
        float settles;
    };
    // The zoom goes from 4.5 at 2 m to 7 at 8 m. At 5 m it is 4.5 + 3 / 6 * 2.5 = 5.75. At 2.5 m
    // it would be about 4.71, a change of 0.21, which is too small to be applied.
    const Case cases[] = {{"no opponent", -1.0f, 4.5f}, {"an opponent at 2 m keeps the rest distance", 2.0f, 4.5f},
                          {"an opponent at 8 m: the combat distance", 8.0f, 7.0f}, {"half way", 5.0f, 5.75f},
                          {"a change of 0.5 or less is not applied", 2.5f, 4.5f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InChild("combat", [&c](const std::string& dir) {
            // The ends of the range are given as 8 and 2 here and as 2 and 8 in RangeRows; both
            // expect the same zooms, so their order must not matter.
            const std::vector<uint8_t> block =
                HeroCamBlock({{204, 3.0f}, {208, 7.0f}, {248, 8.0f}, {252, 2.0f}}, {{216, 0}, {220, 1}});
            Rig r(dir, block, "Camera3rdCombat", "CombatCam", 2, true, "SandboxFighter");
            if (c.dummyZ >= 0.0f) {
                const sandbox::Obj dummy = r.sb.SpawnHelper("Dummy");
                const BXVector3 up(0, 1, 0), front(0, 0, 1), p(0.0f, 0.0f, c.dummyZ);
                r.sb.Step();
                gpAPIGameObj->SetPos(r.sb.Handle(dummy), nullptr, &up, &front, &p);
            }
            // A standing hero stays at the origin, so dummyZ is the opponent's distance. The 60
            // frames give the zoom 2 s to settle.
            for (int i = 0; i < 60; ++i) r.Walk(BXVector3());
            auto* cam = r.Cam<Camera3rdCombat>();
            ASSERT_NE(cam, nullptr);
            EXPECT_EQ(cam->IsDetected(), c.dummyZ >= 0.0f) << r.sb.TraceText();
            EXPECT_NEAR(r.AxisDistance(), c.settles, 0.05f);
        });
    }
}

TEST(Camera3rdCombatSandbox, RangeRows) {
    InChild("combatrange", [](const std::string& dir) {
        Rig r(dir, HeroCamBlock({{204, 3.0f}, {208, 7.0f}, {248, 2.0f}, {252, 8.0f}}), "Camera3rdCombat", "CombatCam", 2);
        auto* c = r.Cam<Camera3rdCombat>();
        ASSERT_NE(c, nullptr);
        EXPECT_FLOAT_EQ(c->ZoomFor(2.0f), 4.5f) << "minimum: the rest distance";
        EXPECT_FLOAT_EQ(c->ZoomFor(8.0f), 7.0f) << "maximum: the combat distance";
        // Below the range the zoom is held at the rest distance; carrying the slope on would give
        // 4.5 - 2 / 6 * 2.5, about 3.67.
        EXPECT_FLOAT_EQ(c->ZoomFor(0.0f), 4.5f) << "dx = 0";
        EXPECT_FLOAT_EQ(c->ZoomFor(5.0f), 5.75f);
    });
    InChild("combatrange0", [](const std::string& dir) {
        Rig r(dir, HeroCamBlock({{204, 3.0f}, {208, 7.0f}, {248, 5.0f}, {252, 5.0f}}), "Camera3rdCombat", "CombatCam", 2);
        auto* c = r.Cam<Camera3rdCombat>();
        // Both ends are 5, so the range turns into a step: 5 and above gives 7, anything below
        // gives 4.5.
        EXPECT_FLOAT_EQ(c->ZoomFor(5.0f), 7.0f) << "a range of no width: the combat distance, no division";
        EXPECT_FLOAT_EQ(c->ZoomFor(4.9f), 4.5f);
    });
}

TEST(Camera3rdCrawlPlain, LookingIntoTheWall) {
    struct Case {
        const char* name;
        float distance, atDotUp, e;
    };
    // Looking straight along the up vector gives -0.5 for a distance of 4.5 as well as 0.2, so the
    // end point does not depend on the distance. A negative result puts the camera past the point
    // of interest.
    const Case cases[] = {
        {"along the wall: the whole distance", 4.5f, 0.0f, 4.5f},
        {"straight along the smoothed up: 0.5 beyond the point of interest", 4.5f, 1.0f, -0.5f},
        {"a short distance straight in", 0.2f, 1.0f, -0.5f},
        {"away from the wall: never beyond the distance", 4.5f, -1.0f, 4.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FLOAT_EQ(Camera3rdCrawl::ViewAxisDistance(c.distance, c.atDotUp, 0.5f, 1.5f), c.e);
    }
    // A zero vector has no direction to normalise, so +z is returned in place of a division by
    // zero.
    EXPECT_EQ(Camera3rdCrawl::NormalOrForward(BXVector3()), BXVector3(0.0f, 0.0f, 1.0f)) << "a zero axis";
    EXPECT_NEAR(Camera3rdCrawl::NormalOrForward(BXVector3(0.0f, 3.0f, 0.0f)).y, 1.0f, 1e-6f);
}

TEST(Camera3rdCrawlSandbox, FollowsAHeroOnAWall) {
    InChild("crawl", [](const std::string& dir) {
        Rig r(dir, HeroCamBlock(), "Camera3rdCrawl", "CrawlCam", 2);
        // The hero on a wall whose normal is -z (the hero's up), climbing +y.
        const BXVector3 up(0, 0, -1), front(0, 1, 0), p(0, 2, 0);
        // heroPos is not changed by this and stays at the origin, so AxisDistance would measure
        // from the wrong place here. Walk is avoided too, as it would stand the hero upright.
        gpAPIGameObj->SetPos(r.sb.Handle(r.hero), nullptr, &up, &front, &p);
        for (int i = 0; i < 60; ++i) r.sb.Step();
        auto* c = r.Cam<Camera3rdCrawl>();
        ASSERT_NE(c, nullptr);
        // The up vector is smoothed, so it needs the frames above to turn from the floor's +y to
        // the wall's -z.
        EXPECT_NEAR(c->GetSmoothedUp().z, -1.0f, 0.05f) << "the smoothed up follows the wall";
        const View v = r.GetView();
        EXPECT_TRUE(std::isfinite(v.pos.x) && std::isfinite(v.pos.y) && std::isfinite(v.pos.z));
        // The wall's normal is -z, so the open side is where z is negative.
        EXPECT_LT(v.pos.z, 0.0f) << "on the open side of the wall";
    });
}
