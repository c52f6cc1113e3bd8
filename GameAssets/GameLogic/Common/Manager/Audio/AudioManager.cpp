// The game's audio arbiter.
#include "GameAssets/GameLogic/Common/Manager/Audio/AudioManager.h"

#include <algorithm>
#include <cstring>

#include "Engine/Audio/ADCue.h"
#include "Engine/EngineMessages.h"
#include "Engine/GameLogic/GLAPIAudio.h"
#include "Engine/GameLogic/GLAPIEngine.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "Engine/GameLogic/GLAPIResource.h"
#include "Engine/GameLogic/GLArgBlockArray.h"
#include "Engine/GameLogic/GLParamBlock.h"
#include "GameAssets/GameLogic/Common/Manager/Audio/VOManager.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "GameAssets/GameLogic/Main/Manager/VolumeManager.h"
#include "GameAssets/GameLogic/Main/Util/FXUtil.h"
#include "GameAssets/GameLogic/Main/Util/LogNames.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"
#include "Platform/Os/Log.h"

// Arbitrates music, ambiance and the sound-effect mode through one static priority stack of
// requests for each. Messages, scripted actions and direct callers add or remove requests, and
// AudioChangeStack compares the top before and after, handing the old and new records to the
// matching Set...Status method only if the top moved. That method turns the difference into audio
// API calls. Mix snapshots bypass the stacks: a parameter block becomes volume modifiers in
// VolumeManager, remembered in fixed slots so they can be taken back. All this state is static and
// outlives the object, so the constructor clears the stacks and slots, and PostInit must follow to
// run the first reset.
PriorityHelper<AudioManagerMusicStatusData, AudioManager::kStackSize> AudioManager::smMusicPriorityData;
PriorityHelper<AudioManagerMusicStatusData, AudioManager::kStackSize> AudioManager::smAmbiancePriorityData;
PriorityHelper<AudioManagerSoundStatusData, AudioManager::kStackSize> AudioManager::smSoundPriorityData;
GameObjHandle AudioManager::smhMyHandle = kInvalidGameObjHandle;
// CRC last passed to StartMusic, stored even when no cue is found for it; smhCurrentMusic below
// changes only once a cue is found, so the two can refer to different tracks.
uint32_t AudioManager::smuiCurrentMusic = 0xFFFFFFFFu;
uint32_t AudioManager::smhCurrentMusic = 0xFFFFFFFFu;
uint32_t AudioManager::smuiCurrentLayer = 0;
// Requests held per layer. A layer above 0 can be selected only while its count is above zero;
// layer 0 needs no count.
uint32_t AudioManager::smuiLayerIndexCount[kMusicLayers] = {};
AudioMixSnapshotMod AudioManager::smMixSnapshotMod[kMixSnapshotSlots] = {};
// Number stamped on the slots of the snapshot application in progress. It tells two applications
// of the same block apart, so that one removal undoes one application.
uint32_t AudioManager::smuiNextBlockIndex = 0;
// Status added by the scripted pause action, or kNoStatus when there is none. It keeps repeated
// pauses from stacking up and tells the resume action what to remove.
uint32_t AudioManager::smuiTriggeredPauseMusicStatusHandle = AudioManager::kNoStatus;
float AudioManager::smfUserMusicVolume = 1.0f;
float AudioManager::smfUserSFXVolume = 1.0f;
float AudioManager::smfUserVOVolume = 1.0f;

