// HDR bloom: the scene, drawn at half range, gets back twice its copy plus a blurred image of
// its bright part, extracted and blurred at half resolution in the post-effect work area.
#pragma once

#include <cstdint>

class GRCamera;
struct PostFx_HDR;

// Main thread; works on the active command buffer.
class GRRenderBloom {
public:
    // The bloom of the camera's image: clear of the two half-resolution targets, bright pass,
    // three blur passes, composite into the render target, restore of the default states.
    static void Render(GRCamera* camera, const PostFx_HDR& hdr);

    // The intensity clamped to 0..3; not a number counts as 0.
    static float ClampIntensity(float intensity);
    // The byte of the bright pass's constant for a clamped intensity: trunc((2 - a) * 127.5)
    // below 2 (a threshold), trunc((a - 2) * 127.5) from 2 on (a lift).
    static uint8_t BrightPassConstant(float clampedIntensity);
    // Texture-coordinate offsets of units 0..2 (12 floats): one texel either way along the
    // target's width (X) or height (Y) of a half-resolution target.
    static void OffsetsX(uint32_t halfWidth, float* out);
    static void OffsetsY(uint32_t halfHeight, float* out);
    // The combiner constant of the blur passes: one third in every channel.
    static constexpr uint32_t kThird = 0x55555555u;
};
