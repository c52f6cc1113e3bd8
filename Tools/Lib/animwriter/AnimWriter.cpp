// Animation data writers: key streams, key-frame animation bodies and streamed data, cues,
// trees and graphs.
#include "Tools/Lib/animwriter/AnimWriter.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>

#include "Engine/Loading/CMChunkTypes.h"
#include "Tools/Lib/PakFixtures/PakFixtures.h"

namespace tools {

namespace {

int16_t Q16(float v, float scale) {
    const float s = std::round(v * scale);
    return int16_t(std::clamp(s, -32767.0f, 32767.0f));
}

int8_t Q8(float v, float scale) {
    const float s = std::round(v * scale);
    return int8_t(std::clamp(s, -127.0f, 127.0f));
}

uint8_t MorphByte(float w) {
    const float b = std::round(w * 100.0f) + 100.0f;
    return uint8_t(std::clamp(b, 0.0f, 254.0f));
}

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

uint8_t AnimCodeFromWord(uint16_t word) {
    const bool t = (word & 0x200F) != 0, s = (word & 0x1F0) != 0, r = (word & 0xE00) != 0;
    if (t + s + r != 1) return 0;
    if (s) return uint8_t(1 | ((word >> 4) & 0x1F) << 2);
    if (r) return uint8_t(2 | ((word >> 9) & 0x7) << 2);
    return uint8_t(3 | (word & 0xF) << 2 | ((word >> 13) & 1) << 6);
}

void KeyStreamWriter::Pad(size_t align) {
    while (mBytes.size() % align) mBytes.push_back(0);
}

void KeyStreamWriter::F(float v) { PutF32(mBytes, v); }

void KeyStreamWriter::U16(uint16_t v) {
    mBytes.push_back(uint8_t(v));
    mBytes.push_back(uint8_t(v >> 8));
}

void KeyStreamWriter::BeginBlock(float time, uint8_t flags, uint8_t morphCount) {
    Pad(4);
    mBlockAt = mBytes.size();
    mBones = 0;
    mBonesPadded = false;
    F(time);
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

void KeyStreamWriter::Bone(const AnimKeyRecord& r) {
    ++mBones;
    mBytes.push_back(r.code);
    mBytes.push_back(r.bone);
    uint16_t word = r.word;
    if (r.code == 0) {
        Pad(2);
        U16(word);
    } else {
        word = AnimWordFromCode(r.code);
    }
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
    if (word & kAnimS_Next) vec(r.sNext, word & kAnimS_S16, 16383.0f, false);
    if (word & kAnimS_K) mBytes.push_back(r.sK);
    const bool t8 = word & kAnimT_S8, t16 = (word & kAnimT_S16) && !t8;
    if (word & kAnimT_Now) vec(r.tNow, t16, 32767.0f / 10.0f, t8);
    if (word & kAnimT_Next) vec(r.tNext, t16, 32767.0f / 10.0f, t8);
    if (word & kAnimT_K) mBytes.push_back(r.tK);
    auto quat = [&](const AnimQuat& q) {
        Pad(2);
        for (float c : {q.x, q.y, q.z, q.w}) U16(uint16_t(Q16(c, 32767.0f)));
    };
    if (word & kAnimR_Now) quat(r.rNow);
    if (word & kAnimR_Next) quat(r.rNext);
    if (word & kAnimR_K) mBytes.push_back(r.rK);
}

void KeyStreamWriter::Morph(uint8_t index, uint8_t k, uint8_t now, uint8_t next) {
    if (!mBonesPadded) {
        Pad(4);
        mBonesPadded = true;
    }
    for (uint8_t b : {index, k, now, next}) mBytes.push_back(b);
}

void KeyStreamWriter::EndBlock() {
    if (!mBonesPadded) Pad(4);
    mBonesPadded = false;
    mBytes[mBlockAt + 4] = uint8_t(mBones);
    mBytes[mBlockAt + 5] = uint8_t(mBones >> 8);
}

void KeyStreamWriter::End() {
    BeginBlock(1e30f, 0, 255);
}

std::vector<uint8_t> AnimKeyStream(const AnimClip& clip) {
    std::set<float> times;
    times.insert(0.0f);
    for (const AnimClipBone& b : clip.bones) times.insert(b.times.begin(), b.times.end());
    for (const AnimClipMorph& m : clip.morphs) times.insert(m.times.begin(), m.times.end());
    for (const AnimClipCameraKey& c : clip.camera) times.insert(c.time);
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
            if (j > 0 && last) continue;
            AnimKeyRecord r;
            r.bone = uint8_t(bi);
            const uint8_t k = last ? 1 : frames(t, b.times[j + 1]);
            if (!b.pos.empty()) {
                if (j == 0) {
                    r.word |= kAnimT_Now;
                    r.tNow = b.pos[0];
                }
                if (!last) {
                    r.word |= kAnimT_Next;
                    r.tNext = b.pos[j + 1];
                    if (k != 1) r.word |= kAnimT_K;
                    r.tK = k;
                }
                if (b.tEnc == AnimTransEnc::S16) r.word |= kAnimT_S16;
                if (b.tEnc == AnimTransEnc::S8) r.word |= kAnimT_S8;
            }
            if (!b.scale.empty()) {
                if (j == 0) {
                    r.word |= kAnimS_Now;
                    r.sNow = b.scale[0];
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
                if (j == 0) morphs.push_back({uint8_t(mi), 0, MorphByte(m.weights[0]), MorphByte(m.weights[0])});
                continue;
            }
            morphs.push_back({uint8_t(mi), frames(t, m.times[j + 1]), MorphByte(m.weights[j]), MorphByte(m.weights[j + 1])});
        }
        const AnimClipCameraKey* cam = nullptr;
        for (const AnimClipCameraKey& c : clip.camera) {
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

std::vector<uint8_t> AnimBody(const AnimClip& clip) {
    PakWriter w;
    const std::vector<uint8_t> h = AnimHeaderBytes(clip);
    w.Chunk(kSubAnim_Header, 1, h.data(), h.size());
    w.Begin(kSubAnim_BufferWords, 1);
    w.U32(0);
    w.End();
    return w.Data();
}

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
            w.U32(PakCrc(e.name));
            w.U32(e.flags);
        }
        w.End();
        w.End();
    }
    if (!clip.morphs.empty()) {
        w.Begin(kSubAnim_MorphTable, 1);
        for (const AnimClipMorph& m : clip.morphs) {
            w.U32(PakCrc(m.name));
            w.U32(0);
        }
        w.End();
    }
    if (!clip.bones.empty()) {
        w.Begin(kSubAnim_BoneTable, 1);
        for (const AnimClipBone& b : clip.bones) {
            w.U32(PakCrc(b.name));
            w.U32(0);
        }
        w.End();
    }
    const std::vector<uint8_t> keys = AnimKeyStream(clip);
    w.Chunk(kSubAnim_KeyData, 1, keys.data(), keys.size());
    const uint32_t frames = uint32_t(clip.duration / clip.period + 0.5f);
    w.Begin(kSubAnim_KFInfo, 1);
    w.Zeros(size_t(24) * (frames + 1) * clip.bones.size());
    w.End();
    w.End();
    return w.Data();
}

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

std::vector<uint8_t> AnimTreeBody(const AnimTreeDef& t) {
    PakWriter w;
    w.Begin(kSubAnimTree_Counts, 1);
    w.U32(uint32_t(t.leaves.size()));
    w.U32(uint32_t(t.blenders.size()));
    w.U32(uint32_t(t.links.size()));
    for (size_t i = 0; i < t.leaves.size(); ++i) {
        w.U32(t.leaves[i].id);
        w.U32(uint32_t(i));
    }
    for (size_t i = 0; i < t.blenders.size(); ++i) {
        w.U32(t.blenders[i].id);
        w.U32(uint32_t(i));
    }
    w.End();
    w.Begin(kSubAnimTree_Leaves, 1);
    for (const AnimTreeLeaf& l : t.leaves) {
        w.U32(l.parent);
        w.U32(l.position);
        w.U32(l.cue.empty() ? 0xFFFFFFFFu : PakCrc(l.cue));
        w.U32(l.flags);
    }
    w.End();
    w.Begin(kSubAnimTree_Blenders, 1);
    for (const AnimTreeBlender& b : t.blenders) {
        w.U32(0);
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
