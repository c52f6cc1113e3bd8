// The hidden-collectible counter (HUD element 25): shows the player's count and, while a hidden
// collectible of the level reports that it is near, a pulse that blinks faster the closer it
// is (three distance bands read from the level's range table). Main thread.
#pragma once

#include <cstdint>

#include "GameAssets/GameLogic/Common/HUD/HUDCollectibleElement.h"
#include "GameAssets/GameLogic/Main/Util/HUD.h"

class HUDHiddenVelkars : public HUDCollectibleElement {
public:
    static constexpr uint32_t kElementId = 25;
    static constexpr uint32_t kBaseWindowCRC = 0xB4EDF71Fu;
    static constexpr uint32_t kLabelCRC = 0xE3D9FEEBu;
    static constexpr uint32_t kCountTextCRC = 0x77CDF838u;
    static constexpr uint32_t kPulseCRC = 0xE0C28DECu;
    static constexpr uint32_t kCountFormatCRC = 0x97619A82u;
    static constexpr uint32_t kRangeTableCRC = 0x7963B3D5u;  // parameter block of data type 21
    static constexpr float kNone = 3e37f;
    static constexpr float kInitialPeriod = 4.0f;
    enum Flags : uint8_t { kFlag_NewDistance = 1, kFlag_OutOfRange = 2, kFlag_Falling = 4 };

    explicit HUDHiddenVelkars(void* paramData);
    void Init() override;
    int32_t HandleMessage(uint32_t message, void* data) override;

    // Reads the range table's block: three limits at the offset in the 16-bit word at 12 (from
    // 12), three periods at the offset in the word at 16 (from 16). False, keeping the
    // defaults, when the block is too short or the floats are not increasing and positive.
    static bool ReadRangeTable(const uint8_t* block, uint32_t size, float limits[3], float periods[3]);
    // The band of distance d: 0, 1, 2, or 3 when out of range (d at the far limit or beyond).
    static uint32_t BandOf(float d, const float limits[3]);

    // Applies this frame's nearest distance (when one arrived); whether the band changed.
    bool UpdateRange();
    void UpdateProximity(float dt);

    float GetPulsePeriod() const { return mfPulsePeriod; }
    float GetPulseTime() const { return mfPulseTime; }
    float GetCurrentDistance() const { return mfCurrentDistance; }
    float GetNearestDistance() const { return mfNearestDistance; }
    uint8_t GetFlags() const { return mucFlags; }
    int32_t GetSources() const { return miSources; }
    void SetRanges(const float limits[3], const float periods[3]);

protected:
    void OnEnterDisabled() override;
    void OnEnterIn() override;
    void OnUpdateActive(float dt) override;
    void PlayAnimSound(uint32_t value) override;

private:
    void PreUpdate(float);
    void RefreshCount(bool force);

    HUD mLabel;
    HUD mCountText;
    AnimatedHUD mPulse;
    float mfNearestDistance = kNone;
    float mfCurrentDistance = kNone;
    float mfPulseTime = 0.0f;
    float mfPulsePeriod = kInitialPeriod;
    int32_t miSources = 0;
    uint8_t mucFlags = 0;
    int32_t miDisplayed = -1;
    StringHandle mhCountFormat = kInvalidStringHandle;
    float mafLimits[3] = {5.0f, 10.0f, 20.0f};
    float mafPeriods[3] = {0.25f, 0.5f, 1.0f};
};
