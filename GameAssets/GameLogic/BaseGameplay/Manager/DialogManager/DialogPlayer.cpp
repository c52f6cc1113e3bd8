// DialogPlayer: one dialog's lines queued, timed, announced and ended.
#include "GameAssets/GameLogic/BaseGameplay/Manager/DialogManager/DialogPlayer.h"

#include <cstring>

#include "Engine/GameLogic/GLAPIAudio.h"
#include "Engine/GameLogic/GLAPIEngine.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "Engine/GameLogic/GLAPIResource.h"
#include "Engine/GameLogic/GLAPIUtil.h"
#include "Engine/GameLogic/GetObjParams.h"
#include "GameAssets/GameLogic/BaseGameplay/PiP/PiPManager.h"
#include "GameAssets/GameLogic/BaseGameplay/Trigger/TriggerCommon.h"
#include "GameAssets/GameLogic/Common/Manager/Audio/VOManager.h"
#include "GameAssets/GameLogic/Common/Manager/UniverseManager.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"
#include "Platform/Os/Log.h"

namespace {

// Runs one dialog from the line table received in kMsg_DialogInit. QueueLine hands a line to
// VOManager, and the voice-over messages that come back drive the rest: a start enters the timer
// state, whose wait ends in PlayLine, and a cue end leads to EndLine, which queues the next line
// or reports to the manager. miCurrent is the line in hand, -1 before the first and uiCount after
// the last. The idle state carries a watchdog for a voice-over that went silent, and Reset is the
// common way out, dropping queued lines, TV, context and autoplay hold.
constexpr uint32_t kPlayerNone = 0xFFFFFFFFu;
constexpr uint32_t kPlayerPlainObjType = 257;
// GetMessageSize's answer when it knows no size; DialogMessageSize then relies on the size its
// caller expects.
constexpr uint32_t kPlayerPostedSizeUnknown = 0xFFFFFFFFu;
constexpr uint32_t kPlayerWireWord = 4;

// The payload size of the message being handled: the size of a posted one, else `sent`.
uint32_t DialogMessageSize(uint32_t sent) {
    const uint32_t size = gpAPILogic != nullptr ? gpAPILogic->GetMessageSize() : kPlayerPostedSizeUnknown;
    return size == kPlayerPostedSizeUnknown ? sent : size;
}

// The caller must have checked that `data` is not null and holds 4 bytes; copying them out puts no
// demand on alignment.
uint32_t DialogWord(const void* data) {
    uint32_t v;
    std::memcpy(&v, data, sizeof v);
    return v;
}

// A handle's audio state of no sound: none, stopped or released.
bool DialogSoundGone(uint32_t state) { return state == 0 || state == 4 || state == 5; }

}  // namespace

DialogPlayer::DialogPlayer(void* paramData)
    : BaseObject(kStateCount, paramData, false), mhSelf(trigger::Self()), miCurrent(-1), mfWait(0.0f),
      mfWatchdog(0.0f), mucFlags(0) {
    // Only the timer state has an enter function: it must pick a new wait for each line, while
    // idle simply carries on.
    SetStateFn(kState_Idle, UpdateFn(&DialogPlayer::UpdateIdle), nullptr, nullptr);
    SetStateFn(kState_Timer, UpdateFn(&DialogPlayer::UpdateTimer), StateFn(&DialogPlayer::EnterTimer), nullptr);
    trigger::AddGroups(trigger::kGroup_LevelRespawn);
    SetNextState(kState_Idle);
}

DialogPlayer::~DialogPlayer() {
    // A copy killed mid-dialog (a stop, a sixth dialog) takes its queued lines, its context and
    // its hold on the autoplay with it; its lists are not sent.
    if (mData.uiCount != 0 || (mucFlags & kFlag_HoldsAutoplay) != 0) Reset();
}

void DialogPlayer::Init() {}

void DialogPlayer::PostInit() {}

// The text sits in one static buffer, so the pointer is good only until the next call, from
// whichever player. After Reset the dialog handle is none and the name is that of the none value.
const char* DialogPlayer::Name() const {
    static LogNames::Text t;
    t = LogNames::Of(gpAPIResource != nullptr && mData.hDialog != kPlayerNone ? gpAPIResource->GetResourceCRC(mData.hDialog) : kPlayerNone);
    return t.sz;
}

// The reference count is shared by all holders, so the flag makes sure that one player adds to it
// at most once, however often this is called.
void DialogPlayer::HoldAutoplay() {
    if ((mucFlags & kFlag_HoldsAutoplay) != 0) return;
    ++VOManager::smuiStopVOAutoplayRef;
    mucFlags |= kFlag_HoldsAutoplay;
}

