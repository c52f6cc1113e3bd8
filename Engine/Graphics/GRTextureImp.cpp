// Texture objects: header reading, full and low-quality data loads into device memory.
#include "Engine/Graphics/GRTextureImp.h"

#include "BaseUtils/Stream/BUStream.h"
#include "Engine/Loading/LDChunk.h"
#include "Engine/Memory/MMMemoryMgr.h"
#include "Platform/Gpu/BufferUpdate.h"
#include "Platform/Os/Log.h"
#include "Platform/Os/Memory.h"

namespace {
uint32_t LE32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
}  // namespace

GRTextureImp::~GRTextureImp() { Unload(); }

void GRTextureImp::CopyFrom(const GRTextureImp& o) {
    GRTexture::operator=(o);
    muiPhysicalAddress = o.muiPhysicalAddress;
    muiDataSize = o.muiDataSize;
    mHeader = o.mHeader;
    miDataPosition = o.miDataPosition;
    muiLowQualityOffset = o.muiLowQualityOffset;
    muiKept0 = o.muiKept0;
    muiKept1 = o.muiKept1;
    muiLoadedSize = o.muiLoadedSize;
}

bool GRTextureImp::PreLoad(LDChunk& chunk, BUStream& stream) {
    LDChunk sub;
    uint8_t b[kHeaderPayload];
    if (!chunk.ReadSub(sub, stream) || sub.GetSize() < kHeaderPayload || stream.Read(b, kHeaderPayload) != kHeaderPayload ||
        stream.Fail()) {
        VK_LOG("texture", "texture header missing or shorter than %u bytes", kHeaderPayload);
        mHeader = CMTextureHeader3DS();
        SetSize(0, 0);
        SetRenderTarget(false);
        return false;
    }
    mHeader.uiWidth = uint16_t(b[0] | b[1] << 8);
    mHeader.uiHeight = uint16_t(b[2] | b[3] << 8);
    mHeader.uiLevels = b[4];
    mHeader.uiFormat = b[5];
    mHeader.uiFlags = b[6];
    mHeader.uiUnused = b[7];
    muiLowQualityOffset = LE32(b + 8);
    muiKept0 = LE32(b + 12);
    muiKept1 = LE32(b + 16);
    SetSize(mHeader.uiWidth, mHeader.uiHeight);
    SetRenderTarget(mHeader.uiFormat == 0);
    return IsRenderTarget();
}

bool GRTextureImp::Load(const LDChunk& sub, BUStream& stream, uint32_t base, bool low) {
    const uint32_t n = sub.GetSize();
    if (n == 0) return true;
    muiDataSize = n;
    miDataPosition = int32_t(uint32_t(stream.GetPos() - base));
    // A low-quality offset outside the data names no usable low part.
    if (low && HasLowQuality() && muiLowQualityOffset < n) return LoadLowTexture(stream, base, nullptr);
    return LoadHiTexture(stream, base, nullptr);
}

bool GRTextureImp::ReadAt(BUStream& stream, uint64_t position, uint32_t bytes) {
    SetData(nullptr);
    muiLoadedSize = 0;
    uint8_t* data = static_cast<uint8_t*>(MMGlobalAlloc(bytes ? bytes : 1, kDataAlign, kMemHeap_Device));
    if (!data) {
        VK_LOG("texture", "no device memory for %u bytes of texture data", bytes);
        return false;
    }
    stream.SetPos(position, BUStream::kOri_Begin);
    if (stream.Read(data, bytes) != bytes || stream.Fail()) {
        VK_LOG("texture", "texture data: %u bytes at %llu could not be read", bytes, (unsigned long long)position);
        MMGlobalFree(data);
        return false;
    }
    SetData(data);
    muiLoadedSize = bytes;
    muiPhysicalAddress = platform::GetPhysicalAddress(data);
    platform::GpuUpdateBuffer(data, bytes);
    return true;
}

bool GRTextureImp::LoadHiTexture(BUStream& stream, uint32_t base, GRTextureImp*) {
    return ReadAt(stream, uint64_t(base) + uint32_t(miDataPosition), muiDataSize);
}

bool GRTextureImp::LoadLowTexture(BUStream& stream, uint32_t base, GRTextureImp*) {
    if (!HasLowQuality() || muiLowQualityOffset >= muiDataSize) return LoadHiTexture(stream, base, nullptr);
    return ReadAt(stream, uint64_t(base) + uint32_t(miDataPosition) + muiLowQualityOffset,
                  muiDataSize - muiLowQualityOffset);
}

void GRTextureImp::Unload() {
    MMGlobalFree(GRTexture::GetData());
    SetData(nullptr);
    muiLoadedSize = 0;
}

void GRTextureImp::SetTextureData(void* data) {
    SetData(data);
    muiPhysicalAddress = data ? platform::GetPhysicalAddress(data) : 0;
}

void GRTextureImp::SetTextureHeader(const CMTextureHeader3DS& header, uint32_t size) {
    muiDataSize = size;
    mHeader = header;
    SetSize(header.uiWidth, header.uiHeight);
    muiLoadedSize = size;
}
