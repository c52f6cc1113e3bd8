// Animation events that play effects and sounds, for every logic object's default route.
#pragma once

#include <cstdint>

#include "Engine/GameObj/GOGameObjHandle.h"

struct GetObjParams;
using AudioHandle = uint32_t;

namespace ParamDescBlocks {
// A sound cue of level data (fields after the 12-byte header): a disable word, the attach flag,
// the bone the cue attaches to, the cue, the distance curve, an unread word and the object
// (-1: the caller's choice). Read() fails on a block shorter than kSize.
struct FXPlaySoundCueArgs {
    static constexpr uint32_t kSize = 40;
    uint32_t bDisable;
    uint32_t bAttach;
    uint32_t uiBoneCRC;
    uint32_t uiCueCRC;
    uint32_t uiCurveCRC;
    uint32_t uiObjectCRC;
    static bool Read(const void* data, uint32_t size, FXPlaySoundCueArgs& out);
};
}  // namespace ParamDescBlocks

class CommonFXUtil {
public:
    // Engine message 6 (animation event) goes to HandleAnimEvent, 0x88D915EC (post-animation
    // event) to HandlePostAnimEvent; nonzero when the message was an event whose effects and
    // sounds were played. The three effect requests FXUtil posts are carried out here (nonzero). No effect tables are loaded yet, so no event plays anything.
    static uint32_t CheckAnimEventForFxAndSound(GameObjHandle object, GetObjParams* query, uint32_t message, void* data);
    static uint32_t HandleAnimEvent(GameObjHandle object, GetObjParams* query, void* data);
    static uint32_t HandlePostAnimEvent(GameObjHandle object, GetObjParams* query, void* data);

    // Plays the cue of `args` in 3D on `object` (attached at the bone when the attach flag is
    // set); -1 when the args are disabled, name no cue, or the object is -1. Main thread.
    static AudioHandle PlaySoundCue(GameObjHandle object, const ParamDescBlocks::FXPlaySoundCueArgs* args);

    // The listener distance placed sounds read; FXListenerDistance sets it inside its zone.
    static float msfDistanceListener;
};
