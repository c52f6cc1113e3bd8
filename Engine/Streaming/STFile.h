// A streamed game-card file as the stream manager's registry keeps it: block reads through
// the file's own block buffers, and the worker that runs its IO.
#pragma once

#include <cstddef>

#include "BaseUtils/Containers/BUPool.h"
#include "Engine/Streaming/3ds/STFileImp.h"

// A plain streamed file. Created by the registry on the first request of its path, opened by
// the first open task, deleted when its last reference goes (STStreamMgrBC).
class STFile : public STFileImp {
public:
    // Unopened file of the translated path whose IO runs on the given worker.
    STFile(const char* path, uint32_t worker) : STFileImp(path), muiWorker(worker) {}
    ~STFile() override;

    // Reads block 0 into a block buffer at open (for a non-empty file whose block size is
    // still 0) and sets the block size to 0x20000. Returns the read's error. IO worker.
    virtual STIOErrors_e ReadFileHeader();
    // Makes the 128 KB block that holds the offset available. With a buffer, the block lands
    // in it (or, with direct set, in that memory instead of the buffer's data); without one,
    // the buffer receives one of the file's block buffers with one more reference and its
    // event clear, to be given back with GiveBackBlockBuffer. Returns the read's status.
    // IO worker.
    virtual STIOErrors_e ReadInternal(STIOBuffer*& buffer, uint64_t offset, uint8_t* direct = nullptr);
    // Writes a buffer's data through a block buffer (always fails on the card: 6). IO worker.
    virtual STIOErrors_e WriteInternal(STIOBuffer* buffer);
    // Whether this is an offline cache file (never in this system).
    virtual bool IsCacheFile() const { return false; }

    // Returns a block buffer received from ReadInternal.
    static void GiveBackBlockBuffer(STIOBuffer* buffer);

    uint32_t GetWorker() const { return muiWorker; }

    // Gives the file pool its first chunk (32 files; later chunks 16). STStreamMgr::Init.
    static bool StaticInit();

    STFile* mpNext = nullptr;  // link in the file registry

private:
    uint32_t muiWorker;

    // Files come from a pool.
    BU_POOLED_CLASS(STFile, 16)
};
