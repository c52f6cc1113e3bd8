// The animation jobs manager, which has no state: it is never constructed, its pointer only
// names its one-byte buffer. Its pushes are those of ANJobsMgrBC.
#pragma once

#include "Engine/Animation/Jobs/ANJobsMgrBC.h"

// Stateless; reached through gpAnimJobsMgrPtr.
class ANAnimJobsMgr : public ANJobsMgrBC {};

// The one-byte storage and the pointer the engine manager sets to it (null while the engine
// does not exist).
extern unsigned char guiAnimJobsMgrBuf[];
extern ANAnimJobsMgr* gpAnimJobsMgrPtr;
