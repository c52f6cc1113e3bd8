// Texture objects: header reading, full and low-quality data loads into device memory.
#include "Engine/Graphics/GRTextureImp.h"

#include "BaseUtils/Stream/BUStream.h"
#include "Engine/Loading/LDChunk.h"
#include "Engine/Memory/MMMemoryMgr.h"
#include "Platform/Gpu/BufferUpdate.h"
#include "Platform/Os/Log.h"
#include "Platform/Os/Memory.h"

namespace {
// Reads texture headers and pixel data from a package stream and keeps the sizes, addresses and
// headers that go with the data. PreLoad parses the header, Load then records where the pixels
// lie, and LoadHiTexture or LoadLowTexture fetches one quality through ReadAt. A low-quality load
// leaves the file header and the full data size as they were, because both qualities are worked
// out from them. PreLoad has to run before Load, since the low-quality offset and the header come
// from it.
uint32_t LE32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
}  // namespace

uint32_t GRTextureBitsPerTexel(uint8_t format) {
    static const uint8_t kBits[14] = {32, 24, 16, 16, 16, 16, 16, 8, 8, 8, 4, 4, 4, 8};
    return format < 14 ? kBits[format] : 0;
}

uint64_t GRTextureLevelBytes(const CMTextureHeader3DS& h, uint32_t first) {
    uint64_t bytes = 0;
    // Levels past the 16-bit size have no texels (a level count from a damaged file can be large).
    for (uint32_t l = first; l < h.uiLevels && l < 16; ++l) {
        // The product is formed in 64 bits, so large sizes do not overflow. For 64x64 texels of
        // format 12 (4 bits each), level 0 takes 64 * 64 * 4 / 8 = 2048 bytes and level 1 takes
        // 512. Once a side shifts down to 0 the level adds nothing.
        bytes += uint64_t(h.uiWidth >> l) * (h.uiHeight >> l) * GRTextureBitsPerTexel(h.uiFormat) / 8;
    }
    return (h.uiFlags & CMTextureHeader3DS::kFlag_CubeMap) ? bytes * 6 : bytes;
}

GRTexture::GRTexture(uint16_t width, uint16_t height, void* data) {
    mHeader.uiWidth = width;
    mHeader.uiHeight = height;
    mHeader.uiLevels = 1;
    muiDataSize = uint32_t(width) * height * 4;
    SetData(data);
}

void GRTexture::SetData(void* data) {
    mpData = static_cast<uint8_t*>(data);
    muiPhysicalAddress = data ? platform::GetPhysicalAddress(data) : 0;
}

GRTextureImp::~GRTextureImp() { Unload(); }

// Both objects hold the same pointer afterwards, and Unload frees whatever the object holds. One
// of the two has to take other data, or null, before both are destroyed.
void GRTextureImp::CopyFrom(const GRTextureImp& o) {
    mbRenderTarget = o.mbRenderTarget;
    mpData = o.mpData;
    muiPhysicalAddress = o.muiPhysicalAddress;
    muiDataSize = o.muiDataSize;
    mHeader = o.mHeader;
    miDataPosition = o.miDataPosition;
    muiLowQualityOffset = o.muiLowQualityOffset;
    muiKept0 = o.muiKept0;
    muiKept1 = o.muiKept1;
    muiLoadedSize = o.muiLoadedSize;
    mFileHeader = o.mFileHeader;
}

