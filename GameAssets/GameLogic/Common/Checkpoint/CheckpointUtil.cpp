/*
 * Keeps track of which checkpoint the hero returns to, and triggers the data transfers and the
 * auto-save that go with reaching one. A reach passes the priority check, stores the respawn
 * transform, notifies the handler, goes through HandleSave and only then changes the current
 * pointers, because HandleSave still compares against the previous checkpoint. A permanent
 * checkpoint becomes both the permanent and the temporary current one, while a temporary one
 * normally replaces just the latter. Kind 2 checkpoints also leave a backup that
 * RollBackFakeCheckpoint can return to. All state is static, and the checkpoint pointers refer to
 * items owned by the caller of SetCheckpointData.
 */
#include "GameAssets/GameLogic/Common/Checkpoint/CheckpointUtil.h"

#include <cstdio>

#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "Engine/GameLogic/GetObjParams.h"
#include "BaseUtils/Math/BUVector3.h"
#include "GameAssets/GameLogic/Common/Manager/GameManager.h"
#include "GameAssets/GameLogic/Common/PC/PlayerData.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "GameAssets/GameLogic/Main/Manager/SaveDataManager.h"
#include "GameAssets/GameLogic/Main/Manager/SaveGameManagerLink.h"
#include "GameAssets/GameLogic/Main/Manager/HUDManager.h"
#include "Platform/Os/Log.h"

CheckpointRef::CheckpointLayer CheckpointUtil::smMainLayer;
// The last permanent checkpoint reached; its index is the bar that later permanent ones must
// exceed.
CheckpointRef* CheckpointUtil::smpCurrentPermanentCheckpoint;
// The latest checkpoint reached, permanent or temporary. It equals the permanent pointer right
// after a permanent reach and is null before the first one.
CheckpointRef* CheckpointUtil::smpCurrentTempCheckpoint;
// The checkpoint that was current before a run of kind 2 checkpoints began; null when there is
// nothing to roll back to.
CheckpointRef* CheckpointUtil::smpBackupCheckpoint;
GameObjHandle CheckpointUtil::smhCheckpointHandler = kInvalidGameObjHandle;
GameObjHandle CheckpointUtil::smhHud = kInvalidGameObjHandle;
bool CheckpointUtil::smbHUDEnabled;
bool CheckpointUtil::smbHudShown;

namespace {
constexpr uint32_t kNone = 0xFFFFFFFFu;
constexpr uint32_t kHudCRC = 0x160F93BFu;
constexpr uint32_t kCheckpointHudElement = 4;  // the checkpoint icon
constexpr uint32_t kMsg_GetTotalHealth = 0x2E1EBE05u;  // the health manager's answer: an i32

// The controlled hero's checkpoint health: none (-1) at a checkpoint that keeps no rating, else
// what its health manager answers (unchanged while the hero has none).
void RecordCheckpointHealth(const CheckpointInfo& info) {
    PlayerData::PlayerSpecificData* hero = PlayerData::Hero(PlayerData::kControlledHero);
    if (hero == nullptr) return;
    if (info.uiFlags & CheckpointInfo::kFlag_NoRating) {
        hero->iCheckpointHealth = -1;
        return;
    }
    if (hero->hHealthManager == kInvalidGameObjHandle || gpAPILogic == nullptr) return;
    // If the health manager leaves the answer untouched, -1 is stored, the same value as at a
    // checkpoint without rating.
    int32_t health = -1;
    gpAPILogic->SendMessage(hero->hHealthManager, nullptr, kMsg_GetTotalHealth, &health);
    hero->iCheckpointHealth = health;
}
}  // namespace

namespace {
struct LogName {
    GameObjHandle h = kInvalidGameObjHandle;
    char szName[32] = {};
};
// A fixed table filled in turn; once it is full, a new handle overwrites the slot that was handed
// out longest ago.
LogName saLogNames[CheckpointUtil::kLogNames];
uint32_t suiNextLogName;
}  // namespace

