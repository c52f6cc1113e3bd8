// Pose operations over the written ranges and marks of pose buffers.
#include "Engine/Animation/Jobs/ANJobsBlend.h"

#include <algorithm>
#include <cmath>

#include "Engine/Animation/TreeStruct/ANAnimBuffer.h"

namespace {

// Combines two pose buffers into a destination, bone by bone and morph by morph. JobBlend picks
// one operation from the job's bits; the operations walk the union of the sources' written ranges
// and use a bone only if bit 0 of its mark is set. A buffer holds either a full pose or, with the
// additive flag, a difference whose fWeight says how strongly it applies. Operations on
// differences scale them through AddGetTRS first, and several operations fall back to Replace when
// one source alone decides the result. Each operation also has to leave range, marks, flags and
// morphs in agreement, since the next job relies on them.
constexpr float kPi = 3.14159265358979f;

// Both ends are inclusive, so an empty range needs first > last, as in {1, 0}.
struct Range {
    uint32_t first, last;
    bool Empty() const { return first > last; }
};

Range RangeOf(const ANAnimBuffer& b) {
    if (!b.HasData()) return {1, 0};
    // The last bone is clipped to the buffer's size, as a range can come from a larger buffer.
    // With no bones at all the result may be 0..0, which is harmless to the loops because they
    // also stop at the bone count.
    return {b.uiFirstWritten, std::min(b.uiLastWritten, b.uiBoneCount ? b.uiBoneCount - 1 : 0)};
}

// The result covers any gap between the two: 2..4 and 8..9 give 2..9. Callers therefore still
// check the mark of each bone.
Range Union(Range a, Range b) {
    if (a.Empty()) return b;
    if (b.Empty()) return a;
    return {std::min(a.first, b.first), std::max(a.last, b.last)};
}

void SetRange(ANAnimBuffer& d, Range r) {
    d.uiFirstWritten = r.first;
    d.uiLastWritten = r.last;
}

BUVector3 Lerp(const BUVector3& a, const BUVector3& b, float w) {
    return BUVector3(a.x + (b.x - a.x) * w, a.y + (b.y - a.y) * w, a.z + (b.z - a.z) * w);
}

void BlendTRS(CMTransforms& out, const CMTransforms& a, const CMTransforms& b, float w) {
    out.vTranslation = Lerp(a.vTranslation, b.vTranslation, w);
    out.vScale = Lerp(a.vScale, b.vScale, w);
    out.qRotation = ANJobsBlend::Slerp(a.qRotation, b.qRotation, w);
}

// The neutral difference is the identity rotation, scale 1 and translation 0. The order matters
// for the rotation only: a stands on the left of the product.
void Combine(CMTransforms& out, const CMTransforms& a, const CMTransforms& b) {
    out.qRotation = a.qRotation * b.qRotation;
    out.vScale = BUVector3(a.vScale.x * b.vScale.x, a.vScale.y * b.vScale.y, a.vScale.z * b.vScale.z);
    out.vTranslation = BUVector3(a.vTranslation.x + b.vTranslation.x, a.vTranslation.y + b.vTranslation.y,
                                 a.vTranslation.z + b.vTranslation.z);
}

// Buffers of different sizes are combined only as far as the smaller one reaches.
uint32_t Bones(const ANAnimBuffer& d, const ANAnimBuffer& s) { return std::min(d.uiBoneCount, s.uiBoneCount); }
uint32_t Morphs(const ANAnimBuffer& d, const ANAnimBuffer& s) { return std::min(d.uiMorphCount, s.uiMorphCount); }

}  // namespace

