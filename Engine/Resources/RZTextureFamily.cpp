// Factory entries of the texture-family resources.
#include "Engine/Resources/RZTextureFamily.h"

#include "Engine/Resources/RZBinaryData.h"
#include "Engine/Resources/RZCurve.h"
#include "Engine/Resources/RZFont.h"
#include "Engine/Resources/RZMotionTrail.h"
#include "Engine/Resources/RZTextStyle.h"
#include "Engine/Resources/RZTexture.h"

namespace {
// Turns a resource type number into a new object of the matching class. Make calls the class's
// StaticInit before each allocation, so that function must tolerate being called repeatedly, as
// the one in RZTexture does.
template <class T>
RZResource* Make(uint32_t crc) {
    T::StaticInit();
    return new T(crc);
}
}  // namespace

RZResource* RZCreateTextureFamilyResource(uint32_t type, uint32_t crc) {
    switch (type) {
        case kRes_Texture: return Make<RZTexture>(crc);
        case kRes_BinaryData: return Make<RZBinaryData>(crc);
        case kRes_Font: return Make<RZFont>(crc);
        case kRes_TextStyle: return Make<RZTextStyle>(crc);
        case kRes_Curve: return Make<RZCurve>(crc);
        case kRes_MotionTrail: return Make<RZMotionTrail>(crc);
        default: return nullptr;
    }
}

// Has to list the same types as the switch above; a type added to only one of them would be
// announced but not made, or made but not announced.
bool RZTextureFamilyHasClass(uint32_t type) {
    return type == kRes_Texture || type == kRes_BinaryData || type == kRes_Font || type == kRes_TextStyle ||
           type == kRes_Curve || type == kRes_MotionTrail;
}
