// The base of the modules that drive the hero from outside (a forced walk, a strafe, a crawl
// toward a boss): the owning object starts one, the hero hands it its state layer 0 (after
// landing when the module asks for it) and forwards its physics redirector messages to it while
// the module holds the layer; stopping it gives the layer back (Idle).
#pragma once

#include <cstdint>

#include "Engine/GameObj/GOGameObjHandle.h"
#include "GameAssets/GameLogic/Common/Base/BaseModule.h"

class BaseHeroVK;

class VKExternalControlModule : public BaseModule {
public:
    // Flag word bit 0: the module takes the hero's physics redirector callbacks.
    static constexpr uint32_t kFlag_PhysicsCallbacks = 0x1;

    explicit VKExternalControlModule(uint32_t stateCount, uint32_t flags = 0);
    // Still active: the controlled object is told of the stop and of the deactivation.
    ~VKExternalControlModule() override;

    // The hero holding the module is taken over: the state-flag word of Run, off any ledge, no
    // spin, physics context 0. Subclasses call it first.
    void Activate() override;
    // Posts kMsg_ReleaseExternalControlModule (this module) to the controlled object, which
    // unregisters as the owner.
    void Deactivate() override;
    // Hands the module to the object the current universe controls (kMsg_StartExternalControl).
    virtual void Start();
    // Asks the controlled object to take its layer back (kMsg_StopExternalControl).
    virtual void Stop();
    // The hero's physics redirector messages 100, 101 and 102 while the module holds its layer;
    // nothing in the base.
    virtual void HandlePSRedirectorPreUpdate(void* data);
    virtual void HandlePSRedirectorUpdate(void* data);
    virtual void HandlePSRedirectorPostUpdate(void* data);
    // True when the hero must stand on the ground before the module starts; false in the base.
    virtual bool NeedToLandBeforeStart();

    GameObjHandle GetControlledObject() const { return mhControlled; }
    uint32_t GetModuleFlags() const { return muiModuleFlags; }
    bool IsActive() const { return (GetFlags() & kBaseObjectFlag_Active) != 0; }
    // The class's name for the "hero" lines "module <class> start|stop".
    virtual const char* ModuleName() const { return "VKExternalControlModule"; }

protected:
    // Plays `anim` on the held hero's state node 0xE754006A (the usual call: cue flags 1,
    // transition 1 over 0.1 s, from the start, factor and speed 1, blend mode 3); the played
    // cue's tree handle, -1 without a hero or animation.
    uint32_t PlayStateAnim(uint32_t anim, uint32_t cueFlags = 1, uint8_t transition = 1, float time = 0.1f, float start = 0.0f,
                           float factor = 1.0f, float speed = 1.0f, uint32_t blendMode = 3);
    // The duration of the animation playing on that node; 0 when none or not an animation.
    float GetCurrentStateAnimDuration();
    // The hero holding the module (its owner); null before it is handed over.
    BaseHeroVK* Hero() const;
    GameObjHandle mhControlled = kInvalidGameObjHandle;
    uint32_t muiModuleFlags = 0;
};
