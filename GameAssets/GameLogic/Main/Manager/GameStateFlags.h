// The game's global flag sets (busy, pause, disable-render, pause transition) and the input-mask
// stack. Any part of the game raises an entry of a numbered kind while it needs the game busy
// or paused and removes it by handle when done; a set reports the moments a kind (or the
// whole set) goes from no entry to one and back. The sets write one `game` log line per such
// change themselves, so the lines appear with or without a game state manager. Main thread.
#pragma once

#include <cstdint>

#include "Engine/GameObj/GOGameObjHandle.h"
#include "GameAssets/GameLogic/Main/Helper/PriorityHelper.h"

// Busy kinds (bit numbers of a busy entry's mask).
enum BusyFlag_e : uint32_t {
    kBusyFlag_Loading = 0,
    kBusyFlag_Movie = 1,
    kBusyFlag_Cinematic = 2,
    kBusyFlag_CinematicVoice = 3,
    kBusyFlag_Window = 4,
    kBusyFlag_Credits = 8,
    kBusyFlag_HeroDeath = 9,
    kBusyFlag_Collectibles = 10,
    kBusyFlag_LegalScreen = 11,
    kBusyFlag_SaveGame = 12,
    kBusyFlag_Respawn = 13,
    kBusyFlag_BlockingWindow = 14,
    kBusyFlag_TransitionScreen = 17,
    kBusyFlag_HomeMenuNotice = 18,
    kBusyFlag_Count = 19,
};

// Pause kinds. Any entry pauses the game.
enum PauseFlag_e : uint32_t {
    kPauseFlag_Overlay = 0,
    kPauseFlag_Loading = 1,
    kPauseFlag_Menu = 2,
    kPauseFlag_Movie = 3,
    kPauseFlag_Window = 4,
    kPauseFlag_Credits = 7,
    kPauseFlag_Count = 8,
};

// A reference-counted set of flag entries {handle, mask}. Handles start at 0xF00000 and are
// never reused; 0 is refused-full and names nothing.
class FlagHelper {
public:
    enum FlagHelperCountType { kCount_AnyBit = 0, kCount_AllBits = 1 };
    static constexpr uint32_t kMaxEntries = 31;
    static constexpr uint32_t kFirstHandle = 0xF00000u;

    // `name` starts the set's log lines ("busy", "pause", ...).
    explicit FlagHelper(const char* name);
    virtual ~FlagHelper();

    // AddFlagMask(1 << kind); a kind of 32 or more gives mask 0.
    uint32_t AddFlag(uint32_t kind);
    // Adds an entry; its handle, or 0 (nothing added) when 31 entries are held. Notifies each
    // bit of a multi-bit mask that now has its first entry, then the mask itself when this is
    // the only entry holding all of it.
    uint32_t AddFlagMask(uint32_t mask);
    // Removes the entry with that handle (the last entry takes its place); an unknown handle
    // does nothing. Notifies what lost its last entry, as AddFlagMask does.
    void RemoveFlag(uint32_t handle);
    uint32_t GetFlagCount(uint32_t kind) const;
    uint32_t GetFlagMaskCount(uint32_t mask, FlagHelperCountType type) const;
    // True when an entry with a nonzero mask is held.
    bool IsAnySet() const;
    uint32_t GetCount() const { return muiCount; }

    // Told when a flag (a kind's bit, or a whole mask) gets its first entry or loses its last.
    virtual void FlagStateChange(uint32_t flagOrMask, bool on);

protected:
    struct Entry {
        uint32_t uiHandle;
        uint32_t uiMask;
    };
    // The notifications of an entry of `mask` added (on) or removed.
    void Notify(uint32_t mask, uint32_t handle, bool on);
    void Report(uint32_t flag, bool on, uint32_t handle) const;

    const char* mszName;
    Entry mEntries[32];
    uint32_t muiCount;
    uint32_t muiNextHandle;
};

// The busy set: each change is sent to the game state manager as kMsg_SetBusySpecificFlag
// {flag, on}, then kMsg_SetGameBusy {on} (the state of the flag that changed).
class BusyFlag : public FlagHelper {
public:
    BusyFlag() : FlagHelper("busy") {}
    void FlagStateChange(uint32_t flagOrMask, bool on) override;
    GameObjHandle hTarget = kInvalidGameObjHandle;
};

// The pause set: each change is sent as kMsg_SetPauseSpecificFlag; the whole set going on or
// off is posted once as kMsg_SetPause {on} on posted queue 2.
class PauseFlag : public FlagHelper {
public:
    PauseFlag() : FlagHelper("pause") {}
    void FlagStateChange(uint32_t flagOrMask, bool on) override;
    GameObjHandle hTarget = kInvalidGameObjHandle;

private:
    bool mbWholeOn = false;
};

// The disable-render set (kind 0): the whole set going on or off is posted once as
// kMsg_DisableRender {on} on the automatic queue.
class DisableRenderFlag : public FlagHelper {
public:
    DisableRenderFlag() : FlagHelper("disable-render") {}
    void FlagStateChange(uint32_t flagOrMask, bool on) override;
    GameObjHandle hTarget = kInvalidGameObjHandle;

private:
    bool mbWholeOn = false;
};

// The HUD's pause-transition set: while it holds an entry, HUDManager::smbPauseTransition is
// set (IsInTransition). Sends nothing.
class PauseTransitionFlag : public FlagHelper {
public:
    PauseTransitionFlag() : FlagHelper("pause transition") {}
    void FlagStateChange(uint32_t flagOrMask, bool on) override;
    bool IsInTransition() const;
};

// The input-mask stack: ten masks with priorities; the top entry's mask replaces the engine's
// input mask whenever the top changes (nothing applied when the stack is empty: mask 0).
class InputMask : public PriorityHelper<uint32_t, 10> {
public:
    // The new entry's handle (from 100,000 for the first stack), or kPriorityHelperFull when
    // ten are held (the applied mask is re-evaluated either way).
    uint32_t AddMask(uint32_t mask, uint32_t priority);
    void RemoveMask(uint32_t handle);
    // Applies the mask of the entry `newTop` when it differs from `oldTop`.
    void SetInputMask(uint32_t oldTop, uint32_t newTop);

    GameObjHandle hTarget = kInvalidGameObjHandle;
};
