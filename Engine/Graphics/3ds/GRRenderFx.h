// Steps the trail, web and decal renderers share: per-frame device memory, vertex layouts,
// index buffers, the view matrices in vertex-shader registers 5 to 10 and texture unit 0.
#pragma once

#include <cstdint>

#include "BaseUtils/Math/BUMatrix.h"

class GRCamera;
class GRCmdCache;
class GRTexture;

// Bytes from the current frame's device-memory buffer (16-aligned), null when none can be had
// (no graphics manager or the buffer is exhausted). Main thread.
uint8_t* GRFxFrameAlloc(uint32_t bytes);
// A device-memory pointer as the GPU's buffer offset (physical address minus the base).
uint32_t GRFxDeviceOffset(const void* p);
// Makes [p, p + bytes) visible to the GPU.
void GRFxFlush(const void* p, uint32_t bytes);

// Attribute format codes: float x3, float x4, float x2, unsigned byte x4.
constexpr uint8_t kFxFmt_Float3 = 11, kFxFmt_Float4 = 15, kFxFmt_Float2 = 7, kFxFmt_UByte4 = 13;
// Buffer 0 holds `count` attributes 0.. in order with those formats and that stride.
void GRFxSetLayout(uint32_t vertexOffset, const uint8_t* formats, unsigned count, uint8_t stride);
void GRFxSetIndices(uint32_t indexOffset, bool index16, uint32_t count);
// The camera's left-eye view into registers 5 to 7 and its right-eye view into 8 to 10 (3
// column-form rows each; mono cameras have two equal views); with a relative matrix (row form)
// it applies before each view. Null camera: identity views.
void GRFxSetViewConstants(const GRCamera* camera, const BUMatrix* relative);
// Texture unit 0 off (address 0, type 5) when bound.
void GRFxUnbindTexture0();

// Combiner sources and modes used by these renderers.
constexpr uint8_t kFxSrc_Primary = 0, kFxSrc_Texture0 = 3, kFxSrc_Constant = 14, kFxSrc_Previous = 15;
constexpr uint8_t kFxComb_Replace = 0, kFxComb_Modulate = 1;
// Stage s: RGB and alpha take sources a and b with operands 0 (source colour / alpha) and the
// mode (replace reads a only).
void GRFxSetCombinerStage(unsigned s, uint8_t a, uint8_t b, uint8_t mode);
void GRFxSetCombinerConst(unsigned s, uint32_t rgba);
// RGB scale code of stage s: 0 x1, 1 x2.
void GRFxSetCombinerRgbScale(unsigned s, uint8_t scale);
