// Projection of an oriented box volume onto environment octrees: every prim and LOD-0 instance
// triangle inside the volume, facing it and not too steep, is returned as vertices whose
// (u, v) is the position across the volume. Also the plane construction and box test shared
// with the shadow volumes.
#pragma once

#include <cstdint>
#include <vector>

#include "BaseUtils/Containers/BUDynCollideCallback.h"
#include "BaseUtils/Math/BUPlane.h"
#include "BaseUtils/Math/BUVector3.h"

class GROctree;

struct GRVertex {
    float afPos[3];
    uint32_t uiColour;
    float fU, fV;
};

// One transformed input vertex: world position, (u, v) and the outcode of (u, v, w).
struct GROctreeVertexData {
    float afPos[3];
    float fU, fV;
    uint32_t uiOutcode;
};

// The projection volume: frame rows X = U x f, Y = U, Z = f, O = P; box rows (half axes, centre).
struct GRProjectionVolume {
    float aFrame[4][3];
    float aBox[4][3];
    float fHalfSize, fLength;
    BUPlane aPlanes[6];
};

// Planes of a box along the frame's Z from near to far, halfWidth across X and Y (outwards).
void GRComputeClippingPlanes(float halfWidth, float nearDist, float farDist, const float frame[4][3],
                             BUPlane planes[6]);
// False when the box (centre, half extents) lies outside one of the 6 planes.
bool GRIsBoxVisible(const float* centre, const float* half, const BUPlane planes[6]);
// The volume from position towards target, up and half size; false when degenerate.
bool GRComputeProjectionVolume(const BUVector3& position, const BUVector3& target, const BUVector3& up,
                               float halfSize, GRProjectionVolume& out);
// World point to (u, v, w) and its outcode.
void GRProjectVertex(const GRProjectionVolume& v, const float* p, GROctreeVertexData& out);
// Appends the triangle's kept copies; false only when the output is full.
bool GRAddTriangle(const GROctreeVertexData& t0, const GROctreeVertexData& t1, const GROctreeVertexData& t2,
                   const float box[4][3], bool doubleSided, bool bothWindings, uint16_t& count, GRVertex* out,
                   uint16_t capacity);
// Projects onto the octrees. Without keep: true with a new[] array of count vertices the caller
// owns; false (outputs untouched) when nothing was found or the copy could not be made. With
// keep: vertices is a new[] block of maxTriangles x 3 vertices holding count; true when count > 0.
bool GRProjectInOctrees(GROctree* const* octrees, uint32_t octreeCount, const BUVector3& position,
                        const BUVector3& target, const BUVector3& up, float halfSize, uint16_t& count,
                        GRVertex*& vertices, uint16_t maxTriangles, uint32_t materialMask, bool keep);

// Leaf callback of the walk over the graphics manager's tree of octree boxes: collects the
// octrees whose box the projection volume's box overlaps, each once. Always goes on.
class GRProjectInOctreeCallback : public BUDynCollideCallback<GROctree> {
public:
    int Process(const BUDbvtNode<GROctree>* leaf) override;
    std::vector<GROctree*> mOctrees;
};

// The world box around a projection volume (for the walk over the tree of octrees).
void GRProjectionVolumeBox(const GRProjectionVolume& v, BUVector3& minimum, BUVector3& maximum);
