// A stand-in for the level's damage surface object until it exists: it registers one surface of
// an environment's collision with the damage surface manager after every object is set up, with
// the damage values of its block, and unregisters its surfaces when it goes. A block too short
// for its fields leaves it idle. Main thread.
#pragma once

#include <cstddef>
#include <cstdint>

#include "GameAssets/GameLogic/Common/Base/BaseLogic.h"

class DemoDamageSurface : public BaseLogic {
public:
    // The block, from its start (size word, two header words): the environment's name CRC, the
    // surface identifier, then a DamageSurfaceDamage (tick, linger, FX CRC, type, subtype,
    // subtype parameter, force, damage).
    static constexpr size_t kOffEnvironment = 12;
    static constexpr size_t kOffSurface = 16;
    static constexpr size_t kOffDamage = 20;
    static constexpr size_t kBlockSize = kOffDamage + 32;

    explicit DemoDamageSurface(void* paramData);
    ~DemoDamageSurface() override;
    void PostInit() override;

private:
    bool mbValid = false;
    bool mbRegistered = false;
};
