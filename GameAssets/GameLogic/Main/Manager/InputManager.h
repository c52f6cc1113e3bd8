// The input manager chain's portable and console layers and the main package's manager.
// Once per frame the engine's input service hands the registered manager every hardware value
// of the pad (message 11); for every active player and logic input the manager evaluates the
// input's mapping (up to four alternatives of hardware terms), its forcing and its context
// against the input mask in force, and writes one float per logic input. Logic inputs 0 to 34
// are the menus' and the system's, 35 to 84 gameplay. Main thread.
#pragma once

#include <cstdint>

#include "API/BaseObject.h"
#include "Engine/GameObj/GOGameObjHandle.h"

struct InputUpdate_MsgData;

// One hardware term of a mapping.
struct HWInputData {
    uint32_t type;  // 0 ends a list, 1 the pad, 0xFFFFFFFF the unassigned marker
    uint32_t index;
    float deadZone;
    float rangeMin;
    float rangeMax;
    float scale;
    uint16_t flags;
};

// One alternative: its terms in the shared buffer.
struct HWInputDataTable {
    HWInputData* pData;
    uint8_t count;
};

struct InputManager_LogicInput {
    HWInputDataTable tables[4];
    float value;
    float forceTime;
    uint32_t context;
    uint16_t flags;
    uint8_t forceFrames;
    uint8_t tableCount;
};

struct InputManager_PlayerData {
    uint8_t enabled;
    uint32_t lockedPad;
    uint32_t flags;  // bit 0 invert the invertible inputs, bit 1 skipped by the update
    InputManager_LogicInput* logicInputs;
};

struct ForceInputData {
    uint32_t logicInput;
    uint32_t player;
    uint32_t flags;
    float value;
    float duration;
    uint8_t set;
    uint8_t frames;
};

struct GetFontData {
    uint32_t player;
    uint32_t type;
    uint32_t index;
    uint32_t flags;
    uint32_t logicInput;
    uint32_t result;
};

struct LoadControlPresetData {
    uint32_t player;
    uint8_t preset;
};

// Term flags.
enum HWInputFlags_e : uint16_t {
    kTerm_Negate = 0x0002,
    kTerm_NoPositive = 0x0004,
    kTerm_NoNegative = 0x0008,
    kTerm_Clamp = 0x0010,
    kTerm_DeadZone = 0x0020,
    kTerm_Released = 0x0040,
    kTerm_Held = 0x0080,
    kTerm_Scale = 0x0100,
    kTerm_Add = 0x0200,
    kTerm_Range = 0x0400,
};

// Logic-input flags.
enum LogicInputFlags_e : uint16_t {
    kLogic_Forced = 0x0400,
    kLogic_ForcedOnce = 0x0800,
    kLogic_Accumulate = 0x1000,
    kLogic_Invertible = 0x2000,
    kLogic_Timed = 0x4000,
    kLogic_KeepLast = 0x8000,
};

// Hardware indices of the pad array.
enum PadIndex_e : uint32_t {
    kPad_A = 0,
    kPad_B = 1,
    kPad_X = 2,
    kPad_Y = 3,
    kPad_R = 4,
    kPad_L = 5,
    kPad_Select = 6,
    kPad_Start = 7,
    kPad_DPadX = 8,
    kPad_DPadY = 9,
    kPad_StickX = 10,
    kPad_StickY = 11,
    kPad_TouchX = 15,
    kPad_TouchY = 16,
    kPad_Touch = 17,
    kPad_Count = 18,
};

class InputManager : public BaseObject {
public:
    static constexpr uint32_t kBufferSize = 200;
    static constexpr uint32_t kMaxAlternatives = 4;
    static constexpr uint32_t kMaxPads = 1;
    static constexpr uint32_t kNoPad = 255;
    static constexpr uint32_t kFirstGameInput = 35;
    static constexpr uint32_t kLastGameInput = 84;

    explicit InputManager(void* paramData);
    ~InputManager() override;
    void PostInit() override;
    int32_t HandleMessage(uint32_t message, void* data) override;

    virtual void PostUpdateInput() {}
    virtual void UpdateSpecificInput(uint32_t, InputUpdate_MsgData*) {}
    virtual float CheckLogicInput(uint32_t player, InputUpdate_MsgData* input, const HWInputData& term,
                                  uint32_t logicInput);
    virtual void UpdateLockedPad(InputUpdate_MsgData* input);
    virtual uint32_t GetFont(const GetFontData& data);
    virtual bool IsInputToLockPad(InputUpdate_MsgData*, uint32_t, uint32_t) { return false; }
    virtual void OnPadDisconnect(uint32_t, uint32_t, uint32_t) {}
    virtual void OnPadReconnect(uint32_t, uint32_t, uint32_t) {}
    virtual void SetFontTagValues();
    virtual void InvalidateLockedPadEx();
    virtual void LoadControlPreset(uint32_t, uint8_t) {}
    virtual void InitInputContexts() {}

