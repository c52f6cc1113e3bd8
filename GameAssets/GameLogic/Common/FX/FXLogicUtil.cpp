// Helpers of the effect objects.
#include "GameAssets/GameLogic/Common/FX/FXLogicUtil.h"

#include <cmath>
#include <cstring>

#include "Engine/Animation/Utils/ANAnimParams.h"
#include "Engine/GameLogic/GLAPIAnimation.h"
#include "Engine/GameLogic/GLAPIEngine.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "GameAssets/GameLogic/Main/Camera/CameraTypes.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "Platform/Os/Log.h"

namespace fxlogic {

// Gives effect objects guarded access to the engine and to their parameter blocks. Engine lookups
// first test the global API pointer and return a neutral result without it, and block readers
// replace non-finite numbers or stop at the block's end. Finite draws on Frame and NameOf to log
// what it refused.
uint32_t Frame() { return gpAPIEngine != nullptr ? gpAPIEngine->GetFrameCount() : 0; }

// An object without a CRC of its own is named after its source object. If that fails too, kNone
// goes to the name lookup.
LogNames::Text NameOf(GameObjHandle object) {
    uint32_t crc = kNone;
    if (gpAPIGameObj != nullptr && object != kInvalidGameObjHandle) {
        crc = gpAPIGameObj->GetGameObjCRC(object, nullptr);
        if (crc == kNone) {
            const GameObjHandle source = gpAPIGameObj->GetSourceGameObj(object, nullptr);
            if (source != kInvalidGameObjHandle) crc = gpAPIGameObj->GetGameObjCRC(source, nullptr);
        }
    }
    return LogNames::Of(crc);
}

// NaN and infinity become 0, but this check lets negative times through.
float Seconds(const camparams::Reader& block, uint32_t offset) {
    const float s = block.F32(offset, 0.0f);
    return std::isfinite(s) ? s : 0.0f;
}

uint32_t ActionOf(const DoActionData* data) {
    uint32_t action = 0;
    // The id sits four bytes into the action, so pAction must point to at least eight readable
    // bytes. A result of 0 also means that there was no action.
    if (data != nullptr && data->pAction != nullptr) std::memcpy(&action, static_cast<const uint8_t*>(data->pAction) + 4, 4);
    return action;
}

bool IsCopy(GameObjHandle object) {
    return gpAPIGameObj != nullptr && gpAPIGameObj->GetGameObjCRC(object, nullptr) == kNone;
}

float Finite(const camparams::Reader& block, uint32_t offset, float fallback, const char* kind, const char* field) {
    const float f = block.F32Raw(offset, fallback);
    if (std::isfinite(f)) return f;
    VK_LOG("fx", "F%u %s %s refused %s", Frame(), kind, NameOf(kGameObjHandle_Self).sz, field);
    return fallback;
}

// The list header is two 16-bit values, a relative offset and a count, and entries start at offset
// + rel. With offset 28 and rel 8, entry 2 is at 28 + 8 + 8 = 44. Here data must be the memory
// block describes, since its size guards the raw copies, and crcs needs room for max entries.
uint32_t CrcList(const camparams::Reader& block, const void* data, uint32_t offset, uint32_t max, uint32_t* crcs) {
    if (!block.Valid() || data == nullptr || uint64_t(offset) + 4 > block.Size()) return 0;
    uint16_t rel = 0, n = 0;
    std::memcpy(&rel, static_cast<const uint8_t*>(data) + offset, 2);
    std::memcpy(&n, static_cast<const uint8_t*>(data) + offset + 2, 2);
    uint32_t count = 0;
    for (uint32_t i = 0; i < n && count < max; ++i) {
        // Computed in 64 bits so that a large offset cannot wrap and pass the size test.
        const uint64_t at = uint64_t(offset) + rel + 4ull * i;
        // A list running past the block is cut short, keeping the entries already read.
        if (at + 4 > block.Size()) break;
        crcs[count++] = block.U32(uint32_t(at), kNone);
    }
    return count;
}

void PlayOwnCue(uint32_t cueCRC, uint32_t animation, uint32_t flags) {
    if (gpAPIAnimation == nullptr) return;
    AnimCueGetParams cue;
    cue.uiId = cueCRC;
    AnimCuePlayParams play;
    play.uiFlags = flags;
    play.hCueRes = animation;
    play.fStartTime = 0.0f;
    play.fFactor = 1.0f;
    play.fSpeed = 1.0f;
    play.uiTransKind = 3;
    play.uiTransFlags = 5;
    gpAPIAnimation->AnimCuePlay(kGameObjHandle_Self, nullptr, cue, &play);
}

}  // namespace fxlogic