// A handle that already has a slot keeps it and gets the new text, so a handle never fills two
// slots. Names are cut at 31 characters.
void CheckpointUtil::SetLogName(GameObjHandle h, const char* name) {
    if (h == kInvalidGameObjHandle || name == nullptr) return;
    LogName* slot = nullptr;
    for (LogName& n : saLogNames) {
        if (n.h == h) slot = &n;
    }
    if (slot == nullptr) slot = &saLogNames[suiNextLogName++ % kLogNames];
    slot->h = h;
    std::snprintf(slot->szName, sizeof slot->szName, "%s", name);
}

void CheckpointUtil::SetRespawnTransformFrom(GameObjHandle h) {
    if (gpAPIGameObj == nullptr || h == kInvalidGameObjHandle) return;
    // Preset to the identity at the origin, so an output that GetPos leaves alone still holds a
    // usable value.
    BUVector3 axes[4] = {BUVector3(1, 0, 0), BUVector3(0, 1, 0), BUVector3(0, 0, 1), BUVector3(0, 0, 0)};
    gpAPIGameObj->GetPos(h, nullptr, &axes[0], &axes[1], &axes[2], &axes[3]);
    float* out = PlayerData::smPlayerSpecificData[0].afRespawnTransform;
    // The transform is stored as four rows of three floats: the axes in elements 0 to 8 and the
    // position in 9 to 11.
    for (int row = 0; row < 4; ++row) {
        out[3 * row] = axes[row].x;
        out[3 * row + 1] = axes[row].y;
        out[3 * row + 2] = axes[row].z;
    }
}

// Prefers a name set through SetLogName, then the engine's object name, then the handle in
// hexadecimal. That last text sits in one static buffer, so it holds only until the next unnamed
// handle is asked for.
const char* CheckpointUtil::NameOf(GameObjHandle h) {
    for (const LogName& n : saLogNames) {
        if (n.h == h && h != kInvalidGameObjHandle) return n.szName;
    }
    const char* name = gpAPIGameObj != nullptr ? gpAPIGameObj->GetObjName(h, nullptr) : nullptr;
    if (name != nullptr && name[0] != '\0') return name;
    static char text[16];
    std::snprintf(text, sizeof text, "0x%X", uint32_t(h));
    return text;
}

// Asks the checkpoint object itself. Without a reference, a valid handle or the logic API the info
// comes back as constructed; callers take an index of kNone to mean that no checkpoint answered.
CheckpointInfo CheckpointUtil::GetInfo(const CheckpointRef* ref) {
    CheckpointInfo info;
    if (ref != nullptr && gpAPILogic != nullptr && ref->hCheckpoint != kInvalidGameObjHandle) {
        gpAPILogic->SendMessage(ref->hCheckpoint, nullptr, GameMessages::kMsg_GetCheckpointInfo, &info);
    }
    return info;
}

// Only the pointer is kept, so the array must stay alive while the layer is in use. Null items
// force the count to 0, which also keeps the loop from running.
void CheckpointUtil::SetCheckpointData(CheckpointRef* items, uint32_t count) {
    smMainLayer = {items, items != nullptr ? count : 0, 0};
    for (uint32_t i = 0; i < smMainLayer.uiCount; ++i) {
        // Only top-level items without a layer are linked to the main one; a layer that is already
        // set stays.
        if (items[i].pLayer == nullptr) items[i].pLayer = &smMainLayer;
    }
}

// Forgets the layer only. The current and backup pointers keep their values until Reset clears
// them.
void CheckpointUtil::ResetCheckpointData() { smMainLayer = {nullptr, 0, 0}; }