// The flag is what allows a call without a hold: PlayLine and Reset both call this without knowing
// whether one is still in place.
void DialogPlayer::ReleaseAutoplay() {
    if ((mucFlags & kFlag_HoldsAutoplay) == 0) return;
    mucFlags &= uint8_t(~kFlag_HoldsAutoplay);
    VOManager::ResumeVOAutoplay();
}

int32_t DialogPlayer::FindLineFromCurrent(uint32_t vo) const {
    // Lines before the current one are not searched, so a late report about a line already passed
    // finds nothing. If two remaining lines share a voice-over, the earlier one is returned. After
    // the last line miCurrent equals uiCount and the result is -1.
    for (uint32_t i = miCurrent < 0 ? 0u : uint32_t(miCurrent); i < mData.uiCount; ++i) {
        if (mData.aLines[i].hVO == vo) return int32_t(i);
    }
    return -1;
}

void DialogPlayer::Notify(uint32_t message, const DialogLineData& line) const {
    if (gpAPIGameObj == nullptr || gpAPILogic == nullptr) return;
    GetObjParams query;
    query.muiFlags = kGetObj_TypeMask | kGetObj_IdentifierMask;
    query.muiIdentifierMask = kListenerGroupMask;
    // The same query object serves the first call and the following ones, and its mask picks the
    // objects of the listener groups.
    for (GameObjHandle h = gpAPIGameObj->GetGameObj(kGameObjHandle_First, &query); h != kInvalidGameObjHandle;
         h = gpAPIGameObj->GetGameObj(kGameObjHandle_Next, &query)) {
        gpAPILogic->PostMessage(h, nullptr, message, &line, sizeof line, kPostQueue_Auto);
    }
}

// Makes line i current and gives its voice-over to VOManager. The line does not start here: that
// waits for kMsg_VOStarted and the delay. If the speaker is gone the whole dialog ends, since the
// lines after it are not tried.
void DialogPlayer::QueueLine(uint32_t i) {
    if (i >= mData.uiCount) return;
    DialogLineData& line = mData.aLines[i];
    miCurrent = int32_t(i);
    const bool last = i + 1 == mData.uiCount;
    if (line.hSpeaker != kInvalidGameObjHandle && gpAPIGameObj != nullptr && gpAPILogic != nullptr) {
        if (gpAPIGameObj->GetGroupId(line.hSpeaker, nullptr) == DialogManager::kRedirectGroupId) {
            uint32_t redirect = kPlayerNone;
            gpAPILogic->SendMessage(line.hSpeaker, nullptr, kMsg_GetRedirectObject, &redirect);
            // The answer is written back into the table, because Reset and the watchdog later look
            // up the voice-over player by this same speaker handle.
            if (redirect != kPlayerNone) line.hSpeaker = redirect;
        }
        uint8_t unavailable = 0;
        const bool killed = gpAPIGameObj->IsKilled(line.hSpeaker, nullptr);
        if (!killed) gpAPILogic->SendMessage(line.hSpeaker, nullptr, kMsg_QueryIsDead, &unavailable);  // kMsg_IsUnavailable
        // Reset wipes the table, so the action lists go out first. After it `line` refers to a
        // cleared entry, hence the immediate return.
        if (killed || unavailable != 0) {
            VK_LOG("dialog", "F%u %s line %u speaker gone", trigger::Frame(), Name(), i);
            SendRemainingLists(true, true);
            Reset();
            return;
        }
    }
    // Without a speaker the bone is passed as 255, as a bone index means nothing without its
    // object.
    VOManager::AddVO(line.hVO, kVOPriorityType, line.hSpeaker, line.hSpeaker != kInvalidGameObjHandle ? line.ucBone : 255u,
                     mhSelf, 1.0f, last, kVOPriorityClass);
    VK_LOG("dialog", "F%u %s line %u queued", trigger::Frame(), Name(), i);
}

void DialogPlayer::EnterTimer(uint32_t) {
    // UpdateTimer does nothing while this flag is set, so it has to be cleared before a new line's
    // wait can run down.
    mucFlags &= uint8_t(~kFlag_Started);
    mfWatchdog = 0.0f;
    if (miCurrent < 0 || uint32_t(miCurrent) >= mData.uiCount) return;
    const DialogLineData& line = mData.aLines[miCurrent];
    mfWait = line.fMinDelay;
    if (line.fMinDelay != line.fMaxDelay) {
        const float r = float(gpAPIUtil != nullptr ? gpAPIUtil->Rand() : 0u) * (1.0f / 32767.0f);
        // With delays 1.0 and 3.0, a Rand of 16384 gives r of about 0.5 and a wait of about 2.0.
        // Equal delays skip the roll and use the minimum.
        mfWait = line.fMinDelay + r * (line.fMaxDelay - line.fMinDelay);
    }
    VK_LOG("dialog", "F%u %s wait %.2f", trigger::Frame(), Name(), double(mfWait));
    // No wait means the line starts at once instead of at the next update.
    if (mfWait <= 0.0f) {
        PlayLine();
        SetNextState(kState_Idle);
    }
}

