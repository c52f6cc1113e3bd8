// The effects utility in the logic sandbox: bone clamping, the ground snap, motion-trail
// numbers, requests posted from a worker thread and their replies, and the physics records the
// ground rays use.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLLogicMgrBC.h"
#include "Engine/GameLogic/GetObjParams.h"
#include "Engine/Physic/Modules/PSCharacterModules.h"
#include "Engine/Physic/PSQueryRecords.h"
#include "Engine/Physic/PSRequestUtils.h"
#include "GameAssets/GameLogic/Common/Base/BaseLogic.h"
#include "GameAssets/GameLogic/Main/Util/FXUtil.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"
#include "Support/ChildProcess.h"
#include "Support/TestTempDir.h"
#include "Tools/Lib/GameSandbox/LogicSandbox.h"

namespace {

using sandbox::LogicSandbox;
using sandbox::Value;

// On message 0x7E57F001 {u32 template}, runs "worker logic" for itself on another thread: the
// worker posts an in-world effect request with a result slot of its own.
class FxRequesterForTest : public BaseLogic {
public:
    // Both ids are private to this test class. The first carries a four-byte template handle as
    // its payload, the second carries nothing.
    static constexpr uint32_t kMsg_RequestFromWorker = 0x7E57F001u;
    static constexpr uint32_t kMsg_RequestNoTemplate = 0x7E57F002u;
    explicit FxRequesterForTest(void* params) : BaseLogic(0, params) {}
    int32_t HandleMessage(uint32_t message, void* data) override {
        if (message == kMsg_RequestFromWorker || message == kMsg_RequestNoTemplate) {
            GameObjHandle tmpl = kInvalidGameObjHandle;
            // `data` is read for this one message only. For the other, `tmpl` stays invalid and
            // the request is made with no template.
            if (message == kMsg_RequestFromWorker) std::memcpy(&tmpl, data, sizeof tmpl);
            // Fetched on the calling thread and handed to the worker, which pushes it for itself
            // so that the request is made in this instance's name. The push and the pop must stay
            // paired around the call.
            GLLogicInstance* self = GLLogicMgrBC::GetCurrentLogicInstance();
            std::thread worker([self, tmpl] {
                GLLogicMgrBC::PushLogicInstance(self);
                // This vector lives on the worker's stack and is gone before the effect starts.
                // The later check for (1, 2, 3) therefore holds only if the request carries its
                // own copy of the position.
                const BUVector3 pos(1.0f, 2.0f, 3.0f);
                FXUtil::StartFxEventPosInWorldThreadSafe(tmpl, &pos, nullptr, nullptr, false, false, &smSlot);
                GLLogicMgrBC::PopLogicInstance();
            });
            // Joining here means the request has been posted by the time Send returns, so a test
            // can count it at once without waiting for a thread.
            worker.join();
            return 1;
        }
        return BaseLogic::HandleMessage(message, data);
    }
    // One slot shared by the whole class, so the test can watch it without a pointer to the logic
    // object. It also outlives each sandbox object.
    static FXResultSlot smSlot;
};
FXResultSlot FxRequesterForTest::smSlot;

// Supplies the GLInstanciate function that the worker test registers by hand before it spawns the
// class by name.
GL_LOGIC_FACTORY(FxRequesterForTest)

uint32_t Posted(const LogicSandbox& sb, const char* message) {
    uint32_t n = 0;
    for (const std::string& l : sb.Trace()) {
        // A line counts when it holds both "post q" and the message name, so a message that is
        // traced as a direct send is not taken for a post.
        n += l.find("post q") != std::string::npos && l.find(message) != std::string::npos ? 1u : 0u;
    }
    return n;
}

// Checks the records as their constructors leave them. Callers fill in just the fields they need,
// so a changed default would alter rays that never mention the field.
TEST(FXUtilRecords, GroundRaysUseThePhysicsFacadesRecords) {
    const PSRayIntersectionIn in;
    EXPECT_EQ(in.uiTag, 0x4E3F0003u);
    EXPECT_EQ(in.uiSize, 76u);
    // The size stored in the record and the real size of the struct must agree. A member added
    // without updating both breaks one of these two checks.
    EXPECT_EQ(sizeof in, 76u);
    EXPECT_TRUE(in.vOrigin == BUVector3(0, 0, 0));
    EXPECT_TRUE(in.vDelta == BUVector3(0, 0, 1));
    EXPECT_EQ(in.fRadius, 0.0f);
    EXPECT_EQ(in.uiFlags, 0u);
    EXPECT_EQ(in.uiObjMask, 0u) << "no bodies tested";
    EXPECT_EQ(in.uiEnvMask, 0u) << "no static collision tested";
    EXPECT_EQ(in.hIgnored, 0xFFFFFFFFu);
    EXPECT_EQ(in.hRequester, 0x80000001u);
    const PSRayIntersectionOut out;
    EXPECT_EQ(out.uiTag, 0x4E3F0004u);
    EXPECT_EQ(out.uiSize, 72u);
    EXPECT_EQ(sizeof out, 72u);
    EXPECT_TRUE(out.vPoint == BUVector3(0, 0, 0));
    // The default normal points against the default ray direction of (0, 0, 1).
    EXPECT_TRUE(out.vNormal == BUVector3(0, 0, -1));
    EXPECT_EQ(out.hObject, 0xFFFFFFFFu);
    EXPECT_EQ(out.iResult, 0);
    const PSMoveByAnimationParams move;
    EXPECT_EQ(move.uiTag, 0x4E3F0012u);
    EXPECT_EQ(move.uiSize, 84u);
    EXPECT_EQ(sizeof move, 84u);
    EXPECT_EQ(move.uiFlags, 1u);
    // The neutral values: scales are 1, offsets and residuals 0. The order is that of `got` below,
    // where the scales stand at index 1 and 5.
    const BUVector3 expected[6] = {{0, 0, 0}, {1, 1, 1}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {1, 1, 1}};
    const BUVector3 got[6] = {move.vLinearOffset,     move.vLinearScale,   move.vResidualLinear,
                              move.vResidualAngular, move.vAngularOffset, move.vAngularScale};
    for (int i = 0; i < 6; ++i) EXPECT_TRUE(got[i] == expected[i]) << "vector " << i;
}

TEST(FXUtil, ABoneOutsideTheObjectUsesBoneZero) {
    test::RunInChildProcess([] {
        testsupport::TestTempDir dir("fxutil");
        LogicSandbox sb(dir.Path());
        const sandbox::Obj spark = sb.SpawnHelper("Spark");
        const sandbox::Obj crate = sb.SpawnHelper("Crate");
        ASSERT_TRUE(sb.Start());
        // Each object now claims 40 bones, so indices 0 to 39 are valid and 40 is the first one
        // outside.
        sb.AnswerValue("API3dObj.BoneGetNb", Value::Int(40));
        struct Case {
            const char* name;
            uint32_t bone;
            uint32_t used;
        };
        // 39 and 40 pin the two sides of the limit. 255 gets no special treatment: it is beyond 40
        // and turns into 0 like 300.
        const Case cases[] = {{"bone 300 of 40", 300, 0}, {"bone 40 of 40", 40, 0}, {"bone 255", 255, 0},
                              {"bone 0", 0, 0},           {"bone 39", 39, 39}};
        GetObjParams query{};
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            EXPECT_EQ(FXUtil::ClampBone(sb.Handle(crate), nullptr, c.bone), c.used);
            // Drops the calls recorded so far, so that the single bone lookup expected below
            // belongs to this case.
            sb.ClearRecord();
            const GameObjHandle copy = FXUtil::StartFxEventPosAtObject(sb.Handle(crate), &query, sb.Handle(spark), c.bone,
                                                                       false, nullptr, nullptr, nullptr, false, false);
            EXPECT_NE(copy, kInvalidGameObjHandle);
            const std::vector<sandbox::Call> calls = sb.Calls("API3dObj.BoneGetWorldPos");
            ASSERT_EQ(calls.size(), 1u);
            // The third argument is the bone index. Checking it shows that the effect start clamps
            // for itself: asked for bone 300, it must look up bone 0.
            EXPECT_EQ(calls[0].values[2].i, int64_t(c.used));
        }
    });
}

