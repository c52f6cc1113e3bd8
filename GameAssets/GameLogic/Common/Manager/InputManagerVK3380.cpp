// The game's input managers.
#include "GameAssets/GameLogic/Common/Manager/InputManagerVK3380.h"

#include <cstring>

#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPIHUD.h"
#include "Engine/GameLogic/GLAPIInput.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "Engine/GameLogic/MsgTimeDelayTypes.h"
#include "GameAssets/GameLogic/Common/Manager/Audio/AudioManager.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "GameAssets/GameLogic/Main/Manager/GameStateManager.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"
#include "Platform/Os/Log.h"

// Sets up the game's button layout, input contexts and the text tags that name buttons, and holds
// the game back while the console overlay is shown. InputManagerVK3380 replaces the main input
// manager in two steps: PostInit detaches and kills the old one, then a delayed message to itself
// starts TakeOver. That points the shared player data at this file's static storage, loads the
// preset through the parent's PostInit, and sets contexts and tags last. The parent class also
// raises and releases the overlay's mask, flags and audio statuses.
uint8_t InputManagerVK3380_Imp::smbUsePointer[InputManager::kMaxPads] = {};
InputManager_PlayerData InputManagerVK3380::smPlayerDataVK3380 = {};
InputManager_LogicInput InputManagerVK3380::smLogicInputDataVK3380[InputManagerVK3380::kLogicInputCount] = {};

namespace {

// Marks a handle member as holding nothing; the overlay code tests for it before each add and each
// remove.
constexpr uint32_t kNoInputHandle = 0xFFFFFFFFu;
constexpr uint32_t kTypePad = 1;
constexpr uint32_t kMainInputManagerCRC = 0x4ECCD18Bu;
constexpr uint32_t kOverlayPausedCRC = 0x32FE792Bu;
constexpr uint32_t kGameObjType = 257;
constexpr uint32_t kOverlayMaskPriority = 12;
constexpr uint32_t kOverlayAudioPriority = 23;

void PublishGlyph(const char* name, uint16_t glyph) {
    char16_t value[33] = {};
    InputManager::CreateSpecialTag(value, glyph, 0, false, u'+');
    InputManager::PublishTag(name, value);
}

// One context value for a run of logic input numbers, with both ends included.
struct GameContext {
    uint32_t uiFirst;
    uint32_t uiLast;
    uint32_t uiContext;
};
// The ranges cover inputs 35 to 84 without gaps or overlaps. An input added to the layout needs
// its place here too.
constexpr GameContext kGameContexts[] = {
    {35, 36, 0x180}, {37, 39, 0x40},  {40, 41, 0x200}, {42, 45, 0x180}, {46, 47, 0},     {48, 48, 0x180},
    {49, 49, 0x184}, {50, 53, 0x180}, {54, 54, 0x185}, {55, 56, 0x180}, {57, 57, 0x184}, {58, 62, 0x180},
    {63, 64, 2},     {65, 65, 0x180}, {66, 66, 0x184}, {67, 70, 0x180}, {71, 71, 3},     {72, 73, 2},
    {74, 74, 0x13},  {75, 76, 2},     {77, 80, 0x180}, {81, 83, 2},     {84, 84, 0x380},
};

// A tag tied to a logic input, not to a fixed glyph. Names may share an input: GRAB and STRIKE
// both use 79.
struct GameTag {
    const char* szName;
    uint32_t uiInput;
};
constexpr GameTag kGameTags[] = {
    {"HEROMOVEX", 35},    {"HEROMOVEY", 36},       {"CAMMOVEX", 37},       {"CAMMOVEY", 38},
    {"CAMRESET", 39},     {"PUNCH", 42},           {"VERTPUNCH", 44},      {"JUMP", 56},
    {"GRAB", 79},         {"WEBSWING", 58},        {"ESCAPEGRAB", 61},     {"STRIKE", 79},
    {"THROW", 60},        {"GRABTHROWOBJ", 77},    {"WEBNUGGET", 60},      {"SPECIALATTACK", 43},
    {"WEBZIP", 59},       {"WEBOFSKILLS", 74},     {"WEBOFSKILLSZOOM", 75}, {"TOGGLETRACK", 76},
    {"FIGURINEROTATE", 81}, {"FIGURINEZOOM", 82},  {"FIGURINEPAN", 83},    {"MAINABILITY", 53},
    {"NOTIFICATIONHOTKEY", 71}, {"WEBPPMASH", 50},
};

// A tag with a fixed glyph code that does not depend on the button layout.
struct FixedTag {
    const char* szName;
    uint16_t uiGlyph;
};
constexpr FixedTag kFixedTags[] = {
    {"WEBZIPAVAILABLE", 0x101}, {"WEBZIPUNAVAILABLE", 0x102}, {"DIFFICULTYEASY", 0x105},
    {"DIFFICULTYMEDIUM", 0x106}, {"DIFFICULTYHARD", 0x107},   {"CHALLENGECOMBAT", 0x10F},
    {"CHALLENGEOBSTACLE", 0x110}, {"GOLDENVELKAR", 0x102},    {"VELKARESSENCE", 0x100},
    {"TIMEPARADOX", 0x316},
};
constexpr FixedTag kInteractionTags[] = {
    {"INTERACT", 0x314},    {"VELKARSENSE", 0x315},    {"3DSINTERACT", 0x314},
    {"3DSVELKARSENSE", 0x315}, {"3DSTIMEPORTAL", 0x316},
};

}  // namespace

