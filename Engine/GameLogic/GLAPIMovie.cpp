// Facade table of the movies service.
#include "Engine/GameLogic/GLAPIMovie.h"

APIMovie* gpAPIMovie = nullptr;

void GLAPIMovie::InitAPI() {}
