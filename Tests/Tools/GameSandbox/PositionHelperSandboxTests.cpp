// Position helpers on objects of the logic sandbox: a plain game object ignores its bone, the
// offset types turn the offset by the object's axes or not, a loose helper lags in the
// reference object's axes.
#include <gtest/gtest.h>

#include "Engine/GameLogic/GLAPIGameObj.h"
#include "GameAssets/GameLogic/Main/Helper/LoosePositionHelper.h"
#include "GameAssets/GameLogic/Main/Helper/PositionHelper.h"
#include "Support/ChildProcess.h"
#include "Support/TestTempDir.h"
#include "Tools/Lib/GameSandbox/LogicSandbox.h"

namespace {

void ExpectNear(const BXVector3& a, const BXVector3& b) {
    EXPECT_NEAR(a.x, b.x, 1e-5f);
    EXPECT_NEAR(a.y, b.y, 1e-5f);
    EXPECT_NEAR(a.z, b.z, 1e-5f);
}

TEST(PositionHelperOnObjects, PlainObjectIgnoresItsBoneAndOffsetTypesTurnTheOffset) {
    test::RunInChildProcess([] {
        testsupport::TestTempDir dir("positionhelper");
        sandbox::LogicSandbox sb(dir.Path());
        const sandbox::Obj anchor = sb.SpawnHelper("Anchor");
        sb.Step();
        const GameObjHandle h = sb.Handle(anchor);
        ASSERT_NE(h, kInvalidGameObjHandle);
        ASSERT_NE(gpAPIGameObj->GetType(h, nullptr), 258u) << "a plain game object";
        // Facing +X: side -Z, up +Y, at +X.
        const BXVector3 up(0, 1, 0), front(1, 0, 0), pos(10, 0, 5);
        gpAPIGameObj->SetPos(h, nullptr, &up, &front, &pos);
        BXVector3 side, upOut, at, where;
        gpAPIGameObj->GetPos(h, nullptr, &side, &upOut, &at, &where);
        ExpectNear(where, pos);

        const BXVector3 offset(0, 0, 2);  // two ahead in the object's frame
        struct Case {
            const char* name;
            Enums::PositionOffsetType_e type;
            BXVector3 expected;
        };
        const Case cases[] = {
            {"world axes", Enums::kPositionOffset_World, pos + offset},
            {"object axes", Enums::kPositionOffset_Object, pos + at * 2.0f},
            {"bone axes without a bone: the object's", Enums::kPositionOffset_Bone, pos + at * 2.0f},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            const PositionHelper helper(h, 3, &offset, c.type, nullptr);
            EXPECT_EQ(helper.GetFlags() & PositionHelper::kFlag_UseBone, 0) << "not a 3D object";
            ExpectNear(helper.GetPos(), c.expected);
        }

        // Lag along the reference object's side axis only.
        LoosePositionHelper loose;
        loose.Init(BXVector3(0, 0, 0));
        loose.InitLooseness(BXVector3(0, 0, 0), BXVector3(3, 3, 3), h,
                            LoosePositionHelper::kLiberty_SideNeg | LoosePositionHelper::kLiberty_SidePos, h);
        BXMatrix3 frame;
        loose.GetRefOri(frame);
        ExpectNear(frame.row[2], at);
        loose.Init(side * 1.0f + at * 1.0f);
        loose.Update(0.1f);
        ExpectNear(loose.GetPos(), at * 1.0f);
    });
}

}  // namespace
