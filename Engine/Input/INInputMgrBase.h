// Portable part of the input manager. The hardware and logic input arrays arrive with the
// input manager's own work.
#pragma once

// Base of the input manager. Main thread.
class INInputMgrBase {
public:
    INInputMgrBase() = default;
    ~INInputMgrBase() = default;
    INInputMgrBase(const INInputMgrBase&) = delete;
    INInputMgrBase& operator=(const INInputMgrBase&) = delete;
};
