// The streamed level's control.
#include "GameAssets/GameLogic/BaseGameplay/Control/StreamedLevelControl.h"

#include <cstring>
#include <new>

#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "Engine/GameLogic/GetObjParams.h"
#include "GameAssets/GameLogic/BaseGameplay/Control/BaseSectionControl.h"
#include "GameAssets/GameLogic/Common/Manager/Audio/AudioManager.h"
#include "GameAssets/GameLogic/Common/Manager/GameManager.h"
#include "GameAssets/GameLogic/Common/Manager/GameStateManagerVK3380.h"
#include "GameAssets/GameLogic/Common/Manager/LevelStreamingManager.h"
#include "GameAssets/GameLogic/Common/PC/PlayerData.h"
#include "GameAssets/GameLogic/Main/Manager/GameStateManager.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"
#include "Platform/Os/Log.h"

namespace {

constexpr uint32_t kSlcNone = 0xFFFFFFFFu;
constexpr uint32_t kSlcEmptyPackage = 0xFFFFu;
constexpr uint32_t kSlcGroupMask = 0xC000;
constexpr uint32_t kSlcResetTarget = 0x12BA12A5u;
constexpr uint8_t kSlcSpawned = 2;
// Byte offsets in the level's parameter block: the section array, the checkpoint array and the
// level number.
constexpr uint32_t kSlcOffSections = 16, kSlcOffCheckpoints = 20, kSlcOffLevel = 24;

// Mirrors a 28-byte element of the level data, so the order and size of the fields must not
// change.
struct StreamedPackageArgs {
    uint32_t auiHeader[3];
    uint32_t uiPackageCRC;
    uint32_t auiFlags[3];
};
// A copy of this element holds only the four header bytes of its package list. InitLevelStreaming
// therefore reaches the list through the element's own address, 12 bytes in, and not through the
// copy.
struct StreamedSectionArgs {
    uint32_t auiHeader[3];
    uint8_t aucPackages[4];  // the package list's header
    uint32_t uiSectionId;
};
struct LevelCheckpointArgs {
    uint32_t auiHeader[3];
    uint32_t uiCheckpointIndex;
    uint32_t uiLevelSection;
    uint32_t uiNameTextCRC;
};

// Returns 0 when there is no streaming manager, so a yes-or-no question such as
// kMsg_IsCurrentSectionActivated then reads as no.
int32_t SlcToStreaming(uint32_t message, void* data) {
    const GameObjHandle manager = LevelStreamingManager::smhLevelStreamingManager;
    if (manager == kInvalidGameObjHandle || gpAPILogic == nullptr) return 0;
    return gpAPILogic->SendMessage(manager, nullptr, message, data);
}

// Accepts an unset handle and does nothing with it, so callers can pass a checkpoint whose object
// has not registered yet.
void SlcSend(GameObjHandle to, uint32_t message, void* data) {
    if (to != kInvalidGameObjHandle && gpAPILogic != nullptr) gpAPILogic->SendMessage(to, nullptr, message, data);
}

bool SlcAlive(GameObjHandle h) {
    return h != kInvalidGameObjHandle && gpAPIGameObj != nullptr && !gpAPIGameObj->IsKilled(h, nullptr);
}

}  // namespace

