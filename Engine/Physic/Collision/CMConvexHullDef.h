// CMConvexHullDef: a convex hull's shared, read-only definition, in native form. Built from the
// collision data's hull block after every count, index and array size was checked; the
// arrays live in the owning PSConvexHullDefData.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "BaseUtils/Math/BUPlane.h"
#include "BaseUtils/Math/BUVector3.h"

struct CMConvexHullFace {
    BUVector3 vNormal;  // unit, outward
    float fD;           // normal . x + d: height of x above the face
    uint16_t uiRingLength;
    uint16_t uiFirstRing;
};

// One edge of a face: its plane (normal out of the face), the vertex where it starts and the
// face on its other side.
struct CMConvexHullRing {
    BUPlane plane;
    uint16_t uiVertex;
    uint16_t uiNeighbourFace;
};

struct CMConvexHullDef {
    static constexpr size_t kHeaderSize = 72;

    uint16_t uiVertexCount = 0;
    uint16_t uiFaceCount = 0;
    uint16_t uiRingCount = 0;
    uint16_t uiExtraCount = 0;
    // Entry 2 axis + 1: the face a search for the positive direction of axis begins at;
    // 2 axis the negative one.
    uint16_t auiStartFaces[6] = {0, 0, 0, 0, 0, 0};
    BUVector3 vBoxCentre{0.0f, 0.0f, 0.0f};
    BUVector3 vBoxHalfExtents{0.0f, 0.0f, 0.0f};
    float fRadius = 0.0f;
    const BUVector3* pVertices = nullptr;
    const BUVector3* pSupportVertices = nullptr;
    const CMConvexHullFace* pFaces = nullptr;
    const CMConvexHullRing* pRings = nullptr;
};

// Owns a definition's arrays. Not copyable: the definition points into them.
class PSConvexHullDefData {
public:
    PSConvexHullDefData() = default;
    PSConvexHullDefData(const PSConvexHullDefData&) = delete;
    PSConvexHullDefData& operator=(const PSConvexHullDefData&) = delete;

    // Reads the hull block that starts at offset `at` of data (size bytes): every count,
    // array size, face ring, ring vertex and neighbour and start face is checked before the
    // native arrays are built. False with the reason otherwise.
    bool Load(const uint8_t* data, size_t size, size_t at, const char** why);
    // Reads a whole hull block (header and arrays) from bytes.
    bool LoadBlock(const uint8_t* data, size_t size, const char** why) { return Load(data, size, 0, why); }

    // Shared by the hulls built on it (and their copies): created with a count of 1 for its
    // creator; the last Release deletes it.
    void AddRef() { ++muiRefs; }
    void Release() {
        if (--muiRefs == 0) delete this;
    }

    const CMConvexHullDef& Def() const { return mDef; }
    CMConvexHullDef& Def() { return mDef; }
    // The byte size of the block's arrays: 24 nv + 20 nf + 20 nr + 6 ne.
    uint32_t GetArrayBytes() const { return muiArrayBytes; }

private:
    CMConvexHullDef mDef;
    std::vector<BUVector3> mVertices;
    std::vector<BUVector3> mSupport;
    std::vector<CMConvexHullFace> mFaces;
    std::vector<CMConvexHullRing> mRings;
    uint32_t muiArrayBytes = 0;
    uint32_t muiRefs = 1;
};