    // Sum over the players of the mask, clamped to [-1, 1].
    static float GetInput(uint32_t playerMask, uint32_t logicInput);
    static bool GetInputDown(uint32_t playerMask, uint32_t logicInput);
    static void ForceInput(const ForceInputData& data);
    static uint32_t GetInputContext(uint32_t logicInput);
    static void SetInputContext(uint32_t logicInput, uint32_t context);
    static void SetLogicInputFlags(uint32_t player, uint32_t logicInput, uint32_t bits, bool set);
    static bool AddLogicInput(uint32_t player, uint32_t logicInput, uint32_t type, uint32_t index, uint16_t flags,
                              float deadZone, float scale);
    static bool AddMultiLogicInput(uint32_t player, uint32_t logicInput, const HWInputData* terms, uint8_t count,
                                   uint16_t logicFlags);
    static void AddUnusedLogicInput(uint32_t player, uint32_t logicInput);
    static void FlushAllGameSpecificLogicInput(uint32_t player);
    static uint16_t GetLogicInputFontID(uint32_t logicInput, uint32_t player, uint32_t alternative, uint32_t term);
    static char16_t* CreateInputTag(char16_t* out, uint32_t logicInput, bool spaced, char16_t separator);
    static char16_t* CreateSpecialTag(char16_t* out, uint16_t glyph1, uint16_t glyph2, bool spaced, char16_t separator);
    // The record of one player's logic input, or null out of range.
    static InputManager_LogicInput* Record(uint32_t player, uint32_t logicInput);
    // A pad term of a mapping.
    static HWInputData PadTerm(uint32_t index, uint16_t flags = 0, float deadZone = 0.0f);
    // Publishes a font tag named in ASCII.
    static void PublishTag(const char* name, const char16_t* value);
    // Evaluates one logic input from hardware (the mapping's alternatives).
    float Evaluate(uint32_t player, InputUpdate_MsgData* input, uint32_t logicInput);

    static InputManager_PlayerData* smpPlayerData;
    static uint32_t smuiPlayerCount;
    static uint32_t smuiLogicInputCount;
    static uint32_t smuiActivePlayer;
    static GameObjHandle smuiMyObjHandle;
    static HWInputData smHWInputDataBuffer[kBufferSize];
    static uint32_t smuiHWInputDataBufferIndex;
    static uint32_t smuiGameSpecificLogicInputStartIndex;
    static HWInputData smHWInputEmpty;
    static uint32_t smuiInputTypeCount;
    static uint32_t smuiPresetCount;
    static uint8_t smuiPlayerCurrentControlPreset[kMaxPads];
    static uint32_t smhPrompt;
    static uint8_t smbPadIsLocked[kMaxPads];
    static bool smbFirstPlayerHasALockedPad;

protected:
    void UpdateInput(InputUpdate_MsgData* input);
    void PublishMenuTags();
};

class InputManagerImp : public InputManager {
public:
    explicit InputManagerImp(void* paramData);
    void PostInit() override;
    int32_t HandleMessage(uint32_t message, void* data) override;
    void UpdateSpecificInput(uint32_t player, InputUpdate_MsgData* input) override;
    float CheckLogicInput(uint32_t player, InputUpdate_MsgData* input, const HWInputData& term,
                          uint32_t logicInput) override;
    void UpdateLockedPad(InputUpdate_MsgData*) override {}
    uint32_t GetFont(const GetFontData& data) override;
    void InvalidateLockedPadEx() override {}

    static void ForceHardwareInput(uint32_t player, uint32_t index, float value);

    static uint8_t smForcedHardwareInput[kMaxPads];
    static float smfForcedHardwareInputValue[kMaxPads];
    static const uint16_t smLogicInputToUnicode[kPad_Count];
};

class InputManagerMain : public InputManagerImp {
public:
    explicit InputManagerMain(void* paramData);
    ~InputManagerMain() override;
    void PostInit() override;
    void InitInputContexts() override;

    static InputManager_PlayerData* smpTempPlayerData;
    static InputManager_LogicInput* smpTempLogicInputData;

private:
    uint32_t muiPlayerBlock;
    uint32_t muiInputBlock;
};

// The contexts of logic inputs 0 to 33 (menus and system), shared by the main package's
// manager and the game's.
void InputManagerSetMenuContexts();