void DialogPlayer::UpdateTimer(float) {
    if (miCurrent < 0 || (mucFlags & kFlag_Started) != 0) return;
    mfWait -= gpAPIEngine != nullptr ? gpAPIEngine->GetDeltaTime(kDelta_UnscaledLimited) : 0.0f;
    if (mfWait < 0.0f) {
        PlayLine();
        SetNextState(kState_Idle);
    }
}

// Takes the TV view for this dialog or gives it back. A view that is already active is left alone,
// and the dialog goes on without taking it.
void DialogPlayer::ShowTV(bool wanted) {
    const uint32_t index = UniverseManager::smuiControlledUniverse == 0 ? 1u : 2u;
    if (wanted) {
        bool busy = false;
        if (gpAPIGameObj != nullptr && gpAPILogic != nullptr) {
            GetObjParams query;
            query.muiFlags = kGetObj_TypeMask | kGetObj_Identifier;
            query.muiIdentifier = PiPManager::kControlGroupId;
            // The walk ends at the first active view. An object that reports index 0 is not asked
            // whether it is active and never counts as busy.
            for (GameObjHandle h = gpAPIGameObj->GetGameObj(kGameObjHandle_First, &query); h != kInvalidGameObjHandle && !busy;
                 h = gpAPIGameObj->GetGameObj(kGameObjHandle_Next, &query)) {
                uint32_t viewIndex = 0;
                gpAPILogic->SendMessage(h, nullptr, kMsg_PiPGetIndex, &viewIndex);
                uint8_t active = 0;
                if (viewIndex != 0) gpAPILogic->SendMessage(h, nullptr, kMsg_PiPIsActive, &active);
                busy = viewIndex != 0 && active == 1;
            }
        }
        if (busy) {
            VK_LOG("dialog", "F%u %s tv left to the view playing", trigger::Frame(), Name());
        } else {
            // The TV resource is stored before the play message is sent, so it is already in place
            // while that message is handled.
            PiPManager::smhPiPTVType = mData.hTV;
            VK_LOG("dialog", "F%u %s tv on", trigger::Frame(), Name());
            if (gpAPILogic != nullptr && PiPManager::smhPiPManagerHandle != kInvalidGameObjHandle) {
                uint32_t play = index;
                gpAPILogic->SendMessage(PiPManager::smhPiPManagerHandle, nullptr, kMsg_PiPPlay, &play);
            }
        }
    } else if (PiPManager::smhPiPTVType != kPlayerNone) {
        VK_LOG("dialog", "F%u %s tv off", trigger::Frame(), Name());
        PiPManager::PiPSetWantedStatus(index, PiPManager::kStatus_Stopped);
        PiPManager::smhPiPTVType = kPlayerNone;
    }
    // Records what the line asked for, even when a busy view kept the TV, so the next TV line does
    // not ask again.
    mucFlags = uint8_t(wanted ? mucFlags | kFlag_TVShown : mucFlags & ~kFlag_TVShown);
}

void DialogPlayer::PlayLine() {
    if (miCurrent < 0 || uint32_t(miCurrent) >= mData.uiCount) return;
    const uint32_t i = uint32_t(miCurrent);
    const DialogLineData& line = mData.aLines[i];
    VK_LOG("dialog", "F%u %s line %u start", trigger::Frame(), Name(), i);
    // The TV is switched only on a change: lines marked on, on, off give one ShowTV(true),
    // nothing, then ShowTV(false). A dialog without a TV resource never touches it.
    if (mData.hTV != kPlayerNone && (line.ucOnTV != 0) != ((mucFlags & kFlag_TVShown) != 0)) ShowTV(line.ucOnTV != 0);
    if (gpAPILogic != nullptr && VOManager::smhMyHandle != kInvalidGameObjHandle) {
        const uint32_t context[2] = {
            gpAPIResource != nullptr ? gpAPIResource->FindResourceFromCRC(DialogArgs::kResourceType, kContextCRC) : kPlayerNone,
            kContextPriority};
        gpAPILogic->PostMessage(VOManager::smhMyHandle, nullptr, kMsg_AddVOContext, context, sizeof context, kPostQueue_Auto);
    }
    // The hold taken when the line was queued covers the gap before its start; from here it is no
    // longer needed.
    ReleaseAutoplay();
    SendList(i, DialogArgs::kLineOffPlayActions);
    Notify(kMsg_DialogLineStart, line);
    mucFlags |= kFlag_Started;
}

