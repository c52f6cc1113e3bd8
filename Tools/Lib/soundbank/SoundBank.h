// Audio data writer: DSP ADPCM encoding of 16-bit PCM, sample sources made in code or read from
// a WAV file, the bodies of the audio resources (curves, categories, cues, sounds, samples,
// reverbs) and the streams table file. The only writer of audio data.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "BaseUtils/Stream/BUMemStream.h"
#include "Engine/Audio/ADAdpcm.h"
#include "Engine/Audio/RZAudioSound.h"
#include "Engine/Loading/LDChunk.h"
#include "Tools/Lib/PakWriter/PakWriter.h"

namespace soundbank {

// ---- Sample sources (16-bit mono PCM) ----
std::vector<int16_t> Sine(float hz, float seconds, uint32_t rate, float amplitude = 0.5f);
std::vector<int16_t> Chirp(float hz0, float hz1, float seconds, uint32_t rate, float amplitude = 0.5f);
std::vector<int16_t> NoiseBurst(float seconds, uint32_t rate, uint32_t seed, float amplitude = 0.3f);
std::vector<int16_t> Click(float seconds, uint32_t rate);
// Reads a 16-bit PCM WAV, keeping one channel (the first by default); false with a reason when
// it is not one or has no such channel.
bool ReadWav(const std::string& path, std::vector<int16_t>& pcm, uint32_t& rate, std::string* why,
             uint32_t channel = 0);
// Samples at full scale (32767, -32767 or -32768): a mix that clipped has some.
size_t FullScaleSamples(const std::vector<int16_t>& pcm);
bool WriteWav(const std::string& path, const std::vector<int16_t>& pcm, uint32_t rate);

// ---- DSP ADPCM ----
// The eight coefficient pairs fitted to the signal: silence, the whole signal's second-order
// predictor, and clusters of the frames' own predictors.
void FitCoefficients(const std::vector<int16_t>& pcm, int16_t coefs[16]);
// Encodes with an exhaustive search over the 8 pairs x 16 scales per 8-byte frame (the
// encoder tracks the decoder's history); fills the header (sample count, nibbles, rate,
// coefficients, first predictor-scale).
std::vector<uint8_t> EncodeAdpcm(const std::vector<int16_t>& pcm, uint32_t rate, ADDspAdpcmHeader& header);
// Same with given coefficients.
std::vector<uint8_t> EncodeAdpcmWith(const std::vector<int16_t>& pcm, const int16_t coefs[16]);
double SnrDb(const std::vector<int16_t>& ref, const std::vector<int16_t>& test);

// ---- Resource bodies ----
struct Curve {
    uint32_t flags = 0;
    std::string variable = "Distance";
    float def = 0, min = 0, max = 100, cutOff = 0;
    std::vector<float> x, y;
};
// Distance-curve resource (type 9) body: header sub-chunk and one sub-chunk per curve.
std::vector<uint8_t> RPCBody(const std::vector<Curve>& curves, int64_t totalOverride = -1);

struct Category {
    uint32_t flags = 0, maxInstances = 0;
    float volume = 1, fadeIn = 0, fadeOut = 0;
    std::string parent;  // empty: none
    float duckedVolume = 1, release = 0, attack = 0;
    std::vector<std::string> duckers;
};
// Category (type 15) body of version 5 (version 3: the first six fields).
std::vector<uint8_t> CategoryBody(const Category& c, uint32_t version = 5);

struct Cue {
    uint32_t flags = 0, maxInstances = 0, maxPerOwner = 0;
    float doppler = 0;
    std::vector<std::string> sounds;
    std::vector<float> weights;
    std::string curve;  // empty: none
};
// Cue (type 12) body of version 6 (version 5 without the per-owner fields).
std::vector<uint8_t> CueBody(const Cue& c, uint32_t version = 6);

struct Event {
    uint32_t kind = 1;  // 1 play, 2 stop, 4 volume, 8 pitch, 16 notify
    uint32_t flags = 0;
    float start = 0, delay = 0;
    uint32_t repeat = 0;
    float interval = 0;
    float volMin = 1, volMax = 1, pitchMin = 0, pitchMax = 0;
    uint32_t loops = 0;
    std::vector<std::string> samples;  // sample or stream names
    std::vector<float> weights;
    float silenceChance = 0, silenceDuration = 0;
    std::vector<float> times, values;  // volume and pitch points
    float duration = 0;
    uint32_t marker = 0;
};
struct Track {
    float volume = 1, fadeIn = 0, fadeOut = 0;
    uint32_t fadeCurve = 0;
    std::vector<Event> events;
};
struct Sound {
    std::string category;  // empty: none (-1)
    float volume = 1, pitch = 0;
    uint32_t priority = 128, flags = 0;
    std::vector<Track> tracks;
    std::vector<std::string> curves;
};
// Sound (type 13) body: the header (chunk version 2: ten words; else 20 bytes), the tracks and
// the curve list; the counts come from the sound unless overridden.
std::vector<uint8_t> SoundBody(const Sound& s, uint32_t chunkVersion = 3);
// Reads a resource body into res as its package chunk (type, version) would be read; false when
// the resource refuses it. Leaves res's loaded flags to the caller.
template <class T>
bool LoadChunkBody(T& res, const std::vector<uint8_t>& body, uint16_t type, uint16_t version) {
    tools::PakWriter w;
    w.Begin(type, version);
    w.Bytes(body.data(), body.size());
    w.End();
    std::vector<uint8_t> bytes = w.Data();
    BUMemStream m;
    m.Open(bytes.data(), uint32_t(bytes.size()), BUStream::kAcc_Read);
    LDChunk c;
    return c.Read(m) && res.Load(c, m);
}
// A sound body as chunk 5001, version 3.
inline bool LoadSoundBody(RZAudioSound& r, const std::vector<uint8_t>& body) { return LoadChunkBody(r, body, 5001, 3); }
inline bool LoadSound(RZAudioSound& r, const Sound& s) { return LoadSoundBody(r, SoundBody(s)); }

// A sample's streamed data chunk: header sub-chunk, optional subtitle (identifier and block),
// the sample sub-chunk (format, two ADPCM headers, channel data).
std::vector<uint8_t> SampleStreamed(const std::vector<std::vector<int16_t>>& channels, uint32_t rate,
                                    const std::vector<uint8_t>* subtitle = nullptr, uint32_t subtitleId = 0);

// ---- Subtitles and the streams table ----
struct SubtitleLine {
    float start, end;
    std::u16string text;
};
// One language's block: line count, {offset, start, end} per line, then the text.
std::vector<uint8_t> SubtitleLanguageBlock(const std::vector<SubtitleLine>& lines);
// A multi-language block: {offset, size} per language (empty blocks have size 0), then the blocks.
std::vector<uint8_t> SubtitleBlock(const std::vector<std::vector<uint8_t>>& perLanguage);

struct Stream {
    std::string name;
    uint32_t channels = 1, rate = 32000, frames = 32000;
    uint32_t usable = 1;         // the record's word 11: the number of marker arrays
    std::vector<uint8_t> data;  // audio data (ADPCM)
    std::vector<uint8_t> extra; // extra header bytes
    uint32_t adpcmArea = 0;      // bytes of DSP ADPCM headers at the end of the extra header
    uint32_t bytesPerChannel = 0;
    uint32_t subtitleSize = 0;   // bytes of subtitle text behind the ADPCM headers
    int32_t stringSlot = -1;     // the record's streaming string slot (-1: a voice takes one)
    uint32_t subtitleId = 0;
    float subtitleDuration = 0;
};
// A playable stream entry: the channels encoded as DSP ADPCM and laid out in blocks of up to
// 4,096 bytes of channel 0 followed by as many of channel 1; the extra header holds the four
// array lengths, four words for their pointers, the switch markers (samples) as the first
// array, then the ADPCM headers of the channels.
Stream PlayableStream(const std::string& name, const std::vector<std::vector<int16_t>>& channels, uint32_t rate,
                      const std::vector<uint32_t>& markers = {});
// Appends subtitle text (a subtitle block) to a stream's extra header, behind its ADPCM headers.
void AddStreamSubtitles(Stream& s, const std::vector<uint8_t>& block, uint32_t id, float duration);
// The samples a playable stream's channel decodes to.
std::vector<int16_t> DecodeStreamChannel(const Stream& s, uint32_t channel);
struct StreamsFile {
    uint32_t version = 11;
    std::vector<uint8_t> languages = {1, 2};
    // Per language, its streams (every language has the same count M; missing entries are
    // written as records without a stream).
    std::vector<std::vector<Stream>> perLanguage;
    struct Group {
        std::string name;
        std::vector<std::string> members;
    };
    std::vector<Group> groups;
    std::vector<std::vector<uint8_t>> trailing;  // further data (subtitle blocks)
};
std::vector<uint8_t> StreamsDat(const StreamsFile& f);

uint32_t Crc(const std::string& name);

}  // namespace soundbank
