// A barrier that can be switched on and off. While on it is visible, collides and is registered
// for wall crawling (state Visible is the parent of Enabling, Enabled and Disabling); switching
// plays the material animations its geometry block names, and without them it switches at once.
// It returns to its state at the last checkpoint instantly on respawn. Log channel "hazard"
// ("F<n> <field> state <a> -> <b>"). Main thread.
#pragma once

#include <cstdint>

#include "Engine/Animation/ANMaterialAnim.h"
#include "Engine/GameObj/GOGameObjHandle.h"
#include "GameAssets/GameLogic/Common/Base/BaseLogic.h"

class ForceField : public BaseLogic {
public:
    enum State_e : uint32_t { kState_Disabled = 0, kState_Visible, kState_Enabling, kState_Enabled, kState_Disabling, kStateCount };
    static constexpr uint8_t kFlag_OnAtCheckpoint = 0x1, kFlag_InstantOn = 0x2, kFlag_InstantOff = 0x4;
    static constexpr uint32_t kGeometryBlockType = 0xB516F520u;
    static constexpr uint32_t kWallCrawlWord0 = 0x00010001u, kWallCrawlWord1 = 0xFFFFFFFFu;
    // The parameter block's fields (offsets from the block's start).
    static constexpr uint32_t kOffStartsOn = 12, kOffSwitchOnStart = 16, kOffSwitchedOn = 20, kOffSwitchOffStart = 24;
    static constexpr uint32_t kOffSwitchedOff = 28, kOffOn = 32, kOffOff = 36;

    explicit ForceField(void* paramData);
    void PostInit() override;
    int32_t HandleMessage(uint32_t message, void* data) override;
    int32_t HandleAction(DoActionData* data) override;

    // Switches on, animated unless `instant` (or without a switching-on animation).
    void EnableForceField(bool instant);
    uint8_t Flags() const { return mucFlags; }

private:
    void EnterDisabled(uint32_t previous);
    void EnterVisible(uint32_t previous);
    void ExitVisible(uint32_t next);
    void EnterEnabling(uint32_t previous);
    void EnterEnabled(uint32_t previous);
    void EnterDisabling(uint32_t previous);
    void Reset();
    void InitPhysics();
    void InitModelParams();
    void InitAutoDeactivate();
    void Send(uint32_t offset);
    void LogState(uint32_t from, uint32_t to);
    bool HasPhysic() const;

    GameObjHandle mhSelf;
    uint8_t mucFlags;
    int32_t miMaterial;
    MaterialAnimHandle mhSwitchOn;
    MaterialAnimHandle mhOn;
    MaterialAnimHandle mhSwitchOff;
    uint32_t muiLogged;
};
