// A temporary host directory mounted as "ROM:" for the length of a test.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace test {

class TempRomDir {
public:
    // Creates an empty directory under $TMPDIR (or /tmp) and mounts it as "ROM:".
    TempRomDir();
    // Unmounts it and removes it with everything inside.
    ~TempRomDir();
    TempRomDir(const TempRomDir&) = delete;
    TempRomDir& operator=(const TempRomDir&) = delete;

    const std::string& Path() const { return mPath; }

    // Writes a file at the relative path (directories are created); false on a host error.
    bool Write(const std::string& relative, const std::vector<uint8_t>& bytes) const;
    bool Write(const std::string& relative, const std::string& text) const;

private:
    std::string mPath;
};

// Bytes 0, 1, 2, ... of a pattern that does not repeat every 256 bytes: byte i of the file
// is (i * 7 + (i >> 8) * 13) & 0xFF, so windows are told apart.
std::vector<uint8_t> PatternBytes(size_t size);

}  // namespace test
