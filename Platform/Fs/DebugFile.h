// Debug files of the development card: binary files written and read by game code in the
// card's "Debug" folder (drive T:), on the host inside the mounted archive's "Debug"
// directory. Names stay inside that folder: absolute names, ".." components, characters
// other than letters, digits, '_', '-', '.' and '/', and symbolic links on the way are
// refused.
#pragma once

#include <cstdint>

namespace platform {

// Longest accepted name below the Debug folder, in characters.
constexpr uint32_t kDebugFileMaxName = 200;

// True when the name (below the Debug folder, without drive) is acceptable.
bool DebugFileNameOk(const char* name);

// One debug file, open for writing (created or emptied) or reading. One thread at a time.
class DebugFile {
public:
    DebugFile() = default;
    ~DebugFile();
    DebugFile(const DebugFile&) = delete;
    DebugFile& operator=(const DebugFile&) = delete;

    // False (logged on "fs") for a refused name, no mounted archive, a missing Debug folder
    // or a failed open; a file already open is closed first.
    bool Open(const char* name, bool write);
    void Close();
    bool IsOpen() const { return mFd >= 0; }
    // Bytes written or read (short on failure).
    uint32_t Write(const void* src, uint32_t len);
    uint32_t Read(void* dst, uint32_t len);
    // Bytes from the start of the file to the current position.
    uint64_t GetPosition() const { return mPosition; }

private:
    int mFd = -1;
    uint64_t mPosition = 0;
};

}  // namespace platform
