// GLLogicInstance: the binding of one game object to its logic object. This is the part the
// game objects use (owner, lifecycle flags, lifecycle steps, messages); building the logic
// object by class name and running its states come with the logic framework.
#pragma once

#include <cstdint>

class BaseObject;
class GOGameObj;

// Bits of the instance flag word.
enum GLLogicInstanceFlags_e : uint32_t {
    kLogicFlag_Initialized = 0x1,
    kLogicFlag_Constructed = 0x2,
    kLogicFlag_Initializing = 0x4,
    kLogicFlag_Constructing = 0x8,
    kLogicFlag_Destructing = 0x10,
    kLogicFlag_Registered = 0x20,
    kLogicFlag_TransitionPending = 0x80,
    kLogicFlag_Killed = 0x200,  // the game object was killed: facade messages are refused
    kLogicFlag_ModuleInactive = 0x800,
    kLogicFlag_ModuleMessages = 0x1000,
    kLogicFlag_PostInitDone = 0x2000,
    kLogicFlag_PostInitializing = 0x4000,
    kLogicFlag_HasPostLogicUpdate = 0x8000,
    kLogicFlag_HasUpdate = 0x10000,
    kLogicFlag_ExitDeferred = 0x20000,
};

// Owned by its game object. Main thread, except while a package loading thread builds it.
class GLLogicInstance {
public:
    // No owner, no logic object, flags 0.
    GLLogicInstance();
    // Terminates the logic object.
    ~GLLogicInstance();
    GLLogicInstance(const GLLogicInstance&) = delete;
    GLLogicInstance& operator=(const GLLogicInstance&) = delete;

    // Builds the logic object once; nothing without a logic-code resource (none yet).
    void Constructor();
    // Run the logic object's Init / PostInit once each; nothing without a logic object.
    void Init();
    void PostInit();
    // Marks the instance in (out of) the logic manager's update list; with defer, the exits of
    // the current states wait. Called by the logic manager.
    void Register();
    void Unregister(bool defer);
    // Destroys the logic object; nothing without one.
    void Terminate();
    // Makes this instance a run-time duplicate of source (the logic object is built later).
    void Copy(const GLLogicInstance& source, void* newData);
    // Delivers a message at once to the logic object; 0 without one.
    int32_t SendMessage(uint32_t message, void* data);

    uint32_t GetFlags() const { return muiFlags; }
    void SetFlagBits(uint32_t bits) { muiFlags |= bits; }
    void ClearFlagBits(uint32_t bits) { muiFlags &= ~bits; }
    BaseObject* GetLogicObj() const { return mpLogicObj; }
    GOGameObj* GetOwner() const { return mpOwner; }
    void SetOwner(GOGameObj* owner) { mpOwner = owner; }

private:
    GOGameObj* mpOwner;
    BaseObject* mpLogicObj;
    uint32_t muiFlags;
};
