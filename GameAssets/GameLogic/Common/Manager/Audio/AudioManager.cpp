// The game's audio statuses.
#include "GameAssets/GameLogic/Common/Manager/Audio/AudioManager.h"

#include <algorithm>
#include <cstring>

#include "Engine/GameLogic/GLAPIAudio.h"
#include "Engine/GameLogic/GLAPIResource.h"

PriorityHelper<AudioManagerMusicStatusData, AudioManager::kStackSize> AudioManager::smMusicPriorityData;
PriorityHelper<AudioManagerMusicStatusData, AudioManager::kStackSize> AudioManager::smAmbiancePriorityData;
PriorityHelper<AudioManagerSoundStatusData, AudioManager::kStackSize> AudioManager::smSoundPriorityData;
GameObjHandle AudioManager::mshAudioManager = kInvalidGameObjHandle;
uint32_t AudioManager::smuiCurrentMusic = 0xFFFFFFFFu;
uint32_t AudioManager::smhCurrentMusic = 0xFFFFFFFFu;
uint32_t AudioManager::smuiCurrentLayer = 0;
uint32_t AudioManager::smuiLayerIndexCount[kMusicLayers] = {};
AudioMixSnapshotMod AudioManager::smMixSnapshotMod[kMixSnapshotSlots] = {};
uint32_t AudioManager::smuiTriggeredPauseMusicStatusHandle = AudioManager::kNoStatus;
float AudioManager::smfUserMusicVolume = 1.0f;
float AudioManager::smfUserSFXVolume = 1.0f;
float AudioManager::smfUserVOVolume = 1.0f;

namespace {

constexpr uint32_t kResourceType_Cue = 12;
constexpr uint32_t kResourceType_AudioCategory = 15;
constexpr uint32_t kPauseMusicPriority = 5;

// The record of a handle, or the stack's default record when none.
template <class Stack, class Record>
Record RecordOf(const Stack& stack, uint32_t handle) {
    const auto* entry = stack.Find(handle);
    return entry != nullptr ? entry->value : Record{};
}

// The owner pattern of every stack change: apply (old top, new top) when the top changed.
template <class Record, class Stack, class Change, class Apply>
void ChangeStack(Stack& stack, Change change, Apply apply) {
    const uint32_t oldTop = stack.GetHighestPriorityHandle();
    const Record oldRecord = RecordOf<Stack, Record>(stack, oldTop);
    change();
    const uint32_t newTop = stack.GetHighestPriorityHandle();
    if (newTop != oldTop) apply(oldRecord, RecordOf<Stack, Record>(stack, newTop));
}

// Every mix-snapshot slot starts free.
const bool sSlotsFree = (AudioManager::Reset(false, false), true);

uint32_t FindResource(uint32_t type, uint32_t crc) {
    return gpAPIResource != nullptr ? gpAPIResource->FindResourceFromCRC(type, crc) : 0xFFFFFFFFu;
}

void SetCategoriesVolume(const AudioManagerSoundStatusData& status, float volume) {
    const uint32_t count = std::min(status.uiCategoryCount, AudioManagerSoundStatusData::kMaxCategories);
    for (uint32_t i = 0; i < count; ++i) {
        gpAPIAudio->SetVolumeByCategory(FindResource(kResourceType_AudioCategory, status.auiCategoryCRCs[i]), volume);
    }
}

float ReplacedFadeOut(const AudioManagerMusicStatusData& oldStatus, const AudioManagerMusicStatusData& newStatus) {
    return newStatus.bUseOwnFadeIn != 0 ? newStatus.fFadeIn : oldStatus.fFadeOut;
}

}  // namespace

uint32_t AudioManager::AddMusicStatus(const AudioManagerMusicStatusData& status, uint32_t priority) {
    uint32_t handle = kNoStatus;
    ChangeStack<AudioManagerMusicStatusData>(smMusicPriorityData, [&] { handle = smMusicPriorityData.Add(status, priority); },
                                             SetMusicStatus);
    return handle;
}

uint32_t AudioManager::AddAmbianceStatus(AudioManagerMusicStatusData status, uint32_t priority) {
    uint32_t handle = kNoStatus;
    ChangeStack<AudioManagerMusicStatusData>(smAmbiancePriorityData,
                                             [&] { handle = smAmbiancePriorityData.Add(status, priority); },
                                             SetAmbianceStatus);
    return handle;
}

