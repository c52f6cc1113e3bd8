// Facade table of the move recognition service.
#include "Engine/GameLogic/GLAPIMoveRecognition.h"

APIMoveRecognition* gpAPIMoveRecognition = nullptr;

void GLAPIMoveRecognition::InitAPI() { FillAll(GetOutputNotInitFn()); }
