// Touch buttons and their manager.
#include "GameAssets/GameLogic/Main/HUD/ClickableHUD.h"

#include <cstring>

#include "BaseUtils/Math/BUVector2.h"
#include "Engine/GameLogic/GLAPIAudio.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPIGraphics.h"
#include "Engine/GameLogic/GLAPIHUD.h"
#include "Engine/GameLogic/GLAPIInput.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "Engine/GameLogic/GLAPIResource.h"
#include "Engine/GameLogic/GLArgBlockArray.h"
#include "Engine/Screens.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "GameAssets/GameLogic/Main/Manager/InputManager.h"
#include "GameAssets/GameLogic/Main/Util/TriggerUtil.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"
#include "Platform/Os/Log.h"

// Turns touches on the lower screen into button actions. An active button posts its object and hit
// window to the manager, which keeps the pairs in this fixed static table and polls for touches
// while any are registered. A touch is hit-tested, and the owners of the window found are sent a
// message that makes them send the action list in their parameter block. HandleAction carries out
// the actions known here: forced inputs, press feedback and sounds. The manager object has to
// exist before a button registers, or the registration is dropped.
ClickableHUDManager::RegisterHUDMsg ClickableHUDManager::smhRegisteredHUD[ClickableHUDManager::kMaxRegistered] = {};
// Only the first smuiRegisteredHUD entries of the table are live; registering appends and
// unregistering closes the gap.
uint32_t ClickableHUDManager::smuiRegisteredHUD = 0;

