// An enemy zone trigger: a zone that watches whether enemies of chosen classes are inside it. It
// sends one action list when the first one is found inside and another when none is left,
// checking every period (the slotted and unslotted enemies of the combat manager, and the
// passive ones of the enemy group manager), and stands still while the game is busy with kind 13.
// A checkpoint records whether it is enabled; a hero respawn restarts an enabled one.
#pragma once

#include <cstdint>

#include "GameAssets/GameLogic/Common/Base/BaseLogic.h"

class EnemyZoneTrigger : public BaseLogic {
public:
    // The parameter block.
    static constexpr uint32_t kOffClasses = 0x0C, kOffEnterActions = 0x10, kOffEmptyActions = 0x14,
                              kOffSkipPrimaryTarget = 0x18, kOffStartDisabled = 0x1C, kOffSkipPassive = 0x20,
                              kOffCheckPeriod = 0x24, kOffWideGroups = 0x28;
    static constexpr uint32_t kClassCount = 40;
    static constexpr uint32_t kBusyKind = 13;
    static constexpr uint16_t kNoSavedState = 0xFFFF;

    explicit EnemyZoneTrigger(void* paramData);
    void Init() override;
    int32_t HandleMessage(uint32_t message, void* data) override;
    int32_t HandleAction(DoActionData* data) override;

    bool IsAnyEnemyIn() const;
    // The class mask of a class list: all 40 bits for an empty list, else the bit of each class
    // below 40.
    static void MaskOfClasses(const uint32_t* classes, uint32_t count, uint8_t (&mask)[5]);
    static bool MaskHas(const uint8_t (&mask)[5], uint32_t enemyClass);

    float mfCheckTimer = 0.0f;
    uint8_t maucClassMask[5] = {};
    uint16_t musSavedState = kNoSavedState;
    bool mbEnemyInside = false;

private:
    void UpdateActive(float dt);
    void Enable();
    float Period() const;
    void* mpParams = nullptr;
};
