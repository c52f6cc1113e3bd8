// Building a logic object through the game's class registry.
#include "Engine/GameLogic/3ds/GLLogicInstanceImp.h"

#include "Engine/GameLogic/GLGetLogicFn.h"
#include "Engine/GameLogic/GLParamBlock.h"
#include "Engine/Resources/RZLogicCode.h"
#include "Platform/Os/Log.h"

// Turns the class name of the logic-code resource into an object by finding its factory and
// running it. An unknown name returns before mpLogicObj is written, and a failed factory leaves it
// null.
void GLLogicInstanceImp::Constructor() {
    const char* className = mpLogicCode->GetClassName();
    GLInstanciateFn factory = GLGetLogicFn(className);
    if (factory == nullptr) {
        VK_LOG("logic", "class \"%s\" is not known to the game: no logic object", className);
        return;
    }
    uint32_t unused1 = 0;
    uint32_t unused2 = 0;
    // The factory takes null data when the instance has no parameter block; what it writes to the
    // two words is dropped.
    mpLogicObj = factory(mpParamBlock != nullptr ? mpParamBlock->GetData() : nullptr, &unused1, &unused2);
    if (mpLogicObj == nullptr) {
        VK_LOG("logic", "class \"%s\": no memory for the logic object", className);
        return;
    }
    VK_LOG("logic", "class \"%s\" built%s", className, mpParamBlock != nullptr ? " with its parameter block" : "");
}
