// The fake world's skeleton: the 3D object entries that find, read and write bones.
#include <cmath>
#include <cstring>

#include "BaseUtils/Math/BUVector3.h"
#include "Tools/Lib/GameSandbox/SandboxWorld.h"

namespace sandbox {

namespace {

using Rows = float[4][3];

// Row vector times the three axis rows of m. The origin row is ignored, so this turns directions
// without moving them. out must not be v, since v is still read after out[0] is written.
void SkelRowMul(const float v[3], const Rows& m, float out[3]) {
    for (int c = 0; c < 3; ++c) out[c] = v[0] * m[0][c] + v[1] * m[1][c] + v[2] * m[2][c];
}

// out = local × parent (rows: axes, then the origin), as the engine's frames compose.
void SkelCompose(const Rows& local, const Rows& parent, Rows& out) {
    // The axes are only turned by the parent; the origin is turned and then shifted by the
    // parent's origin. out must be neither input, as both are read while it is filled.
    for (int r = 0; r < 3; ++r) SkelRowMul(local[r], parent, out[r]);
    SkelRowMul(local[3], parent, out[3]);
    for (int c = 0; c < 3; ++c) out[3][c] += parent[3][c];
}

void SkelUnit(float v[3]) {
    const float l = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    // A vector of almost no length stays as it is, which avoids dividing by zero.
    if (l > 1e-12f) v[0] /= l, v[1] /= l, v[2] /= l;
}

void SkelCross(const float a[3], const float b[3], float out[3]) {
    out[0] = a[1] * b[2] - a[2] * b[1], out[1] = a[2] * b[0] - a[0] * b[2], out[2] = a[0] * b[1] - a[1] * b[0];
}

float SkelDot(const float a[3], const float b[3]) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// A null pointer means the caller did not ask for this vector, so it is skipped.
void SkelPut(const void* p, const float v[3]) {
    if (p == nullptr) return;
    BUVector3* out = static_cast<BUVector3*>(const_cast<void*>(p));
    *out = BUVector3(v[0], v[1], v[2]);
}

// False on a null pointer, with v left untouched, so the caller can keep its present value.
bool SkelGet(const void* p, float v[3]) {
    if (p == nullptr) return false;
    BUVector3 in;
    std::memcpy(&in, p, sizeof in);
    v[0] = in.x, v[1] = in.y, v[2] = in.z;
    return true;
}

}  // namespace

// Replaces the whole skeleton; earlier bends and writes are lost. Each bone starts with identity
// axes at its offset from the parent.
void FakeWorld::SetSkeleton(const std::vector<SkeletonBone>& bones) {
    mBones.clear();
    for (const SkeletonBone& b : bones) {
        PosedBone p{};
        p.def = b;
        // A parent must come before its child in the list, which PlaceBones relies on. Any other
        // index makes the bone a root: bone 2 naming parent 2 or 5 gets -1.
        if (b.parent >= int32_t(mBones.size())) p.def.parent = -1;
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c) p.local[r][c] = r == c ? 1.0f : 0.0f;
        for (int c = 0; c < 3; ++c) p.local[3][c] = b.offset[c];
        mBones.push_back(p);
    }
    PlaceBones();
}

// Turns the bone from its present pose, so repeated bends add up; its origin stays and its
// children follow. At a quarter turn, up becomes the old at, and at becomes the old up negated.
void FakeWorld::BendBone(uint32_t bone, float angle) {
    if (bone >= mBones.size()) return;
    const float c = std::cos(angle), s = std::sin(angle);
    // About the bone's x axis: up and at turn in their plane.
    Rows& m = mBones[bone].local;
    // Both new rows need both old ones, hence the copies before either is overwritten.
    float y[3], z[3];
    std::memcpy(y, m[1], sizeof y);
    std::memcpy(z, m[2], sizeof z);
    for (int k = 0; k < 3; ++k) m[1][k] = c * y[k] + s * z[k], m[2][k] = -s * y[k] + c * z[k];
    PlaceBones();
}

