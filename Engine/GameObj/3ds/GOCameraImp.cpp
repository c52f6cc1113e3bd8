// GOCameraImp: post-effect defaults and their copy.
#include "Engine/GameObj/3ds/GOCameraImp.h"

// Starts a camera with fog and all enable bits off and both factors at 1, and copies these
// settings, HDR and halo included, to another camera without touching base class state.
GOCameraImp::GOCameraImp(uint32_t identifier)
    : GOCameraBC(identifier),
      mFog{{0.0f, 1000.0f, 1.0f, 1.0f, 1.0f, 1.0f}, false, 0.45454544f},
      mafFactors{1.0f, 1.0f},
      muiPostFxEnable(0) {}

void GOCameraImp::CopyImp(GOCameraImp* target) const {
    target->muiWordA = muiWordA;
    target->mFog = mFog;
    target->mafFactors[0] = mafFactors[0];
    target->mafFactors[1] = mafFactors[1];
    target->muiWordB = muiWordB;
    target->muiPostFxEnable = muiPostFxEnable;
    target->mHDR = mHDR;
    target->mHalo = mHalo;
}
