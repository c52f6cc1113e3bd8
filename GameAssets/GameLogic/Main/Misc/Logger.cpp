// The logging channels' registration.
#include "GameAssets/GameLogic/Main/Misc/Logger.h"

#include <cstdio>
#include <cstring>

#include "Engine/3ds/KNEngineMgrImp.h"
#include "Engine/GameLogic/GLAPIEngine.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPIString.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"
#include "Platform/Os/Log.h"

// Fills and edits a static table of channel records indexed by id, each holding a name and a byte
// of flag bits. Building a Logger stores the start time and the object's handle, then registers
// every channel through SetLoggerInfoById and takes the enabled bit back from a chosen set. The
// table and counters are static, so they outlive the object and a second Logger works on the same
// records. Flag changes go through AddLoggerFlag and RemoveLoggerFlag, which log only real changes
// of the enabled bit.
Logger::LoggerInfo Logger::smLoggerInfo[kLoggerId_Count];
bool Logger::smbUseColor = false;
GameObjHandle Logger::smuiLoggerHandle = kInvalidGameObjHandle;
uint32_t Logger::smuiLoggingInfoInitCount = 0;
uint32_t Logger::smuiBuildInfo = 0;
uint32_t Logger::smuiStartTime = 0;

namespace {

// One row of the registration table. uiBit is a bit number, not a mask: 1 sets the value 2, which
// is kBit_Enabled, while 3 sets the value 8.
struct LoggerChannel {
    uint32_t uiId;
    const char* szName;
    uint32_t uiBit;
};

// The named channels in registration order with the flag bit each starts with.
constexpr LoggerChannel kLoggerChannels[] = {
    {0, "Unspecified", 1},          {1, "Logger", 1},
    {2, "CutsceneManager", 1},      {3, "GameStateManager", 1},
    {4, "AudioManager", 1},         {5, "AudioManager.txt", 3},
    {6, "MovementTrackerEditor", 1}, {7, "GestureRecognitionEditor", 1},
    {8, "DebugCommandSelector", 0}, {9, "TRCWindow", 1},
    {10, "Huds", 1},                {11, "NeuralNet", 1},
    {12, "MoveHelper", 1},          {13, "SavegameManager", 1},
    {14, "WindowManager", 1},       {15, "InputManager", 1},
    {16, "XBoxProfileManager", 1},  {17, "RichPresenceManager", 1},
    {18, "Network", 1},             {19, "Pathfinding", 0},
    {20, "Pathfinding Conflict", 1}, {21, "Camera", 1},
    {22, "LevelStreamingManager", 1}, {23, "TimeScaleManager", 1},
    {24, "DataMining", 1},          {26, "TargetManager", 1},
    {27, "PostFXManager", 1},       {28, "TransitionScreen", 1},
    {29, "CheatsManager", 1},       {30, "Behavior", 0},
    {33, "AudioManagerVOs", 0},     {34, "PlayedSEVO.txt", 2},
    {35, "MixSnapshot", 0},         {36, "ComboHelper", 0},
    {31, "Trigger", 1},             {32, "Trigger.csv", 3},
    {37, "InspectDiscardable.txt", 2}, {25, "Enemies", 1},
    {38, "ObjectSize", 0},          {39, "CoverManager", 0},
    {40, "CheckpointUtil", 1},      {41, "Health", 1},
    {42, "VelkarMan", 1},           {46, "BulletManager", 0},
    {43, "Web of Challenge", 0},    {44, "First person", 0},
    {45, "Civilian", 0},            {47, "Velkar Sense", 0},
    {48, "Arena Controller", 0},    {50, "Dravex", 0},
    {51, "Challenges", 0},          {52, "PatternManager", 0},
    {53, "ProfileHandleMessage", 0}, {49, "Enemy States", 0},
};

// The channels whose enabled flag registration takes back again.
bool LoggerStartsDisabled(uint32_t id) { return (id >= 2 && id <= 33) || id == 35 || id == 36 || (id >= 38 && id <= 50); }

// The developers' personal channels, each named after its owner.
constexpr uint32_t kLoggerFirstPersonal = 54;

// Ids index smLoggerInfo directly, so each setter checks this first and ignores an id of 73 or
// more.
bool LoggerValidId(uint32_t id) { return id < kLoggerId_Count; }

}  // namespace

