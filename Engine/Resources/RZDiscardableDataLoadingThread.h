// The discardable data loader: the resource manager's thread that loads and unloads streamed
// resource data and carries out deferred language changes.
#pragma once

#include <atomic>
#include <cstdint>

// Member of the resource manager. Until its thread exists, only the language change request
// and its handling are here; Stop does nothing.
class RZDiscardableDataLoadingThread {
public:
    RZDiscardableDataLoadingThread() = default;
    RZDiscardableDataLoadingThread(const RZDiscardableDataLoadingThread&) = delete;
    RZDiscardableDataLoadingThread& operator=(const RZDiscardableDataLoadingThread&) = delete;

    // True while a language change is pending. Any thread.
    bool IsLanguageChangeRequested() const { return mbLanguageChangeRequest.load(std::memory_order_acquire) != 0; }
    // Raises the language change request and wakes the loader. Main thread, only while none is
    // pending; the engine's language fields must be written before (the release store publishes
    // them to the loader).
    void RequestLanguageChange();
    // Carries out a pending language change: the packages pick the engine's active language,
    // the request is cleared and the engine's language-changed flag raised. False when none was
    // pending. Loader thread.
    bool ProcessLanguageChange();
    // Sets the quit request and joins the thread (at engine termination). Main thread.
    void Stop();

private:
    std::atomic<uint8_t> mbLanguageChangeRequest{0};
};
