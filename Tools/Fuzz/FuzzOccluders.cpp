// libFuzzer target: arbitrary bytes as an environment's occluder part, registered with a
// clipping manager and then selected and used by one clip camera; nothing may read outside
// the data and a refused part registers nothing.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "Engine/Graphics/GRCameraBC.h"
#include "Engine/Graphics/GRCameraMgr.h"
#include "Engine/Graphics/GRClippingMgrBC.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    static std::unique_ptr<GRClippingMgrBC> mgr;
    if (!mgr) mgr = std::make_unique<GRClippingMgrBC>();
    const int32_t added = mgr->RegisterOccluderPart(1, data, uint32_t(size), 0xFFFFFFFFu);
    if (added < 0 && mgr->GetOccluders().GetCount() != 0) __builtin_trap();
    const uint32_t cam = mgr->AllocClipCam();
    GRCameraBC view;
    BUMatrix m;
    m.SetIdentity();
    view.SetViewMatrix(m, true);
    view.SetPerspectiveProjection(1.0f, 1.5f, 0.5f, 500.0f);
    GRCameraMgr::FillClipCam(view, *mgr->GetClipCam(cam));
    mgr->GetClipCam(cam)->muiOcclusionFlags = 1;
    GRClippableObj obj;
    mgr->RegisterObj(kClipList_3dObjs, &obj);
    obj.GetClipEntry()->mSphere = BUSphere(BUVector3(0, 0, 50), 2.0f);
    for (int frame = 0; frame < 3; ++frame) mgr->ClipObjs();
    mgr->UnregisterObj(kClipList_3dObjs, &obj);
    mgr->FreeClipCam(cam);
    mgr->UnregisterOccluder(1, 0xFFFFFFFFu);
    return 0;
}
