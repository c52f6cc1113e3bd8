// A combo move's area blow: its source and shape from the move's area record, the request to the
// area manager, and the hero's answer to the manager's question about each object it touches.
#include <cmath>
#include <cstring>

#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "GameAssets/GameLogic/BaseGameplay/Manager/AoeManager.h"
#include "GameAssets/GameLogic/BaseHero/PC/BaseHeroVK.h"
#include "GameAssets/GameLogic/BaseHero/PC/BaseHeroVKStrikeUtil.h"
#include "GameAssets/GameLogic/Main/Camera/CameraTypes.h"
#include "Platform/Os/Log.h"

namespace {
constexpr uint32_t kAreaSource_Hero = 0;
constexpr uint32_t kAreaSource_Target = 1;
constexpr uint32_t kAreaSource_Named = 2;
// The object search flags of a named source.
constexpr uint32_t kNamedSourceSearch = 0x101;
// The flag bit the blow adds to the move's hit.
constexpr uint32_t kAreaHitFlag = 0x2;

combatflow::AreaShape ShapeOf(const CombatAreaDef& area) {
    combatflow::AreaShape shape;
    shape.fRadius = area.fRadius;
    shape.fHorizontalHalfAngle = area.fHorizontalHalfAngle;
    shape.fVerticalHalfAngle = area.fVerticalHalfAngle;
    shape.fUpper = area.fUpper;
    shape.fLower = area.fLower;
    return shape;
}
}  // namespace

// Returns false before writing either output when the move, the object API or the source object is
// missing; a source kind outside the three cases counts as missing. On success the axes hold
// right, up and front in rows 0 to 2, the order IsInComboAOE passes on.
bool BaseHeroVK::GetAoESourcePos(const ComboData& move, BXVector3& position, BXMatrix3& axes) const {
    if (move.pMove == nullptr || gpAPIGameObj == nullptr) return false;
    const CombatAreaDef& area = move.pMove->area;
    GameObjHandle source = kInvalidGameObjHandle;
    switch (area.uiSourceKind) {
        case kAreaSource_Hero:
            source = mhSelf;
            break;
        case kAreaSource_Target:
            source = mhCombatTarget;
            break;
        case kAreaSource_Named:
            source = gpAPIGameObj->FindGameObjFromCRC(kNamedSourceSearch, area.uiSourceCRC);
            break;
        default:
            break;
    }
    if (source == kInvalidGameObjHandle) return false;
    BXVector3 right, up, front;
    gpAPIGameObj->GetPos(source, nullptr, &right, &up, &front, &position);
    const BXVector3 worldUp(0.0f, 1.0f, 0.0f);
    if (area.bKeepUpright && !(up.x == 0.0f && up.y == 1.0f && up.z == 0.0f)) {
        BXVector3 at = front;
        // A front pointing straight up gives no heading: the side of the tilted up instead.
        if (std::fabs(at * worldUp) >= 1.0f - 1e-6f) {
            at = up ^ worldUp;
            // If up is parallel to world up the cross product is zero and must not be normalised.
            // With front (0,1,0) and up (0,0,-1) it is (1,0,0), a level heading.
            if (at.SquaredLength() > 1e-12f) at.Normalize();
        }
        BXMatrix3 upright;
        upright.FromAtAndWantedUp(at, worldUp);
        right = upright.row[0], up = upright.row[1], front = upright.row[2];
    }
    axes.row[0] = right, axes.row[1] = up, axes.row[2] = front;
    // The offsets run along the final axes, so this has to follow the upright step. An upright
    // source at (10,0,5) facing (0,0,1), with 2 forward and 1 up, gives (10,1,7).
    position = position + front * area.fForwardOffset + up * area.fUpOffset;
    return true;
}

