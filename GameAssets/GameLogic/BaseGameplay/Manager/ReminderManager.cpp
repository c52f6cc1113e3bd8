// ReminderManager: the reminder table, its rules and the one prompt shown at a time.
#include "GameAssets/GameLogic/BaseGameplay/Manager/ReminderManager.h"

#include <cstring>

#include "Engine/GameLogic/GLAPIEngine.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "Engine/GameLogic/GLPostedMessage.h"
#include "GameAssets/GameLogic/BaseGameplay/EnemyGroupManager.h"
#include "GameAssets/GameLogic/BaseGameplay/HealthSystem/VitalsLinks.h"
#include "GameAssets/GameLogic/BaseGameplay/Targeting/TargetManager.h"
#include "GameAssets/GameLogic/Common/Manager/GameManager.h"
#include "GameAssets/GameLogic/Common/Manager/HUDManagerVK3380.h"
#include "GameAssets/GameLogic/Common/PC/PlayerData.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"
#include "Platform/Os/Log.h"

// Decides which gameplay hint to show and keeps at most one on the HUD. Other systems send
// messages that raise, clear, arm or disarm a reminder's record; each update runs down the timers,
// then either looks for the first reminder that is due or ages the one on screen. mucShown links
// the two halves: it holds the visible id, or kReminder_None while nothing is shown. The first
// manager to initialise owns the static handle, and a later one removes itself.
GL_LOGIC_FACTORY(ReminderManager)

GameObjHandle ReminderManager::smhMyHandle = kInvalidGameObjHandle;

namespace {

uint32_t ReminderFrame() { return gpAPIEngine != nullptr ? gpAPIEngine->GetFrameCount() : 0; }

// The fixed part of a reminder. FillTable copies it into a ReminderData, whose other fields keep
// their defaults except for two ids.
struct ReminderRow {
    uint32_t uiTextCRC;
    uint8_t ucStartCount;
    uint8_t ucThreshold;
    uint8_t ucArmed;
    ReminderData::Rule_e eRule;
};

// The row's position is the reminder's id, so rows must not be reordered: rows 4 and 5 are the
// sense and web jump ids of the header. A start count shortens the first wait: row 10 starts at 5
// with threshold 10, so five counts make it due, but after being shown it needs ten.
constexpr ReminderRow kReminderRows[ReminderManager::kReminder_Count] = {
    {0xB2353CC8u, 0, 3, 0, ReminderData::kRule_Count},  {0xFFC22637u, 0, 3, 1, ReminderData::kRule_Count},
    {0xF23B4C4Bu, 0, 3, 0, ReminderData::kRule_Count},  {0x4A098300u, 0, 3, 1, ReminderData::kRule_Count},
    {0x3C695B5Bu, 0, 0, 0, ReminderData::kRule_Sense},  {0xF92DE2C3u, 0, 0, 0, ReminderData::kRule_WebJump},
    {0x55E846D1u, 0, 2, 1, ReminderData::kRule_Count},  {0x9F5F03BAu, 0, 2, 1, ReminderData::kRule_Count},
    {0x5A038A62u, 0, 2, 1, ReminderData::kRule_Count},  {0x68A91FFCu, 0, 2, 1, ReminderData::kRule_Count},
    {0x4536834Du, 5, 10, 1, ReminderData::kRule_Count}, {0x419F6E70u, 0, 10, 1, ReminderData::kRule_Count},
    {0x168B9812u, 4, 5, 1, ReminderData::kRule_Count},  {0x3D22A041u, 0, 1, 1, ReminderData::kRule_Count},
    {0x243765D0u, 7, 10, 1, ReminderData::kRule_Count}, {0xC26AFA52u, 0, 1, 1, ReminderData::kRule_Count},
    {0xC26AFA52u, 0, 3, 1, ReminderData::kRule_Count},
};

// Reminder 1 never shows in the first level.
constexpr uint32_t kNotInFirstLevel = 1;
// Reminder 15 counts once a level: its interval outlasts any play.
constexpr uint32_t kOnceALevel = 15;
// So large that subtracting a frame time leaves the float unchanged. Once counted, the reminder
// takes no further count until LevelRespawn clears the interval or the table is filled again.
constexpr float kOnceALevelInterval = 3.0e37f;
constexpr float kCountEpsilon = 0.000001f;
constexpr uint32_t kWebJumpBlockedBit = 0x2;

}  // namespace

