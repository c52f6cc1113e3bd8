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

namespace fxlogic {

uint32_t Frame() { return gpAPIEngine != nullptr ? gpAPIEngine->GetFrameCount() : 0; }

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

float Seconds(const camparams::Reader& block, uint32_t offset) {
    const float s = block.F32(offset, 0.0f);
    return std::isfinite(s) ? s : 0.0f;
}

uint32_t ActionOf(const DoActionData* data) {
    uint32_t action = 0;
    if (data != nullptr && data->pAction != nullptr) std::memcpy(&action, static_cast<const uint8_t*>(data->pAction) + 4, 4);
    return action;
}

bool IsCopy(GameObjHandle object) {
    return gpAPIGameObj != nullptr && gpAPIGameObj->GetGameObjCRC(object, nullptr) == kNone;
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