// Sends the end actions and tells the listeners before anything else, as QueueLine moves miCurrent
// on and may even reset the table.
void DialogPlayer::EndLine() {
    if (miCurrent < 0 || uint32_t(miCurrent) >= mData.uiCount) return;
    const uint32_t i = uint32_t(miCurrent);
    VK_LOG("dialog", "F%u %s line %u end", trigger::Frame(), Name(), i);
    SendList(i, DialogArgs::kLineOffEndActions);
    Notify(kMsg_DialogLineEnd, mData.aLines[i]);
    if (i + 1 < mData.uiCount) {
        // Taken before the next line is queued, so that autoplay stays held in the pause between
        // two lines; PlayLine lets it go again.
        HoldAutoplay();
        QueueLine(i + 1);
        return;
    }
    // The table is kept, so kMsg_IsDialogPlaying still answers 1 until the manager handles the
    // report and kills this copy. The index past the end makes the other methods see no current
    // line, and the destructor's Reset then removes no voice-overs but still clears the TV and the
    // context.
    miCurrent = int32_t(mData.uiCount);
    VK_LOG("dialog", "F%u %s done", trigger::Frame(), Name());
    if (gpAPIGameObj == nullptr || gpAPILogic == nullptr) return;
    const GameObjHandle manager = gpAPIGameObj->FindGameObjFromCRC(kPlayerPlainObjType, DialogManager::kNameCRC);
    if (manager != kInvalidGameObjHandle) {
        gpAPILogic->PostMessage(manager, nullptr, kMsg_DialogPlayerDone, &mhSelf, sizeof mhSelf, kPostQueue_Auto);
    }
}

// The action lists are not part of the line table, so the resource block is opened again each
// time. The list must be read in place, because its header's offset is relative to its own
// position.
void DialogPlayer::SendList(uint32_t line, uint32_t offset) const {
    DialogArgs::View view;
    if (!view.Open(mData.hDialog)) return;
    const uint8_t* e = view.Line(line);
    if (e == nullptr) return;  // beyond the resource's lines
    const auto* list = reinterpret_cast<const GLArgBlockArray<GLActionArgs>*>(e + offset);
    TriggerUtil::SendActions(*list, nullptr, view.pBegin, view.pEnd);
}

void DialogPlayer::SendRemainingLists(bool play, bool end) {
    // No current line (none queued yet, or a report after the last line ended): nothing left.
    if (mData.uiCount == 0 || miCurrent < 0 || uint32_t(miCurrent) >= mData.uiCount) return;
    const uint32_t from = uint32_t(miCurrent);
    VK_LOG("dialog", "F%u %s lists from %u", trigger::Frame(), Name(), from);
    if (play) SendList(from, DialogArgs::kLineOffPlayActions);
    if (end) SendList(from, DialogArgs::kLineOffEndActions);
    for (uint32_t i = from + 1; i < mData.uiCount; ++i) {
        SendList(i, DialogArgs::kLineOffPlayActions);
        SendList(i, DialogArgs::kLineOffEndActions);
    }
}

// Leaves the state machine where it is: with miCurrent at -1 both update functions return at once.
// A second call finds no lines and no hold and posts nothing.
void DialogPlayer::Reset() {
    if (mData.uiCount != 0) {
        if ((mucFlags & kFlag_TVShown) != 0) ShowTV(false);
        for (uint32_t i = miCurrent < 0 ? 0u : uint32_t(miCurrent); i < mData.uiCount; ++i) {
            const DialogLineData& line = mData.aLines[i];
            // A line without a speaker is spoken by the voice-over manager, so its own handle is
            // the key under which the line is removed.
            const GameObjHandle key = line.hSpeaker != kInvalidGameObjHandle ? line.hSpeaker : VOManager::smhMyHandle;
            const uint32_t removed[2] = {key, line.hVO};
            if (gpAPILogic != nullptr && VOManager::smhMyHandle != kInvalidGameObjHandle) {
                gpAPILogic->PostMessage(VOManager::smhMyHandle, nullptr, kMsg_RemoveVO, removed, sizeof removed, kPostQueue_Auto);
            }
            if (VOPlayer* player = VOManager::FindVOPlayer(key)) player->SetDeletingWait();
        }
    }
    // Remembered before the table is wiped, as the context is only removed for a dialog that had
    // lines.
    const bool had = mData.uiCount != 0;
    mData = DialogInitData();
    miCurrent = -1;
    mfWait = 0.0f;
    mfWatchdog = 0.0f;
    // The autoplay bit is left out of this mask on purpose: ReleaseAutoplay below needs it to know
    // that there is a hold to give back.
    mucFlags &= uint8_t(~(kFlag_TVShown | kFlag_Started));
    if (had && gpAPILogic != nullptr && VOManager::smhMyHandle != kInvalidGameObjHandle) {
        const uint32_t priority = kContextPriority;
        gpAPILogic->PostMessage(VOManager::smhMyHandle, nullptr, kMsg_RemoveVOContext, &priority, sizeof priority,
                                kPostQueue_Auto);
    }
    ReleaseAutoplay();
}

