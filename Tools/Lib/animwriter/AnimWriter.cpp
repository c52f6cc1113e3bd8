// Animation data writers: key streams, key-frame animation bodies and streamed data, cues,
// trees and graphs.
#include "Tools/Lib/animwriter/AnimWriter.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>

#include "Engine/Loading/CMChunkTypes.h"
#include "Tools/Lib/PakFixtures/PakFixtures.h"
#include "Tools/Lib/TexResFixtures/TexResFixtures.h"
#include "Tools/Lib/ModelWriter/ModelWriter.h"

namespace tools {

namespace {

// Rounds to the nearest step (halves away from zero) and clamps symmetrically, so -32768 does not
// occur. At scale 32767, 0.5 becomes 16383.5 and is stored as 16384. A value beyond the range
// saturates instead of wrapping.
int16_t Q16(float v, float scale) {
    const float s = std::round(v * scale);
    return int16_t(std::clamp(s, -32767.0f, 32767.0f));
}

int8_t Q8(float v, float scale) {
    const float s = std::round(v * scale);
    return int8_t(std::clamp(s, -127.0f, 127.0f));
}

// Stores a weight in hundredths with an offset of 100, so 0 becomes 100, 1 becomes 200 and -1
// becomes 0. The clamp stops at 254, which limits weights to 1.54; the byte 255 is not produced
// here.
uint8_t MorphByte(float w) {
    const float b = std::round(w * 100.0f) + 100.0f;
    return uint8_t(std::clamp(b, 0.0f, 254.0f));
}

// Shifts the bytes out low end first, so the data is little-endian whatever the host's byte order.
void PutU32(std::vector<uint8_t>& v, uint32_t x) {
    for (int i = 0; i < 4; ++i) v.push_back(uint8_t(x >> (8 * i)));
}

void PutF32(std::vector<uint8_t>& v, float f) {
    uint32_t x;
    std::memcpy(&x, &f, 4);
    PutU32(v, x);
}

}  // namespace

uint16_t AnimWordFromCode(uint8_t code) {
    switch (code & 3) {
        case 1: return uint16_t(((code >> 2) & 0x1F) << 4);
        case 2: return uint16_t(((code >> 2) & 0x7) << 9);
        case 3: return uint16_t(((code >> 2) & 0xF) | (((code >> 6) & 1) << 13));
        default: return 0;
    }
}

// The inverse of AnimWordFromCode. A short code can describe one group, so a word with none or
// several of them gives 0, which tells Bone to write the word in full. Example: 0xE00 has just the
// rotation bits, so the code is 2 | 7 << 2 = 30, and expanding 30 gives 0xE00 again.
uint8_t AnimCodeFromWord(uint16_t word) {
    const bool t = (word & 0x200F) != 0, s = (word & 0x1F0) != 0, r = (word & 0xE00) != 0;
    if (t + s + r != 1) return 0;
    if (s) return uint8_t(1 | ((word >> 4) & 0x1F) << 2);
    if (r) return uint8_t(2 | ((word >> 9) & 0x7) << 2);
    return uint8_t(3 | (word & 0xF) << 2 | ((word >> 13) & 1) << 6);
}

// Pads relative to the start of the whole stream, not of the block. Both agree for alignments up
// to 4 because BeginBlock starts blocks on a multiple of 4.
void KeyStreamWriter::Pad(size_t align) {
    while (mBytes.size() % align) mBytes.push_back(0);
}

void KeyStreamWriter::F(float v) { PutF32(mBytes, v); }

void KeyStreamWriter::U16(uint16_t v) {
    mBytes.push_back(uint8_t(v));
    mBytes.push_back(uint8_t(v >> 8));
}

// Starts a 12-byte block header: time at 0, bone count at 4, flags at 6, morph count at 7 and a
// zero word at 8. The calls that follow must keep the order sphere, camera, bones, morphs,
// EndBlock. The morph count is taken on trust from the caller, whereas the bones are counted as
// they are written.
void KeyStreamWriter::BeginBlock(float time, uint8_t flags, uint8_t morphCount) {
    Pad(4);
    mBlockAt = mBytes.size();
    mBones = 0;
    mBonesPadded = false;
    F(time);
    // A placeholder for the bone count, which is not known yet; EndBlock overwrites it through
    // mBlockAt.
    U16(0);
    mBytes.push_back(flags);
    mBytes.push_back(morphCount);
    PutU32(mBytes, 0);
}

void KeyStreamWriter::Sphere(const float now[4], const float next[4], float nextTime) {
    for (int i = 0; i < 4; ++i) F(now[i]);
    for (int i = 0; i < 4; ++i) F(next[i]);
    F(nextTime);
}

// Writes one vector for each set bit among the low seven, lowest bit first. The values are
// consumed in sequence rather than indexed by bit: mask 0xB has bits 0, 1 and 3, which take
// values[0], values[1] and values[2]. If the list runs out, a default vector fills the place, so
// the size still matches the mask.
void KeyStreamWriter::Camera(uint32_t mask, const std::vector<AnimVec3>& values) {
    PutU32(mBytes, mask);
    size_t v = 0;
    for (int bit = 0; bit < 7; ++bit) {
        if (!(mask & (1u << bit))) continue;
        const AnimVec3 c = v < values.size() ? values[v] : AnimVec3{};
        ++v;
        F(c.x);
        F(c.y);
        F(c.z);
    }
}

// Writes the code and bone bytes, then the fields that the channel word announces, in a fixed
// order. With a non-zero code the word is rebuilt from that code and r.word is ignored, so that
// the fields written are the ones a reader can derive from the code alone.
void KeyStreamWriter::Bone(const AnimKeyRecord& r) {
    ++mBones;
    mBytes.push_back(r.code);
    mBytes.push_back(r.bone);
    uint16_t word = r.word;
    if (r.code == 0) {
        // The padding matters when the preceding record ended on an odd byte, for example after
        // 8-bit translations or a lone key-distance byte.
        Pad(2);
        U16(word);
    } else {
        word = AnimWordFromCode(r.code);
    }
    // Picks the storage of a vector: three unaligned bytes, three 16-bit values on a 2-byte
    // boundary, or three floats on a 4-byte boundary. The 8-bit form wins over the 16-bit one and
    // ignores `scale`, using its own factor of 510.
    auto vec = [&](const AnimVec3& v, bool s16, float scale, bool s8) {
        if (s8) {
            for (float c : {v.x, v.y, v.z}) mBytes.push_back(uint8_t(Q8(c, 510.0f)));
        } else if (s16) {
            Pad(2);
            for (float c : {v.x, v.y, v.z}) U16(uint16_t(Q16(c, scale)));
        } else {
            Pad(4);
            for (float c : {v.x, v.y, v.z}) F(c);
        }
    };
    // Scale, translation, rotation.
    if ((word & kAnimS_Now) && !(word & kAnimS_Unit)) vec(r.sNow, word & kAnimS_S16, 16383.0f, false);
    // With the factor 16383, 16-bit scales reach just over 2: 1.02 is stored as 16711 and 2.0 as
    // 32766. The unit flag suppresses the current scale only, so the next scale is written here
    // even when the flag is set.
    if (word & kAnimS_Next) vec(r.sNext, word & kAnimS_S16, 16383.0f, false);
    if (word & kAnimS_K) mBytes.push_back(r.sK);
    // When both translation size bits are set, the 8-bit one takes precedence.
    const bool t8 = word & kAnimT_S8, t16 = (word & kAnimT_S16) && !t8;
    // 16-bit translations cover -10 to 10, in steps of about 0.0003; 0.12 is stored as 393. Larger
    // values saturate in Q16.
    if (word & kAnimT_Now) vec(r.tNow, t16, 32767.0f / 10.0f, t8);
    if (word & kAnimT_Next) vec(r.tNext, t16, 32767.0f / 10.0f, t8);
    if (word & kAnimT_K) mBytes.push_back(r.tK);
    // Rotations have a single encoding, four 16-bit components in the order x, y, z, w. Components
    // of a unit quaternion lie within -1..1, so the full 16-bit range is used without clamping.
    auto quat = [&](const AnimQuat& q) {
        Pad(2);
        for (float c : {q.x, q.y, q.z, q.w}) U16(uint16_t(Q16(c, 32767.0f)));
    };
    if (word & kAnimR_Now) quat(r.rNow);
    if (word & kAnimR_Next) quat(r.rNext);
    if (word & kAnimR_K) mBytes.push_back(r.rK);
}

// The first morph record of a block closes the bone section by padding it to 4 bytes. Records are
// four bytes long, so the later ones stay aligned and need no padding. A bone written after a
// morph would land inside the morph section.
void KeyStreamWriter::Morph(uint8_t index, uint8_t k, uint8_t now, uint8_t next) {
    if (!mBonesPadded) {
        Pad(4);
        mBonesPadded = true;
    }
    for (uint8_t b : {index, k, now, next}) mBytes.push_back(b);
}

// Pads the bone section if no morph has done so, then patches the real bone count into the header
// as two little-endian bytes. Skipping this call would leave the count at zero.
void KeyStreamWriter::EndBlock() {
    if (!mBonesPadded) Pad(4);
    mBonesPadded = false;
    mBytes[mBlockAt + 4] = uint8_t(mBones);
    mBytes[mBlockAt + 5] = uint8_t(mBones >> 8);
}

// Closes the stream with a header whose time lies far beyond any clip. It holds no records, so its
// bone count of zero is already right and EndBlock is not needed.
void KeyStreamWriter::End() {
    BeginBlock(1e30f, 0, 255);
}

// Turns per-bone key lists into blocks ordered by time. A block holds the records of the channels
// that have a key at its time, and a record carries the value to move towards next, so a reader
// going forward need not look ahead. clip.period must not be zero, since key distances are divided
// by it.
std::vector<uint8_t> AnimKeyStream(const AnimClip& clip) {
    // The set sorts the times and merges equal ones, and the inserted 0 guarantees an opening
    // block even for a clip without channels. Equality is exact: two times that differ in the last
    // bit give two blocks. Keys at 0, 0.5, 1, 1.5 and at 0, 0.75, 1.5 merge into five blocks.
    std::set<float> times;
    times.insert(0.0f);
    for (const AnimClipBone& b : clip.bones) times.insert(b.times.begin(), b.times.end());
    for (const AnimClipMorph& m : clip.morphs) times.insert(m.times.begin(), m.times.end());
    for (const AnimClipCameraKey& c : clip.camera) times.insert(c.time);
    // The distance between two keys in whole periods. With a period of 0.05, a gap of 0.25 gives
    // 5. The result must fit a byte, so gaps above 255 periods are stored as 255.
    auto frames = [&](float a, float b) {
        const float k = std::round((b - a) / clip.period);
        return uint8_t(std::clamp(k, 0.0f, 255.0f));
    };
    KeyStreamWriter w;
    bool first = true;
    for (float t : times) {
        std::vector<AnimKeyRecord> records;
        for (size_t bi = 0; bi < clip.bones.size(); ++bi) {
            const AnimClipBone& b = clip.bones[bi];
            const auto it = std::find(b.times.begin(), b.times.end(), t);
            if (it == b.times.end()) continue;
            const size_t j = size_t(it - b.times.begin());
            const bool last = j + 1 >= b.times.size();
            // The last of several keys gets no record, because the record before it already
            // carried its value as the next one. Five keys therefore give four records. The block
            // at the last time is still written, possibly with no bones at all.
            if (j > 0 && last) continue;
            AnimKeyRecord r;
            // The position in clip.bones, which is also the order of the bone table in
            // AnimStreamedChunk. Both must keep the same order, and a byte can tell apart 256
            // bones at most.
            r.bone = uint8_t(bi);
            // A lone key has no next key; its distance of 1 means that no distance byte is
            // requested below.
            const uint8_t k = last ? 1 : frames(t, b.times[j + 1]);
            if (!b.pos.empty()) {
                // Only the first key stores a current value. For later ones it equals the next
                // value of the preceding record, so repeating it would waste space. pos must have
                // as many entries as times, as it is indexed by key number.
                if (j == 0) {
                    r.word |= kAnimT_Now;
                    r.tNow = b.pos[0];
                }
                if (!last) {
                    r.word |= kAnimT_Next;
                    r.tNext = b.pos[j + 1];
                    // A distance of one period is left out of the stream. r.tK is set regardless,
                    // but Bone writes it only if the flag is present.
                    if (k != 1) r.word |= kAnimT_K;
                    r.tK = k;
                }
                // The size bits go into each record of the track, not just the first, because Bone
                // chooses the encoding from the record's own word.
                if (b.tEnc == AnimTransEnc::S16) r.word |= kAnimT_S16;
                if (b.tEnc == AnimTransEnc::S8) r.word |= kAnimT_S8;
            }
            if (!b.scale.empty()) {
                if (j == 0) {
                    r.word |= kAnimS_Now;
                    r.sNow = b.scale[0];
                    // Makes Bone leave out the first scale vector, so scale[0] must really be 1 on
                    // the three axes; another value would be lost.
                    if (b.unitScaleFirst) r.word |= kAnimS_Unit;
                }
                if (!last) {
                    r.word |= kAnimS_Next;
                    r.sNext = b.scale[j + 1];
                    if (k != 1) r.word |= kAnimS_K;
                    r.sK = k;
                }
                if (b.sEnc == AnimScaleEnc::S16) r.word |= kAnimS_S16;
            }
            if (!b.rot.empty()) {
                if (j == 0) {
                    r.word |= kAnimR_Now;
                    r.rNow = b.rot[0];
                }
                if (!last) {
                    r.word |= kAnimR_Next;
                    r.rNext = b.rot[j + 1];
                    if (k != 1) r.word |= kAnimR_K;
                    r.rK = k;
                }
            }
            // A record with a single channel group gets a short code. The walker's bones have both
            // translation and rotation tracks, so their records get code 0 and the full word,
            // while the rotation-only arm of DemoWave fits the one-byte form.
            r.code = AnimCodeFromWord(r.word);
            records.push_back(r);
        }
        struct MorphKey {
            uint8_t index, k, now, next;
        };
        std::vector<MorphKey> morphs;
        for (size_t mi = 0; mi < clip.morphs.size(); ++mi) {
            const AnimClipMorph& m = clip.morphs[mi];
            const auto it = std::find(m.times.begin(), m.times.end(), t);
            if (it == m.times.end()) continue;
            const size_t j = size_t(it - m.times.begin());
            if (j + 1 >= m.times.size()) {
                // A morph with one key is written as a constant: the same weight twice, at
                // distance 0. The last of several keys is skipped as for bones, its weight being
                // the next value of the record before.
                if (j == 0) morphs.push_back({uint8_t(mi), 0, MorphByte(m.weights[0]), MorphByte(m.weights[0])});
                continue;
            }
            // Unlike bone records, these carry both weights every time. For the smile going from 0
            // to 1 the bytes are 100 and 200.
            morphs.push_back({uint8_t(mi), frames(t, m.times[j + 1]), MorphByte(m.weights[j]), MorphByte(m.weights[j + 1])});
        }
        const AnimClipCameraKey* cam = nullptr;
        for (const AnimClipCameraKey& c : clip.camera) {
            // Matches by exact time. If several camera keys share one, the last in the list wins,
            // since a block has room for a single camera part.
            if (c.time == t) cam = &c;
        }
        uint8_t flags = 0;
        if (first && clip.sphere) flags |= 1;
        if (cam) flags |= 2;
        w.BeginBlock(t, flags, uint8_t(morphs.size()));
        if (flags & 1) {
            const float s0[4] = {0, 1, 0, 1.2f}, s1[4] = {0, 1, 0.2f, 1.3f};
            w.Sphere(s0, s1, clip.duration);
        }
        if (cam) {
            std::vector<AnimVec3> v;
            // Packs a channel as its start value, its end value and the end time, and Camera
            // writes the three floats as one vector. The first channel of DemoCamSwing's opening
            // key becomes 0.8, 1.1, 1.0. A missing end value is taken as 0.
            for (size_t i = 0; i < cam->now.size(); ++i) v.push_back({cam->now[i], i < cam->end.size() ? cam->end[i] : 0, cam->endTime});
            w.Camera(cam->mask, v);
        }
        for (const AnimKeyRecord& r : records) w.Bone(r);
        for (const MorphKey& m : morphs) w.Morph(m.index, m.k, m.now, m.next);
        w.EndBlock();
        first = false;
    }
    w.End();
    return w.Bytes();
}

// Builds a fixed header of 21 words, or 84 bytes. The position of a value is its meaning, so the
// zero words have to stay in place: removing one would shift the counts at the end. The bone and
// morph counts must match the tables that AnimStreamedChunk writes for the same clip.
std::vector<uint8_t> AnimHeaderBytes(const AnimClip& clip, uint16_t keyBuffers) {
    std::vector<uint8_t> h;
    PutU32(h, 0);
    PutF32(h, clip.duration);
    PutF32(h, clip.period);
    PutU32(h, 0);
    PutU32(h, 0);
    PutU32(h, clip.flags);
    PutU32(h, clip.moveBone);
    for (float f : {clip.finalPos.x, clip.finalPos.y, clip.finalPos.z}) PutF32(h, f);
    for (float f : {clip.finalRot.x, clip.finalRot.y, clip.finalRot.z, clip.finalRot.w}) PutF32(h, f);
    for (int i = 0; i < 3; ++i) PutU32(h, 0);
    PutU32(h, keyBuffers);
    PutU32(h, 0);
    PutU32(h, uint32_t(clip.bones.size()));
    PutU32(h, uint32_t(clip.morphs.size()));
    return h;
}

// The part of a clip kept in the library entry: the header and one zero word. The keys and name
// tables travel separately in AnimStreamedChunk, so both must be built from the same clip.
std::vector<uint8_t> AnimBody(const AnimClip& clip) {
    PakWriter w;
    const std::vector<uint8_t> h = AnimHeaderBytes(clip);
    w.Chunk(kSubAnim_Header, 1, h.data(), h.size());
    w.Begin(kSubAnim_BufferWords, 1);
    w.U32(0);
    w.End();
    return w.Data();
}

// Nests the tables and the key stream inside one outer chunk. Empty event, morph and bone tables
// are left out altogether, while the key data and the frame information are written even for a
// clip without bones.
std::vector<uint8_t> AnimStreamedChunk(const AnimClip& clip) {
    PakWriter w;
    w.Begin(6, 1);
    w.Begin(5000);
    w.U32(0);
    w.End();
    if (!clip.events.empty()) {
        w.Begin(kSubAnim_Events, 1);
        w.Begin(kSubAnim_EventTable, 2);
        for (const AnimClipEvent& e : clip.events) {
            w.F32(e.time);
            // An explicit id takes the place of the name's CRC; an id of 0 means that the name is
            // used.
            w.U32(e.id != 0 ? e.id : PakCrc(e.name));
            w.U32(e.flags);
        }
        w.End();
        // One parameter block chunk per event, in table order (empty for an event without one).
        const bool anyBlock = std::any_of(clip.events.begin(), clip.events.end(),
                                          [](const AnimClipEvent& e) { return !e.params.empty(); });
        // If no event has parameters the loop runs over an empty list and writes no blocks. As
        // soon as one event has some, the others get empty blocks too, which keeps the n-th block
        // paired with the n-th event.
        for (const AnimClipEvent& e : anyBlock ? clip.events : std::vector<AnimClipEvent>{}) {
            w.Begin(kSubChunk_ParamBlock, 1);
            if (!e.params.empty()) {
                w.U32(0xFFFFFFFFu);  // unshared
                // The stored size is 12 plus the parameters, four less than the bytes written in
                // this chunk. Seven parameters give 12 + 28 = 40, while the chunk holds 44 bytes.
                w.U32(uint32_t(12 + 4 * e.params.size()));
                w.U32(0);
                w.U32(0);
                for (uint32_t v : e.params) w.U32(v);
            }
            w.End();
        }
        w.End();
    }
    if (!clip.morphs.empty()) {
        w.Begin(kSubAnim_MorphTable, 1);
        for (const AnimClipMorph& m : clip.morphs) {
            // The order of this table gives meaning to the index byte in the morph records, so it
            // must follow clip.morphs.
            w.U32(PakCrc(m.name));
            w.U32(0);
        }
        w.End();
    }
    if (!clip.bones.empty()) {
        w.Begin(kSubAnim_BoneTable, 1);
        for (const AnimClipBone& b : clip.bones) {
            w.U32(b.nameCRC != 0 ? b.nameCRC : PakCrc(b.name));
            w.U32(0);
        }
        w.End();
    }
    const std::vector<uint8_t> keys = AnimKeyStream(clip);
    w.Chunk(kSubAnim_KeyData, 1, keys.data(), keys.size());
    // Adding 0.5 before the cast rounds to the nearest frame, so a quotient such as 19.9999 does
    // not lose one.
    const uint32_t frames = uint32_t(clip.duration / clip.period + 0.5f);
    w.Begin(kSubAnim_KFInfo, 1);
    // Reserves 24 zero bytes per bone and frame, counting both the first and the last frame. One
    // second at a period of 0.05 has 20 steps and so 21 frames, which for 12 bones makes 24 * 21 *
    // 12 = 6048 bytes.
    w.Zeros(size_t(24) * (frames + 1) * clip.bones.size());
    w.End();
    w.End();
    return w.Data();
}

// A count followed by 16 bytes per entry. Animations are referred to by the CRC of their name, so
// the name must match the clip's exactly.
std::vector<uint8_t> AnimCueBody(const std::vector<AnimCueEntry>& entries) {
    std::vector<uint8_t> b;
    PutU32(b, uint32_t(entries.size()));
    for (const AnimCueEntry& e : entries) {
        PutU32(b, PakCrc(e.anim));
        PutU32(b, e.kind);
        PutF32(b, e.weight);
        PutU32(b, e.flags);
    }
    return b;
}

// Writes the counts with the id maps, then the leaves, blenders and links. Ids appear in the maps
// alone; the other chunks refer to entries by their position, so reordering leaves or blenders
// means updating parents and links as well.
std::vector<uint8_t> AnimTreeBody(const AnimTreeDef& t) {
    PakWriter w;
    w.Begin(kSubAnimTree_Counts, 1);
    w.U32(uint32_t(t.leaves.size()));
    w.U32(uint32_t(t.blenders.size()));
    w.U32(uint32_t(t.links.size()));
    auto idMap = [&](std::vector<std::pair<uint32_t, uint32_t>> map) {
        // Pairs are ordered by id unless the definition asks for its own order. The stable sort
        // keeps entries with equal ids in definition order, which makes the output repeatable.
        if (!t.unsortedIds) std::stable_sort(map.begin(), map.end(), [](auto& a, auto& b) { return a.first < b.first; });
        for (const auto& e : map) w.U32(e.first), w.U32(e.second);
    };
    std::vector<std::pair<uint32_t, uint32_t>> cueIds, blenderIds;
    for (size_t i = 0; i < t.leaves.size(); ++i) cueIds.emplace_back(t.leaves[i].id, uint32_t(i));
    for (size_t i = 0; i < t.blenders.size(); ++i) blenderIds.emplace_back(t.blenders[i].id, uint32_t(i));
    idMap(cueIds);
    idMap(blenderIds);
    w.End();
    w.Begin(kSubAnimTree_Leaves, 1);
    for (const AnimTreeLeaf& l : t.leaves) {
        w.U32(l.parent);
        w.U32(l.position);
        // A leaf without a cue gets a marker of all one bits instead of a CRC. The head-tracking
        // and tail leaves of the look tree use this.
        w.U32(l.cue.empty() ? 0xFFFFFFFFu : PakCrc(l.cue));
        w.U32(l.flags);
    }
    w.End();
    w.Begin(kSubAnimTree_Blenders, 1);
    for (const AnimTreeBlender& b : t.blenders) {
        w.U32(0);
        // A blender's children are a run of childCount links beginning at firstLink, so the links
        // of one blender must be adjacent in t.links.
        w.U32(b.childCount);
        w.U32(b.firstLink);
        w.U32(b.flags);
        w.F32(b.weight);
    }
    w.End();
    w.Begin(kSubAnimTree_Links, 1);
    for (const AnimTreeLink& k : t.links) {
        w.U32(k.index);
        w.U32(k.kind);
    }
    w.End();
    return w.Data();
}

// Each key is followed by the fixed words 0, 1 and 2, making 16 bytes per entry after the count.
std::vector<uint8_t> AnimGraphBody(const std::vector<uint32_t>& keys) {
    std::vector<uint8_t> b;
    PutU32(b, uint32_t(keys.size()));
    for (uint32_t k : keys) {
        PutU32(b, k);
        for (int i = 0; i < 3; ++i) PutU32(b, i);
    }
    return b;
}

}  // namespace tools