// The table is filled here as well as in Init, so GetReminder returns proper records before Init
// has run. Ownership stays false until Init has passed the duplicate check.
ReminderManager::ReminderManager(void* paramData)
    : BaseLogic(kStateCount, paramData), mucShown(kReminder_None), mbOwner(false) {
    FillTable(maReminders);
}

ReminderManager::~ReminderManager() {
    // A duplicate that gave way in Init must not clear the handles, which still belong to the
    // first manager.
    if (!mbOwner) return;
    smhMyHandle = kInvalidGameObjHandle;
    if (VitalsLinks::smhReminderManager != kInvalidGameObjHandle) VitalsLinks::smhReminderManager = kInvalidGameObjHandle;
}

void ReminderManager::FillTable(ReminderData (&table)[kReminder_Count]) {
    for (uint32_t i = 0; i < kReminder_Count; ++i) {
        ReminderData r;
        r.uiTextCRC = kReminderRows[i].uiTextCRC;
        r.ucStartCount = r.ucCount = kReminderRows[i].ucStartCount;
        r.ucThreshold = kReminderRows[i].ucThreshold;
        r.ucArmed = kReminderRows[i].ucArmed;
        r.eRule = kReminderRows[i].eRule;
        table[i] = r;
    }
    table[kOnceALevel].fCountInterval = kOnceALevelInterval;
    // The web jump reminder has no initial wait, so it can show as soon as it is armed, then at
    // least 10 s apart. The other reminders keep the default delay of 20 s.
    table[kReminder_WebJump].fDelayLeft = 0.0f;
    table[kReminder_WebJump].fDelay = 10.0f;
}

void ReminderManager::Init() {
    BaseLogic::Init();
    // A duplicate returns before any state is set or handle published, which leaves the first
    // manager's registration untouched.
    if (smhMyHandle != kInvalidGameObjHandle) {
        VK_LOG("reminder", "F%u a second reminder manager removes itself", ReminderFrame());
        if (gpAPIGameObj != nullptr) gpAPIGameObj->Kill(kGameObjHandle_Self, nullptr);
        return;
    }
    if (gpAPIGameObj != nullptr) {
        gpAPIGameObj->AddGroupMask(kGameObjHandle_Self, nullptr, kGroupMask);
        smhMyHandle = gpAPIGameObj->GetGameObj(kGameObjHandle_Self, nullptr);
    }
    mbOwner = true;
    VitalsLinks::smhReminderManager = smhMyHandle;
    FillTable(maReminders);
    SetStateFn(kState_Active, UpdateFn(&ReminderManager::UpdateActive), StateFn(&ReminderManager::EnterActive), nullptr);
    SetNextState(kState_Active);
}

void ReminderManager::EnterActive(uint32_t) { mucShown = kReminder_None; }

