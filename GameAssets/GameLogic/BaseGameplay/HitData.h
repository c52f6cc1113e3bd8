// A hit as one object deals it to another (kMsg_HitData, 60 bytes on the wire) and the answer
// the receiver fills (HitDataResult). The wire record is read through FromBytes, which takes
// what the payload holds and leaves the constructor's values for the rest, so a short payload
// is never read past its end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "Engine/GameObj/GOGameObjHandle.h"

struct HitData {
    static constexpr size_t kWireSize = 60;
    // Flag bits the receivers read.
    static constexpr uint32_t kFlag_ShortCoolDown = 0x10;
    static constexpr uint32_t kFlag_LongCoolDown = 0x40000;
    static constexpr uint32_t kFlag_DefaultDeath = 0x400000;
    static constexpr uint32_t kFlag_IgnoreCanBeHurt = 0x4000000;

    uint32_t uiType = 2;       // hit type
    uint32_t uiEffect = 1;     // Enums::HitEffect_e (1: none)
    uint32_t uiWord = 0;
    float fForce = 1.0f;
    int32_t iDamage = 0;
    float fValue = 0.0f;       // the move's word the answer carries back
    uint32_t uiFlags = 0;
    GameObjHandle hAttacker = kInvalidGameObjHandle;
    GameObjHandle hTarget = kInvalidGameObjHandle;
    float afOrigin[3] = {0.0f, 0.0f, 0.0f};
    float afDirection[3] = {0.0f, 0.0f, 0.0f};

    // The record from `size` bytes of payload (fields beyond them keep their defaults).
    static HitData FromBytes(const void* data, size_t size) {
        HitData h;
        if (data == nullptr) return h;
        uint8_t wire[kWireSize];
        h.ToBytes(wire);
        std::memcpy(wire, data, size < kWireSize ? size : kWireSize);
        const uint8_t* p = wire;
        auto word = [&p](void* out) {
            std::memcpy(out, p, 4);
            p += 4;
        };
        word(&h.uiType), word(&h.uiEffect), word(&h.uiWord), word(&h.fForce), word(&h.iDamage), word(&h.fValue);
        word(&h.uiFlags), word(&h.hAttacker), word(&h.hTarget);
        for (float& f : h.afOrigin) word(&f);
        for (float& f : h.afDirection) word(&f);
        return h;
    }
    // The 60 wire bytes.
    void ToBytes(uint8_t (&out)[kWireSize]) const {
        uint8_t* p = out;
        auto word = [&p](const void* in) {
            std::memcpy(p, in, 4);
            p += 4;
        };
        word(&uiType), word(&uiEffect), word(&uiWord), word(&fForce), word(&iDamage), word(&fValue);
        word(&uiFlags), word(&hAttacker), word(&hTarget);
        for (const float& f : afOrigin) word(&f);
        for (const float& f : afDirection) word(&f);
    }
};

// The receiver's answer to a hit, sent back with kMsg_HitResult.
struct HitDataResult {
    static constexpr uint8_t kCode_Taken = 1;
    static constexpr uint8_t kCode_NotTaken = 2;
    uint32_t uiWord = 0;                           // the hit's value word
    uint8_t ucCode = 0;                            // 1 taken, 2 not taken, 3 blocked, 4 avoided
    GameObjHandle hObject = kInvalidGameObjHandle; // the object that was hit (the answering one)
    uint32_t uiEffect = 0xFFFFFFFFu;
    uint32_t uiBone = 255;
    uint32_t uiAttachment = 0;
    GameObjHandle ahNotify[2] = {kInvalidGameObjHandle, kInvalidGameObjHandle};  // told of the result
    float afPosition[3] = {0.0f, 0.0f, 0.0f};
    float afOffset[3] = {0.0f, 0.0f, 0.0f};
    float afDirection[3] = {0.0f, 0.0f, 0.0f};
};
