// One entry of the save-game list: a saved file's names and its 4-byte header value.
#pragma once

#include <cstdint>

// 392 bytes, as the game reads it.
struct SGGameInfo {
    char szFileName[260];  // at most 259 characters
    char szName[128];      // the platform's name of the file, at most 127 characters
    uint32_t uiHeader;     // the file's first 4 bytes, little-endian
};
static_assert(sizeof(SGGameInfo) == 392, "game-info record is 392 bytes");
