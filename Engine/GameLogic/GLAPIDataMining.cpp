// Facade table of the data mining service.
#include "Engine/GameLogic/GLAPIDataMining.h"

APIDataMining* gpAPIDataMining = nullptr;

void GLAPIDataMining::InitAPI() { FillAll(GetOutputNotInitFn()); }
