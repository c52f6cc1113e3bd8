// A read stream over a file of the game-card archive ("ROM:"), with two 64 KB buffers: while
// one is read, the other already holds the next window. Drive letters map to archive roots.
#pragma once

#include "BaseUtils/Stream/BUStream.h"
#include "Platform/Fs/Rom.h"

class BUFileStream : public BUStream {
public:
    static constexpr uint32_t kWindowSize = 0x10000;
    static constexpr unsigned kMaxPath = 260;  // longest archive name, "ROM:" included, with its terminator

    // Archive root of each drive letter A to Z ("/Data/"), empty when unmapped.
    static char szDriveMappingPaths[26][16];

    BUFileStream() = default;
    ~BUFileStream() override;

    // Opens "X:path" for reading through the drive mapping of X (D when the path has no
    // drive). False, with the fail flag set, when the drive is not a mapped letter, the name
    // is too long, the file is missing or the buffers cannot be allocated. A failing size
    // query of an opened file is fatal. The thread that owns the stream.
    bool Open(const char* path, Acc access);

    // Closes the file and frees the buffers; the stream is empty afterwards.
    void Close() override;

    // True when "ROM:/" + path (no drive mapping) opens. The flag is accepted for callers and
    // changes nothing on this platform. Any thread.
    static bool Exists(const char* path, bool bFlag);

    // Maps a drive letter (either case) to an archive root, '/' appended when missing. Not a
    // letter or an empty root: nothing happens. A root of 15 characters or more does not fit
    // its entry and is refused (logged). Main thread, at start-up.
    static void SetPath(char drive, const char* path);

    using BUStream::SetPos;
    // Loads the 64 KB window that holds the position (and reads the next one ahead).
    uint64_t SetPos(uint64_t position) override;
    // Moves to the next window (the other buffer) and reads the one after it ahead.
    void UpdateBuf(bool bWait) override;
    // Writing is not supported: does nothing, so writes fail.
    void FlushBuf(bool bWait) override;

    bool IsOpen() const { return (muiFlags & kFlag_Open) != 0; }

private:
    static constexpr uint32_t kFlag_Open = 1;

    uint8_t* Buffer(uint32_t index) const { return index ? mpBufferB : mpBufferA; }
    // Reads the window at start into dst; a failed or short read is logged, sets the fail
    // flag and leaves zeros.
    void ReadWindow(uint8_t* dst, uint64_t start);

    uint32_t muiFlags = 0;
    uint8_t* mpRawBuffer = nullptr;
    uint8_t* mpBufferA = nullptr;
    uint8_t* mpBufferB = nullptr;
    uint32_t muiCurrentBuffer = 0;
    platform::RomFile mFile;
};
