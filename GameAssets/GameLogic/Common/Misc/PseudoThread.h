// Pseudo threads: plain functions called once per frame with their own data until they report
// that they are done, kept in one static table of 256 entries that the singleton PseudoThread
// object runs from its update. Handles carry the slot and a serial number, so a stale handle
// never kills a reused slot. Main thread; the table is not locked.
#pragma once

#include <cstdint>

#include "API/BaseObject.h"
#include "Engine/GameObj/GOGameObjHandle.h"

class PseudoThread : public BaseObject {
public:
    // A function's frame: the frame time and its data; 0 keeps it running, anything else ends
    // it with that result.
    using SimpleFunction = int (*)(float dt, void* data);

    static constexpr uint32_t kMaxSimpleFunctions = 256;
    static constexpr uint32_t kInvalidHandle = 0xFFFFFFFFu;
    static constexpr uint32_t kSerialMask = 0x3FFFFFu;
    static constexpr uint32_t kTypeMask = 0xC00000u;
    static constexpr uint32_t kSlotShift = 24;

    struct SimpleFunctionInfo {
        SimpleFunction pFunction;  // null: a free entry
        void* pData;               // the caller's, alive until the function ends or is killed
        GameObjHandle hNotify;     // told of the end with kMsg_PseudoThreadDone; -1 for none
        uint32_t uiHandle;         // -1 when free
        uint8_t ucPausable;        // 1: skipped while the manager's package is paused
    };

    explicit PseudoThread(void* paramData);
    // smhPseudoThreadObj = -1; the table stays as it is.
    ~PseudoThread() override;

    // Registers a function in the lowest free slot (notify resolved to a plain handle, so
    // 0x80000001 is the caller's own object). The entry's handle, or -1 when all 256 are live.
    static uint32_t RunSimpleFunction(SimpleFunction function, void* data, GameObjHandle notify, bool pausable);
    // Frees the entry without calling or notifying: 1, or 0 for -1, a handle of another type
    // or a handle that no longer matches its slot.
    static uint32_t KillThread(uint32_t handle);

    static SimpleFunctionInfo smSimpleFunctionInfo[kMaxSimpleFunctions];
    static uint32_t smuiSimpleFunctionCount;
    static GameObjHandle smhPseudoThreadObj;

private:
    enum State_e : uint32_t { kState_Active, kStateCount };

    // Calls each live function once (pausable ones not while the package is paused).
    void UpdateActive(float dt);
    static void FreeEntry(SimpleFunctionInfo& entry);
};
