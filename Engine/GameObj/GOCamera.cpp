// GOCamera: the pooled camera class and its copy.
#include "Engine/GameObj/GOCamera.h"

#include "Engine/Graphics/GRCameraMgr.h"

#include "Platform/Os/Log.h"

BU_POOLED_CLASS_DEFINE(GOCamera, 16);

void GOCamera::StaticInit() {
    static bool sbDone = false;
    if (sbDone) return;
    sbDone = sPool.StaticInit(8, 4);
}

GOCamera::GOCamera(uint32_t identifier) : GOCameraImp(identifier) {}

GOCamera::~GOCamera() {
    // The logic goes before the camera's own parts; the render camera manager frees the
    // camera's render or texture camera.
    DeleteLogic();
    if (gpCameraMgrPtr) gpCameraMgrPtr->RemoveRenderCam(this);
}

GOGameObj* GOCamera::Copy(void* logicCopyContext, bool copyFlag, unsigned packageIndex, GOGameObj* target) {
    GOCamera* camera = static_cast<GOCamera*>(target);
    if (!camera) {
        StaticInit();
        camera = new GOCamera(GetConstructorIdentifier());
        if (!camera) {
            VK_LOG("gameobj", "copy of camera 0x%08X: no memory for the camera", GetConstructorIdentifier());
            return nullptr;
        }
    }
    CopyImp(camera);
    CopyBC(camera);
    return GOGameObj::Copy(logicCopyContext, copyFlag, packageIndex, camera);
}