// Searches depth first, testing an item before its sublayers, so if a tag occurs twice the first
// in that order wins. A layer or sublayer list with a null pointer counts as empty.
CheckpointRef* CheckpointUtil::FindIn(CheckpointRef::CheckpointLayer& layer, uint32_t tag) {
    for (uint32_t i = 0; i < layer.uiCount && layer.pItems != nullptr; ++i) {
        CheckpointRef& item = layer.pItems[i];
        if (item.uiIndex == tag) return &item;
        for (uint32_t s = 0; s < item.uiSubLayerCount && item.pSubLayers != nullptr; ++s) {
            if (CheckpointRef* found = FindIn(item.pSubLayers[s], tag)) return found;
        }
    }
    return nullptr;
}

CheckpointRef* CheckpointUtil::GetCheckpointByTag(uint32_t tag) { return FindIn(smMainLayer, tag); }

bool CheckpointUtil::CheckpointReached(uint32_t tag) {
    CheckpointRef* ref = GetCheckpointByTag(tag);
    if (ref == nullptr) {
        VK_LOG("checkpoint", "no checkpoint with tag %u", tag);
        return false;
    }
    return CheckpointReached(ref);
}

bool CheckpointUtil::CheckCheckpointPriority(CheckpointRef* ref) {
    // With no temporary pointer, as after Reset or EraseTempCheckpoint, a reach is accepted
    // without asking the checkpoint.
    if (smpCurrentTempCheckpoint == nullptr) return true;
    const CheckpointInfo info = GetInfo(ref);
    if (info.uiIndex == kNone) return false;
    // Only permanent checkpoints have to advance. With permanent checkpoint 5 current, a permanent
    // 4 or 5 is refused and a permanent 6 accepted, while a temporary 4 still passes.
    if (!(info.uiFlags & CheckpointInfo::kFlag_Temporary) && smpCurrentPermanentCheckpoint != nullptr &&
        smpCurrentPermanentCheckpoint->uiIndex >= ref->uiIndex) {
        VK_LOG("checkpoint", "refused %s (%u %s %u)", NameOf(ref->hCheckpoint), ref->uiIndex,
               ref->uiIndex == smpCurrentPermanentCheckpoint->uiIndex ? "=" : "<",
               smpCurrentPermanentCheckpoint->uiIndex);
        return false;
    }
    return true;
}

bool CheckpointUtil::CheckpointReached(CheckpointRef* ref) {
    const CheckpointInfo info = GetInfo(ref);
    // The reached flag comes from the checkpoint object, which sets it when it handles its own
    // reach or respawn message; nothing here sets it.
    if (info.uiIndex == kNone || (info.uiFlags & CheckpointInfo::kFlag_Reached) || !CheckCheckpointPriority(ref)) {
        return false;
    }
    SetRespawnTransformFrom(ref->hCheckpoint);
    const bool temporary = info.uiFlags & CheckpointInfo::kFlag_Temporary;
    const bool kind2 = info.uiFlags & CheckpointInfo::kFlag_Kind2;
    // With no permanent checkpoint yet, a temporary one is treated as permanent, since there would
    // be nothing to fall back to.
    const bool countsAsTemporary = temporary && smpCurrentPermanentCheckpoint != nullptr;
    VK_LOG("checkpoint", "reached %s %s %u", NameOf(ref->hCheckpoint), countsAsTemporary ? "temporary" : "permanent",
           ref->uiIndex);
    // A kind 2 checkpoint is not announced to the handler, though it still moves the respawn
    // transform and becomes current.
    if (!kind2 && gpAPILogic != nullptr && smhCheckpointHandler != kInvalidGameObjHandle) {
        CheckpointRef copy = *ref;
        gpAPILogic->PostMessage(smhCheckpointHandler, nullptr, GameMessages::kMsg_CheckpointReachedNotify, &copy,
                                sizeof copy, EngineStates_e(0));
    }
    // Has to come before the pointer changes below: HandleSave tells a first reach from a later
    // one by the previous temporary checkpoint.
    HandleSave(ref);
    CheckpointRef* old = smpCurrentTempCheckpoint;
    smpCurrentTempCheckpoint = ref;
    if (temporary && smpCurrentPermanentCheckpoint != nullptr) {
        if (!kind2) {
            smpBackupCheckpoint = nullptr;
        } else if (smpBackupCheckpoint == nullptr) {
            smpBackupCheckpoint = old;
        }
        return true;
    }
    if (temporary) {
        VK_LOG("checkpoint", "Trying to start the game on a temporary checkpoint... Very strange if your not "
                             "starting from the debug menu...");
    }
    // Reached by permanent checkpoints and by a temporary one that comes first. Both pointers now
    // agree, and an earlier backup is dropped so that no rollback goes behind this point.
    smpCurrentPermanentCheckpoint = ref;
    smpBackupCheckpoint = nullptr;
    return true;
}

