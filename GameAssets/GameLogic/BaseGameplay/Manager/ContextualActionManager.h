// The contextual action button's arbiter: five action types (0 to 4, the lowest owned wins),
// each owned by at most one object; it shows the winning type's prompt and, when the hero
// presses the button, tells the winning owner to act. No states; statics read directly. Main
// thread. Log channel `ctx`: `F<frame> prompt type <t>` and `F<frame> prompt none` as the
// prompt shown changes (the owners write what they do).
//
// The prompt's slot names the owner of the type shown (the owner is what the HUD slot is
// removed by), and the object last shown is kept, so the prompt goes when the last owner
// gives its type up whichever object asked for the refresh.
#pragma once

#include <cstdint>

#include "Engine/GameObj/GOGameObjHandle.h"
#include "GameAssets/GameLogic/Common/Base/BaseLogic.h"

namespace Enums {
enum ContextualActionType_e : uint32_t {
    kContextualAction_Key = 0,
    kContextualAction_Switch = 2,
    kContextualAction_PickDrop = 3,
    kContextualAction_Button = 4,
    kContextualAction_Count = 5,
    kContextualAction_None = 255,
};
}  // namespace Enums

class ContextualActionManager : public BaseLogic {
public:
    static constexpr uint32_t kTypeCount = 5;
    static constexpr uint32_t kPromptPriority = 3;
    static constexpr uint32_t kTextKey = 0x1B5DEEA3u;     // types 0
    static constexpr uint32_t kTextDoor = 0x20C47A7Cu;    // and 1
    static constexpr uint32_t kTextAction = 0x5FB8AAFDu;  // types 2 to 4
    static constexpr uint32_t kButtonObject = 0xBEA53F4Au;

    explicit ContextualActionManager(void* paramData);
    ~ContextualActionManager() override;
    int32_t HandleMessage(uint32_t message, void* data) override;

    // Called by the owning object from its own logic (the owner is the calling logic's object).
    // Register: the caller owns the type when it has no owner. Unregister: refused while the
    // type plays unless forced; only the owner gives it up. Done: the owner's action ended.
    // False when refused (a type above 4 included).
    static bool RegisterAction(uint32_t type);
    static bool UnregisterAction(uint32_t type, bool force);
    static bool ActionDone(uint32_t type);
    // The same for an explicit owner (tests and callers outside a logic pass).
    static bool RegisterAction(uint32_t type, GameObjHandle owner);
    static bool UnregisterAction(uint32_t type, bool force, GameObjHandle owner);
    static bool ActionDone(uint32_t type, GameObjHandle owner);
    // The button was pressed: the lowest owned type's owner gets kMsg_DoContextualAction unless
    // it already plays. True when any type is owned.
    static bool TryDoAction();
    // The lowest owned type, 255 when none.
    static uint32_t GetHighestPriorityAction();
    static GameObjHandle GetOwner(uint32_t type) { return type < kTypeCount ? smhObj[type] : kInvalidGameObjHandle; }
    static bool IsPlaying(uint32_t type) { return type < kTypeCount && smbActionIsPlaying[type] != 0; }
    // kMsg_RespawnReset: every prompt removed, every owner and playing flag cleared.
    static void ResetAll();
    // The statics as at program start (tests).
    static void ResetStatics();

    static GameObjHandle smhObj[kTypeCount];
    static uint8_t smbActionIsPlaying[kTypeCount];

private:
    static void Refresh();
    static void TellButton(uint32_t message);
    static GameObjHandle smhShown;
    static uint32_t smuiShownType;
};
