// The input manager chain's portable and console layers and the main package's manager.
#include "GameAssets/GameLogic/Main/Manager/InputManager.h"

#include <cmath>
#include <cstring>

#include "Engine/EngineMessages.h"
#include "Engine/GameLogic/GLAPIEngine.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPIHUD.h"
#include "Engine/GameLogic/GLAPIInput.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "Engine/GameLogic/GLAPIString.h"
#include "Engine/GameLogic/GLAPIUtil.h"
#include "Engine/Input/InputUpdate_MsgData.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"
#include "Platform/Os/Log.h"

// The logic inputs live in these statics, so the manager's functions share one set of records. A
// subclass supplies the player and input arrays and their counts before the base PostInit runs.
// Mapping calls then fill the records with hardware terms, and each kMsg_InputUpdate turns pad
// values into one float per logic input. That float is written to the engine's array at player *
// smuiLogicInputCount + input, the slot GetInput and GetInputDown read back. Until the array is
// set, Record returns null and lookups give zero.
InputManager_PlayerData* InputManager::smpPlayerData = nullptr;
uint32_t InputManager::smuiPlayerCount = 0;
uint32_t InputManager::smuiLogicInputCount = 0;
uint32_t InputManager::smuiActivePlayer = 0;
GameObjHandle InputManager::smuiMyObjHandle = kGameObjHandle_Held;
HWInputData InputManager::smHWInputDataBuffer[InputManager::kBufferSize] = {};
// Next free entry of the shared term buffer. Mappings only append to it. It goes back to the
// game-specific start on a flush and to zero when the manager is destroyed.
uint32_t InputManager::smuiHWInputDataBufferIndex = 0;
uint32_t InputManager::smuiGameSpecificLogicInputStartIndex = 0;
// Marker for an alternative deliberately left without a binding. It is recognised by its address,
// so tables must point at this object and not at a copy.
HWInputData InputManager::smHWInputEmpty = {};
uint32_t InputManager::smuiInputTypeCount = 0;
uint32_t InputManager::smuiPresetCount = 0;
uint8_t InputManager::smuiPlayerCurrentControlPreset[InputManager::kMaxPads] = {};
uint32_t InputManager::smhPrompt = 0xFFFFFFFFu;
// Rebuilt from the players' lockedPad values on each input update, so lockedPad is the lasting
// state and this array is derived from it.
uint8_t InputManager::smbPadIsLocked[InputManager::kMaxPads] = {};
bool InputManager::smbFirstPlayerHasALockedPad = false;

// Pad input index waiting to be overridden on each pad, or '#' when nothing waits. There is one
// slot per pad, so a second request before the next update replaces the first.
uint8_t InputManagerImp::smForcedHardwareInput[InputManager::kMaxPads] = {'#'};
float InputManagerImp::smfForcedHardwareInputValue[InputManager::kMaxPads] = {1.0f};
// Glyph character by pad input index, where 0 means the input has no glyph. Two indices may share
// one: 8 and 9 both give 0x309.
const uint16_t InputManagerImp::smLogicInputToUnicode[kPad_Count] = {
    0x300, 0x301, 0x302, 0x303, 0x304, 0x305, 0x306, 0x307, 0x309, 0x309, 0x30E, 0x30E, 0, 0, 0, 0, 0, 0};

InputManager_PlayerData* InputManagerMain::smpTempPlayerData = nullptr;
InputManager_LogicInput* InputManagerMain::smpTempLogicInputData = nullptr;

namespace {

constexpr uint32_t kTypePad = 1;
constexpr uint32_t kNoneHandle = 0xFFFFFFFFu;
constexpr uint32_t kTagValueSize = 33;
constexpr uint32_t kUnassignedStringCRC = 0x93F5C0CDu;
constexpr uint32_t kHomeNoticeCRC = 0x7EE84035u;
constexpr uint32_t kAnyObjectType = 264;
constexpr uint32_t kMainLogicInputCount = 35;
// The values last written to the `gameinput` channel (player 0).
constexpr uint32_t kLoggedInputs = 85;
// Only a value that differs from the one kept here is logged, which keeps a held button from
// writing a line on each update.
float sLogged[kLoggedInputs] = {};


// The menu set: tag and logic input (the value is that input's first glyph).
struct MenuTag {
    const char* szName;
    uint32_t uiInput;
};
constexpr MenuTag kMenuTags[] = {
    {"MENUX", 7},         {"MENUY", 8},         {"MENUSELECT", 9},    {"MENUBACK", 10},
    {"MENUCANCEL", 11},   {"PRESSSTART", 2},    {"MENUSTART", 12},    {"MENUPREVPAGE", 18},
    {"MENUNEXTPAGE", 19}, {"MENUOPT1", 20},     {"MENUOPT2", 21},     {"CUTSCENESKIP", 5},
    {"NEXTHINT", 22},
};

// uiContext is a bit mask tested against the engine's input mask, and an input is evaluated only
// when they share a bit. With mask 1, input 2 (context 3) is live and input 30 (context 2) is not.
// 0xFFFFFFFF matches any mask except zero.
struct Context {
    uint32_t uiInput;
    uint32_t uiContext;
};
// Inputs missing here, such as 4 or 23, keep the context they already have. That is zero after
// allocation, so they are not evaluated until SetInputContext gives them one.
constexpr Context kMenuContexts[] = {
    {0, 0xFFFFFFFFu}, {1, 0xFFFFFFFFu}, {24, 0xFFFFFFFFu}, {2, 3},      {3, 3},       {5, 3},       {6, 3},
    {7, 0x8012},      {8, 0x8012},      {9, 0x9012},       {10, 0x8012}, {11, 0x8002}, {12, 11},     {13, 19},
    {14, 16},         {15, 0xFFFFFFFFu}, {16, 0xFFFFFFFFu}, {17, 0xFFFFFFFFu}, {18, 0x8002}, {19, 0x8002},
    {20, 0x8002},     {21, 0x8012},     {22, 0x901A},      {30, 2},      {31, 2},      {32, 2},      {33, 2},
};

}  // namespace