// ---------------------------------------------------------------------------------------------
// InputManagerVK3380_Imp

InputManagerVK3380_Imp::InputManagerVK3380_Imp(void* paramData)
    : InputManagerMain(paramData),
      muiInputMask(kNoInputHandle),
      muiPauseFlag(kNoInputHandle),
      muiBusyFlag(kNoInputHandle),
      muiMusicStatus(kNoInputHandle),
      muiAmbianceStatus(kNoInputHandle) {}

// Releases whatever is still held if the manager goes away while the overlay is up; otherwise the
// mask and flags would outlive it.
InputManagerVK3380_Imp::~InputManagerVK3380_Imp() { OverlayHidden(); }

void InputManagerVK3380_Imp::PostInit() {
    InputManagerImp::PostInit();
    smuiPresetCount = 1;
    // The start of the game's own inputs is recorded after the base has done its setup and before
    // the preset is loaded, because loading begins by flushing the game-specific inputs.
    smuiGameSpecificLogicInputStartIndex = smuiHWInputDataBufferIndex;
    LoadControlPreset(0, 0);
}

// Rebuilds one player's layout from nothing: it flushes the game's inputs, then adds each binding
// again. The bindings are the same for every preset; the number is only recorded at the end. A
// player index of kMaxPads or more is ignored.
void InputManagerVK3380_Imp::LoadControlPreset(uint32_t player, uint8_t preset) {
    if (player >= kMaxPads) return;
    smbUsePointer[player] = 0;
    FlushAllGameSpecificLogicInput(player);
    auto one = [player](uint32_t input, uint32_t index) { AddLogicInput(player, input, kTypePad, index, 0, 0.0f, 0.0f); };
    auto keepLast = [player](uint32_t input) { SetLogicInputFlags(player, input, kLogic_KeepLast, true); };
    // Binds an input to two buttons at once. With kTerm_Released the second button has to be up,
    // which separates a single press from a two-button press: input 42 is Y with B released, while
    // 43 and 46 are Y together with B.
    auto pair = [player](uint32_t input, uint32_t first, uint32_t second, uint16_t secondFlags) {
        const HWInputData terms[2] = {PadTerm(first), PadTerm(second, secondFlags)};
        AddMultiLogicInput(player, input, terms, 2, 0);
    };
    one(35, kPad_StickX);
    one(36, kPad_StickY);
    one(37, kPad_DPadX);
    one(38, kPad_DPadY);
    // Two calls for one number give it two sources, so input 39 answers to both directional pad
    // axes.
    one(39, kPad_DPadX);
    one(39, kPad_DPadY);
    one(56, kPad_B);
    one(57, kPad_B);
    // Input 57 reads the same button as 56 but also has kLogic_KeepLast set; the flag is applied
    // after the input has been added, as for 49, 54 and 66.
    keepLast(57);
    pair(42, kPad_Y, kPad_B, kTerm_Released);
    pair(44, kPad_X, kPad_A, kTerm_Released);
    pair(45, kPad_A, kPad_X, kTerm_Released);
    pair(60, kPad_A, kPad_X, kTerm_Released);
    pair(46, kPad_Y, kPad_B, 0);
    pair(47, kPad_X, kPad_A, 0);
    // Inputs without a button are still entered, as unused ones, so their numbers exist in the
    // layout.
    AddUnusedLogicInput(player, 48);
    AddUnusedLogicInput(player, 49);
    keepLast(49);
    one(50, kPad_A);
    // The bosses' finishing input (the throw of a weakened boss, the finisher) on the grab button:
    // left unassigned, no finishing move could be made.
    one(77, kPad_X);
    AddUnusedLogicInput(player, 80);
    pair(79, kPad_X, kPad_A, 0);
    pair(43, kPad_Y, kPad_B, 0);
    one(53, kPad_L);
    one(54, kPad_L);
    keepLast(54);
    one(55, kPad_B);
    one(61, kPad_A);
    one(58, kPad_R);
    one(59, kPad_R);
    AddUnusedLogicInput(player, 65);
    one(66, kPad_Touch);
    keepLast(66);
    AddUnusedLogicInput(player, 74);
    AddUnusedLogicInput(player, 75);
    one(71, kPad_Start);
    AddLogicInput(0, 63, kTypePad, kPad_L, 0, 0.0f, 0.0f);
    AddLogicInput(0, 64, kTypePad, kPad_R, 0, 0.0f, 0.0f);
    // The stick needs a deflection past 0.65 here, so a tilt of 0.5 moves input 35, which reads
    // the same axis, but not 72. The directional pad is added as a second source without a
    // threshold.
    AddLogicInput(player, 72, kTypePad, kPad_StickX, kTerm_DeadZone, 0.65f, 0.0f);
    one(72, kPad_DPadX);
    AddLogicInput(player, 73, kTypePad, kPad_StickY, kTerm_DeadZone, 0.65f, 0.0f);
    one(73, kPad_DPadY);
    one(76, kPad_X);
    one(81, kPad_StickX);
    one(82, kPad_StickY);
    one(83, kPad_DPadY);
    // Only 0 and 1 are recorded; for a higher number the bindings are loaded but the stored preset
    // stays as it was.
    if (preset <= 1) smuiPlayerCurrentControlPreset[player] = preset;
}

