// The demo's streamed level (package 6, "StreamLevel"): two language columns with string
// tables, a HUD window library, two environments with light grids, resources referencing each
// other, objects with referenced-resource lists and streamed data in file order.
#pragma once

#include <string>

namespace tools {
class PakWriter;
}

namespace streamlevel {
constexpr unsigned kStreamLevelIndex = 7;
// Writes Data/StreamLevel.pak under root; false on a host error.
bool WriteStreamLevel(const std::string& root);
// The script lines that load, inspect and switch the streamed level.
const char* StreamLevelScript();
}  // namespace streamlevel
