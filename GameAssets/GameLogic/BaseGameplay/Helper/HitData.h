// The hit record every hit travels as (kMsg_HitData, 60 bytes), the victim's answer
// (HitDataResult, kMsg_HitResult, 60 bytes), the hit definition of level data and the pending
// hit of the delayed-hit manager. Word 16 of HitData is the damage and word 20 the tag value
// (the value the answer carries back in its first word). The wire records are read through
// FromBytes, which takes what the payload holds and leaves the defaults for the rest, so a short
// payload is never read past its end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "Engine/GameObj/GOGameObjHandle.h"

struct HitData {
    static constexpr size_t kWireSize = 60;
    // Flag bits the receivers read.
    static constexpr uint32_t kFlag_ShortCoolDown = 0x10;
    static constexpr uint32_t kFlag_NoHealthLoss = 0x800;
    static constexpr uint32_t kFlag_LongCoolDown = 0x40000;
    static constexpr uint32_t kFlag_DefaultDeath = 0x400000;
    static constexpr uint32_t kFlag_AreaHit = 0x800000;
    static constexpr uint32_t kFlag_DirectWithArea = 0x1000000;
    static constexpr uint32_t kFlag_IgnoreCanBeHurt = 0x4000000;

    uint32_t uiType = 2;       // hit type, 0 to 31
    uint32_t uiEffect = 1;     // subtype, 0 to 15 (the hero reads it as its hit effect)
    uint32_t uiWord = 0;       // the subtype's parameter
    float fForce = 1.0f;
    int32_t iDamage = 0;       // health points to remove
    uint32_t uiTagValue = 0;   // copied into the answer's first word
    uint32_t uiFlags = 0;
    GameObjHandle hAttacker = kInvalidGameObjHandle;  // responsible for the hit
    GameObjHandle hSource = kInvalidGameObjHandle;    // carried it (also told the result)
    float afOrigin[3] = {0.0f, 0.0f, 0.0f};
    float afDirection[3] = {0.0f, 0.0f, 0.0f};         // not normalised

    // The record from `size` bytes of payload (fields beyond them keep their defaults).
    static HitData FromBytes(const void* data, size_t size) {
        HitData h;
        if (data == nullptr) return h;
        std::memcpy(&h, data, size < kWireSize ? size : kWireSize);
        return h;
    }
    // The 60 wire bytes.
    void ToBytes(uint8_t (&out)[kWireSize]) const { std::memcpy(out, this, kWireSize); }
};
static_assert(sizeof(HitData) == HitData::kWireSize, "HitData is 60 bytes");
static_assert(offsetof(HitData, uiType) == 0 && offsetof(HitData, uiEffect) == 4 && offsetof(HitData, uiWord) == 8);
static_assert(offsetof(HitData, fForce) == 12 && offsetof(HitData, iDamage) == 16 && offsetof(HitData, uiTagValue) == 20);
static_assert(offsetof(HitData, uiFlags) == 24 && offsetof(HitData, hAttacker) == 28 && offsetof(HitData, hSource) == 32);
static_assert(offsetof(HitData, afOrigin) == 36 && offsetof(HitData, afDirection) == 48);

// The victim's answer to a hit, sent at once with kMsg_HitResult to the hit's attacker, then to
// its source when that is set and differs. The protocol fixes the tag at 0, the outcome at 4, the
// victim at 8 and the three points; the words at 12 to 20 are the victims' own.
struct HitDataResult {
    static constexpr size_t kWireSize = 60;
    static constexpr uint8_t kCode_Taken = 1;
    static constexpr uint8_t kCode_NotTaken = 2;
    uint32_t uiWord = 0;                           // the hit's tag value
    uint8_t ucCode = 0;                            // 1 taken, 2 not taken, 3 blocked, 4 avoided
    uint8_t aucPad[3] = {0, 0, 0};
    GameObjHandle hObject = kInvalidGameObjHandle; // the victim (written before each send)
    uint32_t uiEffect = 0xFFFFFFFFu;
    uint32_t uiBone = 255;
    uint32_t uiAttachment = 0;
    float afPosition[3] = {0.0f, 0.0f, 0.0f};      // the hit's origin
    float afOffset[3] = {0.0f, 0.0f, 0.0f};        // where effects of the hit are placed
    float afDirection[3] = {0.0f, 0.0f, 0.0f};