// ---------------------------------------------------------------------------------------------
// The demo's animation package.

namespace tools {

namespace {

constexpr uint32_t kDemoHierarchyLib = 5, kDemoAnimLib = 6, kDemoGeometryLib = 7, kDemoCueLib = 52,
                   kDemoTreeLib = 53, kDemoGraphLib = 55;
// The discardable offset word of a library's only entry (library, count and entry headers, then
// the resource header's fourth word).
constexpr size_t kDemoFirstEntryOffsetWord = 12 + 16 + 12 + 12 + 12;

// Uses the half angle, as quaternions require, and returns x, y, z, w. The axis must have unit
// length or the result will not be a unit quaternion. An angle of 0.35 about y gives roughly (0,
// 0.174, 0, 0.985).
AnimQuat AxisAngle(float ax, float ay, float az, float angle) {
    const float s = std::sin(angle * 0.5f);
    return {ax * s, ay * s, az * s, std::cos(angle * 0.5f)};
}

// Parents of the walker's bones (parents first).
const int32_t kWalkerParents[12] = {-1, 0, 1, 2, 3, 4, 3, 6, 3, 8, 1, 1};
// Rest offsets from the parent (metres).
// The root stands at hip height so that the hips, which carry the root motion, rest at its origin.
const float kWalkerOffsets[12][3] = {{0, 0.95f, 0},   {0, 0, 0},  {0, 0.15f, 0},  {0, 0.25f, 0},
                                     {0, 0.25f, 0},  {0, 0.12f, 0},  {0.2f, 0.2f, 0}, {0.55f, 0, 0},
                                     {-0.2f, 0.2f, 0}, {-0.55f, 0, 0}, {0.1f, -0.1f, 0}, {-0.1f, -0.1f, 0}};

// Fills a track with the rest pose at each key, so that DemoAnimClips need only overwrite what
// moves. pos and rot get as many entries as times, which AnimKeyStream relies on, and scale stays
// empty, so no scale channel is written.
AnimClipBone RestBone(uint32_t i, std::vector<float> times) {
    AnimClipBone b;
    b.name = DemoWalkerBoneNames()[i];
    b.times = std::move(times);
    // Counts b.times because `times` has been moved from.
    for (size_t k = 0; k < b.times.size(); ++k) {
        b.pos.push_back({kWalkerOffsets[i][0], kWalkerOffsets[i][1], kWalkerOffsets[i][2]});
        b.rot.push_back({});
    }
    return b;
}

ModelHierarchy WalkerSkeleton() {
    ModelHierarchy h;
    for (uint32_t i = 0; i < 12; ++i) {
        ModelBone b;
        b.name = DemoWalkerBoneNames()[i];
        b.parent = kWalkerParents[i];
        b.local = ModelMatrix::Translation(kWalkerOffsets[i][0], kWalkerOffsets[i][1], kWalkerOffsets[i][2]);
        h.bones.push_back(b);
    }
    return h;
}

}  // namespace

ModelHierarchy DemoWalkerSkeleton() { return WalkerSkeleton(); }

ModelConstraintGroup ConeConstraintGroup(uint32_t nameCRC, std::initializer_list<uint32_t> bones, float cone,
                                         float twist) {
    ModelConstraintGroup g;
    g.nameCRC = nameCRC;
    for (uint32_t bone : bones) {
        ModelConstraint c;
        c.word = bone;
        c.flags = 4;
        c.values[0] = cone;
        c.values[1] = cone;
        c.values[2] = twist;
        g.constraints.push_back(c);
    }
    return g;
}

// Appends a chain of bones behind the existing ones. The parent indices come from
// kDemoWalkerTail0, so h must hold exactly that many bones on entry; otherwise the links would
// hang on the wrong parents.
void AddDemoWalkerTail(ModelHierarchy& h) {
    const float s = 0.184f, c = 0.983f;  // the tail's slope: sin and cos
    for (uint32_t i = 0; i < kDemoWalkerTailBones; ++i) {
        ModelBone b;
        b.name = "Tail" + std::to_string(i);
        b.parent = i ? int32_t(kDemoWalkerTail0 + i - 1) : 1;  // Hips
        if (i) {
            b.local = ModelMatrix::Translation(kDemoWalkerTailLink, 0, 0);
        } else {
            // Rows are the bone's axes and the last row is its origin, 0.05 above and 0.14 behind
            // the hips. The first row points the local x axis backwards and slightly down, and
            // since later links are offset along x, the whole chain continues in that direction.
            const float back[16] = {0, -s, -c, 0, 1, 0, 0, 0, 0, -c, s, 0, 0, 0.05f, -0.14f, 1};
            std::memcpy(b.local.m, back, sizeof(back));
        }
        h.bones.push_back(b);
    }
}

ModelHierarchy DemoWalkerLookSkeleton() {
    ModelHierarchy h = WalkerSkeleton();
    // The constraint names bones by index. The tail is appended after the twelve walker bones, so
    // these indices remain valid.
    h.groups.push_back(ConeConstraintGroup(PakCrc("Look"), {4u, 5u}, 1.6f, 0.6f));  // Neck, Head
    AddDemoWalkerTail(h);
    return h;
}

// Appends one box as a primitive of its own with 24 vertices, four per face because the normals
// differ between faces, and 34 strip indices. Without a joint the positions stay in the bone's
// space and a vertex takes 16 bytes; with one they are moved to model space and bone indices and
// weights bring it to 24. The strides must agree with these sizes.
void AddDemoWalkerBox(ModelLOD& l, uint32_t bone, const float lo[3], const float hi[3], uint32_t material,
                      const DemoBoxJoint* joint) {
    auto put = [&l](const void* p, size_t n) {
        const uint8_t* b = static_cast<const uint8_t*>(p);
        l.vertices.insert(l.vertices.end(), b, b + n);
    };
    ModelPrimitive p;
    p.material = material;
    // Both offsets are byte positions and have to be taken before anything is appended for this
    // box.
    p.vertexOffset = uint32_t(l.vertices.size());
    p.indexOffset = uint32_t(l.indices.size());
    p.vertexArray = joint != nullptr ? kDemoJointVertexStride : kDemoWalkerVertexStride;
    p.format = kDemoWalkerVertexFormat | (joint != nullptr ? kDemoJointVertexFormat : 0);
    p.vertexCount = 24;
    p.skinned = 1;
    // Vertices address bones through this short list, so index 0 is the box's own bone and index
    // 1, if present, the joint's other bone.
    p.palette = {bone};
    if (joint != nullptr) p.palette.push_back(joint->other);
    // Each face: the axis it faces along (a, sign s) and two axes across it (u, v) with
    // u x v along the face's normal, so that its corners (u-, v-), (u+, v-), (u+, v+), (u-, v+)
    // run counter-clockwise seen from outside. Each corner's normal leans from the face's out
    // towards the corner (the edges read as rounded, the light runs across each face).
    constexpr float kLean = 0.45f;
    for (uint32_t face = 0; face < 6; ++face) {
        // Even faces lie on the high side and odd ones on the low side. Exchanging u and v for the
        // low side turns the winding round: face 0 uses y and z, whose cross product is +x, and
        // face 1 uses z and y, giving -x.
        const uint32_t a = face / 2, u0 = (a + 1) % 3, v0 = (a + 2) % 3;
        const bool plus = face % 2 == 0;
        const uint32_t u = plus ? u0 : v0, v = plus ? v0 : u0;
        for (uint32_t corner = 0; corner < 4; ++corner) {
            const bool uHi = corner == 1 || corner == 2, vHi = corner >= 2;
            float pos[3], n[3];
            pos[a] = plus ? hi[a] : lo[a];
            pos[u] = uHi ? hi[u] : lo[u];
            pos[v] = vHi ? hi[v] : lo[v];
            n[a] = plus ? 1.0f : -1.0f;
            n[u] = uHi ? kLean : -kLean;
            n[v] = vHi ? kLean : -kLean;
            const float len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
            int8_t normal[4] = {0, 0, 0, 0};
            // The lean makes the length sqrt(1 + 2 * 0.45 * 0.45), about 1.185, so the stored
            // components are 107 along the face's axis and 48 across it. The fourth byte stays 0.
            for (uint32_t k = 0; k < 3; ++k) normal[k] = int8_t(std::lround(127.0f * n[k] / len));
            if (joint == nullptr) {
                put(pos, 12);
                put(normal, 4);
                continue;
            }
            // Model space (row vectors: p × bind), the normal turned alike.
            const float* m = joint->bind.m;
            float world[3], turned[3];
            for (uint32_t k = 0; k < 3; ++k) {
                world[k] = pos[0] * m[k] + pos[1] * m[4 + k] + pos[2] * m[8 + k] + m[12 + k];
                turned[k] = n[0] * m[k] + n[1] * m[4 + k] + n[2] * m[8 + k];
            }
            // The normal was turned before being normalised, so its length is divided out here. It
            // takes no translation, being a direction.
            const float tl = std::sqrt(turned[0] * turned[0] + turned[1] * turned[1] + turned[2] * turned[2]);
            for (uint32_t k = 0; k < 3; ++k) normal[k] = int8_t(std::lround(127.0f * turned[k] / tl));
            // Comparing floats for equality works because the corner was copied unchanged from lo
            // or hi.
            const bool atJoint = joint->highEnd ? pos[joint->axis] == hi[joint->axis] : pos[joint->axis] == lo[joint->axis];
            const uint8_t shared = uint8_t(std::lround(255.0f * std::clamp(joint->share, 0.0f, 1.0f)));
            const uint8_t indices[4] = {0, 1, 0, 0};
            // The two weights add up to 255 by construction, whatever the rounding. A share of 0.5
            // gives 128 for the other bone and 127 for this one; corners away from the joint
            // follow this bone entirely.
            const uint8_t weights[4] = {uint8_t(atJoint ? 255 - shared : 255), uint8_t(atJoint ? shared : 0), 0, 0};
            put(world, 12);
            put(normal, 4);
            put(indices, 4);
            put(weights, 4);
        }
        // One strip over the faces: each face 1, 2, 0, 3 (two triangles wound alike), joined to
        // the one before by repeating the last index of one and the first of the next.
        const uint16_t b = uint16_t(4 * face);
        // Two repeated indices join the faces through triangles without area: the first two faces
        // give 1, 2, 0, 3, 3, 5, 5, 6, 4, 7. Two extra indices also keep each face starting at an
        // even place in the strip, which preserves its winding.
        if (face > 0) {
            for (uint16_t i : {uint16_t(b - 1), uint16_t(b + 1)}) {
                l.indices.push_back(uint8_t(i));
                l.indices.push_back(uint8_t(i >> 8));
            }
        }
        for (uint16_t i : {1, 2, 0, 3}) {
            const uint16_t k = uint16_t(b + i);
            l.indices.push_back(uint8_t(k));
            l.indices.push_back(uint8_t(k >> 8));
        }
    }
    p.indexCount = uint32_t((l.indices.size() - p.indexOffset) / 2);
    l.prims.push_back(p);
    // A running total of primitives, so it has to be set after the new one is added.
    l.groups[0] = uint32_t(l.prims.size());
}

ModelGeometry DemoWalkerGeometry() {
    // Segment of each bone (from its origin, metres) and the box's half thickness.
    const float kSegments[12][4] = {
        {0, 0, 0, 0.0f},        {0, 0.15f, 0, 0.13f},  {0, 0.25f, 0, 0.12f}, {0, 0.25f, 0, 0.14f},
        {0, 0.12f, 0, 0.05f},   {0, 0.22f, 0, 0.10f},  {0.55f, 0, 0, 0.05f}, {0.12f, 0, 0, 0.05f},
        {-0.55f, 0, 0, 0.05f},  {-0.12f, 0, 0, 0.05f}, {0, -0.85f, 0, 0.07f}, {0, -0.85f, 0, 0.07f}};
    ModelGeometry g;
    g.sphere[0] = 0.0f, g.sphere[1] = 0.9f, g.sphere[2] = 0.0f, g.sphere[3] = 1.3f;
    // A blue shaded by the scene's lights that writes depth (the near limbs hide the far ones).
    ModelMaterial material;
    material.name = "DemoWalkerMaterial";
    material.flags = 0x800;
    material.colour = 0x3C64C8FFu;
    material.shaded = true;
    g.materials.push_back(material);
    ModelLOD l;
    for (uint32_t bone = 0; bone < 12; ++bone) {
        const float* s = kSegments[bone];
        // The root has no thickness and gets no box, which leaves eleven primitives for twelve
        // bones.
        if (s[3] <= 0.0f) continue;
        float lo[3], hi[3];
        for (uint32_t axis = 0; axis < 3; ++axis) {
            // Spans from the bone's origin to the segment's end in either direction and grows by
            // the half thickness. For a leg, y runs from -0.85 - 0.07 = -0.92 to 0.07, and x and z
            // from -0.07 to 0.07.
            lo[axis] = std::min(0.0f, s[axis]) - s[3];
            hi[axis] = std::max(0.0f, s[axis]) + s[3];
        }
        AddDemoWalkerBox(l, bone, lo, hi, 0);
    }
    g.lods.push_back(l);
    return g;
}

// The position of a name is the bone's index in the parent, offset and segment tables, so a change
// here must be made in all of them. The static list lives on, which makes the returned reference
// valid for later use.
const std::vector<std::string>& DemoWalkerBoneNames() {
    static const std::vector<std::string> names = {"Root",     "Hips",  "Spine",     "Chest", "Neck", "Head",
                                                   "UpperArmL", "HandL", "UpperArmR", "HandR", "LegL", "LegR"};
    return names;
}

// Builds the clips in memory, nine in total. effectSteps affects only the events of DemoWalk; the
// motion is the same either way.
std::vector<AnimClip> DemoAnimClips(bool effectSteps) {
    std::vector<AnimClip> clips;
    const float kPi = 3.14159265f;
    // DemoWalk: a one-second loop; the hips carry the root motion (1.2 m/s forward), the spine
    // bobs; legs and arms swing in opposition; steps at 0.25 and 0.75 s.
    {
        AnimClip c;
        c.name = "DemoWalk";
        c.duration = 1.0f;
        c.flags = 0x2;
        c.moveBone = 1;
        c.finalPos = {0, 0, 1.2f};
        const std::vector<float> t = {0.0f, 0.25f, 0.5f, 0.75f, 1.0f};
        for (uint32_t i = 0; i < 12; ++i) c.bones.push_back(RestBone(i, t));
        for (size_t k = 0; k < t.size(); ++k) {
            // The hips travel 1.2 by the last key, the same distance as finalPos states for one
            // loop. The two values have to be changed together.
            c.bones[1].pos[k] = {0, 0, 1.2f * t[k]};
            // The absolute sine dips twice per loop, down to 0.12 at 0.25 and 0.75 s, the times of
            // the step events.
            c.bones[2].pos[k] = {0, 0.15f - 0.03f * std::fabs(std::sin(2 * kPi * t[k])), 0};
            const float swing = 0.5f * std::sin(2 * kPi * t[k]);
            c.bones[10].rot[k] = AxisAngle(1, 0, 0, swing);
            c.bones[11].rot[k] = AxisAngle(1, 0, 0, -swing);
            c.bones[6].rot[k] = AxisAngle(1, 0, 0, -0.6f * swing);
            c.bones[8].rot[k] = AxisAngle(1, 0, 0, 0.6f * swing);
        }
        // Every encoding appears in the demo: 16-bit translations on the spine, 8-bit on the
        // head, a 16-bit unit-first scale on the chest.
        c.bones[2].tEnc = AnimTransEnc::S16;
        // Eight bits suffice because the head rests 0.12 from the neck, well inside the range of
        // about 0.25. The hips, which reach 1.2, could not be stored this way.
        c.bones[5].tEnc = AnimTransEnc::S8;
        c.bones[3].scale = {{1, 1, 1}, {1.02f, 1.02f, 1.02f}, {1, 1, 1}, {1.02f, 1.02f, 1.02f}, {1, 1, 1}};
        c.bones[3].sEnc = AnimScaleEnc::S16;
        c.bones[3].unitScaleFirst = true;
        c.events = {{0.25f, "StepL", 0}, {0.75f, "StepR", 0}};
        if (effectSteps) {
            // Not disabled, not attached, no bone, DemoStep, the default curve, on the walker.
            const std::vector<uint32_t> step = {0, 0, 0xFFFFFFFFu, PakCrc("DemoStep"), 0xFFFFFFFFu, 0, 0xFFFFFFFFu};
            for (AnimClipEvent& ev : c.events) {
                ev.id = kAnimEvent_PlaySoundCue;
                ev.params = step;
            }
        }
        c.sphere = true;
        clips.push_back(c);
    }
    // DemoIdle: two seconds of breathing.
    {
        AnimClip c;
        c.name = "DemoIdle";
        c.duration = 2.0f;
        const std::vector<float> t = {0.0f, 1.0f, 2.0f};
        for (uint32_t i = 0; i < 12; ++i) c.bones.push_back(RestBone(i, t));
        // Replaces the whole track, so the list must have one rotation for each of the three
        // times. Starting and ending at rest lets the loop close without a jump.
        c.bones[3].rot = {{}, AxisAngle(1, 0, 0, -0.05f), {}};
        c.bones[5].rot = {{}, AxisAngle(1, 0, 0, 0.08f), {}};
        clips.push_back(c);
    }
    // DemoWave: additive, the right arm raised and waving.
    {
        AnimClip c;
        c.name = "DemoWave";
        c.duration = 1.5f;
        c.flags = 0x1;
        AnimClipBone arm;
        arm.name = "UpperArmR";
        arm.times = {0.0f, 0.5f, 1.0f, 1.5f};
        arm.rot = {AxisAngle(0, 0, 1, -1.2f), AxisAngle(0, 0, 1, -1.5f), AxisAngle(0, 0, 1, -1.2f), AxisAngle(0, 0, 1, -1.5f)};
        c.bones.push_back(arm);
        AnimClipBone hand;
        hand.name = "HandR";
        hand.times = {0.0f, 0.75f, 1.5f};
        hand.rot = {AxisAngle(0, 1, 0, 0.4f), AxisAngle(0, 1, 0, -0.4f), AxisAngle(0, 1, 0, 0.4f)};
        c.bones.push_back(hand);
        clips.push_back(c);
    }
    // Four additive aim poses turning spine and chest.
    const struct {
        const char* name;
        float ax, ay, az, angle;
    } aims[4] = {{"DemoAimLeft", 0, 1, 0, 0.35f}, {"DemoAimRight", 0, 1, 0, -0.35f}, {"DemoAimUp", 1, 0, 0, -0.3f},
                 {"DemoAimDown", 1, 0, 0, 0.3f}};
    for (const auto& a : aims) {
        AnimClip c;
        c.name = a.name;
        c.duration = 0.5f;
        c.flags = 0x1;
        for (const char* bone : {"Spine", "Chest"}) {
            AnimClipBone b;
            b.name = bone;
            b.times = {0.0f, 0.5f};
            // Two equal keys hold the pose for the whole clip.
            b.rot = {AxisAngle(a.ax, a.ay, a.az, a.angle), AxisAngle(a.ax, a.ay, a.az, a.angle)};
            c.bones.push_back(b);
        }
        clips.push_back(c);
    }
    // DemoCamSwing: camera channels only (field of view and two more channels).
    {
        AnimClip c;
        c.name = "DemoCamSwing";
        c.duration = 2.0f;
        c.flags = 0x8 | 0x10;
        // Mask 0xB has three bits set, matching the three values listed. The second key starts
        // where the first ends and returns to the opening values, so the swing loops without a
        // jump.
        c.camera = {{0.0f, 1.0f, 0xB, {0.8f, 0.0f, 2.0f}, {1.1f, 0.5f, 3.0f}},
                    {1.0f, 2.0f, 0xB, {1.1f, 0.5f, 3.0f}, {0.8f, 0.0f, 2.0f}}};
        clips.push_back(c);
    }
    // DemoFaceSmile: the smile of Common.pak's face mesh, in and out.
    {
        AnimClip c;
        c.name = "DemoFaceSmile";
        c.duration = 2.0f;
        c.morphs = {{"Smile", {0.0f, 1.0f, 2.0f}, {0.0f, 1.0f, 0.0f}}};
        clips.push_back(c);
    }
    return clips;
}

// Bone and clip names are collected automatically, but event and morph names are listed by hand; a
// new one has to be added here.
std::vector<std::string> AnimKnownNames() {
    std::vector<std::string> names = DemoWalkerBoneNames();
    for (const char* n : {"StepL", "StepR", "Smile", "Bend"}) names.push_back(n);
    for (const AnimClip& c : DemoAnimClips()) names.push_back(c.name);
    return names;
}

// Writes the libraries first and the streamed data last. The positions of the streamed data are
// unknown while the libraries are written, so their offset words are remembered and patched at the
// end.
void WriteAnimDemoPackage(PakWriter& w, uint32_t index, bool effectSteps) {
    w.FileHeader();
    WritePackageHeader(w, index, "demo", "walker skeleton, skinned mesh, animations, cues, trees");
    PakResource skeleton;
    skeleton.name = "DemoWalkerSkeleton";
    skeleton.body = HierarchyBody(WalkerSkeleton());
    WriteLibrary(w, kDemoHierarchyLib, {skeleton});
    const ModelGeometry mesh = DemoWalkerGeometry();
    PakResource meshRes;
    meshRes.name = "DemoWalkerMesh";
    meshRes.body = GeometryBody(mesh);
    // Must be computed before the mesh library is written, when w.Size() is still the library's
    // start. The constant holds for the first entry only, which is why the mesh has a library to
    // itself.
    const size_t meshOffsetWord = w.Size() + kDemoFirstEntryOffsetWord;
    WriteLibrary(w, kDemoGeometryLib, {meshRes});

    // The clips' key data loads with the package (preloaded streamed data).
    std::vector<PakStreamedEntry> anims;
    for (const AnimClip& c : DemoAnimClips(effectSteps)) {
        PakStreamedEntry e;
        e.name = c.name;
        e.body = AnimBody(c);
        e.streamed = AnimStreamedChunk(c);
        e.preload = 1;
        anims.push_back(e);
    }
    // Keeps the places of the offset words, which WriteStreamedData needs together with the same,
    // unchanged list of clips.
    const std::vector<size_t> animPatches = WriteStreamedLibrary(w, kDemoAnimLib, anims);

    std::vector<PakResource> cues;
    auto cue = [&cues](const std::string& name, const std::vector<AnimCueEntry>& entries) {
        PakResource r;
        r.name = name;
        r.body = AnimCueBody(entries);
        cues.push_back(r);
    };
    cue("CueWalk", {{"DemoWalk", 1, 1.0f, 0}});
    cue("CueIdle", {{"DemoIdle", 1, 1.0f, 0}});
    cue("CueWave", {{"DemoWave", 1, 1.0f, 0}});
    // The four aim poses share the cue equally, their weights adding up to 1.
    cue("CueAim", {{"DemoAimLeft", 1, 0.25f, 0}, {"DemoAimRight", 1, 0.25f, 0}, {"DemoAimUp", 1, 0.25f, 0},
                   {"DemoAimDown", 1, 0.25f, 0}});
    cue("CueCamSwing", {{"DemoCamSwing", 1, 1.0f, 0}});
    cue("CueFaceSmile", {{"DemoFaceSmile", 1, 1.0f, 0}});
    WriteLibrary(w, kDemoCueLib, cues);

    // The walker's tree: locomotion (main, looping) and the additive wave under one blender;
    // the upper-body tree: the aim cue alone.
    AnimTreeDef walker;
    // Both leaves hang under blender 0, at positions 0 and 1. The blender's two children are links
    // 0 and 1, which point at the leaves by index.
    walker.leaves = {{10, 0, 0, "CueWalk", 8 | 1}, {11, 0, 1, "CueWave", 0}};
    walker.blenders = {{20, 2, 0, 1, 1.0f}};
    walker.links = {{0, 1}, {1, 1}};
    AnimTreeDef aim;
    aim.leaves = {{30, 0, 0, "CueAim", 8}};
    aim.blenders = {{40, 1, 0, 1, 1.0f}};
    aim.links = {{0, 1}};
    // The level walker's tree: the same with leaves for its head tracking and its tail.
    AnimTreeDef look = walker;
    // Adding a leaf takes three matching changes: the leaf with its position, the blender's child
    // count, and a link to the leaf's index. The tree is a copy, so the plain walker's stays as it
    // was.
    look.leaves.push_back({kDemoWalkerProcCue, 0, 2, "", 0});
    look.leaves.push_back({kDemoWalkerTailCue, 0, 3, "", 0});
    look.blenders[0].childCount = 4;
    look.links.push_back({2, 1});
    look.links.push_back({3, 1});
    PakResource walkerTree, aimTree, lookTree;
    walkerTree.name = "DemoWalkerTree";
    walkerTree.body = AnimTreeBody(walker);
    aimTree.name = "DemoAimTree";
    aimTree.body = AnimTreeBody(aim);
    lookTree.name = "DemoWalkerLookTree";
    lookTree.body = AnimTreeBody(look);
    WriteLibrary(w, kDemoTreeLib, {walkerTree, aimTree, lookTree});
    PakResource graph;
    graph.name = "DemoWalkerGraph";
    graph.body = AnimGraphBody({PakCrc("CueIdle"), PakCrc("CueWalk"), PakCrc("CueWave")});
    WriteLibrary(w, kDemoGraphLib, {graph});
    // An empty game object chunk: its end resolves the cues' and trees' names to the package's
    // animations when the package loads.
    w.Begin(kChunk_GameObjects, 1);
    w.Begin(1, 1);
    w.U32(0);
    w.End();
    w.End();

    WriteStreamedDataStart(w);
    // The value patched in is the current end of the data, so nothing may be written between this
    // line and the mesh's streamed data.
    w.PatchU32(meshOffsetWord, uint32_t(w.Size()));
    WriteGeometryStreamed(w, mesh);
    WriteStreamedData(w, anims, animPatches);
}

}  // namespace tools
