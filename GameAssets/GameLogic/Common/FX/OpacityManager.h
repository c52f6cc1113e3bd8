// Opacity fades of 3D objects for any game code: linearly toward a target over a time, or
// following the local Y of one of the object's bones; optionally the object's shadow value is
// scaled with the opacity and restored when the entry goes. At most 50 objects at once.
// Requests act at once when the engine allows it (main thread, single-threaded state, nothing
// constructing or initialising), else they are posted to the manager (name CRC 0xA1C8493B),
// which runs the fades from a message it posts to itself each frame.
// Log (`fx`): "F<frame> opacity <object> -> <target> (<s> s)", "opacity <object> done".
#pragma once

#include <cstdint>

#include "Engine/GameObj/GOGameObjHandle.h"
#include "GameAssets/GameLogic/Common/Base/BaseLogic.h"

class OpacityManager : public BaseLogic {
public:
    static constexpr uint32_t kNameCRC = 0xA1C8493Bu;
    static constexpr uint32_t kMaxObjects = 50;
    static constexpr uint8_t kNoBone = 255;
    static constexpr uint32_t k3dObjType = 258;
    static constexpr uint32_t kAction_Fade = 0x7D1BD363u;      // {target, time, shadow, delta type 0, object CRC}
    static constexpr uint32_t kAction_Animated = 0xF2AF377Du;  // {bone CRC, object CRC}
    static constexpr uint32_t kAction_Remove = 0xADB124C5u;    // {object CRC}
    enum State_e : uint32_t { kState_Idle = 0, kState_Active = 1 };

    // A table entry and the payload of kMsg_RegisterOpacity alike.
    struct RegisteredObj {
        GameObjHandle hObject;
        float fTarget;  // FLT_MAX: animated opacity
        float fTime;    // fade time; for animated opacity the time left (FLT_MAX: unlimited)
        float fSpeed;
        float fShadowValue;
        uint8_t ucBone;  // kNoBone: linear fade
        uint8_t ucDeltaType0;
        uint8_t ucShadow;
        uint8_t ucPad;
    };
    struct Table {
        uint32_t uiCount;
        RegisteredObj aObjects[kMaxObjects];
    };

    explicit OpacityManager(void* paramData);
    ~OpacityManager() override;
    void Init() override;
    int32_t HandleMessage(uint32_t message, void* data) override;
    int32_t HandleAction(DoActionData* data) override;

    // A linear fade. False (one fx line) for handle -1, an object that is not a 3D object, a
    // negative or non-finite target or time, or a full table.
    static bool ChangeObjectOpacity(GameObjHandle object, float target, float time, bool shadow, bool deltaType0);
    // Opacity from the local Y of a bone for `time` seconds (FLT_MAX: unlimited). False for bone
    // 255, a non-3D object, a negative or non-finite time or a full table.
    static bool ChangeObjectOpacity(GameObjHandle object, uint8_t bone, float time, bool shadow, bool deltaType0);
    static void RemoveObject(GameObjHandle object);

    // Puts the request into the table (replacing the object's entry); a time-0 fade is applied
    // and gone at once. False when the table is full.
    static bool RegisterObject(const RegisteredObj& request);
    static void UnregisterObject(GameObjHandle object);
    // One frame of every entry: killed objects go, the others fade or follow their bone.
    static void PostUpdateLogic();

    // The entry of an object (null when none).
    static const RegisteredObj* Find(GameObjHandle object);
    // Empties the table.
    static void Reset();

    static Table smObjects;
    static GameObjHandle smhMyHandle;

private:
    void UpdateActive(float dt);
    // One step of entry `index`; true when it finished (and was removed, with its fx line).
    static bool UpdateOpacity(uint32_t index);
    // One step of a linear fade / of a bone-driven entry; true when it is finished.
    static bool UpdateOpacityByInterpolation(RegisteredObj& entry);
    static bool UpdateOpacityByAnimation(RegisteredObj& entry);
};
