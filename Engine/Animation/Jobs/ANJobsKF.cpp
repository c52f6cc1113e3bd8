// Key-stream reading and evaluation, root motion and event sending.
#include "Engine/Animation/Jobs/ANJobsKF.h"

#include <cmath>
#include <cstring>

#include "Engine/Animation/ANAnimationHandler.h"
#include "Engine/Animation/TreeStruct/ANAnimBuffer.h"
#include "Engine/Resources/RZHAnim.h"
#include "Engine/Resources/RZLE.h"

// Puts every channel at its identity value and clears uiFlags. Without kKeyed, JobUpdateBufBone
// answers 0 for this store and leaves its output as it was.
void ANBoneKF::Reset() {
    vPos = vPosNext = BUVector3(0, 0, 0);
    qRot = qRotNext = BUQuaternion(0, 0, 0, 1);
    vScale = vScaleNext = BUVector3(1, 1, 1);
    fPosStart = fPosEnd = fRotStart = fRotEnd = fScaleStart = fScaleEnd = 0.0f;
    uiFlags = 0;
}

namespace {

// A bounds-checked cursor over one key buffer; alignment is relative to the buffer's start.
struct Cursor {
    const uint8_t* base;
    uint32_t end;   // bytes of the buffer
    uint32_t at;
    bool bad = false;
    // Failure is sticky: once bad is set each later read gives 0 and moves nothing, so a caller
    // can decode a whole record and test bad once. The order of the tests keeps end - n from
    // wrapping below zero.
    bool Need(uint32_t n) {
        if (bad || n > end || at > end - n) bad = true;
        return !bad;
    }
    // Rounds at up to a multiple of a, which must be a power of two: at 13 with a = 4 gives (13 +
    // 3) & ~3 = 16. Padding that would run past the buffer counts as damage.
    void Align(uint32_t a) {
        const uint32_t to = (at + a - 1) & ~(a - 1);
        if (to > end) bad = true;
        else at = to;
    }
    uint8_t U8() { return Need(1) ? base[at++] : 0; }
    uint16_t U16() {
        if (!Need(2)) return 0;
        const uint16_t v = RZReadLE16(base + at);
        at += 2;
        return v;
    }
    uint32_t U32() {
        if (!Need(4)) return 0;
        const uint32_t v = RZReadLE32(base + at);
        at += 4;
        return v;
    }
    float F() {
        if (!Need(4)) return 0;
        const float v = RZReadLEF32(base + at);
        at += 4;
        return v;
    }
    int16_t S16() { return int16_t(U16()); }
    void Skip(uint32_t n) {
        if (Need(n)) at += n;
    }
};

// Expands a one-byte code into the flag word that ReadBone works from. The low two bits pick the
// channel: 1 scale, 2 rotation, 3 translation. For example 0x0D gives 3 << 4 = 0x30, both scale
// keys; 0x0E gives 3 << 9 = 0x600, both rotation keys; 0x47 gives 0x2001, one 8-bit position.
// Other codes give 0, meaning no key.
uint16_t WordFromCode(uint8_t code) {
    switch (code & 3) {
        case 1: return uint16_t(((code >> 2) & 0x1F) << 4);
        case 2: return uint16_t(((code >> 2) & 0x7) << 9);
        case 3: return uint16_t(((code >> 2) & 0xF) | (((code >> 6) & 1) << 13));
        default: return 0;
    }
}

// Three encodings share this reader. The 8-bit form wins over s16, ignores scale, needs no
// alignment and spans about -0.25 to 0.25. The 16-bit and float forms first align to 2 and 4
// bytes. Components are read in separate declarators because constructor arguments have no fixed
// evaluation order.
BUVector3 ReadVec(Cursor& c, bool s16, float scale, bool s8) {
    if (s8) {
        if (!c.Need(3)) return BUVector3(0, 0, 0);
        const float x = float(int8_t(c.U8())) / 510.0f, y = float(int8_t(c.U8())) / 510.0f,
                    z = float(int8_t(c.U8())) / 510.0f;
        return BUVector3(x, y, z);
    }
    if (s16) {
        c.Align(2);
        const float x = float(c.S16()) * scale, y = float(c.S16()) * scale, z = float(c.S16()) * scale;
        return BUVector3(x, y, z);
    }
    c.Align(4);
    const float x = c.F(), y = c.F(), z = c.F();
    return BUVector3(x, y, z);
}

BUQuaternion ReadQuat(Cursor& c) {
    // Four signed 16-bit values in the order x, y, z, w, where 32767 stands for 1. The result is
    // not normalised here.
    c.Align(2);
    const float k = 1.0f / 32767.0f;
    const float x = float(c.S16()) * k, y = float(c.S16()) * k, z = float(c.S16()) * k, w = float(c.S16()) * k;
    return BUQuaternion(x, y, z, w);
}

// One bone record into store (a scratch store for unmapped bones).
void ReadBone(Cursor& c, uint8_t code, ANBoneKF& b, float blockTime, float period) {
    uint16_t word;
    // Code 0 means that a full 16-bit word follows, aligned to 2 bytes; it can key several
    // channels at once, which a short code cannot.
    if (code == 0) {
        c.Align(2);
        word = c.U16();
    } else {
        word = WordFromCode(code);
    }
    // An empty word leaves the store untouched, so a bone that was never keyed stays unkeyed.
    if (word == 0) return;
    b.uiFlags |= ANBoneKF::kKeyed;
    // Scale.
    if (word & 0x1F0) {
        const bool s16 = word & 0x80;
        const bool now = word & 0x10, next = word & 0x20;
        BUVector3 vNow = b.vScale, vNext = b.vScaleNext;
        // The current key comes from the stream, or is a unit scale that takes no bytes when 0x100
        // is set. If no current key is sent, the previous next key moves up to become the current
        // one, so consecutive spans join without repeating it. The other two channels carry over
        // in the same way.
        if (now) vNow = (word & 0x100) ? BUVector3(1, 1, 1) : ReadVec(c, s16, 1.0f / 16383.0f, false);
        else if (b.uiFlags & ANBoneKF::kScaleNext) vNow = b.vScaleNext;
        if (next) vNext = ReadVec(c, s16, 1.0f / 16383.0f, false);
        // Length of the span in periods, 1 when no byte is sent. A block at 1.0 with k = 3 and a
        // period of 1/30 ends at 1.1.
        const uint8_t k = (word & 0x40) ? c.U8() : 1;
        b.vScale = vNow;
        b.vScaleNext = vNext;
        // Clearing the bit when no next key came makes the evaluator hold the current value
        // instead of moving towards a stale next key.
        b.uiFlags = next ? (b.uiFlags | ANBoneKF::kScaleNext) : (b.uiFlags & ~uint32_t(ANBoneKF::kScaleNext));
        b.fScaleStart = blockTime;
        b.fScaleEnd = blockTime + float(k) * period;
    }
    // Translation.
    if (word & 0x200F) {
        // 0x2000 overrides 0x8. With 16 bits the factor 10 / 32767 covers about -10 to 10 per
        // axis; with neither bit the components are full floats.
        const bool s8 = word & 0x2000, s16 = (word & 0x8) && !s8;
        const bool now = word & 0x1, next = word & 0x2;
        BUVector3 vNow = b.vPos, vNext = b.vPosNext;
        if (now) vNow = ReadVec(c, s16, 10.0f / 32767.0f, s8);
        else if (b.uiFlags & ANBoneKF::kPosNext) vNow = b.vPosNext;
        if (next) vNext = ReadVec(c, s16, 10.0f / 32767.0f, s8);
        const uint8_t k = (word & 0x4) ? c.U8() : 1;
        b.vPos = vNow;
        b.vPosNext = vNext;
        b.uiFlags = next ? (b.uiFlags | ANBoneKF::kPosNext) : (b.uiFlags & ~uint32_t(ANBoneKF::kPosNext));
        b.fPosStart = blockTime;
        b.fPosEnd = blockTime + float(k) * period;
    }
    // Rotation.
    if (word & 0xE00) {
        const bool now = word & 0x200, next = word & 0x400;
        BUQuaternion qNow = b.qRot, qNext = b.qRotNext;
        if (now) qNow = ReadQuat(c);
        else if (b.uiFlags & ANBoneKF::kRotNext) qNow = b.qRotNext;
        if (next) qNext = ReadQuat(c);
        const uint8_t k = (word & 0x800) ? c.U8() : 1;
        b.qRot = qNow;
        b.qRotNext = qNext;
        b.uiFlags = next ? (b.uiFlags | ANBoneKF::kRotNext) : (b.uiFlags & ~uint32_t(ANBoneKF::kRotNext));
        b.fRotStart = blockTime;
        b.fRotEnd = blockTime + float(k) * period;
    }
}

// Output flag for each camera mask bit. Bits 2 and 5 have no flag, and ReadBlocks drops their
// values.
constexpr uint32_t kCameraOutFlag[7] = {0x40, 0x1, 0, 0x4, 0x8, 0, 0x20};

}  // namespace

