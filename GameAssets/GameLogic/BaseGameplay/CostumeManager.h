// The costume manager: for each of the two universes the geometry of the hero's current costume
// at its current damage level, loaded and unloaded as the costume or the damage changes, the
// costumed objects (group 0x40) told of each change, and on request a costumed object given the
// geometry of its slot. The costume, damaged-costume and damage-level tables are parameter-block
// resources; without any of them the manager removes itself. Its handle and the six geometry
// slots are published for the objects that wear the hero's costume. Log channel costume.
#pragma once

#include <cstdint>

#include "Engine/GameObj/GOGameObjHandle.h"
#include "GameAssets/GameLogic/Common/Base/BaseLogic.h"

class CostumeManager : public BaseLogic {
public:
    // Slot 0 universe 0's main geometry, 1 to 3 universe 1's (1 its main one), 4 and 5 two
    // further ones of universe 0.
    static constexpr uint32_t kLoadedGeoCount = 6;
    static constexpr uint32_t kUniverseCount = 2;
    static constexpr uint32_t kLevelNotComputed = 5;
    static constexpr uint32_t kLevelBeforeCheckpoint = 4;
    // The type that gives a costumed object its universe's main geometry.
    static constexpr uint8_t kType_Main = 7;
    static constexpr uint32_t kCostumeTableCRC = 0xC9009753u, kCostumeTableType = 0xBF327745u;
    static constexpr uint32_t kDamagedTableCRC = 0x5A153F4Eu, kDamagedTableType = 0x5B6F1441u;
    static constexpr uint32_t kLevelTableCRC = 0x9D8C7F1Bu, kLevelTableType = 0xF9A186C9u;

    static inline GameObjHandle smhCostumeManager = kInvalidGameObjHandle;
    static inline uint32_t smhCurrentLoadedGeo[kLoadedGeoCount] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu,
                                                                   0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};

    // An item of the costume tables: its costume and its geometry name CRCs.
    struct CostumeItemArgs {
        uint32_t auiHeader[3];
        uint32_t uiCostume;
        uint32_t auiUniverse1Geo[3];   // slots 1, 2, 3
        uint32_t auiUniverse0Extra[2]; // slots 4, 5
        uint32_t uiUniverse0Geo;       // slot 0
    };
    static_assert(sizeof(CostumeItemArgs) == 40, "a costume item is 40 bytes");

    explicit CostumeManager(void* paramData);
    // Unloads both universes' geometry and withdraws the published handles.
    ~CostumeManager() override;
    void Init() override;
    int32_t HandleMessage(uint32_t message, void* data) override;
    int32_t HandleAction(DoActionData* data) override;

    // Asks the manager to give `object` the geometry of slot `type` (7: its universe's main
    // one); posted inside a constructor or an initialisation or off the single-threaded state.
    static void ApplyCurrentCostume(uint32_t universe, GameObjHandle object, uint8_t type);

    // The item of `costume` at damage `level` (its place in its table), falling back level by
    // level to the undamaged one; null when none (or a table is missing).
    const uint8_t* FindCostume(uint32_t costume, uint32_t level) const;
    void ChangeCostumeImp(uint32_t universe, uint32_t costume);
    void SetDamageLevelImp(uint32_t universe, uint32_t level);
    // The damage levels by the current checkpoint (4 before the first), reloading what changed.
    void RecomputeDamageLevels();
    uint32_t GetDamageLevel(uint32_t universe) const { return universe < kUniverseCount ? mauiDamageLevel[universe] : 0; }

private:
    const uint8_t* Table(uint32_t crc, uint32_t type, uint32_t* size) const;
    const uint8_t* GetDamagedCostumeItem(uint32_t costume, uint32_t level) const;
    uint32_t LevelByCheckpoint(uint32_t universe) const;
    void LoadGeo(uint32_t universe, const uint8_t* item);
    void UnLoadGeo(uint32_t universe);
    void Reload(uint32_t universe, const uint8_t* item);
    void NotifyCostumeChange(uint32_t universe);
    void Apply(uint32_t universe, GameObjHandle object, uint8_t type);

    const uint8_t* mpCostumes;
    uint32_t muiCostumesSize;
    const uint8_t* mpDamaged;
    uint32_t muiDamagedSize;
    const uint8_t* mpLevels;
    uint32_t muiLevelsSize;
    uint32_t mauiDamageLevel[kUniverseCount];
};
