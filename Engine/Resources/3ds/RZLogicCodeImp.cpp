// Logic-code resource loading.
#include "Engine/Resources/3ds/RZLogicCodeImp.h"

#include "BaseUtils/Stream/BUStream.h"
#include "Engine/Loading/LDChunk.h"
#include "Platform/Os/Log.h"

// Reads a class name of fixed size into a local buffer first, so the member is left untouched when
// a check or the read fails.
bool RZLogicCodeImp::Load(LDChunk& chunk, BUStream& stream) {
    char name[kNameSize];
    if (chunk.IsClosed() || chunk.GetSize() < kNameSize || stream.Read(name, kNameSize) != kNameSize ||
        stream.Fail()) {
        VK_LOG("resource", "logic code %08X: body shorter than %u bytes", GetCRC(), kNameSize);
        return false;
    }
    // Overwrites the last byte, so a name that fills the buffer loses its final character.
    name[kNameSize - 1] = 0;
    for (uint32_t i = 0; i < kNameSize; ++i) mszClassName[i] = name[i];
    return true;
}
