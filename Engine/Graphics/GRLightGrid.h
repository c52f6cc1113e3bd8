// GRLightGrid: baked ambient lighting of a box-shaped region, a grid of cells holding six
// colours each (one per axis direction); GRLightGridsMgrBC keeps the grids of the active
// environments in a primary and a secondary list and sums the cubes that contain a position.
#pragma once

#include <cstdint>
#include <vector>

#include "BaseUtils/Math/BUVector3.h"
#include "Engine/Loading/LDRawPart.h"

class LDChunk;
class BUStream;

// The 116-byte grid header as stored.
struct GRLightGridHeader {
    uint32_t uiFaceFormat = 0xFFFFFFFFu;  // 0 to 3
    uint32_t uiFlags = 0xFFFFFFFFu;       // bit 0 enabled; bit 1 secondary list
    float afBaseColour[3] = {};
    float afWorldToGrid[16] = {};         // row-major; grid point = (x, y, z, 1) * matrix
    float afExtent[3] = {};
    float afCount[3] = {};
    float fIntensity = 0.0f;
    uint32_t uiDataSize = 0xFFFFFFFFu;
};

class GRLightGrid : public LDRawPart<GRLightGrid> {
public:
    static constexpr uint32_t kHeaderSize = 116;
    static constexpr uint32_t kBlockSize = 0x40000;
    static constexpr uint32_t kFlag_Enabled = 1;
    static constexpr uint32_t kFlag_Secondary = 2;

    GRLightGrid(uint32_t crc, uint32_t index, uint32_t environment)
        : uiCRC(crc), uiIndex(index), hEnvironment(environment) {}

    // Bytes per face of formats 0 to 3.
    static constexpr uint32_t skuiFaceSize[4] = {12, 3, 2, 1};
    // Bytes per face of a format; 0 for a format above 3.
    static uint32_t GetFaceSize(uint32_t format);

    // Reads the grid from its chunk (versions 5 and 6 only; other versions read nothing and
    // leave the grid as it was). False when the header is short or contradicts itself (format
    // above 3, a count that is not a whole number from 1, an extent not above 0, face data
    // smaller than its cells or larger than the chunk).
    bool Load(LDChunk& chunk, BUStream& stream);
    // The same on a chunk payload in memory (tests, tools).
    bool Parse(const uint8_t* data, uint32_t size);

    // The six colours (+X, -X, +Y, -Y, +Z, -Z) at a world position; false outside the grid.
    bool GetCubeLighting(const BUVector3& position, BUVector3* faces) const;

    const GRLightGridHeader& GetHeader() const { return mHeader; }
    // Bit 0 of the flag word: the grid lights objects.
    void SetActive(bool on) { mHeader.uiFlags = on ? (mHeader.uiFlags | 1u) : (mHeader.uiFlags & ~1u); }
    uint32_t GetSlicesPerBlock() const { return muiSlicesPerBlock; }
    uint32_t GetBlockCount() const { return muiBlockCount; }
    // The decoded face of a cell (x, y, z): unscaled colour.
    BUVector3 GetFace(uint32_t x, uint32_t y, uint32_t z, uint32_t face) const;

    uint32_t uiCRC;
    uint32_t uiIndex;
    uint32_t hEnvironment;
    // The render camera mask of the environment's octree (null: the grid serves no camera).
    const uint32_t* puiRenderCamMask = nullptr;
    GRLightGrid* pNext = nullptr;
    bool bListed = false;

private:
    GRLightGridHeader mHeader;
    std::vector<uint8_t> mFaces;  // the cells' faces (as many bytes as the cells need)
    uint32_t muiCount[3] = {};
    float mfCellSize[3] = {};
    uint32_t muiSlicesPerBlock = 0;
    uint32_t muiBlockCount = 0;
    bool mbLoaded = false;
};

class GRLightGridsMgrBC {
public:
    // Appends the grid to the list its flag bit 1 names; false for null or a grid already listed.
    bool AddLightGrid(GRLightGrid* grid);
    // Unlinks the grid from its list; false for null or a grid not there.
    bool RemoveLightGrid(GRLightGrid* grid);
    // The summed cubes of the primary grids containing the position, or of the secondary
    // grids when no primary grid contains it.
    void GetInterpolatedCube(const BUVector3& position, uint32_t cameraMask, BUVector3* faces) const;
    int InternalInterpolateCube(GRLightGrid* list, const BUVector3& position, uint32_t cameraMask,
                                BUVector3* faces) const;
    GRLightGrid* GetPrimary() const { return mpPrimary; }
    GRLightGrid* GetSecondary() const { return mpSecondary; }

private:
    GRLightGrid* mpPrimary = nullptr;
    GRLightGrid* mpSecondary = nullptr;
};

// The light-grids manager the graphics manager makes; this platform adds nothing to it.
class GRLightGridsMgrImp : public GRLightGridsMgrBC {};

// The manager of the running graphics manager (null before its Init).
extern GRLightGridsMgrBC* gpLightGridsMgr;
