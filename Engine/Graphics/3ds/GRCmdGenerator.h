// Register tables of the dirty-state writers.
#pragma once

#include <cstdint>

class GRCmdGenerator {
public:
    // First register of combiner stages 0 to 5.
    static const uint32_t spuiTexCombStartReg[6];
    // Per texture unit 0, 1, 2: size, border colour, format and level-of-detail registers.
    static const uint32_t spuiTexSizeReg[3];
    static const uint32_t spuiTexBorderReg[3];
    static const uint32_t spuiTexFormatReg[3];
    static const uint32_t spuiTexLodReg[3];
};
