// Writes cutscene resources from code: the resident body (header and object table) and the
// streamed data (chunk table, end poses, time chunks of object key-frame blocks, audio
// sub-chunks with play-cue payloads and stream data).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tools {

struct CutsceneObjectLayout {
    std::string name;        // empty: none
    std::string anim;        // key-frame animation resource name; empty: none
    std::string parent;      // empty: none
    std::string parentBone;  // empty: none
    float start = 0.0f;
    float end = 0.0f;
};

struct CutscenePlayCueLayout {
    uint32_t flags = 0;
    uint32_t track = 0xFFFFFFFFu;  // all ones: a new track
    float time = 0.0f;
    std::string cue;               // audio cue resource name
    std::string emitter;           // empty: none
    std::string emitterBone;       // empty: none
};

// One audio sub-chunk of a chunk.
struct CutsceneAudioLayout {
    bool playCue = true;           // 1007 play-cue payload, else 2152 stream data
    uint32_t languageMask = 0xFFFFFFFFu;
    uint32_t track = 0;
    uint32_t cueIndex = 0xFFFFFFFFu;  // play-cue index; all ones writes the form without index
    float time = 0.0f;             // stream data
    std::vector<uint8_t> bytes;    // payload (play-cue) or stream data
};

// One time chunk: its object blocks (one per object when animated) and audio.
struct CutsceneChunkLayout {
    float start = 0.0f;
    float end = 0.0f;
    bool animated = true;
    std::vector<std::vector<uint8_t>> blocks;
    std::vector<CutsceneAudioLayout> audio;
};

struct CutsceneLayout {
    float duration = 0.0f;
    uint16_t headerVersion = 4;    // below 4: 20-byte play-cue records
    uint16_t tableVersion = 4;     // below 4: end times only, audio after each chunk's blocks
    uint16_t dataVersion = 3;      // 3 or more: end poses
    std::vector<CutsceneObjectLayout> objects;
    std::vector<uint32_t> streamSizes;
    std::vector<CutscenePlayCueLayout> cues;
    std::vector<CutsceneChunkLayout> chunks;
    std::vector<std::vector<uint8_t>> endPoses;  // one per object (data version 3 on)
};

// CRC-32 of a name as the resources store it (all ones for an empty name).
uint32_t CutsceneCrc(const std::string& name);
// The library body payload (sub-chunks H and O).
std::vector<uint8_t> CutsceneBody(const CutsceneLayout& layout);
// The whole streamed data chunk (header included).
std::vector<uint8_t> CutsceneStreamed(const CutsceneLayout& layout);
// Offsets, inside CutsceneStreamed's bytes, of each chunk's first header.
std::vector<size_t> CutsceneChunkPositions(const CutsceneLayout& layout);
// A streamed play-cue payload: the 204-byte header (sample count, channels, data byte count,
// two 96-byte ADPCM headers with the sample rate in the first's third word) and a subtitle block.
std::vector<uint8_t> CutscenePlayCuePayload(uint32_t samples, uint32_t channels, uint32_t dataBytes, uint32_t rate,
                                            const std::string& subtitle, uint32_t subtitleWord = 0);

}  // namespace tools

namespace tools {
// A sample cutscene: two objects over `chunks` one-second chunks (16 + c and 20 + c byte blocks),
// end poses, and a streamed line on track 0 (stream size 4096) in an audio-only chunk after
// chunk 0, with an English (mask 1) and a French (mask 2) subtitle block.
CutsceneLayout CutsceneSampleLayout(uint32_t chunks = 4);
}  // namespace tools

#include "Tools/Lib/animwriter/AnimWriter.h"
#include "Tools/Lib/TexResFixtures/TexResFixtures.h"

namespace tools {
// A clip's key streams cut at the chunk edges: one block per chunk [starts[i], starts[i + 1])
// (the last up to the clip's duration), every bone keyed at both edges of its chunk (values
// interpolated) and at its own keys between. Key times stay the clip's own.
std::vector<std::vector<uint8_t>> CutsceneKeyBlocks(const AnimClip& clip, const std::vector<float>& starts);
// The clip's pose at its last key as a one-key block at time 0 (the end pose of a skip).
std::vector<uint8_t> CutsceneEndPoseBlock(const AnimClip& clip);
}  // namespace tools

namespace tools {
// A streamed play-cue payload with the given 96-byte ADPCM headers (one per channel, the second
// zero for mono) and a subtitle block.
std::vector<uint8_t> CutscenePlayCuePayloadWithHeaders(uint32_t samples, uint32_t channels, uint32_t dataBytes,
                                                       const uint8_t headers[2][96], const std::string& subtitle,
                                                       uint32_t subtitleWord = 0);
}  // namespace tools

namespace tools {
// The demo level's cutscene "DemoIntro" (6 s in six one-second chunks): the walker, on the
// bone table of `walk` (its walk clip), strides 3.6 m forward swinging its legs; end pose at
// the last key. Its sound track 0 streams a spoken line (DemoIntroLine, a rising chirp) that
// starts at kDemoIntroLineTime; its play-cue and stream data come in an audio-only chunk
// (chunk 1, 0-1 s), in English (mask 1) and French (mask 2) with their subtitle blocks. The
// camera track animates the object named `camera`.
CutsceneLayout DemoIntroLayout(const AnimClip& walk, const std::string& camera = "SceneCamera");
// DemoIntro's camera track (one bone: the camera's placement), keyed at the given times.
AnimClip DemoIntroCameraClip(float duration, const std::vector<float>& times);
// The line: its time on the cutscene clock, length, rate and the chirp's end frequencies.
constexpr float kDemoIntroLineTime = 1.0f, kDemoIntroLineSeconds = 1.5f;
constexpr float kDemoIntroLineHz0 = 1200.0f, kDemoIntroLineHz1 = 2400.0f;
constexpr uint32_t kDemoIntroLineRate = 32000;
// The chirp's amplitude: with the music and a lantern's chirp over it the mix stays below -1 dBFS.
constexpr float kDemoIntroLineAmplitude = 0.2f;
// The audio cue resource the line's play-cue names: its one sound (no tracks: the cutscene's
// track plays the line) gives the line its category, Voice, which ducks the music.
PakStreamedEntry DemoIntroLineCue();
PakStreamedEntry DemoIntroLineSound();
}  // namespace tools
