// The back ends behind CreateMovieBackend.
#pragma once

#include "Platform/Movie/MovieBackend.h"

namespace platform {

MovieBackend* CreateFFmpegMovieBackend();
MovieBackend* CreateFakeMovieBackend();
MovieBackend* CreateNullMovieBackend();

}  // namespace platform
