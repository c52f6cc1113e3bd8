// The test suites' precompiled header: the standard headers and GoogleTest.
#pragma once

#include "StdPch.h"

#include <gtest/gtest.h>