// Goes from a at w = 0 to b at w = 1 along the shorter arc. With 60 degrees between the
// quaternions and w = 0.5, both factors are sin 30 / sin 60 = 0.577.
BUQuaternion ANJobsBlend::Slerp(const BUQuaternion& a, const BUQuaternion& bIn, float w) {
    BUQuaternion b = bIn;
    float c = a.Dot(b);
    if (c < -0.0001f) {
        // q and -q are the same rotation; flipping b avoids the long way round.
        b = BUQuaternion(-b.x, -b.y, -b.z, -b.w);
        c = -c;
    }
    float k0, k1;
    // For nearly equal rotations sin(theta) approaches 0 and the division below would break down;
    // a linear mix is close enough there.
    if (1.0f - c < 0.0001f) {
        k0 = 1.0f - w;
        k1 = w;
    } else {
        const float theta = std::acos(std::min(c, 1.0f));
        const float s = std::sin(theta);
        k0 = std::sin((1.0f - w) * theta) / s;
        k1 = std::sin(w * theta) / s;
    }
    BUQuaternion r(k0 * a.x + k1 * b.x, k0 * a.y + k1 * b.y, k0 * a.z + k1 * b.z, k0 * a.w + k1 * b.w);
    // Rounding can push w slightly past 1, outside the domain of acos. The quaternion is not
    // renormalised.
    r.w = std::clamp(r.w, -1.0f, 1.0f);
    return r;
}

// Marks the pose as unwritten without touching its transforms or its weight. First = bone count
// and last = 0 form the empty range.
void ANJobsBlend::ResetUpdate(ANAnimBuffer* b) {
    if (!b) return;
    b->uiFirstWritten = b->uiBoneCount;
    b->uiLastWritten = 0;
    uint8_t* m = b->Marks();
    for (uint32_t i = 0; i < b->uiBoneCount; ++i) m[i] = 0;
    b->uiFlags &= uint16_t(~ANAnimBuffer::kFlag_HasData);
    ResetMorphs(b);
}

void ANJobsBlend::ResetMorphs(ANAnimBuffer* b) {
    if (!b) return;
    float* m = b->Morphs();
    // A marker of its own is needed because 0 is a valid morph value.
    for (uint32_t i = 0; i < b->uiMorphCount; ++i) m[i] = kANMorphUnset;
}

// Lays src over dest: bones and morphs that src does not set keep what dest has. A src without
// data changes nothing.
void ANJobsBlend::Replace(ANAnimBuffer& dest, const ANAnimBuffer& src) {
    if (&dest == &src || !src.HasData()) return;
    // A difference and a full pose can't share a buffer, so dest is emptied when the two disagree
    // on the additive flag.
    if ((dest.uiFlags ^ src.uiFlags) & ANAnimBuffer::kFlag_Additive) {
        ResetUpdate(&dest);
        dest.fWeight = src.fWeight;
    }
    const Range sr = RangeOf(src);
    bool copied = false;
    const uint32_t n = Bones(dest, src);
    for (uint32_t i = sr.first; i <= sr.last && i < n; ++i) {
        if (!(src.Marks()[i] & 1)) continue;
        dest.Transforms()[i] = src.Transforms()[i];
        dest.Marks()[i] |= 1;
        copied = true;
    }
    if (copied) {
        // Without data the old range of dest means nothing and must not widen the new one.
        SetRange(dest, dest.HasData() ? Union(RangeOf(dest), sr) : sr);
        dest.uiFlags = uint16_t((dest.uiFlags & ~ANAnimBuffer::kFlag_Additive) | src.uiFlags);
    } else {
        // No bone came across, so the pose in dest is dropped; the flag is set again below because
        // morphs may still have been copied.
        ResetUpdate(&dest);
    }
    for (uint32_t i = 0; i < Morphs(dest, src); ++i) {
        if (src.Morphs()[i] != kANMorphUnset) dest.Morphs()[i] = src.Morphs()[i];
    }
    dest.uiFlags |= ANAnimBuffer::kFlag_HasData;
    dest.fWeight = src.fWeight;
}

