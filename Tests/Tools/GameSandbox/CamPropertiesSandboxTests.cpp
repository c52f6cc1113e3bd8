// The camera properties manager in the logic sandbox: tables per lens, requests by priority,
// dead cameras, queries. The lenses keep the field of view they were given (overrides).
#include <gtest/gtest.h>

#include <cfloat>
#include <cstring>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "GameAssets/GameLogic/Main/Manager/CamPropertiesManager.h"
#include "Support/ChildProcess.h"
#include "Support/TestTempDir.h"
#include "Tools/Lib/GameSandbox/LogicSandbox.h"

namespace camprops_test {

using sandbox::Call;
using sandbox::LogicSandbox;
using sandbox::Obj;
using sandbox::Value;

// Seconds per frame. The fades below are counted in it: a fade of 1 s takes ten steps.
constexpr float kStep = 0.1f;
using Mgr = CamPropertiesManager;

template <class T>
std::vector<uint8_t> Bytes(const T& v) {
    std::vector<uint8_t> b(sizeof v);
    std::memcpy(b.data(), &v, sizeof v);
    return b;
}

// The block after its size word (the sandbox writes that): fields +12, +16, +20 of the block.
std::vector<uint8_t> Block(float fovDegrees, float nearClip, float farClip) {
    // The vector leaves out the 4-byte size word, so index 8 here is offset +12 of the block, 12
    // is +16 and 16 is +20. The bytes before them stay zero.
    std::vector<uint8_t> b(20, 0);
    std::memcpy(b.data() + 8, &fovDegrees, 4);
    std::memcpy(b.data() + 12, &nearClip, 4);
    std::memcpy(b.data() + 16, &farClip, 4);
    return b;
}

// dir is declared before sb because sb is built from its path and must be destroyed first. The
// answers capture `this`, so a Fixture has to stay where it was built.
struct Fixture {
    testsupport::TestTempDir dir{"camprops"};
    LogicSandbox sb{dir.Path()};
    Obj manager;
    std::vector<Obj> lenses;
    std::map<uint32_t, float> fov;  // what each lens was given last

