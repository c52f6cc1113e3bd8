// Box volume projection onto environment octrees.
#include "Engine/Graphics/GROctreeProjection.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include "BaseUtils/Containers/BUDbvtNode.h"
#include "Engine/Graphics/GROctree.h"
#include "Engine/Resources/RZLE.h"

namespace {

// Collects the octree triangles that lie in an oriented box volume and gives them texture
// coordinates across it. GRProjectInOctrees builds the volume, then a Projector walks the octrees
// that are not clipped: it transforms a mesh's vertices into a scratch array, reads its strip, and
// lets GRAddTriangle reject or append each triangle. The Projector's vertex count and output block
// are shared by all octrees of a call. The leaf callback and the volume's world box serve a tree
// walk that gathers candidate octrees beforehand.
constexpr uint32_t kOut_UNeg = 0x2000000, kOut_UPos = 0x1000000, kOut_VNeg = 0x8000000, kOut_VPos = 0x4000000;
constexpr uint32_t kOut_WNeg = 0x20000000, kOut_WPos = 0x10000000;
constexpr uint32_t kMaxPrims = 2048, kMaxInstances = 768;

float Dot(const float* a, const float* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

void Cross(const float* a, const float* b, float* out) {
    out[0] = a[1] * b[2] - a[2] * b[1];
    out[1] = a[2] * b[0] - a[0] * b[2];
    out[2] = a[0] * b[1] - a[1] * b[0];
}

// Below 0 by the sign bit (-0.0 counts); above 1 by the sign bit of 1 - x.
uint32_t Outcode(float u, float v, float w) {
    // One bit per side lets a triangle be rejected with a single AND of its three codes. For u =
    // 1.25, v = 0.5, w = -0.1 the code is kOut_UPos | kOut_WNeg. A coordinate of exactly 1 counts
    // as inside, since 1 - 1 is +0.
    uint32_t code = 0;
    if (std::signbit(u)) code |= kOut_UNeg;
    if (std::signbit(1.0f - u)) code |= kOut_UPos;
    if (std::signbit(v)) code |= kOut_VNeg;
    if (std::signbit(1.0f - v)) code |= kOut_VPos;
    if (std::signbit(w)) code |= kOut_WNeg;
    if (std::signbit(1.0f - w)) code |= kOut_WPos;
    return code;
}

// Working state of one projection. It refers to the volume and writes to the output without owning
// either, so both must outlive it. The scratch vertices belong to the mesh transformed last, so
// Transform has to run before Strip for the same mesh.
struct Projector {
    const GRProjectionVolume& vol;
    uint32_t mask;
    GRVertex* out;
    uint16_t capacity;
    uint16_t count = 0;
    bool full = false;
    std::vector<GROctreeVertexData> scratch;

    // The strip of one prim or mesh over its transformed vertices; false when the output filled.
    bool Strip(const GROctree& t, uint32_t idxBuffer, uint32_t idxOffset, uint32_t idxCount, uint32_t format,
               bool doubleSided, bool bothWindings) {
        const std::vector<uint8_t>& ib = t.GetIdxBuffers()[idxBuffer];
        const bool wide = (format & 0x10) != 0;
        // Format bit 0x10 selects 16-bit little-endian indices, otherwise they are single bytes.
        // idxOffset counts bytes in both cases.
        auto index = [&](uint32_t k) -> uint32_t {
            return wide ? RZReadLE16(ib.data() + idxOffset + 2 * k) : ib[idxOffset + k];
        };
        for (uint32_t k = 0; k + 2 < idxCount; ++k) {
            uint32_t a = index(k), b = index(k + 1), c = index(k + 2);
            // Repeated indices make triangles without area. They are skipped, but k still
            // advances, so the winding parity of the rest of the strip is kept.
            if (a == b || b == c || a == c) continue;
            // Indices past the vertices are data damage: such a triangle is left out.
            if (a >= scratch.size() || b >= scratch.size() || c >= scratch.size()) continue;
            // Neighbouring strip triangles wind in opposite ways, so the even ones are swapped.
            // Indices 5, 6, 7, 8 give (5, 7, 6) and then (6, 7, 8), which run along the shared
            // edge 6-7 in opposite directions and so face the same way.
            if (!(k & 1)) std::swap(b, c);
            if (!GRAddTriangle(scratch[a], scratch[b], scratch[c], vol.aBox, doubleSided, bothWindings, count, out,
                               capacity)) {
                return false;
            }
        }
        return true;
    }

    // Brings positions to world space either by the matrix, with row vectors and the translation
    // in m[12] to m[14], or by adding an offset. add is read only when m is null and must then be
    // valid. The new size of scratch is also the limit Strip checks indices against.
    void Transform(const GROctree& t, uint32_t vb, uint32_t offset, uint32_t stride, uint32_t n, const float* add,
                   const float* m) {
        const std::vector<uint8_t>& data = t.GetVtxBuffers()[vb];
        scratch.resize(n);
        for (uint32_t i = 0; i < n; ++i) {
            const uint8_t* p = data.data() + offset + size_t(i) * stride;
            float q[3] = {RZReadLEF32(p), RZReadLEF32(p + 4), RZReadLEF32(p + 8)};
            float w[3];
            if (m) {
                for (int c = 0; c < 3; ++c) w[c] = q[0] * m[c] + q[1] * m[4 + c] + q[2] * m[8 + c] + m[12 + c];
            } else {
                for (int c = 0; c < 3; ++c) w[c] = q[c] + add[c];
            }
            GRProjectVertex(vol, w, scratch[i]);
        }
    }

    bool Octree(GROctree& t) {
        std::vector<const GROctreePrim*> prims(kMaxPrims);
        std::vector<const GROctreeObjInstance*> inst(kMaxInstances);
        uint32_t instCount = 0;
        const uint32_t primCount =
            t.GetPrimList(prims.data(), kMaxPrims, inst.data(), kMaxInstances, vol.aPlanes, instCount, false);
        for (uint32_t i = 0; i < primCount; ++i) {
            const GROctreePrim& p = *prims[i];
            const uint32_t flags = t.GetMaterialFlags(p.uiMaterial);
            // The material must share at least one bit with the mask, so a mask of 0 projects
            // nothing.
            if (!(flags & mask) || (p.uiFlags & 0x10)) continue;
            // Testing the box first spares the transform of every vertex of a prim outside the
            // volume.
            if (!GRIsBoxVisible(p.afCentre, p.afHalf, vol.aPlanes)) continue;
            Transform(t, p.uiVtxBuffer, p.uiVtxOffset, p.uiVtxStride, p.uiVtxCount, p.afCentre, nullptr);
            if (!Strip(t, p.uiIdxBuffer, p.uiIdxOffset, p.uiIdxCount, p.uiVtxFormat, flags & 1, p.uiFlags & 1)) {
                return false;
            }
        }
        for (uint32_t i = 0; i < instCount; ++i) {
            const GROctreeObjInstance& in = *inst[i];
            if (!GRIsBoxVisible(in.afCentre, in.afHalf, vol.aPlanes)) continue;
            const GROctreeObj& obj = t.GetObjs()[in.uiObject];
            if (obj.uiLODCount == 0) continue;
            // LOD 0 is used whatever the distance, so the result does not depend on a camera.
            const GROctreeObjLOD& lod = obj.aLODs[0];
            for (uint32_t k = 0; k < lod.uiMeshCount; ++k) {
                const GROctreeObjMesh& m = t.GetMeshes()[lod.uiFirstMesh + k];
                const uint32_t flags = t.GetMaterialFlags(m.uiMaterial);
                if (!(flags & mask) || (m.uiFlags & 0x10)) continue;
                // The vertex data was checked with the mesh's own stride; a reduced stride stays inside it.
                uint32_t stride = m.uiVtxStride;
                if (in.aiLODTexture[0] >= 0 && (m.uiFlags & 0x4)) {
                    // The position takes the first 12 bytes, so the stride is cut only if those
                    // remain. Without the 0x2000 bit, a stride of 24 becomes 16, while a stride of
                    // 16 stays as it is because 12 + 8 exceeds it.
                    const uint32_t cut = (m.uiVtxFormat & 0x2000) ? 4 : 8;
                    if (stride >= 12 + cut) stride -= cut;
                }
                Transform(t, m.uiVtxBuffer, m.uiVtxOffset, stride, m.uiVtxCount, nullptr, in.afMatrix);
                if (!Strip(t, m.uiIdxBuffer, m.uiIdxOffset, m.uiIdxCount, m.uiVtxFormat, flags & 1, m.uiFlags & 1)) {
                    return false;
                }
            }
        }
        return true;
    }
};

}  // namespace

void GRComputeClippingPlanes(float halfWidth, float nearDist, float farDist, const float frame[4][3],
                             BUPlane planes[6]) {
    const float* X = frame[0];
    const float* Y = frame[1];
    const float* Z = frame[2];
    const float* O = frame[3];
    auto plane = [](const float* n, float sign, float d) { return BUPlane(BUVector3(n[0], n[1], n[2]) * sign, d); };
    // The order is far, near, then the negative and positive sides of X and of Y. A positive
    // distance means outside: with O at the origin and a far distance of 10, a point 12 along a
    // unit Z gives 12 - 10 = 2 on the first plane.
    planes[0] = plane(Z, 1, -Dot(Z, O) - farDist);
    planes[1] = plane(Z, -1, Dot(Z, O) - nearDist);
    planes[2] = plane(X, -1, Dot(X, O) - halfWidth);
    planes[3] = plane(X, 1, -Dot(X, O) - halfWidth);
    planes[4] = plane(Y, -1, Dot(Y, O) - halfWidth);
    planes[5] = plane(Y, 1, -Dot(Y, O) - halfWidth);
}

bool GRIsBoxVisible(const float* c, const float* e, const BUPlane planes[6]) {
    for (int i = 0; i < 6; ++i) {
        const BUPlane& p = planes[i];
        const float d = p.normal.x * c[0] + p.normal.y * c[1] + p.normal.z * c[2] + p.d;
        // r is the reach of the box along the plane normal. With d = 3 and r = 2 the box is wholly
        // outside; with d = 1.5 it still crosses. The test is conservative: a box near a corner of
        // the volume can pass all six planes without touching it.
        const float r = std::fabs(p.normal.x * e[0]) + std::fabs(p.normal.y * e[1]) + std::fabs(p.normal.z * e[2]);
        if (d > 0.0f && !(d < r)) return false;
    }
    return true;
}

bool GRComputeProjectionVolume(const BUVector3& position, const BUVector3& target, const BUVector3& up,
                               float s, GRProjectionVolume& v) {
    const float d[3] = {target.x - position.x, target.y - position.y, target.z - position.z};
    const float L = std::sqrt(Dot(d, d));
    // The negated comparisons also reject NaN. v has not been written yet, so a failed call leaves
    // it unchanged.
    if (!(L > 0.0f) || !(s > 0.0f)) return false;
    const float f[3] = {d[0] / L, d[1] / L, d[2] / L};
    const float U[3] = {up.x, up.y, up.z};
    Cross(U, f, v.aFrame[0]);
    std::memcpy(v.aFrame[1], U, sizeof(U));
    std::memcpy(v.aFrame[2], f, sizeof(f));
    v.aFrame[3][0] = position.x;
    v.aFrame[3][1] = position.y;
    v.aFrame[3][2] = position.z;
    for (int k = 0; k < 3; ++k) {
        v.aBox[0][k] = v.aFrame[0][k] * s;
        v.aBox[1][k] = U[k] * s;
        // The box is centred halfway along the volume: for L = 10 its depth half axis is 5 f and
        // its centre lies 5 f from the position. The planes below measure from the position
        // itself, hence 0 to L.
        v.aBox[2][k] = f[k] * L / 2;
        v.aBox[3][k] = v.aFrame[3][k] + f[k] * L / 2;
    }
    v.fHalfSize = s;
    v.fLength = L;
    GRComputeClippingPlanes(s, 0.0f, L, v.aFrame, v.aPlanes);
    return true;
}

void GRProjectVertex(const GRProjectionVolume& v, const float* p, GROctreeVertexData& out) {
    // Coordinates (a, b, c) in the frame: p - O = a X + b Y + c Z (the rows need not be orthonormal).
    const float* X = v.aFrame[0];
    const float* Y = v.aFrame[1];
    const float* Z = v.aFrame[2];
    const float q[3] = {p[0] - v.aFrame[3][0], p[1] - v.aFrame[3][1], p[2] - v.aFrame[3][2]};
    float yz[3], zx[3], xy[3];
    Cross(Y, Z, yz);
    Cross(Z, X, zx);
    Cross(X, Y, xy);
    // Cramer's rule with the cross products as cofactors. A zero determinant, as when up is
    // parallel to the direction, sets all three coordinates to 0 instead of dividing by it.
    const float det = Dot(X, yz);
    const float a = det != 0.0f ? Dot(q, yz) / det : 0.0f;
    const float b = det != 0.0f ? Dot(q, zx) / det : 0.0f;
    const float c = det != 0.0f ? Dot(q, xy) / det : 0.0f;
    std::memcpy(out.afPos, p, 3 * sizeof(float));
    // Maps -fHalfSize..fHalfSize to 0..1, with v flipped so that it falls as b rises. For a half
    // size of 2, a = 1 gives u = 0.75 and b = 1 gives v = 0.25.
    out.fU = 0.5f * a / v.fHalfSize + 0.5f;
    out.fV = -0.5f * b / v.fHalfSize + 0.5f;
    out.uiOutcode = Outcode(out.fU, out.fV, c / v.fLength);
}

bool GRAddTriangle(const GROctreeVertexData& t0, const GROctreeVertexData& t1, const GROctreeVertexData& t2,
                   const float B[4][3], bool doubleSided, bool bothWindings, uint16_t& count, GRVertex* out,
                   uint16_t capacity) {
    // Rejects only when all three vertices lie beyond one common side. Triangles that cross a side
    // are kept whole, not clipped, so output coordinates can leave 0..1.
    if (t0.uiOutcode & t1.uiOutcode & t2.uiOutcode) return true;
    // Twice the signed area in (u, v). The points (0, 0), (0, 1), (1, 0) give -1, which counts as
    // front; the small threshold leaves slivers out of the front case.
    const float area = (t1.fU - t0.fU) * (t2.fV - t1.fV) - (t2.fU - t1.fU) * (t1.fV - t0.fV);
    const bool front = area <= -1e-6f;
    if (!front && !doubleSided) return true;
    const float e1[3] = {t0.afPos[0] - t1.afPos[0], t0.afPos[1] - t1.afPos[1], t0.afPos[2] - t1.afPos[2]};
    const float e2[3] = {t0.afPos[0] - t2.afPos[0], t0.afPos[1] - t2.afPos[1], t0.afPos[2] - t2.afPos[2]};
    float n[3];
    Cross(e1, e2, n);
    const float len = std::sqrt(Dot(n, n));
    if (!(len > 0.0f)) return true;
    for (float& x : n) x /= len;
    const float d = -Dot(n, t0.afPos);
    // Compares the distance from the box centre to the triangle's plane with the reach of the
    // three half axes along the normal. It catches triangles whose outcodes share no side but
    // whose plane misses the box.
    if (std::fabs(Dot(n, B[3]) + d) - std::fabs(Dot(n, B[0])) - std::fabs(Dot(n, B[1])) - std::fabs(Dot(n, B[2])) >
        1e-6f) {
        return true;
    }
    const float fl = std::sqrt(Dot(B[2], B[2]));
    // B[2] is the direction scaled by half the length, hence the division. A cosine under 0.25
    // means the surface is tilted more than about 75 degrees from facing the projection, which
    // would stretch the image.
    if (!(fl > 0.0f) || std::fabs(Dot(n, B[2]) / fl) < 0.25f) return true;
    auto put = [&](const GROctreeVertexData& a, const GROctreeVertexData& b, const GROctreeVertexData& c) {
        // Room for all three vertices is checked before the first is written, so count stays a
        // multiple of 3.
        if (uint32_t(count) + 3 > capacity) return false;
        for (const GROctreeVertexData* t : {&a, &b, &c}) {
            GRVertex& o = out[count++];
            std::memcpy(o.afPos, t->afPos, sizeof(o.afPos));
            o.uiColour = 0xFFFFFFFFu;
            o.fU = t->fU;
            o.fV = t->fV;
        }
        return true;
    };
    if (!doubleSided) return put(t0, t1, t2);
    // With bothWindings, both orders are emitted. Without it, a front triangle keeps its order and
    // any other is emitted reversed, so one copy results either way.
    if ((bothWindings || front) && !put(t0, t1, t2)) return false;
    if (!(front && !bothWindings) && !put(t2, t1, t0)) return false;
    return true;
}

bool GRProjectInOctrees(GROctree* const* octrees, uint32_t octreeCount, const BUVector3& position,
                        const BUVector3& target, const BUVector3& up, float halfSize, uint16_t& count,
                        GRVertex*& vertices, uint16_t maxTriangles, uint32_t materialMask, bool keep) {
    GRProjectionVolume vol;
    if (!GRComputeProjectionVolume(position, target, up, halfSize, vol)) return false;
    const uint32_t capacity32 = uint32_t(maxTriangles) * 3;
    // The count is 16 bits wide, so the block is limited to 65535 vertices or 21845 triangles: a
    // request for 30000 would need 90000 and is cut to that.
    const uint16_t capacity = capacity32 > 0xFFFF ? uint16_t(0xFFFF - 0xFFFF % 3) : uint16_t(capacity32);
    GRVertex* block = new (std::nothrow) GRVertex[capacity ? capacity : 1];
    if (!block) return false;
    Projector pr{vol, materialMask, block, capacity, 0, false, {}};
    for (uint32_t i = 0; i < octreeCount; ++i) {
        GROctree* t = octrees[i];
        if (!t || t->IsClippedByPlanes(vol.aPlanes)) continue;
        // A full output ends this octree; the others still add nothing once full.
        pr.Octree(*t);
    }
    // The block is handed over even when nothing was found and the result is false, so the caller
    // has to delete[] it then too. The earlier false returns leave vertices untouched; a caller
    // that sets it to null first can tell the two apart.
    if (keep) {
        count = pr.count;
        vertices = block;
        return pr.count > 0;
    }
    if (pr.count == 0) {
        delete[] block;
        return false;
    }
    // The copy is trimmed to the vertices found. The outputs are assigned only once it exists.
    GRVertex* copy = new (std::nothrow) GRVertex[pr.count];
    if (!copy) {
        delete[] block;
        return false;
    }
    std::memcpy(copy, block, sizeof(GRVertex) * pr.count);
    delete[] block;
    count = pr.count;
    vertices = copy;
    return true;
}

int GRProjectInOctreeCallback::Process(const BUDbvtNode<GROctree>* leaf) {
    GROctree* t = leaf ? leaf->mpUserObject : nullptr;
    // The list is not cleared here, so a callback used for a second walk adds to the octrees of
    // the first.
    if (t && std::find(mOctrees.begin(), mOctrees.end(), t) == mOctrees.end()) mOctrees.push_back(t);
    return 1;
}

void GRProjectionVolumeBox(const GRProjectionVolume& v, BUVector3& minimum, BUVector3& maximum) {
    float lo[3], hi[3];
    for (int k = 0; k < 3; ++k) {
        // The reach on a world axis is the sum of the half axes' absolute components: (1, 0, 0),
        // (0, 2, 0) and (1, 0, 3) give 2, 2 and 3.
        const float r = std::fabs(v.aBox[0][k]) + std::fabs(v.aBox[1][k]) + std::fabs(v.aBox[2][k]);
        lo[k] = v.aBox[3][k] - r;
        hi[k] = v.aBox[3][k] + r;
    }
    minimum = BUVector3(lo[0], lo[1], lo[2]);
    maximum = BUVector3(hi[0], hi[1], hi[2]);
}
