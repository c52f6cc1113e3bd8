// Cutscene resource writer.
#include "Tools/Lib/animwriter/CutsceneWriter.h"

#include <algorithm>
#include <cmath>

#include "Engine/Loading/CMChunkTypes.h"
#include "Tools/Lib/PakFixtures/PakFixtures.h"
#include "Tools/Lib/PakWriter/PakWriter.h"
#include "Tools/Lib/soundbank/SoundBank.h"

namespace tools {

namespace {

// Sub-chunk numbers of the cutscene's own parts (the reader does not check them).
constexpr uint32_t kHeaderSub = 1, kObjectsSub = 2, kTableSub = 3, kEndPoseSub = 4, kAudioParent = 5;

// Wraps a chunk's audio entries in one parent sub-chunk, in list order. The parent is written even
// for an empty list, so an audio-only chunk still has a header for its table offset to point at.
void WriteAudio(PakWriter& w, const std::vector<CutsceneAudioLayout>& audio) {
    w.Begin(kAudioParent, 1);
    for (const CutsceneAudioLayout& a : audio) {
        if (a.playCue) {
            // The form is marked by the sub-chunk version: 1 when a cue index follows the track
            // word, 0 when it is left out. The version and the extra word must change together, or
            // the payload start shifts by four bytes.
            const bool indexed = a.cueIndex != 0xFFFFFFFFu;
            w.Begin(kSubCutScene_PlayCue, indexed ? 1 : 0);
            w.Zeros(12);
            w.U32(a.languageMask);
            w.U32(a.track);
            if (indexed) w.U32(a.cueIndex);
        } else {
            w.Begin(kSubCutScene_StreamData, 1);
            w.U32(a.languageMask);
            w.U32(a.track);
            w.F32(a.time);
            w.U32(0);
            // Stream data states its byte count in front of the bytes. The play-cue form has no
            // such word, as its payload carries its own sizes.
            w.U32(uint32_t(a.bytes.size()));
        }
        if (!a.bytes.empty()) w.Bytes(a.bytes.data(), a.bytes.size());
        w.End();
    }
    w.End();
}

// Writes the body of one time chunk. From table version 4 a chunk holds either key blocks or
// audio: audio attached to an animated chunk, or to the first one, is not written, so callers put
// it in a later chunk with animated false. Below version 4 the audio follows the key blocks in the
// same chunk.
void WriteChunk(PakWriter& w, const CutsceneLayout& s, const CutsceneChunkLayout& c, bool first) {
    const bool v4 = s.tableVersion >= 4;
    // The first chunk gets key blocks even when it is not marked animated, so the data opens with
    // a block for each object.
    if (c.animated || first) {
        for (size_t o = 0; o < s.objects.size(); ++o) {
            const std::vector<uint8_t> empty;
            // A missing block becomes an empty sub-chunk instead of being skipped. Blocks carry no
            // object number, so their order is what ties them to the object table, and a gap would
            // shift the later ones.
            const std::vector<uint8_t>& b = o < c.blocks.size() ? c.blocks[o] : empty;
            w.Chunk(kSubCutScene_KeyBlock, 1, b.data(), b.size());
        }
        if (!v4) WriteAudio(w, c.audio);
    } else {
        WriteAudio(w, c.audio);
    }
}

// Lays out the streamed data: chunk table, end poses, then the time chunks, all inside one outer
// chunk. The table comes before the data it points into, so its offsets are written as zero and
// patched once each chunk's position is known. With positions given, it also collects where each
// chunk starts.
std::vector<uint8_t> Build(const CutsceneLayout& s, std::vector<size_t>* positions) {
    PakWriter w;
    const bool v4 = s.tableVersion >= 4;
    w.Begin(0, s.dataVersion);
    w.Begin(kTableSub, s.tableVersion);
    w.U32(uint32_t(s.chunks.size()));
    std::vector<size_t> offsetAt;
    for (const CutsceneChunkLayout& c : s.chunks) {
        if (v4) w.F32(c.start);
        w.F32(c.end);
        // Remembers where this entry's offset word lies, ahead of its placeholder. An entry is 16
        // bytes from table version 4 (start, end, offset, animated) and 8 bytes below it (end,
        // offset), so the place can't be worked out from the index alone.
        offsetAt.push_back(w.Size());
        w.U32(0);
        if (v4) w.U32(c.animated ? 1 : 0);
    }
    w.End();
    if (s.dataVersion >= 3) {
        for (size_t o = 0; o < s.objects.size(); ++o) {
            const std::vector<uint8_t> empty;
            // As with key blocks, an object without an end pose still gets an empty sub-chunk to
            // keep the order by object.
            const std::vector<uint8_t>& b = o < s.endPoses.size() ? s.endPoses[o] : empty;
            w.Chunk(kEndPoseSub, 1, b.data(), b.size());
        }
    }
    size_t first = 0;
    for (size_t i = 0; i < s.chunks.size(); ++i) {
        const size_t at = w.Size();
        if (i == 0) first = at;
        // Positions count from the start of the returned bytes, outer header and table included,
        // unlike the table's offsets.
        if (positions) positions->push_back(at);
        // Offsets are relative to the first time chunk: if that starts at byte 300, a chunk at
        // byte 500 gets 200. Entry 0 keeps its placeholder, as its offset is zero by definition.
        if (i > 0) w.PatchU32(offsetAt[i], uint32_t(at - first));
        WriteChunk(w, s, s.chunks[i], i == 0);
    }
    w.End();
    return w.Data();
}

}  // namespace

uint32_t CutsceneCrc(const std::string& name) { return name.empty() ? 0xFFFFFFFFu : PakCrc(name); }

// Writes the resident part in two sub-chunks: header with stream sizes and cue records, then the
// object table. The object order here must match the order of each chunk's blocks and of the end
// poses in the streamed data, and a play-cue's index counts into the cue records written here.
std::vector<uint8_t> CutsceneBody(const CutsceneLayout& s) {
    PakWriter w;
    w.Begin(kHeaderSub, s.headerVersion);
    w.F32(s.duration);
    w.U32(uint32_t(s.objects.size()));
    w.U32(0);
    w.U32(uint32_t(s.streamSizes.size()));
    for (uint32_t v : s.streamSizes) w.U32(v);
    w.U32(uint32_t(s.cues.size()));
    for (const CutscenePlayCueLayout& c : s.cues) {
        // The flags word leads the record, making it 24 bytes from header version 4 instead of 20.
        if (s.headerVersion >= 4) w.U32(c.flags);
        w.U32(c.track);
        w.F32(c.time);
        w.U32(CutsceneCrc(c.cue));
        w.U32(CutsceneCrc(c.emitter));
        w.U32(CutsceneCrc(c.emitterBone));
    }
    w.End();
    w.Begin(kObjectsSub, 1);
    for (const CutsceneObjectLayout& o : s.objects) {
        w.U32(CutsceneCrc(o.name));
        w.U32(CutsceneCrc(o.anim));
        w.U32(CutsceneCrc(o.parent));
        w.U32(CutsceneCrc(o.parentBone));
        w.F32(o.start);
        w.F32(o.end);
    }
    w.End();
    return w.Data();
}

std::vector<uint8_t> CutsceneStreamed(const CutsceneLayout& layout) { return Build(layout, nullptr); }

// Runs the full build and drops the bytes, so the positions agree with what CutsceneStreamed
// returns for the same layout.
std::vector<size_t> CutsceneChunkPositions(const CutsceneLayout& layout) {
    std::vector<size_t> out;
    Build(layout, &out);
    return out;
}

std::vector<uint8_t> CutscenePlayCuePayload(uint32_t samples, uint32_t channels, uint32_t dataBytes, uint32_t rate,
                                            const std::string& subtitle, uint32_t subtitleWord) {
    PakWriter w;
    w.U32(samples);
    w.U32(channels);
    w.U32(dataBytes);
    // Both channel headers are filled alike, even for one channel. Each is three known words and
    // 84 zero bytes, so the two plus the three leading words make 12 + 2 * 96 = 204 bytes.
    for (int h = 0; h < 2; ++h) {
        w.U32(samples);
        // ADPCM data is counted in 4-bit nibbles here, two to a byte: 3000 bytes give 6000.
        w.U32(dataBytes * 2);
        w.U32(rate);
        w.Zeros(96 - 12);
    }
    w.U32(uint32_t(subtitle.size()));
    w.U32(subtitleWord);
    w.Bytes(subtitle.data(), subtitle.size());
    return w.Data();
}

}  // namespace tools