HWInputData InputManager::PadTerm(uint32_t index, uint16_t flags, float deadZone) {
    HWInputData t{};
    t.type = kTypePad;
    t.index = index;
    t.deadZone = deadZone;
    t.flags = flags;
    return t;
}

// Widens the name one character at a time, so names must be plain ASCII. A name longer than 23
// characters is cut to leave room for the terminator.
void InputManager::PublishTag(const char* name, const char16_t* value) {
    if (gpAPIHUD == nullptr || name == nullptr) return;
    char16_t tag[24];
    uint32_t i = 0;
    for (; name[i] != 0 && i + 1 < 24; ++i) tag[i] = char16_t(name[i]);
    tag[i] = 0;
    gpAPIHUD->TextWndSetTagValue(tag, value);
}

void InputManagerSetMenuContexts() {
    for (const Context& c : kMenuContexts) InputManager::SetInputContext(c.uiInput, c.uiContext);
}

// ---------------------------------------------------------------------------------------------
// InputManager

InputManager::InputManager(void* paramData) : BaseObject(0, paramData, false) {
    if (gpAPIGameObj != nullptr) gpAPIGameObj->Activate(kGameObjHandle_Self, nullptr, 1);
    // With zero active players UpdateInput evaluates nobody. A subclass constructor, which runs
    // after this one, raises the count.
    smuiActivePlayer = 0;
}

InputManager::~InputManager() { smuiHWInputDataBufferIndex = 0; }

// Needs the player array and both counts to be set already, because the engine is told here how
// many slots to hold: one player with 35 inputs gives 35.
void InputManager::PostInit() {
    BaseObject::PostInit();
    if (gpAPIInput != nullptr) {
        gpAPIInput->SetLogicInputMgr(kGameObjHandle_Self, nullptr);
        gpAPIInput->SetNbLogicInput(smuiPlayerCount * smuiLogicInputCount);
    }
    for (uint32_t p = 0; p < smuiPlayerCount && smpPlayerData != nullptr; ++p) {
        smpPlayerData[p].enabled = 1;
        smpPlayerData[p].lockedPad = kNoPad;
    }
    for (uint8_t& locked : smbPadIsLocked) locked = 0;
    smHWInputEmpty = HWInputData{};
    smHWInputEmpty.type = 0xFFFFFFFFu;
    smHWInputEmpty.index = 0xFFFFFFFFu;
    smHWInputEmpty.flags = 0xFFFF;
    // ForceInput and GetLogicInputFontID address their messages to this handle, so it has to be
    // known before the first font tags are published.
    smuiMyObjHandle = gpAPIGameObj != nullptr ? gpAPIGameObj->GetGameObj(kGameObjHandle_Self, nullptr) : kNoneHandle;
    std::memset(sLogged, 0, sizeof sLogged);
}

// Payloads are copied into local structs before use, so the sender's buffer needs no particular
// alignment. Font requests end here with 1; the other messages handled here still go on to
// BaseObject.
int32_t InputManager::HandleMessage(uint32_t message, void* data) {
    if (message == EngineMessages_e::kMsg_InputUpdate) {
        if (data != nullptr) {
            UpdateInput(static_cast<InputUpdate_MsgData*>(data));
            PostUpdateInput();
        }
    } else if (message == kMsg_InvalidateLockedPad) {
        InvalidateLockedPadEx();
    } else if (message == kMsg_ForceInput && data != nullptr) {
        // The flags are set or cleared as bits, while value, frames and duration are overwritten
        // in both cases. Clearing a forced state therefore also replaces the stored value.
        ForceInputData force;
        std::memcpy(&force, data, sizeof force);
        InputManager_LogicInput* record = Record(force.player, force.logicInput);
        if (record != nullptr) {
            if (force.set) record->flags = uint16_t(record->flags | force.flags);
            else record->flags = uint16_t(record->flags & ~force.flags);
            record->value = force.value;
            record->forceFrames = force.frames;
            record->forceTime = force.duration;
        }
    } else if (message == kMsg_GetInputFont) {
        if (data == nullptr) return 1;
        GetFontData font;
        std::memcpy(&font, data, sizeof font);
        font.result = GetFont(font);
        // The sender reads the glyph out of its own payload, so the whole struct is copied back
        // with result filled in.
        std::memcpy(data, &font, sizeof font);
        return 1;
    } else if (message == kMsg_LoadControlPreset && data != nullptr) {
        // Reads exactly five bytes, the player word and the preset byte at offset 4, so a payload
        // without trailing padding is enough.
        LoadControlPresetData preset;
        std::memcpy(&preset.player, data, sizeof preset.player);
        std::memcpy(&preset.preset, static_cast<uint8_t*>(data) + 4, 1);
        LoadControlPreset(preset.player, preset.preset);
        // Flushing the game inputs zeroes their contexts, and new bindings change the glyphs.
        // Contexts and tags are therefore renewed after the preset is loaded, not before.
        InitInputContexts();
        SetFontTagValues();
    }
    return BaseObject::HandleMessage(message, data);
}

