// The game HUD's menus, for the game ROM and the tests: the global menu bar, the options screen
// with its three pages (their windows, the slider and row templates, the strings) and the
// controller layout with its two preset pictures, and the start menu's labels.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Tools/Lib/HudDemoData/HudDemoData.h"

namespace optionshud {

// Strings, text styles, windows and pictures, into the game HUD package's data.
void AddOptionsHudData(huddemo::GameHudData& hud);

// A menu object of the game HUD package: found by its name's CRC `crc`; `block` is its
// parameter block without the size word (empty: none).
struct MenuObject {
    std::string name;
    std::string className;
    uint32_t crc;
    std::vector<uint8_t> block;
};
std::vector<MenuObject> OptionsMenuObjects();

// The picture of a control preset (0 or 1): the console with its controls, 96 x 64.
tools::TexImage PresetPicture(uint32_t preset);

}  // namespace optionshud
