// PKPackageLoadingThread: the thread "Package %s (%u) loading" that reads one package.
#pragma once

#include "BaseUtils/BUThread.h"

class PKPackage;

class PKPackageLoadingThread : public BUThread {
public:
    explicit PKPackageLoadingThread(PKPackage* package) : pPackage(package) {}

    // Size of the loading thread's work buffer.
    static constexpr uint32_t kLoadingWorkBufferSize = 0x18000;

    // Waits while another package is loading, gives the thread its work buffer, runs the
    // package's Load, then clears its queued and started flags.
    int MainThreadEntryFn() override;

private:
    PKPackage* pPackage;
};
