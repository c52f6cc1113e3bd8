// A demo logic class that sets the demo scene up once its objects exist: the scene camera
// becomes render camera 0 with distance fog, the upper screen asks for stereo, and the sky
// object becomes a dome. What a level's
// game logic does through the graphics facade, done here directly. Through the 3D-object table
// it plays the crates' glow material animation on a crate by the left wall with the calm one queued
// after it, and logs the end message (35) the glow sends it.
#pragma once

#include <cstdint>

#include "API/BaseObject.h"

// Parameter data (the object's parameter block):
//   0  u32 block size
//   4  u32 CRC of the camera object's name
//   8  u32 CRC of the dome object's name (0xFFFFFFFF: none)
//  12  f32 fog start, fog end
//  20  u32 fog colour 0x00RRGGBB
class DemoSceneDirector : public BaseObject {
public:
    static constexpr uint32_t kParamSize = 24;

    explicit DemoSceneDirector(void* paramData);
    ~DemoSceneDirector() override = default;
    int32_t HandleMessage(uint32_t message, void* data) override;

private:
    void Update(float dt);

    uint32_t muiCameraCRC = 0xFFFFFFFFu;
    uint32_t muiDomeCRC = 0xFFFFFFFFu;
    float mfFogStart = 0.0f;
    float mfFogEnd = 1000.0f;
    uint32_t muiFogColour = 0xFFFFFF;
    bool mbCameraSet = false;
    bool mbDomeSet = false;
    bool mbCrateAnimSet = false;
};