void CheckpointUtil::HandleSave(CheckpointRef* ref) {
    const CheckpointInfo info = GetInfo(ref);
    if (info.uiIndex == kNone) return;
    const bool temporary = info.uiFlags & CheckpointInfo::kFlag_Temporary;
    // The continue point is recorded for permanent checkpoints only, and even for the first one of
    // a level.
    if (!temporary) {
        GameManager::smiContinueFromCheckpointAct = int32_t(GameManager::smuiCurrentLevel);
        GameManager::smiContinueFromCheckpointSection = int32_t(ref->uiSection);
        GameManager::smiContinueFromCheckpointIndex = int32_t(ref->uiIndex);
        GameManager::smiContinueFromCheckpointLowestDifficulty = GameManager::smiLowestDifficultyInSession;
        SaveDataManager::TransferCurrentDataToPermanentData(true);
    }
    // True only when another checkpoint was current before. The first reach therefore records no
    // health and shows no icon, but a permanent one still goes on to the auto-save.
    if (smpCurrentTempCheckpoint != nullptr && smpCurrentTempCheckpoint != ref) {
        RecordCheckpointHealth(info);
        if (temporary) {
            // A temporary checkpoint stops here: its data goes to the temporary set and no save is
            // requested.
            SaveDataManager::TransferCurrentDataToTempData(true);
            return;
        }
        if (smbHUDEnabled) {
            // The checkpoint icon (HUD element 4), recorded shown.
            HUDManager::ShowHUDElement(kCheckpointHudElement, true);
            smbHudShown = true;
        }
        // The transfer is repeated because RecordCheckpointHealth may have changed the hero's data
        // since the one above.
        SaveDataManager::TransferCurrentDataToPermanentData(true);
    } else if (temporary) {
        return;
    }
    if (!SaveGameManagerLink::smbAutoSave || SaveGameManagerLink::smbSaveDisabledByCheat) return;
    if (SaveGameManagerLink::smhSaveManager == kInvalidGameObjHandle || gpAPILogic == nullptr) {
        VK_LOG("checkpoint", "auto-save of %s skipped: no save manager", NameOf(ref->hCheckpoint));
        return;
    }
    SaveGameMgrMsgParameters request;
    request.hRequester = gpAPIGameObj != nullptr ? gpAPIGameObj->GetGameObj(kGameObjHandle_Self, nullptr)
                                                 : kInvalidGameObjHandle;
    gpAPILogic->SendMessage(SaveGameManagerLink::smhSaveManager, nullptr, GameMessages::kMsg_SaveGameSaveRequest,
                            &request);
}

// The temporary pointer wins because it holds the latest reach; the permanent one serves after
// EraseTempCheckpoint.
CheckpointRef* CheckpointUtil::GetCurrentCheckpoint() {
    return smpCurrentTempCheckpoint != nullptr ? smpCurrentTempCheckpoint : smpCurrentPermanentCheckpoint;
}

uint32_t CheckpointUtil::GetCurrentCheckpointIndex() {
    const CheckpointRef* ref = GetCurrentCheckpoint();
    return ref != nullptr ? ref->uiIndex : kNone;
}

