// What the bosses rely on of the physics, animation, enemy AI and gameplay-object services: one
// row per service, checked against the records and identifiers the game has.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "Engine/GameLogic/PSPhysicParams.h"
#include "Engine/Physic/Modules/PSCharacterModules.h"
#include "Engine/Physic/PSQueryRecords.h"
#include "Engine/Physic/PSRequestUtils.h"
#include "GameAssets/GameLogic/BaseGameplay/Helper/HitData.h"
#include "GameAssets/GameLogic/BaseGameplay/Objects/SimpleProjectile/SimpleProjectile.h"
#include "GameAssets/GameLogic/BaseGameplay/Objects/Tentacle/MultiTentacleManager.h"
#include "GameAssets/GameLogic/BaseGameplay/Objects/Tentacle/VortexHelper.h"
#include "GameAssets/GameLogic/BossDravex/Boss/BaseDravex.h"
#include "GameAssets/GameLogic/Common/Objects/RedirectionObj.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "GameAssets/GameLogic/Main/Util/DecisionsHelper.h"

namespace bossservices {

// Each record is default-constructed and its tag and size words are read back, so a row checks
// what a caller gets without setting anything. The expected sizes are written out as numbers, so a
// record whose size word changes fails its row.
TEST(BossServicesTests, RecordsKeepTheirTagsSizesAndDefaults) {
    struct Case {
        const char* name;
        uint32_t tag, size, wantTag, wantSize;
    } cases[] = {
        {"physics parameters", PSPhysicParams().uiTag, PSPhysicParams().uiSize, 0x4E3F0009u, 56},
        {"move-by-animation parameters", PSMoveByAnimationParams().uiTag, PSMoveByAnimationParams().uiSize, 0x4E3F0012u, 84},
        {"ray query", PSRayIntersectionIn().uiTag, PSRayIntersectionIn().uiSize, 0x4E3F0003u, 76},
        {"ray answer", PSRayIntersectionOut().uiTag, PSRayIntersectionOut().uiSize, 0x4E3F0004u, 72},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.tag, c.wantTag);
        EXPECT_EQ(c.size, c.wantSize);
    }
    // The mode word of move-by-animation starts at 1 and its scales at 1.0; the ray's answer
    // names no object until it hits.
    EXPECT_EQ(PSMoveByAnimationParams().uiFlags, 1u);
    EXPECT_EQ(PSMoveByAnimationParams().vLinearScale.x, 1.0f);
    EXPECT_EQ(PSRayIntersectionOut().hObject, 0xFFFFFFFFu);
    // By default gravity is 10 along minus y, so a caller that leaves the field alone gets a
    // downward pull with y as the up axis.
    EXPECT_EQ(PSPhysicParams().vGravity.y, -10.0f);
}

// Offsets are in bytes from the start of the record, so moving or resizing an earlier field fails
// the rows after it. The position's three floats at 36 end where the direction begins, 36 + 12 =
// 48. A row name tells what the boss uses a field for, which can differ from the field's own name,
// as with the damage dealt in uiAttachment.
TEST(BossServicesTests, HitRecordsAtTheOffsetsTheBossReads) {
    struct Case {
        const char* name;
        size_t offset, want;
    } cases[] = {
        {"hit type", offsetof(HitData, uiType), 0},          {"effect kind", offsetof(HitData, uiEffect), 4},
        {"effect value", offsetof(HitData, uiWord), 8},      {"damage", offsetof(HitData, iDamage), 16},
        {"hit kind", offsetof(HitData, uiTagValue), 20},     {"flags", offsetof(HitData, uiFlags), 24},
        {"attacker", offsetof(HitData, hAttacker), 28},      {"source", offsetof(HitData, hSource), 32},
        {"position", offsetof(HitData, afOrigin), 36},       {"direction", offsetof(HitData, afDirection), 48},
        {"outcome", offsetof(HitDataResult, ucCode), 4},     {"block value", offsetof(HitDataResult, uiEffect), 12},
        {"impact word", offsetof(HitDataResult, uiBone), 16}, {"damage dealt", offsetof(HitDataResult, uiAttachment), 20},
        {"impact position", offsetof(HitDataResult, afPosition), 24},
        {"impact point", offsetof(HitDataResult, afOffset), 36},
        {"impact direction", offsetof(HitDataResult, afDirection), 48},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.offset, c.want);
    }
}

