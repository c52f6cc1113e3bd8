// Engine services report to the game by sending a message to the logic of one object they
// hold by handle (the logic input manager, the logic save-game manager, ...).
#pragma once

#include <cstdint>

#include "Engine/GameObj/GOGameObjHandle.h"

// Resolves *handle (the running logic's object for 0x80000001, nothing for 0x80000006, else the
// object of the handle over all object types) and, when the object exists and has a logic
// instance, stores the object's real handle in *handle and sends it the message at once
// (GLLogicInstance::SendMessage). False when nothing was sent. Main thread.
bool GLSendToRegisteredLogic(GameObjHandle* handle, uint32_t message, void* data);