void DialogPlayer::UpdateIdle(float) {
    if (miCurrent < 0 || uint32_t(miCurrent) >= mData.uiCount) return;
    mfWatchdog += gpAPIEngine != nullptr ? gpAPIEngine->GetDeltaTime(kDelta_UnscaledLimited) : 0.0f;
    // Below the limit nothing is looked up. Past it the voice-over is checked once and the count
    // starts again, so a long line that is still sounding is checked each period and left alone.
    if (mfWatchdog <= kWatchdog) return;
    mfWatchdog = 0.0f;
    const DialogLineData& line = mData.aLines[miCurrent];
    const VOPlayer* player = VOManager::FindVOPlayer(line.hSpeaker != kInvalidGameObjHandle ? line.hSpeaker : VOManager::smhMyHandle);
    const BaseVOData* vo = player != nullptr ? player->PlayingVO() : nullptr;
    // The player found must be sounding this very line; another cue from the same speaker does not
    // count as this line playing.
    const bool playing = vo != nullptr && vo->hCue == line.hVO && gpAPIAudio != nullptr &&
                         !DialogSoundGone(gpAPIAudio->GetHandleState(vo->hAudio));
    if (playing) return;
    VK_LOG("dialog", "F%u %s line %d watchdog", trigger::Frame(), Name(), miCurrent);
    SendRemainingLists((mucFlags & kFlag_Started) == 0, true);
    Reset();
}

int32_t DialogPlayer::HandleMessage(uint32_t message, void* data) {
    switch (message) {
    case kMsg_DialogInit: {
        // When the message size is unknown the expected size is assumed and the check passes; a
        // known smaller size is refused, because the memcpy below reads the full table.
        if (data == nullptr || DialogMessageSize(sizeof(DialogInitData)) < sizeof(DialogInitData)) {
            VK_LOG("dialog", "F%u init refused: %u bytes", trigger::Frame(), data == nullptr ? 0u : DialogMessageSize(0));
            return 1;
        }
        std::memcpy(&mData, data, sizeof mData);
        if (mData.uiCount > DialogInitData::kMaxLines) mData.uiCount = DialogInitData::kMaxLines;
        miCurrent = -1;
        // An empty table queues nothing and takes no hold, and kMsg_IsDialogPlaying answers 0.
        if (mData.uiCount != 0) {
            HoldAutoplay();
            QueueLine(0);
        }
        return 1;
    }
    case kMsg_VOStarted:
    case kMsg_VOCueEnd:
    case kMsg_VOStopped: {
        if (data == nullptr || DialogMessageSize(kPlayerWireWord) < kPlayerWireWord) return 1;
        const int32_t i = FindLineFromCurrent(DialogWord(data));
        if (i < 0) return 1;
        if (message == kMsg_VOStarted) {
            VK_LOG("dialog", "F%u %s line %d ready", trigger::Frame(), Name(), i);
            SetNextState(kState_Timer);
        } else if (message == kMsg_VOCueEnd) {
            EndLine();
        } else {
            VK_LOG("dialog", "F%u %s line %d cancelled", trigger::Frame(), Name(), i);
            // A copy, not a reference: Reset clears the table before the listeners are told which
            // line broke off.
            const DialogLineData aborted = mData.aLines[i];
            SendRemainingLists((mucFlags & kFlag_Started) == 0, true);
            Reset();
            Notify(kMsg_DialogEnd, aborted);
        }
        return 1;
    }
    case kMsg_IsDialogPlaying:
        if (data != nullptr) *static_cast<uint8_t*>(data) = mData.uiCount != 0 ? 1 : 0;
        return 1;
    case kMsg_LevelRespawned:
    case kMsg_Reset:
        Reset();
        return 1;
    default:
        return BaseObject::HandleMessage(message, data);
    }
}

GL_LOGIC_FACTORY(DialogPlayer)
