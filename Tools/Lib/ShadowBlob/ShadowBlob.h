// The blob texture of the shadow demo and tests: an 8-bit alpha disc (opaque centre, soft rim)
// or an RGBA8 one, loaded as a texture resource of a package with its data, as a package load
// leaves it.
#pragma once

#include <cstdint>

class PKPackage;
class RZTexture;

namespace tools {

// Adds the texture to the resource manager for the package and loads its data. The caller
// gets one reference (release it). Null when a step fails.
RZTexture* LoadShadowBlobTexture(PKPackage* package, const char* name, uint8_t format);

}  // namespace tools