void ANJobsBlend::ReplaceBoth(ANAnimBuffer& dest, const ANAnimBuffer& a, const ANAnimBuffer& b) {
    // When dest already holds a, laying b over it gives the same priority.
    if (&dest == &a) {
        Replace(dest, b);
        return;
    }
    if (!a.HasData() && !b.HasData()) return;
    const Range r = Union(RangeOf(a), RangeOf(b));
    const uint32_t n = std::min(Bones(dest, a), Bones(dest, b));
    for (uint32_t i = r.first; i <= r.last && i < n; ++i) {
        // b wins wherever both sources have the bone.
        if (b.HasData() && (b.Marks()[i] & 1)) {
            dest.Transforms()[i] = b.Transforms()[i];
            dest.Marks()[i] |= 1;
        } else if (a.HasData() && (a.Marks()[i] & 1)) {
            dest.Transforms()[i] = a.Transforms()[i];
            dest.Marks()[i] |= 1;
        }
    }
    SetRange(dest, r);
    // One full pose among the sources is enough to make the result a full pose.
    const bool additive = a.IsAdditive() && b.IsAdditive();
    dest.uiFlags = uint16_t(ANAnimBuffer::kFlag_HasData | (additive ? ANAnimBuffer::kFlag_Additive : 0));
    const uint32_t m = std::min(Morphs(dest, a), Morphs(dest, b));
    if (b.HasData()) {
        for (uint32_t i = 0; i < m; ++i) {
            if (a.Morphs()[i] != kANMorphUnset) dest.Morphs()[i] = a.Morphs()[i];
        }
        dest.fWeight = a.fWeight;
    } else {
        for (uint32_t i = 0; i < m; ++i) dest.Morphs()[i] = b.Morphs()[i] != kANMorphUnset ? b.Morphs()[i] : a.Morphs()[i];
        dest.fWeight = b.fWeight;
    }
}

void ANJobsBlend::BlendMorphs(ANAnimBuffer& dest, const ANAnimBuffer& a, const ANAnimBuffer& b, float w) {
    const uint32_t m = std::min(Morphs(dest, a), Morphs(dest, b));
    for (uint32_t i = 0; i < m; ++i) {
        const float x = a.Morphs()[i], y = b.Morphs()[i];
        const bool hx = x != kANMorphUnset, hy = y != kANMorphUnset;
        // A morph set on one side only is taken whole, not scaled by w. With 0.2 and 0.6 at w =
        // 0.25 the result is 0.3.
        dest.Morphs()[i] = hx && hy ? (1.0f - w) * x + w * y : hx ? x : hy ? y : kANMorphUnset;
    }
    dest.uiFlags |= ANAnimBuffer::kFlag_HasData;
}

void ANJobsBlend::Blend(ANAnimBuffer& dest, const ANAnimBuffer& a, const ANAnimBuffer& b, float w) {
    if (!a.HasData() && !b.HasData()) return;
    // Close to either end one source is copied, which spares the slerps. The negated test also
    // sends a NaN weight to a.
    if (!(w > 0.001f)) {
        Replace(dest, a);
        return;
    }
    if (w >= 0.999f) {
        Replace(dest, b);
        return;
    }
    const Range r = Union(RangeOf(a), RangeOf(b));
    const uint32_t n = std::min(Bones(dest, a), Bones(dest, b));
    for (uint32_t i = r.first; i <= r.last && i < n; ++i) {
        const bool ha = a.HasData() && (a.Marks()[i] & 1), hb = b.HasData() && (b.Marks()[i] & 1);
        if (ha && hb) {
            BlendTRS(dest.Transforms()[i], a.Transforms()[i], b.Transforms()[i], w);
        } else if (ha) {
            // A bone found in one source only is used at full strength; there is nothing to fade
            // it against.
            dest.Transforms()[i] = a.Transforms()[i];
        } else if (hb) {
            dest.Transforms()[i] = b.Transforms()[i];
        } else {
            continue;
        }
        dest.Marks()[i] |= 1;
    }
    // Bones written to dest earlier keep their marks, so their range is kept too.
    SetRange(dest, dest.HasData() ? Union(RangeOf(dest), r) : r);
    dest.uiFlags = uint16_t((dest.uiFlags | ANAnimBuffer::kFlag_HasData) & ~ANAnimBuffer::kFlag_Additive);
    BlendMorphs(dest, a, b, w);
}

