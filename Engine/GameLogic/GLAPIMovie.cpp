// Facade table APIMovie: the entry bodies. Entries act at once on the movie player.
#include "Engine/GameLogic/GLAPIMovie.h"

#include <cstring>

#include "Engine/Movie/MVMovieMgr.h"

// Each entry looks up the movie for a handle and forwards the call to it at once, with nothing
// queued. A handle that finds no movie makes the call do nothing or return 0, 0.0 or false. The
// entries that start or prepare a movie from parameters first pass the caller's record through
// GLAPIMovieParams. Release and the two volume calls skip the lookup and hand the handle straight
// to the manager.
#define VK_API_SERVICE Movie
#include "Engine/GameLogic/GLAPITableImpl.h"

namespace {

// The range test comes before GetMovie, so a handle of kMaxMovies or more never reaches the
// manager from here.
MVMovie* Movie(MovieHandle h) { return gpMovieMgr && h < MVMovieMgr::kMaxMovies ? gpMovieMgr->GetMovie(h) : nullptr; }

}  // namespace

MovieParams GLAPIMovieParams(const MovieParams& params) {
    if (params.uiSize == sizeof(MovieParams)) return params;
    MovieParams out;
    uint32_t size = params.uiSize < sizeof(MovieParams) ? params.uiSize : uint32_t(sizeof(MovieParams));
    std::memcpy(static_cast<void*>(&out), &params, size);
    // The copy has just put the caller's size word over the default one, so the current size is
    // written back last. A size word of 0 copies nothing and yields pure defaults.
    out.uiSize = sizeof(MovieParams);
    return out;
}

void GLAPIMovie::StopMovie(MovieHandle h) {
    if (MVMovie* m = Movie(h)) m->Stop();
}

void GLAPIMovie::PauseMovie(MovieHandle h) {
    if (MVMovie* m = Movie(h)) m->GLPause();
}

void GLAPIMovie::UnPauseMovie(MovieHandle h) {
    if (MVMovie* m = Movie(h)) m->GLUnPause();
}

bool GLAPIMovie::IsMoviePlaying(MovieHandle h) {
    const MVMovie* m = Movie(h);
    return m && (m->GetStateFlags() & MVMovie::kFlag_Playing);
}

// Paused movies are not reported as such.
bool GLAPIMovie::IsMoviePaused(MovieHandle) { return false; }

int32_t GLAPIMovie::PlayMovie(MovieHandle h, const MovieParams& params) {
    MVMovie* m = Movie(h);
    return m ? m->Play(GLAPIMovieParams(params)) : 0;
}

int32_t GLAPIMovie::PlayMovieFromResource(MovieHandle h, ResourceHandle resource, const MovieParams& params) {
    MVMovie* m = Movie(h);
    return m ? m->PlayFromResource(resource, GLAPIMovieParams(params)) : 0;
}

int32_t GLAPIMovie::PrepareMovie(MovieHandle h, const MovieParams& params) {
    MVMovie* m = Movie(h);
    return m ? m->Prepare(GLAPIMovieParams(params)) : 0;
}

int32_t GLAPIMovie::PlayPreparedMovie(MovieHandle h) {
    MVMovie* m = Movie(h);
    return m ? m->PlayPrepared() : 0;
}

void GLAPIMovie::CancelMovie(MovieHandle h) {
    if (MVMovie* m = Movie(h)) m->Cancel();
}

float GLAPIMovie::GetMovieTime(MovieHandle h) {
    const MVMovie* m = Movie(h);
    return m ? m->GetMovieTime() : 0.0f;
}

// Without a manager the answer is -1, not the 0 that the play calls return.
int32_t GLAPIMovie::GetNewMovieHandle() { return gpMovieMgr ? gpMovieMgr->AddNewMovie() : -1; }

void GLAPIMovie::ReleaseMovieHandle(MovieHandle h) {
    if (gpMovieMgr) gpMovieMgr->ReleaseMovieHandle(h);
}

float GLAPIMovie::GetMovieDuration(MovieHandle h) {
    const MVMovie* m = Movie(h);
    return m ? m->GetMovieDuration() : 0.0f;
}

float GLAPIMovie::GetAudioMovieDuration(MovieHandle) { return 0.0f; }

void GLAPIMovie::SetBackgroundVolume(MovieHandle h, float volume) {
    if (gpMovieMgr) gpMovieMgr->SetBackgroundAPIVolume(h, volume);
}

void GLAPIMovie::SetSoundtrackVolume(MovieHandle h, float volume) {
    if (gpMovieMgr) gpMovieMgr->SetSoundtrackAPIVolume(h, volume);
}