// A row name tells what the bosses use a message for and can differ from the constant: the bank
// bone is kMsg_GetTargetBone, while the row called target bone is kMsg_QueryEyeBone. The ids are
// compared with written-out numbers, so a changed value fails even if each user of the constant
// changes with it.
TEST(BossServicesTests, MessagesTheBossesShareKeepTheirValues) {
    struct Case {
        const char* name;
        uint32_t value, want;
    } cases[] = {
        {"bank bone", kMsg_GetTargetBone, 0x55CFE85Eu},
        {"target bone", kMsg_QueryEyeBone, 0x0F41D90Fu},
        {"enemy class", kMsg_GetEnemyClass, 0x72F3067Bu},
        {"aggressor", kMsg_SetAggressor, 0x7CB8E52Fu},
        {"slow motion left", kMsg_GetTimeParadoxTimeLeft, 0x3A8DD893u},
        {"redirection owner", kMsg_SetRedirectionTarget, 0xBC29ED09u},
        {"forwarded hit", kMsg_HitData, 0xCC7564CBu},
        {"low-health reminder", kMsg_EnableLowHealthReminder, 0xC5AAB4D2u},
        {"phase report", kMsg_BossPhaseChanged, 0xB4F4BF1Eu},
        {"forwarded message", kMsg_ForwardAnimEvent, 0xBB9510F7u},
        {"camera removal", kMsg_UnregisterCamera, 0x43F8A0B6u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.value, c.want);
    }
}

TEST(BossServicesTests, DecisionTableDrawsAsTheBossRelies) {
    // One excluded entry: none, without a draw; a forced decision wins once.
    DecisionsHelper one;
    one.Add(3, 1.0f);
    // The mask has one bit for each decision number: 1 << 3 is 8 and rules out decision 3. That is
    // the one entry here, so the pick is 0xFFFFFFFF, the answer for no decision.
    one.muiExcludedMask = 1u << 3;
    uint32_t index = 0;
    EXPECT_EQ(one.PickDecisionWith(0, &index).uiDecision, 0xFFFFFFFFu);
    DecisionsHelper forced;
    forced.Add(1, 1.0f);
    // 17 was not added to the table, so a forced decision need not be one of its entries. The pick
    // that returns it also uses it up, and the second pick finds the ordinary entry 1.
    forced.muiForced = 17;
    EXPECT_EQ(forced.PickDecisionWith(0, &index).uiDecision, 17u);
    EXPECT_EQ(forced.PickDecisionWith(0, &index).uiDecision, 1u);
    // An empty table gives the same answer as one whose entry is excluded, so callers can test for
    // a single value.
    EXPECT_EQ(DecisionsHelper().PickDecisionWith(0, &index).uiDecision, 0xFFFFFFFFu);
}

TEST(BossServicesTests, ForwardedMessageRecord) {
    // The message id follows one 4-byte word. The pointer at 8 is aligned for 4-byte and 8-byte
    // pointers alike, so no padding slips in before it.
    EXPECT_EQ(offsetof(RedirectionMessageData, uiMessage), 4u);
    EXPECT_EQ(offsetof(RedirectionMessageData, pData), 8u);
}

