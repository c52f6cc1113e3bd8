// GRWebMgrBC: up to 512 webs by index, a free list, and the range of indices to update next
// frame.
#pragma once

#include <cstdint>

#include "Engine/Graphics/GRWebBC.h"
#include "Engine/Resources/RZResource.h"

// Main thread only.
class GRWebMgrBC {
public:
    static constexpr uint32_t kMaxWebs = 512;

    GRWebMgrBC();
    ~GRWebMgrBC() { Terminate(); }
    GRWebMgrBC(const GRWebMgrBC&) = delete;
    GRWebMgrBC& operator=(const GRWebMgrBC&) = delete;

    // A new web: -1 for fewer than 2 positions, a null pointer or a full table. A texture
    // handle of 0, -1 or one that does not resolve gives no texture.
    int AddWeb(int count, const BUVector3* positions, float width, ResourceHandle texture);
    GRWeb* GetWeb(int index) const;
    void RemoveWeb(int index);
    void SetNeedUpdate(uint32_t index);
    // Recomputes the webs in the update range, then empties it.
    void Update(float step);
    void Terminate();

    uint32_t GetLiveCount() const { return muiLive; }
    uint32_t GetRangeLow() const { return muiLow; }
    uint32_t GetRangeHigh() const { return muiHigh; }

private:
    struct Slot {
        GRWeb* pWeb;
        int iNextFree;
    };
    void DestroyWeb(GRWeb* web);

    uint32_t muiLow = 0xFFFFFFFFu;
    uint32_t muiHigh = 0;
    uint32_t muiLive = 0;
    int miFreeHead = 0;
    Slot maSlots[kMaxWebs];
};

// The web manager of the process (null until made).
extern GRWebMgrBC* gpWebMgrPtr;
