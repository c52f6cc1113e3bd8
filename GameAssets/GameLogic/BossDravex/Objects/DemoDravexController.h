// The demo yard's boss controller: on its zone's action it activates the boss (kMsg_Activate with
// its own handle), so that the boss reports to it; it logs each report the boss sends it on the
// boss channel ("DravexCtrl recv <name> <payload>"). It stands in for the fights' controllers.
// Its block names the boss at byte 12 (a name CRC; "Dravex" when absent). It keeps four goo spots
// (objects GooA to GooD): asked for one, it gives the first free spot more than 5 m from the
// hero and holds it until the goo is recalled. It answers the boss's spot queries with the
// objects of fixed names: the stomp spot StompSpot, the zip point ZipPost, the grab spots GrabSpotA
// (nearest grab position) and GrabSpotB (thrown landing spot) and the throw spot ThrowSpot (-1
// when the level has none). Main thread.
#pragma once

#include <cstdint>

#include "GameAssets/GameLogic/BossDravex/Objects/SchmuSpotDesc.h"
#include "GameAssets/GameLogic/Common/Base/BaseLogic.h"

class DemoDravexController : public BaseLogic {
public:
    static constexpr uint32_t kOffBossCRC = 12;

    explicit DemoDravexController(void* paramData);

    void Init() override;
    int32_t HandleMessage(uint32_t message, void* data) override;
    int32_t HandleAction(DoActionData* data) override;

    // True for the messages the boss sends its controller.
    static bool IsBossReport(uint32_t message);
    // The name of the object answering a spot query; null for other messages.
    static const char* SpotName(uint32_t message);

    static constexpr uint32_t kSpotCount = 4;
    static constexpr float kMinSpotDistSq = 25.0f;
    // The free spot for the next goo (-1 none), held from now on.
    GameObjHandle TakeSpot();
    void RecallGoo(float time);

    uint32_t muiBossCRC = 0;
    GameObjHandle mhSelf = kInvalidGameObjHandle;
    SchmuSpotDesc maSpots[kSpotCount];
    GameObjHandle maGoo[kSpotCount] = {kInvalidGameObjHandle, kInvalidGameObjHandle, kInvalidGameObjHandle, kInvalidGameObjHandle};
    uint32_t muiLastSpot = kSpotCount;
    bool mbSpotsFound = false;
};
