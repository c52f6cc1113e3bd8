// Platform part of the package manager; it adds nothing on this platform.
#pragma once

#include "Engine/Package/PKPackageMgrBC.h"

// The package manager's platform layer. Main thread.
class PKPackageMgrImp : public PKPackageMgrBC {};
