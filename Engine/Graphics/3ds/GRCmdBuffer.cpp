// Command buffers: recordings by parity, appends by reference, immediate writes.
#include "Engine/Graphics/3ds/GRCmdBuffer.h"

#include "BaseUtils/Math/BUVector3.h"
#include "Engine/Graphics/3ds/GRPicaCmd.h"
#include "Platform/Gpu/GpuCommandList.h"
#include "Platform/Gpu/GpuGl.h"

using grpica::Header;

// Fills the recording of the current parity by two routes. The immediate writers ask for room with
// BeginWrite, store value and header words straight at the platform's write position and advance
// that position in EndWrite, so they bypass the state cache. SetVtxArrayElem just changes the
// cache, and its command comes out at the next WriteDirtyStates. BeginRecording has to bind a list
// before anything is written, and EndRecording writes what is still pending before it flushes and
// folds.
bool GRCmdBuffer::Init(uint32_t bytes, uint32_t requests) {
    mCache.Invalidate();
    bool ok = true;
    for (GRCmdList& l : mLists) {
        l.SetStorage(bytes, requests);
        ok = l.AddCmdList() && ok;
    }
    return ok;
}

void GRCmdBuffer::Append(const GRCmdBuffer* other) {
    if (!other) return;
    // Pending states go out first, so they stand ahead of the appended commands in the recording.
    WriteDirtyStates(false);
    mLists[muiParity].Append(&other->mLists[other->muiParity]);
}

uint32_t* GRCmdBuffer::BeginWrite(uint32_t bytes) {
    mLists[muiParity].CheckThreshold(bytes);
    return reinterpret_cast<uint32_t*>(platform::GpuGetCmdlistParameter(platform::kGpuCmdlistParam_WritePosition));
}

void GRCmdBuffer::EndWrite(const uint32_t* start, const uint32_t* p) {
    if (p > start) platform::GpuMoveCommandbufferPointer(int32_t((p - start) * 4));
    platform::GpuGlGetError();
}

void GRCmdBuffer::SetVShaderConstantF(unsigned reg, const float* v, unsigned n) {
    while (n > 0) {
        const unsigned count = n < kMaxConstantsPerWrite ? n : kMaxConstantsPerWrite;
        // Two words select the start register and each vector takes six, so 85 vectors need 8 + 24
        // * 85 = 2,048 bytes.
        uint32_t* const start = BeginWrite(8 + 24 * count);
        uint32_t* p = start;
        *p++ = (reg & 0xFF) | 0x80000000u;
        *p++ = Header(0x02C0);
        for (unsigned k = 0; k < count; ++k) {
            // The components go out as w, z, y, x, and a zero word pads the command to an even
            // word count.
            const float* c = v + 4 * k;
            *p++ = grpica::FloatBits(c[3]);
            *p++ = Header(0x02C1, 0xF, 3, true);
            *p++ = grpica::FloatBits(c[2]);
            *p++ = grpica::FloatBits(c[1]);
            *p++ = grpica::FloatBits(c[0]);
            *p++ = 0;
        }
        EndWrite(start, p);
        reg += count;
        v += 4 * count;
        n -= count;
    }
}

void GRCmdBuffer::SetFragLightPos(unsigned light, const BUVector3* pos) {
    uint32_t* const start = BeginWrite(16);
    uint32_t* p = start;
    // Each light has 16 registers: light 3 starts at 0x0174, and light 9 wraps to light 1.
    const uint32_t base = 0x0144 + 16 * (light & 7);
    *p++ = grpica::ToFloat16(pos->x) | grpica::ToFloat16(pos->y) << 16;
    *p++ = Header(base);
    *p++ = grpica::ToFloat16(pos->z);
    *p++ = Header(base + 1);
    EndWrite(start, p);
}

void GRCmdBuffer::SetFragLightDir(unsigned light, const BUVector3* d) {
    uint32_t* const start = BeginWrite(16);
    uint32_t* p = start;
    const uint32_t base = 0x0146 + 16 * (light & 7);
    *p++ = grpica::ToFixedDir(-d->x) | grpica::ToFixedDir(-d->y) << 16;
    *p++ = Header(base);
    *p++ = grpica::ToFixedDir(-d->z);
    *p++ = Header(base + 1);
    EndWrite(start, p);
}

void GRCmdBuffer::SetFogLUT(const float* values, const float* deltas) {
    // 132 words: the index command (2), 128 entries, one header after the first entry and one
    // padding word.
    uint32_t* const start = BeginWrite(528);
    uint32_t* p = start;
    *p++ = 0;
    *p++ = Header(0x00E6);
    for (unsigned k = 0; k < 128; ++k) {
        const float x = values[k];
        uint32_t v = 0;
        // x - x is not 0 for infinity or NaN, so both give 0, as negatives do. 0.5 becomes 1024,
        // and 1.0 is clamped to 2047.
        if (x > 0.0f && x - x == 0.0f) {
            const float s = x * 2048.0f;
            v = s < 2047.0f ? uint32_t(s) : 2047u;
        }
        *p++ = grpica::ToFixedDir(deltas[k]) | v << 13;
        if (k == 0) *p++ = Header(0x00E8, 0xF, 127);
    }
    *p++ = 0;
    EndWrite(start, p);
}

void GRCmdBuffer::SetVtxArrayElem(unsigned buffer, unsigned component, PicaDataVertexAttr attribute) {
    if (buffer >= 12 || component >= 12) return;
    // Components 0 to 7 and 8 to 11 lie in different registers, so each half has its own dirty bit
    // per buffer.
    const uint32_t bit = component < 8 ? 1u << buffer : 0x1000u << buffer;
    mCache.Set(mCache.muiBufferElem[buffer][component], attribute & 0xF, GRCmdCache::kDirty_VtxElem, bit);
}

void GRCmdBuffer::BeginRecording() {
    SetRecording(true);
    GetCurrentCmdList().ClearCmdList();
    GRCmdList::Bind(GetCurrentCmdList().GetCurrentCmdList());
}

void GRCmdBuffer::EndRecording() {
    WriteDirtyStates(false);
    platform::GpuFlush3DCommand();
    platform::GpuGlGetError();
    SetRecording(false);
    GetCurrentCmdList().Fold();
}
