// HUD rendering scenarios shared by the tests and the benchmarks: a memory manager whose device
// heap has GPU addresses, a loaded test texture, and a bitmap font with a text style.
#pragma once

#include <cstdint>
#include <string>

#include "Engine/Graphics/GRTexture.h"
#include "Engine/Resources/RZTexture.h"

class RZTextStyle;
namespace test {
class PackageTestEnv;
}

namespace testsupport {

// Installs, once per process and for good, a memory manager whose heap 2 is the platform's
// device memory (the platform's tables keep blocks allocated while it is installed). False when
// device memory cannot be had.
bool HUDInstallDeviceMemoryMgr();

// A 32 x 32 RGBA8 texture of four 16 x 16 quadrants (each 8 x 8 tile one colour, so the order
// inside a tile does not matter), or with an alpha ramp by tile; a loaded texture resource
// shows it. The resource holds a reference of its own, so windows never drop the last one.
struct HUDTestTexture {
    explicit HUDTestTexture(bool alphaRamp);
    ~HUDTestTexture();
    HUDTestTexture(const HUDTestTexture&) = delete;
    HUDTestTexture& operator=(const HUDTestTexture&) = delete;
    uint8_t* data = nullptr;
    GRTexture texture;
    alignas(16) unsigned char storage[sizeof(RZTexture)];
    RZTexture* resource = nullptr;
};

// The built-in bitmap font (metrics in fractions of the screen) and a style over it with a
// shadow of the given alpha, read into package 3 of the environment under name + "Font" and
// name + "Style"; every glyph draws with the given texture.
struct HUDTextFixture {
    HUDTextFixture(test::PackageTestEnv& env, HUDTestTexture& glyphs, float shadowAlpha, const std::string& name);
    RZTextStyle* style = nullptr;
};

}  // namespace testsupport