// Decodes block after block and moves out.uiOffset only once a block has been read whole. Whatever
// the result, the offset therefore stands at a block start from which a later call can go on.
uint32_t ANJobsKF::ReadBlocks(const ANJobReadKF_IN& in, ANJobReadKF_OUT& out) {
    Cursor c{in.pBase, in.uiOffset + in.uiSize, in.uiOffset};
    out.uiOffset = in.uiOffset;
    if (!in.pBase) return out.uiResult = kReadKF_End;
    ANBoneKF scratch;
    for (;;) {
        const uint32_t blockAt = c.at;
        // Each block starts with a 12-byte header. Ending exactly at the buffer's end is a normal
        // end, while 1 to 11 leftover bytes are damage. The cursor never passes end, so the
        // subtraction cannot wrap.
        if (c.end - c.at < 12) {
            out.uiResult = c.end == c.at ? kReadKF_End : kReadKF_Damaged;
            return out.uiResult;
        }
        const float time = RZReadLEF32(c.base + c.at);
        const uint32_t bones = RZReadLE16(c.base + c.at + 4);
        const uint8_t flags = c.base[c.at + 6];
        const uint8_t morphs = c.base[c.at + 7];
        // A morph count of 255 is the end marker. It is tested before the time, so the marker's
        // time does not matter.
        if (morphs == 255) return out.uiResult = kReadKF_End;
        // A NaN would fail the comparison below and be taken as due, so it has to be caught first.
        if (!std::isfinite(time)) return out.uiResult = kReadKF_Damaged;
        if (time > in.fTargetTime) return out.uiResult = kReadKF_Waiting;
        c.at += 12;
        if (flags & 1) {
            if (!c.Need(36)) return out.uiResult = kReadKF_Damaged;
            if (out.pSphere) {
                for (int i = 0; i < 4; ++i) out.pSphere->afNow[i] = RZReadLEF32(c.base + c.at + 4 * i);
                for (int i = 0; i < 4; ++i) out.pSphere->afNext[i] = RZReadLEF32(c.base + c.at + 16 + 4 * i);
                out.pSphere->fNextTime = RZReadLEF32(c.base + c.at + 32);
                out.pSphere->fTime = time;
                out.pSphere->uiFlags |= 3;
            }
            // The 36 bytes are passed even when no sphere is wanted, to keep the cursor in step
            // with the stream.
            c.at += 36;
        }
        if (flags & 2) {
            const uint32_t mask = c.U32();
            for (int bit = 0; bit < 7 && !c.bad; ++bit) {
                if (!(mask & (1u << bit))) continue;
                // Each set bit owns three floats: start value, end value and end time. They are
                // read before the channel is dropped because the following data depends on the
                // position.
                const float a = c.F(), b = c.F(), e = c.F();
                if (bit == 2 || bit == 5) continue;
                out.aCamera[bit] = {a, b, time, e};
                out.uiFlags |= kCameraOutFlag[bit];
            }
        }
        for (uint32_t i = 0; i < bones && !c.bad; ++i) {
            const uint8_t code = c.U8();
            const uint8_t bone = c.U8();
            // The size of a record is known only by decoding it, so bones without a store go
            // through scratch rather than being skipped. Without a bone map every index below
            // uiBoneCount is accepted.
            const bool mapped = out.pBones && bone < out.uiBoneCount && (!out.pBoneMap || out.pBoneMap[bone] != 255);
            ANBoneKF* store = mapped ? &out.pBones[bone] : &scratch;
            ReadBone(c, code, *store, time, in.fPeriod);
        }
        // Bone records vary in length. This restores 4-byte alignment for the morph entries and,
        // when there are none, for the next header.
        c.Align(4);
        for (uint32_t i = 0; i < morphs && !c.bad; ++i) {
            if (!c.Need(4)) break;
            const uint8_t index = c.base[c.at], k = c.base[c.at + 1], v0 = c.base[c.at + 2], v1 = c.base[c.at + 3];
            c.at += 4;
            if (!out.pMorphs || index >= out.uiMorphCount || (out.pMorphMap && out.pMorphMap[index] == 255)) continue;
            ANMorphKF& m = out.pMorphs[index];
            // Weights are stored in hundredths with an offset of 100: byte 100 is 0, 150 is 0.5
            // and 0 is -1.
            m.fStart = (float(v0) - 100.0f) * 0.01f;
            m.fEnd = (float(v1) - 100.0f) * 0.01f;
            m.fStartTime = time;
            m.fEndTime = time + float(k) * in.fPeriod;
            m.uiFlags = 3;
        }
        if (c.bad) {
            out.uiOffset = blockAt;
            return out.uiResult = kReadKF_Damaged;
        }
        out.uiOffset = c.at;
        ++out.uiBlocksRead;
    }
}

