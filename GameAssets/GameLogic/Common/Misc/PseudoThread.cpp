// The pseudo-thread table and its manager object.
#include "GameAssets/GameLogic/Common/Misc/PseudoThread.h"

#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "Engine/GameLogic/GLAPIPackage.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"

// Keeps a fixed table of callbacks and runs them once per frame from one manager object.
// RunSimpleFunction fills a slot and returns a handle, UpdateActive calls the live slots in
// ascending order, and an entry leaves the table through KillThread or a non-zero result. All of
// this state is static, so functions can be registered before the manager object exists and
// outlive it. The live count must match the number of entries with a function, because
// registration and the update loop both rely on it.
GL_LOGIC_FACTORY(PseudoThread)

namespace {

// Both handles are -1 here, which the zeroed static array would not give; 0 can be an issued
// handle once the serial wraps in slot 0.
constexpr PseudoThread::SimpleFunctionInfo kFreeEntry = {nullptr, nullptr, kInvalidGameObjHandle,
                                                         PseudoThread::kInvalidHandle, 1};

// The last handle issued.
uint32_t suiHandleCounter = 0;

}  // namespace

PseudoThread::SimpleFunctionInfo PseudoThread::smSimpleFunctionInfo[kMaxSimpleFunctions] = {};
uint32_t PseudoThread::smuiSimpleFunctionCount = 0;
GameObjHandle PseudoThread::smhPseudoThreadObj = kInvalidGameObjHandle;

namespace {

// Every entry starts free before any game code runs.
struct TableInit {
    TableInit() {
        for (PseudoThread::SimpleFunctionInfo& e : PseudoThread::smSimpleFunctionInfo) e = kFreeEntry;
    }
} sTableInit;

}  // namespace

PseudoThread::PseudoThread(void* paramData) : BaseObject(kStateCount, paramData, false, 1) {
    SetStateFn(kState_Active, UpdateFn(&PseudoThread::UpdateActive), nullptr, nullptr);
    if (gpAPIGameObj != nullptr) {
        // With no pausable bits the manager keeps updating during a pause, so UpdateActive can
        // decide entry by entry.
        gpAPIGameObj->SetPackagePausableMask(kGameObjHandle_Self, nullptr, 0);
        smhPseudoThreadObj = gpAPIGameObj->GetGameObj(kGameObjHandle_Self, nullptr);
    }
    // Entries registered before this manager existed stay: they wait for its first update.
    SetNextState(kState_Active);
}

PseudoThread::~PseudoThread() { smhPseudoThreadObj = kInvalidGameObjHandle; }

// Call it only on a live entry: the count drops without a check.
void PseudoThread::FreeEntry(SimpleFunctionInfo& entry) {
    entry = kFreeEntry;
    --smuiSimpleFunctionCount;
}

uint32_t PseudoThread::RunSimpleFunction(SimpleFunction function, void* data, GameObjHandle notify, bool pausable) {
    if (smuiSimpleFunctionCount >= kMaxSimpleFunctions || function == nullptr) return kInvalidHandle;
    // Resolved now, while "self" still means the caller; at sending time it would mean the
    // manager.
    if (notify != kInvalidGameObjHandle && gpAPIGameObj != nullptr) notify = gpAPIGameObj->GetGameObj(notify, nullptr);
    // The count check above guarantees a free slot, so this search ends inside the table.
    uint32_t slot = 0;
    while (smSimpleFunctionInfo[slot].pFunction != nullptr) ++slot;
    const uint32_t serial = (suiHandleCounter + 1) & kSerialMask;
    suiHandleCounter = (suiHandleCounter & ~kSerialMask) | serial;
    // Slot in bits 24 to 31, type bits zero, serial in the low 22: serial 9 in slot 5 gives
    // 0x05000009. Zero type bits also keep a handle from equalling -1.
    suiHandleCounter = (suiHandleCounter & ~(kTypeMask | (0xFFu << kSlotShift))) | (slot << kSlotShift);
    smSimpleFunctionInfo[slot] = {function, data, notify, suiHandleCounter, uint8_t(pausable ? 1 : 0)};
    ++smuiSimpleFunctionCount;
    return suiHandleCounter;
}

uint32_t PseudoThread::KillThread(uint32_t handle) {
    if (handle == kInvalidHandle || (handle & kTypeMask) != 0) return 0;
    // The top eight bits give 0 to 255, so the index fits the table for every handle.
    SimpleFunctionInfo& entry = smSimpleFunctionInfo[handle >> kSlotShift];
    if (entry.pFunction == nullptr || entry.uiHandle != handle) return 0;
    FreeEntry(entry);
    return 1;
}

void PseudoThread::UpdateActive(float dt) {
    bool paused = false;
    if (gpAPIGameObj != nullptr && gpAPIPackage != nullptr) {
        paused = gpAPIPackage->GetPausedMask(gpAPIGameObj->GetPackage(kGameObjHandle_Self, nullptr)) != 0;
    }
    // Counts calls still due so the scan can stop early; entries skipped by a pause are not
    // deducted.
    uint32_t remaining = smuiSimpleFunctionCount;
    for (uint32_t slot = 0; remaining > 0 && slot < kMaxSimpleFunctions; ++slot) {
        SimpleFunctionInfo& entry = smSimpleFunctionInfo[slot];
        if (entry.pFunction == nullptr || (paused && entry.ucPausable != 0)) continue;
        // Remembered because the callback may free or refill this slot, and the serial tells the
        // two apart.
        const uint32_t handle = entry.uiHandle;
        const int32_t result = entry.pFunction(dt, entry.pData);
        --remaining;
        // A function that killed its own entry (or had it reused) is not finished twice.
        if (result == 0 || entry.uiHandle != handle) continue;
        if (entry.hNotify != kInvalidGameObjHandle && gpAPILogic != nullptr) {
            uint32_t payload[2] = {0u, uint32_t(result)};
            gpAPILogic->SendMessage(entry.hNotify, nullptr, kMsg_PseudoThreadDone, payload);
        }
        // (The notified object may have killed the entry itself.)
        if (entry.uiHandle == handle) FreeEntry(entry);
    }
}
