// The voice manager: the platform sound library's voices.
#pragma once

// Owns the voices. Constructed after graphics and destroyed after movies by the engine
// manager, main thread.
class ADVoiceMgr {
public:
    ADVoiceMgr();
    ~ADVoiceMgr();
    ADVoiceMgr(const ADVoiceMgr&) = delete;
    ADVoiceMgr& operator=(const ADVoiceMgr&) = delete;
};

// Static storage of the voice manager and its published pointer.
extern unsigned char guiVoiceMgrBuf[];
extern ADVoiceMgr* gpVoiceMgrPtr;
