/*
 * Reads a checkpoint's index, kind and action lists from its parameter block, registers the object
 * with the main level control and then works by messages alone. Reaching, respawning, dying and
 * the transition reveal each run their lists through RunList, which hands them to the replaceable
 * sender spfnSendActions. Two flag bits link the messages: one remembers that the checkpoint was
 * reached, the other that list E has run since the last respawn. The lists are read in place, so
 * the parameter block has to stay valid as long as the object.
 */
#include "GameAssets/GameLogic/Common/Checkpoint/Checkpoint.h"

#include "Engine/GameLogic/GLAPIDebug.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "GameAssets/GameLogic/Common/Checkpoint/CheckpointUtil.h"
#include "GameAssets/GameLogic/Common/Manager/GameManager.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "GameAssets/GameLogic/Main/Util/TriggerUtil.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"

namespace {

// The trigger utility sends a list, bounded by the checkpoint's block.
void SendCheckpointActions(GameObjHandle, uint32_t, const uint8_t* list, const uint8_t* block, size_t blockSize) {
    TriggerUtil::SendActions(*reinterpret_cast<const GLArgBlockArray<GLActionArgs>*>(list), nullptr, block,
                             block + blockSize);
}

// The parameter block: the size word and two header words, then the fields.
constexpr size_t kOffIndex = 12;
constexpr size_t kOffKind = 16;
constexpr size_t kOffNoRating = 20;
constexpr size_t kOffLists = 24;  // five array headers of 4 bytes
// 24 bytes of fields plus five 4-byte headers make 44, the smallest block the constructor accepts.
constexpr size_t kBlockSize = kOffLists + 4 * Checkpoint::kListCount;

// Reads byte by byte, so the pointer needs no alignment and the result does not depend on the
// machine's byte order.
uint32_t Le32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

}  // namespace

void (*Checkpoint::spfnSendActions)(GameObjHandle, uint32_t, const uint8_t*, const uint8_t*,
                                    size_t) = &SendCheckpointActions;

// kFlag_CurrentActionsRun starts set, so a transition reveal runs no list E until a respawn has
// cleared the flag.
Checkpoint::Checkpoint(void* paramData)
    : BaseLogic(0, paramData),
      mpBlock(nullptr),
      muiBlockSize(0),
      muiIndex(0xFFFFFFFFu),
      muiKind(0),
      muiNoRating(0),
      muiFlags(kFlag_CurrentActionsRun) {
    // A block too short for its fields leaves the object without an index: it removes itself.
    const uint8_t* block = static_cast<const uint8_t*>(paramData);
    // Only the size word is read before this check. When it fails, mpBlock stays null and RunList
    // does nothing.
    if (block != nullptr && Le32(block) >= kBlockSize) {
        mpBlock = block;
        muiBlockSize = Le32(block);
        muiIndex = Le32(block + kOffIndex);
        muiKind = Le32(block + kOffKind);
        muiNoRating = Le32(block + kOffNoRating);
    }
    if (gpAPIGameObj != nullptr) {
        gpAPIGameObj->AddGroupMask(kGameObjHandle_Self, nullptr, kGroupMask);
        gpAPIGameObj->SetGroupId(kGameObjHandle_Self, nullptr, kGroupId);
        gpAPIGameObj->Activate(kGameObjHandle_Self, nullptr, 0);
    }
}

void Checkpoint::Init() {
    BaseLogic::Init();
    // The value 0xFFFFFFFF means no index, whether the block was too short or holds that value
    // itself; PostInit then skips the registration as well.
    if (muiIndex == 0xFFFFFFFFu && gpAPIGameObj != nullptr) gpAPIGameObj->Kill(kGameObjHandle_Self, nullptr);
}

void Checkpoint::PostInit() {
    BaseLogic::PostInit();
    if (muiIndex == 0xFFFFFFFFu || gpAPILogic == nullptr || gpAPIGameObj == nullptr) return;
    RegisterCheckpointData record{muiIndex, gpAPIGameObj->GetGameObj(kGameObjHandle_Self, nullptr)};
    gpAPILogic->SendMessage(GameManager::smhMainLevelControl, nullptr, GameMessages::kMsg_RegisterCheckpoint, &record);
}

