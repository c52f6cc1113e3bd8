// Numbers of the messages the engine itself sends to game logic.
#pragma once

#include <cstdint>

enum EngineMessages_e : uint32_t {
    kMsg_Timer = 5,                  // a timer fired; Timer_MsgData
    kMsg_PackageLoaded = 8,          // a requested package finished loading; u32 package index
    kMsg_SaveGameSaved = 9,          // save finished; SaveGameResult_MsgData
    kMsg_SaveGameLoaded = 10,        // load finished; SaveGameResult_MsgData
    kMsg_InputUpdate = 11,           // this frame's input; InputUpdate_MsgData
    kMsg_FileIOError = 13,           // a package's stream failed; u32, 1 when the stream reports an error
    kMsg_SaveGameDeleted = 23,       // delete finished; SaveGameResult_MsgData
    kMsg_SaveGameListed = 26,        // list finished; SaveGameResult_MsgData
    kMsg_AudioSubTitle = 59,         // a subtitled sound or movie started; AudioSubTitle_MsgData
    kMsg_HomeButtonRefused = 56,     // a HOME press was refused (menu not allowed); no payload
    kMsg_SaveGameExists = 85,        // existence test finished; SaveGameResult_MsgData
    kMsg_LanguageChanged = 88,       // a language change completed; no payload
    kMsg_DiscardableDataError = 126, // a resource's streamed data could not be read; u32 resource CRC
    kMsg_ModuleActivate = 128,       // a layer was handed to the module; no payload
    kMsg_ModuleDeactivate = 129,     // the module's layer was taken back; no payload
    kMsg_ThreadDone = 135,           // a logic thread function finished; the caller's data pointer
    kMsg_AutoDeactivationChanged = 86,  // switched by distance; u32 1 back in range, 0 out of range; also named kMsg_AutoDeactivation
    kMsg_SphereOnWallParams = 138,   // the two words of a sphere-on-wall registration (u32[2], may be changed); also named kMsg_QueryWallCrawlParams
    kMsg_EmitterUpdateParticles = 16,   // the logic updates a group's particles; EmitterParticles_MsgData
    kMsg_EmitterEmitParticles = 17,     // the logic emits into a group; EmitterEmit_MsgData
    kMsg_EmitterParticlesUpdated = 31,  // after a group update; EmitterParticles_MsgData
    kMsg_EmitterParticlesDied = 106,    // deaths in one batch; EmitterDied_MsgData
    kMsg_EmitterParticleEmitted = 107,  // one new particle; EmitterEmitted_MsgData
};
