// Message names and sizes for the sandbox's trace.
#include "Tools/Lib/GameSandbox/SandboxMessages.h"

#include <cstdlib>
#include <cstring>

#include "Engine/EngineMessages.h"

namespace sandbox {
namespace {

struct EngineMessage {
    uint32_t id;
    const char* name;
    uint32_t size;
};

// The engine's messages to game logic, with the payload sizes of their records.
constexpr EngineMessage kEngineMessages[] = {
    {kMsg_Timer, "kMsg_Timer", 12},
    {kMsg_PackageLoaded, "kMsg_PackageLoaded", 4},
    {kMsg_SaveGameSaved, "kMsg_SaveGameSaved", 2},
    {kMsg_SaveGameLoaded, "kMsg_SaveGameLoaded", 2},
    {kMsg_InputUpdate, "kMsg_InputUpdate", 0},
    {kMsg_FileIOError, "kMsg_FileIOError", 4},
    {kMsg_SaveGameDeleted, "kMsg_SaveGameDeleted", 2},
    {kMsg_SaveGameListed, "kMsg_SaveGameListed", 2},
    {kMsg_AudioSubTitle, "kMsg_AudioSubTitle", 0},
    {kMsg_HomeButtonRefused, "kMsg_HomeButtonRefused", 0},
    {kMsg_SaveGameExists, "kMsg_SaveGameExists", 2},
    {kMsg_LanguageChanged, "kMsg_LanguageChanged", 0},
    {kMsg_DiscardableDataError, "kMsg_DiscardableDataError", 4},
    {kMsg_ModuleActivate, "kMsg_ModuleActivate", 0},
    {kMsg_ModuleDeactivate, "kMsg_ModuleDeactivate", 0},
    {kMsg_ThreadDone, "kMsg_ThreadDone", 0},
    {kMsg_AutoDeactivationChanged, "kMsg_AutoDeactivationChanged", 4},
    {kMsg_SphereOnWallParams, "kMsg_SphereOnWallParams", 8},
    {kMsg_EmitterUpdateParticles, "kMsg_EmitterUpdateParticles", 0},
    {kMsg_EmitterEmitParticles, "kMsg_EmitterEmitParticles", 0},
    {kMsg_EmitterParticlesUpdated, "kMsg_EmitterParticlesUpdated", 0},
    {kMsg_EmitterParticlesDied, "kMsg_EmitterParticlesDied", 0},
    {kMsg_EmitterParticleEmitted, "kMsg_EmitterParticleEmitted", 0},
};

const EngineMessage* FindEngine(uint32_t id) {
    for (const EngineMessage& m : kEngineMessages) {
        if (m.id == id) return &m;
    }
    return nullptr;
}

}  // namespace

const char* MessageNameOf(uint32_t message) {
    if (const EngineMessage* m = FindEngine(message)) return m->name;
    return nullptr;
}

bool MessageFromName(const char* text, uint32_t* message) {
    if (text == nullptr || *text == 0) return false;
    if (text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        char* end = nullptr;
        const unsigned long v = std::strtoul(text + 2, &end, 16);
        if (end == text + 2 || *end != 0 || v > 0xFFFFFFFFul) return false;
        *message = uint32_t(v);
        return true;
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
    return 0;
}

}  // namespace sandbox
