// A command buffer: two recordings by frame parity and the shadow of the GPU state.
#pragma once

#include <cstdint>

#include "Engine/Graphics/3ds/GRCmdCache.h"
#include "Engine/Graphics/3ds/GRCmdList.h"

// Created only by GRCmdBufferMgr::CreateCmdBuffer. Main thread.
class GRCmdBuffer {
public:
    // Flag bit set while the frame records into this buffer.
    static constexpr uint8_t kFlag_Recording = 0x2;

    GRCmdBuffer() = default;
    GRCmdBuffer(const GRCmdBuffer&) = delete;
    GRCmdBuffer& operator=(const GRCmdBuffer&) = delete;

    // Invalidates the cache and gives each recording its platform list; false when the
    // platform refuses a list.
    bool Init(uint32_t bytes, uint32_t requests);
    // Writes this buffer's pending states, then appends other's recording of its parity to
    // this buffer's recording of this parity by reference.
    void Append(const GRCmdBuffer* other);
    // Writes every pending state change as commands (the cache's dirty bits are cleaned).
    void WriteDirtyStates(bool);
    // Vertex-shader float constant registers reg .. reg + n - 1 from v (4 floats each), written
    // at once (the last values are kept for inspection).
    void SetVShaderConstantF(unsigned reg, const float* v, unsigned n);

    // Starts a recording: recording flag, the current parity's recording cleared, its list
    // bound. Ends one: pending states written, the span flushed, flag cleared, folded.
    void BeginRecording();
    void EndRecording();

    GRCmdList& GetCmdList(unsigned parity) { return mLists[parity & 1]; }
    GRCmdList& GetCurrentCmdList() { return mLists[muiParity]; }
    GRCmdCache& GetCache() { return mCache; }
    uint8_t GetParity() const { return muiParity; }
    void SwitchParity() { muiParity ^= 1; }
    bool IsRecording() const { return (muiFlags & kFlag_Recording) != 0; }
    void SetRecording(bool on) { muiFlags = on ? uint8_t(muiFlags | kFlag_Recording) : uint8_t(muiFlags & ~kFlag_Recording); }
    const float* GetVShaderConstant(unsigned reg) const { return reg < 96 ? mfConstants[reg] : nullptr; }

private:
    GRCmdList mLists[2];
    GRCmdCache mCache;
    uint8_t muiParity = 0;
    uint8_t muiFlags = 0;
    float mfConstants[96][4] = {};
};
