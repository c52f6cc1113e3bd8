// The animation manager.
#pragma once

// Constructed after the movie manager and destroyed after the audio manager, by the engine
// manager on the main thread.
class ANAnimationMgr {
public:
    ANAnimationMgr();
    ~ANAnimationMgr();
    ANAnimationMgr(const ANAnimationMgr&) = delete;
    ANAnimationMgr& operator=(const ANAnimationMgr&) = delete;

    // Prepares animation (the result is not tested by the engine).
    bool Init();

    // Bracket the 3D object updates of the game object pass (animation of the frame).
    void AnimUpdateStart(float dt);
    void AnimUpdateEnd();
};

// Static storage of the animation manager and its published pointer.
extern unsigned char guiAnimationMgrBuf[];
extern ANAnimationMgr* gpAnimationMgrPtr;
