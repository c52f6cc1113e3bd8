// Per-object time scales.
#include "GameAssets/GameLogic/Common/Manager/TimeScale/TimeScaleUtil.h"

#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPIPhysic.h"

namespace {

// Gives one object its own time scale, detaches it from the engine's, or restores both, setting
// the object first and then its physics if it has any. With children set, each operation calls
// itself on the direct children with the flag off, which is what stops the walk after one level. A
// null object interface or an invalid handle makes the calls do nothing.
template <class Fn>
void ForEachChild(GameObjHandle obj, Fn fn) {
    if (gpAPIGameObj == nullptr) return;
    for (GameObjHandle child = gpAPIGameObj->GetChild(obj, nullptr); child != kInvalidGameObjHandle;
         child = gpAPIGameObj->GetSibling(child, nullptr)) {
        fn(child);
    }
}

// Checks only the physics interface, so the caller must already have tested gpAPIGameObj.
bool HasPhysic(GameObjHandle obj) { return gpAPIPhysic != nullptr && gpAPIGameObj->HasPhysic(obj, nullptr); }

}  // namespace

namespace TimeScaleUtil {

void SetTimeScaleOneObj(GameObjHandle obj, float scale, bool children) {
    if (gpAPIGameObj == nullptr || obj == kInvalidGameObjHandle) return;
    gpAPIGameObj->SetTimeScale(obj, nullptr, scale);
    if (HasPhysic(obj)) gpAPIPhysic->SetPhysicTimeScale(obj, nullptr, scale);
    if (children) ForEachChild(obj, [scale](GameObjHandle c) { SetTimeScaleOneObj(c, scale, false); });
}

void SetUnaffectedByEngineTimeScale(GameObjHandle obj, bool children) {
    if (gpAPIGameObj == nullptr || obj == kInvalidGameObjHandle) return;
    gpAPIGameObj->SetScaleWithEngine(obj, nullptr, false);
    // ResetTimeScaledObj removes this same 0x40, so the two values must change together.
    if (HasPhysic(obj)) gpAPIPhysic->AddFlags(obj, nullptr, 0x40);
    if (children) ForEachChild(obj, [](GameObjHandle c) { SetUnaffectedByEngineTimeScale(c, false); });
}

void ResetTimeScaledObj(GameObjHandle obj, bool children) {
    if (gpAPIGameObj == nullptr || obj == kInvalidGameObjHandle) return;
    gpAPIGameObj->SetScaleWithEngine(obj, nullptr, true);
    gpAPIGameObj->SetTimeScale(obj, nullptr, 1.0f);
    if (HasPhysic(obj)) {
        gpAPIPhysic->RemoveFlags(obj, nullptr, 0x40);
        gpAPIPhysic->SetPhysicTimeScale(obj, nullptr, 1.0f);
    }
    if (children) ForEachChild(obj, [](GameObjHandle c) { ResetTimeScaledObj(c, false); });
}

}  // namespace TimeScaleUtil
