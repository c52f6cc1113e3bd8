// GOEmitter: the particle emitter object (type 259) as the engine creates it: copies,
// registration and the per-frame update gate.
#pragma once

#include "BaseUtils/Containers/BUPool.h"
#include "Engine/GameObj/3ds/GOEmitterImp.h"

// Main thread, except while a package loading thread builds the emitter.
class GOEmitter : public GOEmitterImp {
    BU_POOLED_CLASS(GOEmitter, 16)

public:
    // Makes the class pool's first chunk (256 emitters, then chunks of 16) and the group
    // pool's. Once. Main thread.
    static void StaticInit();

    explicit GOEmitter(uint32_t identifier);
    ~GOEmitter() override;

    // An independent copy (own particles, cloned fields), or an instance sharing this
    // emitter's particles when `copyFlag` asks for sharing or this emitter was instanced
    // before; into `target` (a new emitter when null). Null without memory.
    GOGameObj* Copy(void* logicCopyContext, bool copyFlag, unsigned packageIndex, GOGameObj* target) override;
    // Allocates the particle arrays (an instance: its source's), runs the warm-up update,
    // joins the running systems and computes the culling box.
    void Register() override;
    // The per-frame gate: the base update, then a particle update when the distance and the
    // update-frequency delays allow (always with the update override); the elapsed time since
    // the last particle update is passed on. Marks the culling box stale.
    void Update(float dt);
};
