// TargetingModule: a targetable object's entry indices, forwarded to the target manager.
#include "GameAssets/GameLogic/BaseGameplay/Targeting/TargetingModule.h"

#include "GameAssets/GameLogic/BaseGameplay/Targeting/TargetManager.h"

// Keeps the live modules in an intrusive doubly linked list, newest first, and passes registration
// requests to the target manager. The manager writes each granted entry index into the module's
// slot for that type, and the address of that slot is what later proves that an entry is still
// this module's.
TargetingModule* TargetingModule::smpFirst = nullptr;

TargetingModule::TargetingModule() {
    for (int32_t& index : maiIndex) index = -1;
    mpNext = smpFirst;
    if (smpFirst != nullptr) smpFirst->mpPrev = this;
    smpFirst = this;
}

TargetingModule::~TargetingModule() {
    UnregisterTarget(Enums::kTargetPriorityType_All);
    // An unregistering the manager never received leaves entries pointing here.
    TargetManager::ForgetOwnerSlots(maiIndex, maiIndex + kTypeCount);
    // Unlinks from both neighbours. The head moves on only when this module was first, where
    // mpPrev is null.
    if (mpPrev != nullptr) mpPrev->mpNext = mpNext;
    if (mpNext != nullptr) mpNext->mpPrev = mpPrev;
    if (smpFirst == this) smpFirst = mpNext;
}

bool TargetingModule::IsLive(const TargetingModule* module) {
    if (module == nullptr) return false;
    // Compares addresses only and never reads through the argument, so a dangling pointer can be
    // asked about.
    for (const TargetingModule* m = smpFirst; m != nullptr; m = m->mpNext) {
        if (m == module) return true;
    }
    return false;
}

void TargetingModule::RegisterTarget(GameObjHandle object, uint32_t type, uint32_t priority) {
    TargetManager::RequestRegister(this, object, type, priority);
}

void TargetingModule::RegisterTarget(const PositionHelper& position, uint32_t type, uint32_t priority) {
    TargetManager::RequestRegister(this, position, type, priority);
}

void TargetingModule::UnregisterTarget(uint32_t type) {
    for (uint32_t t = 0; t < kTypeCount; ++t) {
        // A type below 5 picks its own slot: 2 skips all but t = 2. With 5 or more the first test
        // fails and each slot is visited.
        if (type < kTypeCount && t != type) continue;
        if (maiIndex[t] == -1) continue;
        const uint32_t index = uint32_t(maiIndex[t]);
        // Cleared before the request, so a repeated call finds -1 and sends nothing.
        maiIndex[t] = -1;
        TargetManager::RequestUnregister(t, index);
    }
}

void TargetingModule::SetPriority(uint32_t type, uint32_t priority) {
    if (type >= kTypeCount || maiIndex[type] == -1) return;
    TargetInfo* entry = TargetManager::GetTarget(type, uint32_t(maiIndex[type]));
    // The index alone is not enough: the entry must still point back at this slot, or another
    // owner's priority would be overwritten.
    if (entry != nullptr && entry->piOwnerSlot == &maiIndex[type]) entry->uiPriority = priority;
}

void TargetingModule::SetPositionHelper(uint32_t type, const PositionHelper& position) {
    if (type >= kTypeCount || maiIndex[type] == -1) return;
    TargetInfo* entry = TargetManager::GetTarget(type, uint32_t(maiIndex[type]));
    if (entry != nullptr && entry->piOwnerSlot == &maiIndex[type]) entry->mPosHelper = position;
}
