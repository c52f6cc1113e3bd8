// PKPackageLoadingThread: the thread "Package %s (%u) loading" that reads one package.
#pragma once

#include "BaseUtils/BUThread.h"

class PKPackage;

class PKPackageLoadingThread : public BUThread {
public:
    explicit PKPackageLoadingThread(PKPackage* package) : pPackage(package) {}

    // Waits while another package is loading, runs the package's Load, then clears its
    // queued and started flags.
    int MainThreadEntryFn() override;

private:
    PKPackage* pPackage;
};