void ReminderManager::UpdateActive(float dt) {
    // Both timers run even while a prompt is up. They stop once they are no longer above zero and
    // may end slightly below it: 0.01 left and an update of 0.03 gives -0.02.
    for (ReminderData& r : maReminders) {
        if (r.fIntervalLeft > 0.0f) r.fIntervalLeft -= dt;
        if (r.fDelayLeft > 0.0f) r.fDelayLeft -= dt;
    }
    if (mucShown >= kReminder_Count) {
        // The lowest due id wins, and the search ends there. IsDue may restart a reminder's delay
        // when it says yes, so a yes must lead straight to showing the prompt.
        for (uint32_t id = 0; id < kReminder_Count; ++id) {
            if (!IsDue(id)) continue;
            HUDManagerVK3380::AddContextualAction(HUDManagerVK3380::GetPresetSpecificString(maReminders[id].uiTextCRC),
                                                  kPromptPriority, smhMyHandle, kContextualActionHUD_Icon);
            mucShown = uint8_t(id);
            VK_LOG("reminder", "F%u show %u", ReminderFrame(), id);
            return;
        }
        return;
    }
    ReminderData& shown = maReminders[mucShown];
    shown.fShownTime += dt;
    if (!(shown.fShownTime > shown.fDisplayTime)) return;
    // Clearing the count makes the count rule false again, otherwise the same prompt would return
    // on the next update. Hide comes last because it resets mucShown.
    shown.ucCount = 0;
    shown.fShownTime = 0.0f;
    Hide();
}

void ReminderManager::Hide() {
    // The prompt is removed by the same priority and owner handle it was added with, so the two
    // calls must stay in step.
    HUDManagerVK3380::RemoveContextualAction(kPromptPriority, smhMyHandle);
    VK_LOG("reminder", "F%u hide %u", ReminderFrame(), uint32_t(mucShown));
    mucShown = kReminder_None;
}

// Not a pure query: the sense and web jump rules restart their delay when they return true. Call
// it only when a true result will be shown.
bool ReminderManager::IsDue(uint32_t id) {
    ReminderData& r = maReminders[id];
    switch (r.eRule) {
        case ReminderData::kRule_Sense: return SenseRule(r);
        case ReminderData::kRule_WebJump: return WebJumpRule(r);
        case ReminderData::kRule_Count: break;
    }
    return CountRule(id);
}

bool ReminderManager::CountRule(uint32_t id) const {
    if (id == kNotInFirstLevel && GameManager::smuiCurrentLevel == 0) return false;
    const ReminderData& r = maReminders[id];
    // ucArmed is a counter, not a flag: two arm messages need two disarm messages before the
    // reminder is silent. The count is left alone here and cleared once the prompt has had its
    // time.
    return r.ucArmed != 0 && r.ucCount >= r.ucThreshold;
}

bool ReminderManager::SenseRule(ReminderData& r) const {
    if (GameManager::smuiCurrentLevel == 0) return false;
    // Any break in the conditions restarts the delay, so the hero must face exactly one such
    // attacker, outside a boss fight, for the whole 20 s without interruption.
    if (EnemyGroupManager::smuiEnemyAttackingHeroThatCanReachHimCount != 1 || EnemyGroupManager::smbBossFight) {
        r.fDelayLeft = r.fDelay;
        return false;
    }
    const TargetInfo* target = TargetManager::GetLastFoundTarget(0);
    if (target != nullptr && gpAPIGameObj != nullptr) {
        const GameObjHandle obj = target->mPosHelper.GetObjHandle();
        if (obj != kInvalidGameObjHandle && gpAPIGameObj->GetGroupId(obj, nullptr) == kSenseBlockingGroupId) {
            r.fDelayLeft = r.fDelay;
            return false;
        }
    }
    if (!(r.fDelayLeft < 0.0f)) return false;
    // Restarted on success too, so that the reminder must earn a full new delay before it shows
    // again.
    r.fDelayLeft = r.fDelay;
    return true;
}

bool ReminderManager::WebJumpRule(ReminderData& r) const {
    if (r.fDelayLeft > 0.0f || r.ucArmed == 0) return false;
    uint32_t flags = 0;
    const GameObjHandle hero = PlayerData::GetObjControlled();
    if (hero != kInvalidGameObjHandle && gpAPILogic != nullptr) {
        gpAPILogic->SendMessage(hero, nullptr, kMsg_GetPlayerStateFlags, &flags);
    }
    // The delay is not restarted while the bit is set, so the reminder becomes due on the first
    // check after it clears. With no hero or logic API the flags stay 0 and do not block.
    if ((flags & kWebJumpBlockedBit) != 0) return false;
    r.fDelayLeft = r.fDelay;
    return true;
}

