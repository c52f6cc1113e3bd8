// A node heap with a fixed arena: the default heap, the device heap and the spare record.
#pragma once

#include "Engine/Memory/MMHeapDebug.h"

class MMHeapDefault : public MMHeapDebug<MMNode> {
public:
    explicit MMHeapDefault(int8_t id) : MMHeapDebug<MMNode>(id) {}
};
