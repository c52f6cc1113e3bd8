// The renderer's texture: pixel data in device memory, its GPU address and its header.
#pragma once

#include <cstdint>

#include "Engine/Graphics/GRTexture.h"

class LDChunk;
class BUStream;

// A texture read from a package: the header once (PreLoad), the pixel data as often as the
// resource layer wants (Load / Unload). Objects of the two qualities of one texture are made
// as copies of each other (CopyFrom), sharing the other's data pointer until a load replaces
// it. One thread at a time: the loading thread loads, the main thread reads.
class GRTextureImp : public GRTexture {
public:
    static constexpr uint32_t kNoLowQuality = 0xFFFFFFFFu;
    static constexpr uint32_t kDataAlign = 128;
    // Bytes of the header sub-chunk's payload read by PreLoad.
    static constexpr uint32_t kHeaderPayload = 20;

    GRTextureImp() = default;
    // Frees the data.
    ~GRTextureImp();
    GRTextureImp(const GRTextureImp&) = delete;
    GRTextureImp& operator=(const GRTextureImp&) = delete;

    // Copies every field of another object (the data pointer too, which stays the other's).
    void CopyFrom(const GRTextureImp& other);

    // Reads the header sub-chunk of the texture chunk. Returns the render-target flag (1 for
    // format 0); false too when the sub-chunk is missing or shorter than its 20 bytes (the
    // header then stays all zero and no data will be loaded).
    bool PreLoad(LDChunk& chunk, BUStream& stream);
    // Loads the pixel data of the data sub-chunk whose header was just read; base is the file
    // offset data positions are relative to; low asks for the low-quality part. False when the
    // data could not be read or allocated (the object then has no data).
    bool Load(const LDChunk& sub, BUStream& stream, uint32_t base, bool low);
    // Reads the full / low-quality data at base + data position into fresh device memory. The
    // pointer held before is not freed (it is the other quality's). False (no data) on an
    // allocation or read failure.
    bool LoadHiTexture(BUStream& stream, uint32_t base, GRTextureImp* other);
    bool LoadLowTexture(BUStream& stream, uint32_t base, GRTextureImp* other);
    // Frees the data; the physical address stays as it was.
    void Unload();
    // Takes a pointer (not freed before); the physical address follows it, 0 for null.
    void SetTextureData(void* data);
    void SetTextureHeader(const CMTextureHeader3DS& header, uint32_t size);

    const uint8_t* GetData() const { return mpData; }
    int32_t GetDataPosition() const { return miDataPosition; }
    uint32_t GetLowQualityOffset() const { return muiLowQualityOffset; }
    bool HasLowQuality() const { return muiLowQualityOffset != kNoLowQuality; }
    // Bytes of the data held: the low part's size after a low-quality load, else the full size.
    uint32_t GetLoadedSize() const { return muiLoadedSize; }
    uint32_t GetKeptWord(int i) const { return i == 0 ? muiKept0 : muiKept1; }
    // The header of the low-quality data: the full header without the leading levels the low
    // part leaves out. False when the low part is not a tail of the full mipmap chain (its
    // size matches no level boundary); such a texture loads in full quality only.
    bool GetLowQualityHeader(CMTextureHeader3DS& header) const;
    // The full-size header read from the chunk (GetHeader is the low one after a low load).
    const CMTextureHeader3DS& GetFileHeader() const { return mFileHeader; }

private:
    bool ReadAt(BUStream& stream, uint64_t position, uint32_t bytes);

    int32_t miDataPosition = -1;
    uint32_t muiLowQualityOffset = kNoLowQuality;
    uint32_t muiKept0 = 0;
    uint32_t muiKept1 = 0;
    uint32_t muiLoadedSize = 0;
    CMTextureHeader3DS mFileHeader;
};
