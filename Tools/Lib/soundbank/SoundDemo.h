// The demo's audio data: Sound.pak (curves, categories, samples, sounds, cues) and Streams.dat
// (music, ambiance, a multi-stream group and an English/French subtitle block).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Tools/Lib/TexResFixtures/TexResFixtures.h"

namespace tools {
struct PakListEntry;
class PakWriter;
}  // namespace tools

namespace soundbank {

constexpr uint32_t kSoundDemoIndex = 31;
constexpr uint32_t kHelloSubtitleId = 1;

// The sample entries of the written libraries, whose streamed data follows the package's
// streamed-data start.
struct SoundLibraries {
    std::vector<tools::PakStreamedEntry> samples;
    std::vector<size_t> patches;
};
// Writes the demo's audio libraries (curves, categories, samples, sounds, cues); with
// `gameLines` also the game's spoken line DemoLineHello (Voice, the stream HelloLine of
// DemoStreamsDat: 2.0 s of 1,500 Hz, a two-part English and French subtitle).
SoundLibraries WriteSoundLibraries(tools::PakWriter& w, bool gameLines);
void WriteSoundStreamed(tools::PakWriter& w, const SoundLibraries& libraries);
tools::PakListEntry SoundDemoListEntry();
void WriteSoundDemoPackage(tools::PakWriter& w, uint32_t index);
// The streams; with `gameLines` also the game's spoken line HelloLine.
std::vector<uint8_t> DemoStreamsDat(bool gameLines = false);
// Writes Data/Sound.pak and Data/Streams.dat under a ROM directory.
bool SaveSoundDemo(const std::string& root);
const char* SoundDemoScript();
// The names the demo data uses (for the dump tool's name lookups).
std::vector<std::string> SoundDemoNames();

}  // namespace soundbank
