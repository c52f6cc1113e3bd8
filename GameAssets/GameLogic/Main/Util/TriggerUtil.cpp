// Trigger actions.
#include "GameAssets/GameLogic/Main/Util/TriggerUtil.h"

#include <cstring>

#include "Engine/GameLogic/GLAPIEngine.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"

namespace TriggerUtil {

namespace {
constexpr uint32_t kAnyObjectType = 264;
// An action record holds at least its two first words (the second is the action).
constexpr uint32_t kActionRecordMin = 8;
}  // namespace

// All three conditions must hold. A missing facade gives false, which steers callers towards
// posting.
bool SendsAtOnce() {
    if (gpAPILogic == nullptr || gpAPIEngine == nullptr) return false;
    return !gpAPILogic->IsInConstructor() && !gpAPILogic->IsInitializing() && gpAPIEngine->IsInSingleThreadedState();
}

void SendActions(const GLArgBlockArray<GLActionArgs>& actions, TriggerDebugInfo*, const void* blockBegin,
                 const void* blockEnd) {
    if (gpAPIGameObj == nullptr || gpAPILogic == nullptr) return;
    // Both ends are needed: if either is null, neither the array nor the action records are
    // checked.
    const bool bounded = blockBegin != nullptr && blockEnd != nullptr;
    if (bounded && !actions.IsInside(blockBegin, blockEnd)) return;
    // Decided once before the loop, so the whole list is either sent or posted.
    const bool now = SendsAtOnce();
    const GameObjHandle self = gpAPIGameObj->GetGameObj(kGameObjHandle_Self, nullptr);
    const uint8_t* end = static_cast<const uint8_t*>(blockEnd);
    for (uint32_t i = 0; i < actions.GetCount(); ++i) {
        const uint8_t* element = actions.GetElementData(i);
        GLActionArgs args;
        std::memcpy(&args, element, sizeof args);
        if (args.uiTargetCRC == 0xFFFFFFFFu) continue;
        // The offset counts from its own field, so it must be resolved at the field's place in the
        // block; the copy in args would give a wrong address.
        const uint8_t* offsetField = element + offsetof(GLActionArgs, uiActionOffset);
        const uint8_t* record = GLArgBlockArray<GLActionArgs>::ResolveSelfOffset(offsetField);
        // The test against end comes first so that the subtraction cannot go negative and wrap. A
        // record with exactly 8 bytes left passes, one with 4 is skipped.
        if (bounded && (record < static_cast<const uint8_t*>(blockBegin) || record > end ||
                        uint64_t(end - record) < kActionRecordMin)) {
            continue;
        }
        const GameObjHandle target = gpAPIGameObj->FindGameObjFromCRC(kAnyObjectType, args.uiTargetCRC);
        if (target == kInvalidGameObjHandle) continue;
        DoActionData data;
        std::memset(&data, 0, sizeof data);  // no stray padding bytes in a posted copy
        data.hSender = self;
        // The message carries only this pointer into the block, so for a posted action the block
        // must stay alive until the message is handled.
        data.pAction = record;
        if (now) {
            gpAPILogic->SendMessage(target, nullptr, kMsg_DoAction, &data);
        } else {
            gpAPILogic->PostMessage(target, nullptr, kMsg_DoAction, &data, sizeof data,
                                    static_cast<EngineStates_e>(0xFFFFFFFFu));
        }
    }
}

bool SendActionsAt(const void* block, uint32_t size, uint32_t offset) {
    // Widened to 64 bits because offset 0xFFFFFFFE plus 4 would wrap to 2 and pass. The 4 bytes
    // are the array header, which must be readable before IsInside looks at it.
    if (block == nullptr || uint64_t(offset) + 4 > size) return false;
    const uint8_t* base = static_cast<const uint8_t*>(block);
    const auto* list = reinterpret_cast<const GLArgBlockArray<GLActionArgs>*>(base + offset);
    if (!list->IsInside(base, base + size)) return false;
    SendActions(*list, nullptr, base, base + size);
    // True means the list lay inside the block, not that an action arrived: SendActions skips
    // unknown targets without reporting them.
    return true;
}

}  // namespace TriggerUtil
