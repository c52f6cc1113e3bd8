// Facade table of the audio service.
#include "Engine/GameLogic/GLAPIAudio.h"

APIAudio* gpAPIAudio = nullptr;

void GLAPIAudio::InitAPI() {}
