// Message names and sizes for the sandbox's trace.
#include "Tools/Lib/GameSandbox/SandboxMessages.h"

#include <cstdlib>
#include <cstring>

#include "Engine/EngineMessages.h"
#include "Engine/Movie/MVMovie.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"

namespace sandbox {
namespace {

// Translates between message ids, names and payload sizes, using the engine table below and the
// game's own table from GameMessageTable. Lookups by id ask the engine table first, so an id
// present in both is reported as the engine's. Lookups by name take hex first, then the game's
// names, then the engine's; the prefix on the engine names keeps equal spellings apart. The
// functions keep no state of their own, so they can be called in any order.
struct EngineMessage {
    uint32_t id;
    const char* name;
    uint32_t size;
};

// The engine's messages to game logic, with the payload sizes of their records. Their names
// carry "Engine." in front: a few game messages have the same spelling.
constexpr EngineMessage kEngineMessages[] = {
    {EngineMessages_e::kMsg_Timer, "Engine.kMsg_Timer", 12},
    {EngineMessages_e::kMsg_PackageLoaded, "Engine.kMsg_PackageLoaded", 4},
    {EngineMessages_e::kMsg_SaveGameSaved, "Engine.kMsg_SaveGameSaved", 2},
    {EngineMessages_e::kMsg_SaveGameLoaded, "Engine.kMsg_SaveGameLoaded", 2},
    {EngineMessages_e::kMsg_InputUpdate, "Engine.kMsg_InputUpdate", 0},
    {EngineMessages_e::kMsg_FileIOError, "Engine.kMsg_FileIOError", 4},
    {EngineMessages_e::kMsg_SaveGameDeleted, "Engine.kMsg_SaveGameDeleted", 2},
    {EngineMessages_e::kMsg_SaveGameListed, "Engine.kMsg_SaveGameListed", 2},
    {EngineMessages_e::kMsg_AudioSubTitle, "Engine.kMsg_AudioSubTitle", 0},
    {EngineMessages_e::kMsg_HomeButtonRefused, "Engine.kMsg_HomeButtonRefused", 0},
    {EngineMessages_e::kMsg_SaveGameExists, "Engine.kMsg_SaveGameExists", 2},
    {EngineMessages_e::kMsg_LanguageChanged, "Engine.kMsg_LanguageChanged", 0},
    {EngineMessages_e::kMsg_DiscardableDataError, "Engine.kMsg_DiscardableDataError", 4},
    {EngineMessages_e::kMsg_ModuleActivate, "Engine.kMsg_ModuleActivate", 0},
    {EngineMessages_e::kMsg_ModuleDeactivate, "Engine.kMsg_ModuleDeactivate", 0},
    {EngineMessages_e::kMsg_ThreadDone, "Engine.kMsg_ThreadDone", 0},
    {EngineMessages_e::kMsg_AutoDeactivationChanged, "Engine.kMsg_AutoDeactivationChanged", 4},
    {EngineMessages_e::kMsg_SphereOnWallParams, "Engine.kMsg_SphereOnWallParams", 8},
    {EngineMessages_e::kMsg_EmitterUpdateParticles, "Engine.kMsg_EmitterUpdateParticles", 0},
    {EngineMessages_e::kMsg_EmitterEmitParticles, "Engine.kMsg_EmitterEmitParticles", 0},
    {EngineMessages_e::kMsg_EmitterParticlesUpdated, "Engine.kMsg_EmitterParticlesUpdated", 0},
    {EngineMessages_e::kMsg_EmitterParticlesDied, "Engine.kMsg_EmitterParticlesDied", 0},
    {EngineMessages_e::kMsg_EmitterParticleEmitted, "Engine.kMsg_EmitterParticleEmitted", 0},
    {12u, "Engine.kMsg_CueEnd", 16},     // CueEnd_MsgData: cue, audio handle, reason, owner
    {124u, "Engine.kMsg_CueStart", 16},  // CueStart_MsgData: cue, category, audio handle, owner
    {MovieMessages_e::kMsg_MovieEnded, "Engine.kMsg_MovieEnded", 4},
    {MovieMessages_e::kMsg_MovieStarted, "Engine.kMsg_MovieStarted", 4},
    {MovieMessages_e::kMsg_MovieReady, "Engine.kMsg_MovieReady", 4},
    {MovieMessages_e::kMsg_MovieFailed, "Engine.kMsg_MovieFailed", 4},
};

// The result points into the constant table and so stays valid for the whole run; null tells the
// callers to go on to the game's table.
const EngineMessage* FindEngine(uint32_t id) {
    for (const EngineMessage& m : kEngineMessages) {
        if (m.id == id) return &m;
    }
    return nullptr;
}

}  // namespace

const char* MessageNameOf(uint32_t message) {
    if (const EngineMessage* m = FindEngine(message)) return m->name;
    return GameMessageName(message);
}

bool MessageFromName(const char* text, uint32_t* message) {
    if (text == nullptr || *text == 0) return false;
    // Hex lets a script use an id that neither table names, and the value isn't looked up.
    if (text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        char* end = nullptr;
        const unsigned long v = std::strtoul(text + 2, &end, 16);
        // Refuses a bare "0x", trailing characters and values above 32 bits. As on the other
        // failing paths, *message keeps its old value.
        if (end == text + 2 || *end != 0 || v > 0xFFFFFFFFul) return false;
        *message = uint32_t(v);
        return true;
    }
    uint32_t count = 0;
    // The game's names are matched exactly and without any prefix, so "kMsg_Timer" can only mean a
    // game message while "Engine.kMsg_Timer" is found in the loop after this one.
    const GameMessageInfo* table = GameMessageTable(&count);
    for (uint32_t i = 0; i < count; ++i) {
        if (std::strcmp(table[i].szName, text) == 0) {
            *message = table[i].uiValue;
            return true;
        }
    }
    for (const EngineMessage& m : kEngineMessages) {
        if (std::strcmp(m.name, text) == 0) {
            *message = m.id;
            return true;
        }
    }
    return false;
}

uint32_t MessagePayloadSize(uint32_t message) {
    if (const EngineMessage* m = FindEngine(message)) return m->size;
    uint32_t count = 0;
    const GameMessageInfo* table = GameMessageTable(&count);
    for (uint32_t i = 0; i < count; ++i) {
        // A message whose payload may have any size also reports 0, so a caller can't tell it from
        // an empty or unknown one.
        if (table[i].uiValue == message) return table[i].uiPayloadSize == kGMsgAnySize ? 0 : table[i].uiPayloadSize;
    }
    return 0;
}

}  // namespace sandbox
