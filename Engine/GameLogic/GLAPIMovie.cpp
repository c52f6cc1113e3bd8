// Facade table APIMovie: the entry bodies.
#include "Engine/GameLogic/GLAPIMovie.h"

#define VK_API_SERVICE Movie
#include "Engine/GameLogic/GLAPITableImpl.h"
