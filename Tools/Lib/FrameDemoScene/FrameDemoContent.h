// framedemo's drawn scene: one camera per screen drawing the engine's passes and then
// textured quads of a demo texture, and on the upper screen a copy of its corner drawn back.
// Shared by framedemo and the software GPU's frame golden test. Main thread, between the
// engine's start and stop.
#pragma once

#include "Engine/Graphics/GRCamera.h"

// Allocates and fills the textures in GPU memory; false when memory is short.
bool FrameDemoContentInit();
void FrameDemoContentRelease();
// Records the content of one screen (0 upper, 1 lower) into the active command buffer, after
// the camera's passes.
void FrameDemoContentDraw(unsigned screen);

// A camera drawing its whole scene (every pass) on one screen, then the demo content.
class FrameDemoCamera : public GRCamera {
public:
    explicit FrameDemoCamera(unsigned screen) : mScreen(screen) {}
    void Render() override;

private:
    unsigned mScreen;
};

// The upper and lower clear colours (0xRRGGBB) the demo sets.
constexpr uint32_t kFrameDemoUpperClear = 0x2050A0;
constexpr uint32_t kFrameDemoLowerClear = 0xA05020;

// Sets the clear colours and adds one camera per screen with its command buffer; false when
// the content's memory is short.
bool FrameDemoSceneStart(FrameDemoCamera& upper, FrameDemoCamera& lower);
