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
tools::PakListEntry SoundDemoListEntry();
void WriteSoundDemoPackage(tools::PakWriter& w, uint32_t index);
std::vector<uint8_t> DemoStreamsDat();
// Writes Data/Sound.pak and Data/Streams.dat under a ROM directory.
bool SaveSoundDemo(const std::string& root);
const char* SoundDemoScript();
// The names the demo data uses (for the dump tool's name lookups).
std::vector<std::string> SoundDemoNames();

// The libraries of the game's logo jingle (a rising chime of 1.5 s in a category of its own),
// its cue named by the CRC `cueCrc`; the sample's data is streamed: WriteJingleStreamed after
// the streamed data start.
struct JingleStreamed {
    std::vector<tools::PakStreamedEntry> samples;
    std::vector<size_t> patches;
};
JingleStreamed WriteJingleLibraries(tools::PakWriter& w, uint32_t cueCrc);
void WriteJingleStreamed(tools::PakWriter& w, const JingleStreamed& jingle);

}  // namespace soundbank
