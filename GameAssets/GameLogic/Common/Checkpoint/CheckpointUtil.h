// The level's checkpoint tree (given by the level control), the current permanent checkpoint,
// a temporary one and its backup: which reached checkpoint counts (checkpoints only advance),
// saving progress when one does, and rolling a temporary checkpoint back. Main thread.
#pragma once

#include <cstdint>

#include "Engine/GameObj/GOGameObjHandle.h"

// The answer of kMsg_GetCheckpointInfo.
struct CheckpointInfo {
    static constexpr uint8_t kFlag_Reached = 1;
    static constexpr uint8_t kFlag_Temporary = 2;
    static constexpr uint8_t kFlag_NoRating = 4;
    static constexpr uint8_t kFlag_Kind2 = 8;
    uint32_t uiIndex = 0xFFFFFFFFu;
    uint8_t uiFlags = 0;
};

// One node of the checkpoint tree, owned by the level control that passes the array.
struct CheckpointRef {
    struct CheckpointLayer {
        CheckpointRef* pItems = nullptr;
        uint32_t uiCount = 0;
        uint32_t uiUnused = 0;
    };
    GameObjHandle hCheckpoint = kInvalidGameObjHandle;
    uint32_t uiSection = 0xFFFFFFFFu;
    uint32_t uiIndex = 0xFFFFFFFFu;
    uint32_t uiUnused = 0;
    CheckpointLayer* pSubLayers = nullptr;
    uint32_t uiSubLayerCount = 0;
    CheckpointLayer* pLayer = nullptr;
};

class CheckpointUtil {
public:
    static CheckpointRef::CheckpointLayer smMainLayer;
    static CheckpointRef* smpCurrentPermanentCheckpoint;
    static CheckpointRef* smpCurrentTempCheckpoint;
    static CheckpointRef* smpBackupCheckpoint;
    static GameObjHandle smhCheckpointHandler;
    static GameObjHandle smhHud;
    static bool smbHUDEnabled;
    static bool smbHudShown;  // HUD element 4 as last recorded

    // The root layer takes the array; items without a layer get the root layer.
    static void SetCheckpointData(CheckpointRef* items, uint32_t count);
    static void ResetCheckpointData();
    // Depth first: each item, then its sub-layers in order; null when absent.
    static CheckpointRef* GetCheckpointByTag(uint32_t tag);
    static bool CheckpointReached(uint32_t tag);
    // True when the checkpoint counts (it becomes current and progress is saved).
    static bool CheckpointReached(CheckpointRef* ref);
    static void HandleSave(CheckpointRef* ref);
    static bool CheckCheckpointPriority(CheckpointRef* ref);
    static CheckpointRef* GetCurrentCheckpoint();
    static uint32_t GetCurrentCheckpointIndex();
    static void EraseTempCheckpoint();
    static void RollBackFakeCheckpoint();
    static void PostCheckpointReached(CheckpointRef* ref);
    static void SetCheckpointHandler(GameObjHandle h) { smhCheckpointHandler = h; }
    static void EnableHud(bool enabled);
    // The level goes on from a saved checkpoint (a continued game): the checkpoint of that
    // index becomes current as if it had been reached (nothing is saved), and hero 0's respawn
    // transform takes its. False when the level has no such checkpoint.
    static bool ContinueAt(uint32_t index);
    static void Reset();

    // The checkpoint object's answer (index -1 when it is none).
    static CheckpointInfo GetInfo(const CheckpointRef* ref);
    // The object's name for log lines: the name given with SetLogName, else the engine's, else
    // the handle.
    static const char* NameOf(GameObjHandle h);
    // Names an object for the log lines (objects keep only their name's CRC); a later name of
    // the same object replaces the first. At most kLogNames objects, the oldest forgotten first.
    static constexpr uint32_t kLogNames = 16;
    static void SetLogName(GameObjHandle h, const char* name);
    // Hero 0's respawn transform takes the object's (its axes and position).
    static void SetRespawnTransformFrom(GameObjHandle h);

private:
    static CheckpointRef* FindIn(CheckpointRef::CheckpointLayer& layer, uint32_t tag);
};
