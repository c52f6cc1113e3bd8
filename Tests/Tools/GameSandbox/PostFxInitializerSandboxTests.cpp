// The post-effect and shadow-map initializers and the fog utility in the logic sandbox, against
// the recorded camera and graphics calls.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "GameAssets/GameLogic/Common/FX/FXFogUtil.h"
#include "GameAssets/GameLogic/Common/FX/PostFXInitializer.h"
#include "GameAssets/GameLogic/Common/Manager/UniverseManager.h"
#include "GameAssets/GameLogic/Common/Misc/PostFXManager.h"
#include "GameAssets/GameLogic/Common/PC/PlayerData.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "Support/ChildProcess.h"
#include "Support/TestTempDir.h"
#include "Tools/Lib/GameSandbox/LogicSandbox.h"

namespace postfx_init_test {

using sandbox::LogicSandbox;
using sandbox::Obj;

// A parameter block as the sandbox takes it (after the size word): fields by their offset in
// the whole block.
struct Block {
    std::vector<uint8_t> bytes;
    // The size is that of the whole block, so the stored bytes are 4 fewer. They start at zero, so
    // a field no test sets reads as 0 or off.
    explicit Block(uint32_t size) : bytes(size - 4, 0) {}
    // Offsets have to lie between 4 and the block size minus 4. Returning the block allows
    // chaining, and a later write to the same offset replaces the earlier one, which is how the
    // tests vary a prepared block.
    Block& F(uint32_t offset, float v) {
        std::memcpy(bytes.data() + offset - 4, &v, 4);
        return *this;
    }
    Block& U(uint32_t offset, uint32_t v) {
        std::memcpy(bytes.data() + offset - 4, &v, 4);
        return *this;
    }
};

// The values come back in the traces: 268 is the master switch, 308 the blend time, 96 and 20 the
// fog's start and end, 76 to 88 its colour, 68 the bloom, 324 the far clip and 360 the field of
// view in degrees.
Block LookBlock() {
    Block b(364);
    b.U(268, 1).F(308, 0.5f);
    b.U(56, 1).F(96, 25).F(20, 90).F(76, 0.55f).F(80, 0.62f).F(84, 0.75f).F(88, 1);
    b.U(240, 1).F(68, 1.2f);
    b.F(324, 150).F(360, 50);
    b.U(348, 1).F(332, 1).F(336, 0.9f).F(340, 0.7f).F(344, 1);
    return b;
}

// 28 switches the shadows on and 48 is the number of splits. The split distances stay 0 until a
// test sets them.
Block ShadowBlock() {
    Block b(112);
    b.U(28, 1).U(48, 4);
    return b;
}

// The handle fills the first four bytes and the time the next four.
std::vector<uint8_t> LensTime(GameObjHandle lens, float time) {
    std::vector<uint8_t> b(8);
    std::memcpy(b.data(), &lens, 4);
    std::memcpy(b.data() + 4, &time, 4);
    return b;
}

size_t Count(const std::string& text, const std::string& what) {
    size_t n = 0;
    // The search resumes one character after each hit, so overlapping matches are counted too.
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

struct Scene {
    // Members are built in this order and destroyed in reverse, so the directory exists before the
    // sandbox and outlives it.
    testsupport::TestTempDir dir{"postfxinit"};
    LogicSandbox sb{dir.Path()};
    Obj lens;
    Obj target;
    GameObjHandle hLens = kInvalidGameObjHandle;

    Scene(const std::string& cls, const std::vector<uint8_t>& block) {
        // The two managers carry out what the initializers request; without them there would be no
        // fog, far clip or field of view lines to check.
        sb.Spawn("PostFXManager", {}, {.package = 5});
        sb.Spawn("CamPropertiesManager", {}, {.package = 6});
        lens = sb.SpawnHelper("CamLens0", 3);
        target = sb.Spawn(cls, block);
        sb.Start();
        // The handle is taken after the start, and the tests then pass it inside their messages.
        hLens = sb.Handle(lens);
    }
};

void InChild(const std::string& cls, const std::vector<uint8_t>& block, const std::function<void(Scene&)>& body) {
    test::RunInChildProcess([&] {
        // The scene is built inside the child, so each InChild call gets a newly started sandbox.
        Scene s(cls, block);
        body(s);
    });
}

TEST(PostFxInitializerSandbox, TheLookGoesOnTheLensAtItsPriorities) {
    InChild("PostFXInitializer", LookBlock().bytes, [](Scene& s) {
        // The negative time leaves the blend time to the block: the trace below shows 0.50, the
        // value at offset 308.
        s.sb.Send(s.target, PostFXInitializer::kMsg_InitAllOnLens, LensTime(s.hLens, -1.0f));
        // Eight steps of 0.1 s pass the end of the 0.5 s blend.
        for (int i = 0; i < 8; ++i) s.sb.Step(0.1f);
        const std::string t = s.sb.TraceText();
        EXPECT_NE(t.find("lens 0 fog @0 blend 0.50 -> start 25.0 end 90.0 rgba 0.55 0.62 0.75 1.00"), std::string::npos) << t;
        EXPECT_NE(t.find("lens 0 bloom @0 blend 0.50 -> 1.20"), std::string::npos);
        // 50 degrees are 50 x pi / 180 = 0.873 radians.
        EXPECT_NE(t.find("fov @2 -> 0.873"), std::string::npos);
        EXPECT_NE(t.find("far @2 -> 150.0"), std::string::npos);
        EXPECT_EQ(s.sb.Calls("APIGraphics.SetLightShaftColor").size(), 1u);
        EXPECT_EQ(s.sb.Calls("APICamera.PostFxSetHalo").size(), 0u);  // halo off on a camera without one
    });
}

TEST(PostFxInitializerSandbox, WithTheMasterSwitchOffNothingHappens) {
    // Everything but the switch at 268 is still set, so the silence can only come from the switch.
    InChild("PostFXInitializer", LookBlock().U(268, 0).bytes, [](Scene& s) {
        s.sb.Send(s.target, PostFXInitializer::kMsg_InitAllOnLens, LensTime(s.hLens, 0.0f));
        s.sb.Send(s.target, 18);
        s.sb.Step(0.1f);
        EXPECT_TRUE(s.sb.Calls("APICamera.PostFxSetFog").empty());
        EXPECT_TRUE(s.sb.Calls("APIGraphics.SetLightShaftColor").empty());
        EXPECT_EQ(s.sb.TraceText().find("kMsg_SetCamProperty"), std::string::npos);
    });
}

TEST(PostFxInitializerSandbox, AFarClipOrFieldOfViewOfZeroRemovesTheOverride) {
    // Zero and a negative value are both covered: the far clip is 0 and the field of view -5.
    InChild("PostFXInitializer", LookBlock().F(324, 0).F(360, -5).bytes, [](Scene& s) {
        s.sb.Send(s.target, PostFXInitializer::kMsg_InitAllOnLens, LensTime(s.hLens, 0.0f));
        s.sb.Step(0.1f);
        const std::string t = s.sb.TraceText();
        // The total of 2 is one clear for the far clip and one for the field of view.
        EXPECT_EQ(Count(t, "post q0 kMsg_ClearCamProperty") + Count(t, "post kMsg_ClearCamProperty") +
                      Count(t, "kMsg_ClearCamProperty ->"),
                  2u)
            << t;
        EXPECT_EQ(t.find("kMsg_SetCamProperty"), std::string::npos);
        // The text from the last comma on is the final argument; a far clip of 0 must not reach
        // the camera as a real distance.
        for (const auto& c : s.sb.Calls("APICamera.SetFarClipping")) EXPECT_NE(c.args.substr(c.args.rfind(',')), ",0");
    });
}

TEST(PostFxInitializerSandbox, InitPostFxOfAnotherTypeStillRefreshesFarClipAndLightShaft) {
    InChild("PostFXInitializer", LookBlock().bytes, [](Scene& s) {
        s.sb.Send(s.target, PostFXInitializer::kMsg_InitAllOnLens, LensTime(s.hLens, 0.0f));
        s.sb.Step(0.1f);
        // The number of fog calls so far is the baseline: the second message must not add to it.
        const size_t fogs = s.sb.Calls("APICamera.PostFxSetFog").size();
        PostFXInitializer::InitOneMsg m{5, 0, {}, 0.0f};
        std::vector<uint8_t> b(sizeof m);
        std::memcpy(b.data(), &m, sizeof m);
        s.sb.Send(s.target, PostFXInitializer::kMsg_InitOne, b);
        s.sb.Step(0.1f);
        EXPECT_EQ(s.sb.Calls("APICamera.PostFxSetFog").size(), fogs);
        EXPECT_EQ(s.sb.Calls("APIGraphics.SetLightShaftColor").size(), 2u);
        EXPECT_EQ(Count(s.sb.TraceText(), "far @2 -> 150.0"), 2u);
        // The far clip is sent again, but the field of view is not, so its line appears only once.
        EXPECT_EQ(Count(s.sb.TraceText(), "fov @2 -> 0.873"), 1u);
    });
}

TEST(ShadowMapInitializerSandbox, SplitStartsAreLoweredBelowTheirEnds) {
    struct Row {
        const char* name;
        uint32_t startOffset, endOffset;
        int index;
    };
    const Row rows[] = {{"split 1", 36, 52, 0}, {"split 2", 60, 20, 1}, {"split 3", 56, 12, 2}, {"split 4", 108, 16, 3}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // Start and end are both 30, so the start has to give way: it is lowered by 0.1 to 29.9
        // and the end is kept.
        InChild("ShadowMapInitializer", ShadowBlock().F(r.startOffset, 30).F(r.endOffset, 30).bytes, [&r](Scene& s) {
            s.sb.Send(s.target, ShadowMapInitializer::kMsg_ApplyOnCamera, LensTime(s.hLens, 0.0f));
            const auto calls = s.sb.Calls("APICamera.ShadowMapSetParams");
            ASSERT_EQ(calls.size(), 1u);
            const std::string want = "{fStart=29.9,fEnd=30}";
            size_t at = calls[0].args.find("aSplits=[");
            // Each pass moves to the next split: adding 2 to the position of "},{" lands on the
            // opening brace of the following entry. For split 1 the loop does not run and the find
            // below takes the first brace.
            for (int k = 0; k < r.index; ++k) at = calls[0].args.find("},{", at) + 2;
            EXPECT_EQ(calls[0].args.compare(calls[0].args.find('{', at), want.size(), want), 0) << calls[0].args;
            EXPECT_NE(s.sb.TraceText().find("shadow map 4 splits"), std::string::npos);
        });
    }
}

TEST(ShadowMapInitializerSandbox, NoSplitsSendNothingAndShadowsOffSendANullRecord) {
    // Zero splits mean no call at all, while the shadow switch at 28 turned off, below, still
    // makes one call, with a null record.
    InChild("ShadowMapInitializer", ShadowBlock().U(48, 0).bytes, [](Scene& s) {
        s.sb.Send(s.target, ShadowMapInitializer::kMsg_ApplyOnCamera, LensTime(s.hLens, 0.0f));
        EXPECT_TRUE(s.sb.Calls("APICamera.ShadowMapSetParams").empty());
    });
    InChild("ShadowMapInitializer", ShadowBlock().U(28, 0).bytes, [](Scene& s) {
        s.sb.Send(s.target, ShadowMapInitializer::kMsg_ApplyOnCamera, LensTime(s.hLens, 0.0f));
        const auto calls = s.sb.Calls("APICamera.ShadowMapSetParams");
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_NE(calls[0].args.find("null"), std::string::npos);
        // The initializer becomes the current one even when it only switches the shadows off.
        EXPECT_EQ(ShadowMapInitializer::smhCurrentInitializer, s.sb.Handle(s.target));
    });
}

Block FogBlock() {
    Block b(56);
    // 24 and 20 hold the fog's start and end, 36 its priority and 40 to 52 its colour, as the
    // expected trace line shows.
    b.F(12, 1.0f).F(20, 12).F(24, 2).F(32, 1.0f).U(36, 5).F(40, 0.6f).F(44, 0.3f).F(48, 0.2f).F(52, 1);
    return b;
}

TEST(FXFogUtilSandbox, StartedTwiceRequestsOnceAndAnUnstartedStopDoesNothing) {
    struct Row {
        const char* name;
        uint32_t controlled;
        size_t requests;
    };
    for (const Row r : {Row{"the controlled universe 0", 0, 1}, Row{"no controlled universe", 2, 0}}) {
        SCOPED_TRACE(r.name);
        InChild("FXFogUtil", FogBlock().bytes, [&r](Scene& s) {
            // The lens is recorded for player 0 only, so a request can reach it when universe 0 is
            // controlled, but not when the value is 2.
            PlayerData::smPlayerSpecificData[0].uiCameraLense = s.hLens;
            UniverseManager::smuiControlledUniverse = r.controlled;
            s.sb.Send(s.target, FXFogUtil::kMsg_FogStop);
            EXPECT_EQ(Count(s.sb.TraceText(), "fog @5 clear"), 0u);
            s.sb.Send(s.target, kMsg_Activate);
            // Activation has already started the fog, so this second start must add no request.
            s.sb.Send(s.target, FXFogUtil::kMsg_FogStart);
            EXPECT_EQ(Count(s.sb.TraceText(), "lens 0 fog @5 blend 1.00 -> start 2.0 end 12.0 rgba 0.60 0.30 0.20 1.00"), r.requests);
            s.sb.Send(s.target, kMsg_Deactivate);
            // The clear matches the request: one when the fog was set, none when no lens was
            // found.
            EXPECT_EQ(Count(s.sb.TraceText(), "fog @5 clear"), r.requests);
        });
    }
}

}  // namespace postfx_init_test
