// The environment manager.
#include "GameAssets/GameLogic/BaseGameplay/Control/EnvironmentManager.h"

#include "Engine/GameLogic/GLAPIEnvironment.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "Engine/GameLogic/GLAPIPackage.h"
#include "Engine/GameLogic/GLAPIPhysic.h"
#include "Engine/GameLogic/GetObjParams.h"
#include "GameAssets/GameLogic/BaseGameplay/Trigger/TriggerCommon.h"
#include "GameAssets/GameLogic/Main/Manager/LevelManager.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"

namespace {

// One value serves both as the "no name" word in the level data and as the "no environment"
// handle, so the callers of the helpers below have a single failure value to test.
constexpr uint32_t kNone = 0xFFFFFFFFu;
constexpr uint32_t kNoPackage = 0xFFFFu;
constexpr uint32_t kAllEnvironmentParts = 0x3Fu;
// The collision-flags action's list of bits, after its environment and material words.
constexpr uint32_t kOffColFlags = 20;

// The environment named by parameter word `i` (-1: none or not found).
EnvironmentHandle Environment(const trigger::Action& a, uint32_t i) {
    uint32_t crc = kNone;
    // A missing word, a -1 name and an absent environment API all end as kNone. Each case can
    // therefore stop on one comparison before it touches the environment.
    if (!a.Word(i, crc) || crc == kNone || gpAPIEnvironment == nullptr) return kNone;
    return gpAPIEnvironment->FindEnvironmentFromCRC(crc);
}

// An index an environment's lookup gives for the name in parameter word `i` (-1: none).
template <class Lookup>
int32_t Index(const trigger::Action& a, uint32_t i, Lookup lookup) {
    // The lookup is passed in so that materials, occluders and collision materials share the same
    // name check. It is not called for a missing or -1 name, and the signed result lets callers
    // reject every failure with a test for below 0.
    uint32_t crc = kNone;
    if (!a.Word(i, crc) || crc == kNone) return -1;
    return lookup(crc);
}

// Adds the bits of `add` and removes those of `remove` from a collision material's flags.
void SetColFlags(EnvironmentHandle env, int32_t material, uint32_t add, uint32_t remove) {
    // Removal comes first, so a bit present in both masks ends up set: add 0x4 with remove 0x5
    // clears 0x1 and leaves 0x4 on. A list that names one bit twice with different settings
    // produces such masks.
    if (remove != 0) gpAPIPhysic->ColMaterialRemoveCollisionFlags(env, uint32_t(material), remove);
    if (add != 0) gpAPIPhysic->ColMaterialAddCollisionFlags(env, uint32_t(material), add);
}

}  // namespace

EnvironmentManager::EnvironmentManager(void* paramData) : BaseLogic(0, paramData) {}

void EnvironmentManager::Init() {
    trigger::ActivateSelf(false);
}