namespace tools {

CutsceneLayout CutsceneSampleLayout(uint32_t chunks) {
    CutsceneLayout s;
    s.duration = float(chunks);
    s.objects = {{"Walker", "WalkerCut", "", "", 0.0f, float(chunks)}, {"Camera", "CameraCut", "", "", 0.5f, float(chunks)}};
    // Repeatable filler: byte i is seed + 7 * i, wrapped to 8 bits. Different seeds let a test
    // tell the blocks apart, but the bytes are not real key streams.
    auto bytes = [](uint32_t n, uint32_t seed) {
        std::vector<uint8_t> b(n);
        for (uint32_t i = 0; i < n; ++i) b[i] = uint8_t(seed + i * 7);
        return b;
    };
    for (uint32_t c = 0; c < chunks; ++c) {
        CutsceneChunkLayout k;
        k.start = float(c);
        k.end = float(c + 1);
        k.blocks = {bytes(16 + c, c), bytes(20 + c, 100 + c)};
        s.chunks.push_back(k);
    }
    s.endPoses = {bytes(8, 1), bytes(12, 2)};
    s.streamSizes = {4096};
    s.cues = {{0, 0, 0.5f, "DemoLine", "", ""}};
    CutsceneChunkLayout audio;
    audio.start = 0.0f;
    audio.end = 1.0f;
    audio.animated = false;
    const char* lines[2] = {"Over there!", "La-bas !"};
    for (uint32_t l = 0; l < 2; ++l) {
        CutsceneAudioLayout cue;
        cue.languageMask = 1u << l;
        cue.track = 0;
        cue.cueIndex = 0;
        // The payload announces 3000 data bytes, which the two 1500-byte stream pieces below
        // supply. Change one and the other must follow.
        cue.bytes = CutscenePlayCuePayload(16000, 1, 3000, 32000, lines[l], l);
        audio.audio.push_back(cue);
        for (uint32_t part = 0; part < 2; ++part) {
            CutsceneAudioLayout data;
            data.playCue = false;
            data.languageMask = 1u << l;
            data.track = 0;
            data.bytes = bytes(1500, 40 + part);
            audio.audio.push_back(data);
        }
    }
    // Goes in second place, since the first chunk is written with key blocks and would lose its
    // audio. With zero chunks there is no place after the first, and the insertion is left out.
    if (chunks > 0) s.chunks.insert(s.chunks.begin() + 1, audio);
    return s;
}

}  // namespace tools

