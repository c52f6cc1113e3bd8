// Command buffers over the platform's command lists without a graphics manager: a manager
// of its own, a recorder of decoded register writes, and helpers to read a recording back.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <ostream>
#include <new>
#include <vector>

#include "Engine/Graphics/3ds/GRCmdBuffer.h"
#include "Engine/Graphics/3ds/GRCmdBufferMgr.h"
#include "Platform/Gpu/GpuCmdDecoder.h"
#include "Platform/Gpu/GpuCommandList.h"

// Every decoded register write, in order.
class RegRecorder : public platform::GpuCmdSink {
public:
    void OnRegWrite(const platform::GpuRegWrite& w) override { writes.push_back(w); }
    void OnRequest(uint32_t, uint32_t, const platform::GpuRequestInfo& r, unsigned) override { kinds.push_back(r.kind); }
    void OnError(const char*, uint32_t) override { ++errors; }
    std::vector<platform::GpuRegWrite> writes;
    std::vector<platform::GpuRequestKind> kinds;
    unsigned errors = 0;
};

namespace platform {
inline void PrintTo(const GpuRegWrite& w, std::ostream* o) {
    char text[48];
    std::snprintf(text, sizeof(text), "[%04X mask %X = %08X]", unsigned(w.reg), unsigned(w.mask), unsigned(w.value));
    *o << text;
}
}  // namespace platform

// The vertex-shader float constants a recording wrote (the last value of each register).
inline std::map<uint32_t, std::array<float, 4>> VShaderConstants(const RegRecorder& r) {
    std::map<uint32_t, std::array<float, 4>> out;
    uint32_t index = 0, lane = 0;
    std::array<float, 4> v{};
    for (const platform::GpuRegWrite& w : r.writes) {
        if (w.reg == 0x02C0) {
            index = w.value & 0xFF;
            lane = 0;
            continue;
        }
        if (w.reg < 0x02C1 || w.reg > 0x02C8) continue;
        float f;
        std::memcpy(&f, &w.value, 4);
        v[3 - lane] = f;  // w, z, y, x
        if (++lane == 4) {
            out[index++] = v;
            lane = 0;
        }
    }
    return out;
}

class CmdBufferTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform::GpuDeleteAllCmdlists();
        platform::GpuResetListStats();
        GRCmdList::smuiBoundCmdList = 0;
        gpCmdBufferMgrPtr = new (guiCmdBufferMgrBuf) GRCmdBufferMgr();
    }
    void TearDown() override {
        GRCmdBufferMgr::mspActiveCmdBuffer = nullptr;
        gpCmdBufferMgrPtr->~GRCmdBufferMgr();
        gpCmdBufferMgrPtr = nullptr;
        platform::GpuDeleteAllCmdlists();
        GRCmdList::smuiBoundCmdList = 0;
    }
    // A buffer of a main camera's size (or the given one), recording and active.
    GRCmdBuffer* Begin(uint32_t bytes = 0x3FC00, uint32_t requests = 512) {
        GRCmdBuffer* b = gpCmdBufferMgrPtr->CreateCmdBuffer(bytes, requests, true);
        b->BeginRecording();
        GRCmdBufferMgr::mspActiveCmdBuffer = b;
        return b;
    }
    // Write position of the bound list, in bytes from its start.
    static uint32_t Used() {
        return uint32_t(platform::GpuGetCmdlistParameter(platform::kGpuCmdlistParam_WritePosition) -
                        platform::GpuGetCmdlistParameter(platform::kGpuCmdlistParam_BufferStart));
    }
    // Fills the bound list with filler commands until `free` bytes remain.
    static void FillTo(uint32_t bufferBytes, uint32_t free) {
        std::vector<uint32_t> words((bufferBytes - free - Used()) / 4, 0);
        for (size_t i = 1; i < words.size(); i += 2) words[i] = 0x000F0000 | 0x0300;  // a harmless register
        ASSERT_TRUE(platform::GpuCmdlistWrite(words.data(), uint32_t(words.size())));
    }
    // Register writes of the words of the bound list from byte `from` to the write position.
    static RegRecorder DecodeFrom(uint32_t from) {
        RegRecorder r;
        const uint32_t* start =
            reinterpret_cast<const uint32_t*>(platform::GpuGetCmdlistParameter(platform::kGpuCmdlistParam_BufferStart));
        EXPECT_TRUE(platform::GpuDecodeCommands(start + from / 4, (Used() - from) / 4, r));
        return r;
    }
    // The raw words of the bound list from byte `from`.
    static std::vector<uint32_t> WordsFrom(uint32_t from) {
        const uint32_t* start =
            reinterpret_cast<const uint32_t*>(platform::GpuGetCmdlistParameter(platform::kGpuCmdlistParam_BufferStart));
        return std::vector<uint32_t>(start + from / 4, start + Used() / 4);
    }
};
