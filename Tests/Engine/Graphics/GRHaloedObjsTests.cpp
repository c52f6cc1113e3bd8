// The graphics manager's haloed objects: listed once, removed by swapping, and chosen per camera
// by their clip entry's visibility, their activity, their clip distance and their halo flags.
#include <gtest/gtest.h>

#include <new>

#include "Engine/GameObj/GO3dObj.h"
#include "Engine/Graphics/GRCamera.h"
#include "Engine/Graphics/GRGraphicsMgrBase.h"

namespace {

// 3D objects built in place (no scene): halo flags, activity and a clip entry of the test's.
struct HaloObjs {
    static constexpr unsigned kCount = 6;
    alignas(GO3dObj) unsigned char buf[kCount][sizeof(GO3dObj)];
    GO3dObj* o[kCount];
    GRClipObjEntry entries[kCount];
    HaloObjs() {
        for (unsigned i = 0; i < kCount; ++i) o[i] = new (buf[i]) GO3dObj(0x700 + i);
    }
    ~HaloObjs() {
        for (GO3dObj* p : o) {
            p->SetClipEntry(GRClippableObj::kNoSlot, nullptr);
            p->~GO3dObj();
        }
    }
};

TEST(GRHaloedObjsTest, ListAndVisibilityPerCamera) {
    GRGraphicsMgrBase mgr;
    HaloObjs h;
    GRCamera camera;
    camera.muiClipCamHandle = 2u << 16 | 1;  // clip camera 2
    camera.mfFov = 1.5707964f;               // tan(fov / 2) = 1
    camera.mvPosition = BUVector3(0.0f, 0.0f, 0.0f);
    struct Case {
        const char* name;
        uint8_t haloFlags;
        uint32_t objFlags;
        uint32_t visibility;
        float distance, clip;
        bool entry, want;
    } const cases[] = {
        {"seen by the camera", 0x1, 0x81, 1u << 2, 5.0f, 0.0f, true, true},
        {"seen by another camera only", 0x1, 0x81, 1u << 3, 5.0f, 0.0f, true, false},
        {"behind an occluder, halo not depth-tested", 0x2, 0x81, 1u << 18, 5.0f, 0.0f, true, true},
        {"behind an occluder, halo depth-tested", 0x5, 0x81, 1u << 18, 5.0f, 0.0f, true, false},
        {"inactive", 0x1, 0x01, 1u << 2, 5.0f, 0.0f, true, false},
        {"beyond its clip distance", 0x1, 0x81, 1u << 2, 50.0f, 20.0f, true, false},
    };
    for (unsigned i = 0; i < HaloObjs::kCount; ++i) {
        const Case& c = cases[i];
        const uint8_t params[4] = {255, 0, 0, c.haloFlags};
        h.o[i]->SetHaloParams(params, 1.0f);
        h.o[i]->AddFlags(c.objFlags);
        h.entries[i].uiVisibility = c.visibility;
        h.entries[i].mSphere.center = BUVector3(c.distance, 0.0f, 0.0f);
        h.o[i]->SetClipDistances(c.clip, 0.0f, 0.0f, 0.0f);
        if (c.entry) h.o[i]->SetClipEntry(i, &h.entries[i]);
        mgr.AddHaloedObj(h.o[i]);
        mgr.AddHaloedObj(h.o[i]);  // listed once
    }
    ASSERT_EQ(mgr.GetHaloedObjCount(), HaloObjs::kCount);
    GO3dObj* out[HaloObjs::kCount] = {};
    const unsigned n = mgr.GetVisibleHaloedObjs(out, &camera);
    unsigned k = 0;
    for (unsigned i = 0; i < HaloObjs::kCount; ++i) {
        SCOPED_TRACE(cases[i].name);
        const bool found = k < n && out[k] == h.o[i];
        EXPECT_EQ(found, cases[i].want);
        k += found;
    }
    EXPECT_EQ(n, k);
    // Without a clip entry an object is never visible.
    h.o[0]->SetClipEntry(GRClippableObj::kNoSlot, nullptr);
    EXPECT_EQ(mgr.GetVisibleHaloedObjs(out, &camera), n - 1);
    // Removal swaps the last entry in; removing twice changes nothing.
    mgr.RemoveHaloedObj(h.o[0]);
    mgr.RemoveHaloedObj(h.o[0]);
    EXPECT_EQ(mgr.GetHaloedObjCount(), HaloObjs::kCount - 1);
}

}  // namespace
