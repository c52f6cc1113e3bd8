// Render-side objects the GPU may still read are deleted some rendered frames after their owner
// lets go of them: the owner hands them to the graphics manager's delayed-deletion list.
#pragma once

#include <cstdint>

class GRGraphicsMgrBase;

// Base of every delayed-deleted object; deletion runs the derived destructor.
class GRDelayedDeletion {
public:
    GRDelayedDeletion() = default;
    virtual ~GRDelayedDeletion() = default;
    GRDelayedDeletion(const GRDelayedDeletion&) = delete;
    GRDelayedDeletion& operator=(const GRDelayedDeletion&) = delete;

    // Stamps the object with the manager's render frame counter and hands it to its list,
    // which owns it from then on (the caller drops every pointer to it). With no graphics
    // manager the object is deleted at once. Any thread.
    void RequestDelayedDeletion();
    void RequestDelayedDeletion(GRGraphicsMgrBase& mgr);

    uint32_t GetFrameStamp() const { return muiFrameStamp; }
    GRDelayedDeletion* GetNext() const { return mpNext; }

private:
    friend class GRGraphicsMgrBase;
    uint32_t muiFrameStamp = 0;
    GRDelayedDeletion* mpNext = nullptr;
};
