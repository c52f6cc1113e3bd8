// Winds: time only.
#include "Engine/Physic/Wind/PSWindMgr.h"

void PSWindMgr::UpdateWinds(float dt) {
    ++muiUpdates;
    mfTime += dt;
}
