// GO3dObjFrame: what the per-frame update and drawing of 3D objects read from the engine (frame
// counter, load factor, camera mask, LOD transition time, the frame's linear memory), the LOD
// transition and shadow fade records, and the animation update decision.
#pragma once

#include <cstdint>

#include "Engine/KNUpdateFrequencyData.h"

// The engine's per-frame values as the 3D-object pass sees them. Main thread.
struct GO3dObjFrameContext {
    uint32_t uiFrameCounter = 0;     // engine frame counter
    uint32_t uiRenderFrame = 0;      // renderer frame counter (geometry release stamps)
    float fLoadFactor = 1.0f;        // engine load factor: delays are scaled by it
    float fRealFrameTime = 1.0f / 30.0f;  // measured frame time / engine time scale
    uint32_t uiCameraMask = 0xF;     // camera manager's current camera mask
    float fLODTransitionTime = 0.0f;  // graphics manager's LOD transition time (s)
    uint8_t ucDefaultPassMode = 0;   // renderer's default object pass mode
    float afScreenAspect[2] = {400.0f / 240.0f, 320.0f / 240.0f};  // upper, lower screen
};

// The current context (one per process; the frame loop or a test fills it).
GO3dObjFrameContext& GO3dObjGetFrameContext();
// Starts a frame: stores the context and empties the frame's linear memory.
void GO3dObjBeginFrame(const GO3dObjFrameContext& context);
// Bytes from the frame's linear memory (16-byte aligned), null when the frame's share is used
// up. Valid until the next GO3dObjBeginFrame.
void* GO3dObjFrameAlloc(uint32_t bytes);
// Size of the frame's linear memory (tests shrink it to provoke a refusal). Main thread.
void GO3dObjSetFrameMemorySize(uint32_t bytes);

// A per-camera LOD cross-fade record.
struct LODTransitionInfo {
    float fFirst = 0.0f;
    float fProgress = 0.0f;
    uint8_t ucFirstLOD = 255;
    uint8_t ucTargetLOD = 255;  // 255: none
};

// A per-shadow-camera fade record kept on the object for the shadow managers.
struct ShadowLODInfo {
    enum : uint16_t { kFlag_Shown = 0x1, kFlag_FadingIn = 0x2, kFlag_FadingOut = 0x4 };
    uint16_t usLastFrame = 0;  // low 16 bits of the engine frame counter when last processed
    uint16_t usFlags = 0;
    float fFade = 0.0f;
    // Advances the fade (half a second of real time for a whole fade); a record that was not
    // processed on the previous frame restarts hidden.
    void Update(const GO3dObjFrameContext& context);
};

// What the animation update of one frame does.
enum class GO3dObjAnimStep_e : uint8_t { kDue, kWaiting, kSkipped };
struct GO3dObjAnimStep {
    GO3dObjAnimStep_e eResult;
    float fTime;  // the time to advance when due
};
// The distance and visibility thinning of an animation: accumulates dt in the frequency data
// and answers whether the animation is due. forced (cutscene-driven or updated through another
// object) makes it due with dt.
GO3dObjAnimStep GO3dObjDecideAnimUpdate(KNUpdateFrequencyData& data, bool visible, float distance, float dt,
                                        float loadFactor, bool forced);
// The number of sub-steps and their time for an advance of a seconds (speed factor applied)
// given the largest sample frequency of the enabled trails (0: none).
struct GO3dObjSubSteps {
    uint32_t uiCount;
    float fStep;
};
GO3dObjSubSteps GO3dObjComputeSubSteps(float a, const float* trailRates, uint32_t trailCount);
