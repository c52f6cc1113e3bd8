// Queries on animation cue resources.
#include "GameAssets/GameLogic/Main/Util/AnimUtil.h"

#include <cstring>

#include "Engine/GameLogic/GLAPIAnimation.h"
#include "Engine/GameLogic/GLAPIUtil.h"

namespace {

// The cue's first animation through a scratch list (word 0, byte count, then the handles);
// -1 for a cue without animations or without scratch memory.
ResourceHandle AnimUtilFirstAnimation(ResourceHandle cue) {
    if (gpAPIAnimation == nullptr || gpAPIUtil == nullptr) return 0xFFFFFFFFu;
    const uint32_t count = gpAPIAnimation->AnimCueResourceGetAnimsCount(cue);
    // An empty list has no first entry to read.
    if (count == 0) return 0xFFFFFFFFu;
    // Two header words plus one handle per animation: three animations need 3 * 4 + 8 = 20 bytes.
    const uint32_t bytes = count * 4 + 8;
    auto* buffer = static_cast<uint32_t*>(gpAPIUtil->GetWorkBuffer(bytes));
    if (buffer == nullptr) return 0xFFFFFFFFu;
    buffer[0] = 0;
    buffer[1] = bytes;
    ResourceHandle* list = buffer + 2;
    // Preset to -1, so the result is still "none" if the call fills in nothing.
    list[0] = 0xFFFFFFFFu;
    gpAPIAnimation->AnimCueResourceGetAnims(cue, count, list);
    // Read before the buffer goes back, since the list lives inside it.
    const ResourceHandle first = list[0];
    gpAPIUtil->FreeWorkBuffer(bytes, buffer);
    return first;
}

}  // namespace

float AnimUtil::GetFirstDuration(ResourceHandle cue) {
    const ResourceHandle anim = AnimUtilFirstAnimation(cue);
    // A valid handle also proves that gpAPIAnimation is set, as the helper returns -1 without it.
    if (anim == 0xFFFFFFFFu) return 0.0f;
    return gpAPIAnimation->AnimationGetDuration(anim);
}

float AnimUtil::GetShortestDuration(ResourceHandle cue) {
    if (gpAPIAnimation == nullptr || gpAPIUtil == nullptr || cue == 0xFFFFFFFFu) return -1.0f;
    const uint32_t count = gpAPIAnimation->AnimCueResourceGetAnimsCount(cue);
    // A handle that lists no animations is tried as a plain animation; a duration of 0 or less
    // counts as none.
    if (count == 0) {
        const float own = gpAPIAnimation->AnimationGetDuration(cue);
        return own > 0.0f ? own : -1.0f;
    }
    const uint32_t bytes = count * 4 + 8;
    auto* buffer = static_cast<uint32_t*>(gpAPIUtil->GetWorkBuffer(bytes));
    if (buffer == nullptr) return -1.0f;
    buffer[0] = 0;
    buffer[1] = bytes;
    ResourceHandle* list = buffer + 2;
    for (uint32_t i = 0; i < count; ++i) list[i] = 0xFFFFFFFFu;
    const uint32_t got = gpAPIAnimation->AnimCueResourceGetAnims(cue, count, list);
    float shortest = -1.0f;
    // Bounded by both numbers, so neither a short answer nor one larger than the list is read past
    // its entries.
    for (uint32_t i = 0; i < got && i < count; ++i) {
        if (list[i] == 0xFFFFFFFFu) continue;
        const float d = gpAPIAnimation->AnimationGetDuration(list[i]);
        // A negative value means nothing found yet, so the first duration is taken whatever its
        // size: 1.2, 0.8, 2.0 ends at 0.8.
        if (shortest < 0.0f || d < shortest) shortest = d;
    }
    gpAPIUtil->FreeWorkBuffer(bytes, buffer);
    return shortest;
}

uint32_t AnimUtil::GetFirstMoveByAnimDisplacement(ResourceHandle cue, BXVector3* position, BXVector4* rotation) {
    const ResourceHandle anim = AnimUtilFirstAnimation(cue);
    // Neither output is written on this path.
    if (anim == 0xFFFFFFFFu) return 0;
    BUVector4 turn;
    // The rotation is asked for only when the caller wants it, and goes through a local because
    // the facade's vector type differs from the caller's.
    const uint32_t result = gpAPIAnimation->AnimationGetMoveBoneFinalPosition(anim, position, rotation ? &turn : nullptr);
    if (rotation != nullptr) *rotation = BXVector4(turn.x, turn.y, turn.z, turn.w);
    return result;
}
