// Facade table APICamera: the entry bodies.
#include "Engine/GameLogic/GLAPICamera.h"

#define VK_API_SERVICE Camera
#include "Engine/GameLogic/GLAPITableImpl.h"
