// What the level's trigger classes share.
#include "GameAssets/GameLogic/BaseGameplay/Trigger/TriggerCommon.h"

#include <cstring>

#include "Engine/GameLogic/GLAPIEngine.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "GameAssets/GameLogic/Common/Base/BaseLogic.h"
#include "GameAssets/GameLogic/Common/Manager/GameManager.h"
#include "GameAssets/GameLogic/Common/PC/PlayerData.h"
#include "GameAssets/GameLogic/Main/Manager/GameStateManager.h"

namespace trigger {

// Reads parameter blocks and action records by checked copies, and wraps the engine calls triggers
// make on their own object. A block's size comes from its first word; a null pointer or a size
// below 4 leaves a null block of size 0, on which Has fails and reads give their fallback.
// ReadAction must succeed before an Action's Word or Float is used. Most wrappers test their
// engine pointer and do nothing or return a default when it is null.
Block::Block(const void* data) : mpData(static_cast<const uint8_t*>(data)), muiSize(0) {
    if (mpData != nullptr) std::memcpy(&muiSize, mpData, 4);
    if (muiSize < 4) mpData = nullptr, muiSize = 0;
}

bool Block::Has(uint32_t offset, uint32_t bytes) const {
    // The sum is 64-bit: in 32 bits, offset 0xFFFFFFFF plus 4 would wrap to 3 and pass. In a block
    // of 24 bytes a word at 20 fits and one at 21 does not.
    return mpData != nullptr && uint64_t(offset) + bytes <= muiSize;
}

uint32_t Block::U32(uint32_t offset, uint32_t fallback) const {
    if (!Has(offset)) return fallback;
    uint32_t v;
    std::memcpy(&v, mpData + offset, 4);
    return v;
}

float Block::F32(uint32_t offset, float fallback) const {
    if (!Has(offset)) return fallback;
    float v;
    std::memcpy(&v, mpData + offset, 4);
    return v;
}

bool Block::SendList(const uint8_t* at) const {
    // Only the four header bytes are checked here; the block's limits go along to SendActions with
    // the list.
    if (mpData == nullptr || at < mpData || at + 4 > End()) return false;
    const auto* list = reinterpret_cast<const GLArgBlockArray<GLActionArgs>*>(at);
    if (list->GetCount() == 0) return false;
    TriggerUtil::SendActions(*list, nullptr, Begin(), End());
    return true;
}

bool Block::ListEmpty(uint32_t offset) const {
    // A list whose header is outside the block counts as empty.
    if (!Has(offset)) return true;
    uint16_t count;
    std::memcpy(&count, mpData + offset + 2, 2);
    return count == 0;
}

bool Action::Word(uint32_t i, uint32_t& out) const {
    // Word i needs i + 1 words present: a record of 16 bytes holds word 0, while word 1 needs 20.
    if (pRecord == nullptr || !HasWords(i + 1)) return false;
    std::memcpy(&out, pRecord + 12 + size_t(i) * 4, 4);
    return true;
}

bool Action::Float(uint32_t i, float& out) const {
    uint32_t w;
    if (!Word(i, w)) return false;
    // Copies the bits without converting the number: 0x3F800000 becomes 1.0.
    std::memcpy(&out, &w, 4);
    return true;
}

bool ReadAction(const void* data, Action& out) {
    const auto* d = static_cast<const DoActionData*>(data);
    if (d == nullptr || d->pAction == nullptr) return false;
    out.pRecord = static_cast<const uint8_t*>(d->pAction);
    std::memcpy(&out.uiSize, out.pRecord, 4);
    // Sizes 1 to 7 end before the action word does, at byte 8; 0 means no size was given. `out` is
    // already partly filled on this failure, so callers must not use it after false.
    if (out.uiSize != 0 && out.uiSize < 8) return false;
    std::memcpy(&out.uiAction, out.pRecord + 4, 4);
    return true;
}

uint32_t Frame() { return gpAPIEngine != nullptr ? gpAPIEngine->GetFrameCount() : 0; }

GameObjHandle Self() {
    // Turns the kGameObjHandle_Self alias into the object's own handle, which can be handed to
    // another object, as SyncObjGroup does when registering.
    return gpAPIGameObj != nullptr ? gpAPIGameObj->GetGameObj(kGameObjHandle_Self, nullptr) : kInvalidGameObjHandle;
}

LogNames::Text SelfName() {
    return LogNames::Of(gpAPIGameObj != nullptr ? gpAPIGameObj->GetGameObjCRC(kGameObjHandle_Self, nullptr) : 0xFFFFFFFFu);
}

GameObjHandle ControlledHero() { return PlayerData::GetObjControlled(); }

// The busy flag is a count, so a respawn stays pending until it is back to 0.
bool RespawnPending() { return GameStateManager::GetBusyFlagCount(kBusyFlag_Respawn) != 0; }

bool HeroSpawned() { return GameManager::smuiSpawnStatus == 2; }

void AddGroups(uint32_t bits) {
    if (gpAPIGameObj != nullptr) gpAPIGameObj->AddGroupMask(kGameObjHandle_Self, nullptr, bits);
}

void ActivateSelf(bool on) {
    if (gpAPIGameObj != nullptr) gpAPIGameObj->Activate(kGameObjHandle_Self, nullptr, on ? 1u : 0u);
}

void PostSelf(uint32_t message) {
    if (gpAPILogic == nullptr) return;
    gpAPILogic->PostMessage(Self(), nullptr, message, nullptr, 0, kPostQueue_Auto);
}

}  // namespace trigger
