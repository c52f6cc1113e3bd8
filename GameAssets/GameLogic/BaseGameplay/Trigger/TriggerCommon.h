// What the level's trigger classes share: their parameter block read through bounds checks
// (fields from byte 12, action lists and element arrays kept inside the block), the action
// record a trigger receives, the hero it watches and the respawn and checkpoint groups.
#pragma once

#include <cstdint>

#include "Engine/GameLogic/GLArgBlockArray.h"
#include "Engine/GameObj/GOGameObjHandle.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "GameAssets/GameLogic/Main/Util/LogNames.h"
#include "GameAssets/GameLogic/Main/Util/TriggerUtil.h"

namespace trigger {

// Group mask bits that receive the game framework's broadcasts.
constexpr uint32_t kGroup_LevelRespawn = 0x2000;  // kMsg_LevelRespawned
constexpr uint32_t kGroup_RespawnReset = 0x4000;  // kMsg_RespawnReset
constexpr uint32_t kGroup_RespawnDone = 0x8000;   // kMsg_Respawned
constexpr uint32_t kGroup_Checkpoint = 0x80000;   // kMsg_CheckpointReachedBroadcast
constexpr uint32_t kNoState = 0xFFFF;
constexpr uint32_t kAnyObjType = 264;
constexpr uint32_t kZoneObjType = 262;

// A parameter block: its first word is its size in bytes (the word included).
class Block {
public:
    explicit Block(const void* data);
    bool Present() const { return mpData != nullptr; }
    uint32_t Size() const { return muiSize; }
    bool Has(uint32_t offset, uint32_t bytes = 4) const;
    uint32_t U32(uint32_t offset, uint32_t fallback = 0) const;
    int32_t S32(uint32_t offset, int32_t fallback = 0) const { return int32_t(U32(offset, uint32_t(fallback))); }
    float F32(uint32_t offset, float fallback = 0.0f) const;
    bool Flag(uint32_t offset) const { return U32(offset) != 0; }
    const uint8_t* Begin() const { return mpData; }
    const uint8_t* End() const { return mpData + muiSize; }

    // The array whose header lies at `offset` when the header, its table and `elementBytes`
    // of every element lie inside the block; null otherwise (an empty array included).
    template <class T>
    const GLArgBlockArray<T>* Array(uint32_t offset) const {
        if (!Has(offset)) return nullptr;
        const auto* a = reinterpret_cast<const GLArgBlockArray<T>*>(mpData + offset);
        if (a->GetCount() == 0 || !a->IsInside(Begin(), End())) return nullptr;
        return a;
    }
    // The element count of the array at `offset` when it lies inside the block, else 0.
    template <class T>
    uint32_t Count(uint32_t offset) const {
        const GLArgBlockArray<T>* a = Array<T>(offset);
        return a != nullptr ? a->GetCount() : 0;
    }
    // The action list whose header lies at `at` (a block address) is sent through
    // TriggerUtil::SendActions; one outside the block sends nothing. True when it held actions.
    bool SendList(const uint8_t* at) const;
    bool SendList(uint32_t offset) const { return Has(offset) && SendList(mpData + offset); }
    // True when the list at `offset` holds no element.
    bool ListEmpty(uint32_t offset) const;

private:
    const uint8_t* mpData;
    uint32_t muiSize;
};

// The action record of a kMsg_DoAction: its action word and its parameter words from byte 12.
// A record whose first word is 0 gives its size nowhere: the trigger that sent it has checked
// it, and its parameters are read as asked. Otherwise the first word bounds them.
struct Action {
    uint32_t uiAction = 0;
    const uint8_t* pRecord = nullptr;
    uint32_t uiSize = 0;  // 0: not given
    // Parameter word i (byte 12 + 4 i); false (nothing read) when the record ends before it.
    bool Word(uint32_t i, uint32_t& out) const;
    bool Float(uint32_t i, float& out) const;
    // True when the record holds `words` parameter words.
    bool HasWords(uint32_t words) const { return uiSize == 0 || uint64_t(uiSize) >= 12 + uint64_t(words) * 4; }
};
// False when there is no record or its size word is below the action word's end.
bool ReadAction(const void* data, Action& out);

uint32_t Frame();
// The log name of the trigger's own object.
LogNames::Text SelfName();
// The controlled universe's hero (-1 when no universe is controlled or its object is killed,
// the stored handle cleared).
GameObjHandle ControlledHero();
// A restart or respawn is pending (busy flag 13).
bool RespawnPending();
// The hero is spawned and playing (spawn status 2).
bool HeroSpawned();
// Adds bits to the own object's group mask.
void AddGroups(uint32_t bits);
// Activates (or deactivates) the own object.
void ActivateSelf(bool on);
GameObjHandle Self();
// Posts a message without payload to the own object (the current engine state's queue).
void PostSelf(uint32_t message);

}  // namespace trigger
