// The post-effect manager in the logic sandbox, against the fake cameras (which keep the record
// set last): priorities, blends, fading clears, pauses, lens slots.
#include <gtest/gtest.h>

#include <cstdio>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "GameAssets/GameLogic/Common/Misc/PostFXManager.h"
#include "Support/ChildProcess.h"
#include "Support/TestTempDir.h"
#include "Tools/Lib/GameSandbox/LogicSandbox.h"

namespace postfx_test {

using sandbox::LogicSandbox;
using sandbox::Obj;

// The tests call the manager's static functions directly, advance the sandbox in fixed steps and
// read the blend from the arguments of the recorded camera calls. A request with time 0 reaches
// the camera within the call, while a timed one needs steps, one camera call for each step of the
// blend. At 0.1 s a step, a blend of 1 s takes ten steps, and the expected values follow from
// that. The manager's own lens slots and stacks are read where the calls alone cannot show that a
// request was dropped or removed.
constexpr float kStep = 0.1f;

PostFx_Fog Fog(float start, float end, float r, float g, float b, float a) {
    return {{start, end, r, g, b, a}, true, PostFXManager::kFogGamma};
}

// The argument text of each PostFxSetFog call from `from` on (one per call).
std::vector<std::string> FogSets(const LogicSandbox& sb, size_t from = 0) {
    std::vector<std::string> out;
    const auto calls = sb.Calls("APICamera.PostFxSetFog");
    // Starting at `from` lets a test skip the calls its setup made.
    for (size_t i = from; i < calls.size(); ++i) out.push_back(calls[i].args);
    return out;
}

// The i-th fog value of a traced record ("...afValues=[a,b,...]..."); NAN for a null record.
float FogValue(const std::string& args, int i) {
    const size_t at = args.find("afValues=[");
    if (at == std::string::npos) return NAN;  // also an empty list
    // 10 is the length of "afValues=[", so the pointer starts at the first value.
    const char* p = args.c_str() + at + 10;
    // Each pass moves behind the next comma. If the text runs out of commas the result is NAN,
    // which fails any comparison with an expected number. strtof stops by itself at the comma
    // after the value.
    for (int k = 0; k < i && p != nullptr; ++k) {
        p = std::strchr(p, ',');
        if (p != nullptr) ++p;
    }
    return p != nullptr ? std::strtof(p, nullptr) : NAN;
}

// Both conditions are needed: the word null may also stand for some other argument of a call that
// does carry fog values.
bool IsOff(const std::string& args) { return args.find("null") != std::string::npos && args.find("afValues") == std::string::npos; }

struct Fixture {
    // The directory is declared first, so it exists before the sandbox and is removed after it.
    testsupport::TestTempDir dir{"postfx"};
    LogicSandbox sb{dir.Path()};
    Obj manager;
    Obj lens;
    GameObjHandle hLens = kInvalidGameObjHandle;

