// GOCamera: the camera object game code and level data make (type 261), from its own pool.
#pragma once

#include "BaseUtils/Containers/BUPool.h"
#include "Engine/GameObj/3ds/GOCameraImp.h"

// Main thread, except while a package loading thread builds the camera.
class GOCamera : public GOCameraImp {
    BU_POOLED_CLASS(GOCamera, 16)

public:
    // Makes the class pool's first chunk (8 cameras, then chunks of 4). Once. Main thread.
    static void StaticInit();

    explicit GOCamera(uint32_t identifier);
    // Deletes the logic first; the base parts follow.
    ~GOCamera() override;

    // Copies the post-effect settings and the view settings a copy takes over into target (a
    // new camera with this one's identifier when null), then runs the base copy. The copy
    // keeps its own stereo settings, render camera mask, reset distance and screen (upper).
    // Null when no camera can be allocated.
    GOGameObj* Copy(void* logicCopyContext, bool copyFlag, unsigned packageIndex, GOGameObj* target) override;
};
