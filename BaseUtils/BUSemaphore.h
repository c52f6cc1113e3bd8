// The engine's counting semaphore.
#pragma once

#include "BaseUtils/3ds/BUSemaphoreImp.h"

// Passes both counts unchanged to the platform semaphore, which does the work.
class BUSemaphore : public BUSemaphoreImp {
public:
    BUSemaphore(unsigned initial, unsigned maximum) : BUSemaphoreImp(initial, maximum) {}
};