    Fixture() {
        manager = sb.Spawn("PostFXManager");
        lens = sb.SpawnHelper("CamLens0", 3);
        sb.Start();
        // The handle is read only after the start.
        hLens = sb.Handle(lens);
    }
    void Steps(int n) {
        for (int i = 0; i < n; ++i) sb.Step(kStep);
    }
};

// Each case runs in a process of its own (the engine starts once per process).
void InChild(const std::function<void(Fixture&)>& body) {
    test::RunInChildProcess([&body] {
        Fixture f;
        body(f);
    });
}

TEST(PostFxSandbox, AHigherRequestBlendsLinearlyFromTheCurrentFog) {
    InChild([&](Fixture& f) {
    PostFXManager::SetupFog(f.hLens, Fog(25, 90, 0.55f, 0.62f, 0.75f, 1), 0, 0.0f);
    ASSERT_EQ(FogSets(f.sb).size(), 1u);
    EXPECT_FLOAT_EQ(FogValue(FogSets(f.sb)[0], 1), 90.0f);
    PostFXManager::SetupFog(f.hLens, Fog(2, 12, 0.6f, 0.3f, 0.2f, 1), 5, 1.0f);
    // Ten steps finish the blend; the two extra ones show that no further calls follow it.
    f.Steps(12);
    const auto sets = FogSets(f.sb, 1);
    ASSERT_EQ(sets.size(), 10u);  // nine blend steps and the wanted record at the end
    for (size_t i = 0; i < sets.size(); ++i) {
        SCOPED_TRACE("step " + std::to_string(i + 1));
        // The end distance falls by a tenth of 78 with each step: 82.2 after the first, 51 after
        // the fifth and 12 after the tenth.
        EXPECT_NEAR(FogValue(sets[i], 1), 90.0f + (12.0f - 90.0f) * float(i + 1) / 10.0f, 1e-3f);
        EXPECT_NE(sets[i].find("bEnabled=1"), std::string::npos) << "the fog stays on: " << sets[i];
    }
    EXPECT_NEAR(FogValue(sets[4], 1), 51.0f, 1e-3f);
    EXPECT_NE(f.sb.TraceText().find("lens 0 fog blend done on"), std::string::npos);
    });
}

TEST(PostFxSandbox, ARequestBelowTheTopRestartsTheRunningBlendOnly) {
    InChild([&](Fixture& f) {
    PostFXManager::SetupFog(f.hLens, Fog(25, 90, 1, 1, 1, 1), 0, 0.0f);
    PostFXManager::SetupFog(f.hLens, Fog(2, 12, 1, 1, 1, 1), 5, 1.0f);
    f.Steps(5);
    ASSERT_FALSE(FogSets(f.sb).empty());
    EXPECT_NEAR(FogValue(FogSets(f.sb).back(), 1), 51.0f, 1e-3f);
    // Priority 3 is below the running 5, so its fog does not become the target; it only restarts
    // the clock.
    PostFXManager::SetupFog(f.hLens, Fog(40, 60, 1, 1, 1, 1), 3, 1.0f);
    f.Steps(1);
    // The clock starts again from the blend's start value (90): one step of ten.
    EXPECT_NEAR(FogValue(FogSets(f.sb).back(), 1), 82.2f, 1e-3f);
    // The blend ends at 12, the end distance of priority 5, and not at the 60 of the later
    // request.
    f.Steps(12);
    EXPECT_NEAR(FogValue(FogSets(f.sb).back(), 1), 12.0f, 1e-3f);
    });
}

TEST(PostFxSandbox, AFadingClearHidesLowerRequestsUntilClearedWithoutFade) {
    InChild([&](Fixture& f) {
    PostFXManager::SetupFog(f.hLens, Fog(25, 90, 1, 1, 1, 1), 0, 0.0f);
    PostFXManager::SetupFog(f.hLens, Fog(2, 12, 1, 1, 1, 1), 5, 0.0f);
    const size_t before = FogSets(f.sb).size();
    PostFXManager::ClearFog(f.hLens, 5, true, 0.5f);
    f.Steps(8);
    const auto sets = FogSets(f.sb, before);
    // The last three calls are the fourth of five fade steps, with a start of 2 + 4998 x 0.8 =
    // 4000.4, then the fifth at 5000, then the null record.
    ASSERT_GE(sets.size(), 3u);
    // The fade reaches its end (start 5000) with the fog still on, then switches it off.
    EXPECT_NEAR(FogValue(sets[sets.size() - 3], 0), 2.0f + (5000.0f - 2.0f) * 0.8f, 0.5f);
    EXPECT_NEAR(FogValue(sets[sets.size() - 2], 0), 5000.0f, 1e-3f);
    for (size_t i = 0; i + 1 < sets.size(); ++i) EXPECT_NE(sets[i].find("bEnabled=1"), std::string::npos) << sets[i];
    EXPECT_TRUE(IsOff(sets.back())) << sets.back();
    // The priority-0 fog is still requested, but its values must not show while the fade holds
    // slot 5.
    for (const auto& s : sets) EXPECT_EQ(s.find("afValues=[25,90"), std::string::npos) << s;
    // Cleared without fade, the priority-0 fog comes back.
    PostFXManager::ClearFog(f.hLens, 5, false, 0.0f);
    // No step is needed: a clear without fade or time acts within the call.
    EXPECT_NEAR(FogValue(FogSets(f.sb).back(), 1), 90.0f, 1e-3f);
    });
}

TEST(PostFxSandbox, RequestsThatAreClearsOrSwitchOff) {
    struct Row {
        const char* name;
        bool halo;
        float value;  // halo strength or fog alpha
    };
    const Row rows[] = {{"halo of strength 0", true, 0.0f}, {"fog of alpha 0 at once", false, 0.0f}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        InChild([&](Fixture& f) {
        if (r.halo) {
            PostFXManager::SetupHalo(f.hLens, {0.8f, 1.0f, 0}, 3, 0.0f);
            // The second request uses the same priority, so a strength of 0 takes the first one
            // out instead of stacking on it.
            PostFXManager::SetupHalo(f.hLens, {r.value, 1.0f, 0}, 3, 0.0f);
            const auto calls = f.sb.Calls("APICamera.PostFxSetHalo");
            ASSERT_EQ(calls.size(), 2u);
            EXPECT_NE(calls.back().args.find("null"), std::string::npos) << calls.back().args;
            // The stack is checked as well, since a null record alone would not show that the
            // request is gone.
            EXPECT_EQ(PostFXManager::smLenses[0].halo.stack.GetCount(), 0u);
        } else {
            // An alpha of 0 with no blend time gives a single call, which switches the fog off,
            // rather than a fog nobody can see.
            PostFXManager::SetupFog(f.hLens, Fog(1, 2, 1, 1, 1, r.value), 0, 0.0f);
            ASSERT_EQ(FogSets(f.sb).size(), 1u);
            EXPECT_TRUE(IsOff(FogSets(f.sb)[0])) << FogSets(f.sb)[0];
        }
        });
    }
}

TEST(PostFxSandbox, WhileThePackageIsPausedOnlyPrioritySixBlends) {
    struct Row {
        uint32_t priority;
        bool blends;
    };
    for (const Row r : {Row{6, true}, Row{5, false}, Row{7, false}}) {
        SCOPED_TRACE("priority " + std::to_string(r.priority));
        InChild([&](Fixture& f) {
        f.sb.World().Package(2).uiPausedMask = 1;
        // A request without a blend time is applied even while paused, so each row starts from one
        // call.
        PostFXManager::SetupFog(f.hLens, Fog(25, 90, 1, 1, 1, 1), 0, 0.0f);
        PostFXManager::SetupFog(f.hLens, Fog(2, 12, 1, 1, 1, 1), r.priority, 1.0f);
        f.Steps(3);
        // Three steps add three blend calls to the first one, 1 + 3 = 4, or none when the priority
        // is held by the pause.
        EXPECT_EQ(FogSets(f.sb).size(), r.blends ? 4u : 1u);
        });
    }
}

TEST(PostFxSandbox, AKilledCameraFreesItsSlotForANewOne) {
    InChild([&](Fixture& f) {
    // The blend time of 1 s keeps this fog blending when the camera is unloaded.
    PostFXManager::SetupFog(f.hLens, Fog(25, 90, 1, 1, 1, 1), 0, 1.0f);
    Obj other = f.sb.SpawnHelper("CamLens1", 4);
    f.sb.Step(kStep);
    ASSERT_EQ(PostFXManager::GetLenseIndex(f.hLens), 0);
    ASSERT_TRUE(f.sb.Unload(f.lens));
    // The manager gets one step to notice that the camera is gone; then the lens has no index and
    // its stack is empty.
    f.sb.Step(kStep);
    EXPECT_EQ(PostFXManager::GetLenseIndex(f.hLens), -1);
    EXPECT_EQ(PostFXManager::smLenses[0].fog.stack.GetCount(), 0u);
    const GameObjHandle h = f.sb.Handle(other);
    PostFXManager::SetupFog(h, Fog(5, 9, 1, 1, 1, 1), 0, 0.0f);
    // The new camera takes slot 0, the one just freed.
    EXPECT_EQ(PostFXManager::GetLenseIndex(h), 0);
    });
}

TEST(PostFxSandbox, AFifthLensAndAThirteenthPriorityAreDropped) {
    InChild([&](Fixture& f) {
    std::vector<GameObjHandle> lenses = {f.hLens};
    for (int i = 1; i < 5; ++i) lenses.push_back(f.sb.Handle(f.sb.SpawnHelper("Lens" + std::to_string(i), 3 + i)));
    for (int i = 0; i < 4; ++i) PostFXManager::SetupFog(lenses[i], Fog(1, 2, 1, 1, 1, 1), 0, 0.0f);
    const size_t calls = FogSets(f.sb).size();
    // The four slots are taken, so this lens gets no index and makes no camera call.
    PostFXManager::SetupFog(lenses[4], Fog(1, 2, 1, 1, 1, 1), 0, 0.0f);
    EXPECT_EQ(PostFXManager::GetLenseIndex(lenses[4]), -1);
    // Priority 0 is already used by the loop above, so starting at 1 fills every place of the
    // first lens.
    for (uint32_t p = 1; p < PostFXManager::kPriorityCount; ++p) PostFXManager::SetupFog(f.hLens, Fog(1, 2, 1, 1, 1, 1), p, 0.0f);
    const size_t full = FogSets(f.sb).size();
    // The blend time of 1 s matters: had the request been accepted, IsBlending below would report
    // a running blend.
    PostFXManager::SetupFog(f.hLens, Fog(3, 4, 1, 1, 1, 1), 12, 1.0f);
    EXPECT_EQ(FogSets(f.sb).size(), full);
    EXPECT_EQ(PostFXManager::smLenses[0].fog.stack.GetCount(), PostFXManager::kPriorityCount);
    EXPECT_FALSE(PostFXManager::IsBlending(0, PostFXManager::kFX_Fog));
    EXPECT_EQ(calls, 4u);
    });
}

TEST(PostFxSandbox, ClearingTheOnlyRequestOfSlotZeroSwitchesTheFogOff) {
    InChild([&](Fixture& f) {
    PostFXManager::SetupFog(f.hLens, Fog(25, 90, 1, 1, 1, 1), 0, 0.0f);
    // Here the fade flag is false but a time is given: with no lower request to return to, the fog
    // is moved away over 0.3 s, three steps, and then switched off.
    PostFXManager::ClearFog(f.hLens, 0, false, 0.3f);
    f.Steps(4);
    const auto sets = FogSets(f.sb);
    ASSERT_GE(sets.size(), 3u);
    EXPECT_GT(FogValue(sets[1], 1), 90.0f);  // pushed out of sight over the time
    EXPECT_TRUE(IsOff(sets.back())) << sets.back();
    EXPECT_NE(f.sb.TraceText().find("lens 0 fog blend done off"), std::string::npos);
    });
}

TEST(PostFxSandbox, ValuesThatAreNotNumbersAreRefused) {
    InChild([&](Fixture& f) {
    // One value that is not a number is enough to refuse the whole request, although the other
    // five are valid.
    PostFXManager::SetupFog(f.hLens, Fog(NAN, 90, 1, 1, 1, 1), 0, 0.0f);
    PostFXManager::SetupHDR(f.hLens, {NAN}, 0, 0.0f);
    EXPECT_TRUE(FogSets(f.sb).empty());
    EXPECT_TRUE(f.sb.Calls("APICamera.PostFxSetBloom").empty());
    EXPECT_NE(f.sb.TraceText().find("fog @0 refused"), std::string::npos);
    // A blend time that is not a number counts as 0.
    PostFXManager::SetupHDR(f.hLens, {1.2f}, 0, NAN);
    // The call is there without a step, which shows that the time was taken as 0.
    EXPECT_EQ(f.sb.Calls("APICamera.PostFxSetBloom").size(), 1u);
    });
}

}  // namespace postfx_test
