// Webs: textured tubes along a curve game code gives as base positions. The curve is smoothed
// (Hermite interpolation with a number of inserted points that falls with the camera
// distance, straight runs collapsed), thinner strings can wind around it as helices, and each
// web and string is registered with clipping as a box and drawn as rings of vertices.
#pragma once

#include <cstdint>

#include "BaseUtils/Math/BUVector3.h"
#include "Engine/Graphics/GRClippableObj.h"

class GRCamera;
class GRWebMgrBC;
class GRWebStringData;
class RZTexture;

enum GRWebLOD_e : uint8_t { kWebLOD_0 = 0, kWebLOD_1, kWebLOD_2, kWebLOD_3, kWebLOD_4 };

// One vertex of a tube: position and texture coordinates.
struct WebVertex {
    float afPos[3];
    float fU, fV;
};

// The string parameters record game code reads and writes (56 bytes).
struct GRWebStringParams {
    uint32_t uiTag = 0x55AA0002u;
    uint32_t uiSize = 56;
    float afAmplitude[5] = {0.05f, 0.05f, 0.05f, 0.05f, 0.05f};
    float afTwist[5] = {3.14159265f, 3.14159265f, 3.14159265f, 3.14159265f, 3.14159265f};
    float fDensity = 20.0f;
    float fStartAngle = 0.0f;
};

// Main thread only.
class GRWebBC : public GRClippableObj {
public:
    static constexpr int kMaxBase = 5120;
    // Largest ring size per level of detail.
    static const uint16_t suiWebLOD[5];
    // Squared distances above which the levels drop: 4000, 1000, 100, 10.
    static const float sfLODThresholds[4];

    GRWebBC();
    // Frees the arrays, unregisters and destroys the strings.
    virtual ~GRWebBC();
    GRWebBC(const GRWebBC&) = delete;
    GRWebBC& operator=(const GRWebBC&) = delete;
    // The tube's rings (see GRWebImp).
    virtual void GenerateVertices(const GRCamera* camera, uint16_t& vertexCount, WebVertex* vertices,
                                  uint16_t& indexCount, uint16_t* indices) = 0;

    // Base and sample arrays for 2 to 5,120 base positions (nothing outside that range).
    void AllocPositions(int count);
    void FreePositions();
    void AllocWebStrings();
    // A new string count: the strings are rebuilt and their start angles spread evenly.
    void SetNbWebStrings(unsigned count);
    // New base positions: copied for the same count, re-allocated for another (a count
    // outside 2 to 5,120 leaves the web without positions).
    void RefreshBasePositions(int count, const BUVector3* positions);
    void SetLOD(GRWebLOD_e lod);
    // Recomputes a web whose update flag is set: level of detail, samples, strings, boxes.
    void Update();
    void UpdateCurrentLOD();
    void InterpolateSamplePositions();
    void RefreshWebStrings();
    static bool CanSkipPosition(const BUVector3* a, const BUVector3* b, const BUVector3* c, const BUVector3* d);
    void UpdateClippingBBox();
    void SetStringParams(unsigned string, const GRWebStringParams& params);
    void NeedUpdate();

    // Where the level of detail is measured from: the active render game cameras' render
    // camera positions. Tests may replace it.
    using CameraPosFn = unsigned (*)(BUVector3 out[2]);
    static CameraPosFn spfnCameraPositions;
    static unsigned DefaultCameraPositions(BUVector3 out[2]);

    GRWebMgrBC* mpMgr = nullptr;
    uint32_t muiIndex = 0;
    int miBaseCount = 0;
    int miSampleCapacity = 0;
    BUVector3* mpBase = nullptr;
    BUVector3* mpSamples = nullptr;
    int miSampleCount = 0;
    int miMaxInterp = 20;
    int miInterp = 20;
    uint8_t mucLOD = kWebLOD_2;
    uint8_t mucCurrentLOD = kWebLOD_2;
    float mfWidth = 0.0f;
    float mfVTiling = 1.0f;
    RZTexture* mpTexture = nullptr;
    GRWebStringData* mpStrings = nullptr;
    uint32_t muiStringCount = 0;
    uint8_t maucColour[4] = {255, 255, 255, 255};
    float mfUOffset = 0.0f;
    float mfVOffset = 0.0f;
    uint32_t muiFlags = 0;  // bit 0 hidden, bit 1 rings face the camera
    uint8_t mbUpdate = 1;

protected:
    void FreeStrings();
    bool AllocSamples();
};

class GRWebImp : public GRWebBC {
public:
    void GenerateVertices(const GRCamera* camera, uint16_t& vertexCount, WebVertex* vertices, uint16_t& indexCount,
                          uint16_t* indices) override;
};

class GRWebStringData : public GRWebImp {
public:
    GRWebStringData();
    float mafAmplitude[5];
    float mafTwist[5];
    float mfDensity = 20.0f;
    float mfCurrentDensity = 20.0f;
    float mfStartAngle = 0.0f;
};

class GRWeb : public GRWebImp {};