float InputManager::CheckLogicInput(uint32_t, InputUpdate_MsgData*, const HWInputData&, uint32_t) { return 0.0f; }

uint32_t InputManager::GetFont(const GetFontData&) { return 0; }

void InputManager::InvalidateLockedPadEx() {
    for (uint32_t p = 0; p < smuiPlayerCount && smpPlayerData != nullptr; ++p) smpPlayerData[p].lockedPad = kNoPad;
}

// Runs in two passes. The first drops locks on pads that are gone and marks the pads still taken;
// the second gives a free pad to a player without one. The marks must be complete first, or two
// players could be given the same pad.
void InputManager::UpdateLockedPad(InputUpdate_MsgData* input) {
    const uint32_t word = input != nullptr ? input->uiZero0 : 0;
    for (uint8_t& locked : smbPadIsLocked) locked = 0;
    if (smpPlayerData == nullptr) return;
    for (uint32_t p = 0; p < smuiPlayerCount; ++p) {
        InputManager_PlayerData& player = smpPlayerData[p];
        if (player.lockedPad >= kMaxPads) continue;
        if (gpAPIInput != nullptr && gpAPIInput->IsGamepadConnected(player.lockedPad)) {
            smbPadIsLocked[player.lockedPad] = 1;
        } else {
            OnPadDisconnect(p, player.lockedPad, word);
            player.lockedPad = kNoPad;
            if (p == 0) smbFirstPlayerHasALockedPad = true;
        }
    }
    for (uint32_t p = 0; p < smuiPlayerCount; ++p) {
        InputManager_PlayerData& player = smpPlayerData[p];
        if (player.lockedPad != kNoPad || !player.enabled) continue;
        for (uint32_t pad = 0; pad < kMaxPads; ++pad) {
            if (smbPadIsLocked[pad] || !IsInputToLockPad(input, pad, p)) continue;
            player.lockedPad = pad;
            if (p == 0) smbFirstPlayerHasALockedPad = true;
            smbPadIsLocked[pad] = 1;
            OnPadReconnect(p, pad, word);
            // At most one pad is assigned per update.
            return;
        }
        // Reached when the first enabled player without a pad found none. Later players are not
        // tried, so pads are handed out in player order.
        return;
    }
}

// Bounds-checked way to a record. Null covers a missing array as well as a player or input out of
// range, and callers treat it as nothing to do.
InputManager_LogicInput* InputManager::Record(uint32_t player, uint32_t logicInput) {
    if (smpPlayerData == nullptr || player >= smuiPlayerCount || logicInput >= smuiLogicInputCount) return nullptr;
    InputManager_LogicInput* inputs = smpPlayerData[player].logicInputs;
    return inputs != nullptr ? &inputs[logicInput] : nullptr;
}

// Alternatives are tried in order and work as an OR: without kLogic_Accumulate the first one
// giving a nonzero value wins. The terms inside one alternative work as an AND, since a term near
// zero resets the result and ends that alternative. For L and R mapped together, L = 1 and R = 0
// sets r to 1, then back to 0, and the next alternative is tried.
float InputManager::Evaluate(uint32_t player, InputUpdate_MsgData* input, uint32_t j) {
    InputManager_LogicInput& record = smpPlayerData[player].logicInputs[j];
    const bool invert = (smpPlayerData[player].flags & 1u) != 0;
    float r = 0.0f;
    float b = 0.0f;
    const uint32_t alternatives = record.tableCount < kMaxAlternatives ? record.tableCount : kMaxAlternatives;
    for (uint32_t a = 0; a < alternatives; ++a) {
        const HWInputDataTable& table = record.tables[a];
        // Alternatives are filled from slot 0 without gaps, so an empty or marker table ends the
        // search.
        if (table.pData == nullptr || table.pData == &smHWInputEmpty || table.pData[0].type == 0) break;
        for (uint32_t t = 0; t < table.count; ++t) {
            const HWInputData& term = table.pData[t];
            if (term.type == 0) break;
            float v = CheckLogicInput(player, input, term, j);
            if (term.flags != 0) {
                bool zeroed = false;
                // A value inside the dead zone skips the range and sign tests. With a dead zone of
                // 0.65, 0.5 becomes 0 while 0.7 passes through unscaled.
                if ((term.flags & kTerm_DeadZone) && std::fabs(v) < term.deadZone) {
                    v = 0.0f;
                    zeroed = true;
                } else {
                    if ((term.flags & kTerm_Range) && (v < term.rangeMin || v > term.rangeMax)) v = 0.0f, zeroed = true;
                    if ((term.flags & kTerm_NoPositive) && v > 0.0f) v = 0.0f, zeroed = true;
                    if ((term.flags & kTerm_NoNegative) && v < 0.0f) v = 0.0f, zeroed = true;
                }
                if ((term.flags & kTerm_Negate) && !zeroed) v = -v;
                if (term.flags & kTerm_Scale) v *= term.scale;
                // Released and held terms are conditions only. When met they add nothing to r and
                // the next term is read; when not met they cancel the whole alternative. An
                // alternative made only of such terms therefore yields 0.
                if (term.flags & kTerm_Released) {
                    if (std::fabs(v) > 0.01f) {
                        r = 0.0f;
                        break;
                    }
                    continue;
                }
                if (term.flags & kTerm_Held) {
                    if (std::fabs(v) < 0.01f) {
                        r = 0.0f;
                        break;
                    }
                    continue;
                }
                if (term.flags & kTerm_Clamp) v = v < -1.0f ? -1.0f : (v > 1.0f ? 1.0f : v);
            }
            // Inversion needs both sides: bit 0 of the player's flags and kLogic_Invertible on the
            // input. Inputs without that flag keep their direction.
            if (invert && (record.flags & kLogic_Invertible)) v = -v;
            if ((record.flags & kLogic_Accumulate) || (term.flags & kTerm_Add)) {
                r += v;
            } else if (std::fabs(v) < 0.001f) {
                r = 0.0f;
                // Leaves only the term loop. As r is 0, the next alternative still gets its
                // chance.
                break;
            } else if (std::fabs(v) > std::fabs(r)) {
                // The term with the larger magnitude decides and keeps its sign: 0.4 followed by
                // -0.9 gives -0.9.
                r = v;
            }
        }
        if (record.flags & kLogic_Accumulate) {
            b = r > b ? r : b;
        } else if (r != 0.0f) {
            break;
        }
    }
    return record.flags == kLogic_Accumulate ? b : r;
}