StreamedLevelControl::StreamedLevelControl(void* paramData)
    : BaseLevelControl(0, paramData),
      mBlock(paramData),
      mhSelf(kInvalidGameObjHandle),
      mpCheckpoints(nullptr),
      muiCheckpointCount(0),
      muiLastReadySection(kSlcNone),
      muiMusicStatus(AudioManager::kNoStatus),
      muiAmbianceStatus(AudioManager::kNoStatus),
      mbWaitingForMovie(0) {
    const uint32_t level = mBlock.U32(kSlcOffLevel, 0);
    GameManager::smuiCurrentLevel = level;
    // The current level is recorded in every case, but for kLevelWithoutLastInfo the last-level
    // record keeps the level it held before.
    if (level != kLevelWithoutLastInfo) GameManager::smLastLevelInfo.uiLevel = level;
    // The table is sized from the checked count: an array outside the block gives none.
    const auto* checkpoints = mBlock.Array<LevelCheckpointArgs>(kSlcOffCheckpoints);
    const uint32_t count = checkpoints != nullptr ? checkpoints->GetCount() : 0;
    if (count == 0) return;
    // If the allocation fails, the table stays null with a count of 0, and every later checkpoint
    // lookup simply finds nothing.
    mpCheckpoints = new (std::nothrow) CheckpointRef[count];
    if (mpCheckpoints == nullptr) return;
    for (uint32_t i = 0; i < count; ++i) {
        LevelCheckpointArgs e{};
        if (!checkpoints->GetElement(i, e)) break;
        // The count grows only with elements actually read, so it covers filled entries alone: if
        // element 3 of 5 is unreadable, the count ends at 3. The object handles stay invalid until
        // RegisterCheckpoint fills them.
        CheckpointRef& r = mpCheckpoints[muiCheckpointCount++];
        r.hCheckpoint = kInvalidGameObjHandle;
        r.uiSection = e.uiLevelSection;
        r.uiIndex = e.uiCheckpointIndex;
    }
}

StreamedLevelControl::~StreamedLevelControl() {
    if (muiMusicStatus != AudioManager::kNoStatus) AudioManager::RemoveMusicStatus(muiMusicStatus);
    if (muiAmbianceStatus != AudioManager::kNoStatus) AudioManager::RemoveAmbianceStatus(muiAmbianceStatus);
    BaseSectionControl::ResetDomeAndPostFX();
    // The shared handles are cleared only while they still name this control, so one that already
    // belongs to another level's control is left in place.
    if (LevelStreamingManager::smhCurrentStreamedLevelControl == mhSelf) {
        LevelStreamingManager::smhCurrentStreamedLevelControl = kInvalidGameObjHandle;
    }
    // CheckpointUtil was given the pointer to this table, so its data is reset before the table is
    // freed.
    if (CheckpointUtil::smhCheckpointHandler == mhSelf && mpCheckpoints != nullptr) CheckpointUtil::ResetCheckpointData();
    delete[] mpCheckpoints;
}

void StreamedLevelControl::Init() {
    BaseLevelControl::Init();
    // The handle must be known before the lines below publish it as checkpoint handler and current
    // level control. The destructor compares against it too.
    mhSelf = trigger::Self();
    trigger::AddGroups(kSlcGroupMask);
    CheckpointUtil::EnableHud(true);
    CheckpointUtil::SetCheckpointHandler(mhSelf);
    LevelStreamingManager::smhCurrentStreamedLevelControl = mhSelf;
    if (gpAPIGameObj != nullptr && gpAPILogic != nullptr) {
        const GameObjHandle target = gpAPIGameObj->FindGameObjFromCRC(257, kSlcResetTarget);
        if (target != kInvalidGameObjHandle) gpAPILogic->PostMessage(target, nullptr, kMsg_Reset, nullptr, 0, kPostQueue_Auto);
    }
}

// Registers the level's sections with the streaming manager before one of them is made current,
// and hands over the checkpoint table that the constructor built.
void StreamedLevelControl::PostInit() {
    InitLevelStreaming();
    CheckpointUtil::SetCheckpointData(mpCheckpoints, muiCheckpointCount);
    const CheckpointRef* start = FindCheckpoint(uint32_t(GameManager::smuiCheckpointIndex));
    // The start section comes from the current checkpoint's entry. If the table has no such
    // checkpoint, the section stored with it is used, and -1 leaves the streaming manager's choice
    // untouched.
    uint32_t section = start != nullptr ? start->uiSection : uint32_t(GameManager::smuiCheckpointLevelSection);
    if (section != kSlcNone) {
        // The reset goes first, otherwise it would undo the section chosen by the next message.
        SlcToStreaming(kMsg_ResetCurrentSection, nullptr);
        SlcToStreaming(kMsg_SetCurrentSection, &section);
    }
    SlcSend(PlayerData::GetCameraManager(PlayerData::kControlledHero), kMsg_Reset, nullptr);
}

