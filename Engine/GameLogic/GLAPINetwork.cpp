// Facade table of the network service.
#include "Engine/GameLogic/GLAPINetwork.h"

APINetwork* gpAPINetwork = nullptr;

void GLAPINetwork::InitAPI() { FillAll(GetOutputNotInitFn()); }
