// Writes chunk files (packages and test fixtures) into memory or onto disk under a ROM directory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tools {

// The 12 bytes that start every chunk: u32 type, u16 version, u16 reserved, u32 payload size,
// all little-endian.
struct PakChunkHeader {
    uint32_t type = 0;
    uint16_t version = 0;
    uint16_t reserved = 0;
    uint32_t size = 0;
};

constexpr size_t kPakChunkHeaderSize = 12;

// Builds a chunk file byte by byte. Chunks nest: Begin opens a chunk inside the innermost open
// one, End closes it and fills in its payload size. Misuse (End without Begin, a payload over
// 4 GB, Data or Save with chunks still open) marks the writer failed; a failed writer saves
// nothing. Single-threaded.
class PakWriter {
public:
    PakWriter() = default;

    // Writes the leading header of a package file. Call first when the bytes are to be a
    // package; chunk streams without it are allowed too. A size of 0 is filled in by Data with
    // the number of bytes after the header (the loader checks it against the file size).
    void FileHeader(const PakChunkHeader& header = {});

    // Opens a chunk; returns the offset of its header in the output.
    size_t Begin(uint32_t type, uint16_t version = 0, uint16_t reserved = 0);
    // Closes the innermost open chunk, writing its payload size. False when none is open.
    bool End();
    // A whole chunk with the given payload.
    size_t Chunk(uint32_t type, uint16_t version, const void* payload, size_t size);

    // Payload bytes, little-endian.
    void Bytes(const void* data, size_t size);
    void U8(uint8_t v);
    void U16(uint16_t v);
    void U32(uint32_t v);
    void U64(uint64_t v);
    void S32(int32_t v) { U32(uint32_t(v)); }
    void F32(float v);
    // The characters and a terminating NUL.
    void CString(const char* s);
    void Zeros(size_t count);

    // Overwrites bytes already written (for fixtures with deliberately wrong fields).
    bool PatchU16(size_t offset, uint16_t v);
    bool PatchU32(size_t offset, uint32_t v);

    // Bytes written so far, number of open chunks, failure state.
    size_t Size() const { return mData.size(); }
    size_t Depth() const { return mOpen.size(); }
    bool Failed() const { return mFailed; }

    // The finished file. Marks the writer failed (and returns the bytes so far) when chunks are
    // still open.
    const std::vector<uint8_t>& Data();

    // Writes the finished file to a host path, creating missing directories. False on misuse
    // or a host error.
    bool Save(const std::string& hostPath);
    // Writes it to romDir/relativePath (e.g. "Data/Main.pak"), creating missing directories.
    bool SaveToRom(const std::string& romDir, const std::string& relativePath);

private:
    void Put(uint64_t v, size_t bytes);
    void PutHeader(const PakChunkHeader& header);

    std::vector<uint8_t> mData;
    std::vector<size_t> mOpen;  // header offsets of the open chunks, outermost first
    bool mFailed = false;
    bool mFillFileSize = false;
    size_t mFileHeaderAt = 0;
};

// Reads a chunk header from 12 bytes (for tools and tests that check written output).
PakChunkHeader ReadPakChunkHeader(const uint8_t* bytes);

}  // namespace tools