// Reading comes first so that evaluation sees the new keys. With a null in, the stores are sampled
// again at out.fTime. Done is set whatever the read gave; uiResult holds its outcome.
void ANJobsKF::JobReadKF(const ANJobReadKF_IN* in, ANJobReadKF_OUT& out) {
    if (in) ReadBlocks(*in, out);
    JobUpdateBuf(out);
    out.uiFlags |= ANJobReadKF_OUT::kOut_Done;
}

int ANJobsKF::JobUpdateBufBone(float t, const ANBoneKF& b, CMTransforms& out) {
    if (!(b.uiFlags & ANBoneKF::kKeyed)) return 0;
    // A span of zero or negative length counts as finished, which avoids dividing by zero.
    auto frac = [t](float s, float e) { return e > s ? (t - s) / (e - s) : 1.0f; };
    if (!(b.uiFlags & ANBoneKF::kPosNext)) {
        out.vTranslation = b.vPos;
    } else if (t >= b.fPosStart && t < b.fPosEnd && frac(b.fPosStart, b.fPosEnd) < 1.0f) {
        const float f = frac(b.fPosStart, b.fPosEnd);
        out.vTranslation = BUVector3(b.vPos.x + (b.vPosNext.x - b.vPos.x) * f, b.vPos.y + (b.vPosNext.y - b.vPos.y) * f,
                                     b.vPos.z + (b.vPosNext.z - b.vPos.z) * f);
    } else {
        out.vTranslation = b.vPosNext;
    }
    if (!(b.uiFlags & ANBoneKF::kScaleNext)) {
        out.vScale = b.vScale;
    } else if (t >= b.fScaleStart && t < b.fScaleEnd && frac(b.fScaleStart, b.fScaleEnd) < 1.0f) {
        const float f = frac(b.fScaleStart, b.fScaleEnd);
        out.vScale = BUVector3(b.vScale.x + (b.vScaleNext.x - b.vScale.x) * f, b.vScale.y + (b.vScaleNext.y - b.vScale.y) * f,
                               b.vScale.z + (b.vScaleNext.z - b.vScale.z) * f);
    } else {
        out.vScale = b.vScaleNext;
    }
    if (!(b.uiFlags & ANBoneKF::kRotNext)) {
        out.qRotation = b.qRot;
    } else if (t >= b.fRotStart && t < b.fRotEnd && frac(b.fRotStart, b.fRotEnd) < 1.0f) {
        b.qRot.Slerp(out.qRotation, b.qRotNext, frac(b.fRotStart, b.fRotEnd));
    } else {
        out.qRotation = b.qRotNext;
    }
    return 1;
}

