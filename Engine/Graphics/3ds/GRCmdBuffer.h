// A command buffer: two recordings by frame parity and the shadow of the GPU state, with the
// writer that turns pending state changes into commands and the immediate writes.
#pragma once

#include <cstdint>

#include "Engine/Graphics/3ds/GRCmdCache.h"
#include "Engine/Graphics/3ds/GRCmdList.h"

class BUVector3;

// Created only by GRCmdBufferMgr::CreateCmdBuffer. Main thread.
class GRCmdBuffer {
public:
    // Flag bit set while the frame records into this buffer.
    static constexpr uint8_t kFlag_Recording = 0x2;
    // Flag bit of the display device's main frame buffer (the only one that writes the vertex
    // shader's high booleans).
    static constexpr uint8_t kFlag_MainFrame = 0x4;
    // The most bytes one WriteDirtyStates can write: every group dirty and all twelve
    // attributes fixed.
    static constexpr uint32_t kMaxDirtyStateBytes = 2080;
    // The most vectors one threshold check covers in SetVShaderConstantF (8 + 24 n bytes
    // within the 2,048-byte margin); longer runs are written in pieces.
    static constexpr unsigned kMaxConstantsPerWrite = 85;

    GRCmdBuffer() = default;
    GRCmdBuffer(const GRCmdBuffer&) = delete;
    GRCmdBuffer& operator=(const GRCmdBuffer&) = delete;

    // Invalidates the cache and gives each recording its storage and its first platform
    // list; false when the platform refuses a list.
    bool Init(uint32_t bytes, uint32_t requests);
    // Writes this buffer's pending states, then appends other's recording of its parity to
    // this buffer's recording of this parity by reference.
    void Append(const GRCmdBuffer* other);
    // Writes every pending state change as commands and cleans the cache's dirty words.
    void WriteDirtyStates(bool);

    // Immediate writes into the recording of this parity (a threshold check first).
    // Vertex-shader float constants reg .. reg + n - 1 from v (x, y, z, w each).
    void SetVShaderConstantF(unsigned reg, const float* v, unsigned n);
    // Fragment light position as 16-bit floats.
    void SetFragLightPos(unsigned light, const BUVector3* p);
    // Fragment light spot direction: the negated direction in 13-bit fixed point.
    void SetFragLightDir(unsigned light, const BUVector3* d);
    // The fog table: 128 entries of value (11 bits) and delta (13 bits).
    void SetFogLUT(const float* values, const float* deltas);
    // Which attribute component `component` of attribute buffer `buffer` feeds.
    void SetVtxArrayElem(unsigned buffer, unsigned component, PicaDataVertexAttr attribute);

    // The group writers: append the commands of the set bits of `dirty` at p and advance it.
    void WriteFBCacheDirtyStates(unsigned dirty, uint32_t*& p) const;
    void WriteCommonDirtyStates(unsigned dirty, uint32_t*& p) const;
    void WriteVShaderDirtyStates(unsigned dirty, uint32_t*& p) const;
    void WriteVtxArrayDirtyStates(unsigned dirty, uint32_t*& p) const;
    void WriteVtxElemDirtyStates(unsigned dirty, uint32_t*& p) const;
    void WriteTextureDirtyStates(unsigned dirty, uint32_t*& p) const;
    void WriteCombinerDirtyStates(unsigned dirty, uint32_t*& p) const;
    void WriteLightCommonDirtyStates(unsigned dirty, uint32_t*& p) const;
    void WriteLightSettingDirtyStates(unsigned dirty, uint32_t*& p) const;

    // Starts a recording: recording flag, the current parity's recording cleared, its list
    // bound. Ends one: pending states written, the span flushed, flag cleared, folded.
    void BeginRecording();
    void EndRecording();

    GRCmdList& GetCmdList(unsigned parity) { return mLists[parity & 1]; }
    const GRCmdList& GetCmdList(unsigned parity) const { return mLists[parity & 1]; }
    GRCmdList& GetCurrentCmdList() { return mLists[muiParity]; }
    GRCmdCache& GetCache() { return mCache; }
    const GRCmdCache& GetCache() const { return mCache; }
    uint8_t GetParity() const { return muiParity; }
    void SwitchParity() { muiParity ^= 1; }
    bool IsRecording() const { return (muiFlags & kFlag_Recording) != 0; }
    void SetRecording(bool on) { SetFlag(kFlag_Recording, on); }
    bool IsMainFrame() const { return (muiFlags & kFlag_MainFrame) != 0; }
    void SetMainFrame(bool on) { SetFlag(kFlag_MainFrame, on); }

private:
    void SetFlag(uint8_t flag, bool on) { muiFlags = on ? uint8_t(muiFlags | flag) : uint8_t(muiFlags & ~flag); }
    // Threshold check on the recording of this parity, then the write position.
    uint32_t* BeginWrite(uint32_t bytes);
    // Moves the platform's write position to p.
    void EndWrite(const uint32_t* start, const uint32_t* p);

    GRCmdList mLists[2];
    GRCmdCache mCache;
    uint8_t muiParity = 0;
    uint8_t muiFlags = 0;
};
