// Declares collision materials of level environments as damaging surfaces with the damage
// surface manager, each by a preset of the manager or with damage values of its own. Elements
// whose environment or material is not found are skipped. Registering sets collision flag
// 0x4000000 on each material; unregistering leaves it, since other surfaces may share the
// material and rely on it. Log channel "hazard" ("F<n> <surface> register <env> <material>
// preset <p>"). Main thread.
#pragma once

#include <cstdint>

#include "GameAssets/GameLogic/Common/Base/BaseLogic.h"

class DamageSurface : public BaseLogic {
public:
    static constexpr uint32_t kOffSurfaces = 12;
    // A surface element: material CRC, preset, nested damage values, environment CRC.
    static constexpr uint32_t kElemMaterial = 12, kElemPreset = 16, kElemDamage = 20, kElemEnvironment = 24, kElemBytes = 28;
    static constexpr uint32_t kDamageSurfaceFlag = 0x4000000u;
    static constexpr uint32_t kMsg_EnvironmentReloaded = 19;  // engine message: registered again

    explicit DamageSurface(void* paramData);
    ~DamageSurface() override;
    void Init() override;
    int32_t HandleMessage(uint32_t message, void* data) override;
    int32_t HandleAction(DoActionData* data) override;

    bool Registered() const { return mbRegistered; }
    void RegisterAllSurfaces();
    void UnregisterAllSurfaces();

private:
    bool mbRegistered;
};
