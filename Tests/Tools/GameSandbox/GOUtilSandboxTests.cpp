// Object utilities on objects of the logic sandbox: parenting that keeps the world pose and
// update frequencies read from level data.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "GameAssets/GameLogic/Main/Math/BXMatrix3.h"
#include "GameAssets/GameLogic/Main/Math/BXVector3.h"
#include "GameAssets/GameLogic/Main/Util/GOUtil.h"
#include "Support/ChildProcess.h"
#include "Support/TestTempDir.h"
#include "Tools/Lib/GameSandbox/LogicSandbox.h"

namespace {

// Compares each component with an absolute tolerance of 1e-5, since the poses compared have gone
// through a change of frame and back in float arithmetic. The trace text tells a caller's several
// comparisons apart when one fails.
void ExpectNear(const BUVector3& a, const BUVector3& b, const char* what) {
    SCOPED_TRACE(what);
    EXPECT_NEAR(a.x, b.x, 1e-5f);
    EXPECT_NEAR(a.y, b.y, 1e-5f);
    EXPECT_NEAR(a.z, b.z, 1e-5f);
}

TEST(GOUtilOnObjects, AddChildKeepPosOriLeavesTheChildWhereItWas) {
    // The sandbox works through process-wide globals such as gpAPIGameObj, so the body runs in a
    // child process and its state does not reach the other tests.
    test::RunInChildProcess([] {
        testsupport::TestTempDir dir("goutil-addchild");
        sandbox::LogicSandbox sb(dir.Path());
        const sandbox::Obj parentObj = sb.SpawnHelper("Parent");
        const sandbox::Obj childObj = sb.SpawnHelper("Child");
        sb.Step();
        const GameObjHandle parent = sb.Handle(parentObj), child = sb.Handle(childObj);
        // Fatal on purpose: with an invalid handle the calls below would say nothing about
        // parenting.
        ASSERT_NE(parent, kInvalidGameObjHandle);
        ASSERT_NE(child, kInvalidGameObjHandle);

        // World poses given as up, front and position. The side axis is not listed, which is one
        // reason why the pose is read back before the child is attached.
        struct Case {
            const char* name;
            BXVector3 parentUp, parentFront, parentPos, childUp, childFront, childPos;
        };
        const Case cases[] = {
            {"parent facing +X", {0, 1, 0}, {1, 0, 0}, {10, 0, 5}, {0, 1, 0}, {0, 0, 1}, {12, 1, 5}},
            {"both turned", {0, 0, 1}, {0, 1, 0}, {-3, 4, 2}, {1, 0, 0}, {0, 0, -1}, {1, 1, 1}},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            // In the second case the child still hangs on the parent from the first. It is
            // detached before either pose is set, so that each case starts from two unrelated
            // objects.
            gpAPIGameObj->LeaveParent(child, nullptr);
            gpAPIGameObj->SetPos(parent, nullptr, &c.parentUp, &c.parentFront, &c.parentPos);
            gpAPIGameObj->SetPos(child, nullptr, &c.childUp, &c.childFront, &c.childPos);
            BXVector3 side0, up0, at0, pos0;
            gpAPIGameObj->GetPos(child, nullptr, &side0, &up0, &at0, &pos0);

            // Starts at a value that neither case expects, so an output left unwritten fails the
            // check below.
            BXVector3 localPos(9, 9, 9);
            BXMatrix3 localOri;
            GOUtil::AddChildKeepPosOri(parent, nullptr, child, nullptr, GOUtil::kNoBone, &localPos, &localOri);
            EXPECT_EQ(gpAPIGameObj->GetParent(child, nullptr), parent);
            BXVector3 side1, up1, at1, pos1;
            gpAPIGameObj->GetPos(child, nullptr, &side1, &up1, &at1, &pos1);
            ExpectNear(pos1, pos0, "world position kept");
            ExpectNear(side1, side0, "side kept");
            ExpectNear(up1, up0, "up kept");
            ExpectNear(at1, at0, "at kept");

            // The outputs are the child's pose in the parent's frame.
            BXVector3 pSide, pUp, pAt, pPos;
            gpAPIGameObj->GetPos(parent, nullptr, &pSide, &pUp, &pAt, &pPos);
            // With the parent's axes as rows, the product projects a world vector onto side, up
            // and front. In the first case the child lies (2, 1, 0) from the parent, which is 1
            // along up (0, 1, 0) and 2 along front (1, 0, 0), so the local position is (0, 1, 2).
            const BXMatrix3 axes(pSide, pUp, pAt);
            ExpectNear(localPos, axes * (pos0 - pPos), "local position");
            ExpectNear(localOri.row[1], axes * up0, "local up");
            ExpectNear(localOri.row[2], axes * at0, "local at");
        }
    });
}

// A level-data block of update frequencies: animation and logic enabled, logic distances in
// clip distances, physics enabled.
std::vector<uint8_t> UpdateFrequencyBlock() {
    std::vector<uint8_t> b(ParamDescBlocks::UpdateFrequencyArgs::kSize, 0);
    auto put = [&b](size_t at, uint32_t v) { std::memcpy(&b[at], &v, 4); };
    auto putF = [&b](size_t at, float f) { std::memcpy(&b[at], &f, 4); };
    put(12, 1);  // animation on, plain distances
    // Six pairs of distance and delay, 8 bytes apart: the last delay sits at 64 and ends at 68,
    // where the logic section begins. The first three pairs make the visible curve and the last
    // three the hidden one.
    for (int i = 0; i < 6; ++i) putF(20 + 8 * i, 10.0f * float(i + 1)), putF(24 + 8 * i, 0.1f * float(i + 1));
    put(68, 1), put(72, 1);  // logic on, in clip distances
    // Distances run from 0.5 to 3.0 and delays from 0 to 1.25, so a mix-up of the two columns
    // shows in the checks.
    for (int i = 0; i < 6; ++i) putF(76 + 8 * i, 0.5f * float(i + 1)), putF(80 + 8 * i, 0.25f * float(i));
    put(124, 1), put(128, 0);
    putF(132, 20.0f), putF(136, 40.0f);
    return b;
}

TEST(GOUtilTest, UpdateFrequencyRecordsScaleTheDistancesOnly) {
    const std::vector<uint8_t> block = UpdateFrequencyBlock();
    ParamDescBlocks::UpdateFrequencyArgs args{};
    ASSERT_TRUE(ParamDescBlocks::UpdateFrequencyArgs::Read(block.data(), uint32_t(block.size()), args));
    // Only the stated size shrinks, by one byte. The checks below still read args, so a refused
    // read must also leave the earlier values in place.
    EXPECT_FALSE(ParamDescBlocks::UpdateFrequencyArgs::Read(block.data(), uint32_t(block.size()) - 1, args))
        << "a short block is refused";
    EXPECT_EQ(args.mLogic.uiDistanceMode, 1u);
    EXPECT_FLOAT_EQ(args.afPhysicsDistance[1], 40.0f);

    const UpdateFrequencyParams anim = GOUtil::UpdateFrequencyRecord(args.mAnimation, 1.0f);
    // The caller passes the clip distance as the factor; 1 leaves plain distances as they are.
    const UpdateFrequencyParams logic = GOUtil::UpdateFrequencyRecord(args.mLogic, 50.0f);
    for (const UpdateFrequencyCurve* c : {&anim.mVisible, &anim.mHidden, &logic.mVisible, &logic.mHidden}) {
        EXPECT_EQ(c->uiTag, 0x2D2D0000u);
        EXPECT_EQ(c->uiSize, 36u);
        EXPECT_EQ(c->fMaxDistance, 0.0f) << "the zero word";
    }
    EXPECT_FLOAT_EQ(anim.mVisible.fNearDistance, 10.0f);
    EXPECT_FLOAT_EQ(anim.mHidden.fFarDistance, 60.0f);
    EXPECT_FLOAT_EQ(anim.mHidden.fFarDelay, 0.6f);
    EXPECT_FLOAT_EQ(logic.mVisible.fMiddleDistance, 1.0f * 50.0f) << "second near distance times the clip";
    EXPECT_FLOAT_EQ(logic.mVisible.fMiddleDelay, 0.25f) << "values are not scaled";
    // The fourth pair opens the hidden curve: 0.5 * 4 = 2.0 clip distances, times 50 gives 100.
    EXPECT_FLOAT_EQ(logic.mHidden.fNearDistance, 2.0f * 50.0f);
    const PSUpdateFrequencyParams physics = GOUtil::PhysicsUpdateFrequencyRecord(args, 2.0f);
    EXPECT_FLOAT_EQ(physics.fDistance0, 40.0f);
    EXPECT_FLOAT_EQ(physics.fDistance1, 80.0f);
}

TEST(GOUtilOnObjects, UpdateFrequenciesGoToTheSectionsTheObjectHas) {
    test::RunInChildProcess([] {
        testsupport::TestTempDir dir("goutil-updatefreq");
        sandbox::LogicSandbox sb(dir.Path());
        const sandbox::Obj obj = sb.SpawnHelper("Plain");
        sb.Step();
        const GameObjHandle h = sb.Handle(obj);
        ASSERT_NE(h, kInvalidGameObjHandle);
        ASSERT_NE(gpAPIGameObj->GetType(h, nullptr), 258u) << "a plain game object";
        // In this block only the logic section is measured in clip distances, so one question is
        // expected.
        sb.AnswerValue("API3dObj.GetClipDistance", sandbox::Value::Float(50.0));
        const std::vector<uint8_t> block = UpdateFrequencyBlock();
        ParamDescBlocks::UpdateFrequencyArgs args{};
        ASSERT_TRUE(ParamDescBlocks::UpdateFrequencyArgs::Read(block.data(), uint32_t(block.size()), args));
        GOUtil::ApplyUpdateFreqParams(h, nullptr, args);
        EXPECT_TRUE(sb.Calls("APIAnimation.UpdateFrequencySetParams").empty()) << "no animation on a plain object";
        EXPECT_TRUE(sb.Calls("APIPhysic.SetPSUpdateFrequency").empty()) << "no physics on it";
        EXPECT_EQ(sb.Calls("API3dObj.GetClipDistance").size(), 1u) << "asked once, for the logic section";
    });
}

}  // namespace