// The hazard services: the projectile's launch record as the web shot sends it, the speed word
// its aim query answers, its end, and the tentacle and vortex entries the bosses call.
TEST(BossServicesTests, HazardServicesAsTheBossesUseThem) {
    // The record is checked as constructed: a shooter, target, attacker or source that the sender
    // leaves out names no object, instead of whichever one a zero handle might reach.
    const SimpleProjectileData launch;
    EXPECT_EQ(offsetof(SimpleProjectileData, hShooter), 8u);
    EXPECT_EQ(launch.hShooter, kInvalidGameObjHandle);
    EXPECT_EQ(launch.hTarget, kInvalidGameObjHandle);
    EXPECT_EQ(launch.uiLaunchFlags, 0u);
    EXPECT_EQ(launch.oHitData.uiType, 2u);
    EXPECT_EQ(launch.oHitData.uiEffect, 1u);
    EXPECT_EQ(launch.oHitData.fForce, 1.0f);
    EXPECT_EQ(launch.oHitData.hAttacker, kInvalidGameObjHandle);
    EXPECT_EQ(launch.oHitData.hSource, kInvalidGameObjHandle);
    // The aim query is answered with word 4 of the parameter record.
    EXPECT_EQ(SimpleProjectileParams::kOffSpeed, 4u * 4u);
    // These hold at compile time. A changed parameter list or return type stops the build here,
    // where an ordinary call could hide it behind an implicit conversion.
    static_assert(std::is_same_v<decltype(&SimpleProjectile::LifeEnd), void (SimpleProjectile::*)()>);
    static_assert(std::is_same_v<decltype(&SimpleProjectile::UpdateShotImp), void (SimpleProjectile::*)(float)>);
    // The plain function pointer type shows that this is a static member, so the position can be
    // asked for without a manager object.
    static_assert(std::is_same_v<decltype(&MultiTentacleManager::GetFloorCentralPos), BXVector3 (*)(BXVector3, bool)>);
    static_assert(std::is_same_v<decltype(&VortexHelper::StopVortexFX), void (VortexHelper::*)(bool)>);
    // The flag byte the boss clears after construction starts at 2.
    EXPECT_EQ(VortexHelper::kFlag_FixOnInit, 2u);
    // The tentacle rows come in pairs: a kMsg_MultiTentacle id and, in the row marked each, the
    // kMsg_Tentacle id for the same step. The two are different numbers and cannot stand in for
    // each other.
    struct Case {
        const char* name;
        uint32_t value, want;
    } cases[] = {
        {"launch", kMsg_LaunchProjectile, 0x0DBC5C97u},
        {"web-shot aim", kMsg_GetProjectileSpeed, 0xD1644869u},
        {"web-shot target", kMsg_WebShotTarget, 0xAA40F690u},
        {"target velocity", kMsg_GetVelocity, 0xF3BE42CFu},
        // The tentacle manager's kMsg_TentacleSetAnims, kMsg_TentacleAttackAtTarget and
        // kMsg_TentacleElectrocutionEnd go by the table's names; kMsg_TentacleFloorAttack has no
        // id of its own here yet (its callers add it).
        {"tentacle anims", kMsg_MultiTentacleSetLoopAnims, 0x320ABC17u},
        {"tentacle anims each", kMsg_TentacleSetAnims, 0xBEBE5962u},
        {"tentacle attack", kMsg_MultiTentacleLoopEmerge, 0x3F903EA4u},
        {"tentacle attack each", kMsg_TentacleEmerge, 0x3540E04Cu},
        {"electrocution end", kMsg_MultiTentacleLoopOut, 0x897F6C88u},
        {"electrocution end each", kMsg_TentacleLoopOut, 0xD124E14Cu},
        {"goo spot", kMsg_GetSchmuSpot, 0x22E9620Au},
        {"goo launched", kMsg_SchmuLaunched, 0x61E43789u},
        {"goo fly", kMsg_SchmuSpotLaunch, 0xFDA48DBEu},
        {"goo recall", kMsg_SchmuSpotRecall, 0x1C923BC5u},
        {"goo trap", kMsg_SchmuSpotStartTrap, 0xAA796BCEu},
        {"goo kind 2", kMsg_SchmuSpotLowThreshold, 0x6B701438u},
        {"finish input", kMsg_DravexFinishInput, 0xE59BDB39u},
        {"reward state", kMsg_SetChallengeRewardState, 0x02725172u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.value, c.want);
    }
}

}  // namespace bossservices
