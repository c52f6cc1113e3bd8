// The essence launcher and the record a dying enemy sends it (kMsg_LaunchVelkarEssences, 48
// bytes): the four orb counts, the launch point, the launch height, a velocity and a flag byte.
//
// First cut of the launcher: it is the player's launcher (PlayerData::smhVelkarEssenceLauncher)
// while it exists, and answers a launch by placing that many copies of the essence orb template
// (the object named by its block's word at 16, "EssenceOrb" by default) on a ring of 1 m round
// the point below the launch point. Still to come: the orbs' flight (the height, the velocity and
// the flag byte), the four kinds of orb the counts stand for and the orbs' attraction to the hero.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "GameAssets/GameLogic/Common/Base/BaseLogic.h"

struct LaunchVelkarEssencesData {
    static constexpr size_t kWireSize = 48;
    uint32_t auiCounts[4] = {0, 0, 0, 0};
    float afPosition[3] = {0.0f, 0.0f, 0.0f};
    float fHeight = 0.0f;
    float afVelocity[3] = {0.0f, 0.0f, 0.0f};
    uint8_t ucFlags = 0;
    uint8_t aucPad[3] = {0, 0, 0};

    uint32_t Total() const { return auiCounts[0] + auiCounts[1] + auiCounts[2] + auiCounts[3]; }
    void ToBytes(uint8_t (&out)[kWireSize]) const { std::memcpy(out, this, kWireSize); }
    // False for a payload shorter than the record.
    static bool FromBytes(const void* data, size_t size, LaunchVelkarEssencesData* out) {
        if (data == nullptr || out == nullptr || size < kWireSize) return false;
        std::memcpy(out, data, kWireSize);
        return true;
    }
};
static_assert(sizeof(LaunchVelkarEssencesData) == LaunchVelkarEssencesData::kWireSize, "48 bytes");
static_assert(offsetof(LaunchVelkarEssencesData, afPosition) == 16 && offsetof(LaunchVelkarEssencesData, fHeight) == 28);
static_assert(offsetof(LaunchVelkarEssencesData, ucFlags) == 44);

class VelkarEssenceLauncher : public BaseLogic {
public:
    static constexpr uint32_t kOffOrbTemplate = 16;
    static constexpr uint32_t kOrbObjectType = 257;
    static constexpr uint32_t kMaxOrbs = 32;
    static constexpr float kRingRadius = 1.0f;
    // The launch point is the body's, about 1 m above the feet: the orbs lie on the floor below.
    static constexpr float kDropBelowLaunch = 1.0f;

    explicit VelkarEssenceLauncher(void* paramData);
    ~VelkarEssenceLauncher() override;
    void Init() override;
    int32_t HandleMessage(uint32_t message, void* data) override;

    // Places the launch's orbs; the number placed.
    uint32_t Launch(const LaunchVelkarEssencesData& launch);

private:
    uint32_t muiOrbTemplateCRC;
};