// Gives up progress since the last permanent checkpoint: the game manager is pointed back at its
// section and index, and the permanent data replaces the current data. The respawn transform is
// not changed here.
void CheckpointUtil::EraseTempCheckpoint() {
    smpCurrentTempCheckpoint = nullptr;
    smpBackupCheckpoint = nullptr;
    if (smpCurrentPermanentCheckpoint != nullptr) {
        GameManager::SetCheckpointSectionIndex(int32_t(smpCurrentPermanentCheckpoint->uiSection),
                                               int32_t(smpCurrentPermanentCheckpoint->uiIndex));
    }
    SaveDataManager::TransferPermanentDataToCurrentData(true);
}

void CheckpointUtil::RollBackFakeCheckpoint() {
    if (smpBackupCheckpoint == nullptr) return;
    // Compared before the temporary pointer is overwritten below. When the sections differ, the
    // respawn transform stays where the later checkpoint put it, although section and index still
    // go back.
    if (smpCurrentTempCheckpoint == nullptr || smpBackupCheckpoint->uiSection == smpCurrentTempCheckpoint->uiSection) {
        SetRespawnTransformFrom(smpBackupCheckpoint->hCheckpoint);
    }
    smpCurrentTempCheckpoint = smpBackupCheckpoint;
    GameManager::SetCheckpointSectionIndex(int32_t(smpBackupCheckpoint->uiSection),
                                           int32_t(smpBackupCheckpoint->uiIndex));
    VK_LOG("checkpoint", "rolled back to %s", NameOf(smpBackupCheckpoint->hCheckpoint));
    // Cleared so that a second call does nothing until another kind 2 checkpoint stores a backup.
    smpBackupCheckpoint = nullptr;
}

// Broadcasts to the objects matching the query and passes the caller's own reference as the
// payload, not a copy.
void CheckpointUtil::PostCheckpointReached(CheckpointRef* ref) {
    if (ref == nullptr || gpAPILogic == nullptr) return;
    GetObjParams query;
    query.muiFlags = kGetObj_TypeMask | kGetObj_IdentifierMask;
    query.muiIdentifierMask = 0x80000u;
    gpAPILogic->SendMessage(kGameObjHandle_NextAfter, &query, GameMessages::kMsg_CheckpointReachedBroadcast, ref);
}

// Makes the checkpoint current without the reach steps: no priority check, no handler notice, no
// data transfer and no save. An unknown index changes nothing and answers false.
bool CheckpointUtil::ContinueAt(uint32_t index) {
    CheckpointRef* ref = GetCheckpointByTag(index);
    if (ref == nullptr) {
        VK_LOG("checkpoint", "continue: no checkpoint %u in this level", index);
        return false;
    }
    // Current as after its reach, so that checkpoints behind it stay refused.
    smpCurrentPermanentCheckpoint = smpCurrentTempCheckpoint = ref;
    smpBackupCheckpoint = nullptr;
    GameManager::SetCheckpointSectionIndex(int32_t(ref->uiSection), int32_t(ref->uiIndex));
    SetRespawnTransformFrom(ref->hCheckpoint);
    VK_LOG("checkpoint", "continue at %s", NameOf(ref->hCheckpoint));
    return true;
}

void CheckpointUtil::EnableHud(bool enabled) {
    smbHUDEnabled = enabled;
    smbHudShown = enabled;
}

// Clears the progress pointers and the HUD flags and looks the HUD object up afresh. The
// checkpoint layer, the handler handle and the log names are kept.
void CheckpointUtil::Reset() {
    smpCurrentPermanentCheckpoint = smpCurrentTempCheckpoint = smpBackupCheckpoint = nullptr;
    smbHUDEnabled = false;
    smbHudShown = false;
    smhHud = gpAPIGameObj != nullptr ? gpAPIGameObj->FindGameObjFromCRC(257, kHudCRC) : kInvalidGameObjHandle;
}
