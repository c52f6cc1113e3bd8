// Sounds heard from a volume rather than a point: inside the volume the cue plays at full
// volume at the listener's own position; outside it comes from the volume's nearest point and
// fades out over a fall-off distance.
// - SimpleVolumetricSound: the states (Idle, Loop, Fade), the carrier object (a copy of the
//   level's template object 0xE2CC0A57) that carries the cue, and the fades; the shape comes
//   from IsInVolume. The listener is the controlled object of the controlled universe.
// - SimpleVolumetricSoundBox / Sphere / Cylinder: the shapes, placed by the object's transform.
// - FXVolumetricSoundZone: an engine zone as the volume, heard through audio listener 1.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Engine/Audio/ADCue.h"
#include "Engine/GameObj/GOGameObjHandle.h"
#include "GameAssets/GameLogic/Common/Base/BaseLogic.h"
#include "GameAssets/GameLogic/Main/Math/BXVector3.h"

class SimpleVolumetricSound : public BaseLogic {
public:
    static constexpr size_t kOffFallOff = 12;
    static constexpr size_t kOffCue = 16;
    static constexpr size_t kOffCurve = 20;
    static constexpr size_t kOffShape = 24;
    static constexpr uint32_t kCarrierTemplateCRC = 0xE2CC0A57u;
    enum State_e : uint32_t { kIdle = 0, kLoop = 1, kFade = 2, kStateCount = 3 };

    explicit SimpleVolumetricSound(void* paramData);
    ~SimpleVolumetricSound() override;
    void Init() override;
    int32_t HandleMessage(uint32_t message, void* data) override;

    // The volume factor in [0, 1] for the listener; `nearest` (may be null) receives the point the
    // sound comes from. A fall-off of 0 or less is a hard edge: 1 inside, 0 outside.
    virtual float IsInVolume(float fallOff, BXVector3* nearest) const = 0;
    // The object's world transform; each output may be null.
    void GetCorrectPos(BXVector3* position, BXVector3* at, BXVector3* up, BXVector3* side) const;
    // The listener's position (the origin when there is none).
    static BXVector3 ListenerPos();

    float Volume() const { return mfVolume; }
    AudioHandle Cue() const { return mhCue; }
    GameObjHandle Carrier() const { return mhCarrier; }

    static GameObjHandle smhNullObj;

protected:
    float mfExtent;
    float mfFallOff;

private:
    void UpdateIdle(float dt);
    void EnterIdle(uint32_t from);
    void UpdateLoop(float dt);
    void UpdateFade(float dt);
    void EnterFade(uint32_t from);
    void StartSound();
    void MoveCarrier(const BXVector3& pos);
    void SetCueVolume();

    float mfFadeTime;
    float mfElapsed;
    ResourceHandle mhCueRes;
    ResourceHandle mhCurve;
    float mfVolume;
    AudioHandle mhCue;
    GameObjHandle mhCarrier;
    bool mbReportedNoCarrier;
    int32_t miLoggedStep;  // the tenth of volume last logged
};

class SimpleVolumetricSoundBox : public SimpleVolumetricSound {
public:
    explicit SimpleVolumetricSoundBox(void* paramData);
    float IsInVolume(float fallOff, BXVector3* nearest) const override;

private:
    float mfAtHalf;
    float mfUpHalf;
    float mfSideHalf;
};

class SimpleVolumetricSoundSphere : public SimpleVolumetricSound {
public:
    explicit SimpleVolumetricSoundSphere(void* paramData);
    float IsInVolume(float fallOff, BXVector3* nearest) const override;

private:
    float mfRadius;
};

class SimpleVolumetricSoundCylinder : public SimpleVolumetricSound {
public:
    explicit SimpleVolumetricSoundCylinder(void* paramData);
    float IsInVolume(float fallOff, BXVector3* nearest) const override;

private:
    float mfRadius;
    float mfHalfHeight;
    uint32_t muiAxis;  // 0 at, 1 up, 2 side; anything else: inside everywhere
};

class FXVolumetricSoundZone : public BaseLogic {
public:
    static constexpr size_t kOffCue = 12;
    static constexpr size_t kOffZone = 16;
    static constexpr size_t kOffThrottle = 20;
    static constexpr uint32_t kFlagActiveAtInit = 1;
    static constexpr uint32_t kFlagThrottled = 2;
    static constexpr uint32_t kFlagAttached = 4;

    explicit FXVolumetricSoundZone(void* paramData);
    ~FXVolumetricSoundZone() override;
    void Init() override;
    int32_t HandleMessage(uint32_t message, void* data) override;
    int32_t HandleAction(DoActionData* data) override;
    uint32_t Flags() const { return muiFlags; }

private:
    void UpdateActive(float dt);
    void EnterActive(uint32_t from);
    void ExitActive(uint32_t to);

    GameObjHandle mhListener;
    GameObjHandle mhZone;
    AudioHandle mhCue;
    float mfTimer;
    uint32_t muiFlags;
};