// The order matters: pad locks are settled first, then UpdateSpecificInput may overwrite raw pad
// values, and only then are the inputs evaluated, so an override shows in the same update. For
// each input a one-time force comes before a lasting force, which comes before the context test.
void InputManager::UpdateInput(InputUpdate_MsgData* input) {
    UpdateLockedPad(input);
    const uint32_t mask = gpAPIInput != nullptr ? gpAPIInput->GetInputMask() : 0;
    if (smpPlayerData == nullptr) return;
    const uint32_t players = smuiActivePlayer < smuiPlayerCount ? smuiActivePlayer : smuiPlayerCount;
    const uint32_t frame = gpAPIEngine != nullptr ? gpAPIEngine->GetFrameCount() : 0;
    for (uint32_t p = 0; p < players; ++p) {
        UpdateSpecificInput(p, input);
        // Bit 1 of the player's flags suspends evaluation, but UpdateSpecificInput has already run
        // for that player.
        if ((smpPlayerData[p].flags & 2u) || smpPlayerData[p].logicInputs == nullptr) continue;
        for (uint32_t j = 0; j < smuiLogicInputCount; ++j) {
            InputManager_LogicInput& record = smpPlayerData[p].logicInputs[j];
            const uint32_t slot = p * smuiLogicInputCount + j;
            // Inputs with no slot in the engine's array write here instead, so their force timers
            // and kept values still advance.
            float scratch = 0.0f;
            float* out = input->pLogicInputs != nullptr && slot < input->uiLogicInputCount ? &input->pLogicInputs[slot]
                                                                                             : &scratch;
            if (record.flags & kLogic_ForcedOnce) {
                *out = record.value;
                // Value and flag are dropped together after one update. If kLogic_Forced is set as
                // well, the next update takes that branch and outputs 0.
                record.value = 0.0f;
                record.flags = uint16_t(record.flags & ~kLogic_ForcedOnce);
            } else if (record.flags & kLogic_Forced) {
                *out = record.value;
                // Without kLogic_Timed the force lasts until a message or SetLogicInputFlags
                // clears it.
                if (record.flags & kLogic_Timed) {
                    const float dt = gpAPIEngine != nullptr ? gpAPIEngine->GetDeltaTime(kDelta_Unscaled) : 0.0f;
                    // Subtracts no more than is left, so the time stops at 0.
                    record.forceTime -= dt < record.forceTime ? dt : record.forceTime;
                    // The force ends only when both frames and time have run out. With 2 frames,
                    // 0.01 s and a step of 0.016 s, the first two updates use up the frames and
                    // the third clears the flags, having still output the forced value.
                    if (record.forceFrames != 0) {
                        --record.forceFrames;
                    } else if (record.forceTime <= 0.0f) {
                        record.flags = uint16_t(record.flags & ~(kLogic_Forced | kLogic_Timed));
                    }
                }
            } else if ((record.context & mask) == 0) {
                // Outside its context an input with kLogic_KeepLast repeats its last evaluated
                // value. Without that flag the engine's slot is left as it was.
                if (record.flags & kLogic_KeepLast) *out = record.value;
            } else {
                *out = Evaluate(p, input, j);
                if (record.flags & kLogic_KeepLast) record.value = *out;
            }
            if (p == 0 && j < kLoggedInputs && *out != sLogged[j]) {
                sLogged[j] = *out;
                VK_LOG("gameinput", "F%u in %u = %.3f", frame, j, double(*out));
            }
        }
    }
}