Logger::Logger(void* paramData) : BaseObject(0, paramData, false, 1) {
    // Zeroed first, so without the engine interface the start time is 0.
    SysTime now{};
    if (gpAPIEngine != nullptr) gpAPIEngine->GetSysClock(&now);
    // For example 14:05:09 gives 14 * 3600 + 5 * 60 + 9 = 50709. The value starts again at
    // midnight, so a difference taken across it needs care.
    smuiStartTime = uint32_t(now.hour) * 3600u + uint32_t(now.minute) * 60u + uint32_t(now.second);
    smuiLoggerHandle = gpAPIGameObj != nullptr ? gpAPIGameObj->GetGameObj(kGameObjHandle_Self, nullptr) : kInvalidGameObjHandle;
    RegisterChannels();
}

void Logger::RegisterChannels() {
    for (const LoggerChannel& c : kLoggerChannels) SetLoggerInfoById(LoggerId_e(c.uiId), c.szName, c.uiBit);
    // Runs after all named channels are in, as it clears bits the table has just set. Ids 34, 37
    // and 51 to 53 are not in the disabled set, but their table bits are 2 or 0, so they never get
    // the enabled bit here.
    for (uint32_t id = 2; id < kLoggerFirstPersonal; ++id) {
        if (LoggerStartsDisabled(id)) RemoveLoggerFlag(LoggerId_e(id), kBit_Enabled);
    }
    for (uint32_t id = kLoggerFirstPersonal; id < kLoggerId_Count; ++id) {
        char name[32];
        // Id 54 becomes "Developer 01" and id 72, the last, "Developer 19".
        std::snprintf(name, sizeof name, "Developer %02u", id - kLoggerFirstPersonal + 1);
        SetLoggerInfoById(LoggerId_e(id), name, kBit_Other);
    }
}

void Logger::SetLoggerInfoById(LoggerId_e id, const char* name, uint32_t bit) {
    if (!LoggerValidId(id)) return;
    LoggerInfo& info = smLoggerInfo[id];
    info.uiId = id;
    // Cuts a name at 255 characters plus the terminator; a null name is stored as an empty one.
    // The name must be written before AddLoggerFlag, which prints it.
    std::snprintf(info.szName, sizeof info.szName, "%s", name != nullptr ? name : "");
    AddLoggerFlag(id, bit);
    // Counts accepted calls, not distinct channels: registering an id twice adds two.
    ++smuiLoggingInfoInitCount;
}

void Logger::AddLoggerFlag(LoggerId_e id, uint32_t bit) {
    // ucFlags has eight bits, so bit numbers above 7 are ignored.
    if (!LoggerValidId(id) || bit > 7) return;
    LoggerInfo& info = smLoggerInfo[id];
    const uint8_t value = uint8_t(1u << bit);
    if (bit == kBit_Enabled && (info.ucFlags & value) == 0) VK_LOG("game", "Enabling logging id with name : %s", info.szName);
    info.ucFlags = uint8_t(info.ucFlags | value);
}

void Logger::RemoveLoggerFlag(LoggerId_e id, uint32_t bit) {
    if (!LoggerValidId(id) || bit > 7) return;
    LoggerInfo& info = smLoggerInfo[id];
    const uint8_t value = uint8_t(1u << bit);
    if (bit == kBit_Enabled && (info.ucFlags & value) != 0) VK_LOG("game", "Disabling logging id with name : %s", info.szName);
    info.ucFlags = uint8_t(info.ucFlags & ~value);
}

void Logger::ResetForTest() {
    // A default record carries the id kLoggerId_Count, which no registered channel has. The colour
    // setting, build info and start time are left as they are.
    for (LoggerInfo& info : smLoggerInfo) info = LoggerInfo{};
    smuiLoggingInfoInitCount = 0;
    smuiLoggerHandle = kInvalidGameObjHandle;
}

GL_LOGIC_FACTORY(Logger)
