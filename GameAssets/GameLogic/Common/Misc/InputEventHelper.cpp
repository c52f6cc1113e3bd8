// Menu input events.
#include "GameAssets/GameLogic/Common/Misc/InputEventHelper.h"

#include "Engine/GameLogic/GLAPIEngine.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPIInput.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"

// Polls a fixed set of menu inputs once per update and sends each press or repeat to the
// registered objects. Register and Unregister run in the calling object and only send a message
// with its handle; HandleMessage then fills or clears a slot in mahListeners. The first
// registration activates the helper and selects state 0, and the last one to leave switches that
// state off. In between, UpdateActive drops killed listeners, runs the timer of each input and
// calls Deliver, which shares muiPassOnMask with it to remember who has consumed an event.
const uint32_t InputEventHelper::suiInputsToListen[kInputCount] = {9, 10, 7, 8, 12, 13, 21, 20, 19, 18, 74, 75, 76, 22};
const uint32_t InputEventHelper::suiRepeatableInputs[2] = {7, 8};

namespace {

constexpr uint16_t kNoStateInputEvents = 0xFFFF;

void InputEventSendToHelper(uint32_t message) {
    if (gpAPIGameObj == nullptr || gpAPILogic == nullptr) return;
    // The helper is looked up by name on each call; when none is placed, the request is dropped.
    const GameObjHandle helper = gpAPIGameObj->FindGameObjFromCRC(257, InputEventHelper::kObjectCRC);
    if (helper == kInvalidGameObjHandle) return;
    GameObjHandle self = gpAPIGameObj->GetGameObj(kGameObjHandle_Self, nullptr);
    gpAPILogic->SendMessage(helper, nullptr, message, &self);
}

}  // namespace

InputEventHelper::InputEventHelper(void* paramData) : BaseLogic(1, paramData), muiPassOnMask(0) {
    SetStateFn(0, UpdateFn(&InputEventHelper::UpdateActive), nullptr, nullptr);
    for (GameObjHandle& h : mahListeners) h = kInvalidGameObjHandle;
    for (InputRecord& r : maInputs) r = {0, 0.0f, 0};
}

void InputEventHelper::Init() {
    BaseLogic::Init();
    // The slots are emptied again here, so a registration made before Init does not survive it.
    for (GameObjHandle& h : mahListeners) h = kInvalidGameObjHandle;
    for (uint32_t i = 0; i < kInputCount; ++i) {
        const uint32_t input = suiInputsToListen[i];
        const bool repeatable = input == suiRepeatableInputs[0] || input == suiRepeatableInputs[1];
        maInputs[i] = {input, 0.0f, uint8_t(repeatable ? 1 : 0)};
    }
    if (gpAPIGameObj != nullptr) gpAPIGameObj->SetPackagePausableMask(kGameObjHandle_Self, nullptr, 0);
}

void InputEventHelper::Register() { InputEventSendToHelper(GameMessages::kMsg_RegisterInputEvents); }

void InputEventHelper::Unregister() { InputEventSendToHelper(GameMessages::kMsg_UnregisterInputEvents); }

uint32_t InputEventHelper::ListenerCount() const {
    uint32_t n = 0;
    for (GameObjHandle h : mahListeners) n += h != kInvalidGameObjHandle ? 1 : 0;
    return n;
}

int32_t InputEventHelper::HandleMessage(uint32_t message, void* data) {
    if (message == GameMessages::kMsg_RegisterInputEvents && data != nullptr) {
        const GameObjHandle handle = *static_cast<const GameObjHandle*>(data);
        // Takes the first free slot; with all ten in use the request is dropped. An object that
        // registers twice holds two slots, and unregistering clears both.
        for (GameObjHandle& slot : mahListeners) {
            if (slot != kInvalidGameObjHandle) continue;
            slot = handle;
            if (gpAPIGameObj != nullptr) gpAPIGameObj->Activate(kGameObjHandle_Self, nullptr, 1);
            SetNextState(0);
            break;
        }
    } else if (message == GameMessages::kMsg_UnregisterInputEvents && data != nullptr) {
        UnregisterInternal(*static_cast<const GameObjHandle*>(data));
    }
    return BaseLogic::HandleMessage(message, data);
}

void InputEventHelper::UnregisterInternal(GameObjHandle handle) {
    for (GameObjHandle& slot : mahListeners) {
        if (slot == handle) slot = kInvalidGameObjHandle;
    }
    if (ListenerCount() == 0) SetNextState(kNoStateInputEvents);
}

void InputEventHelper::UpdateActive(float) {
    const float dt = gpAPIEngine != nullptr ? gpAPIEngine->GetDeltaTime(kDelta_UnscaledLimited) : 0.0f;
    for (GameObjHandle h : mahListeners) {
        // Objects killed without unregistering are dropped before anything is sent.
        // UnregisterInternal overwrites slots in place and moves none, so the loop can go on.
        if (h != kInvalidGameObjHandle && gpAPIGameObj != nullptr && gpAPIGameObj->IsKilled(h, nullptr))
            UnregisterInternal(h);
    }
    if (ListenerCount() == 0) return;
    // Set once per update, not once per input, so a listener that consumes one event also misses
    // the inputs that follow in this pass.
    muiPassOnMask = 0xFFFF;
    for (InputRecord& r : maInputs) {
        // Within a microsecond of the end counts as ended: frame times do not add up exactly.
        r.fTimer = r.fTimer - dt > 1e-6f ? r.fTimer - dt : 0.0f;
        if (gpAPIInput == nullptr) continue;
        if (gpAPIInput->IsInputDown(r.uiLogicInput, kInputMask)) {
            r.fTimer = kPressRepeatTime;
            Deliver(r.uiLogicInput);
            continue;
        }
        // Comparing with exactly 0 works because the clamp above writes 0.0f. At 60 updates a
        // second, a held axis repeats 18 updates after the press and then every 9.
        if (r.ucRepeatable == 0 || r.fTimer != 0.0f) continue;
        const float v = gpAPIInput->GetInput(r.uiLogicInput, kInputMask);
        if (v > kRepeatThreshold || v < -kRepeatThreshold) {
            r.fTimer = kRepeatTime;
            Deliver(r.uiLogicInput);
        }
    }
}

void InputEventHelper::Deliver(uint32_t logicInput) {
    if (gpAPILogic == nullptr) return;
    InputEvent event{logicInput, gpAPIInput != nullptr ? gpAPIInput->GetInput(logicInput, kInputMask) : 0.0f, 1};
    for (uint32_t i = 0; i < kListenerCount; ++i) {
        const GameObjHandle h = mahListeners[i];
        if (h == kInvalidGameObjHandle || (muiPassOnMask & (1u << i)) == 0) continue;
        // Set again for each listener, because consuming affects only the listener that does it;
        // those in later slots still receive the event.
        event.ucPassOn = 1;
        gpAPILogic->SendMessage(h, nullptr, GameMessages::kMsg_InputEvent, &event);
        // Slot 2 clears bit 0x0004, turning 0xFFFF into 0xFFFB.
        if (event.ucPassOn == 0) muiPassOnMask = uint16_t(muiPassOnMask & ~(1u << i));
    }
}

void JoystickHelper::Init(uint32_t logicInput, uint32_t count, uint32_t context) {
    muiLogicInput = logicInput;
    muiLogicInputCount = count;
    muiContextMask = context;
    for (uint32_t& c : mauiCounters) c = 0;
}

GL_LOGIC_FACTORY(InputEventHelper)
