// The animation jobs manager, which has no state: it is never constructed, its pointer only
// names its one-byte buffer.
#pragma once

// Stateless; reached through gpAnimJobsMgrPtr.
class ANAnimJobsMgr {};

// The one-byte storage and the pointer the engine manager sets to it (null while the engine
// does not exist).
extern unsigned char guiAnimJobsMgrBuf[];
extern ANAnimJobsMgr* gpAnimJobsMgrPtr;
