// Animation events that play effects and sounds, for every logic object's default route.
//
// An animation event names its effect by id; its parameters are the words after the 12-byte
// header of the event's parameter block (p0 at byte 12, p1 at 16, ...), read bounds-checked:
// a block shorter than the words an event reads is ignored with one `fx` line and the event
// answers as unhandled. Events that change objects or global managers are not run where the
// animation delivers them (possibly a worker thread): the receiver posts the engine's event
// record to itself and runs them when the post arrives on the main thread.
#pragma once

#include <cstdint>

#include "Engine/Animation/ANAnimationHandler.h"
#include "Engine/GameObj/GOGameObjHandle.h"

struct GetObjParams;
using AudioHandle = uint32_t;
namespace ParamDescBlocks {
struct FXPlaySoundCueArgs;
}

// The deferred post carries the engine's own event record, as the engine sends it.
static_assert(sizeof(AnimEvent_MsgData) == 20, "the posted animation event is the engine's 20-byte record");

class CommonFXUtil {
public:
    // The largest parameter block an event handler reads (longer blocks are cut).
    static constexpr uint32_t kMaxEventBlock = 256;

    // Engine message 6 (animation event) goes to HandleAnimEvent, 0x88D915EC (post-animation
    // event) to HandlePostAnimEvent, every other message to the effect requests FXUtil posts.
    // Nonzero when handled.
    static uint32_t CheckAnimEventForFxAndSound(GameObjHandle object, GetObjParams* query, uint32_t message, void* data);
    // `data` is an AnimEvent_MsgData; its parameter block is fetched from the animation.
    static uint32_t HandleAnimEvent(GameObjHandle object, GetObjParams* query, void* data);
    static uint32_t HandlePostAnimEvent(GameObjHandle object, GetObjParams* query, void* data);
    // The same with the parameter block given (`block` holds `size` bytes; null: none).
    static uint32_t HandleAnimEventBlock(GameObjHandle object, GetObjParams* query, const AnimEvent_MsgData& event,
                                         const void* block, uint32_t size);
    static uint32_t HandlePostAnimEventBlock(GameObjHandle object, GetObjParams* query,
                                             const AnimEvent_MsgData& event, const void* block, uint32_t size);

    // Plays the args' cue on the object (3D, with the args' distance curve, at the args' bone
    // when attached); the cue's handle, or -1 when disabled, without cue or without object.
    static AudioHandle PlaySoundCue(GameObjHandle object, const ParamDescBlocks::FXPlaySoundCueArgs* args);

    // The listener distance placed sounds read; FXListenerDistance sets it inside its zone.
    static float msfDistanceListener;
};