namespace tools {
namespace {

// Declared without a general body: only the vector and quaternion forms below exist, so a new
// channel type needs its own specialisation.
template <typename T>
T LerpKey(const T& a, const T& b, float u);
template <>
AnimVec3 LerpKey(const AnimVec3& a, const AnimVec3& b, float u) {
    return {a.x + (b.x - a.x) * u, a.y + (b.y - a.y) * u, a.z + (b.z - a.z) * u};
}
template <>
AnimQuat LerpKey(const AnimQuat& a, AnimQuat const& b, float u) {
    const float d = a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
    // q and -q are the same rotation, so b is negated when the dot product is negative, to blend
    // along the shorter arc. For b = -a the halfway blend is then a itself; without the flip it
    // would be all zeros, with no direction to normalise.
    const float s = d < 0.0f ? -1.0f : 1.0f;
    AnimQuat q{a.x + (s * b.x - a.x) * u, a.y + (s * b.y - a.y) * u, a.z + (s * b.z - a.z) * u, a.w + (s * b.w - a.w) * u};
    const float n = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
    // A straight blend of two unit quaternions is shorter than one, so it is scaled back to unit
    // length. A zero result is left as it is rather than divided by zero.
    if (n > 0.0f) q = {q.x / n, q.y / n, q.z / n, q.w / n};
    return q;
}

// A channel's value at time t (held before the first and after the last key).
template <typename T>
T Sample(const std::vector<float>& times, const std::vector<T>& values, float t) {
    // A channel without keys gives the type's default: a zero vector or the identity rotation.
    if (values.empty() || times.empty()) return T{};
    const size_t n = std::min(times.size(), values.size());
    if (t <= times[0]) return values[0];
    // Finds the first key not before t and blends from the one before it, so times must be
    // ascending. With keys at 0 and 0.5, t = 0.125 blends a quarter of the way. Where two keys
    // share a time, the earlier one answers for exactly that time.
    for (size_t i = 1; i < n; ++i) {
        if (t <= times[i]) {
            const float span = times[i] - times[i - 1];
            return LerpKey(values[i - 1], values[i], span > 0.0f ? (t - times[i - 1]) / span : 1.0f);
        }
    }
    return values[n - 1];
}

// Copies a bone with its name and encodings but keys only within [a, e]. Values are sampled from
// the untouched source b, so clearing the copy first loses nothing. Channels that were empty stay
// empty.
AnimClipBone CutBone(const AnimClipBone& b, float a, float e) {
    AnimClipBone c = b;
    c.times.clear();
    c.pos.clear();
    c.rot.clear();
    c.scale.clear();
    std::vector<float> t{a};
    for (float k : b.times) {
        // Strict on both sides, because the edges are added separately. Cutting keys 0, 1, 1.5, 2,
        // 3 to [1, 2] gives 1, 1.5, 2 with no doubled edge.
        if (k > a && k < e) t.push_back(k);
    }
    // When e is not after a the result is a single key at a, which the end pose relies on.
    if (e > a) t.push_back(e);
    for (float k : t) {
        c.times.push_back(k);
        if (!b.pos.empty()) c.pos.push_back(Sample(b.times, b.pos, k));
        if (!b.rot.empty()) c.rot.push_back(Sample(b.times, b.rot, k));
        if (!b.scale.empty()) c.scale.push_back(Sample(b.times, b.scale, k));
    }
    return c;
}

}  // namespace

// Cuts a working copy of the clip for each start, which must be ascending. Starts 0, 1, 2 with a
// duration of 2.5 give [0, 1], [1, 2] and [2, 2.5]. Neighbouring blocks both key the edge they
// share, so each holds its own starting pose. Events, camera keys, morphs and the sphere are left
// out.
std::vector<std::vector<uint8_t>> CutsceneKeyBlocks(const AnimClip& clip, const std::vector<float>& starts) {
    std::vector<std::vector<uint8_t>> out;
    for (size_t i = 0; i < starts.size(); ++i) {
        const float a = starts[i];
        const float e = i + 1 < starts.size() ? starts[i + 1] : clip.duration;
        AnimClip c = clip;
        c.events.clear();
        c.camera.clear();
        c.morphs.clear();
        c.sphere = false;
        // The maximum covers a last start beyond the clip's duration: the range shrinks to one key
        // holding the last value.
        for (AnimClipBone& b : c.bones) b = CutBone(b, a, std::max(a, e));
        out.push_back(AnimKeyStream(c));
    }
    return out;
}

std::vector<uint8_t> CutsceneEndPoseBlock(const AnimClip& clip) {
    AnimClip c = clip;
    c.events.clear();
    c.camera.clear();
    c.morphs.clear();
    c.sphere = false;
    for (AnimClipBone& b : c.bones) {
        // Taken per bone, as bones may end at different times; each contributes its own last key.
        const float last = b.times.empty() ? 0.0f : b.times.back();
        AnimClipBone k = CutBone(b, last, last);
        // Moved to 0 only after the cut, because sampling needs the clip's own time.
        k.times = {0.0f};
        b = k;
    }
    return AnimKeyStream(c);
}

}  // namespace tools

