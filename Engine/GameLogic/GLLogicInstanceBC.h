// Portable part of a logic instance: the binding of one game object to its logic object, with
// its lifecycle flags, sleep settings and update-frequency data.
#pragma once

#include <cstdint>

#include "Engine/KNUpdateFrequencyData.h"

class BaseObject;
class GLParamBlock;
class GOGameObj;
class RZLogicCode;
struct BaseObjectStateInfo;

// Bits of the instance flag word.
enum GLLogicInstanceFlags_e : uint32_t {
    kLogicFlag_Initialized = 0x1,
    kLogicFlag_Constructed = 0x2,
    kLogicFlag_Initializing = 0x4,
    kLogicFlag_Constructing = 0x8,
    kLogicFlag_Destructing = 0x10,
    kLogicFlag_Registered = 0x20,
    kLogicFlag_TransitionPending = 0x80,
    kLogicFlag_Killed = 0x200,
    kLogicFlag_ModuleInactive = 0x800,
    kLogicFlag_ModuleMessages = 0x1000,
    kLogicFlag_PostInitDone = 0x2000,
    kLogicFlag_PostInitializing = 0x4000,
    kLogicFlag_HasPostLogicUpdate = 0x8000,
    kLogicFlag_HasUpdate = 0x10000,
    kLogicFlag_ExitDeferred = 0x20000,
};

class GLLogicInstanceBC {
public:
    // Every pointer null, no resource handle, no sleep, default update-frequency curves.
    GLLogicInstanceBC();

    // The layer record of the logic object (0xFFFFFFFF: its current layer); null without a
    // logic object or for a layer out of range.
    BaseObjectStateInfo* GetStateInfo(uint32_t layer);
    // Parent of `state` in the logic object's table; 0xFFFF without an object or table, or for
    // a state at or beyond the state count.
    uint32_t GetParentState(uint32_t state) const;

    // Copies the two curve records out.
    void GetUpdateFrequencyParams(UpdateFrequencyParams& out) const;
    // Stores both curves (normalised), resets the accumulated time, clears the keep-delays flag,
    // enables distance-based frequency when some delay is nonzero, recomputes the delays.
    void SetUpdateFrequencyParams(const UpdateFrequencyParams& params);
    // For an active, in-range 3D object or emitter: visibility and distance from its clipping
    // record of the last render; true only for a distance below FLT_MAX. Other types: false,
    // outputs untouched.
    bool UseExistingClippingDistance(bool& visible, float& distance) const;

    // The update gate of the logic pass: distance and visibility against the update-frequency
    // curves (delays scaled by the engine's load factor), then the time step (accumulated time
    // through the object's time scales), pause, sleep frames and sleep time. True when the
    // instance updates now, with `step` its time step. Main thread.
    bool ShouldUpdate(float dt, float timeScale, float packageScale, float& step);

    uint32_t GetFlags() const { return muiFlags; }
    void SetFlagBits(uint32_t bits) { muiFlags |= bits; }
    void ClearFlagBits(uint32_t bits) { muiFlags &= ~bits; }
    BaseObject* GetLogicObj() const { return mpLogicObj; }
    GOGameObj* GetOwner() const { return mpOwner; }
    void SetOwner(GOGameObj* owner) { mpOwner = owner; }
    RZLogicCode* GetLogicCode() const { return mpLogicCode; }
    uint32_t GetLogicCodeHandle() const { return mhLogicCode; }
    void SetLogicCodeHandle(uint32_t handle) { mhLogicCode = handle; }
    GLParamBlock* GetParamBlock() const { return mpParamBlock; }
    float GetSleepTime() const { return mfSleepTime; }
    void SetSleepTime(float seconds) { mfSleepTime = seconds; }
    uint32_t GetSleepFrames() const { return muiSleepFrames; }
    void SetSleepFrames(uint32_t frames) { muiSleepFrames = frames; }
    KNUpdateFrequencyData& GetUpdateFrequencyData() { return mUpdateFrequency; }

protected:
    RZLogicCode* mpLogicCode;     // held with a reference once constructed
    GOGameObj* mpOwner;
    float mfSleepTime;            // > 0: seconds left asleep; -1: asleep until changed
    uint32_t muiSleepFrames;      // updates still to skip
    uint32_t mhLogicCode;         // ResourceHandle of the logic-code resource, -1 none
    BaseObject* mpLogicObj;
    GLParamBlock* mpParamBlock;
    KNUpdateFrequencyData mUpdateFrequency;
    uint32_t muiFlags;
};