void ANJobsKF::JobUpdateBuf(ANJobReadKF_OUT& out) {
    ANAnimBuffer* d = out.pDest;
    if (!d) return;
    // Evaluation needs the bone map as well as the stores, since the map gives the destination
    // index.
    if (out.pBones && out.pBoneMap) {
        d->uiFlags |= ANAnimBuffer::kFlag_HasData;
        // Starting values for a minimum and maximum search. If no bone is written, first stays at
        // the bone count and last at 0.
        uint32_t lo = d->uiBoneCount, hi = 0;
        for (uint32_t i = 0; i < out.uiBoneCount; ++i) {
            const uint32_t b = out.pBoneMap[i];
            if (b >= d->uiBoneCount) continue;
            if (JobUpdateBufBone(out.fTime, out.pBones[i], d->Transforms()[b])) {
                d->Marks()[b] |= 1;
                lo = b < lo ? b : lo;
                hi = b > hi ? b : hi;
            } else {
                // Drops only bit 0, so a mark from an earlier evaluation does not linger while the
                // other bits survive.
                d->Marks()[b] &= uint8_t(~1u);
            }
        }
        d->uiFirstWritten = lo;
        d->uiLastWritten = hi;
    }
    if (out.pMorphs && out.pMorphMap) {
        d->uiFlags |= ANAnimBuffer::kFlag_HasData;
        for (uint32_t i = 0; i < out.uiMorphCount; ++i) {
            const uint32_t m = out.pMorphMap[i];
            if (m >= d->uiMorphCount) continue;
            const ANMorphKF& k = out.pMorphs[i];
            float v = k.fStart;
            // Without bit 2 the start weight is held. With it the end weight applies once the end
            // time is reached or when the span is empty. From 0 to 0.5 over 2.0 to 2.5, time 2.25
            // gives 0.25.
            if (k.uiFlags & 2) {
                v = k.fEnd;
                if (k.fEndTime > k.fStartTime && out.fTime < k.fEndTime) {
                    v = k.fStart + (k.fEnd - k.fStart) * (out.fTime - k.fStartTime) / (k.fEndTime - k.fStartTime);
                }
            }
            d->Morphs()[m] = v;
        }
    }
}

