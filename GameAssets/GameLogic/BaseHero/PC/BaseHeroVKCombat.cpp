// The hero's operations that its combat, web-shot, ability, traversal and locomotion parts fill.
// Until those exist each answers its neutral value: false, no object (-1), -1 for an index,
// 0 for "handled nothing", and nothing done.
#include "GameAssets/GameLogic/BaseHero/PC/BaseHeroVK.h"

#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "GameAssets/GameLogic/BaseHero/Manager/ComboScoreManager.h"
#include "GameAssets/GameLogic/Common/PC/PlayerData.h"

namespace {
// The hero block's moveset CRCs: the default one and the two alternatives (0xFFFFFFFF none).
constexpr uint32_t kParam_DefaultMoveset = 0x268;
constexpr uint32_t kParam_SecondMoveset = 0x27C;
constexpr uint32_t kParam_FirstMoveset = 0x29C;
}  // namespace


void BaseHeroVK::RegisterHero() {}
void BaseHeroVK::EnterSpecialAttack(uint32_t) {}
void BaseHeroVK::UpdateSpecialAttack(float) {}
void BaseHeroVK::ExitSpecialAttack(uint32_t) {}
void BaseHeroVK::EnterMultiWebSlam(uint32_t) {}
void BaseHeroVK::UpdateMultiWebSlam(float) {}
void BaseHeroVK::ExitMultiWebSlam(uint32_t) {}
void BaseHeroVK::InitMainAbilityData() {}
void BaseHeroVK::TriggerMainAbility(bool, bool) {}
bool BaseHeroVK::CheckForMainAbilityDeactivation() { return false; }
void BaseHeroVK::UpdateMainAbility(float) {}
void BaseHeroVK::HandleMainAbilityFullyCharged() {}
bool BaseHeroVK::GetShootProjectile() { return false; }
void BaseHeroVK::InitCostumeData(const void*) {}
void BaseHeroVK::DeinitWebshotData() {}
void BaseHeroVK::SpecificPreEnter(uint32_t) {}
bool BaseHeroVK::CanBeHurt() { return true; }
uint32_t BaseHeroVK::GetSpecificTargetManagerColDisableFlags() { return 0; }

void BaseHeroVK::ActivateVelkarSense(bool on) {
    // The controlled player's sense object, when it exists and is alive.
    const GameObjHandle sense = PlayerData::GetSenseObject(PlayerData::kControlledHero);
    if (sense == kInvalidGameObjHandle || gpAPIGameObj == nullptr || gpAPILogic == nullptr || gpAPIGameObj->IsKilled(sense, nullptr)) {
        return;
    }
    gpAPILogic->SendMessage(sense, nullptr, on ? kMsg_Activate : kMsg_Deactivate, nullptr);
}
void BaseHeroVK::AddComboMoveset(uint32_t layer, uint32_t crc) {
    switch (layer) {
        case kComboLayer_Default:
            mComboHelper.SetComboDataBlockCRC(ParamU32(kParam_DefaultMoveset, 0xFFFFFFFFu), layer);
            break;
        case kComboLayer_Override1: {
            const uint32_t first = ParamU32(kParam_FirstMoveset, 0xFFFFFFFFu);
            if (first != 0xFFFFFFFFu) mComboHelper.SetComboDataBlockCRC(first, layer);
            break;
        }
        case kComboLayer_Override3:
            mComboHelper.SetComboDataBlockCRC(ParamU32(kParam_SecondMoveset, 0xFFFFFFFFu), layer);
            break;
        case kComboLayer_Override2:
        case kComboLayer_Override4:
            mComboHelper.SetComboDataBlockCRC(crc, layer);
            break;
        default:
            break;
    }
}

// 0 and 5 clear every override, 3 the stun moveset; 4 clears the boss moveset, which
// kMsg_RemoveBossMoveset would otherwise leave in place.
void BaseHeroVK::RemoveComboMoveset(uint32_t layer) {
    if (layer == kComboLayer_Default || layer == kComboLayer_AllOverrides) {
        mComboHelper.ClearComboDataOverride(kComboLayer_AllOverrides);
    } else if (layer == kComboLayer_Override3 || layer == kComboLayer_Override4) {
        mComboHelper.ClearComboDataOverride(layer);
    }
}
void BaseHeroVK::SetShadowParams(const void*) {}

float BaseHeroVK::skfJumpAnimLength = 0.0f;
float BaseHeroVK::skfDoubleJumpAnimLength = 0.0f;
float BaseHeroVK::skfJumpApproximateGravity = 0.0f;
float BaseHeroVK::skfDoubleJumpApproximateGravity = 0.0f;
float BaseHeroVK::skfPreCalcTanInv = 0.0f;