TEST(FXUtil, GroundSnapWithoutGroundPlacesAtTheSourceAndOnGroundAtTheHit) {
    test::RunInChildProcess([] {
        testsupport::TestTempDir dir("fxutil");
        LogicSandbox sb(dir.Path());
        const sandbox::Obj spark = sb.SpawnHelper("Spark");
        const sandbox::Obj crate = sb.SpawnHelper("Crate");
        ASSERT_TRUE(sb.Start());
        const BUVector3 at(4.0f, 30.0f, -2.0f);
        gpAPIGameObj->SetPos(sb.Handle(crate), nullptr, nullptr, nullptr, &at);
        // No ground within 20 units: the ray answers no hit.
        GameObjHandle copy = FXUtil::StartFxEventPosAtObject(sb.Handle(crate), nullptr, sb.Handle(spark), 0, true,
                                                             nullptr, nullptr, nullptr, false, false);
        ASSERT_NE(copy, kInvalidGameObjHandle);
        BUVector3 side, up, fwd, pos;
        gpAPIGameObj->GetPos(copy, nullptr, &side, &up, &fwd, &pos);
        // Compared exactly: with no hit the source position has to come through untouched, without
        // the half unit by which the ray's start is raised.
        EXPECT_TRUE(pos == at) << pos.x << " " << pos.y << " " << pos.z;
        // One ray was cast, so the source position above is the result of a ray without a hit and
        // not of a skipped snap.
        ASSERT_EQ(sb.Calls("APIPhysic.RayIntersect").size(), 1u);
        // A hit 12 units below.
        sb.Answer("APIPhysic.RayIntersect", [](const sandbox::Call& c) -> std::optional<Value> {
            const auto* in = static_cast<const PSRayIntersectionIn*>(c.values[0].p);
            // The sandbox records arguments as const pointers, but the second one is the caller's
            // output record, which a real ray would fill. Hence the const_cast.
            auto* out = const_cast<PSRayIntersectionOut*>(static_cast<const PSRayIntersectionOut*>(c.values[1].p));
            EXPECT_NEAR(in->vDelta.y, -20.0f, 1e-6f);
            // From 30.5 the 20 unit ray reaches down to 10.5, so the ground at 18 given below lies
            // on it.
            EXPECT_NEAR(in->vOrigin.y, 30.5f, 1e-5f) << "half a unit above the source";
            EXPECT_EQ(in->uiEnvMask, 0x2000001u);
            EXPECT_EQ(in->uiObjMask, 0u);
            out->vPoint = BUVector3(4.0f, 18.0f, -2.0f);
            out->vNormal = BUVector3(0.0f, 1.0f, 0.0f);
            // 1 reports a hit, which makes the caller take the point and normal written above.
            return Value::Int(1);
        });
        copy = FXUtil::StartFxEventPosAtObject(sb.Handle(crate), nullptr, sb.Handle(spark), 0, true, nullptr, nullptr,
                                               nullptr, false, false);
        gpAPIGameObj->GetPos(copy, nullptr, &side, &up, &fwd, &pos);
        // The copy stands at the hit's height of 18, not at the source's 30.
        EXPECT_NEAR(pos.y, 18.0f, 1e-5f);
    });
}

