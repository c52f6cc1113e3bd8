// Well-formed inputs of the audio fuzz targets, made with the sound bank writer.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace tools {

using NamedSeed = std::pair<std::string, std::vector<uint8_t>>;

// fuzz_audio_resource: type index (curves, cue, sound, sample, category, reverb), chunk version,
// then the body (a sample: its streamed data chunk).
std::vector<NamedSeed> AudioResourceSeeds();
// fuzz_streams_table: small streams tables (two languages, a group, a subtitle block after the
// records; the refused version 10) and a subtitle block alone.
std::vector<NamedSeed> StreamsTableSeeds();
// fuzz_stream_header: a stream entry's record (positions relative to what follows) and the file
// holding its extra header and data: mono and stereo, with switch markers.
std::vector<NamedSeed> StreamHeaderSeeds();
// fuzz_occlusion_map: the demo courtyard's chunk body, one without graph, an empty data part.
std::vector<NamedSeed> OcclusionMapSeeds();

}  // namespace tools
