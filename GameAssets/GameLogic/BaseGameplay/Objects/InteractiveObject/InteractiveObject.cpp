// The self-removing interactive object.
#include "GameAssets/GameLogic/BaseGameplay/Objects/InteractiveObject/InteractiveObject.h"

#include "Engine/GameLogic/GLAPIGameObj.h"
#include "GameAssets/GameLogic/Main/Camera/CameraTypes.h"
#include "GameAssets/GameLogic/Main/Util/FXUtil.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"
#include "Platform/Os/Log.h"

// Removes its own object as soon as it is constructed, logging the name first because the kill
// needs nothing more from the object. Without the object API it does neither. The emitter handle
// starts invalid and goes to StopEmitterEvent on destruction.
InteractiveObject::InteractiveObject(void* paramData)
    : BaseLogic(1, paramData, 1), mhEmitter(kInvalidGameObjHandle), mauiWords{}, mucFlags(0) {
    if (gpAPIGameObj == nullptr) return;
    VK_LOG("logic", "F%u kill %s (interactive object)", camlog::Frame(),
           camlog::Name(gpAPIGameObj->GetGameObj(kGameObjHandle_Self, nullptr)).szText);
    gpAPIGameObj->Kill(kGameObjHandle_Self, nullptr);
}

InteractiveObject::~InteractiveObject() { FXUtil::StopEmitterEvent(&mhEmitter); }

GL_LOGIC_FACTORY(InteractiveObject)
