// The command-buffer manager: every command buffer, the one being recorded, the frame flip.
#pragma once

#include <cstdint>

#include "BaseUtils/Containers/BUArray.h"

class GRCmdBuffer;
class GRCmdCache;
class GRShader;

// One instance in static storage, built and destroyed by the display device. Main thread.
class GRCmdBufferMgr {
public:
    // The buffer being recorded, or null between recordings.
    static GRCmdBuffer* mspActiveCmdBuffer;
    // The state cache of the buffer being recorded, or null between recordings.
    static GRCmdCache* ActiveCache();

    // Reserves room for 8 buffers (growth step 8).
    GRCmdBufferMgr();
    ~GRCmdBufferMgr();
    GRCmdBufferMgr(const GRCmdBufferMgr&) = delete;
    GRCmdBufferMgr& operator=(const GRCmdBufferMgr&) = delete;

    // The draw block DrawElements copies: ten commands, 80 bytes.
    static const uint32_t skpuiDrawElementsCmd[20];

    // A new buffer with a platform list of that size per parity, default states, parity 0,
    // added to the array; null when it cannot be made.
    GRCmdBuffer* CreateCmdBuffer(uint32_t bytes, uint32_t requests, bool);
    // Takes a buffer out of the array (the last one takes its place), deletes its platform
    // lists and frees it. Nothing for a buffer that is not listed.
    void DestroyCmdBuffer(GRCmdBuffer* buffer);
    // Once per frame: when run, starts the active buffer's folded recording on the GPU; then
    // every buffer switches its parity, and on frames whose counter modulo 1,024 is 0 or 1 a
    // recording of the new parity with more than one platform list loses its last one; when
    // not run, stops the active buffer's new parity. The engine's frame counter is used.
    void Flip(bool run);
    void Flip(bool run, uint32_t frameCounter);
    // Draws with the cached index buffer, count, arrays and primitive mode: writes the
    // pending states first when asked, then copies the draw block (a threshold check covering
    // both comes first).
    static void DrawElements(bool writeStates);
    // Puts the renderer's default states into a buffer's cache (compare-and-mark).
    static void InitDefaultStates(GRCmdBuffer* buffer);
    // Binds a program and one of its entry points (ShaderEntryPoints_e; 255 none) for the active
    // buffer: the program block is copied only when another program is bound (with a threshold
    // check of its size first), then the entry point's constants and state changes.
    static void BindShader(const GRShader& shader, unsigned entry);
    // Sets boolean constant `index` (0..15) of the vertex shader in the active buffer's cache;
    // always marks it dirty.
    static void SetVShaderConstantB(unsigned index, bool value);

    uint32_t GetCount() const { return mBuffers.GetCount(); }
    GRCmdBuffer* Get(uint32_t i) const { return i < mBuffers.GetCount() ? mBuffers[i] : nullptr; }
    // Frames whose recording was started, and frames flipped without starting it.
    uint32_t GetRunCount() const { return muiRuns; }
    uint32_t GetStoppedCount() const { return muiStopped; }

private:
    BUArray<GRCmdBuffer*> mBuffers;
    uint32_t muiRuns = 0;
    uint32_t muiStopped = 0;
};

// Static storage of the manager and its published pointer (null while no device exists).
extern unsigned char guiCmdBufferMgrBuf[];
extern GRCmdBufferMgr* gpCmdBufferMgrPtr;
