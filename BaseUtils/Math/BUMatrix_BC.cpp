// Orthonormalisation, comparison, quaternion extraction and billboards of the 4x4 matrix.
#include "BaseUtils/Math/BUMatrix_BC.h"

#include <cmath>

#include "BaseUtils/Math/BUQuaternion.h"

// Builds and compares orthonormal bases, turns them into quaternions and aims them at a camera.
// Rows 0 to 2 are the axes and row 3 the position, and the bases are kept right-handed by taking a
// missing axis as the cross product of the other two in cyclic order.
void BUMatrix_BC::SetIdentity() {
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) m[i][j] = i == j ? 1.0f : 0.0f;
    }
}

// Row 2 keeps its direction, row 1 loses its part along row 2, and row 0 is rebuilt from both, so
// its old content has no effect.
void BUMatrix_BC::Normalize() {
    BUVector3 z = GetRow(2);
    z.Normalize();
    BUVector3 y = GetRow(1);
    y -= z * y.Dot(z);
    y.Normalize();
    SetRow(0, y ^ z);
    SetRow(1, y);
    SetRow(2, z);
    m[3][3] = 1.0f;
}

// Here y leads and z gives way, the reverse of Normalize. Without yAxis only the position can
// change.
void BUMatrix_BC::MakeOrthoNormal(const BUVector3* yAxis, const BUVector3* zAxis, const BUVector3* pos) {
    if (pos) SetRow(3, *pos);
    if (!yAxis) return;
    BUVector3 y = *yAxis;
    y.Normalize();
    BUVector3 z = zAxis ? *zAxis : GetRow(2);
    z -= y * z.Dot(y);
    if (z.LengthSq() < 1e-10f) {
        // z was parallel to y: start again from the world axis least aligned with y (on ties
        // the later axis).
        const float a[3] = {std::fabs(y.x), std::fabs(y.y), std::fabs(y.z)};
        int k = 0;
        // For y = (0, 1, 0) the x and z entries tie at 0, so k ends as 2 and z becomes (0, 0, 1).
        if (a[1] <= a[k]) k = 1;
        if (a[2] <= a[k]) k = 2;
        const float yk = k == 0 ? y.x : k == 1 ? y.y : y.z;
        BUVector3 e(k == 0 ? 1.0f : 0.0f, k == 1 ? 1.0f : 0.0f, k == 2 ? 1.0f : 0.0f);
        z = e - y * (yk / y.LengthSq());
    }
    z.Normalize();
    SetRow(0, y ^ z);
    SetRow(1, y);
    SetRow(2, z);
}

bool BUMatrix_BC::IsIdentical(const BUMatrix_BC& b, float tol) const {
    for (int i = 0; i < 3; ++i) {
        // The dot product of two unit rows is the cosine of their angle, so both matrices must
        // have unit axes: equal rows of length 2 give 4 and fail.
        float d = GetRow(i).Dot(b.GetRow(i)) - 1.0f;
        if (d < -tol || d > tol) return false;
    }
    return (GetRow(3) - b.GetRow(3)).LengthSq() <= tol * tol;
}