// The request carries only a centre and a radius. The angles and height limits of the area are
// applied later, object by object, in ProcessAOEHitQuery.
void BaseHeroVK::TriggerAOE(const ComboData& move) {
    if (move.pMove == nullptr) return;
    if (!move.pMove->area.bPresent) {
        VK_LOG("combat", "F%u %s aoe node %u without an area record", camlog::Frame(), LogName(), move.uiNode);
        return;
    }
    // This state must be in place before ExecuteAoe, because ProcessAOEHitQuery judges each object
    // by the stored move. Hits or a shake flag left from the last blow would otherwise carry over
    // into this one.
    mAreaMove = move;
    mbAreaMoveSet = true;
    mAreaHits.Clear();
    mbAreaShakeDone = false;
    BXVector3 position;
    BXMatrix3 axes;
    if (!GetAoESourcePos(move, position, axes)) {
        VK_LOG("combat", "F%u %s aoe node %u has no source", camlog::Frame(), LogName(), move.uiNode);
        return;
    }
    const CombatAreaDef& area = move.pMove->area;
    AoeDataIn aoe;
    aoe.cast.hRequester = mhSelf;
    aoe.cast.vCentre = BUVector3(position);
    aoe.cast.fRadius = area.fRadius;
    aoe.cast.uiUser = area.uiValue;
    aoe.uiOptions = AoeDataIn::kOption_AskAttacker;
    // Type, force and damage come from mHit, not from the move, so mHit has to describe this blow
    // before the call.
    aoe.uiType = mHit.uiType;
    aoe.uiSubtype = mHit.uiEffect;
    aoe.uiSubtypeParam = mHit.uiWord;
    aoe.fForce = mHit.fForce;
    // A negative damage would wrap in the unsigned field, -1 becoming 4294967295, so it is sent as
    // 0.
    aoe.uiMinDamage = mHit.iDamage > 0 ? uint32_t(mHit.iDamage) : 0u;
    aoe.uiHitFlags = mHit.uiFlags | kAreaHitFlag;
    aoe.uiTagValue = move.uiNode;
    aoe.hHitSource = mhSelf;
    VK_LOG("combat", "F%u %s aoe node %u radius %.2f at %.2f %.2f %.2f", camlog::Frame(), LogName(), move.uiNode,
           area.fRadius, position.x, position.y, position.z);
    AoeManager::ExecuteAoe(aoe);
}

// The source is worked out again on each call, so the area follows a source that moves after
// TriggerAOE, and a source that can no longer be found puts every point outside.
bool BaseHeroVK::IsInComboAOE(const BXVector3& point) const {
    if (!mbAreaMoveSet || mAreaMove.pMove == nullptr) return false;
    BXVector3 source;
    BXMatrix3 axes;
    if (!GetAoESourcePos(mAreaMove, source, axes)) return false;
    return combatflow::IsInArea(ShapeOf(mAreaMove.pMove->area), point - source, axes.row[0], axes.row[1], axes.row[2]);
}

bool BaseHeroVK::ProcessAOEHit(AoePreHitQueryData* hit) { return ProcessAOEHitQuery(hit); }

// The result and ucCancel answer different questions: true means the object lies inside the area,
// while ucCancel 1 means it takes no blow. An object of kind 2 inside the area gets both.
bool BaseHeroVK::ProcessAOEHitQuery(AoePreHitQueryData* hit) {
    if (hit == nullptr) return false;
    // A question without its hit is refused.
    if (hit->pHit == nullptr || !mbAreaMoveSet || mAreaMove.pMove == nullptr) {
        hit->ucCancel = 1;
        return false;
    }
    hit->ucCancel = 0;
    const camlog::Name name(hit->hObject);
    if (!IsInComboAOE(herostrike::ObjectPos(hit->hObject))) {
        hit->ucCancel = 1;
        VK_LOG("combat", "F%u %s aoe %u refused %s", camlog::Frame(), LogName(), mAreaMove.uiNode, name.szText);
        return false;
    }
    // Kinds 0 and 2 are inside but take no blow; 1 and 2 are recorded once.
    const uint32_t kind = hit->uiUserWord;
    // A kind above 2 is struck like kind 1 but leaves no entry in mAreaHits.
    if (kind == 0 || kind == 2) hit->ucCancel = 1;
    if (kind == 1 || kind == 2) mAreaHits.Record(hit->hObject);
    if (hit->ucCancel == 0) {
        VK_LOG("combat", "F%u %s aoe %u hit %s", camlog::Frame(), LogName(), mAreaMove.uiNode, name.szText);
        // One shake per TriggerAOE, on the first object that really takes the blow; refused and
        // cancelled objects do not use it up.
        if (!mbAreaShakeDone) {
            mbAreaShakeDone = true;
            TriggerControllerAndCameraShake(mAreaMove.pMove->uiShakeIndex);
        }
    }
    return true;
}
