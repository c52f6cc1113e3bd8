// Referenced-resource request thread shutdown.
#include "Engine/Resources/RZRefResourceProcessRequestThread.h"

#include "Platform/Os/Log.h"

void RZRefResourceProcessRequestThread::Stop() { VK_LOG("engine", "RZRefResourceProcessRequestThread::Stop"); }
