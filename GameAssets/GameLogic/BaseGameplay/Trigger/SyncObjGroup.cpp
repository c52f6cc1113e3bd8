// The synchronised object group.
#include "GameAssets/GameLogic/BaseGameplay/Trigger/SyncObjGroup.h"

#include <cstring>

#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"
#include "Platform/Os/Log.h"

// Looks up a list of member objects, tells each that it belongs to this group, and later answers
// whether all are active. The constructor marks every slot invalid first, because Init can return
// early and HandleMessage walks all the slots whatever the member count.
SyncObjGroup::SyncObjGroup(void* paramData) : BaseLogic(0, paramData), mBlock(paramData) {
    for (GameObjHandle& h : mahMembers) h = kInvalidGameObjHandle;
}

void SyncObjGroup::Init() {
    BaseLogic::Init();
    if (!mBlock.Has(kOffMembers)) return;
    // The member list: a u16 self-relative offset and a u16 count, the CRCs one after another.
    uint16_t offset = 0, count = 0;
    std::memcpy(&offset, mBlock.Begin() + kOffMembers, 2);
    std::memcpy(&count, mBlock.Begin() + kOffMembers + 2, 2);
    if (count > kMaxMembers) {
        VK_LOG("trigger", "F%u trigger %s refused: %u members, at most %u", trigger::Frame(), trigger::SelfName().sz,
               uint32_t(count), kMaxMembers);
        return;
    }
    // The offset counts from the member field itself: with 8 stored there, the first CRC lies at
    // 12 + 8 = 20 and the third at 28.
    const uint64_t first = uint64_t(kOffMembers) + offset;
    if (count != 0 && !mBlock.Has(uint32_t(first), uint32_t(count) * 4)) {
        VK_LOG("trigger", "F%u trigger %s refused: member list outside its block", trigger::Frame(), trigger::SelfName().sz);
        return;
    }
    if (gpAPIGameObj == nullptr || gpAPILogic == nullptr) return;
    GameObjHandle self = trigger::Self();
    for (uint32_t i = count; i-- > 0;) {
        const uint32_t crc = mBlock.U32(uint32_t(first) + i * 4, 0xFFFFFFFFu);
        // The handle is stored before the register message goes out, so the slot is already filled
        // when the member hears of its group.
        mahMembers[i] = gpAPIGameObj->FindGameObjFromCRC(k3dObjType, crc);
        if (mahMembers[i] != kInvalidGameObjHandle) gpAPILogic->SendMessage(mahMembers[i], nullptr, kMsg_SyncGroupRegister, &self);
    }
}

int32_t SyncObjGroup::HandleMessage(uint32_t message, void* data) {
    if (message == kMsg_SyncGroupAllActive) {
        if (data == nullptr) return 0;
        // The answer starts at 1 and empty slots are passed over, so a group without members
        // counts as all active, and a member that was not found does not hold the others back.
        // Without gpAPIGameObj any member present makes it 0.
        uint8_t all = 1;
        for (GameObjHandle h : mahMembers) {
            if (h != kInvalidGameObjHandle && (gpAPIGameObj == nullptr || !gpAPIGameObj->IsActive(h, nullptr))) all = 0;
        }
        // The answer is a single byte in the caller's buffer.
        std::memcpy(data, &all, 1);
        return 1;
    }
    return BaseLogic::HandleMessage(message, data);
}

GL_LOGIC_FACTORY(SyncObjGroup)
