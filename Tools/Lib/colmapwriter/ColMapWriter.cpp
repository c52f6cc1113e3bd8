// Environment collision maps (chunk 3004) built in code.
#include "Tools/Lib/colmapwriter/ColVolumeWriter.h"
