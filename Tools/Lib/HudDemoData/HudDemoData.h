// The demo's HUD package ("HudDemo"): localised strings, and a HUD window library with wide and
// narrow variants of the upper screen's windows, text windows in the demo text style, textured
// and masked image windows, a sprite window and a 3D window showing the demo crate; the
// windows of the lower screen. Shared by MakeDemo and huddemo.
#pragma once

#include <string>
#include <vector>

#include "Tools/Lib/PakFixtures/PakFixtures.h"

namespace huddemo {

constexpr unsigned kHudDemoIndex = 8;

// The package list entry (it depends on Common for the crate its 3D window shows).
tools::PakListEntry HudDemoListEntry();
// The HUD window library chunk alone (chunk 19).
void WriteHudDemoLibrary(tools::PakWriter& w);
// Writes Data/HudDemo.pak under root; false on a host error.
bool WriteHudDemo(const std::string& root);
// The script lines that load and activate the package.
const char* HudDemoScript();

}  // namespace huddemo
