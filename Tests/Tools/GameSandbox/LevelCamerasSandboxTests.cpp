// The level cameras in the logic sandbox: the arc move helper, the collision prediction helper's
// safe-distance ratio, the rotation helper's reset bearing with a vertical anchor, the focus
// camera (settings by distance, pitch limits, the target over the pivot, the stick's hand-over
// timer, an empty table), the rail camera (one hand-over, its straight blend) and the fixed camera (still, turning in place, following with collision, no
// field of view). Universe 0's camera manager and a stand-in hero. (The rail's ride beside the
// walking hero is checked in the game's level-camera run, where its spline is level data.)
#include <gtest/gtest.h>

#include <array>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "BaseUtils/BUCrc.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLLogicInstance.h"
#include "Engine/GameLogic/GLLogicMgrBC.h"
#include "Engine/GameObj/GOGameObj.h"
#include "Engine/GameObj/GOGameObjMgrBC.h"
#include "GameAssets/GameLogic/Common/Camera/CameraChase.h"
#include "GameAssets/GameLogic/Common/Camera/CameraDuoFocus.h"
#include "GameAssets/GameLogic/Common/Camera/CameraFix.h"
#include "GameAssets/GameLogic/Common/Camera/CameraFocusAdvance.h"
#include "GameAssets/GameLogic/Common/Camera/CameraFocus.h"
#include "GameAssets/GameLogic/Common/Camera/CameraRail.h"
#include "GameAssets/GameLogic/Common/Camera/CameraSpline.h"
#include "GameAssets/GameLogic/Common/Camera/CameraSplineCrawl.h"
#include "GameAssets/GameLogic/Common/Helper/CameraCollisionPredictionHelper.h"
#include "GameAssets/GameLogic/Common/Helper/CameraMoveHelper.h"
#include "GameAssets/GameLogic/Common/Helper/CameraRotationHelper.h"
#include "GameAssets/GameLogic/Common/Manager/UniverseManager.h"
#include "GameAssets/GameLogic/Common/PC/PlayerData.h"
#include "GameAssets/GameLogic/Main/Camera/CameraManager.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "Support/ChildProcess.h"
#include "Support/TestTempDir.h"
#include "Tests/Tools/GameSandbox/CameraHeroForTest.h"
#include "Tests/Tools/GameSandbox/CameraTestParams.h"
#include "Tools/Lib/GameSandbox/CameraKeyData.h"
#include "Tools/Lib/GameSandbox/LogicSandbox.h"

namespace levelcamtest {

// Builds level cameras from hand-written parameter blocks and checks where they stand and look,
// what they log and when they hand over. The block builders write values at fixed byte positions,
// so the cameras' own reading code is exercised too. LevelRig supplies the manager, a hero and the
// camera under test; a test registers the camera, moves things, steps frames, then reads the pose
// or the trace. Functions that need no engine, such as key checks and lag steps, are called
// directly. Blocks hold angles in degrees while cameras report radians, which this factor bridges.
constexpr float kDeg = 0.017453292f;
constexpr float kDt = 1.0f / 30.0f;
// Fills the blocks' name fields when no object is named. It is also the default for delegates and
// targets, and sending it as a spline clears the crawl camera's spline.
constexpr uint32_t kNone = 0xFFFFFFFFu;

// Copies the record's raw memory, padding included, so it suits plain structs and numbers. A
// pointer inside the record is copied as a pointer, and what it points at must outlive the send.
template <class T>
std::vector<uint8_t> Bytes(const T& record) {
    std::vector<uint8_t> b(sizeof record);
    std::memcpy(b.data(), &record, sizeof record);
    return b;
}

// The rig sets static state, such as the controlled universe and the registered hero. Running in a
// child process keeps that from reaching the next test, and the temporary directory lives until
// the body has returned.
void InChild(const char* tag, const std::function<void(const std::string&)>& body) {
    test::RunInChildProcess([&] {
        testsupport::TestTempDir dir(tag);
        body(dir.Path());
    });
}

// A focus block: a fixed target point, up (0, 1, 0), pitch limits, a hand-over to `delegate`
// (threshold 0.5, 2 s) and the entries {key, distance, fov} (camera offset 0, target offset 0,
// look speed 120, limits 20 and 10).
std::vector<uint8_t> FocusBlock(const BXVector3& target, const std::vector<std::array<float, 3>>& entries, float minPitch = -60.0f,
                                float maxPitch = 60.0f, uint32_t delegate = kNone) {
    std::vector<std::pair<uint32_t, float>> f = {{12, 0.5f}, {20, 1.0f}, {84, target.x}, {88, target.y}, {92, target.z},
                                                 {108, 1.0f}, {120, minPitch}, {124, maxPitch}, {136, 2.0f}, {140, 0.5f}};
    std::vector<std::pair<uint32_t, uint32_t>> w = {{28, kNone}, {32, kNone}, {80, kNone}, {116, kNone}, {132, delegate},
                                                    {144, 1}, {152, kNone}, {184, kNone}};
    // The array header packs the entry count in its high half and a relative offset in its low
    // half. The offset counts from the header: 96 + 100 = 196, where the first entry starts. With
    // no entries the count is 0 and the offset stays the same.
    w.push_back({96, (uint32_t(entries.size()) << 16) | 100u});
    for (size_t i = 0; i < entries.size(); ++i) {
        // Entries are 60 bytes apart: entry 1 starts at 256, with its key at 292, its camera
        // distance at 296 and its field of view at 312. The word 0xAB00 + i marks which entry a
        // result was copied from.
        const uint32_t e = 196 + 60 * uint32_t(i);
        w.push_back({e, 60});
        w.push_back({e + 4, 0xAB00u + uint32_t(i)});
        f.push_back({e + 36, entries[i][0]});
        f.push_back({e + 40, entries[i][1]});
        f.push_back({e + 44, 120.0f});
        f.push_back({e + 48, 20.0f});
        f.push_back({e + 52, 10.0f});
        f.push_back({e + 56, entries[i][2]});
    }
    w.push_back({196 + 60 * uint32_t(entries.size()), 0});
    return camtest::Params(f, w, 264);
}

// A rail block: the rail "Rail", up (0, 1, 0), the distance behind, look offset (0, 1, 2), the
// maximum distance, collision, the hand-over threshold and delegate.
std::vector<uint8_t> RailBlock(float behind, float maxDistance, bool noCollision, float threshold = 0.0f, uint32_t delegate = kNone) {
    // The rail is referred to by the CRC of its name. The tests below spawn nothing called Rail,
    // so they cover the hand-over and the blend, which do not depend on the rail's course.
    return camtest::Params({{12, 0.5f}, {20, 1.0f}, {92, 1.0f}, {100, behind}, {108, 1.0f}, {112, 2.0f}, {116, maxDistance},
                            {124, threshold}, {128, 2.0f}},
                           {{24, 1}, {28, kNone}, {32, kNone}, {80, kNone}, {84, BUCRCGenerate("Rail")},
                            {120, noCollision ? 1u : 0u}, {132, delegate}},
                           140);
}

// A fixed camera's block: mode, up (0, 1, 0), the hero as target with an offset, own pose, fov.
std::vector<uint8_t> FixBlock(uint32_t mode, const BXVector3& offset, float fovDegrees = 0.0f, uint32_t target = kNone) {
    // With the target left at kNone the camera uses the hero; any other value is the name CRC of
    // an object it has to find. The offset is added to that target. A field of view of 0 means
    // that the camera asks for none.
    return camtest::Params({{12, 0.5f}, {20, 1.0f}, {88, 1.0f}, {100, offset.x}, {104, offset.y}, {108, offset.z}, {124, fovDegrees},
                            {128, 0.3f}},
                           {{24, 1}, {28, kNone}, {32, kNone}, {80, mode}, {96, target}, {112, kNone}, {116, 1}}, 132);
}

struct View {
    BXVector3 side, up, at, pos;
};

struct LevelRig {
    sandbox::LogicSandbox sb;
    sandbox::Obj manager, hero, cam, other;
    BXVector3 heroPos{0.0f, 0.0f, 0.0f};

