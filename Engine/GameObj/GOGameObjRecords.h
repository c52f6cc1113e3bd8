// Native records read from a game object chunk (top-level type 4): the logic, physics,
// information and motion-trail records of one object, each read by version through a
// bounds-checked copy of its sub-chunk.
#pragma once

#include <cstdint>

#include "BaseUtils/Math/BUVector3.h"
#include "Engine/UpdateFrequencyParams.h"

// Object sub-chunk types.
enum GOChunkTypes_e : uint32_t {
    kGOChunk_Logic = 502,
    kGOChunk_Physic = 503,
    kGOChunk_Trail = 510,
    kGOChunk_Info = 511,
    kGOChunk_EmitterData = 513,
    kGOChunk_EmitterField = 514,
    kGOChunk_SplineNodes = 2503,
    kGOChunk_ZoneCubeMap = 2604,
    kGOChunk_ParamBlock = 5009,
    kGOChunk_RefResources = 5020,
};

// The common part of every information record.
struct CMChunkGOInfo {
    float afMatrix[16];       // local matrix, row-major, translation at [12..14]
    uint32_t uiFlags;         // 0x1 active; the rest become the object's flags
    uint32_t uiParentCRC;
    uint32_t uiParentBoneCRC; // 0xFFFFFFFF none
};

// Logic chunk 502, first sub-chunk (76 bytes for version 1, else 80).
struct GOLogicRecord {
    uint32_t uiLogicCodeCRC;
    UpdateFrequencyParams mFrequency;  // tags forced to 0x2D2D0000
    float fDeactivationDistance;       // FLT_MAX for version 1
};

// Physics chunk 503, first sub-chunk (version 1: 76 bytes, 2: 12, other: 16).
struct GOPhysicRecord {
    uint32_t uiBodyFlags;
    float fDistanceA;       // 0 or less stored as FLT_MAX
    float fDistanceB;
    float fPhysicDistance;  // FLT_MAX for versions 1 and 2
};

// Collision volumes of chunk 503 (second sub-chunk): a CRC table and at most 2,048 bytes of
// volume data.
struct GOCollisionVolumes {
    static constexpr uint32_t kMaxData = 2048;
    static constexpr uint32_t kMaxEntries = 1024;
    struct Entry {
        uint32_t uiCRC;
        uint32_t uiValue;
    };
    uint32_t uiCount = 0;
    Entry* pEntries = nullptr;  // owned (new[]), uiCount entries
    uint32_t uiDataSize = 0;
    uint16_t uiVersion = 0;
    uint8_t aData[kMaxData];

    GOCollisionVolumes() = default;
    ~GOCollisionVolumes() { delete[] pEntries; }
    GOCollisionVolumes(const GOCollisionVolumes&) = delete;
    GOCollisionVolumes& operator=(const GOCollisionVolumes&) = delete;
};

// Information chunk 511, first sub-chunk: the object type and its record, normalised to the
// record's current size (older short forms padded as their versions say).
struct GOInfoRecord {
    static constexpr uint32_t kMaxSize = 316;
    uint32_t uiType = 0;     // 257 to 263
    uint16_t uiVersion = 0;  // of the sub-chunk
    uint32_t uiSize = 0;     // record size after normalisation
    uint32_t uiStoredSize = 0;
    uint8_t aBytes[kMaxSize] = {};
    CMChunkGOInfo mCommon = {};

    uint32_t U32At(uint32_t offset) const;
    float F32At(uint32_t offset) const;
    uint16_t U16At(uint32_t offset) const;
};

// Motion trail record 510 (116 bytes from version 3, 112 before).
struct GOTrailRecord {
    static constexpr uint32_t kMaxPoints = 4;
    uint32_t uiFlags;
    uint32_t uiIndexWord;     // -1 for versions 2 and below
    uint32_t uiTrailCRC;      // motion-trail resource
    uint32_t uiPointCount;    // clamped to 4
    uint32_t auiBoneCRC[kMaxPoints];
    BUVector3 aOffsets[kMaxPoints];
    float fValue;
};
