// Chunk file writer: little-endian fields, nested chunks whose sizes are filled in on close.
#include "Tools/Lib/PakWriter/PakWriter.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "Tools/Lib/PakWriter/HostFile.h"

namespace tools {

// Shifts out the lowest byte first, so the output is little-endian whatever the host: Put(0x1234,
// 2) appends 34 12. Bits of v beyond `bytes` bytes are dropped.
void PakWriter::Put(uint64_t v, size_t bytes) {
    for (size_t i = 0; i < bytes; ++i) mData.push_back(uint8_t(v >> (8 * i)));
}

void PakWriter::FileHeader(const PakChunkHeader& header) {
    // Only the header's position is kept here, as the length isn't known yet; Data patches it in.
    // A nonzero size is written as given.
    if (header.size == 0 && mOpen.empty()) {
        mFillFileSize = true;
        mFileHeaderAt = mData.size();
    }
    PutHeader(header);
}

void PakWriter::PutHeader(const PakChunkHeader& header) {
    Put(header.type, 4);
    Put(header.version, 2);
    Put(header.reserved, 2);
    Put(header.size, 4);
}

size_t PakWriter::Begin(uint32_t type, uint16_t version, uint16_t reserved) {
    size_t at = mData.size();
    PakChunkHeader h;
    h.type = type;
    h.version = version;
    h.reserved = reserved;
    PutHeader(h);
    mOpen.push_back(at);
    return at;
}

bool PakWriter::End() {
    if (mOpen.empty()) {
        mFailed = true;
        return false;
    }
    size_t at = mOpen.back();
    mOpen.pop_back();
    // Counts nested chunks with their headers, but not this chunk's own header. A chunk at 0 that
    // holds one empty chunk ends at 24 bytes, so its size is 24 - 0 - 12 = 12.
    uint64_t payload = mData.size() - at - kPakChunkHeaderSize;
    if (payload > 0xFFFFFFFFull) {
        mFailed = true;
        return false;
    }
    return PatchU32(at + 8, uint32_t(payload));
}

size_t PakWriter::Chunk(uint32_t type, uint16_t version, const void* payload, size_t size) {
    size_t at = Begin(type, version);
    Bytes(payload, size);
    End();
    return at;
}

void PakWriter::Bytes(const void* data, size_t size) {
    if (size == 0) return;
    const uint8_t* p = static_cast<const uint8_t*>(data);
    mData.insert(mData.end(), p, p + size);
}

void PakWriter::U8(uint8_t v) { Put(v, 1); }
void PakWriter::U16(uint16_t v) { Put(v, 2); }
void PakWriter::U32(uint32_t v) { Put(v, 4); }
void PakWriter::U64(uint64_t v) { Put(v, 8); }

void PakWriter::F32(float v) {
    uint32_t bits;
    std::memcpy(&bits, &v, 4);
    Put(bits, 4);
}

void PakWriter::CString(const char* s) { Bytes(s, std::strlen(s) + 1); }

void PakWriter::Zeros(size_t count) { mData.insert(mData.end(), count, uint8_t(0)); }

bool PakWriter::PatchU16(size_t offset, uint16_t v) {
    // The offset is tested first so that the subtraction can't wrap; testing offset + 2 instead
    // could overflow for a huge offset.
    if (offset > mData.size() || mData.size() - offset < 2) return false;
    mData[offset] = uint8_t(v);
    mData[offset + 1] = uint8_t(v >> 8);
    return true;
}

bool PakWriter::PatchU32(size_t offset, uint32_t v) {
    if (offset > mData.size() || mData.size() - offset < 4) return false;
    for (size_t i = 0; i < 4; ++i) mData[offset + i] = uint8_t(v >> (8 * i));
    return true;
}

const std::vector<uint8_t>& PakWriter::Data() {
    // mFailed is never cleared, so a call with a chunk open makes later saves refuse, even once
    // that chunk is closed.
    if (!mOpen.empty()) mFailed = true;
    if (mFillFileSize && mOpen.empty()) {
        // Worked out anew on each call, so bytes appended after an earlier call are counted too.
        const uint64_t after = mData.size() - mFileHeaderAt - kPakChunkHeaderSize;
        if (after <= 0xFFFFFFFFu) PatchU32(mFileHeaderAt + 8, uint32_t(after));
    }
    return mData;
}

bool PakWriter::Save(const std::string& hostPath) {
    // Called for its effects: it fills in the file size and sets mFailed if a chunk is open, so it
    // must come before the test.
    Data();
    if (mFailed) {
        std::fprintf(stderr, "PakWriter: not saving %s: chunks left open or misused\n", hostPath.c_str());
        return false;
    }
    std::error_code ec;
    std::filesystem::path path(hostPath);
    // ec is not looked at: if the directory can't be made, WriteHostFile fails and names the path.
    if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path(), ec);
    return WriteHostFile(hostPath, mData.data(), mData.size());
}

bool PakWriter::SaveToRom(const std::string& romDir, const std::string& relativePath) {
    std::string rel = relativePath;
    while (!rel.empty() && (rel[0] == '/' || rel[0] == '\\')) rel.erase(0, 1);
    return Save(romDir + "/" + rel);
}

PakChunkHeader ReadPakChunkHeader(const uint8_t* b) {
    PakChunkHeader h;
    // Widened before shifting: as an int, a byte of 0x80 or more shifted by 24 would reach the
    // sign bit.
    h.type = uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
    h.version = uint16_t(b[4] | b[5] << 8);
    h.reserved = uint16_t(b[6] | b[7] << 8);
    h.size = uint32_t(b[8]) | uint32_t(b[9]) << 8 | uint32_t(b[10]) << 16 | uint32_t(b[11]) << 24;
    return h;
}

}  // namespace tools
