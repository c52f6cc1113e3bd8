// A logic instance: binds one game object (or one module) to its logic object, builds it by
// class name, runs its lifecycle steps once each, delivers its messages and drives its state
// machine for the logic manager.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Engine/GameLogic/3ds/GLLogicInstanceImp.h"
#include "Engine/GameLogic/MsgTimeDelayTypes.h"

class BUStream;
class LDChunk;

class GLLogicInstance : public GLLogicInstanceImp {
public:
    // Most transition iterations on one layer in one pass before the request is given up.
    static constexpr uint32_t kMaxTransitionIterations = 64;

    GLLogicInstance();
    // Terminates the logic object, destroys the module instances (their objects belong to the
    // logic object and are not touched), releases the resource reference and the block.
    ~GLLogicInstance();

    // Pooled allocation (the pool's first chunk is made by StaticInit). Null on exhaustion.
    static void* operator new(size_t size);
    static void operator delete(void* p);
    // Makes the instance pool's first chunk. Main thread, at start-up.
    static void StaticInit();

    // Releases any parameter block and loads the chunk's block (shared by identifier). False
    // when the chunk is not a parameter block. Loading thread.
    bool ReadParamBlock(LDChunk& chunk, BUStream& stream);
    // Gives the instance a parameter block (one reference passes to it), releasing any it had.
    void SetParamBlock(GLParamBlock* block);
    // Builds the logic object once (nothing when built or being built, or without a resource).
    void Constructor();
    // Runs the logic object's Init, then PostInit, once each; nothing without a logic object.
    void Init();
    void PostInit();
    // Marks the instance as in the update list. Called by the logic manager under its lock.
    void Register();
    // Marks it out of the list; without `defer` every layer is exited at once, with it the
    // exits wait until the object is terminated or registered again.
    void Unregister(bool defer);
    // Destroys the logic object (after the deferred exits); nothing without one.
    void Terminate();
    // Makes this instance a run-time duplicate of `source` (no logic object yet): the class,
    // the parameter block (shared, or a new one from newData) and the update frequency.
    void Copy(const GLLogicInstance& source, void* newData);

    // Watches every message a logic object answers (instance, message, payload, answer): for
    // test tools that record what an object receives. Null (the default) costs one test.
    using MessageObserverFn = void (*)(GLLogicInstance* instance, uint32_t message, void* data, int32_t result);
    static MessageObserverFn spfnMessageObserver;
    // Watches every state transition of a layer as it starts (instance, layer, current state,
    // requested state), before the exit callbacks run. Null by default.
    using StateObserverFn = void (*)(GLLogicInstance* instance, uint32_t layer, uint32_t from, uint32_t to);
    static StateObserverFn spfnStateObserver;

    // Delivers a message at once to the logic object, then to modules that asked for their
    // owner's unhandled messages; returns the last answer, 0 without a logic object.
    int32_t SendMessage(uint32_t message, void* data);
    // The facade's way in: refused (0) once killed; constructs or initialises first when
    // needed; 0 without a logic object.
    int32_t SendMessageFromGL(uint32_t message, void* data);
    // Posts to this instance's own object (queue -1: automatic). Any thread.
    void PostMessage(GLLogicInstance* sender, uint32_t message, void* data, uint32_t size, int32_t queue);
    void PostDelayedMessage(GLLogicInstance* sender, uint32_t message, void* data, uint32_t size,
                            uint32_t frames, MsgTimeDelayTypes_e clock, float delay, uint32_t cancelMask);

    // Modules: a module (BaseObject constructed as a module) gets an instance of its own linked
    // under this one. Non-modules and repeated registrations are ignored.
    void RegisterModule(BaseObject* module);
    void UnregisterModule(BaseObject* module);
    void EnableModuleMessage(BaseObject* module);
    void DisableModuleMessage(BaseObject* module);
    // The instance of a registered module; null when it is not registered here.
    GLLogicInstance* FindModuleInstance(const BaseObject* module) const;

    // State machine passes (main thread; logic manager). Moves every layer to its requested
    // state or module, exits up to the common parent and enters down to the new state.
    void HandleStateTransition();
    // Exits every layer at once, keeping each layer's state as its pending state.
    void FakeExitState();
    // Runs the update callbacks of every layer (queues the post-logic update when needed).
    void UpdateState(float dt);
    // Runs the post-logic update callbacks of every layer.
    void UpdatePostLogicState(float dt);
    // Recomputes kLogicFlag_HasUpdate and kLogicFlag_HasPostLogicUpdate from the current
    // states of every layer and of the modules the layers are handed to.
    void ComputeUpdateFlags();
    // Common parent of two states: the first of a's chain that is also in b's; 0xFFFF if none.
    uint32_t FindCommonParentState(uint32_t a, uint32_t b) const;

    // Update-list links (logic manager, under its lock) and module links.
    GLLogicInstance* GetNext() const { return mpNext; }
    GLLogicInstance* GetPrev() const { return mpPrev; }
    void SetNext(GLLogicInstance* next) { mpNext = next; }
    void SetPrev(GLLogicInstance* prev) { mpPrev = prev; }
    GLLogicInstance* GetFirstModule() const { return mpFirstModule; }
    GLLogicInstance* GetOwnerInstance() const { return mpOwnerInstance; }

    GLLogicInstance(const GLLogicInstance&) = delete;
    GLLogicInstance& operator=(const GLLogicInstance&) = delete;

private:
    void Exit(uint32_t layer, const BaseObjectStateInfo& snapshot);
    void Enter(uint32_t layer, const BaseObjectStateInfo& snapshot);
    void ExecuteState(uint32_t layer, float dt);
    void CallEnterExit(uint32_t state, bool enter, uint32_t argument);
    void CallEvent(bool before, int which, uint32_t argument);
    void CallUpdateEvent(bool before, float dt);
    bool FindUpdateCallbacks(bool postLogicOnly) const;
    void DestroyModuleInstances();
    // Runs a lifecycle step of the logic object once, marked running meanwhile.
    void RunOnce(uint32_t done, uint32_t running, void (BaseObject::*step)());

    GLLogicInstance* mpNext;
    GLLogicInstance* mpPrev;
    GLLogicInstance* mpFirstModule;
    GLLogicInstance* mpOwnerInstance;
};
