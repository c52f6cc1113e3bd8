// A 3D object with an animation handler runs the handler's update (begin, one update per
// sub-step, end) in its animation update instead of the step callback, and its bone frames
// take the handler's bone matrices.
#include <gtest/gtest.h>

#include "Engine/Animation/ANAnimationHandler.h"
#include "Engine/GameObj/GO3dObj.h"
#include "GO3dObjTestWorld.h"
#include "Tools/Lib/ModelWriter/DeviceMemoryScope.h"
#include "Tools/Lib/ModelWriter/ModelWriter.h"

namespace {

// At namespace scope because the step hook is a plain function pointer, and a lambda that captures
// cannot be converted to one.
unsigned guiSteps = 0;

class GO3dObjAnimHandlerTest : public GO3dObjTestWorld {
protected:
    void SetUp() override {
        // Made once and never deleted, so the device memory stays available to every test of this
        // run.
        static tools::DeviceMemoryScope* spDevice = new tools::DeviceMemoryScope(32u << 20);
        (void)spDevice;
        GO3dObjTestWorld::SetUp();
        GO3dObjFrameContext c;
        c.uiFrameCounter = 1;
        c.uiRenderFrame = 1;
        GO3dObjBeginFrame(c);
    }
    // The caller owns the object and deletes it at the end of its test.
    GO3dObj* Make(uint32_t id, RZGeometry* g, RZHierarchy* h = nullptr) {
        GO3dObj* o = new GO3dObj(id);
        o->SetPackageIndex(kScenePackage);
        o->GetHandle();
        o->AddFlags(kGOFlag_Running);
        EXPECT_TRUE(o->AllocateGeometryHierarchy(g, h));
        return o;
    }
    void TearDown() override {
        // The hook is static, so one left behind would also run for the objects of later tests.
        GO3dObj::spfnAnimStep = nullptr;
        GO3dObjTestWorld::TearDown();
    }
};

}  // namespace

TEST_F(GO3dObjAnimHandlerTest, TheHandlerReplacesTheStepCallback) {
    RZGeometry* box = Geometry("Box", tools::SampleBox());
    ASSERT_TRUE(box);
    GO3dObj* o = Make(1, box);
    o->SetAnimated(true);
    GO3dObj::spfnAnimStep = [](GO3dObj*, float, unsigned, unsigned) { ++guiSteps; };
    guiSteps = 0;
    o->UpdateAnims(1.0f / 30.0f);
    EXPECT_EQ(guiSteps, 1u);

    ANAnimationHandler handler;
    handler.SetAnimating();
    o->SetAnimHandler(&handler);
    // The stamp is compared with its value before the two updates, so its starting value does not
    // matter.
    const int32_t stamp = handler.iUpdateStamp;
    o->UpdateAnims(1.0f / 30.0f);
    o->UpdateAnims(1.0f / 30.0f);
    EXPECT_EQ(guiSteps, 1u) << "the handler poses the object now";
    EXPECT_EQ(handler.iUpdateStamp, stamp + 2);
    EXPECT_EQ(handler.uiHandlerFlags & ANAnimationHandler::kFlag_InUpdate, 0u);
    // One update went through the callback and two through the handler. The object counts all
    // three, whoever poses it.
    EXPECT_EQ(o->GetAnimUpdateCount(), 3u);
    o->SetAnimHandler(nullptr);
    delete o;
}

TEST_F(GO3dObjAnimHandlerTest, TheHandlersBonesBecomeTheObjectsFrames) {
    RZHierarchy* arm = Hierarchy("Arm", tools::SampleArm());
    RZGeometry* mesh = Geometry("ArmMesh", tools::SampleArmGeometry());
    ASSERT_TRUE(arm && mesh);
    GO3dObj* o = Make(2, mesh, arm);
    o->SetAnimated(true);
    // The object's bone 1 is moved away; the handler, on the skeleton's rest pose, puts it back.
    const BUVector3 away(0, 5, 0);
    // Null for the axes leaves the bone's rotation alone, and only its position moves to y = 5.
    o->BoneSetLocalPos(1, nullptr, nullptr, &away);
    ANAnimationHandler handler;
    handler.SetSkeleton(arm);
    handler.SetAnimating();
    o->SetAnimHandler(&handler);
    o->UpdateAnims(1.0f / 30.0f);
    BUMatrix m;
    ASSERT_TRUE(o->GetBoneLocalMat(1, m));
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) EXPECT_NEAR(m.m[i][j], handler.GetBoneLocal()[1].m[i][j], 1e-6f) << i << "," << j;
    }
    // Row 3 holds the translation, so this is the y that was set to 5 above. It guards against
    // both matrices agreeing on the moved pose.
    EXPECT_NE(m.m[3][1], 5.0f);
    o->SetAnimHandler(nullptr);
    delete o;
}