// Recomputes all world frames from the local ones. One forward pass is enough, because a parent's
// index is lower than its child's and its world frame is already fresh.
void FakeWorld::PlaceBones() {
    for (PosedBone& b : mBones) {
        if (b.def.parent < 0) {
            std::memcpy(b.world, b.local, sizeof b.world);
        } else {
            SkelCompose(b.local, mBones[size_t(b.def.parent)].world, b.world);
        }
    }
}

// FindBoneIndexFromCRC, BoneGetWorldPos and BoneSetWorldPos (up and at set the axes, the side
// follows; the position stays unless given), as the engine's objects answer them.
bool FakeWorld::AnswerBones(const std::string& entry, const CallIn& call, sandbox::Answer* out) {
    // Without a skeleton no bone entry is handled: false, and *out stays unchanged.
    if (mBones.empty()) return false;
    auto value = [&call](size_t i) { return i < call.values.size() ? call.values[i] : Value{}; };
    if (entry == "FindBoneIndexFromCRC") {
        const uint32_t crc = uint32_t(value(2).i);
        // 255 is the answer for a CRC no bone has; otherwise the first match wins, as the loop
        // stops once found changes.
        uint32_t found = 255u;
        for (size_t i = 0; i < mBones.size() && found == 255u; ++i) found = mBones[i].def.crc == crc ? uint32_t(i) : found;
        out->eReply = Reply::Value;
        out->value = Value::Int(found);
        return true;
    }
    const uint32_t bone = uint32_t(value(2).i);
    if (entry == "BoneGetWorldPos") {
        // Arguments 3 to 6 receive side, up, at and position, each optional. A bone index out of
        // range writes nothing yet still counts as answered.
        if (bone < mBones.size()) {
            for (int r = 0; r < 4; ++r) SkelPut(value(3 + size_t(r)).p, mBones[bone].world[r]);
        }
        out->eReply = Reply::Value;
        out->value = Value::Int(0);
        return true;
    }
    if (entry == "BoneSetWorldPos") {
        if (bone < mBones.size()) {
            Rows world;
            // Starting from the present world frame lets the caller leave out up, at or position
            // and keep the old one.
            std::memcpy(world, mBones[bone].world, sizeof world);
            float y[3], z[3], p[3];
            if (SkelGet(value(3).p, y)) std::memcpy(world[1], y, sizeof y);
            if (SkelGet(value(4).p, z)) std::memcpy(world[2], z, sizeof z);
            if (SkelGet(value(5).p, p)) std::memcpy(world[3], p, sizeof p);
            // Orthonormal again: up kept, at made square to it, side from both.
            SkelUnit(world[1]);
            // The projection needs up at unit length, so it is normalised first. For example up
            // (0,2,0) and at (0,1,1) give up (0,1,0), d = 1, at (0,0,1) and side (1,0,0).
            const float d = SkelDot(world[2], world[1]);
            for (int k = 0; k < 3; ++k) world[2][k] -= world[1][k] * d;
            SkelUnit(world[2]);
            SkelCross(world[1], world[2], world[0]);
            // Into the parent's frame (its rows orthonormal: the inverse is the transpose).
            PosedBone& b = mBones[bone];
            // A root has no parent frame, so its local frame is its world frame.
            if (b.def.parent < 0) {
                std::memcpy(b.local, world, sizeof world);
            } else {
                const Rows& pw = mBones[size_t(b.def.parent)].world;
                for (int r = 0; r < 4; ++r) {
                    float v[3] = {world[r][0], world[r][1], world[r][2]};
                    // Only the origin row is a point and loses the parent's origin; the axes are
                    // directions. With an unturned parent at (5,0,0), world position (7,1,0)
                    // becomes local (2,1,0).
                    if (r == 3)
                        for (int k = 0; k < 3; ++k) v[k] -= pw[3][k];
                    for (int c = 0; c < 3; ++c) b.local[r][c] = SkelDot(v, pw[c]);
                }
            }
            // Only the local frame was stored, so the world frames of this bone and its
            // descendants are rebuilt from it.
            PlaceBones();
        }
        out->eReply = Reply::Value;
        out->value = Value::Int(0);
        return true;
    }
    return false;
}

}  // namespace sandbox
