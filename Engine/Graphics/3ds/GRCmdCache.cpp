// State cache: invalidation and the scissor's two-part compare.
#include "Engine/Graphics/3ds/GRCmdCache.h"

void GRCmdCache::Invalidate() {
    *this = GRCmdCache();
    muiDirty = kDirty_All;
}

void GRCmdCache::SetScissor(bool on, const GRCacheRect& r) {
    if (mbScissor == on && mScissor == r) return;
    mbScissor = on;
    mScissor = r;
    muiDirty |= kDirty_Scissor;
}
