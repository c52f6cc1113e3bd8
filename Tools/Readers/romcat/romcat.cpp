// romcat: reads one file of a ROM directory through the engine's file stream and drive
// mapping, and prints its size, its CRC-32 and its top-level chunk headers.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "BaseUtils/BUCrc.h"
#include "BaseUtils/Stream/BUFileStream.h"
#include "Platform/Fs/Rom.h"
#include "Platform/Options.h"
#include "Tools/Lib/ToolSupport/RomTool.h"

namespace {

// Serves both for the leading file header and for each chunk header, which is read below as 4 + 2
// + 2 + 4 bytes.
constexpr uint32_t kChunkHeaderSize = 12;

}  // namespace

int main(int argc, char** argv) {
    const char* path = nullptr;
    const int status = tools::StartRomTool(
        "romcat", "Prints the size, CRC-32 and top-level chunk headers of one file of the ROM directory.\n", argc,
        argv, &path);
    // A status of zero or more is an exit code to return at once; a negative one means path is set
    // and the work goes on.
    if (status >= 0) return status;
    // The game's drive letters.
    BUFileStream::SetPath('D', "/");
    BUFileStream::SetPath('L', "/Data/");
    BUFileStream::SetPath('S', "/");
    BUFileStream::SetPath('T', "/Debug");

    BUFileStream stream;
    if (!stream.Open(path, BUStream::kAcc_Read)) {
        std::fprintf(stderr, "romcat: cannot open %s\n", path);
        return 1;
    }
    const uint64_t size = stream.GetSize();

    // CRC-32 over every byte, with the engine's table, window by window.
    uint32_t crc = 0xFFFFFFFFu;
    std::vector<uint8_t> block(BUFileStream::kWindowSize);
    uint64_t total = 0;
    for (;;) {
        const unsigned got = stream.Read(block.data(), unsigned(block.size()));
        for (unsigned i = 0; i < got; ++i) crc = gpuiCrc32_table[(crc ^ block[i]) & 0xFF] ^ (crc >> 8);
        total += got;
        // A short block marks the end of the file. When the size is an exact multiple of the
        // window, one more read returns 0 bytes and ends the loop.
        if (got < block.size()) break;
    }
    crc = ~crc;
    // A short read can also come from an error, so the total is compared with the size before the
    // CRC is printed.
    if (stream.Fail() || total != size) {
        std::fprintf(stderr, "romcat: read of %s failed after %llu of %llu bytes\n", path, (unsigned long long)total,
                     (unsigned long long)size);
        return 1;
    }
    std::printf("%s: %llu bytes, CRC-32 0x%08X\n", path, (unsigned long long)size, crc);

    // The leading header (not interpreted), then the top-level chunks up to the end.
    if (size < kChunkHeaderSize) {
        std::printf("no chunk header (file shorter than %u bytes)\n", kChunkHeaderSize);
        return 0;
    }
    // The CRC pass left the stream at the end of the file, so it has to be moved back.
    stream.SetPos(kChunkHeaderSize, BUStream::kOri_Begin);
    std::printf("%-10s %-10s %-7s %s\n", "offset", "type", "version", "size");
    unsigned count = 0;
    for (uint64_t at = kChunkHeaderSize; at < size;) {
        // The check guarantees a full header, so size - at cannot wrap below zero after at moves
        // past it. In a 30-byte file, a chunk at 12 with a payload of 4 ends at 28 and leaves 2
        // stray bytes; a payload of 6 ends exactly at 30.
        if (size - at < kChunkHeaderSize) {
            std::printf("malformed: %llu stray bytes at offset %llu\n", (unsigned long long)(size - at),
                        (unsigned long long)at);
            return 3;
        }
        const uint32_t type = stream.Read32();
        const uint16_t version = stream.Read16();
        stream.Read16();  // reserved
        const uint32_t payload = stream.Read32();
        std::printf("%-10llu %-10u %-7u %u\n", (unsigned long long)at, type, version, payload);
        ++count;
        at += kChunkHeaderSize;
        if (payload > size - at) {
            std::printf("malformed: chunk at offset %llu runs %llu bytes past the end of the file\n",
                        (unsigned long long)(at - kChunkHeaderSize), (unsigned long long)(payload - (size - at)));
            return 3;
        }
        at += payload;
        // Skips the payload unread, so chunks nested inside it are not listed.
        stream.SetPos(at, BUStream::kOri_Begin);
    }
    std::printf("%u top-level chunk%s\n", count, count == 1 ? "" : "s");
    return 0;
}