void StreamedLevelControl::InitLevelStreaming() {
    const auto* sections = mBlock.Array<StreamedSectionArgs>(kSlcOffSections);
    if (sections == nullptr) return;
    for (uint32_t i = 0; i < sections->GetCount(); ++i) {
        const uint8_t* e = sections->GetElementData(i);
        StreamedSectionArgs args{};
        if (!sections->GetElement(i, args) || args.uiSectionId == kSlcNone) continue;
        // The record is a local of this loop pass, so the address sent with kMsg_AddSection is
        // valid only during that call.
        StreamedSection s;
        s.uiSectionId = args.uiSectionId;
        s.hSectionControl = mhSelf;
        s.uiPackageCount = 0;
        // The package list lies inside the block, and only its first 7 fit the record.
        const auto* packages = reinterpret_cast<const GLArgBlockArray<StreamedPackageArgs>*>(e + 12);
        if (packages->GetCount() != 0 && packages->IsInside(mBlock.Begin(), mBlock.End())) {
            const uint32_t n = packages->GetCount();
            if (n > StreamedSection::kMaxPackages) {
                VK_LOG("section", "F%u section %u: %u packages, the first %u kept", trigger::Frame(), s.uiSectionId, n,
                       StreamedSection::kMaxPackages);
            }
            for (uint32_t p = 0; p < n && p < StreamedSection::kMaxPackages; ++p) {
                StreamedPackageArgs pa{};
                packages->GetElement(p, pa);
                // The slot is counted before the empty test, so an empty package keeps its place
                // in the order: a list of A, empty, B gives a count of 3 with B in slot 2.
                StreamedSectionPackage& slot = s.aPackages[s.uiPackageCount++];
                if (pa.uiPackageCRC == kSlcEmptyPackage) continue;
                slot.uiPackage = pa.uiPackageCRC;
                for (uint32_t b = 0; b < 3; ++b) {
                    // Only a word of exactly 1 sets its bit, so flag words 1, 0, 1 add 0x5 to the
                    // slot's flags.
                    if (pa.auiFlags[b] == 1) slot.ucFlags = uint8_t(slot.ucFlags | (1u << b));
                }
            }
        }
        // A section whose package list is empty or lies outside the block is still added, with a
        // package count of 0.
        SlcToStreaming(kMsg_AddSection, &s);
    }
}

// Returns a pointer into the table, through which RegisterCheckpoint stores the object. If two
// entries share an index, the first one is found.
CheckpointRef* StreamedLevelControl::FindCheckpoint(uint32_t index) const {
    for (uint32_t i = 0; i < muiCheckpointCount; ++i) {
        if (mpCheckpoints[i].uiIndex == index) return &mpCheckpoints[i];
    }
    return nullptr;
}

void StreamedLevelControl::HandleSectionReady(uint32_t section) {
    // A section is announced once until a different one becomes ready. The remembered value starts
    // at -1, so a section of -1 is dropped as well.
    if (section == muiLastReadySection) return;
    muiLastReadySection = section;
    if (!CheckpointUtil::CheckpointReached(uint32_t(GameManager::smuiCheckpointIndex))) return;
    if (GameManager::smuiSpawnStatus == kSlcSpawned) {
        const CheckpointRef* r = FindCheckpoint(uint32_t(GameManager::smuiCheckpointIndex));
        if (r != nullptr && r->hCheckpoint != kInvalidGameObjHandle && gpAPILogic != nullptr) {
            gpAPILogic->PostMessage(r->hCheckpoint, nullptr, kMsg_CheckpointReached, nullptr, 0, kPostQueue_Auto);
        }
    }
    if (gpAPILogic != nullptr) {
        // No package is given here, so section controls in every package are addressed and each
        // compares the identifier with its own. The kMsg_PackageActivated case, by contrast,
        // reaches the controls of one package.
        GetObjParams query;
        query.muiFlags = kGetObj_TypeMask | kGetObj_IdentifierMask;
        query.muiIdentifierMask = BaseSectionControl::kSectionGroup;
        gpAPILogic->PostMessage(kGameObjHandle_NextAfter, &query, kMsg_SectionReady, &section, sizeof section, kPostQueue_Auto);
    }
}

