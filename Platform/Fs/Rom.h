// The read-only game-card archive "ROM:", served from a host directory (--rom DIR).
#pragma once

#include <cstdint>
#include <string>

namespace platform {

// Working memory the archive needs for the given numbers of open files and directories (and a
// cache, which this archive never keeps); the caller hands it to nothing here, but keeps it for
// as long as the archive is mounted, as the console requires. Any thread.
uint32_t RomGetRequiredMemorySize(uint32_t maxFiles, uint32_t maxDirectories, bool useCache);

// Mounts the host directory as "ROM:". False (and nothing mounted) when the directory does
// not exist. Main thread, at start-up, before any other thread opens ROM files.
bool RomMount(const char* hostDir);

// Unmounts "ROM:"; files already open stay readable. Main thread, at shutdown.
void RomUnmount();

// True while a directory is mounted. Any thread.
bool RomIsMounted();

// The mounted host directory (without a trailing '/'); false when none. Any thread.
bool RomGetHostDirectory(std::string* out);

// One file of the archive, open for reading. Names are "ROM:" followed by a path whose
// separators may be '/' or '\'; when the exact name is missing, the name is looked up again
// ignoring ASCII case, component by component. A file object belongs to one thread at a time.
class RomFile {
public:
    RomFile() = default;
    ~RomFile();
    RomFile(const RomFile&) = delete;
    RomFile& operator=(const RomFile&) = delete;

    // Opens a regular file of the archive (closing any file held). False when nothing is
    // mounted, the name lacks the "ROM:" prefix or climbs out of the archive ("..") or no
    // such file exists, and when the name is not a regular file (a FIFO, device, socket or
    // directory): those are refused without waiting, never opened for a read that could block.
    bool Open(const char* name);

    // Closes the file; nothing happens when none is open.
    void Close();

    bool IsOpen() const { return mFd >= 0; }

    // The file's length; false when no file is open or the host cannot tell.
    bool GetSize(uint64_t* size) const;

    // Moves the read position (absolute); positions past the end are allowed and read
    // nothing. False when no file is open.
    bool Seek(uint64_t position);

    uint64_t GetPosition() const { return mPosition; }

    // Reads up to size bytes at the position and advances it by the count read, stored in
    // *read. A short count at the end of the file is normal. False on a host read error
    // (*read then holds the bytes read before it) or when no file is open.
    bool Read(void* dst, uint32_t size, uint32_t* read);

private:
    int mFd = -1;
    uint64_t mPosition = 0;
};

}  // namespace platform