uint32_t AudioManager::AddSoundStatus(AudioManagerSoundStatusData status, uint32_t priority) {
    uint32_t handle = kNoStatus;
    ChangeStack<AudioManagerSoundStatusData>(smSoundPriorityData, [&] { handle = smSoundPriorityData.Add(status, priority); },
                                             SetSoundStatus);
    return handle;
}

void AudioManager::RemoveMusicStatus(uint32_t handle) {
    ChangeStack<AudioManagerMusicStatusData>(smMusicPriorityData, [&] { smMusicPriorityData.Remove(handle); },
                                             SetMusicStatus);
}

void AudioManager::RemoveAmbianceStatus(uint32_t handle) {
    ChangeStack<AudioManagerMusicStatusData>(smAmbiancePriorityData, [&] { smAmbiancePriorityData.Remove(handle); },
                                             SetAmbianceStatus);
}

void AudioManager::RemoveSoundStatus(uint32_t handle) {
    ChangeStack<AudioManagerSoundStatusData>(smSoundPriorityData, [&] { smSoundPriorityData.Remove(handle); },
                                             SetSoundStatus);
}

uint32_t AudioManager::GetSoundStatus() {
    return RecordOf<decltype(smSoundPriorityData), AudioManagerSoundStatusData>(
               smSoundPriorityData, smSoundPriorityData.GetHighestPriorityHandle())
        .uiMode;
}

void AudioManager::SetMusicStatus(const AudioManagerMusicStatusData& oldStatus,
                                  const AudioManagerMusicStatusData& newStatus) {
    if (oldStatus.uiKind == newStatus.uiKind && oldStatus.uiMusicCRC == newStatus.uiMusicCRC) return;
    if (gpAPIAudio == nullptr) return;
    switch (newStatus.uiKind) {
    case AudioManagerMusicStatusData::kPlay:
        StartMusic(newStatus.uiMusicCRC, ReplacedFadeOut(oldStatus, newStatus), newStatus.fFadeIn, newStatus.hOwner);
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
        const uint32_t cue = FindResource(kResourceType_Cue, newStatus.uiMusicCRC);
        const AudioManagerMusicStatusData top = RecordOf<decltype(smAmbiancePriorityData), AudioManagerMusicStatusData>(
            smAmbiancePriorityData, smAmbiancePriorityData.GetHighestPriorityHandle());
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
    if (oldStatus.uiMode == AudioManagerSoundStatusData::kSilenceCategories) SetCategoriesVolume(oldStatus, 1.0f);
    switch (newStatus.uiMode) {
    case AudioManagerSoundStatusData::kSilenceCategories:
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
    const uint32_t cue = FindResource(kResourceType_Cue, musicCRC);
    if (cue == 0xFFFFFFFFu || gpAPIAudio == nullptr) return;
    smhCurrentMusic = cue;
    const uint32_t streams = std::max(gpAPIAudio->MultistreamsGetStreamCount(cue), 1u);
    gpAPIAudio->PlayMusic(cue, std::min(smuiCurrentLayer, streams - 1), fadeOut, fadeIn, owner, nullptr);
}

void AudioManager::HandleCueStart(const void* cueStart) {
    if (cueStart == nullptr || gpAPIAudio == nullptr) return;
    if (GetSoundStatus() != AudioManagerSoundStatusData::kPausedAll) return;
    uint32_t audioHandle = 0;
    std::memcpy(&audioHandle, static_cast<const uint8_t*>(cueStart) + 8, sizeof audioHandle);
    gpAPIAudio->PauseHandle(audioHandle, true, 0.0f);
}

void AudioManager::ResetMusic() {
    ChangeStack<AudioManagerMusicStatusData>(
        smMusicPriorityData,
        [] {
            for (uint32_t i = smMusicPriorityData.GetCount(); i-- > 0;) {
                const auto& entry = smMusicPriorityData.GetEntry(i);
                if (entry.uiPriority == kPauseMusicPriority) smMusicPriorityData.Remove(entry.uiHandle);
            }
        },
        SetMusicStatus);
    smuiTriggeredPauseMusicStatusHandle = kNoStatus;
}

void AudioManager::Reset(bool resetMusic, bool) {
    if (resetMusic) ResetMusic();
    for (AudioMixSnapshotMod& slot : smMixSnapshotMod) slot = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
}

void AudioManager::ClearMusicLayer() {
    for (uint32_t& count : smuiLayerIndexCount) count = 0;
}

void VOManager::Reset() {}

void AudioManagerVK3380::Reset(bool resetMusic, bool unused, bool resetVO) {
    AudioManager::Reset(resetMusic, unused);
    if (resetVO) VOManager::Reset();
}
