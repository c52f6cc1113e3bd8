// Per-thread chain of open corruption watches.
#include "Engine/Loading/LDCorruptionWatch.h"

#include <cstdio>

namespace {
thread_local LDCorruptionWatch* tpInnermost = nullptr;
}

LDCorruptionWatch::LDCorruptionWatch() : mpOuter(tpInnermost) { tpInnermost = this; }

// Watches must close in the reverse order of opening, as locals do, because this restores the
// outer one unconditionally.
LDCorruptionWatch::~LDCorruptionWatch() { tpInnermost = mpOuter; }

void LDCorruptionWatch::Report(uint32_t chunkType, uint64_t offset, const char* what) {
    for (LDCorruptionWatch* w = tpInnermost; w; w = w->mpOuter) {
        // An outer watch may hold earlier damage while an inner one is still empty, or the
        // reverse, so the walk goes on.
        if (w->mbFound) continue;
        w->mbFound = true;
        w->muiChunkType = chunkType;
        w->muiOffset = offset;
        std::snprintf(w->mszWhat, sizeof(w->mszWhat), "%s", what);
    }
}
