// Material animations for tests, loaded from a chunk written as a package writes it.
#pragma once

#include <cstdint>
#include <vector>

#include "Tools/Lib/ModelWriter/ModelWriter.h"

class GRMaterialAnimation;

namespace test {

using MatPlayKey = tools::ModelMatAnimKey;
using MatPlayChannel = tools::ModelMatAnimChannel;

// The loaded animation (the caller deletes it), or null when the chunk does not load.
GRMaterialAnimation* MatPlayMake(const std::vector<MatPlayChannel>& channels);
// A float's bit pattern, as a key's value word.
uint32_t MatPlayF(float f);

}  // namespace test
