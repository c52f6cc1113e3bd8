// The logic update frequency's view of an object's clipping record of the last render.
#include <gtest/gtest.h>

#include <cfloat>

#include "Engine/GameLogic/GLLogicInstance.h"
#include "Engine/GameObj/GOGameObj.h"
#include "Engine/Graphics/GRCamera.h"
#include "Engine/Graphics/GRCameraMgr.h"
#include "Engine/Graphics/GRClippingMgrBC.h"

namespace {

// A culled object (a 3D object or an emitter by type) with its clipping part.
class ClippedObj : public GOGameObj, public GRClippableObj {
public:
    explicit ClippedObj(GameObjectTypes_e type) : GOGameObj(1, type) {}
    GRClippableObj* GetClippable() override { return this; }
};

TEST(GLClippingDistance, RecordOfTheLastRender) {
    struct Case {
        GameObjectTypes_e type;
        bool running, registered, seen;
        bool result, visible;
        float distance;
    };
    const Case cases[] = {
        {kGOType_3dObj, true, true, true, true, true, 7.0f},
        {kGOType_Emitter, true, true, false, true, false, 7.0f},
        {kGOType_3dObj, true, false, false, false, false, FLT_MAX},
        {kGOType_3dObj, false, true, true, false, false, FLT_MAX},
        {kGOType_GameObj, true, true, true, false, true, 123.0f},  // other types leave the outputs
    };
    GRCameraMgr* saved = gpCameraMgrPtr;
    GRCameraMgr mgr;
    gpCameraMgrPtr = &mgr;
    // A main render camera in clip camera index 0 makes the main mask 1.
    const uint32_t h = mgr.AllocCam(0, kCameraType_Main, 0, nullptr);
    mgr.GetCamera(h)->muiFlags |= GRCameraBC::kFlag_Active;
    mgr.Clip();
    const uint32_t mainMask = mgr.GetMainClipCamMask();
    ASSERT_NE(mainMask, 0u);
    for (const Case& c : cases) {
        SCOPED_TRACE(int(&c - cases));
        ClippedObj obj(c.type);
        if (c.running) obj.AddFlags(kGOFlag_Running);
        if (c.registered) {
            ASSERT_TRUE(gpClippingMgrPtr->Register3dObj(&obj));
            obj.GetClipEntry()->uiVisibility = c.seen ? mainMask : 0;
            obj.GetClipEntry()->afDistances[1] = 7.0f;
        }
        GLLogicInstance logic;
        logic.SetOwner(&obj);
        bool visible = true;
        float distance = 123.0f;
        EXPECT_EQ(logic.UseExistingClippingDistance(visible, distance), c.result);
        EXPECT_EQ(visible, c.visible);
        EXPECT_EQ(distance, c.distance);
        gpClippingMgrPtr->Unregister3dObj(&obj);
        logic.SetOwner(nullptr);
    }
    mgr.FreeCam(h);
    mgr.FreeCameras(true);
    gpCameraMgrPtr = saved;
}

}  // namespace
