// Shared start and end of the tools that run the engine's frame headless on the manual
// vertical-sync clock over a temporary ROM holding an empty main package.
#pragma once

#include <string>

#include "Platform/Options.h"

namespace platform {
class ManualClock;
}

namespace tools {

// Writes the temporary ROM (its directory into *dir; with options.romDir set that ROM is used
// and *dir is left empty), applies the options with it as --rom,
// installs the clock, starts the engine and its main loop. False, with the reason printed
// under the tool's name, when any step fails (the engine is terminated again).
bool StartHeadlessEngine(const char* name, platform::Options& options, platform::ManualClock* clock,
                         std::string* dir);
// Ends the main loop, terminates the engine, removes the clock and the temporary ROM.
void StopHeadlessEngine(const char* name, const std::string& dir);

}  // namespace tools