// Adds up the players selected by the mask and clamps the sum: 0.7 and 0.6 give 1, not 1.3.
// Players past 31 are left out because the mask has 32 bits and a larger shift would be undefined.
float InputManager::GetInput(uint32_t playerMask, uint32_t logicInput) {
    float sum = 0.0f;
    for (uint32_t p = 0; p < smuiPlayerCount && p < 32; ++p) {
        if ((playerMask & (1u << p)) == 0) continue;
        const InputManager_LogicInput* record = Record(p, logicInput);
        if (record == nullptr || gpAPIInput == nullptr) continue;
        // While no input mask is applied, the value stored by UpdateInput stands in for the
        // engine's.
        if ((record->flags & kLogic_KeepLast) && gpAPIInput->GetCurrentlyAppliedInputMask() == 0) {
            sum += record->value;
        } else {
            sum += gpAPIInput->GetInput(p * smuiLogicInputCount + logicInput, gpAPIInput->GetInputMask());
        }
    }
    return sum < -1.0f ? -1.0f : (sum > 1.0f ? 1.0f : sum);
}

bool InputManager::GetInputDown(uint32_t playerMask, uint32_t logicInput) {
    if (gpAPIInput == nullptr || logicInput >= smuiLogicInputCount) return false;
    for (uint32_t p = 0; p < smuiPlayerCount && p < 32; ++p) {
        if ((playerMask & (1u << p)) == 0) continue;
        // The slot must follow the same formula as in UpdateInput. With 35 inputs, input 9 of
        // player 1 is slot 44.
        if (gpAPIInput->IsInputDown(p * smuiLogicInputCount + logicInput, gpAPIInput->GetInputMask())) return true;
    }
    return false;
}

// Only queues the request. The record changes when HandleMessage receives it, so reading the input
// straight after this call still gives the old state.
void InputManager::ForceInput(const ForceInputData& data) {
    if (gpAPILogic == nullptr) return;
    gpAPILogic->PostMessage(smuiMyObjHandle, nullptr, kMsg_ForceInput, &data, sizeof data, EngineStates_e(0xFFFFFFFFu));
}

// Player 0 speaks for the others here, because SetInputContext writes the same context to each
// player.
uint32_t InputManager::GetInputContext(uint32_t logicInput) {
    const InputManager_LogicInput* record = Record(0, logicInput);
    return record != nullptr ? record->context : 0;
}

void InputManager::SetInputContext(uint32_t logicInput, uint32_t context) {
    for (uint32_t p = 0; p < smuiPlayerCount; ++p) {
        InputManager_LogicInput* record = Record(p, logicInput);
        if (record != nullptr) record->context = context;
    }
}

void InputManager::SetLogicInputFlags(uint32_t player, uint32_t logicInput, uint32_t bits, bool set) {
    InputManager_LogicInput* record = Record(player, logicInput);
    if (record == nullptr) return;
    record->flags = uint16_t(set ? (record->flags | bits) : (record->flags & ~bits));
}

// Adds a single-term alternative. The record's present flags are passed through because
// AddMultiLogicInput overwrites them.
bool InputManager::AddLogicInput(uint32_t player, uint32_t logicInput, uint32_t type, uint32_t index, uint16_t flags,
                                 float deadZone, float scale) {
    HWInputData term{};
    term.type = type;
    term.index = index;
    term.deadZone = deadZone;
    term.scale = scale;
    term.flags = flags;
    InputManager_LogicInput* record = Record(player, logicInput);
    if (record == nullptr) return false;
    return AddMultiLogicInput(player, logicInput, &term, 1, record->flags);
}

// The terms are copied into the shared buffer, so the caller's array may be a local. The given
// flags replace those of the whole input, including its earlier alternatives.
bool InputManager::AddMultiLogicInput(uint32_t player, uint32_t logicInput, const HWInputData* terms, uint8_t count,
                                      uint16_t logicFlags) {
    InputManager_LogicInput* record = Record(player, logicInput);
    if (record == nullptr || terms == nullptr || count == 0 || count > kMaxAlternatives) {
        VK_LOG("gameinput", "mapping of input %u for player %u refused (%u terms)", logicInput, player, count);
        return false;
    }
    // Both limits are checked before anything is written, so a refused mapping leaves record and
    // buffer unchanged.
    if (record->tableCount >= kMaxAlternatives || smuiHWInputDataBufferIndex + count >= kBufferSize) {
        VK_LOG("gameinput", "mapping of input %u refused: %s", logicInput,
               record->tableCount >= kMaxAlternatives ? "four alternatives held" : "term buffer full");
        return false;
    }
    HWInputData* at = &smHWInputDataBuffer[smuiHWInputDataBufferIndex];
    std::memcpy(at, terms, sizeof(HWInputData) * count);
    smuiHWInputDataBufferIndex += count;
    record->tables[record->tableCount].pData = at;
    record->tables[record->tableCount].count = count;
    record->flags = logicFlags;
    ++record->tableCount;
    return true;
}