    // The record from `size` bytes (short payloads keep the defaults beyond them).
    static HitDataResult FromBytes(const void* data, size_t size) {
        HitDataResult r;
        if (data == nullptr) return r;
        std::memcpy(&r, data, size < kWireSize ? size : kWireSize);
        return r;
    }
};
static_assert(sizeof(HitDataResult) == HitDataResult::kWireSize, "HitDataResult is 60 bytes");
static_assert(offsetof(HitDataResult, ucCode) == 4 && offsetof(HitDataResult, hObject) == 8);
static_assert(offsetof(HitDataResult, uiEffect) == 12 && offsetof(HitDataResult, uiBone) == 16);
static_assert(offsetof(HitDataResult, uiAttachment) == 20 && offsetof(HitDataResult, afPosition) == 24);
static_assert(offsetof(HitDataResult, afOffset) == 36 && offsetof(HitDataResult, afDirection) == 48);

// A hit announced before it lands (kMsg_PreHit): four words of the move, the attacker (fifth
// word) and the word naming the move (sixth), copied into the answer's first word.
struct PreHitDefinition {
    static constexpr size_t kWireSize = 24;
    uint32_t auiWords[4] = {0, 0, 0, 0};
    GameObjHandle hAttacker = kInvalidGameObjHandle;
    uint32_t uiMove = 0;
};
static_assert(sizeof(PreHitDefinition) == PreHitDefinition::kWireSize, "PreHitDefinition is 24 bytes");

// A hit as level data describes it: 40 bytes of fields that start 12 bytes into their block
// (after the block's header). An area radius above 1e-6 makes it an area definition.
struct HitDefinition {
    static constexpr size_t kHeaderSize = 12;
    static constexpr size_t kFieldsSize = 40;
    uint32_t uiType = 2;
    uint32_t uiSubtype = 1;
    float fForce = 1.0f;
    uint32_t uiSubtypeParam = 0;
    uint32_t uiDamage = 0;
    float fAreaStartRadius = 0.0f;
    float fAreaRadius = 0.0f;
    float fAreaDuration = 0.0f;
    uint32_t uiAreaMaxDamage = 0;
    uint32_t uiAreaIgnoredGroupId = 0;

    bool IsArea() const { return fAreaRadius > 1e-6f; }
    // The fields of a block of `size` bytes (header included); false, with the defaults kept,
    // when the block is too short to hold them.
    static bool FromBlock(const void* block, size_t size, HitDefinition* out) {
        if (block == nullptr || out == nullptr || size < kHeaderSize + kFieldsSize) return false;
        std::memcpy(out, static_cast<const uint8_t*>(block) + kHeaderSize, kFieldsSize);
        return true;
    }
};
static_assert(sizeof(HitDefinition) == HitDefinition::kFieldsSize, "a hit definition's fields are 40 bytes");
static_assert(offsetof(HitDefinition, fForce) == 8 && offsetof(HitDefinition, uiDamage) == 16);
static_assert(offsetof(HitDefinition, fAreaRadius) == 24 && offsetof(HitDefinition, uiAreaIgnoredGroupId) == 36);

// A pending hit of the delayed-hit manager (kMsg_DelayedHitRequest, 72 bytes). In a request the
// due field is a delay in seconds from the manager's receipt of it; the manager turns it into a
// time on its own clock when it stores the entry. An empty entry is due at 3e37.
struct ObjectToHitData {
    static constexpr size_t kWireSize = 72;
    static constexpr float kEmptyDue = 3e37f;
    GameObjHandle hTarget = kInvalidGameObjHandle;
    GameObjHandle hRequester = kInvalidGameObjHandle;
    float fDue = kEmptyDue;
    HitData hit;

    bool Empty() const { return fDue >= kEmptyDue; }
};
static_assert(sizeof(ObjectToHitData) == ObjectToHitData::kWireSize, "ObjectToHitData is 72 bytes");
static_assert(offsetof(ObjectToHitData, hRequester) == 4 && offsetof(ObjectToHitData, fDue) == 8);
static_assert(offsetof(ObjectToHitData, hit) == 12);
