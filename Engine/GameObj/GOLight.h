// GOLight: the light object game code and level data make (type 260), from its own pool, with
// its registration with the clipping manager and the resource manager.
#pragma once

#include "BaseUtils/Containers/BUPool.h"
#include "Engine/GameObj/3ds/GOLightImp.h"

// Main thread, except while a package loading thread builds the light.
class GOLight : public GOLightImp {
    BU_POOLED_CLASS(GOLight, 16)

public:
    // Makes the class pool's first chunk (12 lights, then chunks of 4). Once. Main thread.
    static void StaticInit();

    explicit GOLight(uint32_t identifier);
    // Deletes the logic first; the base parts follow.
    ~GOLight() override;

    // The base's, then: point and spot lights join the clipping manager; the textures'
    // streamed data is requested (priority 1).
    void Register() override;
    // The base's, then the same steps undone.
    void Unregister() override;
    // Copies the light's settings into target (a new light with this one's identifier when
    // null), then runs the base copy. Null when no light can be allocated.
    GOGameObj* Copy(void* logicCopyContext, bool copyFlag, unsigned packageIndex, GOGameObj* target) override;
};