bool GRTextureImp::PreLoad(LDChunk& chunk, BUStream& stream) {
    LDChunk sub;
    uint8_t b[kHeaderPayload];
    // The size is checked before the read, so a short sub-chunk is never read past its end.
    if (!chunk.ReadSub(sub, stream) || sub.GetSize() < kHeaderPayload || stream.Read(b, kHeaderPayload) != kHeaderPayload ||
        stream.Fail()) {
        VK_LOG("texture", "texture header missing or shorter than %u bytes", kHeaderPayload);
        mHeader = CMTextureHeader3DS();
        mFileHeader = mHeader;
        mbRenderTarget = 0;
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
    // Kept apart because a low-quality load replaces mHeader; LoadHiTexture restores it from here.
    mFileHeader = mHeader;
    mbRenderTarget = mHeader.uiFormat == 0 ? 1 : 0;
    return mbRenderTarget != 0;
}

bool GRTextureImp::Load(const LDChunk& sub, BUStream& stream, uint32_t base, bool low) {
    const uint32_t n = sub.GetSize();
    if (n == 0) return true;
    muiDataSize = n;
    // Stored relative to base, so that a later load can seek to the same data without the chunk.
    miDataPosition = int32_t(uint32_t(stream.GetPos() - base));
    // LoadLowTexture falls back to the full data when the low part is unusable.
    if (low && HasLowQuality()) return LoadLowTexture(stream, base, nullptr);
    return LoadHiTexture(stream, base, nullptr);
}

bool GRTextureImp::ReadAt(BUStream& stream, uint64_t position, uint32_t bytes) {
    // Cleared before the allocation, so that both failure exits leave the object with no data and
    // a loaded size of 0.
    mpData = nullptr;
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
    mpData = data;
    muiLoadedSize = bytes;
    muiPhysicalAddress = platform::GetPhysicalAddress(data);
    platform::GpuUpdateBuffer(data, bytes);
    return true;
}

bool GRTextureImp::LoadHiTexture(BUStream& stream, uint32_t base, GRTextureImp*) {
    mHeader = mFileHeader;
    return ReadAt(stream, uint64_t(base) + uint32_t(miDataPosition), muiDataSize);
}

bool GRTextureImp::GetLowQualityHeader(CMTextureHeader3DS& header) const {
    if (!HasLowQuality() || muiLowQualityOffset >= muiDataSize) return false;
    // A cube map's faces lie one after another, so its tail is no cube of its own.
    if (mFileHeader.uiFlags & CMTextureHeader3DS::kFlag_CubeMap) return false;
    const uint64_t low = muiDataSize - muiLowQualityOffset;
    // The low part is the last bytes of the block: with the file's layout that is the levels
    // from some level k on, which the GPU reads as a texture of its own at the low address.
    for (uint32_t k = 1; k < mFileHeader.uiLevels; ++k) {
        // Finds the level by byte count alone. With 64x64, format 12 and 4 levels the block has
        // 2048 + 512 + 128 + 32 = 2720 bytes; an offset of 2048 leaves 672, the sum of levels 1 to
        // 3, so the low header becomes 32x32 with 3 levels.
        if (GRTextureLevelBytes(mFileHeader, k) != low) continue;
        header = mFileHeader;
        header.uiWidth = uint16_t(mFileHeader.uiWidth >> k);
        header.uiHeight = uint16_t(mFileHeader.uiHeight >> k);
        header.uiLevels = uint8_t(mFileHeader.uiLevels - k);
        // A tail starting below 8 texels on either side is refused, and LoadLowTexture then reads
        // the full data.
        return header.uiWidth >= 8 && header.uiHeight >= 8;
    }
    return false;
}

bool GRTextureImp::LoadLowTexture(BUStream& stream, uint32_t base, GRTextureImp*) {
    CMTextureHeader3DS low;
    if (!GetLowQualityHeader(low)) {
        VK_LOG("texture", "low-quality part of %u bytes at %u matches no mipmap level: full quality loaded",
               muiDataSize - (muiLowQualityOffset < muiDataSize ? muiLowQualityOffset : 0), muiLowQualityOffset);
        return LoadHiTexture(stream, base, nullptr);
    }
    mHeader = low;
    return ReadAt(stream, uint64_t(base) + uint32_t(miDataPosition) + muiLowQualityOffset,
                  muiDataSize - muiLowQualityOffset);
}

void GRTextureImp::Unload() {
    MMGlobalFree(mpData);
    // Lets the destructor run Unload again without freeing the block twice.
    mpData = nullptr;
    muiLoadedSize = 0;
}

void GRTextureImp::SetTextureData(void* data) { SetData(data); }

void GRTextureImp::SetTextureHeader(const CMTextureHeader3DS& header, uint32_t size) {
    muiDataSize = size;
    mHeader = header;
    // Set as well, so that a later LoadHiTexture does not bring back the previous header.
    mFileHeader = header;
    muiLoadedSize = size;
}
