// The game's audio arbiter, its static side: three priority stacks of statuses (music,
// ambiance, sound-effect mode) whose top record is applied through the audio facade whenever
// the top changes, the user volume settings, and the pause of cues that start while sound
// effects are paused. (The audio manager object comes with the rest of the game's media.)
#pragma once

#include <cstdint>

#include "Engine/GameObj/GOGameObjHandle.h"
#include "GameAssets/GameLogic/Main/Helper/PriorityHelper.h"

// A music or ambiance status.
struct AudioManagerMusicStatusData {
    enum Kind_e : uint8_t { kPlay = 0, kStop = 1, kPause = 2 };
    uint8_t uiKind = kStop;
    float fFadeIn = 0.0f;         // fade-in of a new track, or of a resume
    float fFadeOut = 0.0f;        // fade of a stop or pause; of this track when a play replaces it
    uint8_t bUseOwnFadeIn = 0;    // a play fades the replaced track out over its own fFadeIn
    uint32_t uiMusicCRC = 0xFFFFFFFFu;  // name CRC of the cue resource to play
    GameObjHandle hOwner = kInvalidGameObjHandle;
};

// A sound-effect mode.
struct AudioManagerSoundStatusData {
    enum Mode_e : uint8_t { kSilenceCategories = 0, kNormal = 1, kPausedAll = 2 };
    static constexpr uint32_t kMaxCategories = 10;
    uint8_t uiMode = kNormal;
    float fFadeTime = 0.3f;
    float fVolume = 1.0f;  // carried, not read
    uint32_t auiCategoryCRCs[kMaxCategories] = {};
    uint32_t uiCategoryCount = 0;
};

// A mix-snapshot slot (volume modifier applied for a snapshot); free: all three -1.
struct AudioMixSnapshotMod {
    uint32_t uiModifier;
    uint32_t hSnapshot;
    uint32_t uiBlockIndex;
};

class AudioManager {
public:
    static constexpr uint32_t kStackSize = 10;
    static constexpr uint32_t kMixSnapshotSlots = 30;
    static constexpr uint32_t kMusicLayers = 4;
    // A status handle that names nothing, as the add operations answer when a stack is full.
    static constexpr uint32_t kNoStatus = 0xFFFFFFFFu;

    // Push a status with a priority (higher wins, ties to the later entry): its handle, or
    // kNoStatus when the stack already holds 10. The new top is applied when it changed.
    static uint32_t AddMusicStatus(const AudioManagerMusicStatusData& status, uint32_t priority);
    static uint32_t AddAmbianceStatus(AudioManagerMusicStatusData status, uint32_t priority);
    static uint32_t AddSoundStatus(AudioManagerSoundStatusData status, uint32_t priority);
    // Remove by handle; an unknown handle changes nothing. The new top (a default record when
    // none is left) is applied when it changed.
    static void RemoveMusicStatus(uint32_t handle);
    static void RemoveAmbianceStatus(uint32_t handle);
    static void RemoveSoundStatus(uint32_t handle);
    // The mode of the top sound status; normal (1) when none.
    static uint32_t GetSoundStatus();

    // The apply operations (old top record, new top record).
    static void SetMusicStatus(const AudioManagerMusicStatusData& oldStatus, const AudioManagerMusicStatusData& newStatus);
    static void SetAmbianceStatus(const AudioManagerMusicStatusData& oldStatus,
                                  const AudioManagerMusicStatusData& newStatus);
    static void SetSoundStatus(const AudioManagerSoundStatusData& oldStatus, const AudioManagerSoundStatusData& newStatus);
    static void StartMusic(uint32_t musicCRC, float fadeOut, float fadeIn, GameObjHandle owner);

    // The payload of engine message 124 (a cue started; its audio handle is the third word):
    // while all sound effects are paused the cue is paused at once. A null payload is ignored.
    static void HandleCueStart(const void* cueStart);
    // Drops the music statuses of priority 5 (the pause-music action's) and forgets its handle.
    static void ResetMusic();
    // ResetMusic when asked, then frees every mix-snapshot slot. The second flag is unused.
    static void Reset(bool resetMusic, bool unused);
    static void ClearMusicLayer();

    static PriorityHelper<AudioManagerMusicStatusData, kStackSize> smMusicPriorityData;
    static PriorityHelper<AudioManagerMusicStatusData, kStackSize> smAmbiancePriorityData;
    static PriorityHelper<AudioManagerSoundStatusData, kStackSize> smSoundPriorityData;
    static GameObjHandle mshAudioManager;
    static uint32_t smuiCurrentMusic;
    static uint32_t smhCurrentMusic;
    static uint32_t smuiCurrentLayer;
    static uint32_t smuiLayerIndexCount[kMusicLayers];
    static AudioMixSnapshotMod smMixSnapshotMod[kMixSnapshotSlots];
    static uint32_t smuiTriggeredPauseMusicStatusHandle;
    // The player's volume settings, 0 to 1.
    static float smfUserMusicVolume;
    static float smfUserSFXVolume;
    static float smfUserVOVolume;
};

// The voice-over manager's reset (the manager itself comes with the game's dialogue).
class VOManager {
public:
    static void Reset();
};

class AudioManagerVK3380 : public AudioManager {
public:
    // AudioManager::Reset(resetMusic, unused), then the voice-over reset when resetVO.
    static void Reset(bool resetMusic, bool unused, bool resetVO);
};
