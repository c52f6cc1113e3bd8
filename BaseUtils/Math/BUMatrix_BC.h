// The common layer of the 4x4 matrix: rows x axis, y axis, z axis, position; row vectors
// (p' = p . M); y up. Plain code shared by every platform.
#pragma once

#include <cstdint>

#include "BaseUtils/Math/BUVector3.h"

class BUQuaternion;

class BUMatrix_BC {
public:
    // Flags of GetFaceCameraMat.
    static constexpr uint32_t kFaceCamera_FromThis = 0x10000;  // kept axis from this matrix even with a reference
    static constexpr uint32_t kFaceCamera_KeepX = 0x100000;
    static constexpr uint32_t kFaceCamera_KeepY = 0x200000;
    static constexpr uint32_t kFaceCamera_KeepZ = 0x400000;

    void SetIdentity();
    // Row i as a vector (its first three columns).
    BUVector3 GetRow(int i) const { return BUVector3(m[i][0], m[i][1], m[i][2]); }
    void SetRow(int i, const BUVector3& v) {
        m[i][0] = v.x;
        m[i][1] = v.y;
        m[i][2] = v.z;
    }
    BUVector3 GetPosition() const { return GetRow(3); }

    // Re-orthonormalises the rotation: z normalised, y made perpendicular to z and
    // normalised, x = y x z; M33 becomes 1.
    void Normalize();

    // Rebuilds the axes from a y and a z direction (both or neither; with yAxis alone the
    // current z row stands in for zAxis): y normalised, z made perpendicular to it (rebuilt
    // from a world axis when parallel) and normalised, x = y x z. pos, when given, becomes
    // the position row.
    void MakeOrthoNormal(const BUVector3* yAxis, const BUVector3* zAxis, const BUVector3* pos);

    // True when each axis row's dot product with b's, minus 1, lies within [-tol, tol] and the
    // positions are at most tol apart.
    bool IsIdentical(const BUMatrix_BC& b, float tol) const;

    // The rotation of the 3x3 part as a unit quaternion with w >= 0.
    void ToQuat(BUQuaternion& q) const;

    // A billboard matrix facing the camera, keeping the axes the flags name (from this
    // matrix, or from reference when given and kFaceCamera_FromThis is clear), with this
    // matrix's axis lengths and position. Without axis flags out = this. out may be this.
    void GetFaceCameraMat(BUMatrix_BC& out, const BUMatrix_BC& camera, const BUMatrix_BC* reference,
                          uint32_t flags) const;

    float m[4][4];
};