// Moves the game to another checkpoint in one of three ways: a level reload, a direct notice when
// its section is already current, or a switch of the streamed section. Asking for the current
// checkpoint does nothing, even with reload set.
void StreamedLevelControl::ChangeCheckpoint(uint32_t index, bool reload) {
    if (index == uint32_t(GameManager::smuiCheckpointIndex)) return;
    const CheckpointRef* r = FindCheckpoint(index);
    if (r == nullptr) return;
    const uint32_t section = r->uiSection;
    // Stored before any branch runs, because HandleSectionReady and the PostInit of a reloaded
    // level both read the checkpoint from GameManager.
    GameManager::SetCheckpointSectionIndex(int32_t(section), int32_t(index));
    const uint32_t package = gpAPIGameObj != nullptr ? gpAPIGameObj->GetPackage(kGameObjHandle_Self, nullptr) : 0;
    if (reload) {
        VK_LOG("section", "F%u change checkpoint %u -> reload", trigger::Frame(), index);
        GameStateManagerVK3380::ReloadLevel(package, true);
        return;
    }
    // The section does not change here, so nothing needs streaming and the checkpoint is marked as
    // reached at once.
    if (section == uint32_t(GameManager::smuiCurrentLevelSection)) {
        VK_LOG("section", "F%u change checkpoint %u -> current", trigger::Frame(), index);
        if (CheckpointUtil::CheckpointReached(index)) VK_LOG("section", "F%u checkpoint %u reached", trigger::Frame(), index);
        if (GameManager::smuiSpawnStatus == kSlcSpawned) SlcSend(r->hCheckpoint, kMsg_CheckpointReached, nullptr);
        return;
    }
    // The manager answers by writing ucReady into this record. It starts at 0, so without a
    // manager the section counts as not ready and the level is reloaded.
    struct {
        uint32_t uiSection;
        uint8_t ucReady;
        uint8_t aucPad[3];
    } ready{section, 0, {}};
    SlcToStreaming(kMsg_IsSectionReady, &ready);
    if (ready.ucReady == 0) {
        VK_LOG("section", "F%u change checkpoint %u -> reload", trigger::Frame(), index);
        GameStateManagerVK3380::ReloadLevel(package, false);
        return;
    }
    VK_LOG("section", "F%u change checkpoint %u -> section %u", trigger::Frame(), index, section);
    // The message takes a non-const pointer, which the const section cannot supply, hence the
    // copy.
    uint32_t id = section;
    SlcToStreaming(kMsg_SetCurrentSection, &id);
    // A section that is already active is started here. Otherwise the start comes later, through
    // kMsg_SectionActivatedNotify.
    if (SlcToStreaming(kMsg_IsCurrentSectionActivated, nullptr) != 0) HandleSectionReady(section);
}

void StreamedLevelControl::RegisterCheckpoint(uint32_t index, GameObjHandle object) {
    if (object == kInvalidGameObjHandle || gpAPIGameObj == nullptr) return;
    // The control never kills itself for a payload naming it.
    if (object == mhSelf) {
        VK_LOG("section", "F%u checkpoint %u: the level control refused as its object", trigger::Frame(), index);
        return;
    }
    CheckpointRef* r = FindCheckpoint(index);
    // An index outside the level's table has no entry to hold the object, so the object is killed
    // and nothing is recorded.
    if (r == nullptr) {
        VK_LOG("section", "F%u checkpoint %u stray killed", trigger::Frame(), index);
        gpAPIGameObj->Kill(object, nullptr);
        return;
    }
    if (SlcAlive(r->hCheckpoint) && r->hCheckpoint != object) {
        VK_LOG("section", "F%u checkpoint %u stray killed", trigger::Frame(), index);
        gpAPIGameObj->Kill(object, nullptr);
    } else {
        VK_LOG("section", "F%u checkpoint %u registered", trigger::Frame(), index);
    }
    r->hCheckpoint = object;
}

