// The platform part of a streamed file: the game-card file behind "ROM:" and its status.
#pragma once

#include "Engine/Streaming/STFileBC.h"
#include "Platform/Fs/Rom.h"

// Platform calls of a streamed file. Each call holds the engine's file-system lock for its
// whole duration, so the main thread can stop file access across sleep and HOME handling.
// IO worker only.
class STFileImp : public STFileBC {
public:
    explicit STFileImp(const char* path) : STFileBC(path) {}
    // Closes the platform file if still open.
    ~STFileImp() override;

    STIOErrors_e Read(uint8_t* data, uint64_t offset, uint32_t& size) override;
    STIOErrors_e Write(uint8_t* data, uint64_t offset, uint32_t& size) override;
    STIOErrors_e Open(uint32_t mode) override;
    STIOErrors_e Close() override;
    void CancelCurrentOperation() override {}
    const void* GetLastWriteDate() const override { return nullptr; }

    // The result of the last platform call.
    STIOErrors_e GetStatus() const { return STIOErrors_e(muiStatus.load(std::memory_order_acquire)); }

protected:
    void SetStatus(STIOErrors_e status) { muiStatus.store(status, std::memory_order_release); }

private:
    std::atomic<uint8_t> muiStatus{kSTIOError_None};
    platform::RomFile mFile;
};
