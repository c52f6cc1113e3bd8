// PKPackage: the package class the package manager creates, updates and destroys.
#pragma once

#include "Engine/Package/3ds/PKPackageImp.h"

class PKPackage : public PKPackageImp {
public:
    PKPackage() = default;
    // Updates every 20 ms until the loading thread is gone, then destroys the package. Main
    // thread.
    ~PKPackage() override;

    // Per frame (main thread): advances the load elapsed time, joins a finished loading thread
    // (post-load on success; message 13 to the file-error handler on a failed load unless load
    // flag 0x40; message 8 to the requester), then the activation step.
    void Update();

    // Waits until the loading thread has ended its work (or failed, or a close was ordered).
    // Main thread, on a clock that follows the frames (see the package manager's load queue).
    void WaitForLoadingThread() const;

    // True while the loading thread object exists (tests).
    bool HasLoadingThread() const { return pLoadingThread != nullptr; }

private:
    void JoinLoadingThread();
    void ReportFileError();
    bool bFileErrorSent = false;
};