void ANJobsMoveByAnim::JobMoveByAnim(ANJobMoveByAnim& job, const ANAnimBuffer* buffer) {
    ANMoveByAnimState* s = job.pState;
    // Leaving here keeps the job's results and the state as they were. The bound check also covers
    // the default bone 255 in buffers of up to 255 bones.
    if (!s || !buffer || s->uiMoveBone >= buffer->uiBoneCount) return;
    const BUVector3 p = buffer->Transforms()[s->uiMoveBone].vTranslation;
    // A bone not written in this pose counts as having no rotation, though its translation is
    // still used.
    const BUQuaternion q = buffer->IsWritten(s->uiMoveBone) ? buffer->Transforms()[s->uiMoveBone].qRotation
                                                            : BUQuaternion(0, 0, 0, 1);
    const BUVector3 d(p.x - s->vPrevPos.x, p.y - s->vPrevPos.y, p.z - s->vPrevPos.z);
    const BUQuaternion& qp = s->qPrevRot;
    const BUQuaternion conj(-qp.x, -qp.y, -qp.z, qp.w);
    BUQuaternion r(0, 0, 0, 0);
    if (job.bExtractRotation) r = conj * q;
    // Into the previous root frame: inverse = conjugate over the squared norm.
    const float n2 = qp.Dot(qp);
    BUVector3 dl = d;
    // A zero quaternion has no inverse; the displacement then stays in unrotated axes.
    if (n2 > 0.0f) {
        const BUQuaternion inv(conj.x / n2, conj.y / n2, conj.z / n2, conj.w / n2);
        const BUQuaternion v(d.x, d.y, d.z, 0.0f);
        // The right factor is the conjugate of inv. For a unit qp, inv equals conj and the product
        // is conj * v * qp.
        const BUQuaternion rv = inv * v * BUQuaternion(-inv.x, -inv.y, -inv.z, inv.w);
        dl = BUVector3(rv.x, rv.y, rv.z);
    }
    // Saved only after the differences are taken, and without the weight, so the next call
    // measures from the true pose. Calling twice on the same pose gives no displacement the second
    // time.
    s->vPrevPos = p;
    s->qPrevRot = q;
    s->vPos = p;
    s->qRot = q;
    BUQuaternion(0, 0, 0, 1).Slerp(r, r, job.fWeight);
    job.qRotation = r;
    job.vDisplacement = BUVector3(dl.x * job.fWeight, dl.y * job.fWeight, dl.z * job.fWeight);
}

uint32_t ANJobSendMsg(ANAnimationHandler& handler, const RZHAnim& anim, float t0, float t1) {
    if (!handler.HasLogic()) return 0;
    uint32_t sent = 0;
    for (const RZAnimEvent& e : anim.GetEvents()) {
        // The open start keeps an event on the border of two adjoining ranges from being sent
        // twice. The second test lets an event at time 0 through when t0 is 0, which t0 < fTime
        // would miss. With t0 above 0 and t1 before it, nothing is due.
        const bool due = (t0 < e.fTime && e.fTime <= t1) || (t0 <= 0.0f && e.fTime <= t1);
        if (!due || (handler.bCutsceneSkipped && (e.uiFlags & 1))) continue;
        // The message carries the end of the range, t1, not the event's own time.
        AnimEvent_MsgData m{anim.GetHandle(), e.uiId, 0, e.uiFirstWord, t1};
        handler.SendMessage(kAnimMsg_Event, &m, sizeof(m));
        ++sent;
    }
    return sent;
}

uint32_t ANJobsKF::JobSendMsg(ANAnimationHandler& handler, const RZHAnim& anim, float t0, float t1) {
    return ANJobSendMsg(handler, anim, t0, t1);
}