    // Sets up everything short of registration, so that a test can still place objects or load
    // keys before the camera becomes active. The names are made known to the log before the spawns
    // because the tests search the trace for them.
    LevelRig(const std::string& dir, const char* className, const std::vector<uint8_t>& block, const char* name,
             const char* otherClass = nullptr, const std::vector<uint8_t>& otherBlock = {}, const char* otherName = nullptr)
        : sb(dir) {
        camlog::AddKnownName(name);
        manager = sb.Spawn("CameraManagerVK3380", {}, {.package = 2, .name = "Manager"});
        camtest::AddCameraHeroForTest();
        hero = sb.Spawn(camtest::kCameraHeroClass, {}, {.package = 2, .name = "Hero"});
        cam = sb.Spawn(className, block, {.package = 2, .name = name});
        if (otherClass != nullptr) {
            camlog::AddKnownName(otherName);
            other = sb.Spawn(otherClass, otherBlock, {.package = 2, .name = otherName});
        }
        // One frame runs before handles are used. The hero must then be registered for universe 0
        // and the cameras told their universe before the manager is given the hero as focus
        // object.
        sb.Step();
        UniverseManager::smuiControlledUniverse = 0;
        PlayerData::RegisterHero(sb.Handle(hero), 0);
        uint32_t universe = 0;
        sb.Send(cam, kMsg_CameraSetUniverse, Bytes(universe));
        if (other.Valid()) sb.Send(other, kMsg_CameraSetUniverse, Bytes(universe));
        Place(heroPos, 0.0f);
        const uint32_t h = sb.Handle(hero);
        sb.Send(manager, kMsg_CameraSetFocusObject, Bytes(h));
    }
    // Registers through the manager's message and then steps a frame, so the camera has already
    // been updated once when this returns. Tests that compare poses take their starting values
    // after this call for that reason.
    void Register(uint32_t priority = 8, uint32_t layer = 2) {
        RegisterCamData d;
        d.Set(sb.Handle(cam), priority, layer, 1, 0.0f, 0, 0.0f, 0, 0);
        sb.Send(manager, kMsg_RegisterCamera, Bytes(d));
        sb.Step();
    }
    // Yaw 0 faces +Z and a yaw of pi/2 faces +X, since the front is (sin, 0, cos). heroPos is kept
    // beside the engine's own position, so the hero should be moved through here or the two will
    // disagree.
    void Place(const BXVector3& p, float yaw) {
        heroPos = p;
        const BXVector3 up(0, 1, 0), front(std::sin(yaw), 0.0f, std::cos(yaw));
        gpAPIGameObj->SetPos(sb.Handle(hero), nullptr, &up, &front, &p);
    }
    // The second argument is a forward direction, not a point to look at; CamAt reads back the
    // same kind of vector.
    void PlaceCam(const BXVector3& p, const BXVector3& at) {
        const BXVector3 up(0, 1, 0);
        gpAPIGameObj->SetPos(sb.Handle(cam), nullptr, &up, &at, &p);
    }
    BXVector3 CamPos() {
        BXVector3 p;
        gpAPIGameObj->GetPos(sb.Handle(cam), nullptr, nullptr, nullptr, nullptr, &p);
        return p;
    }
    BXVector3 CamAt() {
        BXVector3 a;
        gpAPIGameObj->GetPos(sb.Handle(cam), nullptr, nullptr, nullptr, &a, nullptr);
        return a;
    }
    // The cast is unchecked, so T has to be the class the rig was given. Null comes back when the
    // object or its logic no longer exists.
    template <class T>
    T* Cam() {
        GOGameObj* o = GOGameObjMgrBC::sHandles.Get(sb.Handle(cam));
        if (o == nullptr || o->GetLogicInstance() == nullptr) return nullptr;
        return static_cast<T*>(o->GetLogicInstance()->GetLogicObj());
    }
    size_t Count(const std::string& part) {
        size_t n = 0;
        for (const std::string& l : sb.Trace()) n += l.find(part) != std::string::npos ? 1 : 0;
        return n;
    }
};

float Angle(const BXVector3& a, const BXVector3& b) {
    // The star between two vectors is the dot product. Rounding can push the quotient slightly
    // beyond 1, where acos gives NaN, so it is clamped first. A vector of zero length gives 0/0,
    // and fmin then picks the 1, so the angle comes out as 0.
    const float c = (a * b) / (a.Length() * b.Length());
    return std::acos(std::fmax(-1.0f, std::fmin(1.0f, c)));
}

// ---- Helpers ------------------------------------------------------------------------------------

TEST(CameraMoveHelperSandbox, ArcLengths) {
    struct Row {
        const char* name;
        float a, r0, r1, length;
    };
    const Row rows[] = {{"a radian at radius 5", 1.0f, 5.0f, 5.0f, 5.0f},
                        {"no angle: the change of radius", 0.0f, 5.0f, 8.0f, 3.0f},
                        {"a negative angle counts by its size", -0.5f, 4.0f, 4.0f, 2.0f}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_NEAR(CameraMoveHelper::GetAngleLength(r.a, r.r0, r.r1), r.length, 1e-5f);
    }
    BXVector3 v(0.0f, 0.0f, 5.0f);
    // Converts in place: the vector holds an offset before the call and two angles with the length
    // in z after it. Here (0, 0, 5) becomes (0, pi/2, 5), so code that still needs the offset has
    // to keep a copy.
    CameraMoveHelper::ConvertOffsetToAngle(v);
    EXPECT_NEAR(v.x, 0.0f, 1e-6f);
    EXPECT_NEAR(v.y, 3.14159265f / 2.0f, 1e-6f);
    EXPECT_NEAR(v.z, 5.0f, 1e-6f);
}

TEST(CameraMoveHelperSandbox, ArcMoveKeepsTheRadiusAndSnapsNearTheEnd) {
    InChild("arcmove", [](const std::string& dir) {
        sandbox::LogicSandbox sb(dir);
        const sandbox::Obj camObj = sb.SpawnHelper("ArcCam");
        sb.Start();
        const uint32_t h = sb.Handle(camObj);
        const BXVector3 centre(1.0f, 2.0f, 3.0f), up(0, 1, 0), at(0, 0, 1);
        // Start and goal both lie 5 m from the centre and at its height, a quarter turn apart. A
        // straight move would cut inside the circle, so an unchanged radius on every frame shows
        // that the move follows the arc.
        BXVector3 start = centre + BXVector3(0.0f, 0.0f, 5.0f);
        gpAPIGameObj->SetPos(h, nullptr, &up, &at, &start);
        CameraMoveHelper m;
        m.SetMoveCenter(centre);
        m.SetWantedPos(centre + BXVector3(5.0f, 0.0f, 0.0f));
        for (int i = 0; i < 10; ++i) {
            m.UpdateMove(kDt, h);
            BXVector3 p;
            gpAPIGameObj->GetPos(h, nullptr, nullptr, nullptr, nullptr, &p);
            SCOPED_TRACE(i);
            EXPECT_NEAR((p - centre).Length(), 5.0f, 1e-4f) << "only the yaw changes: the radius stays";
            EXPECT_NEAR(p.y, centre.y, 1e-4f);
        }
        // Within 0.01 of the wanted position: placed on it.
        const BXVector3 wanted = start + BXVector3(0.004f, 0.0f, 0.005f);
        gpAPIGameObj->SetPos(h, nullptr, &up, &at, &start);
        m.SetWantedPos(wanted);
        // With no speed, ordinary movement cannot cover the remaining sqrt(0.004^2 + 0.005^2) =
        // 0.0064 m. Arriving exactly on the goal can then come from the snap alone, which is why
        // the comparison is exact.
        m.SetMoveSpeed(0.0f);
        m.UpdateMove(kDt, h);
        BXVector3 p;
        gpAPIGameObj->GetPos(h, nullptr, nullptr, nullptr, nullptr, &p);
        EXPECT_EQ(p, wanted);
    });
}

TEST(CameraCollisionPredictionSandbox, SafeDistanceRatio) {
    struct Row {
        const char* name;
        float maximum, safe, x, ratio;
    };
    // The ratio is (x - safe) / (maximum - safe): (4 - 3) / (5 - 3) = 0.5 and (6 - 3) / 2 = 1.5,
    // with 0 as the floor. When the maximum is not above the safe distance there is nothing to
    // divide by, so the answer is 1 from the maximum upward and 0 below it.
    const Row rows[] = {{"half way", 5.0f, 3.0f, 4.0f, 0.5f},   {"below safe", 5.0f, 3.0f, 2.0f, 0.0f},
                        {"beyond: no upper clamp", 5.0f, 3.0f, 6.0f, 1.5f}, {"degenerate, at the maximum", 3.0f, 3.0f, 3.0f, 1.0f},
                        {"degenerate, below it", 3.0f, 3.0f, 2.9f, 0.0f}, {"maximum below safe", 2.0f, 3.0f, 2.5f, 1.0f}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        LoosePositionHelper anchor;
        CameraRotationHelper rot(anchor);
        CameraDistanceSettings d;
        d.mDistance = DistanceHelper(r.maximum, 0.0f);
        d.mfSafeDistance = r.safe;
        CameraActivityData* activity = nullptr;
        CameraCollisionPredictionHelper p(rot, d, activity);
        EXPECT_NEAR(p.GetSafeDistanceRatio(r.x), r.ratio, 1e-6f);
        // No rotation step: no obstacle and no shortening.
        float distance = 4.0f;
        EXPECT_FALSE(p.RefreshObstacleDetection(distance));
        // The largest float stands for "no obstacle", so that any real distance compares as
        // nearer.
        EXPECT_EQ(p.GetObstacleDistance(), FLT_MAX);
    }
}

TEST(CameraRotationHelperSandbox, VerticalAnchorResetKeepsTheYaw) {
    InChild("rotvertical", [](const std::string& dir) {
        sandbox::LogicSandbox sb(dir);
        const sandbox::Obj anchorObj = sb.SpawnHelper("Anchor");
        sb.Start();
        const uint32_t h = sb.Handle(anchorObj);
        // The anchor's forward axis points straight up and so has no horizontal heading from which
        // a yaw could be taken. The yaw of 0.7 applied just below must then come back unchanged,
        // and the pitch must stay a finite number.
        const BXVector3 up(0, 0, -1), at(0, 1, 0), pos(0, 0, 0);
        gpAPIGameObj->SetPos(h, nullptr, &up, &at, &pos);
        LoosePositionHelper anchor;
        anchor.Init(h, 255, nullptr, Enums::kPositionOffset_Bone, nullptr);
        CameraRotationHelper rot(anchor);
        CameraRotationData& d = rot.State();
        d.fYawStep = 0.7f;
        rot.ApplyRotationAndOffsets(d);
        BXVector2 b;
        rot.GetResetBearing(b);
        EXPECT_NEAR(b.x, 0.7f, 1e-5f);
        EXPECT_TRUE(std::isfinite(b.y));
    });
}

// ---- Focus camera -------------------------------------------------------------------------------

TEST(CameraFocusSandbox, SettingsByDistance) {
    InChild("focusparams", [](const std::string& dir) {
        LevelRig r(dir, "CameraFocus", FocusBlock(BXVector3(0, 1, 10), {{4.0f, 5.0f, 50.0f}, {12.0f, 7.0f, 0.0f}}), "Focus");
        r.Register();
        CameraFocus* c = r.Cam<CameraFocus>();
        ASSERT_NE(c, nullptr);
        // The second entry has a field of view of 0, which the camera replaces by its default. The
        // expected values use this figure for that reason, and the blended row mixes 50 degrees
        // with it.
        const float def = c->GetDefaultFov();
        struct Row {
            const char* name;
            float distance, cameraDistance, fov;
            uint32_t header;
        };
        // Distance 8 lies (8 - 4) / (12 - 4) = 0.5 of the way between the keys, so the camera
        // distance is half-way from 5 to 7. Outside the keys, and on the last one, an entry is
        // taken whole without extrapolation.
        const Row rows[] = {{"below the first key: entry 0 whole", 2.0f, 5.0f, 50.0f * kDeg, 0xAB00u},
                            {"between: a blend, the header left", 8.0f, 6.0f, (50.0f * kDeg + def) / 2.0f, 0x1234u},
                            {"at the last key: the last entry", 12.0f, 7.0f, def, 0xAB01u},
                            {"beyond the last: the last entry whole", 30.0f, 7.0f, def, 0xAB01u}};
        for (const Row& row : rows) {
            SCOPED_TRACE(row.name);
            CameraFocus::SubParams out;
            // A marker that no entry carries. It survives when two entries are blended and is
            // overwritten when one entry is copied whole, which tells the two paths apart even
            // where the numbers would agree.
            out.auiHeader[1] = 0x1234u;
            ASSERT_TRUE(c->GetParamsByDistance(row.distance, out));
            EXPECT_NEAR(out.fCameraDistance, row.cameraDistance, 1e-5f);
            EXPECT_NEAR(out.fFieldOfView, row.fov, 1e-5f);
            EXPECT_EQ(out.auiHeader[1], row.header);
            EXPECT_NEAR(out.fLookSpeed, 120.0f * kDeg, 1e-5f);
            EXPECT_NEAR(out.fMaxYaw, 20.0f * kDeg, 1e-5f);
        }
    });
}

TEST(CameraFocusSandbox, PitchLimitAndTargetOverThePivot) {
    InChild("focuspitch", [](const std::string& dir) {
        // The target 20 m up, 2 m ahead: far beyond the 30-degree limit.
        LevelRig r(dir, "CameraFocus", FocusBlock(BXVector3(0, 20, 2), {{4.0f, 5.0f, 50.0f}}, -30.0f, 30.0f), "Focus");
        r.Register();
        CameraFocus* c = r.Cam<CameraFocus>();
        ASSERT_NE(c, nullptr);
        BXVector3 camPos, lookPos;
        CameraFocus::SubParams sub;
        c->ComputeCamInfo(camPos, lookPos, sub, 0.0f);
        const BXVector3 pivot(0.0f, 1.0f, 0.0f);
        // Seen from the pivot the target is 19 m up and 2 m ahead, about 84 degrees, so the pitch
        // is held at 30. The camera then stands 5 m behind along that direction: 2.5 m below the
        // pivot and about 4.33 m back.
        const BXVector3 v = pivot - camPos;  // the look direction times the distance
        EXPECT_NEAR(v.Length(), 5.0f, 1e-4f);
        EXPECT_NEAR(std::asin(v.y / v.Length()), 30.0f * kDeg, 1e-4f) << "on the limit, looking up";
        // A target passing over the pivot keeps the previous offset.
        BXVector3 t(0.0f, 1.0f, 3.0f);
        // This first call leaves an offset of 3 m ahead for the camera to remember. The next
        // target has no horizontal distance from the pivot and so no usable direction; the
        // remembered offset is put into the vector passed in, giving z = 3 and y = 1.
        c->CheatTargetPosition(t, pivot, 0.0f);
        BXVector3 over(0.0f, 4.0f, 0.0f);
        c->CheatTargetPosition(over, pivot, kDt);
        EXPECT_NEAR(over.z, 3.0f, 1e-5f);
        EXPECT_NEAR(over.y, 1.0f, 1e-5f);
    });
}

TEST(CameraFocusSandbox, StickHeldTwoTenthsInAllHandsOverOnce) {
    InChild("focushold", [](const std::string& dir) {
        const uint32_t delegate = BUCRCGenerate("Delegate");
        LevelRig r(dir, "CameraFocus", FocusBlock(BXVector3(0, 1, 10), {{4.0f, 5.0f, 50.0f}}, -60.0f, 60.0f, delegate), "Focus",
                   "CameraFix", FixBlock(0, BXVector3()), "Delegate");
        r.Register();
        CameraFocus* c = r.Cam<CameraFocus>();
        ASSERT_NE(c, nullptr);
        float stick = 0.0f;
        // Input 37 reads the local variable, captured by reference, so changing stick between
        // calls changes what the camera sees. Every other input reads 0 and cannot add to the hold
        // time.
        r.sb.Answer("APIInput.GetInput", [&stick](const sandbox::Call& call) -> std::optional<sandbox::Value> {
            return sandbox::Value::Float(uint32_t(call.values[0].i) == 37 ? stick : 0.0f);
        });
        // The timer collects time while the stick is beyond 0.5 in either direction: 0.6 adds 0.1
        // s, release adds nothing and clears nothing, 0.4 is too small, and -0.6 counts by its
        // size and brings the total to 0.2 s. That call hands over.
        stick = 0.6f;
        EXPECT_FALSE(c->CheckDelegateKickInConditions(0.1f));
        stick = 0.0f;
        EXPECT_FALSE(c->CheckDelegateKickInConditions(0.1f));
        EXPECT_NEAR(c->GetStickHoldTimer(), 0.1f, 1e-6f) << "releasing keeps the time held";
        stick = 0.4f;
        EXPECT_FALSE(c->CheckDelegateKickInConditions(0.1f)) << "below the threshold";
        stick = -0.6f;
        EXPECT_TRUE(c->CheckDelegateKickInConditions(0.1f));
        EXPECT_TRUE(c->IsDelegateRegistered());
        EXPECT_EQ(r.Count("Focus delegate Delegate"), 1u) << r.sb.TraceText();
        // A transition frame resets the timer.
        EXPECT_FALSE(c->CheckDelegateKickInConditions(0.1f));
        CamTransition t{};
        t.fTime = 0.5f;
        t.uiType = Enums::kCameraTransition_Linear;
        // Running a transition frame clears the hold time, so a stick held before or during a
        // blend does not count toward the next hand-over.
        c->UpdateTransition(kDt, &t);
        EXPECT_EQ(c->GetStickHoldTimer(), 0.0f);
    });
}

TEST(CameraFocusSandbox, RefusingDelegateStillGetsTheIdleTimer) {
    InChild("focusrefuse", [](const std::string& dir) {
        const uint32_t delegate = BUCRCGenerate("Delegate");
        // The delegate's named target does not exist: it refuses to register.
        LevelRig r(dir, "CameraFocus", FocusBlock(BXVector3(0, 1, 10), {{4.0f, 5.0f, 50.0f}}, -60.0f, 60.0f, delegate), "Focus",
                   "CameraFix", FixBlock(1, BXVector3(), 0.0f, 0x12345678u), "Delegate");
        r.Register();
        CameraFocus* c = r.Cam<CameraFocus>();
        ASSERT_NE(c, nullptr);
        r.sb.AnswerValue("APIInput.GetInput", sandbox::Value::Float(0.9f));
        // One call of 0.25 s passes the 0.2 s limit at once. The hand-over then counts as made
        // although the delegate refused, so it is logged once and the idle timer messages are
        // still sent, without the delegate being registered.
        EXPECT_TRUE(c->CheckDelegateKickInConditions(0.25f));
        EXPECT_TRUE(c->IsDelegateRegistered());
        EXPECT_EQ(r.Count("Focus delegate Delegate refuses"), 1u) << r.sb.TraceText();
        EXPECT_EQ(r.Count("register Delegate"), 0u);
        EXPECT_GE(r.Count("kMsg_CameraStartIdleTimer"), 1u);
        EXPECT_GE(r.Count("kMsg_CameraStickResetsIdleTimer"), 1u);
    });
}

TEST(CameraFocusSandbox, EmptyTableKeepsThePose) {
    InChild("focusempty", [](const std::string& dir) {
        // The camera is placed before it is registered, since registering already runs an update.
        // Exact equality is meant: with no settings the pose must not even be rewritten with
        // rounding. The log line must appear once over all the frames, not once per frame.
        LevelRig r(dir, "CameraFocus", FocusBlock(BXVector3(0, 1, 10), {}), "Focus");
        const BXVector3 pos(3.0f, 2.0f, 1.0f);
        r.PlaceCam(pos, BXVector3(0, 0, 1));
        r.Register();
        for (int i = 0; i < 5; ++i) r.sb.Step(kDt);
        EXPECT_EQ(r.CamPos(), pos);
        EXPECT_EQ(r.Count("Focus has no focus settings"), 1u) << r.sb.TraceText();
    });
}

// ---- Rail camera --------------------------------------------------------------------------------

TEST(CameraRailSandbox, OneHandOverUntilUnregistered) {
    InChild("railhand", [](const std::string& dir) {
        const uint32_t delegate = BUCRCGenerate("Delegate");
        LevelRig r(dir, "CameraRail", RailBlock(3.0f, 6.0f, true, 0.5f, delegate), "Rail1", "CameraFix", FixBlock(0, BXVector3()),
                   "Delegate");
        r.Register();
        CameraRail* c = r.Cam<CameraRail>();
        ASSERT_NE(c, nullptr);
        // Every input now reads 0.8, above the threshold of 0.5, so two calls of 0.1 s reach the
        // 0.2 s limit and the second one hands over.
        r.sb.AnswerValue("APIInput.GetInput", sandbox::Value::Float(0.8f));
        EXPECT_FALSE(c->CheckDelegateKickInConditions(0.1f));
        EXPECT_TRUE(c->CheckDelegateKickInConditions(0.1f));
        // After the hand-over the timer is set to the lowest float. Adding frame times to so large
        // a negative number leaves it unchanged, so the limit cannot be reached again while the
        // camera stays registered. Unregistering puts 0 back and allows a new hand-over.
        EXPECT_EQ(c->GetStickHoldTimer(), CameraRail::kLowestFloat);
        for (int i = 0; i < 5; ++i) EXPECT_FALSE(c->CheckDelegateKickInConditions(0.1f));
        EXPECT_EQ(r.Count("Rail1 delegate Delegate"), 1u) << r.sb.TraceText();
        c->OnUnregistered();
        EXPECT_EQ(c->GetStickHoldTimer(), 0.0f);
    });
}

TEST(CameraRailSandbox, BlendsInAlongAStraightLine) {
    InChild("railblend", [](const std::string& dir) {
        LevelRig r(dir, "CameraRail", RailBlock(3.0f, 6.0f, true), "Rail1");
        r.Register();
        CameraRail* c = r.Cam<CameraRail>();
        ASSERT_NE(c, nullptr);
        r.sb.Step(kDt);
        const BXVector3 target = r.CamPos();
        CamTransition t{};
        // The blend starts 6 m to the side of where the rail camera stands and lasts 1 s. After 15
        // frames, half a second, 3 m must remain. The hero stands still, so the end point does not
        // move during the blend.
        t.vSourcePos = target + BXVector3(-6.0f, 0.0f, 0.0f);
        t.fTime = 1.0f;
        c->EnterTransition(&t);
        int running = 0;
        for (int i = 1; i <= 15; ++i) running = c->UpdateTransition(1.0f / 30.0f, &t);
        EXPECT_EQ(running, 1);
        EXPECT_NEAR((t.vResultPos - (target + BXVector3(-3.0f, 0.0f, 0.0f))).Length(), 0.0f, 1e-3f) << "half way at half time";
        // The other half second completes the blend. UpdateTransition returns 1 while it runs and
        // 0 once it is done, and the result must then be the camera's own position.
        for (int i = 0; i < 15; ++i) running = c->UpdateTransition(1.0f / 30.0f, &t);
        EXPECT_EQ(running, 0);
        EXPECT_NEAR((t.vResultPos - target).Length(), 0.0f, 1e-3f);
    });
}

// ---- Fixed camera -------------------------------------------------------------------------------

TEST(CameraFixSandbox, Modes) {
    struct Row {
        const char* name;
        uint32_t mode;
        bool moves, turns;
    };
    const Row rows[] = {{"mode 0: never moves or turns", 0, false, false},
                        {"mode 1: turns in place", 1, false, true},
                        {"mode 2: moves with the hero", 2, true, false}};
    for (const Row& row : rows) {
        InChild("fixmodes", [&row](const std::string& dir) {
            SCOPED_TRACE(row.name);
            LevelRig r(dir, "CameraFix", FixBlock(row.mode, BXVector3(0.0f, 1.0f, -4.0f)), "Fix1");
            const BXVector3 pos(5.0f, 3.0f, 0.0f), at(0.0f, 0.0f, 1.0f);
            r.PlaceCam(pos, at);
            r.Register();
            // Read after registering, because that already ran one update in which a following
            // camera may have moved to its place beside the hero. Measured from the earlier pose,
            // that first placement would count as following.
            const BXVector3 p0 = r.CamPos(), a0 = r.CamAt();
            for (int i = 0; i < 10; ++i) {
                // Ten steps of 0.1 m move the hero 1 m in all. A following camera therefore clears
                // the 0.5 m threshold below with room to spare, while one that stands still stays
                // at 0.
                r.Place(r.heroPos + BXVector3(0.1f, 0.0f, 0.0f), 0.0f);
                r.sb.Step(kDt);
            }
            EXPECT_EQ((r.CamPos() - p0).Length() > 0.5f, row.moves);
            EXPECT_EQ(Angle(r.CamAt(), a0) > 0.01f, row.turns);
            if (row.mode == 1) {
                EXPECT_LT(Angle(r.CamAt(), r.heroPos + BXVector3(0.0f, 1.0f, -4.0f) - r.CamPos()), 1e-3f);
            }
            EXPECT_EQ(r.Count("kMsg_SetCamProperty"), 0u) << "no field of view: no request";
        });
    }
}

TEST(CameraFixSandbox, LookPointAtTheCameraLooksAlongZ) {
    InChild("fixz", [](const std::string& dir) {
        // The hero stands at the origin, so hero plus offset is exactly the camera's place and the
        // look direction has no length. The camera must then face +Z, and it starts out facing +X
        // so that an untouched direction would be noticed.
        LevelRig r(dir, "CameraFix", FixBlock(1, BXVector3(0.0f, 2.0f, 0.0f)), "Fix1");
        r.PlaceCam(BXVector3(0.0f, 2.0f, 0.0f), BXVector3(1.0f, 0.0f, 0.0f));
        r.Register();
        r.sb.Step(kDt);
        EXPECT_LT(Angle(r.CamAt(), BXVector3(0.0f, 0.0f, 1.0f)), 1e-4f);
    });
}

TEST(CameraFixSandbox, OnlyTheFollowingModeCollides) {
    for (const uint32_t mode : {1u, 2u}) {
        InChild("fixwall", [mode](const std::string& dir) {
            SCOPED_TRACE(mode);
            LevelRig r(dir, "CameraFix", FixBlock(mode, BXVector3(0.0f, 1.0f, -4.0f)), "Fix1");
            // A wall 0.2 m thick between the hero at z = 0 and the camera's place at z = -4. The
            // following mode must end up beyond -2.2, out from behind the wall; the turning mode
            // ignores the wall and keeps z = -4.
            const float lo[3] = {-3.0f, -1.0f, -2.2f}, hi[3] = {3.0f, 5.0f, -2.0f};
            r.sb.World().AddWall(lo, hi);
            r.PlaceCam(BXVector3(0.0f, 2.0f, -4.0f), BXVector3(0.0f, 0.0f, 1.0f));
            r.Register();
            for (int i = 0; i < 3; ++i) r.sb.Step(kDt);
            if (mode == 2) {
                EXPECT_GT(r.CamPos().z, -2.2f) << "pulled in front of the wall";
            } else {
                EXPECT_NEAR(r.CamPos().z, -4.0f, 1e-5f);
            }
        });
    }
}

TEST(CameraFixSandbox, MissingTargetRefusesAndLosesIt) {
    InChild("fixlost", [](const std::string& dir) {
        LevelRig r(dir, "CameraFix", FixBlock(1, BXVector3(), 0.0f, 0x12345678u), "Fix1");
        // The reply starts as 7, so a 0 afterwards shows that the camera wrote its refusal and
        // that the buffer was not merely left as it was.
        std::vector<uint8_t> reply(1, 7);
        r.sb.SendQuery(r.cam, kMsg_CameraCanRegister, &reply);
        EXPECT_EQ(reply[0], 0);
        // Made active anyway: it unregisters itself on its first update.
        r.Register();
        r.sb.Step(kDt);
        EXPECT_EQ(r.Count("Fix1 target lost"), 1u) << r.sb.TraceText();
        EXPECT_NE(camtest::CurrentCamera(r.sb, r.manager), r.sb.Handle(r.cam));
    });
}

}  // namespace levelcamtest

