// The game's audio arbiter: three priority stacks of statuses (music, ambiance, sound-effect
// mode) whose top record is applied through the audio facade whenever the top changes; mix
// snapshots (sets of category volume modifiers of the volume manager) applied and removed; the
// music's stream layer; the user volume settings; and the pause of cues that start while sound
// effects are paused. The state is class statics that game code calls directly; the manager
// object placed in the main package takes the messages and trigger actions and publishes its
// handle. The `gameaudio` channel logs each change of a stack's top and each snapshot.
#pragma once

#include <cstdint>

#include "Engine/GameObj/GOGameObjHandle.h"
#include "GameAssets/GameLogic/Common/Base/BaseLogic.h"
#include "GameAssets/GameLogic/Common/Manager/Audio/VOManager.h"
#include "GameAssets/GameLogic/Main/Helper/PriorityHelper.h"

namespace Enums {
// A music or ambiance status's priority on its stack (a larger number wins).
using AudioManager_MusicPriority_e = uint32_t;
}  // namespace Enums
// A sound-effect mode's priority on its stack (a larger number wins).
using AudioManager_SoundPriority_e = uint32_t;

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

class AudioManager : public BaseLogic {
public:
    static constexpr uint32_t kStackSize = 10;
    static constexpr uint32_t kMixSnapshotSlots = 30;
    static constexpr uint32_t kMusicLayers = 4;
    static constexpr uint32_t kPauseMusicPriority = 5;
    static constexpr uint32_t kGroupMask = 0x4000;
    // A status handle that names nothing, as the add operations answer when a stack is full.
    static constexpr uint32_t kNoStatus = 0xFFFFFFFFu;

    // The mix snapshot block (resource type 21): the element list, then the default fade-in and
    // fade-out times; byte offsets from the block's start.
    static constexpr size_t kSnapOffElements = 12;
    static constexpr size_t kSnapOffFadeIn = 16;
    static constexpr size_t kSnapOffFadeOut = 20;
    static constexpr size_t kSnapBlockSize = 24;
    // One element: three leading words, then these fields.
    struct SnapshotElement {
        uint32_t auiHeader[3];
        uint32_t uiCategoryCRC;
        float fValue;
        float fFadeIn;
        float fFadeOut;
        uint32_t uiOverride;
        uint32_t uiFadeType;
        uint32_t uiVolumeType;
    };
    static_assert(sizeof(SnapshotElement) == 40, "a snapshot element is 40 bytes");

    explicit AudioManager(void* paramData);
    ~AudioManager() override;
    void PostInit() override;
    int32_t HandleMessage(uint32_t message, void* data) override;
    int32_t HandleAction(DoActionData* data) override;

    // Push a status with a priority (higher wins, ties to the later slot): its handle, or
    // kNoStatus when the stack already holds 10. The new top is applied when it changed.
    static uint32_t AddMusicStatus(const AudioManagerMusicStatusData& status, Enums::AudioManager_MusicPriority_e priority);
    static uint32_t AddAmbianceStatus(AudioManagerMusicStatusData status, Enums::AudioManager_MusicPriority_e priority);
    static uint32_t AddSoundStatus(AudioManagerSoundStatusData status, AudioManager_SoundPriority_e priority);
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
    // When the top music status plays: the music stops now and the top track starts again from
    // its beginning one frame later (kMsg_RestartTopMusic posted to the manager).
    static void RestartTopMusic();

    // The payload of engine message 124 (a cue started; its audio handle is the third word):
    // while all sound effects are paused the cue is paused at once. A null payload is ignored.
    static void HandleCueStart(const void* cueStart);
    // Drops the music statuses of priority 5 (the pause-music action's) and forgets its handle.
    static void ResetMusic();
    // ResetMusic when asked, then every snapshot modifier removed at once and every slot freed.
    // The second flag is unused.
    static void Reset(bool resetMusic, bool unused);
    static void ClearMusicLayer();
    static void RemoveMusicLayerCount(uint32_t layer);
    static void SetMusicLayerIndex(uint32_t layer);

    // Applies a snapshot block (a resource of type 21): one volume modifier per element, each
    // in a free slot tagged with this application's index. An element the volume manager
    // refuses, or one that finds no free slot, ends the application there.
    static void AddMixSnapshotAction(uint32_t block);
    // Removes the application of `block` found first (fading back over each modifier's
    // fade-out time when `fade`); true when a slot was freed.
    static bool RemoveMixSnapshotAction(uint32_t block, bool fade);
    // Every snapshot modifier removed (with fades when asked) and every slot freed.
    static void ClearMixSnapshots(bool fade);

    static PriorityHelper<AudioManagerMusicStatusData, kStackSize> smMusicPriorityData;
    static PriorityHelper<AudioManagerMusicStatusData, kStackSize> smAmbiancePriorityData;
    static PriorityHelper<AudioManagerSoundStatusData, kStackSize> smSoundPriorityData;
    static GameObjHandle smhMyHandle;
    static uint32_t smuiCurrentMusic;
    static uint32_t smhCurrentMusic;
    static uint32_t smuiCurrentLayer;
    static uint32_t smuiLayerIndexCount[kMusicLayers];
    static AudioMixSnapshotMod smMixSnapshotMod[kMixSnapshotSlots];
    static uint32_t smuiNextBlockIndex;
    static uint32_t smuiTriggeredPauseMusicStatusHandle;
    // The player's volume settings, 0 to 1.
    static float smfUserMusicVolume;
    static float smfUserSFXVolume;
    static float smfUserVOVolume;
};

class AudioManagerVK3380 : public AudioManager {
public:
    explicit AudioManagerVK3380(void* paramData);
    void PostInit() override;
    int32_t HandleMessage(uint32_t message, void* data) override;
    // AudioManager::Reset(resetMusic, unused), then the voice-over reset when resetVO.
    static void Reset(bool resetMusic, bool unused, bool resetVO);
};
