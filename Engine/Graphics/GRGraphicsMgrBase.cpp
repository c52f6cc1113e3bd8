// Graphics manager registries.
#include "Engine/Graphics/GRGraphicsMgrBase.h"

GRGraphicsMgrBase::GRGraphicsMgrBase() {
    mHaloedObjs.SetGrowth(16, 16, false);
    mHaloedObjs.SetCount(0);
}

GRGraphicsMgrBase::~GRGraphicsMgrBase() = default;

void GRGraphicsMgrBase::AddRenderFirstObj(GameObjHandle handle) {
    if (muiRenderFirstCount < kMaxRenderFirst) mRenderFirst[muiRenderFirstCount++] = handle;
}

void GRGraphicsMgrBase::RemoveRenderFirstObj(GameObjHandle handle) {
    for (unsigned i = 0; i < muiRenderFirstCount; ++i) {
        if (mRenderFirst[i] != handle) continue;
        for (unsigned j = i + 1; j < muiRenderFirstCount; ++j) mRenderFirst[j - 1] = mRenderFirst[j];
        --muiRenderFirstCount;
        return;
    }
}
