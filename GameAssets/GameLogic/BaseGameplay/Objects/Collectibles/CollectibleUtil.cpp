// Collectible helpers: the block view, the essence reward and the key sets.
#include "GameAssets/GameLogic/BaseGameplay/Objects/Collectibles/CollectibleUtil.h"

#include <cstring>

#include "Engine/GameLogic/GLAPI3dObj.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "Engine/GameLogic/GLAPIPackage.h"
#include "Engine/GameLogic/GLAPIResource.h"
#include "Engine/GameLogic/GLParamBlock.h"
#include "GameAssets/GameLogic/BaseGameplay/Manager/VelkarEssenceLauncher.h"
#include "GameAssets/GameLogic/Common/FX/FXLogicUtil.h"
#include "GameAssets/GameLogic/Common/Manager/GameManager.h"
#include "GameAssets/GameLogic/Common/PC/PlayerData.h"
#include "GameAssets/GameLogic/Main/Util/GOUtil.h"
#include "Platform/Os/Log.h"

namespace collectible {

// Reads parameter blocks through bounds-checked views, launches essence rewards found in them, and
// keeps small key sets in plain arrays. A view starts at a block's size word and ends at that size
// or the given limit, whichever is smaller; without usable data it stays empty and its reads give
// fallbacks. LaunchReward takes the table from DataBlock, lets FindReward pick the record for the
// session's act, and then posts the launch request. The set functions share one probing order, so
// a key must be inserted and looked up with the same array size.
View::View(const void* data, uint32_t limit) {
    if (data == nullptr || limit < 4) return;
    uint32_t size = 0;
    std::memcpy(&size, data, sizeof size);
    if (size < 4) return;
    mpData = static_cast<const uint8_t*>(data);
    muiSize = size < limit ? size : limit;
}

// The limit is the largest possible value, so the block's own size word alone sets the bounds and
// must match the memory behind it.
View View::Of(const void* block) { return View(block, 0xFFFFFFFFu); }

const uint8_t* View::At(uint32_t offset, uint32_t bytes) const {
    // The sum is made in 64 bits so that a huge offset cannot wrap: 0xFFFFFFFE + 4 would be 2 in
    // 32 bits and pass. In a block of 16 bytes, a 4-byte read at 12 fits and one at 13 does not.
    if (mpData == nullptr || uint64_t(offset) + bytes > muiSize) return nullptr;
    return mpData + offset;
}

uint32_t View::U32(uint32_t offset, uint32_t fallback) const {
    const uint8_t* p = At(offset, 4);
    if (p == nullptr) return fallback;
    uint32_t v;
    // Copying the bytes avoids a misaligned read, since the offset need not be a multiple of 4.
    std::memcpy(&v, p, sizeof v);
    return v;
}

float View::F32(uint32_t offset, float fallback) const {
    const uint8_t* p = At(offset, 4);
    if (p == nullptr) return fallback;
    float v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

View View::Nested(uint32_t offset) const {
    const uint8_t* p = At(offset, 2);
    if (p == nullptr) return View();
    uint16_t rel = 0;
    std::memcpy(&rel, p, sizeof rel);
    // The 16-bit distance counts from the field itself, and 0 means no block. A field at 20
    // holding 12 points to 32, and the parent must reach 36 before the nested size word may be
    // read.
    if (rel == 0 || uint64_t(offset) + rel + 4 > muiSize) return View();
    const uint32_t at = offset + rel;
    uint32_t size = 0;
    std::memcpy(&size, mpData + at, sizeof size);
    // A nested block that claims more than its parent holds is absent, not cut short.
    if (size < 4 || uint64_t(at) + size > muiSize) return View();
    return View(mpData + at, size);
}

// Finds an element of a table and returns its offset in this view, with 0 for failure, which no
// element can have because the distance is not 0. The field holds a 16-bit distance and a 16-bit
// count, and the table starts with its stride. Element 0 lies on the stride word itself: a field
// at 8 with distance 12 and stride 24 puts element 2 at 20 + 48 = 68.
uint32_t View::Element(uint32_t offset, uint32_t index, uint32_t bytes, uint32_t* count) const {
    if (count != nullptr) *count = 0;
    const uint8_t* p = At(offset, 4);
    if (p == nullptr) return 0;
    uint16_t rel = 0, n = 0;
    std::memcpy(&rel, p, 2);
    std::memcpy(&n, p + 2, 2);
    // The count is handed out before the index and range checks, so callers can ask for it alone
    // with index 0 and 0 bytes, even when the list is empty.
    if (count != nullptr) *count = n;
    if (index >= n || rel == 0) return 0;
    const uint64_t table = uint64_t(offset) + rel;
    if (table + 4 > muiSize) return 0;
    uint32_t stride = 0;
    std::memcpy(&stride, mpData + table, 4);
    const uint64_t element = table + uint64_t(index) * stride;
    if (element + bytes > muiSize) return 0;
    return uint32_t(element);
}

View DataBlock(uint32_t crc) {
    const uint32_t res = Resource(kParamBlockType, crc);
    if (res == kNone) return View();
    // No null check is needed here, because Resource gives kNone when the resource API is absent.
    const GLParamBlock* block = gpAPIResource->GetParamBlock(res);
    return block != nullptr ? View::Of(block->GetData()) : View();
}

uint32_t Resource(uint32_t type, uint32_t crc) {
    if (crc == kNone || gpAPIResource == nullptr) return kNone;
    return gpAPIResource->FindResourceFromCRC(type, crc);
}

// Separates two kinds of failure through launch: false means the table lacks the expected number
// of acts and nothing should be launched, true means only the act or key was not found and the
// default applies. The counts are written only when the result is true.
bool FindReward(const View& table, int32_t act, uint32_t key, uint32_t (&counts)[4], bool& launch) {
    launch = false;
    uint32_t acts = 0;
    table.Element(kOffRewardActs, 0, 0, &acts);
    if (acts != kRewardActCount) return false;
    launch = true;
    if (act < 0 || uint32_t(act) >= kRewardActCount) return false;
    const uint32_t entry = table.Element(kOffRewardActs, uint32_t(act), kOffRewardRecords + 4, nullptr);
    if (entry == 0) return false;
    uint32_t records = 0;
    // The record list's distance counts from its own field inside the act entry, so the entry's
    // offset is added first.
    table.Element(entry + kOffRewardRecords, 0, 0, &records);
    for (uint32_t i = 0; i < records; ++i) {
        const uint32_t r = table.Element(entry + kOffRewardRecords, i, kOffRewardCounts + 16, nullptr);
        // A record that does not fit in the block is skipped and the search goes on; the first
        // record with the key wins.
        if (r == 0 || table.U32(r + kOffRewardKey) != key) continue;
        for (uint32_t c = 0; c < 4; ++c) counts[c] = table.U32(r + kOffRewardCounts + 4 * c, 0);
        return true;
    }
    return false;
}

void LaunchReward(uint32_t key, const BUVector3& position) {
    const View table = DataBlock(kRewardTableCRC);
    uint32_t counts[4] = {0, 0, 0, 0};
    bool launch = false;
    const int32_t act = GameManager::GetSessionAct(GameManager::smuiCurrentGameSession);
    if (!FindReward(table, act, key, counts, launch)) {
        if (!launch) {
            VK_LOG("collect", "F%u reward %08X: no act table of 3 entries, nothing", Frame(), key);
            return;
        }
        VK_LOG("collect", "F%u reward %08X: no record, %u orbs", Frame(), key, kDefaultRewardOrbs);
        const BXVector3 at(position.x, position.y, position.z);
        VelkarEssenceLauncher::LaunchVelkarEssences(kDefaultRewardOrbs, 0, 0, 0, &at);
        return;
    }
    // The record's words fill the request's fields 1, 2, 0 and 3 in that order.
    LaunchVelkarEssencesData d;
    d.uiCurrencyCount = counts[0];
    d.uiCurrencyAmount = counts[1];
    d.uiHealthCount = counts[2];
    d.uiHealthAmount = counts[3];
    d.vPosition = BXVector3(position.x, position.y, position.z);
    d.fSpeed = kRewardLaunchSpeed;
    d.vSpawnDirection = BXVector3(0.0f, 0.0f, 0.0f);
    d.ucOrbs = 1;
    VK_LOG("collect", "F%u reward %08X: %u %u %u %u", Frame(), key, counts[0], counts[1], counts[2], counts[3]);
    // The log line above is written even when there is no launcher to post to.
    if (gpAPILogic == nullptr || PlayerData::smhVelkarEssenceLauncher == kInvalidGameObjHandle) return;
    gpAPILogic->PostMessage(PlayerData::smhVelkarEssenceLauncher, nullptr, kMsg_LaunchVelkarEssences, &d, sizeof d,
                            kPostQueue_Auto);
}

// Adds a key by linear probing; kNone marks an empty slot, so the array must be filled with it
// beforehand. With size 8, key 23 starts at slot 7 and goes on to 0. The result is false, and the
// count unchanged, for kNone, a duplicate or a full array.
bool SetInsert(uint32_t* slots, uint32_t size, uint32_t& count, uint32_t key) {
    if (key == kNone || size == 0) return false;
    uint32_t free = kNone;
    for (uint32_t probe = 0, slot = key % size; probe < size; ++probe, slot = (slot + 1) % size) {
        if (slots[slot] == key) return false;
        // The first empty slot is only remembered, because the same key may lie further along if a
        // slot before it was emptied.
        if (slots[slot] == kNone && free == kNone) free = slot;
    }
    if (free == kNone) return false;
    slots[free] = key;
    ++count;
    return true;
}

uint32_t SetFind(const uint32_t* slots, uint32_t size, uint32_t key) {
    if (key == kNone || size == 0) return kNone;
    // An empty slot does not end the search, so a key stored past a slot that was later emptied is
    // still found. A miss costs a walk over the whole array.
    for (uint32_t probe = 0, slot = key % size; probe < size; ++probe, slot = (slot + 1) % size) {
        if (slots[slot] == key) return slot;
    }
    return kNone;
}

uint32_t PackageCamMask() {
    if (gpAPIGameObj == nullptr || gpAPIPackage == nullptr) return 0;
    return gpAPIPackage->GetRenderCamMask(gpAPIGameObj->GetPackage(kGameObjHandle_Self, nullptr));
}

void SetCamMask(GameObjHandle fx, uint32_t mask) {
    if (gpAPI3dObj == nullptr) return;
    gpAPI3dObj->SetRenderCamMask(kGameObjHandle_Self, nullptr, mask);
    // The effect may already be gone while its handle is still held, so it is changed only if it
    // has not been killed.
    if (fx != kInvalidGameObjHandle && gpAPIGameObj != nullptr && !gpAPIGameObj->IsKilled(fx, nullptr)) {
        gpAPI3dObj->SetRenderCamMask(fx, nullptr, mask);
    }
}

uint32_t PayloadUniverse(const void* data) {
    if (data == nullptr) return kNone;
    uint32_t u = kNone;
    // The payload must hold at least 4 bytes, as only null is checked.
    std::memcpy(&u, data, sizeof u);
    return u;
}

uint32_t Frame() { return fxlogic::Frame(); }

BUVector3 BonePos(GameObjHandle object, uint32_t bone) {
    // The origin is the result if the bone lookup writes nothing.
    BUVector3 p(0.0f, 0.0f, 0.0f);
    GOUtil::SafeBoneGetWorldPos(object, nullptr, bone, nullptr, nullptr, nullptr, &p);
    return p;
}

}  // namespace collectible
