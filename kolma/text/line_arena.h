// The arenas that hold a run's lines and their token runs, for the files of
// this folder that make lines (line.cpp, line_builder.cpp). Lines are kept
// small because a source may hold hundreds of thousands of them: they are
// constructed in place in large blocks (no allocation per line), and a
// line's tokens are an exactly sized run bump-allocated in blocks beside
// them (no allocation per line either, and released in blocks). Tokens set
// again leave their old run in the arena: lines are set once when made and
// seldom after, so what is left behind stays proportional to the work done.
#pragma once

#include <cstddef>
#include <memory>
#include <new>
#include <vector>

#include "base/platform.h"
#include "text/line.h"

namespace kolma {

// An arena block, given back to the system when dropped; its deleter knows
// its size.
struct ArenaBlockRelease {
  size_t bytes = platform::kArenaBlockBytes;
  void operator()(void *block) const { platform::releaseArenaBlock(block, bytes); }
};
using ArenaBlock = std::unique_ptr<void, ArenaBlockRelease>;

// The next block of an arena that holds `blocks` blocks already, of at least
// `minimum` bytes: the first is small and each next one twice as large, up to
// the largest size, so that a short run maps in only what it uses.
ArenaBlock newArenaBlock(size_t blocks, size_t minimum = 0);

// Every line of the run, constructed in place in blocks of lines and
// destroyed together at the end.
class LineArena {
public:
  LineArena() = default;
  LineArena(const LineArena &) = delete;
  LineArena &operator=(const LineArena &) = delete;
  ~LineArena() { clear(); }

  LineBuffer *create(SourceFile *file, int32_t depth, int32_t lineNumber) {
    if (!free_.empty()) {
      LineBuffer *slot = free_.back();
      free_.pop_back();
      slot->~LineBuffer();
      return new (slot) LineBuffer(file, depth, lineNumber);
    }
    if (blocks_.empty() || used_ == blockLines(blocks_.size() - 1)) {
      blocks_.push_back(newArenaBlock(blocks_.size()));
      used_ = 0;
    }
    LineBuffer *line = new (slot(blocks_.size() - 1, used_)) LineBuffer(file, depth, lineNumber);
    ++used_;
    return line;
  }

  // Keeps the slot of a line nothing refers to any more for the next
  // create(). The line stays constructed until then, so clear() destroys
  // every slot alike.
  // Only so many are kept: where lines are read and written but few are
  // made (a source without calls), the list would grow with the input.
  void recycle(LineBuffer *line) {
    if (free_.size() < kMaxFreeLines)
      free_.push_back(line);
  }

  // Takes back the line made last, when nothing refers to it yet.
  void releaseLast(LineBuffer *line) {
    if (used_ == 0 || line != last())
      return;
    line->~LineBuffer();
    --used_;
  }

  void clear() {
    for (size_t block = 0; block < blocks_.size(); ++block) {
      const size_t lines = block + 1 == blocks_.size() ? used_ : blockLines(block);
      for (size_t i = 0; i < lines; ++i)
        std::launder(reinterpret_cast<LineBuffer *>(slot(block, i)))->~LineBuffer();
    }
    blocks_.clear();
    free_.clear();
    used_ = 0;
  }

private:
  static_assert(platform::kArenaFirstBlockBytes % alignof(LineBuffer) == 0);
  static_assert(platform::kArenaFirstBlockBytes / sizeof(LineBuffer) > 0);

  size_t blockLines(size_t block) const {
    return blocks_[block].get_deleter().bytes / sizeof(LineBuffer);
  }

  void *slot(size_t block, size_t index) const {
    return static_cast<unsigned char *>(blocks_[block].get()) + index * sizeof(LineBuffer);
  }
  LineBuffer *last() {
    return std::launder(reinterpret_cast<LineBuffer *>(slot(blocks_.size() - 1, used_ - 1)));
  }

  static constexpr size_t kMaxFreeLines = size_t{1} << 16;

  std::vector<ArenaBlock> blocks_;
  std::vector<LineBuffer *> free_;
  size_t used_ = 0;
};

// The registries are constant-initialized globals rather than function
// statics: every line made and every token run set goes through them, and
// a function static costs a call and a guard check each time.
extern constinit LineArena lineArena;

inline LineArena &lineRegistry() { return lineArena; }

// Under AddressSanitizer every run is an allocation of its own, so that
// reading past the end of a run is caught as with any heap array.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSeparateRuns = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kSeparateRuns = true;
#else
constexpr bool kSeparateRuns = false;
#endif
#else
constexpr bool kSeparateRuns = false;
#endif

// The token runs of the lines: bump allocation in blocks; a run too large
// for a block's remainder to be worth keeping gets a block of its own.
class TokenArena {
public:
  // The longest run kept for reuse when its line is recycled: lines of
  // assembly code are short.
  static constexpr size_t kMaxRecycledRun = 64;
  static constexpr size_t kMaxFreeRuns = size_t{1} << 12;

  TokenId *allocate(size_t count) {
    if (count <= kMaxRecycledRun && !freeRuns_[count].empty()) {
      TokenId *run = freeRuns_[count].back();
      freeRuns_[count].pop_back();
      return run;
    }
    if (kSeparateRuns || count > kBlockTokens / 8) {
      large_.emplace_back(new TokenId[count]);
      return large_.back().get();
    }
    if (blocks_.empty() || blockTokens_ - used_ < count) {
      blocks_.push_back(newArenaBlock(blocks_.size(), count * sizeof(TokenId)));
      blockTokens_ = blocks_.back().get_deleter().bytes / sizeof(TokenId);
      used_ = 0;
    }
    TokenId *run = static_cast<TokenId *>(blocks_.back().get()) + used_;
    used_ += count;
    return run;
  }

  // Keeps a run of at least `count` slots, which nothing reads any more,
  // for a later allocate(count), up to kMaxFreeRuns of each length. Runs of
  // their own (long ones, and all of them under AddressSanitizer) are not
  // kept.
  void recycle(TokenId *run, size_t count) {
    if (kSeparateRuns || count == 0 || count > kMaxRecycledRun ||
        freeRuns_[count].size() >= kMaxFreeRuns)
      return;
    freeRuns_[count].push_back(run);
  }

  void clear() {
    blocks_.clear();
    large_.clear();
    for (auto &runs : freeRuns_)
      runs.clear();
    used_ = 0;
    blockTokens_ = 0;
  }

private:
  static constexpr size_t kBlockTokens = platform::kArenaBlockBytes / sizeof(TokenId);
  static_assert(kMaxRecycledRun <= kBlockTokens / 8, "recycled runs are block runs");

  std::vector<TokenId *> freeRuns_[kMaxRecycledRun + 1];
  std::vector<ArenaBlock> blocks_;
  std::vector<std::unique_ptr<TokenId[]>> large_;
  size_t used_ = 0;        // slots taken in the last block
  size_t blockTokens_ = 0; // slots in the last block
};

extern constinit TokenArena tokenRuns;

inline TokenArena &tokenArena() { return tokenRuns; }

// Gives back the line created last when it turned out not to be needed.
inline void releaseLastLine(LineBuffer *line) { lineRegistry().releaseLast(line); }

} // namespace kolma