namespace tools {

// Same layout as CutscenePlayCuePayload, but with the two ADPCM headers copied as given, for audio
// that is really encoded.
std::vector<uint8_t> CutscenePlayCuePayloadWithHeaders(uint32_t samples, uint32_t channels, uint32_t dataBytes,
                                                       const uint8_t headers[2][96], const std::string& subtitle,
                                                       uint32_t subtitleWord) {
    PakWriter w;
    w.U32(samples);
    w.U32(channels);
    w.U32(dataBytes);
    w.Bytes(headers[0], 96);
    w.Bytes(headers[1], 96);
    w.U32(uint32_t(subtitle.size()));
    w.U32(subtitleWord);
    // Written by size, not up to a terminator, so a binary subtitle block held in the string keeps
    // its zero bytes.
    w.Bytes(subtitle.data(), subtitle.size());
    return w.Data();
}

}  // namespace tools

namespace tools {

namespace {

// The spoken line on track 0: one audio-only chunk after chunk 0 with, per language, the
// play-cue (ADPCM header and subtitle block) and the stream data in node-sized pieces.
void AddDemoIntroLine(CutsceneLayout& s) {
    // The piece size is also the stream size stated in the resident header; the two must stay
    // equal.
    constexpr uint32_t kNode = 4096;
    const std::vector<int16_t> pcm =
        soundbank::Chirp(kDemoIntroLineHz0, kDemoIntroLineHz1, kDemoIntroLineSeconds, kDemoIntroLineRate, kDemoIntroLineAmplitude);
    ADDspAdpcmHeader header;
    const std::vector<uint8_t> adpcm = soundbank::EncodeAdpcm(pcm, kDemoIntroLineRate, header);
    uint8_t headers[2][96] = {};
    header.Write(headers[0]);
    s.streamSizes = {kNode};
    s.cues = {{0, 0, kDemoIntroLineTime, "DemoIntroLine", "", ""}};
    // Two timed sub-strings that build the line up as it is spoken (upper case: the demo HUD
    // font has no lower-case glyphs).
    const std::u16string lines[2][2] = {{u"FOLLOW ME", u"FOLLOW ME ACROSS THE COURTYARD"},
                                        {u"VIENS", u"VIENS DANS LA COUR"}};
    // Sub-string times count from the start of the line, not from the cutscene's: 0 to 0.75 s,
    // then 0.75 to 1.5 s.
    constexpr float kHalf = 0.5f * kDemoIntroLineSeconds;
    CutsceneChunkLayout audio;
    audio.start = 0.0f;
    audio.end = 1.0f;
    audio.animated = false;
    for (uint32_t l = 0; l < 2; ++l) {
        // Both language slots are present in each block, with only slot l filled, so a text keeps
        // its language's position.
        std::vector<std::vector<uint8_t>> perLanguage(2);
        perLanguage[l] = soundbank::SubtitleLanguageBlock(
            {{0.0f, kHalf, lines[l][0]}, {kHalf, kDemoIntroLineSeconds, lines[l][1]}});
        const std::vector<uint8_t> block = soundbank::SubtitleBlock(perLanguage);
        CutsceneAudioLayout cue;
        cue.languageMask = 1u << l;
        cue.track = 0;
        cue.cueIndex = 0;
        // Subtitle flags 0 in every language: an in-game line (bit 0 marks a movie's subtitles).
        cue.bytes = CutscenePlayCuePayloadWithHeaders(uint32_t(pcm.size()), 1, uint32_t(adpcm.size()), headers,
                                                      std::string(block.begin(), block.end()), 0);
        audio.audio.push_back(cue);
        // Both languages stream the same sound and differ in mask and subtitles. The last piece is
        // shorter where the data is no multiple of the node: 10000 bytes split into 4096, 4096 and
        // 1808.
        for (size_t at = 0; at < adpcm.size(); at += kNode) {
            CutsceneAudioLayout data;
            data.playCue = false;
            data.languageMask = 1u << l;
            data.track = 0;
            // Each piece is stamped with the cutscene time at which its first byte is heard, in
            // proportion to its position. The piece at byte 4096 of 10000 gets 1.0 + 1.5 * 0.4096
            // = 1.614 s.
            data.time = kDemoIntroLineTime + kDemoIntroLineSeconds * float(at) / float(adpcm.size());
            data.bytes.assign(adpcm.begin() + ptrdiff_t(at), adpcm.begin() + ptrdiff_t(std::min(adpcm.size(), at + kNode)));
            audio.audio.push_back(data);
        }
    }
    // Needs at least one chunk already in the layout, so this runs after the animated chunks are
    // added.
    s.chunks.insert(s.chunks.begin() + 1, audio);
}

}  // namespace

AnimClip DemoIntroCameraClip(float duration, const std::vector<float>& times) {
    // The scene camera swings round the walker's path, always facing its middle from a fixed
    // distance: yaw 0 (the camera's own place, 0, 1, -6, looking along +z) to +28 degrees, over
    // to -28 and back to 0 at the end.
    constexpr float kSwing = 0.48869f, kRadius = 6.5f, kTwoPi = 6.2831853f;
    const AnimVec3 centre{0.0f, 1.0f, 0.5f};
    AnimClip c;
    c.name = "DemoIntroCamera";
    c.duration = duration;
    AnimClipBone b;
    b.name = "Camera";
    b.times = times;
    for (float t : times) {
        // One full sine over the duration, which must not be zero. For 6 s the yaw peaks at 1.5 s
        // and is opposite at 4.5 s.
        const float a = kSwing * std::sin(kTwoPi * t / duration);
        // The camera looks along (sin a, 0, cos a), so stepping back from the centre by the radius
        // along that direction keeps the centre in view. At the 28 degree peak it stands at about
        // (-3.05, 1, -5.24).
        b.pos.push_back({centre.x - kRadius * std::sin(a), centre.y, centre.z - kRadius * std::cos(a)});
        // A rotation by a about the y axis, hence the half angle in the quaternion.
        b.rot.push_back({0.0f, std::sin(0.5f * a), 0.0f, std::cos(0.5f * a)});
    }
    b.tEnc = AnimTransEnc::Float;
    c.bones.push_back(b);
    return c;
}

CutsceneLayout DemoIntroLayout(const AnimClip& walk, const std::string& camera) {
    constexpr float kDuration = 6.0f, kStep = 0.25f, kTwoPi = 6.2831853f;
    AnimClip c = walk;
    c.name = "DemoIntroWalker";
    c.duration = kDuration;
    // Clears the additive and root-motion bits: the forward travel is keyed on a bone below
    // instead.
    c.flags = 0;
    c.events.clear();
    c.camera.clear();
    c.morphs.clear();
    c.sphere = false;
    std::vector<float> times;
    // Gives 25 keys from 0 to 6 s; the small tolerance keeps the last one from being lost to
    // rounding.
    for (float t = 0.0f; t <= kDuration + 1e-4f; t += kStep) times.push_back(t);
    for (size_t i = 0; i < c.bones.size(); ++i) {
        AnimClipBone& b = c.bones[i];
        const AnimVec3 rest = b.pos.empty() ? AnimVec3{} : b.pos[0];
        // Bones are picked by index, so the walk clip must keep the demo skeleton's bone order.
        const bool root = i == 1, legL = i == 10, legR = i == 11;
        if (!root && !legL && !legR) {
            // Held at the walk's first key (every bone keyed: the pose has no holes).
            b.times = {0.0f, kDuration};
            if (!b.pos.empty()) b.pos = {b.pos[0], b.pos[0]};
            if (!b.rot.empty()) b.rot = {b.rot[0], b.rot[0]};
            if (!b.scale.empty()) b.scale = {b.scale[0], b.scale[0]};
            continue;
        }
        const AnimQuat restRot = b.rot.empty() ? AnimQuat{} : b.rot[0];
        b.times = times;
        // The scale keys are copied before the channels are cleared, like the rest position and
        // rotation above, because the loop below refills them from those first values.
        const std::vector<AnimVec3> scale = b.scale;
        const bool hadRot = !b.rot.empty(), hadPos = !b.pos.empty();
        b.scale.clear();
        b.pos.clear();
        b.rot.clear();
        for (float t : times) {
            if (!scale.empty()) b.scale.push_back(scale[0]);
            if (root) {
                // 0.6 m/s along z replaces the walk's own root movement and reaches 3.6 m at 6 s.
                // This bone gets a position channel even if the walk had none.
                b.pos.push_back({rest.x, rest.y, 0.6f * t});
                if (hadRot) b.rot.push_back(restRot);
            } else {
                if (hadPos) b.pos.push_back(rest);
                // The legs swing in opposite phase, one cycle a second. Quarter-second keys fall
                // on the zeros and peaks: at 0.25 s the left is at +0.5 rad and the right at -0.5.
                const float a = (legL ? 0.5f : -0.5f) * std::sin(kTwoPi * t);
                const AnimQuat q{std::sin(0.5f * a), 0.0f, 0.0f, std::cos(0.5f * a)};
                const AnimQuat& r = restRot;  // the swing after the rest rotation
                // The quaternion product q * r. Swapping the factors would tilt the swing axis by
                // the rest rotation; with an identity rest the result is just q.
                b.rot.push_back({q.w * r.x + q.x * r.w + q.y * r.z - q.z * r.y, q.w * r.y - q.x * r.z + q.y * r.w + q.z * r.x,
                                 q.w * r.z + q.x * r.y - q.y * r.x + q.z * r.w, q.w * r.w - q.x * r.x - q.y * r.y - q.z * r.z});
            }
        }
        b.tEnc = AnimTransEnc::Float;
    }
    const AnimClip cam = DemoIntroCameraClip(kDuration, times);
    CutsceneLayout s;
    s.duration = kDuration;
    // The walker refers to the walk clip by its own name, not by the working copy's. Walker first
    // and camera second is the order the blocks and end poses below must follow.
    s.objects = {{"DemoWalker", walk.name, "", "", 0.0f, kDuration}, {camera, cam.name, "", "", 0.0f, kDuration}};
    std::vector<float> starts;
    for (uint32_t k = 0; k < 6; ++k) starts.push_back(float(k));
    const std::vector<std::vector<uint8_t>> blocks = CutsceneKeyBlocks(c, starts);
    const std::vector<std::vector<uint8_t>> camBlocks = CutsceneKeyBlocks(cam, starts);
    for (uint32_t k = 0; k < 6; ++k) {
        CutsceneChunkLayout chunk;
        chunk.start = float(k);
        chunk.end = float(k + 1);
        chunk.blocks = {blocks[k], camBlocks[k]};
        s.chunks.push_back(chunk);
    }
    s.endPoses = {CutsceneEndPoseBlock(c), CutsceneEndPoseBlock(cam)};
    // Comes last, as it inserts its audio chunk second, bringing the table to seven entries. The
    // one-second key chunks after it keep their times.
    AddDemoIntroLine(s);
    return s;
}

PakStreamedEntry DemoIntroLineCue() {
    PakStreamedEntry e;
    // Must equal the cue name in AddDemoIntroLine, since the cutscene stores only the name's CRC.
    e.name = "DemoIntroLine";
    e.bodyVersion = 6;
    soundbank::Cue cue;
    // Must equal the name DemoIntroLineSound gives its entry; the weights run parallel to this
    // list.
    cue.sounds = {"DemoIntroLineVoice"};
    cue.weights = {1.0f};
    e.body = soundbank::CueBody(cue);
    return e;
}

PakStreamedEntry DemoIntroLineSound() {
    soundbank::Sound s;
    s.category = "Voice";
    PakStreamedEntry e;
    e.name = "DemoIntroLineVoice";
    e.body = soundbank::SoundBody(s);
    return e;
}

}  // namespace tools
