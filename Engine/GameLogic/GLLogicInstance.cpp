// GLLogicInstance: lifecycle flags and steps of an instance without a logic object.
#include "Engine/GameLogic/GLLogicInstance.h"

GLLogicInstance::GLLogicInstance() : mpOwner(nullptr), mpLogicObj(nullptr), muiFlags(0) {}

GLLogicInstance::~GLLogicInstance() { Terminate(); }

void GLLogicInstance::Constructor() {}

void GLLogicInstance::Init() {}

void GLLogicInstance::PostInit() {}

void GLLogicInstance::Register() {
    muiFlags |= kLogicFlag_Registered;
    muiFlags &= ~kLogicFlag_ExitDeferred;
}

void GLLogicInstance::Unregister(bool defer) {
    if (defer) muiFlags |= kLogicFlag_ExitDeferred;
    muiFlags &= ~kLogicFlag_Registered;
}

void GLLogicInstance::Terminate() {}

void GLLogicInstance::Copy(const GLLogicInstance& source, void* newData) {
    (void)source;
    (void)newData;
}

int32_t GLLogicInstance::SendMessage(uint32_t message, void* data) {
    (void)message;
    (void)data;
    return 0;
}