namespace {

constexpr uint32_t kTouchScreen = kScreen_Lower;
// Input 15 tells whether the screen is touched; 16 and 17 give the position, which UpdateTouch
// divides by the screen size.
constexpr uint32_t kTouchInput = 15;
constexpr uint32_t kTouchX = 16;
constexpr uint32_t kTouchY = 17;
constexpr uint32_t kFeedbackTimerId = 0xC11C0001u;
constexpr uint32_t kHitTestFlag = 0x100;
constexpr uint32_t kActionFeedback = 0x90EA10FAu;
constexpr uint32_t kActionSound = 0x4217C957u;

// Builds a little-endian word byte by byte, so p needs no alignment: the bytes 04 01 00 00 give
// 0x104. Widening before the shift keeps a high top byte out of the sign bit of an int.
uint32_t Word(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

// Action CRC -> hardware input and value.
struct HardwareAction {
    uint32_t action;
    uint32_t input;
    float value;
};
// Inputs 8 to 11 appear twice, with 1.0 and -1.0, so a pair of actions pushes the same input in
// opposite directions.
constexpr HardwareAction kHardware[] = {
    {0x8A703A23u, 0, 1.0f},  {0xBB9820BEu, 1, 1.0f},  {0x7836E33Eu, 2, 1.0f},  {0xDE41E88Au, 3, 1.0f},
    {0x574980C8u, 5, 1.0f},  {0x20BF189Fu, 7, 1.0f},  {0xD35EB8A1u, 8, 1.0f},  {0x237ABC2Bu, 8, -1.0f},
    {0xD63C8474u, 9, 1.0f},  {0x613CBB6Bu, 9, -1.0f}, {0x399BEA33u, 10, 1.0f}, {0x23F53577u, 10, -1.0f},
    {0x456D4224u, 11, 1.0f}, {0x18682744u, 11, -1.0f},
};
// Action CRC -> forced logic inputs (0: none).
struct LogicAction {
    uint32_t action;
    uint32_t inputs[2];
};
// One action can force two inputs together, as 0x9E517E1C does with 48 and 49. Since 0 marks an
// empty slot, input 0 cannot be forced from this table.
constexpr LogicAction kLogic[] = {{0x05F674ABu, {65, 0}}, {0x9E517E1Cu, {48, 49}}, {0xD9A03B4Eu, {77, 80}}};

GameObjHandle ClickableSelf() {
    return gpAPIGameObj != nullptr ? gpAPIGameObj->GetGameObj(kGameObjHandle_Self, nullptr) : kInvalidGameObjHandle;
}

}  // namespace

// ---------------------------------------------------------------------------------------------

ClickableHUD::ClickableHUD(void* paramData) : BaseLogic(0, paramData) {
    // The first word of the block is its size. A block shorter than kBlockSize is not taken,
    // because later reads use fixed offsets into it. Only the pointer is kept, so the parameters
    // must outlive the button.
    const uint8_t* block = static_cast<const uint8_t*>(paramData);
    if (block != nullptr && Word(block) >= kBlockSize) {
        mpBlock = block;
        muiBlockSize = Word(block);
    }
}

ClickableHUD::~ClickableHUD() {
    // Unregistering keeps the manager from sending touches to an object that is gone. The entry is
    // found by object alone, so no window is passed.
    mWindow.SetVisible(false);
    PostToManager(GameMessages::kMsg_ClickableUnregister, ClickableSelf(), kInvalidHUDWndHandle);
}

void ClickableHUD::Init() {
    BaseLogic::Init();
    if (gpAPIGameObj != nullptr) gpAPIGameObj->SetPackagePausableMask(kGameObjHandle_Self, nullptr, 0);
    // A window word of 0xFFFFFFFF means that the button has no window of its own.
    if (mpBlock != nullptr && Word(mpBlock + kOffWindow) != 0xFFFFFFFFu) mWindow.Init(Word(mpBlock + kOffWindow));
    muiTimer = 0;
    mhRestore = 0xFFFFFFFFu;
    // An object that starts active registers here, because HandleMessage ignores an activation
    // message while the object is active.
    if (IsActive()) Activate(nullptr);
}

bool ClickableHUD::IsActive() const {
    return gpAPIGameObj != nullptr && gpAPIGameObj->IsActive(kGameObjHandle_Self, nullptr);
}

// Looks the manager up by name and falls back on the handle its Init stored. With neither, the
// message is dropped, and only a lost registration is logged.
void ClickableHUD::PostToManager(uint32_t message, GameObjHandle object, HUDWndHandle window) {
    if (gpAPIGameObj == nullptr || gpAPILogic == nullptr) return;
    GameObjHandle manager = gpAPIGameObj->FindGameObjFromCRC(264, ClickableHUDManager::kNameCRC);
    if (manager == kInvalidGameObjHandle) manager = ClickableHUDManager::smhMyHandle;
    if (manager == kInvalidGameObjHandle) {
        if (message == GameMessages::kMsg_ClickableRegister) VK_LOG("gamehud", "touch button: no touch manager");
        return;
    }
    const ClickableHUDManager::RegisterHUDMsg msg{object, window};
    gpAPILogic->PostMessage(manager, nullptr, message, &msg, sizeof msg, EngineStates_e(0xFFFFFFFFu));
}

void ClickableHUD::Activate(HUD* window) {
    // A window given by the caller becomes the touch target, and the button's own window is then
    // neither reparented nor shown. Only the pointer is stored, so that HUD must outlive its use
    // here.
    mpHitWindow = window;
    if (window == nullptr) {
        mWindow.SetParent(HUD::FromHandle(HUDWndHandle(-3)));
        mWindow.SetVisible(true);
    }
    // The engine's hit test only finds windows marked for it.
    HitWindow().SetFlag(kHitTestFlag);
    PostToManager(GameMessages::kMsg_ClickableRegister, ClickableSelf(), HitWindow().GetHandle());
    VK_LOG("gamehud", "touch button %s on window 0x%X", gpAPIGameObj != nullptr ? gpAPIGameObj->GetObjName(kGameObjHandle_Self, nullptr) : "",
           uint32_t(HitWindow().GetHandle()));
}

int32_t ClickableHUD::HandleMessage(uint32_t message, void* data) {
    switch (message) {
        case GameMessages::kMsg_Activate:
            // The check keeps a repeated message from registering the button twice, since the
            // manager does not look for duplicates.
            if (!IsActive()) {
                if (gpAPIGameObj != nullptr) gpAPIGameObj->Activate(kGameObjHandle_Self, nullptr, 1);
                HUD* given = nullptr;
                // data points to a HUD pointer, not to a HUD. Null data selects the button's own
                // window.
                if (data != nullptr) std::memcpy(&given, data, sizeof given);
                Activate(given);
            }
            return 1;
        case GameMessages::kMsg_Deactivate:
            if (IsActive()) {
                if (gpAPIGameObj != nullptr) gpAPIGameObj->Activate(kGameObjHandle_Self, nullptr, 0);
                mWindow.SetVisible(false);
                PostToManager(GameMessages::kMsg_ClickableUnregister, ClickableSelf(), kInvalidHUDWndHandle);
            }
            return 1;
        case GameMessages::kMsg_ClickableTouched:
            if (muiTimer != 0) return 1;  // the press feedback still runs
            if (mpBlock != nullptr) {
                // The action array lies inside the parameter block, so the block's start and end
                // are passed with it.
                const auto* actions = reinterpret_cast<const GLArgBlockArray<GLActionArgs>*>(mpBlock + kOffActions);
                TriggerUtil::SendActions(*actions, nullptr, mpBlock, mpBlock + muiBlockSize);
            }
            VK_LOG("gamehud", "button touched (%u bytes of parameters)", muiBlockSize);
            return 1;
        case 5:  // the press feedback's timer fired
            // Clearing the timer lets touches through again, and the texture chosen by the
            // feedback action replaces the pressed one.
            muiTimer = 0;
            HitWindow().SetTexture(mhRestore);
            return 1;
        default:
            return BaseLogic::HandleMessage(message, data);
    }
}

// The action id is at byte 4 of the record and its arguments start at byte 8. The two tables are
// searched first, and an action not handled here goes to BaseLogic.
int32_t ClickableHUD::HandleAction(DoActionData* data) {
    if (data == nullptr || data->pAction == nullptr) return 0;
    const uint8_t* record = static_cast<const uint8_t*>(data->pAction);
    const uint32_t action = Word(record + 4);
    for (const HardwareAction& h : kHardware) {
        if (h.action != action) continue;
        InputManagerImp::ForceHardwareInput(0, h.input, h.value);
        return 1;
    }
    for (const LogicAction& l : kLogic) {
        if (l.action != action) continue;
        for (uint32_t input : l.inputs) {
            if (input == 0) continue;
            InputManager::ForceInput(ForceInputData{input, 0, 0x800, 1.0f, 0.0f, 1, 1});
        }
        return 1;
    }
    // Bytes 8 and 12 hold the CRCs of the pressed and the restored texture, and byte 16 the time
    // in seconds as a float. The record must therefore reach 20 bytes for this action.
    if (action == kActionFeedback && gpAPIResource != nullptr && gpAPIGameObj != nullptr) {
        const ResourceHandle pressed = gpAPIResource->FindResourceFromCRC(4, Word(record + 8));
        HitWindow().SetTexture(pressed);
        float seconds = 0.0f;
        std::memcpy(&seconds, record + 16, sizeof seconds);
        const uint32_t t = gpAPIGameObj->TimerSingleShot(kGameObjHandle_Self, nullptr, kFeedbackTimerId, seconds, false);
        // While this is not 0, further touches are swallowed, so the action list is not sent again
        // until the timer fires.
        muiTimer = t;
        mhRestore = gpAPIResource->FindResourceFromCRC(4, Word(record + 12));
        return 1;
    }
    if (action == kActionSound && gpAPIResource != nullptr && gpAPIAudio != nullptr) {
        const ResourceHandle cue = gpAPIResource->FindResourceFromCRC(12, Word(record + 8));
        // A cue that is not found is skipped, yet the action still counts as handled.
        if (cue != 0xFFFFFFFFu) gpAPIAudio->PlayCueOnce(cue);
        return 1;
    }
    return BaseLogic::HandleAction(data);
}

// ---------------------------------------------------------------------------------------------

ClickableHUDManager::ClickableHUDManager(void* paramData) : BaseObject(1, paramData, false, 1) {
    // The only state is the polling one. Registering a button enters it, and removing the last one
    // leaves the manager without a state.
    SetStateFn(0, UpdateFn(&ClickableHUDManager::UpdateTouch), nullptr, nullptr);
    if (gpAPIGameObj != nullptr) gpAPIGameObj->SetPackagePausableMask(kGameObjHandle_Self, nullptr, 0);
}

void ClickableHUDManager::Init() {
    BaseObject::Init();
    // Buttons use this handle when the lookup by name finds no manager.
    if (gpAPIGameObj != nullptr) smhMyHandle = gpAPIGameObj->GetGameObj(kGameObjHandle_Self, nullptr);
}

ClickableHUDManager::~ClickableHUDManager() {
    // Cleared only if it still names this object, so destroying one manager does not erase the
    // handle of another that has since taken over.
    if (gpAPIGameObj != nullptr && smhMyHandle == gpAPIGameObj->GetGameObj(kGameObjHandle_Self, nullptr))
        smhMyHandle = kInvalidGameObjHandle;
}

// Fills the gap with the last entry, so the order is not kept: removing the first of three moves
// the third into its place and leaves two. An object that is not in the table changes nothing.
void ClickableHUDManager::UnregisterHUD(const RegisterHUDMsg* record) {
    if (record == nullptr) return;
    for (uint32_t i = 0; i < smuiRegisteredHUD; ++i) {
        if (smhRegisteredHUD[i].hObject != record->hObject) continue;
        smhRegisteredHUD[i] = smhRegisteredHUD[smuiRegisteredHUD - 1];
        smhRegisteredHUD[smuiRegisteredHUD - 1] = {kInvalidGameObjHandle, kInvalidHUDWndHandle};
        --smuiRegisteredHUD;
        return;
    }
}

int32_t ClickableHUDManager::HandleMessage(uint32_t message, void* data) {
    if (message == GameMessages::kMsg_ClickableRegister && data != nullptr) {
        RegisterHUDMsg r;
        std::memcpy(&r, data, sizeof r);
        // Checked before the write, as the table cannot grow. The message still returns 1, so the
        // log line is the only sign of a refusal.
        if (smuiRegisteredHUD >= kMaxRegistered) {
            VK_LOG("gamehud", "touch button refused: all %u registrations in use", kMaxRegistered);
            return 1;
        }
        smhRegisteredHUD[smuiRegisteredHUD++] = r;
        SetNextState(0);
        return 1;
    }
    if (message == GameMessages::kMsg_ClickableUnregister && data != nullptr) {
        RegisterHUDMsg r;
        std::memcpy(&r, data, sizeof r);
        UnregisterHUD(&r);
        // With no buttons left there is nothing to poll for.
        if (smuiRegisteredHUD == 0) SetNextState(kBaseObjectNoState);
        return 1;
    }
    return BaseObject::HandleMessage(message, data);
}

// Looks at whether the screen is touched, not at the moment of pressing, so a held touch is
// reported on every update. A button ignores the repeats only while its feedback timer runs.
void ClickableHUDManager::UpdateTouch(float) {
    // Touches count whatever input mask is applied (a window's mask leaves the touch screen out).
    if (gpAPIInput == nullptr || gpAPIGraphics == nullptr || gpAPIHUD == nullptr || gpAPILogic == nullptr) return;
    if (smuiRegisteredHUD == 0 || !gpAPIInput->IsInputDown(kTouchInput, 0xFFFFFFFFu)) return;
    const float w = float(gpAPIGraphics->GetScreenWidth(Screens_e(kTouchScreen)));
    const float h = float(gpAPIGraphics->GetScreenHeight(Screens_e(kTouchScreen)));
    // Keeps the divisions below from seeing zero.
    if (w <= 0.0f || h <= 0.0f) return;
    // The hit test takes fractions of the screen: x 80 on a screen 320 wide becomes 0.25.
    const BUVector2 at(gpAPIInput->GetInput(kTouchX, 0xFFFFFFFFu) / w, gpAPIInput->GetInput(kTouchY, 0xFFFFFFFFu) / h);
    const HUDWndHandle hit = gpAPIHUD->HitTest(at, Screens_e(kTouchScreen));
    if (hit == kInvalidHUDWndHandle) return;
    // Copied first: a button may unregister while it is told.
    RegisterHUDMsg table[kMaxRegistered];
    const uint32_t count = smuiRegisteredHUD;
    std::memcpy(table, smhRegisteredHUD, sizeof(RegisterHUDMsg) * count);
    for (uint32_t i = 0; i < count; ++i) {
        // Every button registered on the window is told, so several can share one.
        if (table[i].hWindow == hit) gpAPILogic->SendMessage(table[i].hObject, nullptr, GameMessages::kMsg_ClickableTouched, nullptr);
    }
}

GL_LOGIC_FACTORY(ClickableHUD)
GL_LOGIC_FACTORY(ClickableHUDManager)
