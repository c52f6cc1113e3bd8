// The demo's audio data: Sound.pak (curves, categories, samples, sounds, cues) and Streams.dat
// (music, ambiance, a multi-stream group and an English/French subtitle block).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tools {
struct PakListEntry;
class PakWriter;
}  // namespace tools

namespace soundbank {

constexpr uint32_t kSoundDemoIndex = 31;
tools::PakListEntry SoundDemoListEntry();
void WriteSoundDemoPackage(tools::PakWriter& w, uint32_t index);
std::vector<uint8_t> DemoStreamsDat();
// Writes Data/Sound.pak and Data/Streams.dat under a ROM directory.
bool SaveSoundDemo(const std::string& root);
const char* SoundDemoScript();
// The names the demo data uses (for the dump tool's name lookups).
std::vector<std::string> SoundDemoNames();

}  // namespace soundbank
