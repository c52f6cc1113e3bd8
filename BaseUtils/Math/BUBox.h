// A box by its centre and half extents.
#pragma once

#include "BaseUtils/Math/BUVector3.h"

struct BUBox {
    BUVector3 vCentre{0.0f, 0.0f, 0.0f};
    BUVector3 vHalf{0.0f, 0.0f, 0.0f};
};
