// The look part of the move helper.
#include "GameAssets/GameLogic/Main/Helper/MoveHelper.h"

#include "Engine/GameLogic/GLAPIGameObj.h"

MoveHelper::MoveHelper()
    : mvLookPos(0.0f, 0.0f, 1.0f), mvLookUp(0.0f, 1.0f, 0.0f), mLookOri(1, 0, 0, 0, 1, 0, 0, 0, 1), mfLookMaxSpeed(0.0f),
      mbByOri(false) {}

void MoveHelper::SetLookPos(const BXVector3& lookPos, const BXVector3& up) {
    mvLookPos = lookPos;
    mvLookUp = up;
    mbByOri = false;
}

void MoveHelper::SetLookOri(const BXMatrix3& ori) {
    mLookOri = ori;
    mbByOri = true;
}

BXMatrix3 MoveHelper::WantedOri(const BXVector3& pos) const {
    if (mbByOri) return mLookOri;
    BXMatrix3 m;
    m.FromAtAndWantedUp(mvLookPos - pos, mvLookUp);
    return m;
}

void MoveHelper::TeleportLook(GameObjHandle object) const {
    if (gpAPIGameObj == nullptr || object == kInvalidGameObjHandle) return;
    BXVector3 pos;
    gpAPIGameObj->GetPos(object, nullptr, nullptr, nullptr, nullptr, &pos);
    const BXMatrix3 m = WantedOri(pos);
    gpAPIGameObj->SetPos(object, nullptr, &m.row[1], &m.row[2], &pos);
}
