// The universes of the game's packages (the universe manager object itself comes later).
#pragma once

#include <cstdint>

class UniverseManager {
public:
    // The universe of a package index: 10 is universe 0's root, 11 universe 1's; any other
    // package takes the first answer other than 2 among its dependencies, in their listed
    // order; 2 when none has one, the package has none or its information cannot be read.
    // A chain of dependencies deeper than 32 (a cycle in damaged data) counts as none.
    static uint32_t FindUniverse(uint32_t package);
};
