// A zone volume that hurts whoever is inside: the controlled hero, AI characters and a list of
// extra objects. Each tracked target runs its own cycle of phases (warning, damage, rest) on the
// zone's 0.05 s tick; damage is one hit per damage phase or damage over time through the
// damage-over-time manager. Warnings and hits landed on the hero send the settings' hero actions;
// AI and extra targets are told by messages. Log channel "hazard" ("F<n> <zone> <target> phase
// <a> -> <b>", "F<n> <zone> dot <target> every <t> for <d>", "F<n> <zone> <target> silent").
// Its logic is multithreadable; requests to the manager are sent on the main thread, else posted.
//
// Kept as designed: an AI target that never answers the is-dead query is dropped; a group-14
// object listed as an extra that never answers is then entered again by the extra test at every
// tick (a data error), which the zone reports once.
#pragma once

#include <cstdint>

#include "BaseUtils/Math/BUVector3.h"
#include "Engine/GameObj/GOGameObjHandle.h"
#include "GameAssets/GameLogic/Common/Base/BaseLogic.h"

class DamageZone : public BaseLogic {
public:
    enum State_e : uint32_t { kState_Disabled = 0, kState_Enabled = 1, kStateCount };
    enum Phase_e : uint32_t { kPhase_Warning = 0, kPhase_Damage = 1, kPhase_Rest = 2, kPhase_None = 3 };
    static constexpr uint32_t kSlotCount = 26;
    static constexpr uint32_t kHeroSlot = 0, kFirstAISlot = 1, kMaxAI = 10, kFirstExtraSlot = 11;
    static constexpr uint32_t kMaxExtras = 14;
    static constexpr float kTick = 0.05f;
    static constexpr float kEndless = 3e37f;
    static constexpr uint32_t kHitFlags = 0x800008u;
    static constexpr uint32_t kHittableBit = 0x20u;
    // The parameter block's fields (offsets from the block's start).
    static constexpr uint32_t kOffZone = 12, kOffSettingsResource = 16, kOffSettings = 20, kOffDisabledActions = 24;
    static constexpr uint32_t kOffEnabledActions = 28, kOffAI = 32, kOffExtras = 40, kOffStartEnabled = 44, kOffHero = 48;
    // The settings block's fields.
    static constexpr uint32_t kSetTick = 12, kSetDuration = 16, kSetRest = 20, kSetWarning = 24, kSetHit = 28, kSetHeroActions = 32;

    explicit DamageZone(void* paramData);
    ~DamageZone() override;
    void Init() override;
    int32_t HandleMessage(uint32_t message, void* data) override;
    int32_t HandleAction(DoActionData* data) override;

    GameObjHandle SlotTarget(uint32_t slot) const { return slot < kSlotCount ? mahTargets[slot] : kInvalidGameObjHandle; }
    uint32_t SlotPhase(uint32_t slot) const { return slot < kSlotCount ? mauiPhases[slot] : kPhase_None; }
    uint32_t AICount() const { return muiAICount; }
    uint32_t ExtraCount() const { return muiExtraCount; }
    // One tick of `elapsed` seconds (what timer 0 runs).
    void Tick(float elapsed);

private:
    void EnterDisabled(uint32_t previous);
    void ExitDisabled(uint32_t next);
    void EnterEnabled(uint32_t previous);
    void ExitEnabled(uint32_t next);

    void ApplyZoneEffect(GameObjHandle target, uint32_t phase);
    void RemoveZoneEffect(uint32_t slot);
    void ClearAllZoneEffect();
    void HeroTest();
    void AITest();
    void ExtraTest();
    uint32_t SlotOf(GameObjHandle target) const;
    bool Inside(const BUVector3& point) const;
    bool Inside(GameObjHandle target, float raise) const;
    void WarningEnd(uint32_t slot, GameObjHandle target);
    void ToManager(uint32_t message, const void* data, uint32_t size);
    void SendHeroActions(uint32_t offset);
    void LogPhase(GameObjHandle target, uint32_t from, uint32_t to);
    uint32_t ExtraListCount() const;
    const char* Name();

    const uint8_t* mpSettings;
    uint32_t muiSettingsSize;
    uint32_t muiTimers[2];
    GameObjHandle mhZone;
    GameObjHandle mahTargets[kSlotCount];
    uint32_t mauiPhases[kSlotCount];
    float mafTimes[kSlotCount];
    uint32_t muiAICount;
    uint32_t muiExtraCount;
    GameObjHandle mahExtras[kMaxExtras];
    bool mbReportedSilence;
    char mszName[48];
};
