// Material animations for tests, loaded from a chunk written as a package writes it.
#pragma once

#include <cstdint>
#include <vector>

class GRMaterialAnimation;

namespace test {

struct MatPlayKey {
    float time;
    uint32_t flags;
    std::vector<uint32_t> words;  // value words after the flags, as in the file
};
struct MatPlayChannel {
    uint32_t kind, target;
    std::vector<MatPlayKey> keys;
};

// The loaded animation (the caller deletes it), or null when the chunk does not load.
GRMaterialAnimation* MatPlayMake(const std::vector<MatPlayChannel>& channels);
// A float's bit pattern, as a key's value word.
uint32_t MatPlayF(float f);

}  // namespace test
