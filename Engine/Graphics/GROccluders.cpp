// The culling manager's registered occluders.
#include "Engine/Graphics/GROccluders.h"

#include <cstddef>
#include <vector>

namespace {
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
    for (size_t i = sEntries.size(); i-- > 0;) {
        if (sEntries[i].hEnvironment == environment && (index == 0xFFFFFFFFu || sEntries[i].uiIndex == index)) {
            sEntries.erase(sEntries.begin() + long(i));
        }
    }
}

uint32_t Count(uint32_t environment) {
    uint32_t n = 0;
    for (const Entry& e : sEntries) n += (environment == 0xFFFFFFFFu || e.hEnvironment == environment) ? 1 : 0;
    return n;
}

}  // namespace GROccluders
