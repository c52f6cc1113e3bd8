/*
 * Drives a physics crate through the messages sent to it. Init gives the body its mass, offers it
 * to the target manager and, for a path block, queues a registration that repeats until nav meshes
 * exist. After that HandleMessage turns each grab, move, push or throw into changes of the
 * object's own gravity, velocity, position and contacts. Gravity and contacts are separate
 * switches: releasing the grab or throwing brings gravity back, while contacts return with the
 * drop or the flag removal message.
 */
#include "GameAssets/GameLogic/BaseHero/PC/DemoThrowable.h"

#include <cmath>
#include <cstring>

#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "Engine/GameLogic/GLAPIPhysic.h"
#include "Engine/GameLogic/PSPhysicParams.h"
#include "GameAssets/GameLogic/BaseHero/Helper/WebActionMath.h"
#include "GameAssets/GameLogic/Common/Pathfinding/PathfindingConflictManager.h"
#include "GameAssets/GameLogic/Common/Pathfinding/PathfindingManager.h"
#include "GameAssets/GameLogic/Main/Camera/CameraTypes.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"
#include "Platform/Os/Log.h"

DemoThrowable::DemoThrowable(void* paramData) : BaseLogic(1, paramData) {
    const camparams::Reader r(paramData);
    mfMass = r.F32(12, 20.0f);
    // A mass that is negative or not finite becomes 0, which Init takes as "leave the body's mass
    // alone": a block value of -5 ends in no SetMass call.
    if (!std::isfinite(mfMass) || mfMass < 0.0f) mfMass = 0.0f;
    mbPathBlock = r.U32(16, 0) != 0;
}

void DemoThrowable::Init() {
    BaseLogic::Init();
    if (gpAPIPhysic != nullptr && mfMass > 0.0f) gpAPIPhysic->SetMass(kGameObjHandle_Self, nullptr, mfMass);
    // The web grab finds it among the interactive objects of the target manager.
    if (gpAPIGameObj != nullptr) mTargeting.RegisterTarget(gpAPIGameObj->GetGameObj(kGameObjHandle_Self, nullptr), kGrabTargetType, 3);
    if (mbPathBlock) CallPostUpdate<&DemoThrowable::RegisterPathBlock>(kEngineState_PostLogic);
}

// Each request gives one call, so the method queues itself again while it has to wait and stops
// once the object is registered. The time step is unused.
void DemoThrowable::RegisterPathBlock(float) {
    // The level's nav meshes come by posted message after the objects start: an object found on
    // no mesh would be unregistered at once, so it waits for them.
    if (PathfindingManager::smuiNavMeshesCount == 0 || gpAPIGameObj == nullptr) {
        CallPostUpdate<&DemoThrowable::RegisterPathBlock>(kEngineState_PostLogic);
        return;
    }
    PathfindingConflictRegisteredObject record;
    record.hObject = gpAPIGameObj->GetGameObj(kGameObjHandle_Self, nullptr);
    PathfindingConflictManager::RegisterObject(record);
}

// The whole parameter set is read first and written back, so only the gravity vector changes.
// Turning it on sets 9.81 downward whatever the body had before.
void DemoThrowable::SetGravityOn(bool on) {
    if (gpAPIPhysic == nullptr) return;
    PSPhysicParams params;
    gpAPIPhysic->GetPhysicParams(kGameObjHandle_Self, nullptr, params);
    params.vGravity = BUVector3(0.0f, on ? -9.81f : 0.0f, 0.0f);
    gpAPIPhysic->SetPhysicParams(kGameObjHandle_Self, nullptr, params);
}

void DemoThrowable::SetHeroContactsOff(bool off) {
    // A grab is often followed by further contact messages; the flag turns repeats into a single
    // add or remove. It changes only after the physics call, so it tells what was really applied.
    if (gpAPIPhysic == nullptr || mbContactsOff == off) return;
    // The held crate sits in the hero's body: other objects meet it without a response (the
    // ground still holds it, rays still find it).
    if (off) {
        gpAPIPhysic->ColPrimNoCRFlagsObjAdd(kGameObjHandle_Self, nullptr, 0, 0xFFFFFFFFu);
    } else {
        gpAPIPhysic->ColPrimNoCRFlagsObjRemove(kGameObjHandle_Self, nullptr, 0, 0xFFFFFFFFu);
    }
    mbContactsOff = off;
}

