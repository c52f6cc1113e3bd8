// The referenced-resource request thread: runs queued load and unload requests of resource
// reference arrays in order.
#pragma once

// Member of the resource manager. Until its thread exists, Stop does nothing.
class RZRefResourceProcessRequestThread {
public:
    RZRefResourceProcessRequestThread() = default;
    RZRefResourceProcessRequestThread(const RZRefResourceProcessRequestThread&) = delete;
    RZRefResourceProcessRequestThread& operator=(const RZRefResourceProcessRequestThread&) = delete;

    // Sets the stop flag and joins the thread (at engine termination). Main thread.
    void Stop();
};
