// Facade table of the animation service.
#include "Engine/GameLogic/GLAPIAnimation.h"

APIAnimation* gpAPIAnimation = nullptr;

void GLAPIAnimation::InitAPI() {}
