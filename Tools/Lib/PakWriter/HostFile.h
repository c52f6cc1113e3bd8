// Files the tools write and read on the host, under the engine's rules for files it is given:
// an open never blocks (a FIFO at the name is refused, not waited on) and never follows a link.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tools {

// Writes the bytes to `path` through a new temporary file beside it, then renames it over the
// name: whatever lay at the name (a file, a FIFO, a link to elsewhere) is replaced, never
// written through. False, with a line on stderr naming the path, when it cannot be written
// (its directory is missing, the name is a directory, the disk is full).
bool WriteHostFile(const std::string& path, const void* data, size_t size);
inline bool WriteHostFile(const std::string& path, const std::string& text) {
    return WriteHostFile(path, text.data(), text.size());
}
// Reads a whole regular file; false (with a line on stderr) for a missing file, a link, a FIFO,
// a device or a directory, and a read error.
bool ReadHostFile(const std::string& path, std::vector<uint8_t>& bytes);

// Reads a file holding one chunk (a tool's --chunk input) as ReadHostFile does, then checks its
// header: the chunk type `type` and a size word that accounts for exactly the rest of the file.
// False with one line on stderr, "<tool>: <path>: <why>", otherwise.
bool ReadChunkFile(const char* tool, const std::string& path, uint32_t type, std::vector<uint8_t>& bytes);

}  // namespace tools