// Publishes the interaction glyphs as a separate step, which SetFontTagValues runs after the other
// tags.
void InputManagerVK3380_Imp::OverrideFontTags() {
    for (const FixedTag& tag : kInteractionTags) PublishGlyph(tag.szName, tag.uiGlyph);
}

void InputManagerVK3380_Imp::OverlayShown() {
    // Each raised flag is taken only while its handle is free, so a repeated "shown" cannot
    // leave a mask entry or pause flag behind once "hidden" arrives.
    if (muiInputMask == kNoInputHandle) {
        const uint32_t handle = GameStateManager::smInputMask.AddMask(0, kOverlayMaskPriority);
        // A full mask table returns kPriorityHelperFull, which must not be kept as a handle: it is
        // stored as "nothing held", so hiding removes nothing and the next show tries again.
        muiInputMask = handle != kPriorityHelperFull ? handle : kNoInputHandle;
    }
    if (muiPauseFlag == kNoInputHandle) muiPauseFlag = GameStateManager::AddPauseFlag(PauseFlag_e(2));
    if (muiBusyFlag == kNoInputHandle) muiBusyFlag = GameStateManager::AddBusyFlag(BusyFlag_e(13));
    // One status record serves both the music and the ambiance, with fades of 0.3 each way and no
    // owner; each add returns its own handle, to be removed separately.
    AudioManagerMusicStatusData status;
    status.uiKind = 2;
    status.fFadeIn = 0.3f;
    status.fFadeOut = 0.3f;
    status.bUseOwnFadeIn = 1;
    status.uiMusicCRC = 0xFFFFFFFFu;
    status.hOwner = kInvalidGameObjHandle;
    if (muiMusicStatus == kNoInputHandle) muiMusicStatus = AudioManager::AddMusicStatus(status, kOverlayAudioPriority);
    if (muiAmbianceStatus == kNoInputHandle) muiAmbianceStatus = AudioManager::AddAmbianceStatus(status, kOverlayAudioPriority);
    if (gpAPIGameObj != nullptr) {
        const GameObjHandle paused = gpAPIGameObj->FindGameObjFromCRC(kGameObjType, kOverlayPausedCRC);
        // The object is looked up by CRC each time because it need not be present; without it the
        // rest of the overlay handling still applies.
        if (paused != kInvalidGameObjHandle) gpAPIGameObj->Pause(paused, nullptr, true);
    }
}