namespace {

constexpr uint32_t kAudioNone = 0xFFFFFFFFu;
constexpr uint32_t kResourceType_Cue = 12;
constexpr uint32_t kResourceType_AudioCategory = 15;
constexpr uint32_t kResourceType_ParamBlock = 21;
constexpr uint32_t kAnyObjectType = 264;
constexpr uint32_t kReverbCollisionFlags = 0x80000;

uint32_t AudioFrame() { return gpAPIEngine != nullptr ? gpAPIEngine->GetFrameCount() : 0; }

const char* KindName(uint8_t kind) {
    switch (kind) {
    case AudioManagerMusicStatusData::kPlay:
        return "play";
    case AudioManagerMusicStatusData::kStop:
        return "stop";
    case AudioManagerMusicStatusData::kPause:
        return "pause";
    default:
        return "kind?";
    }
}

// The record of a handle, or the stack's default record when none.
template <class Stack, class Record>
Record AudioRecordOf(const Stack& stack, uint32_t handle) {
    Record r{};
    stack.GetElementFromHandle(handle, r);
    return r;
}

// One `gameaudio` line for the new top of a music or ambiance stack.
template <class Stack>
void LogMusicTop(const char* stack, const Stack& s) {
    if (!platform::LogEnabled("gameaudio")) return;
    const uint32_t top = s.GetHighestPriorityHandle();
    const auto* entry = s.Find(top);
    if (entry == nullptr) {
        platform::Log("gameaudio", "F%u %s none", AudioFrame(), stack);
        return;
    }
    if (entry->value.uiKind == AudioManagerMusicStatusData::kPlay) {
        platform::Log("gameaudio", "F%u %s play %s @%u", AudioFrame(), stack, LogNames::Of(entry->value.uiMusicCRC).sz,
                      entry->uiPriority);
    } else {
        platform::Log("gameaudio", "F%u %s %s @%u", AudioFrame(), stack, KindName(entry->value.uiKind), entry->uiPriority);
    }
}

void LogSoundTop() {
    if (!platform::LogEnabled("gameaudio")) return;
    const auto* entry = AudioManager::smSoundPriorityData.Find(AudioManager::smSoundPriorityData.GetHighestPriorityHandle());
    if (entry == nullptr) {
        platform::Log("gameaudio", "F%u sound mode 1 (none)", AudioFrame());
    } else {
        platform::Log("gameaudio", "F%u sound mode %u @%u", AudioFrame(), entry->value.uiMode, entry->uiPriority);
    }
}

// The owner pattern of every stack change: apply (old top, new top) when the top changed.
template <class Record, class Stack, class Change, class Apply, class LogTop>
void AudioChangeStack(Stack& stack, Change change, Apply apply, LogTop logTop) {
    // The old record is copied before the change runs, because a removal may delete that very
    // entry and its fade and categories are still needed afterwards.
    const uint32_t oldTop = stack.GetHighestPriorityHandle();
    const Record oldRecord = AudioRecordOf<Stack, Record>(stack, oldTop);
    change();
    const uint32_t newTop = stack.GetHighestPriorityHandle();
    // Handles are compared, not contents. Adding a request below the top, or removing a buried
    // one, ends here without touching the audio. With a play at priority 5 on top, a new one at 3
    // merely waits until the first is removed.
    if (newTop == oldTop) return;
    apply(oldRecord, AudioRecordOf<Stack, Record>(stack, newTop));
    logTop();
}

void LogMusic() { LogMusicTop("music", AudioManager::smMusicPriorityData); }
void LogAmbiance() { LogMusicTop("ambiance", AudioManager::smAmbiancePriorityData); }

// Every mix-snapshot slot starts free.
const bool sSlotsFree = [] {
    // The array's own initializer leaves zeros, and a zero uiModifier would read as taken, since
    // kAudioNone is the free mark. This runs after the array's initialization because it is
    // defined later in the same source file.
    for (AudioMixSnapshotMod& slot : AudioManager::smMixSnapshotMod) slot = {kAudioNone, kAudioNone, kAudioNone};
    return true;
}();

// Without a resource API the answer is kAudioNone, the same value callers test for when a CRC has
// no resource, so they need just one check.
uint32_t AudioFindResource(uint32_t type, uint32_t crc) {
    return gpAPIResource != nullptr ? gpAPIResource->FindResourceFromCRC(type, crc) : kAudioNone;
}

void SetCategoriesVolume(const AudioManagerSoundStatusData& status, float volume) {
    // The count comes from the requester's record; the clamp keeps the loop inside the fixed CRC
    // array. gpAPIAudio is used unchecked below, so the caller must have tested it, as
    // SetSoundStatus does.
    const uint32_t count = std::min(status.uiCategoryCount, AudioManagerSoundStatusData::kMaxCategories);
    for (uint32_t i = 0; i < count; ++i) {
        gpAPIAudio->SetVolumeByCategory(AudioFindResource(kResourceType_AudioCategory, status.auiCategoryCRCs[i]), volume);
    }
}

float ReplacedFadeOut(const AudioManagerMusicStatusData& oldStatus, const AudioManagerMusicStatusData& newStatus) {
    return newStatus.bUseOwnFadeIn != 0 ? newStatus.fFadeIn : oldStatus.fFadeOut;
}

// Copies the bytes instead of casting the pointer, so message and block data need no particular
// alignment and no aliasing rule is broken. There is no null or size check; callers do that first.
uint32_t AudioWord(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

float AudioFloat(const uint8_t* p) {
    float v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// The parameter words of an action record (after its three header words).
const uint8_t* ActionParams(const DoActionData* data) { return static_cast<const uint8_t*>(data->pAction) + 12; }

}  // namespace

// ---------------------------------------------------------------------------------------------
// The object.

AudioManager::AudioManager(void* paramData) : BaseLogic(0, paramData) {
    smMusicPriorityData.Clear();
    smAmbiancePriorityData.Clear();
    smSoundPriorityData.Clear();
    if (gpAPIGameObj != nullptr) {
        gpAPIGameObj->AddGroupMask(kGameObjHandle_Self, nullptr, kGroupMask);
        // The handle is published twice: here for messages this class posts to itself, and in
        // FXUtil for code that reaches the manager from there. The destructor has to withdraw both
        // together.
        smhMyHandle = gpAPIGameObj->GetGameObj(kGameObjHandle_Self, nullptr);
        FXUtil::mshAudioManager = smhMyHandle;
    }
    if (gpAPIAudio != nullptr) gpAPIAudio->SetReverbCollisionFlags(kReverbCollisionFlags);
    for (AudioMixSnapshotMod& slot : smMixSnapshotMod) slot = {kAudioNone, kAudioNone, kAudioNone};
}

AudioManager::~AudioManager() {
    // Clears the published handles only if they still name this object. If another manager has
    // registered itself in the meantime, its handles survive the destruction of this one.
    if (gpAPIGameObj != nullptr && smhMyHandle == gpAPIGameObj->GetGameObj(kGameObjHandle_Self, nullptr)) {
        smhMyHandle = kInvalidGameObjHandle;
        FXUtil::mshAudioManager = kInvalidGameObjHandle;
    }
}

void AudioManager::PostInit() {
    BaseLogic::PostInit();
    Reset(true, true);
}

int32_t AudioManager::HandleMessage(uint32_t message, void* data) {
    switch (message) {
    case kMsg_CueStart:
        HandleCueStart(data);
        return 1;
    case kMsg_DoAction:
        return HandleAction(static_cast<DoActionData*>(data)) != 0 ? 1 : 0;
    // Second half of RestartTopMusic, which stops the music and posts this message. The top is
    // read again here, so if the stack changed in between, the track started is the one on top
    // now; if that is a stop or a pause, nothing starts.
    case kMsg_RestartTopMusic: {
        AudioManagerMusicStatusData top;
        smMusicPriorityData.GetHighestPriorityElement(top);
        if (top.uiKind == AudioManagerMusicStatusData::kPlay) StartMusic(top.uiMusicCRC, top.fFadeOut, top.fFadeIn, top.hOwner);
        return 1;
    }
    case kMsg_RestartMusicIfTop: {
        if (data == nullptr) return 1;
        const uint8_t* p = static_cast<const uint8_t*>(data);
        const uint32_t top = smMusicPriorityData.GetHighestPriorityHandle();
        AudioManagerMusicStatusData record;
        uint32_t priority = 0;
        // The message names a track by CRC in its first word and a priority in its second. Both
        // must match the playing top, so a request that has since been outranked or replaced
        // restarts nothing.
        if (smMusicPriorityData.GetElementFromHandle(top, record, &priority) &&
            record.uiKind == AudioManagerMusicStatusData::kPlay && record.uiMusicCRC == AudioWord(p) &&
            priority == AudioWord(p + 4)) {
            StartMusic(record.uiMusicCRC, record.fFadeOut, record.fFadeIn, record.hOwner);
        }
        return 1;
    }
    case EngineMessages_e::kMsg_Timer: {
        if (data != nullptr) {
            // The second word of the timer data is taken as a music status handle, which lets a
            // timer end a request. kAudioNone marks a timer that carries none.
            const uint32_t user = AudioWord(static_cast<const uint8_t*>(data) + 4);
            if (user != kAudioNone) RemoveMusicStatus(user);
        }
        return 2;
    }
    case kMsg_CueEnd:
        return 1;
    default:
        return BaseLogic::HandleMessage(message, data);
    }
}

int32_t AudioManager::HandleAction(DoActionData* data) {
    if (data == nullptr || data->pAction == nullptr) return 0;
    // The action's id is the second of its three header words, hence offset 4; its parameters
    // start at byte 12. The result tells whether the id is known here, not whether it had an
    // effect: a cue that is not found still returns 1.
    const uint32_t action = AudioWord(static_cast<const uint8_t*>(data->pAction) + 4);
    const uint8_t* params = ActionParams(data);
    switch (action) {
    case kAction_AudioPlayCue: {
        const uint32_t cue = AudioFindResource(kResourceType_Cue, AudioWord(params));
        const uint32_t objectCRC = AudioWord(params + 4);
        // The cue plays on the sender unless the action names another object by CRC; kAudioNone in
        // that word means the sender is kept.
        GameObjHandle object = data->hSender;
        if (objectCRC != kAudioNone && gpAPIGameObj != nullptr) object = gpAPIGameObj->FindGameObjFromCRC(kAnyObjectType, objectCRC);
        if (gpAPIAudio == nullptr || cue == kAudioNone) return 1;
        PlayCueExParams p;
        p.hObject = object;
        p.hCue = cue;
        p.uiBone = 255;
        gpAPIAudio->PlayCueEx(p);
        return 1;
    }
    case kAction_AudioPauseMusic: {
        // One scripted pause at most is on the stack. Two pause actions followed by one resume
        // therefore leave the music unpaused by script, and the second pause's fade time is
        // ignored.
        if (smuiTriggeredPauseMusicStatusHandle == kNoStatus) {
            AudioManagerMusicStatusData pause;
            pause.uiKind = AudioManagerMusicStatusData::kPause;
            pause.fFadeOut = AudioFloat(params);
            smuiTriggeredPauseMusicStatusHandle = AddMusicStatus(pause, kPauseMusicPriority);
        }
        return 1;
    }
    case kAction_AudioResumeMusic: {
        // A resume without an earlier pause removes nothing, but the restart below still runs when
        // its parameter is non-zero. Removal comes first, so RestartTopMusic sees the track that
        // was under the pause and not the pause itself.
        if (smuiTriggeredPauseMusicStatusHandle != kNoStatus) {
            RemoveMusicStatus(smuiTriggeredPauseMusicStatusHandle);
            smuiTriggeredPauseMusicStatusHandle = kNoStatus;
        }
        if (AudioWord(params) != 0) RestartTopMusic();
        return 1;
    }
    case kAction_AudioApplyMixSnapshot: {
        const uint32_t block = AudioFindResource(kResourceType_ParamBlock, AudioWord(params));
        if (block != kAudioNone) AddMixSnapshotAction(block);
        return 1;
    }
    case kAction_AudioRemoveMixSnapshot: {
        const uint32_t block = AudioFindResource(kResourceType_ParamBlock, AudioWord(params));
        if (block != kAudioNone) RemoveMixSnapshotAction(block, true);
        return 1;
    }
    case kAction_AudioClearMixSnapshots:
        ClearMixSnapshots(AudioWord(params) != 0);
        return 1;
    default:
        return 0;
    }
}

GL_LOGIC_FACTORY(AudioManager)

// ---------------------------------------------------------------------------------------------
// The stacks.

uint32_t AudioManager::AddMusicStatus(const AudioManagerMusicStatusData& status,
                                      Enums::AudioManager_MusicPriority_e priority) {
    // The lambda fills this in while AudioChangeStack runs, so the caller gets its handle even
    // when the new request lands below the top and nothing is heard. The caller must keep it, as
    // RemoveMusicStatus finds the entry by handle.
    uint32_t handle = kNoStatus;
    AudioChangeStack<AudioManagerMusicStatusData>(smMusicPriorityData, [&] { handle = smMusicPriorityData.Add(status, priority); },
                                             SetMusicStatus, LogMusic);
    return handle;
}

uint32_t AudioManager::AddAmbianceStatus(AudioManagerMusicStatusData status, Enums::AudioManager_MusicPriority_e priority) {
    uint32_t handle = kNoStatus;
    AudioChangeStack<AudioManagerMusicStatusData>(smAmbiancePriorityData,
                                             [&] { handle = smAmbiancePriorityData.Add(status, priority); },
                                             SetAmbianceStatus, LogAmbiance);
    return handle;
}

uint32_t AudioManager::AddSoundStatus(AudioManagerSoundStatusData status, AudioManager_SoundPriority_e priority) {
    uint32_t handle = kNoStatus;
    AudioChangeStack<AudioManagerSoundStatusData>(smSoundPriorityData, [&] { handle = smSoundPriorityData.Add(status, priority); },
                                             SetSoundStatus, LogSoundTop);
    return handle;
}

void AudioManager::RemoveMusicStatus(uint32_t handle) {
    // Removing the top exposes the next request, and SetMusicStatus then moves from the removed
    // record to that one. If the stack is now empty, the new record is a default one.
    AudioChangeStack<AudioManagerMusicStatusData>(smMusicPriorityData, [&] { smMusicPriorityData.Remove(handle); },
                                             SetMusicStatus, LogMusic);
}

void AudioManager::RemoveAmbianceStatus(uint32_t handle) {
    AudioChangeStack<AudioManagerMusicStatusData>(smAmbiancePriorityData, [&] { smAmbiancePriorityData.Remove(handle); },
                                             SetAmbianceStatus, LogAmbiance);
}

void AudioManager::RemoveSoundStatus(uint32_t handle) {
    AudioChangeStack<AudioManagerSoundStatusData>(smSoundPriorityData, [&] { smSoundPriorityData.Remove(handle); },
                                             SetSoundStatus, LogSoundTop);
}

uint32_t AudioManager::GetSoundStatus() {
    AudioManagerSoundStatusData top;
    smSoundPriorityData.GetHighestPriorityElement(top);
    return top.uiMode;
}

void AudioManager::SetMusicStatus(const AudioManagerMusicStatusData& oldStatus,
                                  const AudioManagerMusicStatusData& newStatus) {
    // Two requests for the same track hand over without a restart, even though their handles
    // differ. Fades and owner are not compared, so a change in those alone has no effect here.
    if (oldStatus.uiKind == newStatus.uiKind && oldStatus.uiMusicCRC == newStatus.uiMusicCRC) return;
    if (gpAPIAudio == nullptr) return;
    switch (newStatus.uiKind) {
    case AudioManagerMusicStatusData::kPlay:
        StartMusic(newStatus.uiMusicCRC, ReplacedFadeOut(oldStatus, newStatus), newStatus.fFadeIn, newStatus.hOwner);
        // The pause is lifted as well as the track started, because the outgoing top may have been
        // a pause and starting a track is a separate call from unpausing.
        gpAPIAudio->PauseMusic(false, newStatus.fFadeIn);
        break;
    case AudioManagerMusicStatusData::kStop:
        gpAPIAudio->StopMusic(newStatus.fFadeOut);
        break;
    case AudioManagerMusicStatusData::kPause:
        gpAPIAudio->PauseMusic(true, newStatus.fFadeOut);
        break;
    default:
        break;
    }
}

void AudioManager::SetAmbianceStatus(const AudioManagerMusicStatusData& oldStatus,
                                     const AudioManagerMusicStatusData& newStatus) {
    if (oldStatus.uiKind == newStatus.uiKind && oldStatus.uiMusicCRC == newStatus.uiMusicCRC) return;
    if (gpAPIAudio == nullptr) return;
    switch (newStatus.uiKind) {
    case AudioManagerMusicStatusData::kPlay: {
        const uint32_t cue = AudioFindResource(kResourceType_Cue, newStatus.uiMusicCRC);
        AudioManagerMusicStatusData top;
        // AudioChangeStack has already changed the stack when it calls this, so the top read here
        // is the new one. A play starts only if the stack itself agrees, while the unpause below
        // happens either way.
        smAmbiancePriorityData.GetHighestPriorityElement(top);
        if (top.uiKind == AudioManagerMusicStatusData::kPlay) {
            gpAPIAudio->PlayAmbiance(cue, ReplacedFadeOut(oldStatus, newStatus), newStatus.fFadeIn, newStatus.hOwner,
                                     nullptr);
        }
        gpAPIAudio->PauseAmbiance(false, newStatus.fFadeIn);
        break;
    }
    case AudioManagerMusicStatusData::kStop:
        gpAPIAudio->StopAmbiance(newStatus.fFadeOut);
        break;
    case AudioManagerMusicStatusData::kPause:
        gpAPIAudio->PauseAmbiance(true, newStatus.fFadeOut);
        break;
    default:
        break;
    }
}

void AudioManager::SetSoundStatus(const AudioManagerSoundStatusData& oldStatus,
                                  const AudioManagerSoundStatusData& newStatus) {
    if (gpAPIAudio == nullptr) return;
    // The old categories get full volume back before the new mode is applied. If the old record
    // silences A and B and the new one B and C, A ends at 1, B goes to 1 and then 0, and C to 0.
    // In the opposite order B would end audible. There is no early return for equal modes, since
    // two silencing records can list different categories.
    if (oldStatus.uiMode == AudioManagerSoundStatusData::kSilenceCategories) SetCategoriesVolume(oldStatus, 1.0f);
    switch (newStatus.uiMode) {
    case AudioManagerSoundStatusData::kSilenceCategories:
        // Silencing categories is not a pause: effects are unpaused first, in case the previous
        // top had paused them all, and then only the listed categories go to zero.
        gpAPIAudio->PauseAllSFX(false, newStatus.fFadeTime);
        SetCategoriesVolume(newStatus, 0.0f);
        break;
    case AudioManagerSoundStatusData::kNormal:
        gpAPIAudio->PauseAllSFX(false, newStatus.fFadeTime);
        break;
    case AudioManagerSoundStatusData::kPausedAll:
        gpAPIAudio->PauseAllSFX(true, newStatus.fFadeTime);
        break;
    default:
        break;
    }
}

void AudioManager::StartMusic(uint32_t musicCRC, float fadeOut, float fadeIn, GameObjHandle owner) {
    smuiCurrentMusic = musicCRC;
    const uint32_t cue = AudioFindResource(kResourceType_Cue, musicCRC);
    if (cue == kAudioNone || gpAPIAudio == nullptr) return;
    smhCurrentMusic = cue;
    // A count of zero is raised to 1 so that streams - 1 cannot wrap around to a huge unsigned
    // value. The layer is then limited for this cue only: at layer 3 a two-stream cue plays stream
    // 1, while smuiCurrentLayer stays 3 for the next track.
    const uint32_t streams = std::max(gpAPIAudio->MultistreamsGetStreamCount(cue), 1u);
    gpAPIAudio->PlayMusic(cue, std::min(smuiCurrentLayer, streams - 1), fadeOut, fadeIn, owner, nullptr);
}

void AudioManager::RestartTopMusic() {
    AudioManagerMusicStatusData top;
    smMusicPriorityData.GetHighestPriorityElement(top);
    if (top.uiKind != AudioManagerMusicStatusData::kPlay) return;
    if (gpAPIAudio != nullptr) gpAPIAudio->StopMusic(0.0f);
    if (gpAPILogic != nullptr && smhMyHandle != kInvalidGameObjHandle) {
        // The start is left to a posted message instead of being called here, so it comes after
        // the stop above as a separate step. Without a logic API or a registered manager, the
        // music is stopped and no restart is posted.
        gpAPILogic->PostDelayedMessage(smhMyHandle, nullptr, kMsg_RestartTopMusic, nullptr, 0, 1, kMsgTimeDelay_None, 0.0f,
                                       0);
    }
}

void AudioManager::HandleCueStart(const void* cueStart) {
    if (cueStart == nullptr || gpAPIAudio == nullptr) return;
    // PauseAllSFX is called when the mode is entered, so a cue that begins later is caught here
    // and paused by its own handle, the third word of the message, with no fade. In other modes it
    // plays on.
    if (GetSoundStatus() != AudioManagerSoundStatusData::kPausedAll) return;
    gpAPIAudio->PauseHandle(AudioWord(static_cast<const uint8_t*>(cueStart) + 8), true, 0.0f);
}

void AudioManager::ResetMusic() {
    AudioChangeStack<AudioManagerMusicStatusData>(
        smMusicPriorityData,
        [] {
            // Drops the entries at the pause priority and keeps all other requests. Counting down
            // means a removal does not shift entries still to be visited, and an empty stack skips
            // the loop. Since the whole loop is one change for AudioChangeStack, the audio moves
            // once, straight to the final top.
            for (uint32_t i = smMusicPriorityData.GetCount(); i-- > 0;) {
                const auto& entry = smMusicPriorityData.GetEntry(i);
                if (entry.uiPriority == kPauseMusicPriority) smMusicPriorityData.Remove(entry.uiHandle);
            }
        },
        SetMusicStatus, LogMusic);
    // The scripted pause was added at the priority just cleared, so its handle is now stale. Left
    // in place, it would make the next pause action believe a pause is still active and do
    // nothing.
    smuiTriggeredPauseMusicStatusHandle = kNoStatus;
}

void AudioManager::Reset(bool resetMusic, bool) {
    if (resetMusic) ResetMusic();
    ClearMixSnapshots(false);
}

// ---------------------------------------------------------------------------------------------
// Layers.

void AudioManager::ClearMusicLayer() {
    for (uint32_t& count : smuiLayerIndexCount) count = 0;
}

void AudioManager::RemoveMusicLayerCount(uint32_t layer) {
    // Ignores a layer out of range, and a count already at zero, which would otherwise wrap on the
    // decrement. Layer 0 has nothing below it, so only a higher current layer steps down when its
    // last request goes.
    if (smhCurrentMusic == kAudioNone || layer >= kMusicLayers || smuiLayerIndexCount[layer] == 0) return;
    --smuiLayerIndexCount[layer];
    if (layer == smuiCurrentLayer && smuiLayerIndexCount[layer] == 0 && smuiCurrentLayer != 0) {
        SetMusicLayerIndex(smuiCurrentLayer - 1);
    }
}

void AudioManager::SetMusicLayerIndex(uint32_t layer) {
    if (gpAPIAudio == nullptr) return;
    const uint32_t streams = gpAPIAudio->MultistreamsGetStreamCount(smhCurrentMusic);
    // The requested layer is a ceiling: the search walks down to the nearest layer with requests,
    // or to 0. With counts 1, 0, 2, asking for layer 1 gives 0 and asking for 2 gives 2. If the
    // current cue has no such stream, the current layer is left alone.
    uint32_t result = std::min(layer, kMusicLayers - 1);
    while (result > 0 && smuiLayerIndexCount[result] == 0) --result;
    if (result >= streams) return;
    smuiCurrentLayer = result;
    gpAPIAudio->ChangeMusicStreamIndex(result, 0.5f, 0.5f);
}

// ---------------------------------------------------------------------------------------------
// Mix snapshots.

void AudioManager::AddMixSnapshotAction(uint32_t block) {
    GLParamBlock* pb = gpAPIResource != nullptr ? gpAPIResource->GetParamBlock(block) : nullptr;
    if (pb == nullptr || pb->GetData() == nullptr) return;
    const uint8_t* begin = static_cast<const uint8_t*>(pb->GetData());
    const uint32_t size = pb->GetSize();
    // The block must hold the fixed fields before their offsets are read, and the element list
    // must lie within the block before its count is trusted. A block failing either test is
    // ignored before any modifier is added.
    if (size < kSnapBlockSize) return;
    const uint8_t* end = begin + size;
    const auto* list = reinterpret_cast<const GLArgBlockArray<SnapshotElement>*>(begin + kSnapOffElements);
    if (!list->IsInside(begin, end)) return;
    const float blockFadeIn = AudioFloat(begin + kSnapOffFadeIn);
    const float blockFadeOut = AudioFloat(begin + kSnapOffFadeOut);
    const uint32_t count = std::min<uint32_t>(list->GetCount(), kMixSnapshotSlots);
    uint32_t cursor = 0;
    uint32_t applied = 0;
    bool whole = true;
    for (uint32_t i = 0; i < count; ++i) {
        SnapshotElement e;
        list->GetElement(i, e);
        while (cursor < kMixSnapshotSlots && smMixSnapshotMod[cursor].uiModifier != kAudioNone) ++cursor;
        // No free slot: the element is refused like a modifier the volume manager refuses.
        if (cursor >= kMixSnapshotSlots) {
            whole = false;
            break;
        }
        // An element with uiOverride set brings its own fades; otherwise it takes the block's. So
        // one block can fade most categories together and let a single one differ.
        const bool own = e.uiOverride != 0;
        const uint32_t category = AudioFindResource(kResourceType_AudioCategory, e.uiCategoryCRC);
        const uint32_t modifier =
            VolumeManager::AddVolumeModifier(VolumeManager::kModifier_Category, e.fValue, own ? e.fFadeIn : blockFadeIn,
                                             own ? e.fFadeOut : blockFadeOut, category, e.uiVolumeType, e.uiFadeType);
        if (modifier == VolumeManager::kNoModifier || modifier >= VolumeManager::kMaxModifiers) {
            whole = false;
            break;
        }
        // The slot links three things: the modifier to remove, the block it came from and the
        // number of this application. RemoveMixSnapshotAction searches by the last two.
        smMixSnapshotMod[cursor] = {modifier, block, smuiNextBlockIndex};
        ++cursor;
        ++applied;
    }
    VK_LOG("gameaudio", "F%u snapshot %s applied (%u slot%s)%s", AudioFrame(),
           LogNames::Of(gpAPIResource != nullptr ? gpAPIResource->GetResourceCRC(block) : kAudioNone).sz, applied,
           applied == 1 ? "" : "s", whole ? "" : ", the rest refused");
    if (whole) ++smuiNextBlockIndex;
}

bool AudioManager::RemoveMixSnapshotAction(uint32_t block, bool fade) {
    // Free slots hold kAudioNone as their block, so searching for that value would match them and
    // pass invalid modifiers on for removal.
    if (block == kAudioNone) return false;
    uint32_t index = kAudioNone;
    uint32_t freed = 0;
    for (AudioMixSnapshotMod& slot : smMixSnapshotMod) {
        if (slot.hSnapshot != block) continue;
        // The first matching slot fixes which application is undone, and slots of the same block
        // with another number are skipped. If a block was applied as numbers 5 and 6 and a slot of
        // 5 comes first, this call frees all of 5 and leaves 6 in force until a second call.
        if (index == kAudioNone) index = slot.uiBlockIndex;
        if (slot.uiBlockIndex != index) continue;
        VolumeManager::RemoveVolumeModifier(VolumeManager::kModifier_Category, slot.uiModifier, fade);
        slot = {kAudioNone, kAudioNone, kAudioNone};
        ++freed;
    }
    if (freed != 0) {
        VK_LOG("gameaudio", "F%u snapshot %s removed (%u slot%s)", AudioFrame(),
               LogNames::Of(gpAPIResource != nullptr ? gpAPIResource->GetResourceCRC(block) : kAudioNone).sz, freed,
               freed == 1 ? "" : "s");
    }
    return freed != 0;
}

void AudioManager::ClearMixSnapshots(bool fade) {
    for (AudioMixSnapshotMod& slot : smMixSnapshotMod) {
        // Only taken slots have a modifier to give back, but every slot is written free
        // afterwards, so clearing twice is harmless.
        if (slot.uiModifier != kAudioNone) {
            VolumeManager::RemoveVolumeModifier(VolumeManager::kModifier_Category, slot.uiModifier, fade);
        }
        slot = {kAudioNone, kAudioNone, kAudioNone};
    }
}

// ---------------------------------------------------------------------------------------------

AudioManagerVK3380::AudioManagerVK3380(void* paramData) : AudioManager(paramData) {}

void AudioManagerVK3380::PostInit() {
    AudioManager::PostInit();
    // The qualified name is needed, because this class declares a three-argument Reset that hides
    // the base one.
    AudioManager::Reset(true, true);
    VOManager::Reset();
}

int32_t AudioManagerVK3380::HandleMessage(uint32_t message, void* data) {
    // After resetting, the message still goes on to the base class instead of being consumed here.
    // Play and stop requests at other priorities survive a respawn; pause-priority entries, mix
    // snapshots and voice-over state do not.
    if (message == kMsg_RespawnReset) {
        AudioManager::Reset(true, false);
        VOManager::Reset();
    }
    return AudioManager::HandleMessage(message, data);
}

void AudioManagerVK3380::Reset(bool resetMusic, bool unused, bool resetVO) {
    AudioManager::Reset(resetMusic, unused);
    if (resetVO) VOManager::Reset();
}

GL_LOGIC_FACTORY(AudioManagerVK3380)