// The cast makes the comparison signed, so an index of 0xFFFFFFFF would match a stored -1.
bool Checkpoint::IsCurrent() const { return int32_t(muiIndex) == GameManager::smuiCheckpointIndex; }

void Checkpoint::RunList(ActionList_e list) {
    if (mpBlock == nullptr || spfnSendActions == nullptr) return;
    // Headers lie 4 bytes apart from offset 24, so list E, number 4, has its header at offset 40.
    // The element count is in the header's upper two bytes.
    const uint8_t* header = mpBlock + kOffLists + 4 * list;
    if (((header[2] | header[3] << 8)) == 0) return;  // an empty list does nothing
    spfnSendActions(gpAPIGameObj != nullptr ? gpAPIGameObj->GetGameObj(kGameObjHandle_Self, nullptr)
                                            : kInvalidGameObjHandle,
                    list, header, mpBlock, muiBlockSize);
}

int32_t Checkpoint::HandleMessage(uint32_t message, void* data) {
    switch (message) {
        case GameMessages::kMsg_GetCheckpointInfo:
            if (data != nullptr) {
                CheckpointInfo* info = static_cast<CheckpointInfo*>(data);
                info->uiIndex = muiIndex;
                // The answer's flags are built from zero, so whatever the sender left in them is
                // lost.
                info->uiFlags = 0;
                if (muiFlags & kFlag_Reached) info->uiFlags |= CheckpointInfo::kFlag_Reached;
                if (IsTemporary()) info->uiFlags |= CheckpointInfo::kFlag_Temporary;
                if (muiKind == 2) info->uiFlags |= CheckpointInfo::kFlag_Kind2;
                if (muiNoRating == 1) info->uiFlags |= CheckpointInfo::kFlag_NoRating;
            }
            break;
        case GameMessages::kMsg_CheckpointReached: {
            // A temporary checkpoint is refused only while it is the current one and can be
            // reached again after another has taken over. A permanent one is refused for good once
            // its reached flag is set.
            const bool already = IsTemporary() ? IsCurrent() : (muiFlags & kFlag_Reached) != 0;
            if (already) {
                if (gpAPIDebug != nullptr) gpAPIDebug->PrintF("Warning LD: Checkpoint reach twice, ignoring this call\n");
                break;
            }
            RunList(kList_A);
            RunList(kList_C);
            RunList(kList_E);
            // List E has just run, so the flag is set to keep the next transition reveal from
            // running it again.
            muiFlags |= kFlag_Reached | kFlag_CurrentActionsRun;
            break;
        }
        case GameMessages::kMsg_CheckpointRespawnActions:
            // A respawn counts as a reach too, so a later reach message for a permanent checkpoint
            // is ignored.
            muiFlags |= kFlag_Reached;
            RunList(kList_A);
            RunList(kList_B);
            // List E is left for the transition reveal, which runs it once and sets the flag
            // again.
            muiFlags &= uint8_t(~kFlag_CurrentActionsRun);
            break;
        case GameMessages::kMsg_Respawned:
            if (IsCurrent() && gpAPILogic != nullptr) {
                // Posted to itself rather than run here, so the respawn lists run when the queued
                // message is handled.
                gpAPILogic->PostMessage(kGameObjHandle_Self, nullptr, GameMessages::kMsg_CheckpointRespawnActions,
                                        nullptr, 0, EngineStates_e(0));
            }
            break;
        case GameMessages::kMsg_TransitionRevealing:
            if (IsCurrent() && !(muiFlags & kFlag_CurrentActionsRun)) {
                muiFlags |= kFlag_CurrentActionsRun;
                RunList(kList_E);
            }
            break;
        case GameMessages::kMsg_CheckpointHeroDied:
            RunList(kList_D);
            break;
        default:
            break;
    }
    return BaseLogic::HandleMessage(message, data);
}

GL_LOGIC_FACTORY(Checkpoint)
