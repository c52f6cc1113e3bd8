// The stand-in hero's move cameras, until the hero's real states register their own: a set of
// four slots (7 swing, 10 strike, 17 aerial attack, 22 running start), each a camera object of
// the level found by name, registered with the hero's camera manager at its priority on layer
// 0 when kMsg_DemoHeroCamSlot {u32 slot, u32 on} turns it on and unregistered when it turns it
// off. The swing slot tells its camera the swing's side (+1) after registering; turned off it
// tells it 0 at once and unregisters it 2 s later (the swing's way out). The set also answers
// the cameras' questions to the hero: the aerial attack point (4 m ahead, 3 m up in the hero's
// frame) and the combat target (the dummy named "DemoDummy" within 8 m). Main thread.
#pragma once

#include <cstdint>

#include "Engine/GameObj/GOGameObjHandle.h"

class DemoHeroCamSet {
public:
    struct Slot {
        uint32_t uiSlot;
        const char* szCamera;
        uint32_t uiPriority;
    };
    static constexpr uint32_t kSlotCount = 4;
    static const Slot kSlots[kSlotCount];
    static constexpr uint32_t kSwingSlot = 7;
    static constexpr float kSwingOutTime = 2.0f;
    static constexpr float kAerialAhead = 4.0f;
    static constexpr float kAerialUp = 3.0f;
    static constexpr float kCombatRange = 8.0f;

    // Handles the set's messages for the hero `hero`; true when handled, with the answer.
    bool HandleMessage(GameObjHandle hero, uint32_t message, void* data, int32_t* result);
    // Runs the swing's way out (real time).
    void Update(float dt);

    bool IsSwingOutPending() const { return mfSwingOut > 0.0f; }

private:
    static const Slot* FindSlot(uint32_t slot);
    static GameObjHandle CameraOf(const Slot& slot);
    static void Unregister(const Slot& slot);
    float mfSwingOut = 0.0f;
};