int32_t StreamedLevelControl::HandleMessage(uint32_t message, void* data) {
    uint32_t word = kSlcNone;
    // Only these three messages are read as a single word. The other payloads have different
    // shapes or none, and must not be read here.
    if (data != nullptr &&
        (message == kMsg_PackageActivated || message == kMsg_SectionActivatedNotify || message == kMsg_SectionBecomesCurrent)) {
        std::memcpy(&word, data, sizeof word);
    }
    switch (message) {
    case kMsg_LevelActivated:
        BeginLevel();
        return 1;
    case kMsg_PackageActivated:
        // The word is the activated package, while the message sent on carries the current
        // section, so only that section's control in the package starts. Nothing is sent while a
        // movie holds the start back.
        if (mbWaitingForMovie == 0 && data != nullptr && gpAPILogic != nullptr) {
            uint32_t section = uint32_t(GameManager::smuiCurrentLevelSection);
            GetObjParams query;
            query.muiFlags = kGetObj_TypeMask | kGetObj_IdentifierMask | kGetObj_Package;
            query.muiIdentifierMask = BaseSectionControl::kSectionGroup;
            query.muiPackageIndex = word;
            gpAPILogic->SendMessage(kGameObjHandle_NextAfter, &query, kMsg_SectionReady, &section);
        }
        break;
    case kMsg_StartNextLevel:
        // Ends the wait begun under kMsg_SectionActivatedNotify, so later package activations pass
        // again, then starts the section that was held back.
        mbWaitingForMovie = 0;
        HandleSectionReady(uint32_t(GameManager::smuiCurrentLevelSection));
        BaseSectionControl::ShowSectionTransition();
        break;
    case kMsg_CheckpointHandlerReset:
        // Repeats the checkpoint set-up of Init and PostInit, using the table that already exists.
        CheckpointUtil::EnableHud(true);
        CheckpointUtil::SetCheckpointHandler(mhSelf);
        CheckpointUtil::SetCheckpointData(mpCheckpoints, muiCheckpointCount);
        break;
    case kMsg_RegisterCheckpoint:
        if (data != nullptr) {
            // The payload is two words, the checkpoint index followed by the object's handle, so
            // it must be at least 8 bytes long.
            uint32_t words[2];
            std::memcpy(words, data, sizeof words);
            RegisterCheckpoint(words[0], words[1]);
        }
        break;
    case kMsg_CheckpointReachedNotify:
        if (data != nullptr) CheckpointUtil::PostCheckpointReached(static_cast<CheckpointRef*>(data));
        break;
    case kMsg_SectionActivatedNotify:
        if (data == nullptr) break;
        // With an outro movie set, the section is not started yet. The game state manager is told
        // that this control is ready, and kMsg_StartNextLevel later resumes the start.
        if (GameStateManagerVK3380::smuiOutroMovie != kSlcNone) {
            mbWaitingForMovie = 1;
            SlcSend(GameStateManager::smuiMyId, kMsg_NextLevelControlReady, nullptr);
        } else {
            HandleSectionReady(word);
        }
        break;
    case kMsg_SectionBecomesCurrent:
        // This value decides which section later package activations and kMsg_StartNextLevel
        // start, and whether ChangeCheckpoint has to switch sections.
        if (data != nullptr) GameManager::smuiCurrentLevelSection = int32_t(word);
        break;
    default:
        break;
    }
    // Every message except kMsg_LevelActivated also reaches the base class, including those
    // handled above.
    return BaseLevelControl::HandleMessage(message, data);
}

int32_t StreamedLevelControl::HandleAction(DoActionData* data) {
    trigger::Action a;
    if (trigger::ReadAction(data, a) && a.uiAction == kAction_ChangeCheckpoint) {
        uint32_t index = 0, reload = 0;
        // A record too short for both words is unhandled and is not offered to the base class.
        // With both present the action counts as handled, even if ChangeCheckpoint finds nothing
        // to do.
        if (!a.Word(0, index) || !a.Word(1, reload)) return 0;
        ChangeCheckpoint(index, reload != 0);
        return 1;
    }
    return BaseLevelControl::HandleAction(data);
}

GL_LOGIC_FACTORY(StreamedLevelControl)