// Trails are numbered from 1 and the engine call takes an index from 0, so 1 becomes 0 and 98
// becomes 97. Zero needs its own refusal, as an unsigned 0 - 1 would wrap to 0xFFFFFFFF.
TEST(FXUtil, TrailNumbersOutsideOneToNinetyEightChangeNothing) {
    test::RunInChildProcess([] {
        testsupport::TestTempDir dir("fxutil");
        LogicSandbox sb(dir.Path());
        ASSERT_TRUE(sb.Start());
        ParamDescBlocks::FXMotionTrailArgs args{};
        struct Case {
            const char* name;
            uint32_t trails[3];
            std::vector<int64_t> indices;
        };
        // The lists are padded with 0 to three entries, which also shows that an unused entry is
        // skipped without ending or disturbing the rest.
        const Case cases[] = {{"0 and 99", {0, 99, 0}, {}},
                              {"1 and 98", {1, 98, 0}, {0, 97}},
                              {"huge", {0xFFFFFFFFu, 1000, 0x80000000u}, {}}};
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            sb.ClearRecord();
            std::memcpy(args.auiTrails, c.trails, sizeof args.auiTrails);
            args.bEnable = 1;
            FXUtil::StartFXEnableMotionTrail(&args);
            const std::vector<sandbox::Call> calls = sb.Calls("API3dObj.MotionTrailSetEnable");
            ASSERT_EQ(calls.size(), c.indices.size());
            for (size_t i = 0; i < calls.size(); ++i) EXPECT_EQ(calls[i].values[3].i, c.indices[i]);
            // Each accepted trail gets one pause call next to its enable call, and a refused one
            // gets neither.
            EXPECT_EQ(sb.Calls("API3dObj.MotionTrailSetPause").size(), c.indices.size());
        }
        // One byte less than the full block, the closest size that must still be turned down.
        std::vector<uint8_t> block(ParamDescBlocks::FXMotionTrailArgs::kSize - 1, 0);
        EXPECT_FALSE(ParamDescBlocks::FXMotionTrailArgs::Read(block.data(), uint32_t(block.size()), args))
            << "a short block is refused";
    });
}

