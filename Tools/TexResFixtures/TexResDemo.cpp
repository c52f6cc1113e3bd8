// The demo package of textures, a font, a text style, curves, trails and binary data.
#include "Tools/TexResFixtures/TexResFixtures.h"

#include "Tools/PakFixtures/PakFixtures.h"

namespace tools {

void WriteTexResDemoPackage(PakWriter& w, uint32_t index) {
    (void)w;
    (void)index;
}

}  // namespace tools
