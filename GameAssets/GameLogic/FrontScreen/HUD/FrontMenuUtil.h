// Small helpers the front end's menu screens share: their own handle, finding and messaging
// objects by name CRC, menu sounds, the button helper's prompts and the save request.
#pragma once

#include <cstdint>

#include "Engine/GameObj/GOGameObjHandle.h"

namespace frontmenu {

constexpr uint32_t kPlainType = 257;
constexpr uint32_t kAnyType = 264;
constexpr uint32_t kCueForward = 0xF4D03DBAu;
constexpr uint32_t kCueBack = 0xA93C6CB6u;
constexpr uint32_t kCueConfirm = 0x226397BBu;
constexpr uint32_t kCueCancel = 0xDDD5DB45u;
constexpr uint32_t kMenuBarCRC = 0xACCC1642u;

uint32_t Frame();
GameObjHandle Self();
GameObjHandle Find(uint32_t type, uint32_t crc);
void Send(GameObjHandle target, uint32_t message, void* data = nullptr);
void SendU32(GameObjHandle target, uint32_t message, uint32_t value);
void Post(GameObjHandle target, uint32_t message, const void* data, uint32_t size);
// Activates or deactivates the calling object.
void ActivateSelf(bool on);
void PlayCue(uint32_t crc);
// kMsg_SetButtonHelpMask {1, mask} to the button helper.
void SetButtons(uint32_t mask);
// Whether a save may run now (auto-save on, not disabled by a cheat, a save manager placed).
bool CanSave();
// kMsg_SaveGameSaveRequest {own handle, 0} to the save manager.
void RequestSave();

}  // namespace frontmenu