void BUMatrix_BC::ToQuat(BUQuaternion& q) const {
    // For a rotation, W, X, Y and Z are the squares of the quaternion's components and sum to 1.
    // The largest is therefore at least 0.25, which keeps the root and the division by r well away
    // from zero. A half turn about z gives 0, 0, 0, 1 and picks kZ.
    const float W = (m[0][0] + m[1][1] + m[2][2] + 1.0f) / 4.0f;
    const float X = W - (m[1][1] + m[2][2]) / 2.0f;
    const float Y = W - (m[2][2] + m[0][0]) / 2.0f;
    const float Z = W - (m[0][0] + m[1][1]) / 2.0f;
    enum { kW, kX, kY, kZ } pick;
    if (W >= X) {
        if (W > Y) pick = W > Z ? kW : kZ;
        else pick = Y > Z ? kY : kZ;
    } else {
        if (X > Y) pick = X > Z ? kX : kZ;
        else pick = Y > Z ? kY : kZ;
    }
    const float value = pick == kW ? W : pick == kX ? X : pick == kY ? Y : Z;
    const float r = std::sqrt(value);
    const float k = 0.25f / r;
    switch (pick) {
        case kW:
            q = BUQuaternion((m[1][2] - m[2][1]) * k, (m[2][0] - m[0][2]) * k, (m[0][1] - m[1][0]) * k, r);
            break;
        case kX:
            q = BUQuaternion(r, (m[1][0] + m[0][1]) * k, (m[2][0] + m[0][2]) * k, (m[1][2] - m[2][1]) * k);
            break;
        case kY:
            q = BUQuaternion((m[0][1] + m[1][0]) * k, r, (m[2][1] + m[1][2]) * k, (m[2][0] - m[0][2]) * k);
            break;
        case kZ:
            q = BUQuaternion((m[0][2] + m[2][0]) * k, (m[1][2] + m[2][1]) * k, r, (m[0][1] - m[1][0]) * k);
            break;
    }
    // A quaternion and its negative describe the same rotation; this settles on the one with w not
    // negative.
    if (q.w < 0.0f) q = BUQuaternion(-q.x, -q.y, -q.z, -q.w);
    const float len = std::sqrt(q.Dot(q));
    q = BUQuaternion(q.x / len, q.y / len, q.z / len, q.w / len);
}

void BUMatrix_BC::GetFaceCameraMat(BUMatrix_BC& out, const BUMatrix_BC& camera, const BUMatrix_BC* reference,
                                   uint32_t flags) const {
    const uint32_t axes = flags & (kFaceCamera_KeepX | kFaceCamera_KeepY | kFaceCamera_KeepZ);
    if (axes == 0) {
        out = *this;
        return;
    }
    const BUVector3 F = -camera.GetRow(2);  // towards the camera
    const BUVector3 U = camera.GetRow(1);
    const float sx = GetRow(0).Length(), sy = GetRow(1).Length(), sz = GetRow(2).Length();
    const BUVector3 pos = GetRow(3);
    BUVector3 r0, r1, r2;
    if (axes == (kFaceCamera_KeepX | kFaceCamera_KeepY | kFaceCamera_KeepZ)) {
        r0 = U ^ F;
        r0.SetLength(sx);
        r1 = U;
        r1.SetLength(sy);
        r2 = F;
        r2.SetLength(sz);
    } else {
        // The reference supplies only the kept axis; lengths and position still come from this.
        const BUMatrix_BC& src = (reference && !(flags & kFaceCamera_FromThis)) ? *reference : *this;
        // With two axis flags set, the first match in the order X, Y, Z wins. The kept row retains
        // its source length, while the other two take the lengths measured from this.
        if (axes & kFaceCamera_KeepX) {
            r0 = src.GetRow(0);
            r1 = r0 ^ F;
            r1.SetLength(sy);
            r2 = r0 ^ r1;
            r2.SetLength(sz);
        } else if (axes & kFaceCamera_KeepY) {
            r1 = src.GetRow(1);
            r0 = F ^ r1;
            r0.SetLength(sx);
            // With r1 = (0, 1, 0) and F = (0, 0, 1), r0 points along (-1, 0, 0) and r2 along (0,
            // 0, -1), away from the camera.
            r2 = r0 ^ r1;
            r2.SetLength(sz);
        } else {
            r2 = src.GetRow(2);
            r0 = F ^ r2;
            r0.SetLength(sx);
            r1 = r2 ^ r0;
            r1.SetLength(sy);
        }
    }
    out.SetRow(0, r0);
    out.SetRow(1, r1);
    out.SetRow(2, r2);
    out.SetRow(3, pos);
    out.m[0][3] = out.m[1][3] = out.m[2][3] = 0.0f;
    out.m[3][3] = 1.0f;
}
