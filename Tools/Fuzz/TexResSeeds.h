// Well-formed inputs of the texture-family loaders' fuzz target, shared by its mutation driver
// and the seed corpus writer.
#pragma once

#include <cstdint>
#include <vector>

namespace tools {

// One input per loaded type, in the target's form: the type index (texture, binary data, font,
// text style, curve, motion trail), the body version, then the body as our writers make it.
std::vector<std::vector<uint8_t>> TexResFuzzSeeds();

}  // namespace tools
