// Collision-volume records: the primitives of a body's collision model as stored in a hierarchy
// resource or a game object's physics chunk. Each record is read through bounds checks into a
// native PSColVolumeRecord; nothing of the file is used in place.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "BaseUtils/Math/BUMatrix.h"
#include "BaseUtils/Math/BUVector3.h"
#include "Engine/Physic/Collision/PSShape.h"

// A convex-hull payload checked against its record: counts, where its arrays start inside the
// record data, and its header values. Array offsets count from the start of the whole data.
struct PSColVolumeHull {
    uint16_t uiVertexCount = 0;
    uint16_t uiFaceCount = 0;
    uint16_t uiRingCount = 0;
    uint16_t uiExtraCount = 0;
    uint16_t auiStartFaces[6] = {0, 0, 0, 0, 0, 0};
    BUVector3 vBoxCentre{0.0f, 0.0f, 0.0f};
    BUVector3 vBoxHalfExtents{0.0f, 0.0f, 0.0f};
    float fRadius = 0.0f;
    size_t uiVertices = 0;         // nv vertices
    size_t uiSupportVertices = 0;  // nv support vertices
    size_t uiFaces = 0;            // nf faces of 20 bytes
    size_t uiRings = 0;            // nr ring records of 20 bytes
    size_t uiExtras = 0;           // ne records of 6 bytes
    uint32_t uiArrayBytes = 0;     // 24 nv + 20 nf + 20 nr + 6 ne
};

struct PSColVolumeRecord {
    static constexpr uint32_t kFixedSize = 100;
    static constexpr uint32_t kMassBlockSize = 16;
    static constexpr uint32_t kRecFlag_Mass = 0x1;
    static constexpr uint32_t kRecFlag_CorrespondingCRC = 0x8;
    static constexpr float kMinBoxHalfExtent = 0.05f;

    uint32_t uiRawType = 0;                     // as stored
    CMColPrimTypes_e eType = kCMColPrimType_None;  // kCMColPrimType_None for values without shape
    int32_t iFrameIndex = -1;                   // -1 the object's root
    BUMatrix mLocal;
    uint32_t uiPrimFlags = 0;
    uint32_t uiObjColFlags = 0;
    uint32_t uiEnvColFlags = 0;
    uint32_t uiObjNoResponseFlags = 0;
    uint32_t uiEnvNoResponseFlags = 0;
    uint32_t uiDisableFlags = 0;
    uint32_t uiRecordFlags = 0;
    bool bHasMass = false;
    float fMassWeight = 0.0f;
    BUVector3 vCentreOfMass{0.0f, 0.0f, 0.0f};
    bool bHasCorrespondingCRC = false;
    uint32_t uiCorrespondingCRC = 0xFFFFFFFFu;
    // Payload by type: sphere radius; swept sphere radius and half length; box half extents
    // (each raised to at least 0.05); hull below.
    float fRadius = 0.0f;
    float fHalfLength = 0.0f;
    BUVector3 vHalfExtents{0.0f, 0.0f, 0.0f};
    PSColVolumeHull mHull;
    // Where the record starts in the data and how many bytes it takes.
    size_t uiOffset = 0;
    uint32_t uiLength = 0;
};

// Why a record was refused and where (offset into the data).
struct PSColVolumeError {
    const char* pWhat = nullptr;
    size_t uiOffset = 0;
};

// Reads the record at offset; false with the reason when it does not fit the data or its hull
// payload is inconsistent.
bool PSReadColVolumeRecord(const uint8_t* data, size_t size, size_t offset, PSColVolumeRecord& out,
                           PSColVolumeError& error);

// Reads count records that follow each other from the start of data; false (and out cleared) on
// the first refused record. consumed receives the sum of the record lengths.
bool PSReadColVolumes(const uint8_t* data, size_t size, uint32_t count, std::vector<PSColVolumeRecord>& out,
                      size_t& consumed, PSColVolumeError& error);