// Puts counts and timers back but leaves ucArmed as it is, so arming done earlier in the level
// survives a respawn. The web jump reminder now waits its full 10 s, unlike at level start.
void ReminderManager::LevelRespawn() {
    if (mucShown < kReminder_Count) Hide();
    for (ReminderData& r : maReminders) {
        r.fShownTime = 0.0f;
        r.ucCount = r.ucStartCount;
        r.fIntervalLeft = 0.0f;
        r.fDelayLeft = r.fDelay;
    }
}

ReminderData* ReminderManager::Named(uint32_t message, const void* data) {
    if (data == nullptr) return nullptr;
    uint8_t id = 0;
    std::memcpy(&id, data, 1);
    if (id < kReminder_Count) return &maReminders[id];
    VK_LOG("reminder", "F%u id %u ignored (message 0x%08X)", ReminderFrame(), uint32_t(id), message);
    return nullptr;
}

int32_t ReminderManager::HandleMessage(uint32_t message, void* data) {
    const uint32_t size = gpAPILogic != nullptr ? gpAPILogic->GetMessageSize() : GLPostedMessage::kUnknownSize;
    // A message known to carry no bytes is treated as having no id, so Named never reads from it.
    // An unknown size is let through and relies on the pointer alone.
    const bool empty = size != GLPostedMessage::kUnknownSize && size < 1;
    switch (message) {
        case kMsg_ReminderCount:
            // Counts that arrive within the interval are ignored: with the default of 1 s, two
            // failures 0.4 s apart count once. The small tolerance accepts an interval that
            // rounding left just above zero. The count stops at 255, since wrapping to 0 would
            // undo a reached threshold.
            if (ReminderData* r = empty ? nullptr : Named(message, data); r != nullptr && r->fIntervalLeft <= kCountEpsilon) {
                if (r->ucCount < 255) ++r->ucCount;
                r->fIntervalLeft = r->fCountInterval;
                VK_LOG("reminder", "F%u reminder %u count %u", ReminderFrame(), uint32_t(r - maReminders), uint32_t(r->ucCount));
            }
            break;
        case kMsg_ReminderClearCount:
            if (ReminderData* r = empty ? nullptr : Named(message, data)) r->ucCount = 0;
            break;
        case kMsg_ReminderRestartDelay:
            if (ReminderData* r = empty ? nullptr : Named(message, data)) r->fDelayLeft = r->fDelay;
            break;
        case kMsg_ReminderDismiss:
            if (ReminderData* r = empty ? nullptr : Named(message, data); r != nullptr && mucShown < kReminder_Count) {
                r->fShownTime = maReminders[mucShown].fDisplayTime;
            }
            break;
        case kMsg_ReminderArm:
            // Held at 255: wrapping to 0 would disarm it.
            if (ReminderData* r = empty ? nullptr : Named(message, data); r != nullptr && r->ucArmed < 255) ++r->ucArmed;
            break;
        case kMsg_ReminderDisarm:
            if (ReminderData* r = empty ? nullptr : Named(message, data); r != nullptr && r->ucArmed > 0) --r->ucArmed;
            break;
        case kMsg_ReminderGetData: {
            // The whole request must fit, not just the id byte, because the output pointer is read
            // as well. It is copied out first, so the payload needs no particular alignment.
            if (data == nullptr || (size != GLPostedMessage::kUnknownSize && size < sizeof(ReminderGetData))) break;
            ReminderGetData get;
            std::memcpy(&get, data, sizeof get);
            if (ReminderData* r = Named(message, &get.ucId); r != nullptr && get.pOut != nullptr) *get.pOut = *r;
            break;
        }
        case kMsg_LevelRespawned: LevelRespawn(); break;
        default: break;
    }
    // Handled messages go on to the base class too, and its result is the one returned.
    return BaseLogic::HandleMessage(message, data);
}