namespace levelcamtest {

// ---- Spline camera keys -------------------------------------------------------------------------

// A key resource: camera keys {distance, offset}, looking along +Z, then strafe keys {distance}.
std::vector<uint8_t> KeyBytes(const std::vector<std::pair<float, BXVector3>>& cameraKeys, const std::vector<float>& strafe) {
    // Words go out low byte first. A camera key is 13 words or 52 bytes: the distance, three
    // offset values and nine for the axes. A strafe key is 8 words or 32 bytes. Each table has its
    // own count in front, and the strafe count is written even when it is 0.
    std::vector<uint8_t> b;
    auto word = [&b](uint32_t w) {
        for (int k = 0; k < 4; ++k) b.push_back(uint8_t(w >> (8 * k)));
    };
    auto real = [&word](float f) {
        uint32_t w;
        std::memcpy(&w, &f, 4);
        word(w);
    };
    word(uint32_t(cameraKeys.size()));
    for (const auto& [d, o] : cameraKeys) {
        real(d);
        for (float v : {o.x, o.y, o.z, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f}) real(v);
    }
    word(uint32_t(strafe.size()));
    for (float d : strafe) {
        real(d);
        for (float v : {0.0f, 1.0f, 0.0f, -1.0f, -1.0f, 1.0f, 1.0f}) real(v);
    }
    return b;
}

TEST(CameraSplineSandbox, KeyResources) {
    const std::vector<std::pair<float, BXVector3>> three = {{2.0f, BXVector3(0, 3, -5)}, {8.0f, BXVector3(3, 2, -4)},
                                                            {14.0f, BXVector3(0, 6, -2)}};
    struct Row {
        const char* name;
        std::vector<uint8_t> bytes;
        uint32_t n, m;
    };
    std::vector<uint8_t> shortByOne = KeyBytes(three, {});
    // The whole resource is 4 + 156 + 4 = 164 bytes, so the cut to 163 falls in the strafe count
    // and leaves the camera keys complete. No camera key is kept even so. A cut inside the strafe
    // keys, in the next variant, loses the strafe keys alone.
    shortByOne.resize(8 + 52 * 3 - 1);
    std::vector<uint8_t> strafeShort = KeyBytes(three, {1.0f, 5.0f});
    strafeShort.pop_back();
    std::vector<uint8_t> huge = KeyBytes({{2.0f, BXVector3()}}, {});
    // The count becomes 0x0FFFFFFF, about 268 million keys. At 52 bytes each that is more than 32
    // bits can hold, so a size check on the count has to allow for overflow.
    huge[0] = 0xFF, huge[1] = 0xFF, huge[2] = 0xFF, huge[3] = 0x0F;
    const Row rows[] = {{"no keys", KeyBytes({}, {}), 0, 0},
                        {"three camera keys", KeyBytes(three, {}), 3, 0},
                        {"short by one byte", shortByOne, 0, 0},
                        {"with two strafe keys", KeyBytes(three, {1.0f, 5.0f}), 3, 2},
                        {"strafe keys short by one byte", strafeShort, 3, 0},
                        {"descending distances refused", KeyBytes({{8.0f, BXVector3()}, {2.0f, BXVector3()}}, {}), 0, 0},
                        {"equal distances kept", KeyBytes({{4.0f, BXVector3()}, {4.0f, BXVector3()}}, {}), 2, 0},
                        {"a count far beyond the bytes", huge, 0, 0},
                        {"no data", {}, 0, 0}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Both results start at 99, so the rows that expect 0 also show that KeptCounts writes its
        // outputs when it refuses the data or receives a null pointer.
        uint32_t n = 99, m = 99;
        CameraSpline::KeptCounts(row.bytes.empty() ? nullptr : row.bytes.data(), uint32_t(row.bytes.size()), n, m);
        EXPECT_EQ(n, row.n);
        EXPECT_EQ(m, row.m);
    }
}

TEST(CameraSplineSandbox, WithoutKeysOrSplineTheCameraStandsAtTheAnchor) {
    InChild("splinekeys", [](const std::string& dir) {
        LevelRig r(dir, "CameraSpline", camtest::Params({{12, 0.5f}}, {{80, kNone}, {84, kNone}, {92, kNone}}, 100), "Spline1");
        r.Place(BXVector3(2.0f, 0.0f, 3.0f), 0.0f);
        r.Register();
        r.sb.Step(kDt);
        EXPECT_NEAR((r.CamPos() - r.heroPos).Length(), 0.0f, 1e-5f);
        // The number of key lines is left open. Comparing the two counts requires that every key
        // line for this camera reports zero camera keys and zero strafe keys.
        EXPECT_EQ(r.Count("Spline1 keys 0 0"), r.Count("Spline1 keys"));
    });
}

// ---- Camera moment ------------------------------------------------------------------------------

std::vector<uint8_t> MomentBlock(float duration, uint32_t reaction) {
    // The camera to register is referred to by the CRC of "MomentCam". The words 12 and 1 come
    // back in the trace as "@12/1" when it is registered, and the reaction kind decides which hero
    // message goes out.
    return camtest::Params({{16, duration}}, {{12, BUCRCGenerate("MomentCam")}, {20, 0}, {24, kNone}, {28, 12}, {32, 1}, {36, reaction}}, 44);
}

TEST(SimpleCamMomentSandbox, RegistersForItsDurationThenResets) {
    struct Row {
        const char* name;
        float duration;
        uint32_t reaction;
        int frames;
    };
    const Row rows[] = {{"a second: 30 frames", 1.0f, 0, 30}, {"duration 0 ends at the first update", 0.0f, 0, 1},
                        {"hero reaction kind 1", 0.5f, 1, 15}, {"hero reaction kind 2", 0.5f, 2, 15}};
    for (const Row& row : rows) {
        InChild("moment", [&row](const std::string& dir) {
            SCOPED_TRACE(row.name);
            // The moment object takes the place of the rig's camera here, and the fixed camera is
            // the second object. Register is not called: the moment itself has to register and
            // later unregister that camera with the manager.
            LevelRig r(dir, "SimpleCamMoment", MomentBlock(row.duration, row.reaction), "Moment1", "CameraFix", FixBlock(0, BXVector3()),
                       "MomentCam");
            r.sb.Send(r.cam, kMsg_TriggerCamMoment);
            int frames = 0;
            // Stops at the end line, or after 100 frames so that a moment that does not end fails
            // the checks instead of hanging. A second is 30 frames, and the check below accepts 30
            // to 32.
            while (frames < 100 && r.Count("Moment1 moment off") == 0) {
                r.sb.Step(kDt);
                ++frames;
            }
            EXPECT_EQ(r.Count("Moment1 moment on"), 1u) << r.sb.TraceText();
            EXPECT_EQ(r.Count("u0 register MomentCam @12/1"), 1u);
            EXPECT_NEAR(frames, row.frames + 1, 1);
            r.sb.Step(kDt);
            EXPECT_EQ(r.Count("u0 reset"), 1u);
            EXPECT_EQ(r.Count("unregister MomentCam"), 1u);
            // The hero's message goes out twice in a moment of its own kind and not at all in the
            // others, so the two reaction kinds never mix.
            EXPECT_EQ(r.Count("kMsg_ForceWalk"), row.reaction == 1 ? 2u : 0u);
            EXPECT_EQ(r.Count("kMsg_HeroReaction"), row.reaction == 2 ? 2u : 0u);
            // Inactive now: a second trigger does nothing until a game reset.
            r.sb.Send(r.cam, kMsg_TriggerCamMoment);
            r.sb.Step(kDt);
            EXPECT_EQ(r.Count("Moment1 moment on"), 1u);
        });
    }
}

TEST(CameraTriggerHandlerSandbox, RelaysTheManagersActions) {
    InChild("relay", [](const std::string& dir) {
        LevelRig r(dir, "CameraTriggerHandler", {}, "Relay");
        struct Row {
            const char* name;
            uint32_t action;
            float value;
            const char* line;
        };
        const Row rows[] = {{"set", kAction_CameraSetMinDistance, 3.0f, "min distance 3.00"},
                            {"clear", kAction_CameraClearMinDistance, 0.0f, "min distance -1.00"},
                            {"forward with no current camera", kAction_CameraForwardToCurrent, 0.0f, nullptr},
                            {"unrelated", kAction_CameraRegisterSelf, 0.0f, nullptr}};
        for (const Row& row : rows) {
            SCOPED_TRACE(row.name);
            const size_t before = r.Count("min distance");
            // An action record with the action at byte 4 and its value at byte 12. The message
            // carries a pointer to this buffer, not a copy of it, so the buffer has to live until
            // Send has returned.
            std::vector<uint8_t> record(24, 0);
            std::memcpy(record.data() + 4, &row.action, 4);
            std::memcpy(record.data() + 12, &row.value, 4);
            DoActionData data{kInvalidGameObjHandle, record.data()};
            r.sb.Send(r.cam, kMsg_DoAction, Bytes(data));
            if (row.line != nullptr) {
                EXPECT_EQ(r.Count(row.line), row.value == 3.0f ? 1u : 1u) << r.sb.TraceText();
            } else {
                // An action the relay has no use for, or one to forward when no camera is current,
                // must leave the manager's minimum distance alone. The count was taken before the
                // send, so lines from earlier rows do not matter.
                EXPECT_EQ(r.Count("min distance"), before);
            }
        }
    });
}

// ---- Chase camera -------------------------------------------------------------------------------

// One rectangle of a chase slice: half width and height, then the camera and look offsets at the
// corners top-left, top-right, bottom-left, bottom-right.
struct ChaseRectSpec {
    float halfWidth, halfHeight;
    std::array<BXVector3, 4> cam, look;
};
struct ChaseSliceSpec {
    float key;
    std::vector<ChaseRectSpec> rects;
};

// A chase block: collision on, the slices at 96 (20 bytes each), their rectangle tables after
// them (116 bytes each), the chased object's name CRC at 84.
std::vector<uint8_t> ChaseBlock(const std::vector<ChaseSliceSpec>& slices, uint32_t chased = kNone) {
    std::vector<std::pair<uint32_t, float>> f = {{12, 0.5f}, {20, 1.0f}};
    std::vector<std::pair<uint32_t, uint32_t>> w = {{24, 1}, {28, kNone}, {32, kNone}, {84, chased}};
    // The same packing as in the focus block: the slice count in the high half and the offset from
    // this header in the low half, 80 + 16 = 96. With no slices the count is 0, which the tests
    // use as the empty table.
    w.push_back({80, (uint32_t(slices.size()) << 16) | 16u});
    // The rectangle tables of all slices follow the last slice. One slice puts the first table at
    // 116 and two put it at 136; rect then moves on by 116 bytes for each rectangle written.
    uint32_t rect = 96 + 20 * uint32_t(slices.size());
    for (size_t i = 0; i < slices.size(); ++i) {
        const uint32_t s = 96 + 20 * uint32_t(i);
        w.push_back({s, 20});
        f.push_back({s + 12, slices[i].key});
        // This offset again counts from its own header. For a single slice the header is at 112
        // and the rectangles start at 116, so the low half is 4.
        w.push_back({s + 16, (uint32_t(slices[i].rects.size()) << 16) | (rect - (s + 16))});
        for (const ChaseRectSpec& r : slices[i].rects) {
            w.push_back({rect, 116});
            for (uint32_t c = 0; c < 4; ++c) {
                const BXVector3* v[2] = {&r.cam[c], &r.look[c]};
                for (uint32_t k = 0; k < 2; ++k) {
                    // Camera offsets fill four corners of 12 bytes from rect + 12, and look
                    // offsets follow 48 bytes later from rect + 60. For corner 2 that gives rect +
                    // 36 and rect + 84. They end at rect + 108, where the two half sizes stand.
                    const uint32_t at = rect + 12 + 48 * k + 12 * c;
                    f.push_back({at, v[k]->x});
                    f.push_back({at + 4, v[k]->y});
                    f.push_back({at + 8, v[k]->z});
                }
            }
            f.push_back({rect + 108, r.halfHeight});
            f.push_back({rect + 112, r.halfWidth});
            rect += 116;
        }
    }
    return camtest::Params(f, w, rect + 4);
}

// A rectangle whose camera offsets are (corner index, half width, 0) and look offsets (0, corner
// index + 10 × half width, 0): every corner tells apart.
ChaseRectSpec ChaseRect(float w, float h) {
    ChaseRectSpec r{w, h, {}, {}};
    for (uint32_t c = 0; c < 4; ++c) {
        r.cam[c] = BXVector3(float(c), w, 0.0f);
        r.look[c] = BXVector3(0.0f, float(c) + 10.0f * w, 0.0f);
    }
    return r;
}

CameraChase::CameraParams ChaseAt(LevelRig& r, float x, float y, float z) {
    // Cleared first, so that a field GetParamsByOffset does not write reads as 0 and comparisons
    // between two results stay repeatable.
    CameraChase::CameraParams p{};
    r.Cam<CameraChase>()->GetParamsByOffset(BXVector3(x, y, z), p);
    return p;
}

void ExpectSameParams(const CameraChase::CameraParams& a, const CameraChase::CameraParams& b, float tolerance) {
    EXPECT_LT((a.vCamOffset - b.vCamOffset).Length(), tolerance);
    EXPECT_LT((a.vLookOffset - b.vLookOffset).Length(), tolerance);
}

TEST(CameraChaseSandbox, RectangleEdgesMatchFromBothSides) {
    InChild("chaseedge", [](const std::string& dir) {
        LevelRig r(dir, "CameraChase", ChaseBlock({{0.0f, {ChaseRect(2.0f, 1.0f), ChaseRect(4.0f, 3.0f)}}}), "Chase1");
        ASSERT_EQ(r.Cam<CameraChase>()->GetSliceCount(), 1u);
        struct Row {
            const char* name;
            float x, y, dx, dy;
        };
        // Each row compares a point on an edge with one 0.1 mm inside. In the band the look height
        // climbs by 20 over 2 m, about 0.001 for such a step, so the tolerance of 0.002 lets the
        // slope pass but not a jump between the two rectangles.
        const Row rows[] = {{"right edge", 2.0f, 0.3f, -1e-4f, 0.0f},   {"left edge", -2.0f, -0.4f, 1e-4f, 0.0f},
                            {"top edge", 0.5f, 1.0f, 0.0f, -1e-4f},     {"bottom edge", -1.2f, -1.0f, 0.0f, 1e-4f},
                            {"top-right corner", 2.0f, 1.0f, -1e-4f, -1e-4f}};
        for (const Row& row : rows) {
            SCOPED_TRACE(row.name);
            ExpectSameParams(ChaseAt(r, row.x, row.y, 0.0f), ChaseAt(r, row.x + row.dx, row.y + row.dy, 0.0f), 2e-3f);
        }
        // Inside the inner rectangle: bilinear over its corners (top-left 0, top-right 1, bottom-left 2, bottom-right 3).
        const CameraChase::CameraParams centre = ChaseAt(r, 0.0f, 0.0f, 0.0f);
        // In the middle the four corners weigh the same: (0 + 1 + 2 + 3) / 4 = 1.5. The y value is
        // the half width of the inner rectangle, 2, and shows that the outer one had no part in
        // it.
        EXPECT_NEAR(centre.vCamOffset.x, 1.5f, 1e-5f);
        EXPECT_NEAR(centre.vCamOffset.y, 2.0f, 1e-5f);
        // At the outer rectangle's corner the band gives the outer corner's value.
        const CameraChase::CameraParams outer = ChaseAt(r, 3.9999f, 2.9999f, 0.0f);
        EXPECT_NEAR(outer.vCamOffset.x, 1.0f, 1e-3f);
        EXPECT_NEAR(outer.vCamOffset.y, 4.0f, 1e-3f);
        // Corner 1 of the rectangle with half width 4 has the look height 1 + 10 * 4 = 41, which
        // neither another corner nor the inner rectangle can give.
        EXPECT_NEAR(outer.vLookOffset.y, 41.0f, 1e-3f);
        // Beyond every rectangle: the last one, held to its edges.
        ExpectSameParams(ChaseAt(r, 9.0f, -9.0f, 0.0f), ChaseAt(r, 3.9999f, -2.9999f, 0.0f), 1e-3f);
    });
}

TEST(CameraChaseSandbox, DepthOutsideTheKeysUsesTheEndSlice) {
    InChild("chasedepth", [](const std::string& dir) {
        LevelRig r(dir, "CameraChase", ChaseBlock({{2.0f, {ChaseRect(1.0f, 1.0f)}}, {6.0f, {ChaseRect(3.0f, 3.0f)}}}), "Chase1");
        struct Row {
            const char* name;
            float depth, halfWidth;
        };
        // The camera height holds the slice's half width, so it shows how the slices were mixed.
        // Depth 3 is (3 - 2) / (6 - 2) = 0.25 of the way, giving 1 + 0.25 * 2 = 1.5. Beyond either
        // end the nearest slice is used unchanged.
        const Row rows[] = {{"below the first key", -5.0f, 1.0f}, {"at the first key", 2.0f, 1.0f}, {"a quarter on", 3.0f, 1.5f},
                            {"at the last key", 6.0f, 3.0f},     {"beyond the last key", 40.0f, 3.0f}};
        for (const Row& row : rows) {
            SCOPED_TRACE(row.name);
            EXPECT_NEAR(ChaseAt(r, 0.0f, 0.0f, row.depth).vCamOffset.y, row.halfWidth, 1e-5f);
        }
    });
}

TEST(CameraChaseSandbox, CollisionRatioFallsAtTenTimesTheGap) {
    InChild("chaseratio", [](const std::string& dir) {
        LevelRig r(dir, "CameraChase", ChaseBlock({}), "Chase1");
        const float lo[3] = {-3.0f, -1.0f, -2.2f}, hi[3] = {3.0f, 5.0f, -2.0f};
        r.sb.World().AddWall(lo, hi);
        r.Register();
        CameraChase* cam = r.Cam<CameraChase>();
        ASSERT_NE(cam, nullptr);
        // The chased object falls (its forward axis down): the whole horizontal offset may shorten.
        const BXMatrix3 axes(1, 0, 0, 0, 0, 1, 0, -1, 0);
        const BXVector3 wanted(0.0f, 1.0f, -6.0f);
        struct Row {
            const char* name;
            float ratio, dt;
            bool moved;
        };
        // With no time passing the ratio itself cannot change, so these rows show how a given
        // ratio is applied. At 0.99 the camera is still left where it was wanted; at 0.5 it is
        // drawn in.
        const Row rows[] = {{"1.0, no time: unchanged", 1.0f, 0.0f, false},
                            {"0.99, no time: unchanged", 0.99f, 0.0f, false},
                            {"0.5, no time: shortened", 0.5f, 0.0f, true}};
        for (const Row& row : rows) {
            SCOPED_TRACE(row.name);
            cam->SetDistanceRatio(row.ratio);
            // The collision step changes the position in place, so each call has to start again
            // from the wanted offset. Otherwise an offset that is already shortened would be
            // shortened once more.
            BXVector3 p = wanted;
            cam->HandleChaseCollision(p, axes, row.dt);
            EXPECT_FLOAT_EQ(cam->GetDistanceRatio(), row.ratio);
            EXPECT_EQ((p - wanted).Length() > 1e-4f, row.moved);
        }
        // From 1.0 toward the hit: one frame moves a tenth of a second's worth of ten times the gap.
        cam->SetDistanceRatio(1.0f);
        BXVector3 p = wanted;
        cam->HandleChaseCollision(p, axes, kDt);
        const float first = cam->GetDistanceRatio();
        EXPECT_LT(first, 1.0f);
        // The ratio of the hit is not read from the camera but worked back from the first step,
        // which moved dt * 10 = 1/3 of the gap. If the hit were at 0.4, the first step would give
        // 1 - 0.2 = 0.8 and the second 0.8 - 0.133 = 0.667.
        const float gap = 1.0f - first;  // dt × 10 × (1 - hit)
        const float hit = 1.0f - gap / (kDt * 10.0f);
        EXPECT_GT(hit, 0.0f);
        EXPECT_LT(hit, 1.0f);
        cam->HandleChaseCollision(p = wanted, axes, kDt);
        EXPECT_NEAR(cam->GetDistanceRatio(), first - kDt * 10.0f * (first - hit), 1e-5f);
        // Without the wall in the way (camera to the side) the ratio climbs back toward 1.
        const float before = cam->GetDistanceRatio();
        // The wall lies at negative z, so a camera offset of +1.5 has a clear line. The comparison
        // asks for a rise and leaves its speed open.
        cam->HandleChaseCollision(p = BXVector3(0.0f, 1.0f, 1.5f), axes, kDt);
        EXPECT_GT(cam->GetDistanceRatio(), before);
    });
}

TEST(CameraChaseSandbox, WithoutATargetLooksAtAPointBelowTheHero) {
    InChild("chasefallback", [](const std::string& dir) {
        LevelRig r(dir, "CameraChase", ChaseBlock({}), "Chase1");
        r.Place(BXVector3(1.0f, 2.0f, 3.0f), 0.0f);
        r.Register();
        r.sb.Step(kDt);
        EXPECT_LT((r.CamPos() - r.heroPos).Length(), 1e-4f) << "an empty table: the camera on the hero";
        EXPECT_LT(Angle(r.CamAt(), BXVector3(0.0f, -1.0f, 0.0f)), 1e-3f);
    });
}

TEST(CameraChaseSandbox, FollowsTheChasedObjectsAxesAndMessages) {
    InChild("chasetarget", [](const std::string& dir) {
        // The four corners are given the same offsets, so wherever the hero stands within 100 m
        // the table gives one fixed answer. That leaves the target's axes as the one thing that
        // can alter the expected position.
        ChaseRectSpec flat = ChaseRect(100.0f, 100.0f);
        for (uint32_t c = 0; c < 4; ++c) flat.cam[c] = BXVector3(0.0f, 2.0f, -5.0f), flat.look[c] = BXVector3(0.0f, 1.0f, 0.0f);
        LevelRig r(dir, "CameraChase", ChaseBlock({{0.0f, {flat}}}), "Chase1", "CameraFix", FixBlock(0, BXVector3()), "Target");
        // The chased object faces +X from (10, 0, 0).
        const BXVector3 up(0, 1, 0), at(1, 0, 0), target(10.0f, 0.0f, 0.0f);
        gpAPIGameObj->SetPos(r.sb.Handle(r.other), nullptr, &up, &at, &target);
        const uint32_t h = r.sb.Handle(r.other);
        // The target is sent before the camera is registered, so its first update already follows
        // the chased object and the start message belongs to it.
        r.sb.Send(r.cam, kMsg_SetFocusTarget, Bytes(h));
        r.Register();
        r.sb.Step(kDt);
        EXPECT_EQ(r.Cam<CameraChase>()->GetChased(), h);
        // Camera offset (0, 2, -5) along the target's axes from the hero: X is world -Z, Z world +X.
        EXPECT_LT((r.CamPos() - (r.heroPos + BXVector3(-5.0f, 2.0f, 0.0f))).Length(), 1e-3f);
        EXPECT_LT(Angle(r.CamAt(), target + BXVector3(0.0f, 1.0f, 0.0f) - r.CamPos()), 1e-3f);
        EXPECT_EQ(r.Count("kMsg_ChaseCameraStart"), 1u);
        EXPECT_GE(r.Count("kMsg_CameraTargetUpdate"), 2u);
        BXVector3 poi;
        std::vector<uint8_t> out(sizeof poi, 0);
        r.sb.SendQuery(r.cam, kMsg_CameraGetPointOfInterest, &out);
        std::memcpy(&poi, out.data(), sizeof poi);
        EXPECT_LT((poi - target).Length(), 1e-5f);
        RegisterCamData d;
        // Unregistering fills in the camera handle alone and leaves the rest of the record at its
        // defaults. The frame after it lets the camera send its stop message.
        d.hCamera = r.sb.Handle(r.cam);
        r.sb.Send(r.manager, kMsg_UnregisterCamera, Bytes(d));
        r.sb.Step(kDt);
        EXPECT_EQ(r.Count("kMsg_ChaseCameraStop"), 1u);
    });
}

TEST(CameraChaseSandbox, BadSliceTablesCountAsEmpty) {
    ChaseSliceSpec descending[] = {{5.0f, {ChaseRect(1.0f, 1.0f)}}, {2.0f, {ChaseRect(1.0f, 1.0f)}}};
    ChaseSliceSpec nan[] = {{NAN, {ChaseRect(1.0f, 1.0f)}}};
    ChaseRectSpec nanRect = ChaseRect(1.0f, 1.0f);
    nanRect.look[2].x = INFINITY;
    std::vector<uint8_t> cut = ChaseBlock({{0.0f, {ChaseRect(1.0f, 1.0f), ChaseRect(2.0f, 2.0f)}}});
    // Eight bytes are taken off the end, so the second rectangle is no longer complete although
    // the slice still counts two. The expected result is no slices at all, not one slice with the
    // rectangle that fits.
    cut.resize(cut.size() - 8);
    struct Row {
        const char* name;
        std::vector<uint8_t> block;
        uint32_t slices;
    };
    const Row rows[] = {{"descending keys", ChaseBlock({descending[0], descending[1]}), 0},
                        {"a key that is not a number", ChaseBlock({nan[0]}), 0},
                        {"a corner value that is not finite", ChaseBlock({{0.0f, {nanRect}}}), 0},
                        {"a rectangle past the block", cut, 0},
                        {"equal keys kept", ChaseBlock({{1.0f, {}}, {1.0f, {}}}), 2}};
    for (const Row& row : rows) {
        InChild("chasebad", [&row](const std::string& dir) {
            SCOPED_TRACE(row.name);
            LevelRig r(dir, "CameraChase", row.block, "Chase1");
            EXPECT_EQ(r.Cam<CameraChase>()->GetSliceCount(), row.slices);
            // A refused table must be logged once and then act as an empty one, so the camera
            // stands on the hero as it does with no slices.
            EXPECT_EQ(r.Count("Chase1 slices refused"), row.slices == 0 ? 1u : 0u);
            r.Register();
            r.sb.Step(kDt);
            // For the accepted table the limit of 1e9 merely asks for a real position. A NaN would
            // still fail, because it compares false with everything.
            EXPECT_LT((r.CamPos() - r.heroPos).Length(), row.slices == 0 ? 1e-4f : 1e9f);
        });
    }
}

// ---- Duo-focus camera ---------------------------------------------------------------------------

// A duo-focus block: framing 0.8, distances 3 to 10, looking half-way, the orbits and zoom rates.
std::vector<uint8_t> DuoBlock(float sideOrbit = 0.0f, float upOrbit = 0.0f, float zoomIn = 0.5f, float zoomOut = 1.0f) {
    // The orbit values are in degrees a second. A zoom rate of 0 holds the distance in that
    // direction, and a zoom-out rate of 1 reaches the wanted distance in one step, so a test can
    // switch either direction off.
    return camtest::Params({{12, 0.5f}, {20, 1.0f}, {80, 0.8f}, {84, 3.0f}, {88, 10.0f}, {92, 0.5f}, {96, 1.0f}, {100, sideOrbit},
                            {108, upOrbit}, {128, zoomIn}, {132, zoomOut}},
                           {{24, 1}, {28, kNone}, {32, kNone}}, 136);
}

// The rig with the second subject "Other" at (0, 0, 6) named as the target; registered when asked.
struct DuoRig : LevelRig {
    DuoRig(const std::string& dir, const std::vector<uint8_t>& block)
        : LevelRig(dir, "CameraDuoFocus", block, "Duo1", "CameraFix", FixBlock(0, BXVector3()), "Other") {
        // The hero stands at the origin, so the line between the two subjects runs along Z and the
        // camera's track across it lies along X. The wall tests further down depend on this
        // placement.
        const BXVector3 up(0, 1, 0), at(0, 0, 1), p(0.0f, 0.0f, 6.0f);
        gpAPIGameObj->SetPos(sb.Handle(other), nullptr, &up, &at, &p);
        const uint32_t h = sb.Handle(other);
        sb.Send(cam, kMsg_DuoFocusSetTarget, Bytes(h));
    }
    uint8_t CanRegister() {
        std::vector<uint8_t> out(1, 0xEE);
        sb.SendQuery(cam, kMsg_CameraCanRegister, &out);
        return out[0];
    }
    CameraDuoFocus* Duo() { return Cam<CameraDuoFocus>(); }
};

TEST(CameraDuoFocusSandbox, TrackAcrossTheSubjectsOnTheViewsSide) {
    InChild("duotrack", [](const std::string& dir) {
        DuoRig r(dir, DuoBlock());
        ASSERT_EQ(r.CanRegister(), 1u);
        r.Register();
        CameraDuoFocus* duo = r.Duo();
        ASSERT_NE(duo, nullptr);
        const BXVector3 view = *duo->GetActivity()->pViewPos;
        struct Row {
            const char* name;
            BXVector3 focus;
            bool aligned;
        };
        // The level direction from the hero to where the view is now. It is taken from the
        // manager's activity data after registering, so the test makes no assumption about where
        // the view starts.
        BXVector3 along = view - r.heroPos;
        along.y = 0.0f;
        // A focus along the view leaves no side to prefer, so the sign must be -1. The second
        // focus is the view direction turned a quarter, with 0.5 added to x and z so that it is
        // not at an exact right angle; the track then has to lie on the view's side.
        const Row rows[] = {{"focus along the view: world up as the axis", along, true},
                            {"focus across the view", BXVector3(along.z + 0.5f, 0.0f, -along.x + 0.5f), false}};
        for (const Row& row : rows) {
            SCOPED_TRACE(row.name);
            duo->ComputeZoomTrackUnitVector(row.focus);
            const BXVector3 t = duo->GetZoomTrack();
            EXPECT_NEAR(t.Length(), 1.0f, 1e-4f);
            EXPECT_NEAR(t.y, 0.0f, 1e-4f);
            EXPECT_NEAR(t * row.focus, 0.0f, 1e-3f) << "perpendicular to the subjects' line";
            if (row.aligned) {
                EXPECT_EQ(duo->GetSideSign(), -1.0f);
            } else {
                EXPECT_GT(t * along, 0.0f) << "on the side the view looks from";
            }
        }
    });
}

TEST(CameraDuoFocusSandbox, ObstacleNearerThanTheMinimumGivesTheMinimum) {
    InChild("duowall", [](const std::string& dir) {
        DuoRig r(dir, DuoBlock());
        r.Register();
        CameraDuoFocus* duo = r.Duo();
        const BXVector3 t = duo->GetZoomTrack();
        const BXVector3 c = r.heroPos + t * 1.2f;
        // The wall stands 1.2 m out along the track, 0.1 m thick to either side and about 5 m
        // across it. The fabs terms put the long side across the track whichever level axis the
        // track follows: for a track along X the wall spans x +/- 0.1 and z +/- 5.1.
        const float lo[3] = {c.x - 0.1f - 5.0f * std::fabs(t.z), -5.0f, c.z - 0.1f - 5.0f * std::fabs(t.x)};
        const float hi[3] = {c.x + 0.1f + 5.0f * std::fabs(t.z), 5.0f, c.z + 0.1f + 5.0f * std::fabs(t.x)};
        r.sb.World().AddWall(lo, hi);
        struct Row {
            const char* name;
            float wanted, expected;
        };
        // The wall at 1.2 m is nearer than the block's minimum of 3 m, and the minimum wins over
        // it. Asking for 1 m gives 3 as well, so the minimum holds for the wanted distance and for
        // the obstacle alike.
        const Row rows[] = {{"wanted 5", 5.0f, 3.0f}, {"wanted 1", 1.0f, 3.0f}};
        for (const Row& row : rows) {
            SCOPED_TRACE(row.name);
            EXPECT_FLOAT_EQ(duo->GetAvailableDistance(row.wanted), row.expected);
        }
    });
}

TEST(CameraDuoFocusSandbox, BothSidesBlockedOrNoSecondSubjectRefusesRegistration) {
    InChild("duorefuse", [](const std::string& dir) {
        DuoRig r(dir, DuoBlock());
        // Two long walls at x = 1 and x = -1, one on each side of the subjects' line. With both
        // sides closed there is no track to stand on: its vector must be exactly zero and the
        // camera must answer 0 when asked to register.
        const float lo1[3] = {1.0f, -5.0f, -20.0f}, hi1[3] = {1.2f, 5.0f, 20.0f};
        const float lo2[3] = {-1.2f, -5.0f, -20.0f}, hi2[3] = {-1.0f, 5.0f, 20.0f};
        r.sb.World().AddWall(lo1, hi1);
        r.sb.World().AddWall(lo2, hi2);
        r.sb.Step();
        EXPECT_EQ(r.CanRegister(), 0u);
        EXPECT_LE(r.Duo()->GetZoomTrack().Length(), 0.0f);
    });
    InChild("duonone", [](const std::string& dir) {
        // The plain rig is used in place of DuoRig, so no second subject is ever named. The answer
        // byte starts as 0xEE, and a 0 is therefore the camera's own reply.
        LevelRig r(dir, "CameraDuoFocus", DuoBlock(), "Duo1");
        std::vector<uint8_t> out(1, 0xEE);
        r.sb.SendQuery(r.cam, kMsg_CameraCanRegister, &out);
        EXPECT_EQ(out[0], 0u);
    });
}

TEST(CameraDuoFocusSandbox, UpOrbitAloneTurnsAboutWorldUp) {
    InChild("duoorbit", [](const std::string& dir) {
        DuoRig r(dir, DuoBlock(0.0f, 30.0f));
        r.Register();
        CameraDuoFocus* duo = r.Duo();
        const BXVector3 t0 = duo->GetZoomTrack();
        for (int i = 0; i < 10; ++i) r.sb.Step(kDt);
        const BXVector3 t1 = duo->GetZoomTrack();
        EXPECT_NEAR(t1.y, t0.y, 1e-5f);
        // 30 degrees a second for ten frames of 1/30 s is 10 degrees, about 0.175 rad. The
        // unchanged height of the track shows that the turn is about the world's up axis.
        EXPECT_NEAR(Angle(t0, t1), 30.0f * kDeg * kDt * 10.0f, 2e-3f);
    });
}

TEST(CameraDuoFocusSandbox, ZoomRatesAndAKilledSubject) {
    InChild("duozoom", [](const std::string& dir) {
        DuoRig r(dir, DuoBlock(0.0f, 0.0f, 0.0f, 1.0f));
        r.Register();
        r.sb.Step(kDt);
        CameraDuoFocus* duo = r.Duo();
        // Both subjects crowd the picture from the minimum distance: the camera backs out (a
        // zoom-out rate of 1 reaches the framing distance in one step) and then stays, its
        // framing factor at 1. The framing looks from the last frame's pose: one frame late.
        duo->SetDistance(3.0f);
        r.sb.Step(kDt);
        r.sb.Step(kDt);
        const float framed = duo->GetDistance();
        EXPECT_GT(framed, 3.5f);
        r.sb.Step(kDt);
        // Once the distance frames both subjects, a further frame must not move it: a rate that
        // overshot would show up here as swinging back and forth.
        EXPECT_NEAR(duo->GetDistance(), framed, 1e-3f);
        // Far out both fit (framing below 1) and a zoom-in rate of 0 keeps the distance.
        duo->SetDistance(9.5f);
        r.sb.Step(kDt);
        EXPECT_FLOAT_EQ(duo->GetDistance(), 9.5f);
        // The pose is kept before the second subject is killed. Two frames then pass, after which
        // the handle must be cleared and the camera must still stand where it did.
        const BXVector3 pose = r.CamPos();
        gpAPIGameObj->Kill(r.sb.Handle(r.other), nullptr);
        r.sb.Step(kDt);
        r.sb.Step(kDt);
        EXPECT_EQ(duo->GetOther(), kInvalidGameObjHandle);
        EXPECT_LT((r.CamPos() - pose).Length(), 1e-5f) << "the camera keeps its last pose";
    });
}

// ---- Spline camera: key selection ---------------------------------------------------------------

// Loads key bytes as the camera's own logic does (its memory blocks belong to the running logic).
template <class Cam>
void LoadAsCamera(LevelRig& r, Cam* cam, const std::vector<uint8_t>& bytes) {
    // Push and pop have to stay paired around the load. The check returns before the push, so a
    // failure leaves the logic stack as it was, but it returns from this helper alone and the
    // calling test goes on.
    GOGameObj* o = GOGameObjMgrBC::sHandles.Get(r.sb.Handle(r.cam));
    ASSERT_NE(o, nullptr);
    GLLogicMgrBC::PushLogicInstance(o->GetLogicInstance());
    cam->LoadKeys(bytes.empty() ? nullptr : bytes.data(), uint32_t(bytes.size()));
    GLLogicMgrBC::PopLogicInstance();
}

TEST(CameraSplineSandbox, KeysBeforeTheFirstAndPastTheLast) {
    InChild("splinepick", [](const std::string& dir) {
        LevelRig r(dir, "CameraSpline", camtest::Params({{12, 0.5f}, {88, 0.0f}}, {{80, kNone}, {84, kNone}, {92, kNone}}, 100),
                   "Spline2");
        CameraSpline* cam = r.Cam<CameraSpline>();
        ASSERT_NE(cam, nullptr);
        const std::vector<uint8_t> keys =
            camkeys::SplineKeys({{2.0f, {0, 3, -5}}, {8.0f, {3, 2, -4}}, {14.0f, {0, 6, -2}}}, {});
        LoadAsCamera(r, cam, keys);
        ASSERT_EQ(cam->GetCameraKeyCount(), 3u);
        struct Row {
            const char* name;
            float s;
            BXVector3 offset;
        };
        // Smoothing 0: the blend is linear between neighbouring keys.
        const Row rows[] = {{"before the first key: key 0", 0.5f, BXVector3(0, 3, -5)},
                            {"at the first key", 2.0f, BXVector3(0, 3, -5)},
                            {"half-way from key 0 to 1", 5.0f, BXVector3(1.5f, 2.5f, -4.5f)},
                            {"a third from key 1 to 2", 10.0f, BXVector3(2.0f, 10.0f / 3.0f, -10.0f / 3.0f)},
                            {"past the last key: the last", 30.0f, BXVector3(0, 6, -2)}};
        for (const Row& row : rows) {
            SCOPED_TRACE(row.name);
            BXVector3 pos;
            BXMatrix3 ori;
            cam->GetWantedCamPos(BXVector3(1, 0, 1), row.s, pos, ori);
            EXPECT_NEAR((pos - (BXVector3(1, 0, 1) + row.offset)).Length(), 0.0f, 1e-5f);
            EXPECT_NEAR(ori.row[2].z, 1.0f, 1e-5f);
        }
    });
}

// ---- Focus-advance camera -----------------------------------------------------------------------

namespace {

CameraFocusAdvanceKey AdvanceKeyAt(float x, float y, const BXVector3& offset, float yaw = 0.0f) {
    CameraFocusAdvanceKey k;
    k.vPos = BXVector2(x, y);
    k.vOffset = offset;
    k.Look.FromAxisAngle(BXVector3(0, 1, 0), yaw);
    return k;
}

// Keys at 2, 6 and 10 m ahead of the focus, raised 2 m each.
std::vector<uint8_t> AdvanceChain() {
    // Three keys joined by two lines of 4 m, which matches the spacing of the keys, with (1, 0) as
    // the direction along which progress is measured. There are no triangles, so the lines alone
    // decide the blend.
    return camkeys::AdvanceKeys({{{2, 0}, {0, 2, -3}}, {{6, 0}, {0, 4, -6}}, {{10, 0}, {0, 6, -9}}}, {{0, 1, 4.0f}, {1, 2, 4.0f}},
                                {1.0f, 0.0f}, {});
}

std::vector<uint8_t> AdvanceBlock(uint32_t target) {
    return camtest::Params({{12, 0.5f}}, {{24, 0}, {28, kNone}, {32, kNone}, {80, target}, {84, kNone}, {92, kNone}}, 100);
}

}  // namespace

TEST(CameraFocusAdvanceSandbox, KeyDataChecks) {
    const std::vector<uint8_t> good = AdvanceChain();
    std::vector<uint8_t> shortByOne = good;
    shortByOne.pop_back();
    const std::vector<uint8_t> badLineKey =
        camkeys::AdvanceKeys({{{2, 0}, {0, 2, -3}}, {{6, 0}, {0, 4, -6}}}, {{0, 2, 4.0f}}, {1.0f, 0.0f}, {});
    // The three keys have the indices 0 to 2, so a triangle that uses 3 points one past the end.
    // The line above it does the same with index 2 of two keys.
    const std::vector<uint8_t> badTriangleKey =
        camkeys::AdvanceKeys({{{0, 0}, {0, 0, 0}}, {{1, 0}, {0, 0, 0}}, {{0, 1}, {0, 0, 0}}}, {}, {1.0f, 0.0f}, {{0, 1, 3}});
    const std::vector<uint8_t> nanKey = camkeys::AdvanceKeys({{{NAN, 0}, {0, 0, 0}}}, {}, {1.0f, 0.0f}, {});
    const std::vector<uint8_t> nanLength =
        camkeys::AdvanceKeys({{{2, 0}, {0, 2, -3}}, {{6, 0}, {0, 4, -6}}}, {{0, 1, NAN}}, {1.0f, 0.0f}, {});
    std::vector<uint8_t> hugeCount = good;
    // Sets the top byte of the first word, the key count, which becomes 0x7F000003. The bytes
    // behind it are unchanged, so the size check has to refuse the data before any key is read.
    hugeCount[3] = 0x7F;
    struct Row {
        const char* name;
        std::vector<uint8_t> bytes;
        bool ok;
        uint32_t keys, lines, triangles;
    };
    const Row rows[] = {{"a chain of three keys", good, true, 3, 2, 0},
                        {"empty tables", camkeys::AdvanceKeys({}, {}, {1.0f, 0.0f}, {}), true, 0, 0, 0},
                        {"a triangle", camkeys::AdvanceKeys({{{0, 0}, {0, 0, 0}}, {{1, 0}, {0, 0, 0}}, {{0, 1}, {0, 0, 0}}}, {}, {1, 0},
                                                            {{0, 1, 2}}),
                         true, 3, 0, 1},
                        {"short by one byte", shortByOne, false, 0, 0, 0},
                        {"a line key index out of range", badLineKey, false, 0, 0, 0},
                        {"a triangle key index out of range", badTriangleKey, false, 0, 0, 0},
                        {"a key position not finite", nanKey, false, 0, 0, 0},
                        {"a line length not finite", nanLength, false, 0, 0, 0},
                        {"a key count far beyond the bytes", hugeCount, false, 0, 0, 0},
                        {"no bytes", {}, false, 0, 0, 0}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        CameraFocusAdvanceLayout layout;
        EXPECT_EQ(CameraFocusAdvance::CheckKeyData(row.bytes.empty() ? nullptr : row.bytes.data(), uint32_t(row.bytes.size()), layout),
                  row.ok);
        // A refusal must leave all three counts at 0, so a caller that looks at the layout alone
        // still walks nothing. Empty tables give the same zeros but are accepted, and the refusal
        // text tells the two apart.
        EXPECT_EQ(layout.uiKeys, row.keys);
        EXPECT_EQ(layout.uiLines, row.lines);
        EXPECT_EQ(layout.uiTriangles, row.triangles);
        EXPECT_EQ(layout.szRefusal != nullptr, !row.ok);
    }
}

TEST(CameraFocusAdvanceSandbox, FirstLineKeyABehindLastLineKeyBBeyond) {
    const CameraFocusAdvanceKey keys[] = {AdvanceKeyAt(2, 0, BXVector3(0, 2, -3)), AdvanceKeyAt(6, 0, BXVector3(0, 4, -6)),
                                          AdvanceKeyAt(10, 0, BXVector3(0, 6, -9))};
    // The lines point into the key array above, so that array has to outlive them. Key 1 ends the
    // first line and starts the second, which keeps the offset continuous where they meet.
    const CameraFocusAdvanceLine lines[] = {{&keys[0], &keys[1], 4.0f}, {&keys[1], &keys[2], 4.0f}};
    struct Row {
        const char* name;
        BXVector2 p;
        BXVector3 offset;
    };
    // Progress is the point's part along (1, 0), so its sideways value does not matter. At x = 3
    // it is (3 - 2) / 4 = 0.25 on the first line: 2 + 0.5 and -3 - 0.75. At x = 8 it is half of
    // the second line.
    const Row rows[] = {{"behind the first line: its key A", BXVector2(0.5f, 0), BXVector3(0, 2, -3)},
                        {"exactly at key A (e = 0)", BXVector2(2, 3), BXVector3(0, 2, -3)},
                        {"a quarter along the first line", BXVector2(3, 0), BXVector3(0, 2.5f, -3.75f)},
                        {"half along the second line", BXVector2(8, -1), BXVector3(0, 5, -7.5f)},
                        {"beyond the last line: its key B", BXVector2(25, 0), BXVector3(0, 6, -9)}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        BXVector3 offset;
        BXMatrix3 look;
        ASSERT_TRUE(CameraFocusAdvance::KeysByLines(lines, 2, BXVector2(1, 0), row.p, offset, look));
        EXPECT_NEAR((offset - row.offset).Length(), 0.0f, 1e-5f);
    }
    BXVector3 offset;
    BXMatrix3 look;
    EXPECT_FALSE(CameraFocusAdvance::KeysByLines(lines, 0, BXVector2(1, 0), BXVector2(), offset, look));
    // Outside the keyed area the nearest segment blends by the point's parameter along it.
    ASSERT_TRUE(CameraFocusAdvance::KeysByNearestLine(lines, 2, BXVector2(7, 5), offset, look));
    // The point (7, 5) is nearest to the second segment, (7 - 6) / 4 = 0.25 along it: 4 + 0.5 =
    // 4.5 and -6 - 0.75 = -6.75. Its 5 m to the side do not change the blend.
    EXPECT_NEAR((offset - BXVector3(0, 4.5f, -6.75f)).Length(), 0.0f, 1e-5f);
}

TEST(CameraFocusAdvanceSandbox, EqualBarycentricWeightsBlendHalfThenAThird) {
    const CameraFocusAdvanceKey a = AdvanceKeyAt(0, 0, BXVector3(3, 0, 0), 0.0f);
    const CameraFocusAdvanceKey b = AdvanceKeyAt(3, 0, BXVector3(0, 3, 0), 1.2f);
    const CameraFocusAdvanceKey c = AdvanceKeyAt(0, 3, BXVector3(0, 0, 3), -0.6f);
    const CameraFocusAdvanceTriangle triangle = {{&a, &b, &c}};
    BXVector3 offset;
    BXMatrix3 look;
    // The point (1, 1) has the weight 1/3 at each corner, and each key's offset has a 3 on an axis
    // of its own, so the result is (1, 1, 1). A wrong weight would show on the axis of its key.
    ASSERT_TRUE(CameraFocusAdvance::KeysByTriangles(&triangle, 1, BXVector2(1, 1), offset, look));
    EXPECT_NEAR((offset - BXVector3(1, 1, 1)).Length(), 0.0f, 1e-5f);
    // The keys' at axes point at headings 0, -1.2 and 0.6 (a turn about +Y by yaw heads at
    // -yaw): half-way from a to b (-0.6), then a third toward c: -0.2.
    EXPECT_NEAR(std::atan2(look.row[2].x, look.row[2].z), -0.2f, 1e-4f);
    // Outside the triangle nothing applies; all weight on c takes c's look.
    EXPECT_FALSE(CameraFocusAdvance::KeysByTriangles(&triangle, 1, BXVector2(3, 3), offset, look));
    // With no weight on a or b, the share of b within the two would be 0/0. The result must still
    // be exactly c's look, at heading 0.6.
    CameraFocusAdvance::IntepolateBy3Keys(a, b, c, BXVector3(0, 0, 1), offset, look);
    EXPECT_NEAR(std::atan2(look.row[2].x, look.row[2].z), 0.6f, 1e-5f);
}

TEST(CameraFocusAdvanceSandbox, StandsAtTheHeroPlusTheKeyOffsetInTheLookFrame) {
    InChild("advancelines", [](const std::string& dir) {
        LevelRig r(dir, "CameraFocusAdvance", AdvanceBlock(BUCRCGenerate("Boss")), "Advance1");
        camlog::AddKnownName("Boss");
        const sandbox::Obj boss = r.sb.SpawnHelper("Boss");
        const BXVector3 up(0, 1, 0), at(0, 0, 1), origin(0, 0, 0);
        gpAPIGameObj->SetPos(r.sb.Handle(boss), nullptr, &up, &at, &origin);
        CameraFocusAdvance* cam = r.Cam<CameraFocusAdvance>();
        ASSERT_NE(cam, nullptr);
        const std::vector<uint8_t> keys = AdvanceChain();
        // The block names no key resource, so the keys are loaded by hand after the camera exists.
        // This has to come before registering, as the first update already places the camera by
        // them.
        LoadAsCamera(r, cam, keys);
        EXPECT_EQ(r.Count("Advance1 keys 3 2 0"), 1u) << r.sb.TraceText();
        struct Row {
            const char* name;
            float z;
            BXVector3 offset;
        };
        const Row rows[] = {{"behind the first key", 1.0f, BXVector3(0, 2, -3)},
                            {"half-way between the first two", 4.0f, BXVector3(0, 3, -4.5f)},
                            {"beyond the last", 12.0f, BXVector3(0, 6, -9)}};
        r.Place(BXVector3(0, 0, rows[0].z), 0.0f);
        r.Register();
        for (const Row& row : rows) {
            SCOPED_TRACE(row.name);
            r.Place(BXVector3(0, 0, row.z), 0.0f);
            r.sb.Step(kDt);
            BXMatrix3 frame;
            // The key offset is applied in the look frame: row 0 to the side, row 1 up and row 2
            // forward. Half-way between the first two keys it is (0, 3, -4.5), so the camera
            // stands 3 m above the hero and 4.5 m behind.
            frame.FromAtAndWantedUp(BXVector3(0, 0, 1), BXVector3(0, 1, 0));
            const BXVector3 want = r.heroPos + frame.row[0] * row.offset.x + frame.row[1] * row.offset.y + frame.row[2] * row.offset.z;
            EXPECT_NEAR((r.CamPos() - want).Length(), 0.0f, 1e-4f);
            EXPECT_NEAR((r.CamAt() - BXVector3(0, 0, 1)).Length(), 0.0f, 1e-4f);
        }
    });
}

TEST(CameraFocusAdvanceSandbox, TargetFrameTurnsAtMostPiDtAndKeepsItOverTheFocus) {
    InChild("advanceturn", [](const std::string& dir) {
        LevelRig r(dir, "CameraFocusAdvance", AdvanceBlock(BUCRCGenerate("Boss")), "Advance2");
        const sandbox::Obj boss = r.sb.SpawnHelper("Boss");
        const BXVector3 up(0, 1, 0), at(0, 0, 1), origin(0, 0, 0);
        gpAPIGameObj->SetPos(r.sb.Handle(boss), nullptr, &up, &at, &origin);
        CameraFocusAdvance* cam = r.Cam<CameraFocusAdvance>();
        ASSERT_NE(cam, nullptr);
        // Activation (dt 0) turns at once: the hero east of the focus.
        r.Place(BXVector3(5, 0, 0), 0.0f);
        r.Register();
        EXPECT_NEAR((cam->GetTargetFrame().row[2] - BXVector3(1, 0, 0)).Length(), 0.0f, 1e-5f);
        // A quarter turn away: π dt per frame.
        r.Place(BXVector3(0, 0, 5), 0.0f);
        float last = 0.0f;
        for (int frame = 1; frame <= 3; ++frame) {
            r.sb.Step(kDt);
            const BXVector3 f = cam->GetTargetFrame().row[2];
            const float turned = std::atan2(f.z, f.x);
            // The heading is measured from +X toward +Z. A quarter turn is asked for but pi / 30,
            // which is 6 degrees, is allowed in a frame, so after three frames the target frame
            // has turned 18 of the 90 degrees.
            EXPECT_NEAR(turned - last, 3.14159265f * kDt, 1e-3f) << "frame " << frame;
            EXPECT_NEAR(f.y, 0.0f, 1e-6f);
            last = turned;
        }
        // Straight above the focus: the target frame stays as it was.
        const BXMatrix3 before = cam->GetTargetFrame();
        // Half a millimetre to the side is too little to give a heading, so the target frame must
        // not swing round to it. The look frame is free to point straight up at the hero.
        r.Place(BXVector3(0.0005f, 4, 0), 0.0f);
        r.sb.Step(kDt);
        EXPECT_NEAR((cam->GetTargetFrame().row[2] - before.row[2]).Length(), 0.0f, 1e-6f);
        EXPECT_NEAR(cam->GetLookFrame().row[2].y, 1.0f, 1e-3f);
    });
}

TEST(CameraFocusAdvanceSandbox, WithoutKeyDataTheCameraIsNotMoved) {
    InChild("advancenone", [](const std::string& dir) {
        LevelRig r(dir, "CameraFocusAdvance", AdvanceBlock(kNone), "Advance3");
        CameraFocusAdvance* cam = r.Cam<CameraFocusAdvance>();
        ASSERT_NE(cam, nullptr);
        EXPECT_EQ(cam->GetKeyCount(), 0u);
        // Counted before the bad bytes are loaded, because the refusal line begins with the same
        // words and would be counted here as well.
        EXPECT_EQ(r.Count("Advance3 keys 0 0 0"), 1u) << r.sb.TraceText();
        // Bad bytes count as no data, with one line.
        std::vector<uint8_t> bad = AdvanceChain();
        bad.resize(bad.size() - 1);
        LoadAsCamera(r, cam, bad);
        EXPECT_EQ(cam->GetLineCount(), 0u);
        EXPECT_EQ(r.Count("Advance3 keys 0 0 0 refused: lines past the end"), 1u) << r.sb.TraceText();
        r.PlaceCam(BXVector3(7, 2, -3), BXVector3(0, 0, 1));
        r.Place(BXVector3(1, 0, 4), 0.0f);
        r.Register();
        r.sb.Step(kDt);
        EXPECT_NEAR((r.CamPos() - BXVector3(7, 2, -3)).Length(), 0.0f, 1e-6f);
    });
}

// ---- Crawl spline camera -----------------------------------------------------------------------

TEST(CameraSplineCrawlSandbox, LagOfOneToFourStepsAdvancesOneStepElseJumps) {
    struct Row {
        const char* name;
        float current, w, step, want;
    };
    // The lag is measured in steps: (1.0 - 0) / 0.5 = 2 is trailed, while 2.0 / 0.5 = 4 is already
    // too far and jumps. A lag of one step or less, a hero who went backward and a step of 0 all
    // end exactly at the hero's distance.
    const Row rows[] = {{"lag of two steps: one step", 0.0f, 1.0f, 0.5f, 0.5f},
                        {"lag of 3.9 steps: one step", 0.0f, 1.95f, 0.5f, 0.5f},
                        {"lag of exactly four steps: jumps", 0.0f, 2.0f, 0.5f, 2.0f},
                        {"lag of ten steps: jumps", 1.0f, 6.0f, 0.5f, 6.0f},
                        {"lag of one step or less: at the hero", 0.0f, 0.4f, 0.5f, 0.4f},
                        {"backward: jumps", 3.0f, 1.0f, 0.5f, 1.0f},
                        {"speed 0: no lag", 0.0f, 1.5f, 0.0f, 1.5f}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_FLOAT_EQ(CameraSplineCrawl::Advance(row.current, row.w, row.step), row.want);
    }
    // Progress is 1 - (node - current) / span: 1 - (10 - 7) / 4 = 0.25. Far from the node this
    // would be 1 - 10 / 4 = -1.5, which is held at 0.
    EXPECT_FLOAT_EQ(CameraSplineCrawl::SectionProgress(10.0f, 7.0f, 4.0f), 0.25f);
    EXPECT_FLOAT_EQ(CameraSplineCrawl::SectionProgress(10.0f, 0.0f, 4.0f), 0.0f);
    EXPECT_FLOAT_EQ(CameraSplineCrawl::SectionProgress(10.0f, 10.0f, 0.0f), 1.0f) << "a section of no span is done";
}

TEST(CameraSplineCrawlSandbox, NearVerticalHeadingTakesTheSurfaceUpAndTurnsAt130DegreesPerSecond) {
    // A unit heading with y = 0.95, steep enough to start the turning state. The direction d is at
    // a right angle to it, so the whole turn is 90 degrees and takes many frames at the limited
    // rate.
    BXVector3 heading(0.0f, 0.95f, std::sqrt(1.0f - 0.95f * 0.95f));
    bool turning = false;
    const BXVector3 surfaceUp(0, 0, -1), d(1, 0, 0);
    int frames = 0;
    BXVector3 up = CameraSplineCrawl::StepHeading(heading, turning, d, surfaceUp, kDt);
    EXPECT_TRUE(turning);
    EXPECT_EQ(up, surfaceUp);
    // The limit of 2.268928 rad is 130 degrees a second, about 4.3 degrees a frame. Since d is
    // perpendicular to the heading, turning by that angle scales the height by its cosine.
    EXPECT_NEAR(heading.y, 0.95f * std::cos(2.268928f * kDt), 0.01f) << "the first turn is limited";
    // StepHeading carries its state in heading and turning, which the caller keeps between frames.
    // The cap of 200 frames ends the loop if the turn does not finish.
    while (turning && frames < 200) {
        const BXVector3 before = heading;
        up = CameraSplineCrawl::StepHeading(heading, turning, d, surfaceUp, kDt);
        EXPECT_LE(Angle(before, heading), 2.268928f * kDt + 1e-4f) << "frame " << frames;
        ++frames;
    }
    EXPECT_FALSE(turning);
    EXPECT_GT(frames, 10);
    // Turning ends once the blended heading is within 0.001 rad: about 0.0785 of the way to d.
    EXPECT_LT(Angle(heading, d), 0.001f / (2.3561945f * kDt) + 1e-3f);
    // A level heading blends toward the direction at once, with world up.
    BXVector3 level(0, 0, 1);
    bool off = false;
    up = CameraSplineCrawl::StepHeading(level, off, d, surfaceUp, kDt);
    EXPECT_FALSE(off);
    EXPECT_EQ(up, BXVector3(0, 1, 0));
    // The level case moves the heading 135 degrees a second times dt, about 0.0785, of the
    // straight way toward d and then restores unit length. No turning state is entered.
    BXVector3 want = BXVector3(0, 0, 1) + (d - BXVector3(0, 0, 1)) * (2.3561945f * kDt);
    want.Normalize();
    EXPECT_NEAR((level - want).Length(), 0.0f, 1e-6f);
}

TEST(CameraSplineCrawlSandbox, SettingsBlocksAndMessages) {
    // Settings at byte 120 of the block: height 1.5, back 4, pitch 30 degrees, side 0.5.
    const uint32_t at = 120;
    const std::vector<uint8_t> block =
        camtest::Params({{12, 0.5f}, {at + 12, 1.5f}, {at + 16, 4.0f}, {at + 20, 30.0f}, {at + 24, 0.5f}}, {{80, at - 80}}, at + 28);
    struct Row {
        const char* name;
        uint32_t rel;
        uint32_t size;
        bool ok;
    };
    // The reference at byte 80 counts from itself, so 40 leads to byte 120, and 0 means that there
    // are no settings. In the last row the size word says 144, while the fourth value occupies
    // bytes 144 to 147.
    const Row rows[] = {{"the block's settings", at - 80, at + 28, true},
                        {"no reference", 0, at + 28, false},
                        {"settings past the block's end", at - 80, at + 24, false}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The block holds what follows the size word, so a size word is put in front of it here.
        // The positions 80 and 120 count from that word.
        std::vector<uint8_t> whole(4 + block.size());
        std::memcpy(whole.data() + 4, block.data(), block.size());
        std::memcpy(whole.data() + 80, &row.rel, 2);
        std::memcpy(whole.data(), &row.size, 4);
        CameraSplineCrawl::Settings s;
        EXPECT_EQ(CameraSplineCrawl::ReadSettings(whole.data(), 80, s), row.ok);
        if (row.ok) {
            EXPECT_FLOAT_EQ(s.fHeight, 1.5f);
            EXPECT_FLOAT_EQ(s.fBack, 4.0f);
            EXPECT_NEAR(s.fPitch, 30.0f * kDeg, 1e-6f);
            EXPECT_FLOAT_EQ(s.fSide, 0.5f);
        }
    }
    InChild("crawlmsgs", [&block](const std::string& dir) {
        LevelRig r(dir, "CameraSplineCrawl", block, "Crawl1");
        CameraSplineCrawl* cam = r.Cam<CameraSplineCrawl>();
        ASSERT_NE(cam, nullptr);
        EXPECT_FLOAT_EQ(cam->GetStartSettings().fBack, 4.0f);
        EXPECT_FLOAT_EQ(cam->GetTargetSettings().fHeight, 1.5f);
        const float speed = 2.0f;
        r.sb.Send(r.cam, kMsg_CrawlCameraSetSpeed, Bytes(speed));
        // The camera follows at 1.2 times the speed it is sent, so 2 becomes 2.4. Tests that work
        // out steps have to use the raised speed.
        EXPECT_FLOAT_EQ(cam->GetFollowSpeed(), 2.4f);
        const BXVector3 wall(1, 0, 0);
        std::vector<uint8_t> record = Bytes(wall);
        record.push_back(3);
        record.push_back(0);
        EXPECT_EQ(r.sb.Send(r.cam, kMsg_CrawlWallInfo, record), 1);
        EXPECT_EQ(cam->GetSurfaceUp(), wall);
        // Without a spline the registered camera does nothing.
        r.PlaceCam(BXVector3(3, 1, 2), BXVector3(0, 0, 1));
        r.Register();
        r.sb.Step(kDt);
        EXPECT_NEAR((r.CamPos() - BXVector3(3, 1, 2)).Length(), 0.0f, 1e-6f);
        const uint32_t none = kNone;
        EXPECT_EQ(r.sb.Send(r.cam, kMsg_SetSpline, Bytes(none)), 1);
        EXPECT_EQ(cam->GetSpline(), kInvalidGameObjHandle);
    });
}

// A straight crawl path along +Z from the origin, 20 m long, answered for every spline call.
void AnswerStraightCrawlPath(LevelRig& r, const std::vector<uint8_t>* nodeBlock, float nodeFraction) {
    // One straight path serves every spline the camera asks about, so the handle sent by a test
    // can be any number and no spline object is needed.
    r.sb.AnswerValue("APIBSpline.GetLength", sandbox::Value::Float(20.0));
    r.sb.Answer("APIBSpline.GetNearestPoint", [](const sandbox::Call& c) -> std::optional<sandbox::Value> {
        const BUVector3& point = *static_cast<const BUVector3*>(c.values[3].p);
        // Points before the start or past the end are held to the path. The return value is the
        // fraction of the length, so z = 5 gives 0.25. The output pointers are written only when
        // the caller passed them.
        const float z = std::fmin(std::fmax(point.z, 0.0f), 20.0f);
        if (c.values[4].p != nullptr) *static_cast<BUVector3*>(const_cast<void*>(c.values[4].p)) = BUVector3(0.0f, 0.0f, z);
        if (c.values[5].p != nullptr) *static_cast<BUVector3*>(const_cast<void*>(c.values[5].p)) = BUVector3(0.0f, 0.0f, 1.0f);
        return sandbox::Value::Float(z / 20.0f);
    });
    r.sb.Answer("APIBSpline.GetPosAtDistance", [](const sandbox::Call& c) -> std::optional<sandbox::Value> {
        const float d = float(c.values[2].f);
        if (c.values[3].p != nullptr) *static_cast<BUVector3*>(const_cast<void*>(c.values[3].p)) = BUVector3(0.0f, 0.0f, d);
        if (c.values[4].p != nullptr) *static_cast<BUVector3*>(const_cast<void*>(c.values[4].p)) = BUVector3(0.0f, 0.0f, 1.0f);
        return sandbox::Value();
    });
    // The node's bytes are handed over as a plain pointer, so the vector must outlive the sandbox.
    // The fraction 0.75 on the 20 m path puts the node at 15 m.
    if (nodeBlock != nullptr) {
        r.sb.AnswerValue("APIBSpline.GetNodeData", sandbox::Value::Ptr(nodeBlock->data()));
        r.sb.AnswerValue("APIBSpline.GetNodePosInSpline", sandbox::Value::Float(nodeFraction));
    }
}

TEST(CameraSplineCrawlSandbox, TrailsOneStepJumpsAndBlendsTowardTheTargetNode) {
    // Block settings: height 1.5, back 4, pitch 0, side 0.5 (at byte 120).
    const std::vector<uint8_t> block = camtest::Params({{12, 0.5f}, {132, 1.5f}, {136, 4.0f}, {140, 0.0f}, {144, 0.5f}},
                                                       {{24, 0}, {28, kNone}, {32, kNone}, {80, 40}}, 148);
    // A node's data: its settings (height 3, back 6, pitch 0, side 0) referred to at 12, present.
    std::vector<uint8_t> node(4 + 48, 0);
    const uint32_t nodeSize = uint32_t(node.size());
    const uint16_t rel = 12;
    const uint32_t present = 1;
    const float height = 3.0f, back = 6.0f;
    std::memcpy(node.data(), &nodeSize, 4);
    std::memcpy(node.data() + 12, &rel, 2);
    std::memcpy(node.data() + 20, &present, 4);
    std::memcpy(node.data() + 24 + 12, &height, 4);
    std::memcpy(node.data() + 24 + 16, &back, 4);
    InChild("crawlrun", [&](const std::string& dir) {
        LevelRig r(dir, "CameraSplineCrawl", block, "Crawl2");
        CameraSplineCrawl* cam = r.Cam<CameraSplineCrawl>();
        ASSERT_NE(cam, nullptr);
        AnswerStraightCrawlPath(r, &node, 0.75f);
        const uint32_t spline = 0x00ABCDEFu;
        const float speed = 3.0f;  // 3.6 m/s: 0.12 m a frame
        // The spline and the speed are sent, and the hero is placed, before registering. The
        // camera therefore starts at the hero's point, 5 m along, with no lag to make up.
        r.sb.Send(r.cam, kMsg_SetSpline, Bytes(spline));
        r.sb.Send(r.cam, kMsg_CrawlCameraSetSpeed, Bytes(speed));
        r.Place(BXVector3(0, 0, 5), 0.0f);
        r.Register();
        EXPECT_FLOAT_EQ(cam->GetCurrentDistance(), 5.0f);
        BXMatrix3 ori;
        ori.FromAtAndWantedUp(BXVector3(0, 0, 1), BXVector3(0, 1, 0));
        // Builds the expected place from a point on the path: back along its direction, then up
        // and to the side. The three amounts are passed in separately so that a blended value can
        // be checked on its own.
        auto expectAt = [&](float distance, float backDistance, float up, float side, const char* what) {
            const BXVector3 want = BXVector3(0, 0, distance) - ori.row[2] * backDistance + ori.row[1] * up + ori.row[0] * side;
            EXPECT_NEAR((r.CamPos() - want).Length(), 0.0f, 1e-4f) << what;
        };
        r.sb.Step(kDt);
        expectAt(5.0f, 4.0f, 1.5f, 0.5f, "the block's settings behind the hero's point");
        // The hero 0.3 m on (2.5 steps): one step, then one more, then the rest (under a step).
        r.Place(BXVector3(0, 0, 5.3f), 0.0f);
        // A step is 3.6 / 30 = 0.12 m. The lag of 0.3 m is 2.5 steps, so the camera goes to 5.12;
        // 0.18 m is 1.5 steps, so to 5.24; the last 0.06 m is under a step and is closed at once.
        const float trail[] = {5.12f, 5.24f, 5.3f};
        for (float want : trail) {
            r.sb.Step(kDt);
            EXPECT_NEAR(cam->GetCurrentDistance(), want, 1e-4f);
        }
        // The node at 15 m becomes the target: progress runs over the 9.7 m section.
        const uint32_t index = 2;
        EXPECT_EQ(r.sb.Send(r.cam, kMsg_CrawlCameraTargetNode, Bytes(index)), 1);
        EXPECT_FLOAT_EQ(cam->GetNodeDistance(), 15.0f);
        // The section runs from where the camera is when the message arrives, 5.3 m, to the node
        // at 15 m. Sent at another moment, the same message would give another span.
        EXPECT_NEAR(cam->GetSectionSpan(), 9.7f, 1e-4f);
        EXPECT_FLOAT_EQ(cam->GetTargetSettings().fBack, 6.0f);
        // Five steps or more behind: the camera jumps to the hero; the blend follows a frame later.
        r.Place(BXVector3(0, 0, 10.15f), 0.0f);
        r.sb.Step(kDt);
        EXPECT_NEAR(cam->GetCurrentDistance(), 10.15f, 1e-4f);
        r.sb.Step(kDt);
        EXPECT_NEAR(cam->GetProgress(), 0.5f, 1e-4f);
        // Half-way between the block's settings and the node's: back (4 + 6) / 2 = 5, height (1.5
        // + 3) / 2 = 2.25 and side (0.5 + 0) / 2 = 0.25.
        expectAt(10.15f, 5.0f, 2.25f, 0.25f, "half-way toward the node's settings");
        // Speed 0 follows without lag.
        const float zero = 0.0f;
        r.sb.Send(r.cam, kMsg_CrawlCameraSetSpeed, Bytes(zero));
        r.Place(BXVector3(0, 0, 10.2f), 0.0f);
        r.sb.Step(kDt);
        EXPECT_NEAR(cam->GetCurrentDistance(), 10.2f, 1e-4f);
    });
}

}  // namespace levelcamtest
