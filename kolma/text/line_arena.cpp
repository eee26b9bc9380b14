// The blocks of the line and token-run arenas, and the two arenas of the run.
#include "text/line_arena.h"

namespace kolma {

ArenaBlock newArenaBlock(size_t blocks, size_t minimum) {
  size_t bytes = platform::kArenaFirstBlockBytes;
  while (bytes < platform::kArenaBlockBytes && (blocks > 0 || bytes < minimum)) {
    bytes *= 2;
    if (blocks > 0)
      --blocks;
  }
  return ArenaBlock(platform::allocateArenaBlock(bytes), ArenaBlockRelease{bytes});
}

// The registries are constant-initialized globals rather than function
// statics: every line made and every token run set goes through them, and
// a function static costs a call and a guard check each time.
constinit LineArena lineArena;
constinit TokenArena tokenRuns;

} // namespace kolma
