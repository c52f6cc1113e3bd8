// The stack of lens-property requests of one render camera: for field of view, near and far
// clipping, 24 request slots by priority (slot 0 the camera's default), each with fade-in and
// fade-out times and an optional time to live. Update moves each property toward its highest
// request at that request's speed and expires timed requests. Owned and updated by the
// camera-properties manager. Main thread.
#pragma once

#include <cfloat>
#include <cstdint>

#include "Engine/GameObj/GOGameObjHandle.h"

enum CamProperties_e : uint8_t { kCamProperty_FOV = 0, kCamProperty_Near = 1, kCamProperty_Far = 2, kCamProperty_Count = 3 };

class CamPropertyData {
public:
    static constexpr float kEmpty = -FLT_MAX;
    static constexpr float kUnlimited = FLT_MAX;

    CamPropertyData();
    virtual ~CamPropertyData();
    // Fade speed from `current` to the value over `fadeTime` (0 without time); the time becomes
    // the fade-in time.
    void ComputeFade(float current, float fadeTime);
    bool IsEmpty() const { return mfValue == kEmpty; }
    void Clear();

    float mfFadeInTime;
    float mfFadeOutTime;
    float mfValue;
    float mfFadeSpeed;
    float mfTimeToLive;
};

class CamPropertySet {
public:
    CamPropertySet() : meProperty(kCamProperty_FOV), muiPriority(0), mhCamera(kInvalidGameObjHandle) {}
    virtual ~CamPropertySet();

    uint8_t meProperty;
    uint32_t muiPriority;
    GameObjHandle mhCamera;
};

class CamPropertySetData : public CamPropertyData, public CamPropertySet {
public:
    ~CamPropertySetData() override;
};

class CamProperties {
public:
    static constexpr uint32_t kPriorityCount = 24;
    // The camera-properties manager's published handle (-1 until it exists).
    static GameObjHandle smhManager;

    CamProperties(GameObjHandle camera, float fov, float nearClip, float farClip);
    virtual ~CamProperties();

    // 1, or 0 when refused (priority 0 or above 23, a selector above 2).
    uint32_t SetProperty(const CamPropertySetData& data);
    // 1, or 0 when refused (priority 0 or above 23, a selector above 2, an empty slot).
    uint32_t ClearProperty(const CamPropertySet& set);
    void RestoreSettings(float fadeTime);
    // The highest non-empty slot of the property (slot 0 when all are empty); a selector above
    // 2 reads the field of view.
    const CamPropertyData& GetActivePropertySettings(CamProperties_e property) const;
    // The highest non-empty slot below the set's priority.
    const CamPropertyData& GetActivePropertySettings(const CamPropertySet& set) const;
    float GetPropertyCurrentValue(CamProperties_e property) const;
    // 1 while work remains; 0 when idle or when the camera is gone.
    uint32_t Update(float dt);
    void UpdateFOV(float dt);
    void UpdateNearClipping(float dt);
    void UpdateFarClipping(float dt);
    void UpdateTimeToLive(float dt);

    const CamPropertyData& Slot(uint32_t property, uint32_t priority) const { return maSlots[property % 3][priority % kPriorityCount]; }
    bool IsDirty(uint32_t property) const { return maDirty[property % 3] != 0; }
    uint32_t GetTimedCount() const { return muiTimedCount; }
    GameObjHandle GetCamera() const { return mhCamera; }

private:
    void Step(uint32_t property, float dt);
    void SetValue(uint32_t property, float value) const;

    CamPropertyData maSlots[kCamProperty_Count][kPriorityCount];
    uint8_t maDirty[kCamProperty_Count];
    uint32_t muiTimedCount;
    GameObjHandle mhCamera;
};
