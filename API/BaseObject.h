// The base of every logic object and module: a hierarchical state machine with one or more
// concurrent layers. It only holds data; the logic manager runs the callbacks and moves the
// layers to their pending states at its next pass.
#pragma once

#include <cstdint>

#include "Engine/GameLogic/BaseObjectState.h"
#include "Engine/GameLogic/BaseObjectStateInfo.h"

// Bits of BaseObject::GetFlags().
enum BaseObjectFlags_e : uint32_t {
    kBaseObjectFlag_Active = 0x1,        // module: active (between messages 128 and 129)
    kBaseObjectFlag_Module = 0x4,        // a module, owning its state table
    kBaseObjectFlag_InTransition = 0x8,  // a state transition of this object is running
};

class BaseObject {
public:
    // Sets up the state table (null for stateCount 0): a module allocates its own through
    // gNewFn; a plain object takes its class's shared table from the running logic instance
    // (and gets none outside one). layerCount below 2 gives one layer held in the object, more
    // an array through gNewFn. Every layer starts with no state, nothing pending. The thread
    // that constructs must be the one running the owner's logic.
    BaseObject(uint32_t stateCount, void* paramData, bool isModule, uint32_t layerCount = 1);
    // Frees the layer array and a module's own table through gDeleteFn.
    virtual ~BaseObject();

    // Called once after construction with the logic instance marked as initialising.
    virtual void Init();
    // Called once after every object of the load has been initialised.
    virtual void PostInit();
    // Called on a module when it is registered with, or unregistered from, its owner's logic.
    virtual void OnModuleRegistered();
    virtual void OnModuleUnregistered();
    // Handles a message; 0 means not handled, anything else handled (callers may give the
    // value a meaning). The base handles nothing.
    virtual int32_t HandleMessage(uint32_t message, void* data);

    // Fills the table entry of `state`; an index at or beyond the state count is ignored.
    void SetStateFn(uint32_t state, BaseObjectUpdateFn update, BaseObjectStateFn enter,
                    BaseObjectStateFn exit, BaseObjectUpdateFn postLogicUpdate = nullptr,
                    BaseObjectUpdateFn preUpdate = nullptr, BaseObjectUpdateFn postUpdate = nullptr,
                    uint32_t parent = kBaseObjectNoState);
    // Requests `state` on a layer (0xFFFFFFFF: the current layer) and clears a pending module;
    // 0xFFFF leaves every state of the layer. A state at or beyond the count, or a layer at or
    // beyond the layer count, is ignored. Takes effect at the next logic pass. Needs a running
    // logic instance on the calling thread.
    void SetNextState(uint32_t state, uint32_t layer = 0xFFFFFFFF);
    // Requests that a layer be handed to `module` (registered with the owner's logic first) and
    // clears a pending state. An out-of-range layer is ignored.
    void SetNextModule(BaseObject* module, uint32_t layer = 0xFFFFFFFF);
    // The layer's pending state, current state and pending module; 0xFFFF / null for a layer
    // out of range.
    uint16_t GetNextState(uint32_t layer = 0xFFFFFFFF) const;
    uint16_t GetCurrentState(uint32_t layer = 0xFFFFFFFF) const;
    BaseObject* GetNextModule(uint32_t layer = 0xFFFFFFFF) const;

    // The record of a layer (0xFFFFFFFF: the current layer); null for a layer out of range.
    BaseObjectStateInfo* GetStateInfo(uint32_t layer = 0xFFFFFFFF);
    const BaseObjectStateInfo* GetStateInfo(uint32_t layer = 0xFFFFFFFF) const;

    // Data read by the logic manager's transition and update passes (main thread).
    BaseObjectState* GetStates() const { return mpStates; }
    uint32_t GetNbStates() const { return muiNbStates; }
    uint32_t GetNbLayers() const { return muiNbLayers; }
    uint32_t GetCurrentLayer() const { return muiCurrentLayer; }
    void SetCurrentLayer(uint32_t layer) { muiCurrentLayer = uint8_t(layer); }
    uint32_t GetFlags() const { return muiFlags; }
    void SetFlagBits(uint32_t bits) { muiFlags |= bits; }
    void ClearFlagBits(uint32_t bits) { muiFlags &= ~bits; }
    bool IsModule() const { return (muiFlags & kBaseObjectFlag_Module) != 0; }
    void* GetParamData() const { return mpParamData; }

    // Casts a derived class's callback to the table's callback types.
    template <class T>
    static BaseObjectUpdateFn UpdateFn(void (T::*fn)(float)) {
        return static_cast<BaseObjectUpdateFn>(fn);
    }
    template <class T>
    static BaseObjectStateFn StateFn(void (T::*fn)(uint32_t)) {
        return static_cast<BaseObjectStateFn>(fn);
    }

    BaseObject(const BaseObject&) = delete;
    BaseObject& operator=(const BaseObject&) = delete;

private:
    void* mpParamData;
    BaseObjectState* mpStates;
    uint32_t muiFlags;
    uint16_t muiNbStates;
    uint8_t muiNbLayers;
    uint8_t muiCurrentLayer;
    union {
        BaseObjectStateInfo mLayer;       // one layer
        BaseObjectStateInfo* mpLayers;    // two or more
    };
};
