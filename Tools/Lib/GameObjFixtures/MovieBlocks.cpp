// Parameter blocks of the game's movie player.
#include "Tools/Lib/GameObjFixtures/MovieBlocks.h"

#include "GameAssets/GameLogic/Common/Misc/MoviePlayer.h"
#include "Tools/Lib/PakFixtures/PakFixtures.h"

namespace tools {

std::vector<uint8_t> MoviePlayerBlock(const std::vector<MovieEntry>& movies) {
    ParamBlockBuilder b(MoviePlayer::kOwnBlockSize);
    // Offsets and the element size come from MoviePlayer itself, so the block follows the player's
    // layout when that changes.
    const std::vector<size_t> entries = b.List(MoviePlayer::kOffEntries, uint32_t(movies.size()), sizeof(MoviePlayer::Entry));
    for (size_t i = 0; i < movies.size(); ++i) {
        const MovieEntry& m = movies[i];
        const size_t e = entries[i];
        b.U32(e + MoviePlayer::kOffEntryMovieId, m.id);
        b.U32(e + MoviePlayer::kOffEntrySubtitle, m.subtitleCRC);
        b.F32(e + MoviePlayer::kOffEntryKept, m.kept);
        b.Actions(e + MoviePlayer::kOffEntryEndActions, m.endActions);
        b.Actions(e + MoviePlayer::kOffEntryPlayActions, m.playActions);
        b.Actions(e + MoviePlayer::kOffEntryStopActions, m.stopActions);
        b.Actions(e + MoviePlayer::kOffEntryPreparedActions, m.preparedActions);
        // The name goes at the block's current end, so the size is read after the action lists are
        // written and before the text is added.
        const size_t name = b.Size();
        // Rounds up to whole words with room for at least one terminating zero: 5 characters take
        // 8 bytes, 8 take 12.
        b.Text(name, m.file, (m.file.size() + 4) & ~size_t(3));
        b.SelfOffset(e + MoviePlayer::kOffEntryFile, name);
    }
    return b.Bytes();
}

std::vector<MovieEntry> GameMovies() {
    std::vector<MovieEntry> movies(3);
    for (uint32_t id = 0; id < 3; ++id) {
        movies[id].id = id;
        movies[id].file = "Logo" + std::to_string(id);
    }
    MovieEntry cinema;
    cinema.id = 5;
    cinema.file = "DemoCinema";
    cinema.subtitleCRC = PakCrc("DemoCinemaSub");
    movies.push_back(cinema);
    // The credits' movie: the cinema's 6 s without its subtitles.
    MovieEntry credits;
    // Entries carry their own id, so 3 may follow 5 and list position means nothing. subtitleCRC
    // keeps its default 0, for no subtitles.
    credits.id = 3;
    credits.file = "DemoCinema";
    movies.push_back(credits);
    return movies;
}

}  // namespace tools
