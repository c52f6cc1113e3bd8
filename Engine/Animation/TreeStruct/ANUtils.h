// Skeleton and pose helpers: children, axes, plane projection, buffers filled from an
// animation or from the skeleton's current bones.
#pragma once

#include <cstdint>

#include "BaseUtils/Math/BUVector3.h"

class ANAnimationHandler;
class ANAnimBuffer;
class RZHAnim;

class ANUtils {
public:
    // The first bone from start (bone + 1 when start is -1) whose parent is bone; 255 none.
    static uint32_t FindChild(const ANAnimationHandler& handler, uint32_t bone, uint32_t start = 0xFFFFFFFFu);
    // Index of the bone's rest axis (matrix row) closest to the direction to child; 0 when none
    // points towards it.
    static uint32_t FindAxisInChildDirection(const ANAnimationHandler& handler, uint32_t bone, uint32_t child);
    static void ProjectOnPlane(const BUVector3& v, const BUVector3& n, BUVector3& inPlane, BUVector3& normalPart);
    // The animation's pose at time into buffer.
    static bool FillBufferWithAnim(ANAnimationHandler& handler, ANAnimBuffer& buffer, RZHAnim* anim, float time);
    // The skeleton's rest transforms, every bone marked, not additive.
    static void FillBufferWithCurrentBonePos(const ANAnimationHandler& handler, ANAnimBuffer& buffer);
};