TEST(FXUtil, AWorkerThreadsRequestRunsOnTheMainThreadAndRepliesIntoItsSlot) {
    test::RunInChildProcess([] {
        // The class has to be known before Spawn is asked for it by name.
        ASSERT_TRUE(GLAddLogicClass("FxRequesterForTest", &GLInstanciateFxRequesterForTest));
        testsupport::TestTempDir dir("fxutil");
        LogicSandbox sb(dir.Path());
        const sandbox::Obj spark = sb.SpawnHelper("Spark");
        const sandbox::Obj requester = sb.Spawn("FxRequesterForTest");
        ASSERT_TRUE(sb.Start());
        sb.Step();
        FXResultSlot& slot = FxRequesterForTest::smSlot;
        // A template of -1 posts nothing and leaves the slot as it was.
        sb.Send(requester, FxRequesterForTest::kMsg_RequestNoTemplate);
        EXPECT_EQ(Posted(sb, "kMsg_FXRequestInWorld"), 0u);
        // An id of 0 marks a slot that was never opened, so the refused request did not even
        // reserve a reply.
        EXPECT_EQ(slot.Id(), 0u);
        EXPECT_EQ(slot.Get(), kInvalidGameObjHandle);

        const uint32_t tmpl = sb.Handle(spark);
        std::vector<uint8_t> payload(4);
        std::memcpy(payload.data(), &tmpl, 4);
        sb.BeginFrame();
        sb.Send(requester, FxRequesterForTest::kMsg_RequestFromWorker, payload);
        EXPECT_EQ(Posted(sb, "kMsg_FXRequestInWorld"), 1u);
        EXPECT_TRUE(slot.Pending());
        // Two frames are given for the round trip: the request runs on the main thread and the
        // reply brings the copy's handle back. Until then the slot is pending.
        sb.Step();
        sb.Step();
        EXPECT_FALSE(slot.Pending());
        const GameObjHandle copy = slot.Get();
        ASSERT_NE(copy, kInvalidGameObjHandle);
        // The slot receives the new copy, never the template it was made from.
        EXPECT_NE(copy, tmpl);
        BUVector3 side, up, fwd, pos;
        gpAPIGameObj->GetPos(copy, nullptr, &side, &up, &fwd, &pos);
        EXPECT_TRUE(pos == BUVector3(1.0f, 2.0f, 3.0f));

        // Given up while pending (its owner left the state before the effect started): the
        // reply's copy is stopped at once, and nothing is written into the slot.
        sb.BeginFrame();
        sb.Send(requester, FxRequesterForTest::kMsg_RequestFromWorker, payload);
        ASSERT_TRUE(slot.Pending());
        // Cleared after the request, so that the counts of kMsg_Deactivate below start from zero.
        sb.ClearRecord();
        // No handle has arrived yet, so there is nothing to send a stop to. The slot gives up its
        // claim, and the copy is stopped when its reply comes in, which is why the count goes from
        // 0 to 1 over the next two steps.
        slot.StopAndForget();
        EXPECT_EQ(Posted(sb, "kMsg_Deactivate"), 0u) << "nothing to stop before the reply";
        sb.Step();
        sb.Step();
        EXPECT_EQ(Posted(sb, "kMsg_Deactivate"), 1u);
        EXPECT_EQ(slot.Get(), kInvalidGameObjHandle);
        // Once replied, the effect is stopped at once.
        sb.BeginFrame();
        sb.Send(requester, FxRequesterForTest::kMsg_RequestFromWorker, payload);
        sb.Step();
        sb.Step();
        ASSERT_NE(slot.Get(), kInvalidGameObjHandle);
        sb.ClearRecord();
        // Here the handle is already known, so the stop is posted inside the call and no step is
        // needed before counting it.
        slot.StopAndForget();
        EXPECT_EQ(Posted(sb, "kMsg_Deactivate"), 1u);
        EXPECT_EQ(slot.Get(), kInvalidGameObjHandle);

        // A requester gone before the reply: nothing is written for it.
        auto gone = std::make_unique<FXResultSlot>();
        // The reply is addressed by this number and not by a pointer, so a reply can still be
        // tried once the slot object is destroyed.
        const uint32_t id = gone->Open();
        gone.reset();
        // The id belonged to a slot that no longer exists. Reply must find no owner for it and say
        // so with false, instead of writing through a dead pointer.
        EXPECT_FALSE(FXResultSlot::Reply(id, 123u));
        // The static slot outlives `sb`, so it is closed by hand at the end.
        slot.Close();
    });
}

}  // namespace
