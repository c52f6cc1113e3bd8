// The game's two universes: which universe a package belongs to, the universe the player
// controls (its hero's input-mask entry, the 2D listener, the auto-deactivation reference),
// the pause of one universe while the other plays, and the reset on a level reload. A plain
// object of group 72, created inactive; its operations are static. Main thread.
#pragma once

#include <cstdint>

#include "API/BaseObject.h"
#include "Engine/GameObj/GOGameObjHandle.h"

class UniverseManager : public BaseObject {
public:
    static constexpr uint32_t kNoUniverse = 2;
    static constexpr uint32_t kGroupId = 72;

    explicit UniverseManager(void* paramData);
    ~UniverseManager() override;
    void Init() override;
    int32_t HandleMessage(uint32_t message, void* data) override;

    // The universe of a package index: 10 is universe 0's root, 11 universe 1's; any other
    // package takes the first answer other than 2 among its dependencies, in their listed
    // order; 2 when none has one, the package has none or its information cannot be read.
    // A chain of dependencies deeper than 32 (a cycle in damaged data) counts as none.
    static uint32_t FindUniverse(uint32_t package);
    static void SetControlledUniverse(uint32_t universe);
    static void UnpauseUniverse();
    // Pauses every loaded package of a universe (bit 2 of its paused mask; 999 never), the one
    // the player left; UnpauseUniverse lifts it.
    static void PauseUniverse(uint32_t universe);
    static void HandleReloadLevel();
    // The gameplay input bits of a universe's hero (0 for none).
    static uint32_t HeroInputMask(uint32_t universe);
    // The player's input-mask entry: the universe's hero bits with 0x41 at priority 1, taken
    // only while none is held (a universe without a hero takes none); and its removal.
    static void AddPlayerInputMask(uint32_t universe);
    static void RemovePlayerInputMask();

    static GameObjHandle smhManagerHandle;
    static uint32_t smuiControlledUniverse;
    static uint32_t smuiPlayerInputMaskHandle;
    static uint32_t smuiPausedUniverse;
};