// Scales a difference towards neutral. A rotation of 60 degrees at weight 0.5 has the half angle
// theta = 30, so k = sin 15 / sin 30 = 0.518 and w = cos 15, a rotation of 30 degrees. A scale of
// 1.2 becomes 1.1.
void ANJobsBlend::AddGetTRS(CMTransforms& out, const CMTransforms& in, float weight) {
    BUQuaternion q = in.qRotation;
    float theta = std::acos(std::clamp(q.w, -1.0f, 1.0f));
    if (theta >= kPi * 0.5f) {
        // The same rotation the other way round: the short angle.
        q = BUQuaternion(-q.x, -q.y, -q.z, -q.w);
        theta = kPi - theta;
    }
    // sin(theta) is about 0 here and can't be divided by; so small a turn is treated as none.
    if (std::fabs(theta) < 0.001f) {
        out.qRotation = BUQuaternion(0, 0, 0, 1);
    } else {
        const float k = std::sin(theta * weight) / std::sin(theta);
        out.qRotation = BUQuaternion(q.x * k, q.y * k, q.z * k, std::cos(theta * weight));
    }
    out.vScale = BUVector3((in.vScale.x - 1.0f) * weight + 1.0f, (in.vScale.y - 1.0f) * weight + 1.0f,
                           (in.vScale.z - 1.0f) * weight + 1.0f);
    out.vTranslation = BUVector3(in.vTranslation.x * weight, in.vTranslation.y * weight, in.vTranslation.z * weight);
}

// Puts the difference in add, scaled by its weight, on top of base. A bone that only add has is
// skipped, because there is no pose for it to change.
void ANJobsBlend::Add(ANAnimBuffer& dest, const ANAnimBuffer& base, const ANAnimBuffer& add) {
    if (!add.HasData() || !(add.fWeight > 0.0001f)) {
        Replace(dest, base);
        return;
    }
    const Range r = Union(RangeOf(base), RangeOf(add));
    const uint32_t n = std::min(Bones(dest, base), Bones(dest, add));
    bool written = false;
    for (uint32_t i = r.first; i <= r.last && i < n; ++i) {
        const bool hb = base.HasData() && (base.Marks()[i] & 1), ha = add.Marks()[i] & 1;
        if (hb && ha) {
            CMTransforms scaled;
            AddGetTRS(scaled, add.Transforms()[i], add.fWeight);
            // The copy keeps the base value intact if dest and base are the same buffer.
            const CMTransforms b = base.Transforms()[i];
            Combine(dest.Transforms()[i], b, scaled);
        } else if (hb) {
            dest.Transforms()[i] = base.Transforms()[i];
        } else {
            continue;
        }
        dest.Marks()[i] |= 1;
        written = true;
    }
    if (!written) {
        Replace(dest, base);
        return;
    }
    // Only bones of base can have been written, so the range of add plays no part.
    SetRange(dest, dest.HasData() ? Union(RangeOf(dest), RangeOf(base)) : RangeOf(base));
    dest.uiFlags = uint16_t((dest.uiFlags | ANAnimBuffer::kFlag_HasData) & ~ANAnimBuffer::kFlag_Additive);
    // A difference added to a difference is still one, so the flag follows base.
    dest.uiFlags |= uint16_t(base.uiFlags & ANAnimBuffer::kFlag_Additive);
    for (uint32_t i = 0; i < Morphs(dest, base); ++i) {
        if (base.Morphs()[i] != kANMorphUnset) dest.Morphs()[i] = base.Morphs()[i];
    }
    dest.fWeight = base.fWeight;
}

// Cross-fades two differences. Each is first scaled by its own weight, so those weights are used
// up in the transforms and the result carries weight 1. The early exits copy a source unscaled,
// together with its weight.
void ANJobsBlend::AddBlend(ANAnimBuffer& dest, const ANAnimBuffer& a, const ANAnimBuffer& b, float w) {
    if (!(w > 0.001f)) {
        Replace(dest, a);
        return;
    }
    if (w >= 0.999f) {
        Replace(dest, b);
        return;
    }
    const Range r = Union(RangeOf(a), RangeOf(b));
    const uint32_t n = std::min(Bones(dest, a), Bones(dest, b));
    bool written = false;
    for (uint32_t i = r.first; i <= r.last && i < n; ++i) {
        const bool ha = a.HasData() && (a.Marks()[i] & 1), hb = b.HasData() && (b.Marks()[i] & 1);
        CMTransforms sa, sb;
        if (ha) AddGetTRS(sa, a.Transforms()[i], a.fWeight);
        if (hb) AddGetTRS(sb, b.Transforms()[i], b.fWeight);
        if (ha && hb) {
            BlendTRS(dest.Transforms()[i], sa, sb, w);
        } else if (ha) {
            dest.Transforms()[i] = sa;
        } else if (hb) {
            dest.Transforms()[i] = sb;
        } else {
            continue;
        }
        dest.Marks()[i] |= 1;
        written = true;
    }
    if (written) {
        // The result replaces what dest held, so its old range is not merged in.
        SetRange(dest, r);
        dest.uiFlags = ANAnimBuffer::kFlag_Additive | ANAnimBuffer::kFlag_HasData;
        dest.fWeight = 1.0f;
    } else {
        ResetUpdate(&dest);
    }
    BlendMorphs(dest, a, b, w);
}

