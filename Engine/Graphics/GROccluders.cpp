// The culling manager's registered occluders.
#include "Engine/Graphics/GROccluders.h"

#include <cstddef>
#include <vector>

namespace {
// Keeps registered occluders in one unsorted vector that is searched linearly; duplicates are not
// checked, so a pair registered twice is counted twice and one Unregister drops both.
struct Entry {
    uint32_t hEnvironment;
    uint32_t uiCamMask;
    uint32_t uiIndex;
};
std::vector<Entry> sEntries;
}  // namespace

namespace GROccluders {

void Register(uint32_t environment, uint32_t camMask, uint32_t index) { sEntries.push_back({environment, camMask, index}); }

void Unregister(uint32_t environment, uint32_t index) {
    // Walks backwards, so an erase shifts only entries already visited and none is skipped.
    for (size_t i = sEntries.size(); i-- > 0;) {
        if (sEntries[i].hEnvironment == environment && (index == 0xFFFFFFFFu || sEntries[i].uiIndex == index)) {
            sEntries.erase(sEntries.begin() + long(i));
        }
    }
}

void SetCamMask(uint32_t environment, uint32_t camMask) {
    for (Entry& e : sEntries) {
        if (e.hEnvironment == environment) e.uiCamMask = camMask;
    }
}

uint32_t GetCamMask(uint32_t environment, uint32_t index) {
    for (const Entry& e : sEntries) {
        if (e.hEnvironment == environment && e.uiIndex == index) return e.uiCamMask;
    }
    // A registered occluder whose mask is 0 gives the same answer as a missing one.
    return 0;
}

uint32_t Count(uint32_t environment) {
    uint32_t n = 0;
    for (const Entry& e : sEntries) n += (environment == 0xFFFFFFFFu || e.hEnvironment == environment) ? 1 : 0;
    return n;
}

}  // namespace GROccluders