int32_t DemoThrowable::HandleMessage(uint32_t message, void* data) {
    // Without the logic interface the size is unknown and counts as the largest value, so the
    // length tests below do not refuse the message.
    const uint32_t size = gpAPILogic != nullptr ? gpAPILogic->GetMessageSize() : 0xFFFFFFFFu;
    switch (message) {
        case kMsg_IsDead:
            if (data != nullptr) *static_cast<uint8_t*>(data) = 0;
            return 1;
        case kMsg_WebGrabbed: {
            if (data == nullptr) return 0;
            uint8_t on = 0;
            std::memcpy(&on, data, 1);
            SetGravityOn(on == 0);
            if (on != 0) SetHeroContactsOff(true);
            if (on != 0 && gpAPIPhysic != nullptr) {
                // With gravity off, any speed left from before the grab would carry the crate away
                // from the hero.
                gpAPIPhysic->SetLinearVelocity(kGameObjHandle_Self, nullptr, BUVector3(0.0f, 0.0f, 0.0f));
                gpAPIPhysic->SetAngularVelocity(kGameObjHandle_Self, nullptr, BUVector3(0.0f, 0.0f, 0.0f));
            }
            return 1;
        }
        case kMsg_KickObjectIn:
        case kMsg_AddNoCollisionFlags:
            SetHeroContactsOff(true);
            return 1;
        case kMsg_RemoveNoCollisionFlags:
        case kMsg_WebGrabDrop:
            SetHeroContactsOff(false);
            return 1;
        case kMsg_SetHeldObjectPos: {
            if (data == nullptr || size < 12 || gpAPIGameObj == nullptr) return 0;
            float p[3];
            std::memcpy(p, data, sizeof p);
            const BUVector3 pos(p[0], p[1], p[2]);
            gpAPIGameObj->SetPos(kGameObjHandle_Self, nullptr, nullptr, nullptr, &pos);
            // Cleared after each placement, or the body would move on by its old speed until the
            // next position arrives.
            if (gpAPIPhysic != nullptr) gpAPIPhysic->SetLinearVelocity(kGameObjHandle_Self, nullptr, BUVector3(0.0f, 0.0f, 0.0f));
            return 1;
        }
        case kMsg_PushHeldObject: {
            if (data == nullptr || size < 12 || gpAPIPhysic == nullptr) return 0;
            float v[3];
            std::memcpy(v, data, sizeof v);
            // Replaces the crate's velocity; pushes do not add up.
            gpAPIPhysic->SetLinearVelocity(kGameObjHandle_Self, nullptr, BUVector3(v[0], v[1], v[2]));
            return 1;
        }
        case kMsg_ThrowObject: {
            webactions::ThrowRecord record;
            if (!webactions::ThrowRecord::Read(data, size, record)) {
                VK_LOG("hero", "DemoThrowable: throw record of %u bytes refused", size);
                return 0;
            }
            // The grab switched gravity off, and without this a thrown crate would fly in a
            // straight line. A refused record returns earlier and leaves gravity as it was.
            SetGravityOn(true);
            if (gpAPIPhysic != nullptr) {
                gpAPIPhysic->SetLinearVelocity(kGameObjHandle_Self, nullptr,
                                               BUVector3(record.vVelocity.x, record.vVelocity.y, record.vVelocity.z));
            }
            // Counts accepted throw records, even when there is no physics interface to launch the
            // crate.
            ++muiThrows;
            return 1;
        }
        default:
            return BaseLogic::HandleMessage(message, data);
    }
}

BaseObject* GLInstanciateDemoThrowable(void* paramData, uint32_t* out1, uint32_t* out2) {
    return GLInstanciateClass<DemoThrowable>(paramData, out1, out2, "DemoThrowable");
}