// Stacks two differences: each is scaled by its own weight and then both are combined, with a's
// rotation on the left.
void ANJobsBlend::AddAdd(ANAnimBuffer& dest, const ANAnimBuffer& a, const ANAnimBuffer& b, float w) {
    const Range r = Union(RangeOf(a), RangeOf(b));
    const uint32_t n = std::min(Bones(dest, a), Bones(dest, b));
    bool written = false;
    for (uint32_t i = r.first; i <= r.last && i < n; ++i) {
        const bool ha = a.HasData() && (a.Marks()[i] & 1), hb = b.HasData() && (b.Marks()[i] & 1);
        CMTransforms sa, sb;
        if (ha) AddGetTRS(sa, a.Transforms()[i], a.fWeight);
        if (hb) AddGetTRS(sb, b.Transforms()[i], b.fWeight);
        if (ha && hb) {
            Combine(dest.Transforms()[i], sa, sb);
        } else if (ha) {
            dest.Transforms()[i] = sa;
        } else if (hb) {
            dest.Transforms()[i] = sb;
        } else {
            continue;
        }
        dest.Marks()[i] |= 1;
        written = true;
    }
    // Saved first, because the weight is set to 1 below while the morphs still need the old one.
    const float destWeight = dest.fWeight;
    if (written) {
        SetRange(dest, r);
        dest.uiFlags = ANAnimBuffer::kFlag_Additive | ANAnimBuffer::kFlag_HasData;
        dest.fWeight = 1.0f;
    } else {
        ResetUpdate(&dest);
    }
    const uint32_t m = std::min(Morphs(dest, a), Morphs(dest, b));
    for (uint32_t i = 0; i < m; ++i) {
        const float d = dest.Morphs()[i], x = a.Morphs()[i];
        const bool hd = d != kANMorphUnset, hx = x != kANMorphUnset;
        dest.Morphs()[i] = !hd && !hx ? kANMorphUnset
                                      : (hd ? d * destWeight * (1.0f - w) : 0.0f) + (hx ? x * a.fWeight * w : 0.0f);
    }
    dest.uiFlags |= ANAnimBuffer::kFlag_HasData;
}

// The bits are tested in a fixed order and the first match runs, so a job with several bits set
// performs one operation. Each operation except Replace needs pB.
void ANJobsBlend::JobBlend(ANJobBlendBuffers& job) {
    ANAnimBuffer* d = job.pDest;
    ANAnimBuffer* a = job.pA;
    ANAnimBuffer* b = job.pB;
    if (d && a) {
        const uint32_t ops = job.uiOps;
        if (ops & ANJobBlendBuffers::kOp_Replace) {
            Replace(*d, *a);
        } else if (b && (ops & ANJobBlendBuffers::kOp_ReplaceBoth)) {
            ReplaceBoth(*d, *a, *b);
        } else if (b && (ops & ANJobBlendBuffers::kOp_Blend)) {
            Blend(*d, *a, *b, job.fWeight);
        } else if (b && (ops & ANJobBlendBuffers::kOp_Add)) {
            Add(*d, *a, *b);
        } else if (b && (ops & ANJobBlendBuffers::kOp_AddSwapped)) {
            // Here pA is the difference and pB the pose beneath it.
            Add(*d, *b, *a);
        } else if (b && (ops & ANJobBlendBuffers::kOp_AddBlend)) {
            AddBlend(*d, *a, *b, job.fWeight);
        } else if (b && (ops & ANJobBlendBuffers::kOp_AddAdd)) {
            AddAdd(*d, *a, *b, job.fWeight);
        }
    }
    // Set even when buffers were missing and nothing ran, so the job still counts as finished.
    job.uiOps |= ANJobBlendBuffers::kDone;
}
