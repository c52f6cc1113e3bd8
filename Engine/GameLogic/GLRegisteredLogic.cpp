// Delivery of engine reports to a registered object's logic.
#include "Engine/GameLogic/GLRegisteredLogic.h"

#include "Engine/GameLogic/GLLogicInstance.h"
#include "Engine/GameObj/GOGameObj.h"
#include "Engine/GameObj/GOGameObjMgrBC.h"
#include "Platform/Os/Log.h"

// Turns a stored handle into an object and then into its logic, and sends the message before
// returning. A failure at any step leaves the handle untouched. On success the real handle is
// written back before the send, so a caller that stored the self handle reaches the same object
// next time, whichever logic is running then.
bool GLSendToRegisteredLogic(GameObjHandle* handle, uint32_t message, void* data) {
    GameObjHandle h = *handle;
    if (h == kInvalidGameObjHandle || h == kGameObjHandle_Held) return false;
    GOGameObj* obj = h == kGameObjHandle_Self ? GOGameObjMgrBC::GetObj(h, nullptr, nullptr, kGOType_Any)
                                              : GOGameObjMgrBC::GetObjEx(h, nullptr, nullptr, kGOType_Any);
    if (!obj) return false;
    GLLogicInstance* logic = obj->GetLogicInstance();
    if (!logic) return false;
    *handle = obj->GetHandle();
    VK_LOG("logic", "message %u to object 0x%08x", unsigned(message), unsigned(*handle));
    logic->SendMessage(message, data);
    return true;
}