// Puts the marker in the next free alternative; in slot 0 it makes CreateInputTag show the
// unassigned text. tableCount stays the same, so a later mapping takes the slot over.
void InputManager::AddUnusedLogicInput(uint32_t player, uint32_t logicInput) {
    InputManager_LogicInput* record = Record(player, logicInput);
    if (record == nullptr || record->tableCount >= kMaxAlternatives) return;
    record->tables[record->tableCount].pData = &smHWInputEmpty;
    record->tables[record->tableCount].count = 1;
}

void InputManager::FlushAllGameSpecificLogicInput(uint32_t player) {
    if (player >= smuiPlayerCount) return;
    for (uint32_t j = kFirstGameInput; j <= kLastGameInput; ++j) {
        InputManager_LogicInput* record = Record(player, j);
        if (record == nullptr) continue;
        record->context = 0;
        record->flags = 0;
        record->value = 0.0f;
        for (HWInputDataTable& table : record->tables) table = HWInputDataTable{nullptr, 0};
        record->tableCount = 0;
    }
    // The next mappings overwrite the terms from this index on, so terms that must outlive a flush
    // have to lie below it.
    smuiHWInputDataBufferIndex = smuiGameSpecificLogicInputStartIndex;
}

uint16_t InputManager::GetLogicInputFontID(uint32_t logicInput, uint32_t player, uint32_t alternative, uint32_t term) {
    const InputManager_LogicInput* record = Record(player, logicInput);
    if (record == nullptr || term >= 4 || alternative >= kMaxAlternatives) return 0;
    const HWInputDataTable& table = record->tables[alternative];
    if (term >= table.count || table.pData == nullptr || table.pData == &smHWInputEmpty) return 0;
    const HWInputData& t = table.pData[term];
    if (t.type == 0 || t.type == 0xFFFFFFFFu) return 0;
    // The glyph is asked for by message, which HandleMessage answers through GetFont, so the
    // result is ready in data when SendMessage returns.
    GetFontData data{player, t.type, t.index, t.flags, logicInput, 0};
    if (gpAPILogic == nullptr) return 0;
    gpAPILogic->SendMessage(smuiMyObjHandle, nullptr, kMsg_GetInputFont, &data);
    // Only the low 16 bits are kept, so a result of 0xFFFFFFFF arrives as 0xFFFF, the value
    // CreateInputTag turns into empty text.
    return uint16_t(data.result & 0xFFFFu);
}

// Two glyphs with spacing take five characters and a terminator, so the buffer needs room for six.
// If glyph1 is 0 the buffer is not touched, not even terminated.
char16_t* InputManager::CreateSpecialTag(char16_t* out, uint16_t glyph1, uint16_t glyph2, bool spaced,
                                         char16_t separator) {
    if (out == nullptr || glyph1 == 0) return out;
    uint32_t n = 0;
    out[n++] = char16_t(glyph1);
    if (glyph2 != 0) {
        if (spaced) out[n++] = u' ';
        out[n++] = separator;
        if (spaced) out[n++] = u' ';
        out[n++] = char16_t(glyph2);
    }
    out[n] = 0;
    return out;
}

// Builds the text from the first two terms of the first alternative only. The buffer must hold 33
// characters, the bound used for the unassigned text.
char16_t* InputManager::CreateInputTag(char16_t* out, uint32_t logicInput, bool spaced, char16_t separator) {
    if (out == nullptr) return out;
    out[0] = 0;
    const InputManager_LogicInput* record = Record(0, logicInput);
    if (record != nullptr && record->tables[0].pData == &smHWInputEmpty) {
        if (gpAPIHUD != nullptr && gpAPIString != nullptr) {
            gpAPIString->FormatWString(out, kTagValueSize, gpAPIHUD->FindStringFromCRC(kUnassignedStringCRC));
        }
        return out;
    }
    const uint16_t glyph1 = GetLogicInputFontID(logicInput, 0, 0, 0);
    if (glyph1 == 0xFFFF) return out;
    uint16_t glyph2 = GetLogicInputFontID(logicInput, 0, 0, 1);
    // A second term that must be released is a condition and not a button to press, so it is not
    // shown.
    if (record != nullptr && record->tables[0].count > 1 && record->tables[0].pData != nullptr &&
        (record->tables[0].pData[1].flags & kTerm_Released))
        glyph2 = 0;
    out[0] = char16_t(glyph1);
    out[1] = 0;
    if (glyph1 != 0 && glyph2 != 0) CreateSpecialTag(out, glyph1, glyph2, spaced, separator);
    return out;
}

void InputManager::PublishMenuTags() {
    for (const MenuTag& tag : kMenuTags) {
        char16_t value[9] = {};
        // An input without a glyph gives 0 here, which publishes an empty text and replaces the
        // tag's former value.
        value[0] = char16_t(GetLogicInputFontID(tag.uiInput, 0, 0, 0));
        PublishTag(tag.szName, value);
    }
    const char16_t space[2] = {0x7F, 0};
    PublishTag("SPACE", space);
    const char16_t backslash[2] = {0x5C, 0};
    PublishTag("BACKSLASH", backslash);
}

void InputManager::SetFontTagValues() { PublishMenuTags(); }

// ---------------------------------------------------------------------------------------------
// InputManagerImp

InputManagerImp::InputManagerImp(void* paramData) : InputManager(paramData) {}

