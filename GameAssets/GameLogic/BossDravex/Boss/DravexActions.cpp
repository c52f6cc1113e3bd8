// The Dravex fights' action lists.
#include "GameAssets/GameLogic/BossDravex/Boss/DravexActions.h"

#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLArgBlockArray.h"
#include "GameAssets/GameLogic/Main/Camera/CameraTypes.h"
#include "GameAssets/GameLogic/Main/Util/TriggerUtil.h"
#include "Platform/Os/Log.h"

namespace dravexactions {

// Sends action lists out of parameter blocks and reads object positions for the fights; a list
// goes out in place once its size word and then its whole extent are found to lie within the
// block.
void SendBlockActions(const void* block, uint32_t offset, const char* who) {
    const camparams::Reader r(block, who);
    // The sum is made in 64 bits, so an offset near 0xFFFFFFFF cannot wrap round and pass.
    if (!r.Valid() || uint64_t(offset) + 4 > r.Size()) return;
    const auto* base = static_cast<const uint8_t*>(block);
    const auto* list = reinterpret_cast<const GLArgBlockArray<GLActionArgs>*>(base + offset);
    if (!list->IsInside(base, base + r.Size())) {
        VK_LOG("boss", "F%u %s action list at 0x%X outside its block: none", camlog::Frame(), who, offset);
        return;
    }
    TriggerUtil::SendActions(*list, nullptr, base, base + r.Size());
}

BXVector3 PosOf(GameObjHandle h) {
    BUVector3 p(0.0f, 0.0f, 0.0f);
    if (gpAPIGameObj != nullptr && h != kInvalidGameObjHandle) gpAPIGameObj->GetPos(h, nullptr, nullptr, nullptr, nullptr, &p);
    return BXVector3(p);
}

}  // namespace dravexactions
