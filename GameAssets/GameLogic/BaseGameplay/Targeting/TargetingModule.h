// What a targetable object owns: the entry index of each of the five target types (-1 when not
// registered). It registers through the target manager and unregisters everything when it is
// destroyed. Main thread.
#pragma once

#include <cstdint>

#include "Engine/GameObj/GOGameObjHandle.h"

class PositionHelper;

class TargetingModule {
public:
    static constexpr uint32_t kTypeCount = 5;

    TargetingModule();
    ~TargetingModule();
    TargetingModule(const TargetingModule&) = delete;
    TargetingModule& operator=(const TargetingModule&) = delete;

    // Asks the manager to register the object (or position) under `type` with `priority`;
    // nothing when there is no manager, the type is above 4 or the type is full.
    void RegisterTarget(GameObjHandle object, uint32_t type, uint32_t priority);
    void RegisterTarget(const PositionHelper& position, uint32_t type, uint32_t priority);
    // Type 5 (or above) unregisters all five; otherwise the type's entry when registered.
    void UnregisterTarget(uint32_t type);
    // Write into the registered entry of the type directly (nothing when not registered).
    void SetPriority(uint32_t type, uint32_t priority);
    void SetPositionHelper(uint32_t type, const PositionHelper& position);

    // The entry index of the type, -1 when not registered (or the type is above 4).
    int32_t GetIndex(uint32_t type) const { return type < kTypeCount ? maiIndex[type] : -1; }
    // The word the manager writes the entry index of the type into.
    int32_t* IndexSlot(uint32_t type) { return type < kTypeCount ? &maiIndex[type] : nullptr; }

    // Whether the pointer is a live module (messages carry module pointers; a stale or forged
    // one is refused).
    static bool IsLive(const TargetingModule* module);

private:
    int32_t maiIndex[kTypeCount];
    TargetingModule* mpPrev = nullptr;
    TargetingModule* mpNext = nullptr;
    static TargetingModule* smpFirst;
};
