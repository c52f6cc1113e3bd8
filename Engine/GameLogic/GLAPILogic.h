// Facade table of the logic service, reached by game code through gpAPILogic: messages,
// states, modules, sleeping and questions about the running logic.
#pragma once

#include <cstdint>

#include "Engine/EngineStates.h"
#include "Engine/GameLogic/BaseObjectState.h"
#include "Engine/GameLogic/GLBaseAPI.h"
#include "Engine/GameLogic/MsgTimeDelayTypes.h"
#include "Engine/GameObj/GOGameObjHandle.h"
#include "Engine/UpdateFrequencyParams.h"

struct GetObjParams;

// The entry struct: 37 entries in slot order (h = GameObjHandle, p = GetObjParams*).
struct APILogic {
    int32_t (*SendMessage)(GameObjHandle, GetObjParams*, uint32_t message, void* data);
    uint16_t (*GetCurrentState)(GameObjHandle, GetObjParams*);
    void (*Sleep)(GameObjHandle, GetObjParams*, float seconds);
    void (*SleepFrames)(GameObjHandle, GetObjParams*, uint32_t frames);
    void (*SetUpdateFrequency)(GameObjHandle, GetObjParams*, const UpdateFrequencyParams&);
    void (*GetUpdateFrequency)(GameObjHandle, GetObjParams*, UpdateFrequencyParams&);
    void (*SetLogicMultithreadable)(GameObjHandle, GetObjParams*, bool);
    void (*SetBigLogic)(GameObjHandle, GetObjParams*, bool);
    bool (*IsLogicMultithreadable)(GameObjHandle, GetObjParams*);
    void (*PostMessage)(GameObjHandle, GetObjParams*, uint32_t message, const void* data, uint32_t size,
                        EngineStates_e queue);
    void (*NotifyObjStateChange)();
    void (*SetUpdateFrequencyInitDelays)(GameObjHandle, GetObjParams*, float, float, float);
    bool (*IsRunningOnMainThread)();
    void (*PostDelayedMessage)(GameObjHandle, GetObjParams*, uint32_t message, void* data, uint32_t size,
                               uint32_t frames, MsgTimeDelayTypes_e clock, float delay, uint32_t cancelMask);
    void (*CancelPostedDelayedMessages)(uint32_t mask);
    void* (*GetLogicInitArgs)(GameObjHandle, GetObjParams*);
    bool (*IsInConstructor)();
    void (*SetLogicParamBlockMgr)(GameObjHandle, GetObjParams*);
    void (*SetMultiValueState)(uint32_t index, uint32_t value);
    uint32_t (*GetMultiValueState)(uint32_t index);
    bool (*IsInitializing)();
    BaseObjectState* (*GetStatePointers)(uint32_t stateCount);
    void (*SetStateEventPointers)(BaseObjectUpdateFn beforeUpdate, BaseObjectUpdateFn afterUpdate,
                                  BaseObjectStateFn beforeEnter, BaseObjectStateFn afterEnter,
                                  BaseObjectStateFn beforeExit, BaseObjectStateFn afterExit);
    const char* (*GetClassName)(GameObjHandle, GetObjParams*);
    void (*GetStateEventPointers)(BaseObjectUpdateFn* beforeUpdate, BaseObjectUpdateFn* afterUpdate,
                                  BaseObjectStateFn* beforeEnter, BaseObjectStateFn* afterEnter,
                                  BaseObjectStateFn* beforeExit, BaseObjectStateFn* afterExit);
    void (*ForceStateTransition)();
    GameObjHandle (*GetSender)();
    uint16_t (*GetCurrentConcurrentState)(GameObjHandle, GetObjParams*, uint32_t layer);
    void (*ForceConcurrentStateTransition)(uint32_t layer);
    void (*RegisterModule)(BaseObject* module);
    void (*UnregisterModule)(BaseObject* module);
    void (*EnableModuleMessage)(BaseObject* module);
    void (*DisableModuleMessage)(BaseObject* module);
    uint16_t (*GetParentState)(GameObjHandle, GetObjParams*, uint32_t state);
    void (*PostMessageLight)(GameObjHandle, GetObjParams*, uint32_t message, void* data, EngineStates_e queue);
    uint32_t (*GetClassCRC)(GameObjHandle, GetObjParams*);
    bool (*IsInDestructor)();
};

inline constexpr char APILogicName[] = "APILogic";

class GLAPILogic : public GLBaseAPI_t<APILogic, APILogicName> {
public:
    // Stores the entries that exist; the other slots keep the not-initialised entry.
    void InitAPI() override;

    // The entries (static; called through gpAPILogic). Entries that name objects resolve with
    // any type and act on each match's logic; entries without a handle act on the logic
    // running on the calling thread and do nothing without one.
    static int32_t SendMessage(GameObjHandle h, GetObjParams* p, uint32_t message, void* data);
    static void Sleep(GameObjHandle h, GetObjParams* p, float seconds);
    static void SleepFrames(GameObjHandle h, GetObjParams* p, uint32_t frames);
    static void PostMessage(GameObjHandle h, GetObjParams* p, uint32_t message, const void* data, uint32_t size,
                            EngineStates_e queue);
    static void NotifyObjStateChange();
    static void PostDelayedMessage(GameObjHandle h, GetObjParams* p, uint32_t message, void* data, uint32_t size,
                                   uint32_t frames, MsgTimeDelayTypes_e clock, float delay, uint32_t cancelMask);
    static void CancelPostedDelayedMessages(uint32_t mask);
    static bool IsInConstructor();
    static bool IsInitializing();
    static BaseObjectState* GetStatePointers(uint32_t stateCount);
    static void SetStateEventPointers(BaseObjectUpdateFn beforeUpdate, BaseObjectUpdateFn afterUpdate,
                                      BaseObjectStateFn beforeEnter, BaseObjectStateFn afterEnter,
                                      BaseObjectStateFn beforeExit, BaseObjectStateFn afterExit);
    static void GetStateEventPointers(BaseObjectUpdateFn* beforeUpdate, BaseObjectUpdateFn* afterUpdate,
                                      BaseObjectStateFn* beforeEnter, BaseObjectStateFn* afterEnter,
                                      BaseObjectStateFn* beforeExit, BaseObjectStateFn* afterExit);
    static void ForceStateTransition();
    static GameObjHandle GetSender();
    static void ForceConcurrentStateTransition(uint32_t layer);
    static void RegisterModule(BaseObject* module);
    static void UnregisterModule(BaseObject* module);
    static void EnableModuleMessage(BaseObject* module);
    static void DisableModuleMessage(BaseObject* module);
    static void PostMessageLight(GameObjHandle h, GetObjParams* p, uint32_t message, void* data,
                                 EngineStates_e queue);
    static bool IsInDestructor();
};

// The table's entries; set by the logic manager's constructor, never changed afterwards.
extern APILogic* gpAPILogic;