void InputManagerImp::PostInit() {
    InputManager::PostInit();
    // The base has just cleared the locks. Each player starts on the pad with its own number, so
    // no button press is needed to claim one.
    for (uint32_t p = 0; p < smuiPlayerCount && smpPlayerData != nullptr; ++p) smpPlayerData[p].lockedPad = p;
    smuiInputTypeCount = 2;
    // The menus' and the system's mapping (player 0).
    AddLogicInput(0, 3, kTypePad, kPad_B, 0, 0.0f, 0.0f);
    AddLogicInput(0, 5, kTypePad, kPad_B, 0, 0.0f, 0.0f);
    // Four separate alternatives, so any one of the buttons triggers input 6. They use up its four
    // slots; a fifth mapping would be refused.
    for (uint32_t button : {kPad_A, kPad_B, kPad_X, kPad_Y}) AddLogicInput(0, 6, kTypePad, button, 0, 0.0f, 0.0f);
    AddLogicInput(0, 3, kTypePad, kPad_Start, 0, 0.0f, 0.0f);
    AddLogicInput(0, 12, kTypePad, kPad_Start, 0, 0.0f, 0.0f);
    AddLogicInput(0, 2, kTypePad, kPad_Start, 0, 0.0f, 0.0f);
    AddLogicInput(0, 14, kTypePad, kPad_Start, 0, 0.0f, 0.0f);
    // One alternative with two terms, so both shoulder buttons must be down together. Two separate
    // mappings would let either one trigger it.
    const HWInputData lr[2] = {PadTerm(kPad_L), PadTerm(kPad_R)};
    AddMultiLogicInput(0, 13, lr, 2, 0);
    AddLogicInput(0, 15, kTypePad, kPad_Touch, 0, 0.0f, 0.0f);
    AddLogicInput(0, 16, kTypePad, kPad_TouchX, 0, 0.0f, 0.0f);
    AddLogicInput(0, 17, kTypePad, kPad_TouchY, 0, 0.0f, 0.0f);
    // The stick is mapped before the D-pad and so supplies the glyph of the menu tag. A stick at
    // 0.5 falls in the dead zone, and the D-pad is read instead.
    AddLogicInput(0, 7, kTypePad, kPad_StickX, kTerm_DeadZone, 0.65f, 0.0f);
    AddLogicInput(0, 7, kTypePad, kPad_DPadX, 0, 0.0f, 0.0f);
    AddLogicInput(0, 8, kTypePad, kPad_StickY, kTerm_DeadZone, 0.65f, 0.0f);
    AddLogicInput(0, 8, kTypePad, kPad_DPadY, 0, 0.0f, 0.0f);
    AddLogicInput(0, 9, kTypePad, kPad_A, 0, 0.0f, 0.0f);
    AddLogicInput(0, 10, kTypePad, kPad_B, 0, 0.0f, 0.0f);
    AddLogicInput(0, 11, kTypePad, kPad_B, 0, 0.0f, 0.0f);
    AddLogicInput(0, 18, kTypePad, kPad_L, 0, 0.0f, 0.0f);
    AddLogicInput(0, 19, kTypePad, kPad_R, 0, 0.0f, 0.0f);
    AddLogicInput(0, 20, kTypePad, kPad_Y, 0, 0.0f, 0.0f);
    AddLogicInput(0, 21, kTypePad, kPad_X, 0, 0.0f, 0.0f);
    AddLogicInput(0, 22, kTypePad, kPad_X, 0, 0.0f, 0.0f);
    struct Direction {
        uint32_t uiInput;
        uint32_t uiDPad;
        uint32_t uiStick;
        uint16_t uiFlags;
    };
    // Each direction keeps one half of an axis and its sign. For input 30 a stick at -0.8 gives
    // -0.8, while 0.9 is zeroed by kTerm_NoPositive. Inputs 30 and 33 therefore report negative
    // values when pressed.
    constexpr Direction kDirections[] = {{30, kPad_DPadX, kPad_StickX, kTerm_DeadZone | kTerm_NoPositive},
                                         {31, kPad_DPadY, kPad_StickY, kTerm_DeadZone | kTerm_NoNegative},
                                         {32, kPad_DPadX, kPad_StickX, kTerm_DeadZone | kTerm_NoNegative},
                                         {33, kPad_DPadY, kPad_StickY, kTerm_DeadZone | kTerm_NoPositive}};
    for (const Direction& d : kDirections) {
        AddLogicInput(0, d.uiInput, kTypePad, d.uiDPad, d.uiFlags, 0.75f, 0.0f);
        AddLogicInput(0, d.uiInput, kTypePad, d.uiStick, d.uiFlags, 0.75f, 0.0f);
    }
}

// A refused home button makes the notice object appear if it exists. The message counts as handled
// either way and does not reach the base classes.
int32_t InputManagerImp::HandleMessage(uint32_t message, void* data) {
    if (message == EngineMessages_e::kMsg_HomeButtonRefused) {
        if (gpAPIGameObj != nullptr && gpAPILogic != nullptr) {
            const GameObjHandle notice = gpAPIGameObj->FindGameObjFromCRC(kAnyObjectType, kHomeNoticeCRC);
            if (notice != kInvalidGameObjHandle) {
                uint32_t show = 1;
                gpAPILogic->SendMessage(notice, nullptr, kMsg_HUDAppear, &show);
            }
        }
        return 1;
    }
    return InputManager::HandleMessage(message, data);
}

