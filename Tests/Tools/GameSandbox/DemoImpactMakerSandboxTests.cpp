// The wall-marking stand-in in the logic sandbox: each shot is a ray from the maker through its
// aim point; the decal request it sends faces along the normal of whatever the ray hit, and a
// shot that hits nothing makes no request.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/PSPhysicParams.h"
#include "Engine/Physic/PSQueryRecords.h"
#include "Engine/Physic/PSRequestUtils.h"
#include "GameAssets/GameLogic/Common/FX/FXDecalManager.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "GameAssets/GameLogic/Main/Misc/DemoImpactMaker.h"
#include "Support/ChildProcess.h"
#include "Support/TestTempDir.h"
#include "Tools/Lib/GameObjFixtures/ParamBlockBuilder.h"
#include "Tools/Lib/GameSandbox/LogicSandbox.h"

namespace impactmaker_tests {

using sandbox::LogicSandbox;
using sandbox::Value;
using Args = ParamDescBlocks::FXDecalInfoArgs;

// Two shots aimed at (5, 1, 2) and (5, 1.5, 3): a kind-2 set, no delay or fade, depth 1.
std::vector<uint8_t> ImpactBlock() {
    tools::ParamBlockBuilder b(DemoImpactMaker::kBlockSize);
    b.F32(Args::kOffSizeMin, 0.5f);
    b.F32(Args::kOffSizeMax, 0.5f);
    b.F32(Args::kOffDepth, 1.0f);
    b.F32(Args::kOffGroupFirst, 10.0f);
    b.F32(Args::kOffGroupSecond, 20.0f);
    b.F32(Args::kOffOpacityMin, 1.0f);
    b.F32(Args::kOffOpacityMax, 1.0f);
    const std::vector<size_t> sets = b.List(Args::kOffTextureSets, 1, Args::kSetBytes);
    b.U32(sets[0] + 12, 2);
    b.U32(b.List(sets[0] + 16, 1, Args::kTextureBytes)[0] + 12, 0x100);
    b.U32(DemoImpactMaker::kOffCount, 2);
    b.F32(DemoImpactMaker::kOffInterval, 0.3f);
    const float first[3] = {5.0f, 1.0f, 2.0f}, last[3] = {5.0f, 1.0f, 3.0f};
    for (uint32_t k = 0; k < 3; ++k) {
        b.F32(DemoImpactMaker::kOffAimFirst + 4 * k, first[k]);
        b.F32(DemoImpactMaker::kOffAimLast + 4 * k, last[k]);
    }
    b.F32(DemoImpactMaker::kOffRise, 0.5f);
    return b.Bytes();
}

struct Ray {
    BUVector3 origin, delta;
};

TEST(DemoImpactMakerSandbox, EachShotMarksTheWallItHitsFacingAlongTheHitsNormal) {
    test::RunInChildProcess([] {
        testsupport::TestTempDir dir("impacts");
        LogicSandbox sb(dir.Path());
        sb.Spawn("FXDecalManager", {}, {.name = "0x2657BB02"});
        const sandbox::Obj maker = sb.Spawn("DemoImpactMaker", ImpactBlock(), {.name = "Impacts"});
        // The world: a wall at x = 4 facing -x; the rays of the maker (from the origin) hit it
        // where they cross x = 4, the manager's short rays hit it too. `miss` lets nothing hit.
        std::vector<Ray> rays;
        bool miss = false;
        sb.Answer("APIPhysic.RayIntersect", [&](const sandbox::Call& c) -> std::optional<Value> {
            const auto* in = static_cast<const PSRayIntersectionIn*>(c.values[0].p);
            auto* out = const_cast<PSRayIntersectionOut*>(static_cast<const PSRayIntersectionOut*>(c.values[1].p));
            rays.push_back({in->vOrigin, in->vDelta});
            if (miss || in->vDelta.x <= 0.0f || in->vOrigin.x > 4.0f || in->vOrigin.x + in->vDelta.x < 4.0f) return Value::Int(0);
            const float t = (4.0f - in->vOrigin.x) / in->vDelta.x;
            out->vPoint = BUVector3(4.0f, in->vOrigin.y + t * in->vDelta.y, in->vOrigin.z + t * in->vDelta.z);
            out->vNormal = BUVector3(-1.0f, 0.0f, 0.0f);
            out->iMaterial = 3;
            out->hEnvironment = 1;
            return Value::Int(1);
        });
        sb.Answer("APIPhysic.ColMaterialGetParams", [](const sandbox::Call& c) -> std::optional<Value> {
            const_cast<PSColMaterialParams*>(static_cast<const PSColMaterialParams*>(c.values[2].p))->uiSurfaceId = 2;
            return Value::Int(0);
        });
        sb.Answer("APIResource.FindResourceFromCRC", [](const sandbox::Call& c) -> std::optional<Value> {
            return c.values[0].i == 4 ? Value::Int(c.values[1].i) : Value::Int(0xFFFFFFFFu);
        });
        uint32_t groups = 0, instances = 0;
        sb.Answer("APIGraphics.DecalGroupCreate", [&](const sandbox::Call&) -> std::optional<Value> { return Value::Int(groups++); });
        sb.Answer("APIGraphics.DecalInstanceCreateWithUp", [&](const sandbox::Call&) -> std::optional<Value> { return Value::Int(instances++); });
        sb.AnswerValue("APIUtil.Rand", Value::Int(0));
        ASSERT_TRUE(sb.Start());
        const BUVector3 up(0.0f, 1.0f, 0.0f), at(0.0f, 0.0f, 1.0f), origin(0.0f, 1.0f, 0.0f);
        gpAPIGameObj->SetPos(sb.Handle(maker), nullptr, &up, &at, &origin);

        EXPECT_EQ(sb.Send(maker, kMsg_Activate), 1);
        for (int i = 0; i < 12; ++i) sb.Step(0.05f);
        // Two shots, each a ray from the maker through its aim point (the second raised by the
        // rise), then the manager's short ray from 0.5 before the hit back into the wall.
        ASSERT_EQ(rays.size(), 4u) << sb.TraceText();
        const float aims[2][3] = {{5.0f, 1.0f, 2.0f}, {5.0f, 1.5f, 3.0f}};
        for (int s = 0; s < 2; ++s) {
            SCOPED_TRACE(s);
            const Ray& shot = rays[2 * s];
            const Ray& check = rays[2 * s + 1];
            EXPECT_FLOAT_EQ(shot.origin.x, 0.0f);
            EXPECT_FLOAT_EQ(shot.origin.y, 1.0f);
            // The ray runs along the aim (three times its distance).
            EXPECT_NEAR(shot.delta.x, 3.0f * aims[s][0], 1e-4);
            EXPECT_NEAR(shot.delta.y, 3.0f * (aims[s][1] - 1.0f), 1e-4);
            EXPECT_NEAR(shot.delta.z, 3.0f * aims[s][2], 1e-4);
            // The request's front row is the hit's normal, its position the hit.
            const float t = 4.0f / aims[s][0];
            EXPECT_NEAR(check.origin.x, 3.5f, 1e-4);
            EXPECT_NEAR(check.origin.y, 1.0f + t * (aims[s][1] - 1.0f), 1e-4);
            EXPECT_NEAR(check.origin.z, t * aims[s][2], 1e-4);
            EXPECT_NEAR(check.delta.x, 2.0f, 1e-4);
            EXPECT_NEAR(check.delta.y, 0.0f, 1e-4);
            EXPECT_NEAR(check.delta.z, 0.0f, 1e-4);
        }
        EXPECT_EQ(sb.Calls("APIGraphics.DecalInstanceCreateWithUp").size(), 2u);

        // Shots that hit nothing: one line each, no request.
        sb.ClearRecord();
        rays.clear();
        miss = true;
        EXPECT_EQ(sb.Send(maker, kMsg_Activate), 1);
        for (int i = 0; i < 12; ++i) sb.Step(0.05f);
        EXPECT_EQ(rays.size(), 2u);
        EXPECT_EQ(sb.Calls("APIGraphics.DecalInstanceCreateWithUp").size(), 0u);
        EXPECT_NE(sb.TraceText().find("impact 1 missed"), std::string::npos) << sb.TraceText();
    });
}

}  // namespace impactmaker_tests
