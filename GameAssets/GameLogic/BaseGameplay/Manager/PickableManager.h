// Keeps a table of up to 320 pickable objects and, while any is registered, tests each one every
// update against the controlled hero's pick-up bone: an object within reach (strictly) and in
// line of sight is told it was picked up and leaves the table. Also switches the golden halo of
// every registered object on or off. Writes "[pickable]" lines. Main thread (registrations from
// other threads are posted).
#pragma once

#include <cstdint>

#include "Engine/GameObj/GOGameObjHandle.h"
#include "GameAssets/GameLogic/Common/Base/BaseLogic.h"
#include "GameAssets/GameLogic/Main/Math/BXVector3.h"

struct PickableObjectData {
    BXVector3 vPos;
    GameObjHandle hObject = kInvalidGameObjHandle;
    uint32_t uiKind = 0;
};

// kMsg_RegisterObject's payload.
struct RegisterPickableMsg {
    GameObjHandle hObject = kInvalidGameObjHandle;
    uint32_t uiKind = 0;
};
static_assert(sizeof(RegisterPickableMsg) == 8, "the registration is 8 bytes");

class PickableManager : public BaseLogic {
public:
    static constexpr uint32_t kCapacity = 320;
    static constexpr uint32_t kState_Active = 0;
    static constexpr uint32_t kNoState = 0xFFFF;
    static constexpr uint32_t kKind_Moves = 0x1;
    static constexpr uint32_t kKind_ShortReach = 0x2;
    static constexpr uint32_t kKind_Distance = 0x4;
    static constexpr uint32_t kHeroFlag_ShortReach = 0x20;
    // PickableManagerArgs: fPickUpDist, fPickUpParam (the pick-up message's payload), a word not
    // read, bHalos (nonzero: ActivateHalos shows the halos).
    static constexpr uint32_t kOffPickUpDist = 12;
    static constexpr uint32_t kOffPickUpParam = 16;
    static constexpr uint32_t kOffHalos = 24;
    static constexpr uint32_t kManagerCRC = 0xE691EA88u;
    static constexpr uint32_t kRayCollision = 0x2000001u;
    static constexpr float kRayRaise = 0.3f;

    explicit PickableManager(void* paramData);
    ~PickableManager() override;
    void Init() override;
    int32_t HandleMessage(uint32_t message, void* data) override;

    static void RegisterPickableObject(GameObjHandle object, uint32_t kind);
    static void RemovePickableObject(GameObjHandle object);

    // One pick-up test of every registered object (the update of the active state).
    void UpdateActive(float dt);
    uint32_t Count() const { return muiCount; }
    const PickableObjectData& Entry(uint32_t i) const { return maEntries[i]; }

    static GameObjHandle smhMyID;
    // The squared pick-up distance of the first manager that updates (kept for the whole run),
    // and the short reach's.
    static float skfSquaredPickUpDist[2];
    static bool smbSquaredDistSet;

private:
    void RegisterObject(const RegisterPickableMsg& r);
    void UnregisterObject(GameObjHandle object);
    void RemoveInWorld(uint32_t package);
    void Clear(PickableObjectData& e);
    void Sleep();
    void Wake();
    void ActivateHalos() { SetHalos(true); }
    void DeactivateHalos() { SetHalos(false); }
    void SetHalos(bool on);
    bool IsBlocked(const BXVector3& from, const BXVector3& to) const;

    PickableObjectData maEntries[kCapacity];
    uint32_t muiCount;
};
