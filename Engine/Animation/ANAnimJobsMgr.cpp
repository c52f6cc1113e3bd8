// Storage of the stateless animation jobs manager.
#include "Engine/Animation/ANAnimJobsMgr.h"

unsigned char guiAnimJobsMgrBuf[1];
ANAnimJobsMgr* gpAnimJobsMgrPtr = nullptr;
