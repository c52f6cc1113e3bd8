// GRRenderMotionTrail: draws motion trails as indexed triangle strips through the trail
// entry point: per trail, vertex and index data built at most once per engine frame (shared by
// every camera and copy), the view, channel and opacity constants, an optional texture and
// one combiner stage. Keeps no state of its own beyond the pass.
#pragma once

#include <cstdint>

#include "Engine/Graphics/GRMotionTrail.h"

class GRCamera;
class GRTransparencyList;
class RZMotionTrail;
struct TransSortEntry;

// The vertex: current position (w: across coordinate), older position (w: texture V), and
// section, factor x 255, side marker, point index.
struct GRMotionTrailVtx3DS {
    float afCur[4];
    float afPrev[4];
    uint8_t aucInfo[4];
};
static_assert(sizeof(GRMotionTrailVtx3DS) == 36, "the trail vertex is 36 bytes");

struct GRMTVtxBufParams {
    uint32_t uiPoints = 1;
    const GRMotionTrailBC* pTrail = nullptr;  // whose frames are drawn
    const RZMotionTrail* pDefinition = nullptr;
    const GRMotionTrailFrame* pStart = nullptr;
    const BUMatrix* pRelative = nullptr;
    float fLiveCount = 0.0f;
    float fLife = 0.0f;
    float fOpacity = 1.0f;
    float fHalfWidth = 0.0f;
    bool bVFromTexCoord = false;
    bool bVFromIndex = false;
    bool bCopy = false;
};

// Main thread. Render and PreRender hold the definitions' lock (RZMotionTrail::DefinitionsLock)
// while they read a trail, its definition and its frames.
class GRRenderMotionTrail {
public:
    static void Begin();
    static void Render(GRMotionTrail* trail, GRCamera* camera, float distance);
    static void End();
    // The trail's buffers for this engine frame (a copy's are its source's).
    static const GRMotionTrail::Buffers* GetMotionTrailBuffers(GRMotionTrail* trail, const GRMTVtxBufParams& params);
    // Frames drawn from the head: stops at a frame recorded while paused or not live.
    static uint32_t CountFrames(const GRMotionTrailFrame* head);
    // Strip indices of F frames of b vertices with degenerate joins; returns the count.
    static uint32_t BuildIndices(uint16_t* out, uint32_t frames, uint32_t perFrame);
    static void GenerateVtxBuffer(GRMotionTrailVtx3DS* out, const GRMTVtxBufParams& params, uint32_t frames);
    static void SetupVtxShaderConstants(const GRMTVtxBufParams& params, GRCamera* camera);
    static void SetupCombiners(bool textured, bool additive);
    // Whether a visible trail goes into the pass (not empty, head live, definition, within its
    // fade-out distance).
    static bool PreRender(const GRMotionTrail* trail, float distance);
    // The visible trails of a camera into its transparency list, drawn there far to near
    // among the other translucent draws.
    static void RenderPass(GRCamera* camera, GRTransparencyList* list);
    // A transparency entry of kind 4: the trail at the entry's camera distance.
    static void DrawTransEntry(const TransSortEntry& entry, GRCamera* camera);

    // Buffers built so far (tests).
    static uint32_t suiBuilds;
};