// Writes the waiting override into the raw pad values, so inputs mapped to that pad input see it
// like a real press.
void InputManagerImp::UpdateSpecificInput(uint32_t player, InputUpdate_MsgData* input) {
    if (smpPlayerData == nullptr || player >= smuiPlayerCount) return;
    const uint32_t pad = smpPlayerData[player].lockedPad;
    if (pad >= kMaxPads || smForcedHardwareInput[pad] == '#') return;
    const uint32_t index = smForcedHardwareInput[pad];
    if (input != nullptr && input->ppPadValues != nullptr && input->ppPadValues[pad] != nullptr && index < kPad_Count) {
        input->ppPadValues[pad][index] = smfForcedHardwareInputValue[pad];
    }
    // Cleared even if there was no pad array to write to, so an override lasts one update and is
    // never carried over.
    smForcedHardwareInput[pad] = '#';
}

float InputManagerImp::CheckLogicInput(uint32_t, InputUpdate_MsgData* input, const HWInputData& term, uint32_t) {
    if (input == nullptr || input->ppPadValues == nullptr || input->ppPadValues[0] == nullptr || term.index >= kPad_Count)
        return 0.0f;
    return input->ppPadValues[0][term.index];
}

// An index outside the table gives 0, meaning no glyph.
uint32_t InputManagerImp::GetFont(const GetFontData& data) {
    return data.index < kPad_Count ? smLogicInputToUnicode[data.index] : 0u;
}

// Takes effect at the player's next UpdateSpecificInput. Without a locked pad, or with an index
// out of range, the request is dropped.
void InputManagerImp::ForceHardwareInput(uint32_t player, uint32_t index, float value) {
    if (smpPlayerData == nullptr || player >= smuiPlayerCount) return;
    const uint32_t pad = smpPlayerData[player].lockedPad;
    if (pad >= kMaxPads || index >= kPad_Count) return;
    smForcedHardwareInput[pad] = uint8_t(index);
    smfForcedHardwareInputValue[pad] = value;
}

// ---------------------------------------------------------------------------------------------
// InputManagerMain

namespace {

// A zeroed array of `count` records behind the two header words (1 and the block's handle).
template <class T>
T* AllocArray(uint32_t count, uint32_t* block) {
    *block = 0;
    if (gpAPIUtil == nullptr) return nullptr;
    // The eight extra bytes hold the header. The returned pointer lies behind it, so the memory
    // must be freed through the handle in *block and not through that pointer.
    const uint32_t size = 8 + uint32_t(sizeof(T)) * count;
    *block = gpAPIUtil->MemoryAlloc(size);
    uint8_t* data = *block != 0 ? static_cast<uint8_t*>(gpAPIUtil->MemoryGetData(*block)) : nullptr;
    if (data == nullptr) {
        VK_LOG("gameinput", "no memory for %u input records", count);
        *block = 0;
        return nullptr;
    }
    // Zeroing is needed: a tableCount, context and flags of 0 make a record unmapped and inactive.
    std::memset(data, 0, size);
    const uint32_t header[2] = {1, *block};
    std::memcpy(data, header, sizeof header);
    return reinterpret_cast<T*>(data + 8);
}

}  // namespace

InputManagerMain::InputManagerMain(void* paramData) : InputManagerImp(paramData), muiPlayerBlock(0), muiInputBlock(0) {
    // The base constructor has already set this to 0, so it must be raised here and not earlier.
    smuiActivePlayer = 1;
    smuiLogicInputCount = kMainLogicInputCount;
}

InputManagerMain::~InputManagerMain() {
    // The shared pointer is cleared only if it still refers to this manager's array, so an array
    // installed by someone else stays in use.
    if (smpPlayerData == smpTempPlayerData) smpPlayerData = nullptr;
    if (gpAPIUtil != nullptr) {
        if (muiPlayerBlock != 0) gpAPIUtil->MemoryFree(muiPlayerBlock);
        if (muiInputBlock != 0) gpAPIUtil->MemoryFree(muiInputBlock);
    }
    smpTempPlayerData = nullptr;
    smpTempLogicInputData = nullptr;
}

// The arrays and the player count come first, since the base PostInit maps into them. Contexts and
// tags come last, because the tags take their glyphs from the finished mappings.
void InputManagerMain::PostInit() {
    smpTempPlayerData = AllocArray<InputManager_PlayerData>(1, &muiPlayerBlock);
    smpTempLogicInputData = AllocArray<InputManager_LogicInput>(kMainLogicInputCount, &muiInputBlock);
    if (smpTempPlayerData == nullptr || smpTempLogicInputData == nullptr) {
        // If either allocation fails the manager runs with no players, so lookups find no record
        // and mappings are refused. A block that was obtained is still freed by the destructor.
        smuiPlayerCount = 0;
        smpPlayerData = nullptr;
    } else {
        smuiPlayerCount = 1;
        smpTempPlayerData[0].logicInputs = smpTempLogicInputData;
        smpPlayerData = smpTempPlayerData;
    }
    InputManagerImp::PostInit();
    InitInputContexts();
    SetFontTagValues();
}

void InputManagerMain::InitInputContexts() { InputManagerSetMenuContexts(); }

GL_LOGIC_FACTORY(InputManagerMain)