int32_t EnvironmentManager::HandleAction(DoActionData* data) {
    trigger::Action a;
    // The environment API is required for every action, including the package and level ones that
    // make no call on it themselves.
    if (!trigger::ReadAction(data, a) || gpAPIEnvironment == nullptr) return 0;
    switch (a.uiAction) {
    case kAction_EnvMaterialDisable:
    case kAction_EnvMaterialEnable: {
        const EnvironmentHandle env = Environment(a, 0);
        if (env == kNone) return 0;
        // Material indices belong to one environment, so the environment has to be resolved before
        // the name can be looked up in it.
        const int32_t material =
            Index(a, 1, [env](uint32_t crc) { return gpAPIEnvironment->FindMaterialIndexFromCRC(env, crc); });
        if (material < 0) return 0;
        gpAPIEnvironment->MaterialSetEnable(env, uint32_t(material), a.uiAction == kAction_EnvMaterialEnable);
        return 1;
    }
    case kAction_EnvDeactivate:
    case kAction_EnvActivate: {
        const EnvironmentHandle env = Environment(a, 0);
        if (env == kNone) return 0;
        // Both directions go through the same call: 0x3F sets the low six part bits, while 0
        // leaves no part active.
        gpAPIEnvironment->Activate(env, a.uiAction == kAction_EnvActivate ? kAllEnvironmentParts : 0u);
        return 1;
    }
    case kAction_EnvOccluderRegister:
    case kAction_EnvOccluderUnregister: {
        const EnvironmentHandle env = Environment(a, 0);
        if (env == kNone) return 0;
        const int32_t occluder =
            Index(a, 1, [env](uint32_t crc) { return gpAPIEnvironment->FindOccluderIndexFromCRC(env, crc); });
        if (occluder < 0) return 0;
        if (a.uiAction == kAction_EnvOccluderRegister) {
            gpAPIEnvironment->OccluderRegister(env, uint32_t(occluder));
        } else {
            gpAPIEnvironment->OccluderUnregister(env, uint32_t(occluder));
        }
        return 1;
    }
    case kAction_EnvSetRenderCamMask: {
        const EnvironmentHandle env = Environment(a, 0);
        uint32_t mask = 0;
        // Only a missing word stops the action. A mask of 0 is a valid value and is passed on.
        if (env == kNone || !a.Word(1, mask)) return 0;
        gpAPIEnvironment->SetRenderCamMask(env, mask);
        return 1;
    }
    case kAction_PackageDeactivate: {
        uint32_t package = kNoPackage;
        if (!a.Word(0, package) || package == kNoPackage || gpAPIPackage == nullptr) return 0;
        gpAPIPackage->Activate(package, false);
        return 1;
    }
    case kAction_PackageSetRenderCamMask: {
        uint32_t mask = 0, package = kNoPackage;
        // The mask is word 0 and the package word 1, the reverse of the environment mask action,
        // whose target comes first.
        if (!a.Word(0, mask) || !a.Word(1, package) || package == kNoPackage || gpAPIPackage == nullptr) return 0;
        gpAPIPackage->SetRenderCamMask(package, mask);
        // The package's 3D objects, emitters and lights that follow the render mask.
        if (gpAPILogic != nullptr) {
            // The message has no payload, so it goes out after the package's mask has been set,
            // and the package index keeps it from objects of other packages. Without the logic API
            // the mask still stands and the action counts as handled.
            GetObjParams query;
            query.muiFlags = 0xE | kGetObj_IdentifierMask | kGetObj_Package;
            query.muiIdentifierMask = 0x80;
            query.muiPackageIndex = package;
            gpAPILogic->SendMessage(kGameObjHandle_NextAfter, &query, kMsg_RenderCamMaskChanged, nullptr);
        }
        return 1;
    }
    case kAction_LevelActivate: {
        uint32_t level = kNoPackage;
        if (!a.Word(0, level) || level == kNoPackage) return 0;
        const LevelManager::Level* record = LevelManager::FindLevel(level, false);
        // A level that is already activated passes too, so repeating the action is handled again.
        // In any other state the level is left alone.
        if (record == nullptr ||
            (record->uiState != LevelManager::kState_Loaded && record->uiState != LevelManager::kState_Activated)) {
            return 0;
        }
        LevelManager::ActiveLevel(level, nullptr);
        return 1;
    }
    case kAction_ColMaterialSetFlags:
    case kAction_ColMaterialSetBasicFlags: {
        const EnvironmentHandle env = Environment(a, 0);
        if (env == kNone || gpAPIPhysic == nullptr) return 0;
        const bool basic = a.uiAction == kAction_ColMaterialSetBasicFlags;
        // The two records place the material's name differently: word 4 for the basic switches,
        // word 1 for the list.
        const int32_t material =
            Index(a, basic ? 4 : 1, [env](uint32_t crc) { return gpAPIPhysic->ColMaterialFindIndexFromCRC(env, crc); });
        if (material < 0) return 0;
        uint32_t add = 0, remove = 0;
        if (basic) {
            // Switches at words 1, 2, 3 and 5 (the material's name lies between them).
            const uint32_t words[4] = {1, 2, 3, 5};
            // A missing switch returns before any flag is touched, so the material is never half
            // changed. Switches 1, 0, 1, 0 give add 0x5 (0x1 and 0x4) and remove 0x80100 (0x80000
            // and 0x100).
            for (uint32_t i = 0; i < 4; ++i) {
                uint32_t on = 0;
                if (!a.Word(words[i], on)) return 0;
                (on != 0 ? add : remove) |= kBasicFlags[i];
            }
        } else {
            // The list lies in the record: read only when the record's size bounds it.
            if (a.uiSize == 0) return 0;
            const trigger::Block record(a.pRecord);
            const auto* list = record.Array<ColFlagArgs>(kOffColFlags);
            for (uint32_t i = 0; list != nullptr && i < list->GetCount(); ++i) {
                ColFlagArgs e{};
                // Shifting a 32-bit value by 32 or more is undefined, so such bit numbers are
                // skipped, as are unreadable elements. Bit 19 with a nonzero setting adds 0x80000.
                if (!list->GetElement(i, e) || e.uiBit >= 32) continue;
                (e.uiSet != 0 ? add : remove) |= 1u << e.uiBit;
            }
        }
        SetColFlags(env, material, add, remove);
        return 1;
    }
    default:
        return 0;
    }
}

GL_LOGIC_FACTORY(EnvironmentManager)
