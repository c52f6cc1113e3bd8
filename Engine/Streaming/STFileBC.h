// The portable part of a streamed file: its card path, size and two 128 KB block buffers.
#pragma once

#include <atomic>
#include <cstdint>

#include "Engine/Streaming/STIOBuffer.h"
#include "Engine/Streaming/STIOErrors.h"

// One path of the game card while anything uses it, shared by every stream and task of that
// path. Platform calls and block buffers are used by the IO worker; other threads only read
// the size, the block size and the open flag (atomic).
class STFileBC {
public:
    // The description copied from one file to another.
    struct STFileInitParams {
        uint64_t uiSize;
        uint32_t uiBlockSize;
        uint8_t uiCompressed;
    };

    // Copies the translated path (cut to 259 characters), size all ones, block buffers with
    // their data areas (default heap).
    explicit STFileBC(const char* path);
    // Waits on each block buffer and frees its data.
    virtual ~STFileBC();

    STFileBC(const STFileBC&) = delete;
    STFileBC& operator=(const STFileBC&) = delete;

    // Platform read of up to size bytes at the offset; size becomes the count read. Returns
    // the status (0, or 3 when the read failed). IO worker.
    virtual STIOErrors_e Read(uint8_t* data, uint64_t offset, uint32_t& size) = 0;
    // Platform write: never supported on the card (size 0, result 6).
    virtual STIOErrors_e Write(uint8_t* data, uint64_t offset, uint32_t& size) = 0;
    // Opens the file for reading: 0, or 5 when it is missing and the mode has kSTOpen_MayFail;
    // a missing file without that bit is a fatal error. IO worker.
    virtual STIOErrors_e Open(uint32_t mode) = 0;
    // Closes the platform file (the open flag stays set). Returns 0.
    virtual STIOErrors_e Close() = 0;
    // Cancels a platform call in progress (nothing on this platform).
    virtual void CancelCurrentOperation() = 0;
    // Frees the data areas of the block buffers after waiting on each.
    virtual void FreeDynamicMemory();
    // Gives each block buffer a new data area.
    virtual void AllocDynamicMemory();
    // The file's last write date record (none on this platform: null).
    virtual const void* GetLastWriteDate() const = 0;

    // Copies min(source data size, size) bytes of an uncompressed block into the target and
    // sets size to that count; copies nothing for a compressed file. Always 0.
    STIOErrors_e DecompressBuffer(STIOBuffer* source, char* target, uint32_t& size);
    // Whether a block buffer holds the offset. IO worker.
    bool IsOffsetAvailable(uint64_t offset) const;
    // The block buffer that holds the offset (true), else the least recently used one (false;
    // the first on equal stamps). IO worker.
    bool GetBufferWithOffsetOrLessUsed(STIOBuffer*& buffer, uint64_t offset);
    // Bytes of the block at the offset: 0x20000, less for the last block, 0 at or past the end.
    uint32_t GetDataReadSize(uint64_t offset) const;
    // The path equals the given translated path (byte comparison).
    bool IsSameFile(const char* path) const;
    void SetFileInitParams(const STFileInitParams& params);

    const char* GetPath() const { return mszPath; }
    // All ones until the file is opened. Any thread.
    uint64_t GetSize() const { return muiSize.load(std::memory_order_acquire); }
    // 0 until the header is read, then 0x20000. Any thread.
    uint32_t GetBlockSize() const { return muiBlockSize.load(std::memory_order_acquire); }
    bool IsCompressed() const { return muiCompressed != 0; }
    // Opened and header read; never cleared. Any thread.
    bool IsOpen() const { return mbOpen.load(std::memory_order_acquire); }
    void MarkOpen() { mbOpen.store(true, std::memory_order_release); }
    // The platform position after the last platform call. IO worker.
    uint64_t GetPosition() const { return muiPosition; }

    // Registry references (streams and tasks), changed atomically.
    std::atomic<uint32_t> muiRefCount{0};
    // The stream manager's counter at the last request of this file.
    uint32_t muiAccessStamp = 0;

protected:
    void SetSize(uint64_t size) { muiSize.store(size, std::memory_order_release); }
    void SetBlockSize(uint32_t size) { muiBlockSize.store(size, std::memory_order_release); }
    // Takes a block buffer for IO: waits on it, clears its event and stamps it.
    void TakeBlockBuffer(STIOBuffer* buffer);

    char mszPath[kSTMaxPath];
    uint64_t muiPosition = 0;
    uint8_t muiCompressed = 0;
    STIOBuffer mBlockBuffers[2];
    uint32_t muiNextUseStamp = 1;

private:
    std::atomic<uint64_t> muiSize{~0ull};
    std::atomic<uint32_t> muiBlockSize{0};
    std::atomic<bool> mbOpen{false};
};
