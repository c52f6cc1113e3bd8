// The demo spawn point stand-in: when its level is activated it copies the template it names
// once (or, when the level manager's notice went only to the level controls, on its first update
// after its level is activated), puts the copy at its own place and facing and activates it. Parameter block: the
// template's name CRC at byte 12 and its object type at byte 16 (258, a 3D object, when absent),
// then the name CRCs of three zones it hands to its copy (kMsg_DemoCombatZones) as a spawn record
// would: the inner and the outer attack zone and the patrol zone (-1 or absent: none). A word
// of 1 at byte 32 also hands the copy a spawn record (kMsg_Spawn) as a spawner would, once the
// controlled hero is inside the outer zone, with him as its target and the outer zone as its
// attack zone, so that the copy senses the hero on its rounds and goes for him (0 or absent:
// none). The word at byte 36 names (object-name CRC, a 3D object) the record's target in the
// hero's place, such as a cart the copy is sent against (-1 or absent: the hero). A word of 1 at
// byte 40 holds the copy back until the first message it relays (0 or absent: at the level's
// activation), so a copy that waits for its start draws nothing from the level's random numbers
// before.
#pragma once

#include <cstdint>

#include "Engine/GameObj/GOGameObjHandle.h"
#include "GameAssets/GameLogic/Common/Base/BaseLogic.h"

class DemoSpawnPoint : public BaseLogic {
public:
    static constexpr uint32_t kOffTemplateCRC = 12;
    static constexpr uint32_t kOffTemplateType = 16;
    static constexpr uint32_t kDefaultType = 258;
    static constexpr uint32_t kOffZoneCRCs = 20;
    static constexpr uint32_t kOffSpawnRecord = 32;
    static constexpr uint32_t kOffSpawnTarget = 36;
    static constexpr uint32_t kOffCopyOnRelay = 40;

    explicit DemoSpawnPoint(void* paramData);
    void Init() override;
    int32_t HandleMessage(uint32_t message, void* data) override;

    // Copies the template (once); the copy, or -1.
    GameObjHandle SpawnCopy();

    void WaitForLevel(float dt);
    // After the copy: the spawn record once the hero is inside the outer zone.
    void WaitForHero(float dt);

    uint32_t muiTemplateCRC = 0xFFFFFFFFu;
    uint32_t muiTemplateType = kDefaultType;
    GameObjHandle mhCopy = kInvalidGameObjHandle;
    bool mbSpawned = false;
    uint32_t mauiZoneCRCs[3] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
    bool mbSpawnRecord = false;
    bool mbCopyOnRelay = false;
    uint32_t muiSpawnTargetCRC = 0xFFFFFFFFu;
    GameObjHandle mahZones[3] = {kInvalidGameObjHandle, kInvalidGameObjHandle, kInvalidGameObjHandle};

private:
    void SendSpawnRecord();
};
