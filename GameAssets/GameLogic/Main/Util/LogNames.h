// Names of resources and objects for log lines. The engine keeps only the CRCs of names; the
// names the game's demo data uses are known here, anything else is written "crc:XXXXXXXX".
#pragma once

#include <cstdint>

namespace LogNames {

struct Text {
    char sz[32];
};
// The name of a CRC (-1: "none").
Text Of(uint32_t crc);

}  // namespace LogNames
