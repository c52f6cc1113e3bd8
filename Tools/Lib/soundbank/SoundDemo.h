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
// The spoken line's subtitle word: bit 0 clear (bit 0 marks movie subtitles).
constexpr uint32_t kHelloSubtitleId = 2;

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

// The libraries of the game's logo jingle (a rising chime of 1.5 s in a category of its own),
// its cue named by the CRC `cueCrc`; the sample's data is streamed: WriteJingleStreamed after
// the streamed data start.
struct JingleStreamed {
    std::vector<tools::PakStreamedEntry> samples;
    std::vector<size_t> patches;
};
JingleStreamed WriteJingleLibraries(tools::PakWriter& w, uint32_t cueCrc);
void WriteJingleStreamed(tools::PakWriter& w, const JingleStreamed& jingle);
// The libraries of the front end's title music (the streams file's 660 Hz music loop, in a
// category of its own), its cue named by the CRC `cueCrc`.
void WriteTitleMusicLibraries(tools::PakWriter& w, uint32_t cueCrc);

}  // namespace soundbank
