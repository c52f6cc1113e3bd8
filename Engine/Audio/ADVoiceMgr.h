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

    // Main-thread frame step: on the frame clock the mixer first renders the frame's time.
    void Update(float dt);
};

// Static storage of the voice manager and its published pointer.
extern unsigned char guiVoiceMgrBuf[];
extern ADVoiceMgr* gpVoiceMgrPtr;
