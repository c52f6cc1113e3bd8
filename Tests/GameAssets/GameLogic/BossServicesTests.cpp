// What the bosses rely on of the physics, animation, enemy AI and gameplay-object services: one
// row per service, checked against the records and identifiers the game has.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>

#include "Engine/GameLogic/PSPhysicParams.h"
#include "Engine/Physic/Modules/PSCharacterModules.h"
#include "Engine/Physic/PSQueryRecords.h"
#include "Engine/Physic/PSRequestUtils.h"
#include "GameAssets/GameLogic/BaseGameplay/Helper/HitData.h"
#include "GameAssets/GameLogic/BossDravex/Boss/BaseDravex.h"
#include "GameAssets/GameLogic/Common/Objects/RedirectionObj.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "GameAssets/GameLogic/Main/Util/DecisionsHelper.h"

namespace bossservices {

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
    EXPECT_EQ(PSPhysicParams().vGravity.y, -10.0f);
}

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
        {"strafe start", kMsg_StartExternalControl, 0x47A11FBBu},
        {"strafe hurt", kMsg_SplineStrafeHurt, 0x37995C92u},
        {"strafe end", kMsg_SplineStrafeEnd, 0x7D7865C6u},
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
    one.muiExcludedMask = 1u << 3;
    uint32_t index = 0;
    EXPECT_EQ(one.PickDecisionWith(0, &index).uiDecision, 0xFFFFFFFFu);
    DecisionsHelper forced;
    forced.Add(1, 1.0f);
    forced.muiForced = 17;
    EXPECT_EQ(forced.PickDecisionWith(0, &index).uiDecision, 17u);
    EXPECT_EQ(forced.PickDecisionWith(0, &index).uiDecision, 1u);
    EXPECT_EQ(DecisionsHelper().PickDecisionWith(0, &index).uiDecision, 0xFFFFFFFFu);
}

TEST(BossServicesTests, ForwardedMessageRecord) {
    EXPECT_EQ(offsetof(RedirectionMessageData, uiMessage), 4u);
    EXPECT_EQ(offsetof(RedirectionMessageData, pData), 8u);
}

}  // namespace bossservices