    Fixture() {
        // 57.29578 degrees is 1 radian, the same angle the GetFOVAngle answer gives for a lens
        // that was never set. Default and lens agree at the start, so no write is needed.
        manager = sb.Spawn("CamPropertiesManager", Block(57.29578f, 0.1f, 300.0f));
        // Six lenses, one more than the manager takes, so that the limit of five can be reached.
        for (int i = 0; i < 6; ++i) lenses.push_back(sb.SpawnHelper("Lens" + std::to_string(i), uint32_t(3 + i)));
        sb.Answer("APICamera.GetFOVAngle", [this](const Call& c) -> std::optional<Value> {
            auto it = fov.find(uint32_t(c.values[0].i));
            return Value::Float(it != fov.end() ? it->second : 1.0f);
        });
        sb.Answer("APICamera.SetFOVAngle", [this](const Call& c) -> std::optional<Value> {
            fov[uint32_t(c.values[0].i)] = float(c.values[2].f);
            return Value::Int(0);
        });
        sb.Start();
    }
    GameObjHandle Lens(int i) { return sb.Handle(lenses[size_t(i)]); }
    // The field of view is in radians and the fades in seconds. fadeOut stays with the request and
    // is used when that request is cleared.
    void Set(int lens, float value, uint32_t priority, float fadeIn, float fadeOut = 0.0f) {
        Mgr::SetDataMsg m{fadeIn, fadeOut, value, 0.0f, FLT_MAX, {kCamProperty_FOV, {}, priority, Lens(lens)}};
        sb.Send(manager, kMsg_SetCamProperty, Bytes(m));
    }
    void Steps(int n) {
        for (int i = 0; i < n; ++i) sb.Step(kStep);
    }
};

void InChild(const std::function<void(Fixture&)>& body) {
    test::RunInChildProcess([&body] {
        Fixture f;
        body(f);
    });
}

TEST(CamPropertiesSandbox, ASecondRequestAtTheSamePriorityReplacesTheFirstFromTheCurrentValue) {
    InChild([](Fixture& f) {
        f.Set(0, 0.5f, 5, 1.0f);
        // From 1.0 to 0.5 over 1 s: after 0.5 s the value is 1.0 - 0.5 * 0.5 = 0.75.
        f.Steps(5);
        EXPECT_NEAR(f.fov[f.Lens(0)], 0.75f, 1e-4f);
        // Replaced: 0.75 to 0.95 over 0.5 s, 0.04 a step.
        f.Set(0, 0.95f, 5, 0.5f);
        f.Steps(1);
        EXPECT_NEAR(f.fov[f.Lens(0)], 0.79f, 1e-4f);
        // Four steps would finish the fade of 0.5 s. The two extra ones check that the value stops
        // at 0.95 and does not run past it.
        f.Steps(6);
        EXPECT_NEAR(f.fov[f.Lens(0)], 0.95f, 1e-4f);
        EXPECT_NE(f.sb.TraceText().find("lens 0 fov @5 -> 0.950"), std::string::npos);
    });
}

TEST(CamPropertiesSandbox, PriorityZeroIsRefusedAndASixthLensIgnored) {
    InChild([](Fixture& f) {
        f.Set(0, 0.5f, 0, 0.0f);
        f.Steps(2);
        // count() is used because operator[] would insert a 0.0 for the lens, which the
        // GetFOVAngle answer would then hand out as its angle.
        EXPECT_EQ(f.fov.count(f.Lens(0)), 0u);  // the table holds the default the lens has
        EXPECT_NE(f.sb.TraceText().find("fov @0 refused"), std::string::npos);
        // The refused request has still given lens 0 a table. Lenses 1 to 4 fill the other four,
        // and lens 5 finds none left.
        for (int i = 1; i < 6; ++i) f.Set(i, 0.5f, 3, 0.0f);
        f.Steps(2);
        for (int i = 1; i < 5; ++i) EXPECT_FLOAT_EQ(f.fov[f.Lens(i)], 0.5f) << i;
        EXPECT_EQ(f.fov.count(f.Lens(5)), 0u);
        EXPECT_NE(f.sb.TraceText().find("five lenses are managed"), std::string::npos);
    });
}

TEST(CamPropertiesSandbox, ADeadCamerasSlotIsReusedAndLaterTablesMoveDownOneSlotPerCall) {
    InChild([](Fixture& f) {
        for (int i = 0; i < 4; ++i) f.Set(i, 0.5f, 3, 0.0f);
        f.Steps(1);
        ASSERT_TRUE(f.sb.Unload(f.lenses[1]));
        // The next update drops the dead lens's table: tables 2 and 3 move down one slot each.
        f.Steps(2);
        f.Set(4, 0.6f, 3, 0.0f);
        f.Steps(1);
        EXPECT_FLOAT_EQ(f.fov[f.Lens(4)], 0.6f);
        // The "lens 3" of the trace is the table's slot, not lenses[3]. Without lens 1 the tables
        // of lenses 0, 2 and 3 sit in slots 0 to 2, so lens 4 gets slot 3.
        EXPECT_NE(f.sb.TraceText().find("lens 3 fov @3 -> 0.600"), std::string::npos) << f.sb.TraceText();
    });
}

TEST(CamPropertiesSandbox, AQueryOnALensWithoutATableMakesItAndAnswersTheDefault) {
    InChild([](Fixture& f) {
        Mgr::GetMsg q{{kCamProperty_FOV, {}, 24, f.Lens(2)}, -1.0f};
        // The query writes its answer into this same buffer, so it is copied back into q
        // afterwards. The -1 put in before shows whether an answer was written.
        std::vector<uint8_t> payload = Bytes(q);
        EXPECT_EQ(f.sb.SendQuery(f.manager, kMsg_GetCamProperty, &payload), 1);
        std::memcpy(&q, payload.data(), sizeof q);
        EXPECT_NEAR(q.fValue, 1.0f, 1e-5f);
        // The far clip's default of the same, now existing, table.
        q = {{kCamProperty_Far, {}, 24, f.Lens(2)}, -1.0f};
        payload = Bytes(q);
        f.sb.SendQuery(f.manager, kMsg_GetCamProperty, &payload);
        std::memcpy(&q, payload.data(), sizeof q);
        EXPECT_FLOAT_EQ(q.fValue, 300.0f);
    });
}

TEST(CamPropertiesSandbox, AClearHandsOverToTheNextLowerRequestOverItsFadeOut) {
    InChild([](Fixture& f) {
        f.Set(0, 0.8f, 3, 0.0f);
        // Both requests are held, and the higher priority decides the value. The 0.4 s fade-out
        // belongs to this one and times the hand-over below.
        f.Set(0, 0.4f, 5, 0.0f, 0.4f);
        f.Steps(2);
        EXPECT_FLOAT_EQ(f.fov[f.Lens(0)], 0.4f);
        Mgr::SetMsg clear{kCamProperty_FOV, {}, 5, f.Lens(0)};
        f.sb.Send(f.manager, kMsg_ClearCamProperty, Bytes(clear));
        f.Steps(2);
        // Halfway through the 0.4 s fade-out: 0.4 + (0.8 - 0.4) * 0.5 = 0.6. Three more steps go
        // past its end and must leave the value at 0.8.
        EXPECT_NEAR(f.fov[f.Lens(0)], 0.6f, 1e-4f);
        f.Steps(3);
        EXPECT_FLOAT_EQ(f.fov[f.Lens(0)], 0.8f);
        EXPECT_NE(f.sb.TraceText().find("lens 0 fov @5 cleared"), std::string::npos);
    });
}

}  // namespace camprops_test