// Undoes OverlayShown and can also run when nothing was raised, as it may from the destructor.
// Each handle is released only if held, and all five are cleared together so that the next show
// starts afresh.
void InputManagerVK3380_Imp::OverlayHidden() {
    if (gpAPIGameObj != nullptr) {
        const GameObjHandle paused = gpAPIGameObj->FindGameObjFromCRC(kGameObjType, kOverlayPausedCRC);
        if (paused != kInvalidGameObjHandle) gpAPIGameObj->Pause(paused, nullptr, false);
    }
    if (muiInputMask != kNoInputHandle) GameStateManager::smInputMask.RemoveMask(muiInputMask);
    if (muiPauseFlag != kNoInputHandle) GameStateManager::RemovePauseFlag(muiPauseFlag);
    if (muiBusyFlag != kNoInputHandle) GameStateManager::RemoveBusyFlag(muiBusyFlag);
    if (muiMusicStatus != kNoInputHandle) AudioManager::RemoveMusicStatus(muiMusicStatus);
    if (muiAmbianceStatus != kNoInputHandle) AudioManager::RemoveAmbianceStatus(muiAmbianceStatus);
    muiInputMask = muiPauseFlag = muiBusyFlag = muiMusicStatus = muiAmbianceStatus = kNoInputHandle;
}

int32_t InputManagerVK3380_Imp::HandleMessage(uint32_t message, void* data) {
    // The first payload byte says whether the overlay is shown. The message goes on to
    // InputManagerImp in either case, and one without data changes nothing here.
    if (message == kMsg_ConsoleOverlay && data != nullptr) {
        uint8_t shown = 0;
        std::memcpy(&shown, data, 1);
        if (shown) OverlayShown();
        else OverlayHidden();
    }
    return InputManagerImp::HandleMessage(message, data);
}

// ---------------------------------------------------------------------------------------------
// InputManagerVK3380

InputManagerVK3380::InputManagerVK3380(void* paramData) : InputManagerVK3380_Imp(paramData) {}

void InputManagerVK3380::PostInit() {
    // Calls BaseObject's PostInit and not the parent's, since the parent's would load the preset
    // before the shared data points at this class's storage. TakeOver runs the parent's version
    // later.
    BaseObject::PostInit();
    if (gpAPIInput != nullptr) gpAPIInput->SetLogicInputMgr(kInvalidGameObjHandle, nullptr);
    if (gpAPIGameObj != nullptr) {
        const GameObjHandle main = gpAPIGameObj->FindGameObjFromCRC(kGameObjType, kMainInputManagerCRC);
        if (main != kInvalidGameObjHandle) gpAPIGameObj->Kill(main, nullptr);
    }
    if (gpAPILogic != nullptr) {
        // The takeover is left to a message to itself, so it runs outside PostInit; HandleMessage
        // answers it by calling TakeOver.
        gpAPILogic->PostDelayedMessage(kGameObjHandle_Self, nullptr, kMsg_DelayedMemberCall, nullptr, 0, 1,
                                       MsgTimeDelayTypes_e(0), 0.0f, 0);
    }
}

int32_t InputManagerVK3380::HandleMessage(uint32_t message, void* data) {
    if (message == kMsg_DelayedMemberCall) {
        TakeOver();
        return 1;
    }
    return InputManagerVK3380_Imp::HandleMessage(message, data);
}

void InputManagerVK3380::TakeOver() {
    // The counts and the storage pointers must be in place before the parent's PostInit, which
    // adds the logic inputs. Contexts and tags come after it, since the tags are built from inputs
    // that must already be bound.
    smuiLogicInputCount = kLogicInputCount;
    smuiPlayerCount = 1;
    smuiActivePlayer = 1;
    smPlayerDataVK3380.logicInputs = smLogicInputDataVK3380;
    smpPlayerData = &smPlayerDataVK3380;
    VK_LOG("gameinput", "the game's input manager takes over: %u logic inputs", kLogicInputCount);
    InputManagerVK3380_Imp::PostInit();
    InitInputContexts();
    SetFontTagValues();
}

void InputManagerVK3380::InitInputContexts() {
    // The menu contexts are set first and the game's ranges follow; the range {37, 39, 0x40}, for
    // example, sets inputs 37, 38 and 39.
    InputManagerSetMenuContexts();
    for (const GameContext& c : kGameContexts) {
        for (uint32_t j = c.uiFirst; j <= c.uiLast; ++j) SetInputContext(j, c.uiContext);
    }
}

void InputManagerVK3380::SetFontTagValues() {
    PublishMenuTags();
    PublishGlyph("SPACE", 0x100);
    for (const GameTag& tag : kGameTags) {
        // A fresh zeroed buffer for each tag keeps the text of a longer one from showing through
        // in the next.
        char16_t value[33] = {};
        CreateInputTag(value, tag.uiInput, false, u'+');
        PublishTag(tag.szName, value);
    }
    for (const FixedTag& tag : kFixedTags) PublishGlyph(tag.szName, tag.uiGlyph);
    OverrideFontTags();
}

GL_LOGIC_FACTORY(InputManagerVK3380)
