// What the thermal and the fluid conductor stores share: the conductor kinds,
// the block writer, the directory check, the failure report, the walk over
// chained sections and the check of a local block's form. Internal to store/.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "frame/fatal.hpp"
#include "frame/messages.hpp"
#include "frame/strings.hpp"
#include "runtime/array.hpp"
#include "store/model_directory.hpp"

namespace tna::pcs_shared {

enum Kind : int { kLinear = 0, kRadiative = 1, kFluidic = 2 };
inline constexpr const char* kKindName[3] = {"Linear", "Radiative", "Fluidic"};
// Directory word of the conductors before a submodel, per kind.
inline constexpr std::int32_t kSectionDirWord[3] = {kDirLinear, kDirRadiative, kDirFluidic};

inline std::string str(std::int64_t v) { return std::to_string(v); }

inline bool column_ok(Mat<std::int32_t> directory, std::int32_t m) {
  return directory.rows() >= kDirectoryWords && m >= 1 && m + 1 <= directory.cols();
}

// "Failed to create <store> for model   m", with the reason behind an "@".
inline void report_store_failure(std::string_view store, std::string_view routine, std::int32_t m,
                                 const std::string& reason) {
  std::string text = "Failed to create " + std::string(store) + " for model " + right_int(m, 3);
  if (!reason.empty()) text += "@" + reason;
  SETERX(text, 4, 2, routine);
}

// Appends words to a block within its capacity.
class BlockWriter {
 public:
  explicit BlockWriter(Vec<std::int32_t> block) : block_(block) {}
  std::int32_t length() const { return length_; }
  bool overflow() const { return overflow_; }
  void word(std::int32_t w) {
    if (length_ >= block_.size()) {
      overflow_ = true;
      return;
    }
    block_(++length_) = w;
  }
  // An entry: the neighbour and the conductor (or link) number.
  void entry(std::int32_t neighbour, std::int32_t number) {
    word(neighbour);
    word(number);
  }
  // Closer at the next word w: (-(w + 1), 0).
  void closer() {
    word(-(length_ + 2));
    word(0);
  }

 private:
  Vec<std::int32_t> block_;
  std::int32_t length_ = 0;
  bool overflow_ = false;
};

// ---- walking chained sections ----

// How the walk of one section ended.
enum class SectionEnd {
  kClosed,      // at the section's 0 word; pos is on the word after it
  kStopped,     // on_entry asked to stop; pos is on that entry
  kOutOfStore,  // pos left words 1..size
  kEntryCut,    // an entry's second word lies beyond the store
};

// Walks one section of a chained store (the thermal and the fluid stores share
// the form) from word pos: a negative word J continues at -J (a jump), a 0
// word closes the section, a positive word starts an entry (the neighbour,
// then the conductor or link number at pos + 1), which is handed to
// on_entry(pos): true goes on behind the entry, false stops on it. Words are
// read through at(p), only for p in 1..size; the guard ticks once per word
// visited.
template <typename At, typename OnEntry>
SectionEnd walk_section(const At& at, std::int64_t size, std::int64_t& pos, LoopGuard& guard, OnEntry&& on_entry) {
  while (true) {
    guard.tick();
    if (pos < 1 || pos > size) return SectionEnd::kOutOfStore;
    const std::int32_t x = at(pos);
    if (x < 0) {
      pos = -static_cast<std::int64_t>(x);
    } else if (x == 0) {
      ++pos;
      return SectionEnd::kClosed;
    } else {
      if (pos + 1 > size) return SectionEnd::kEntryCut;
      if (!on_entry(pos)) return SectionEnd::kStopped;
      pos += 2;
    }
  }
}

// The check of a submodel's local block (words 1..block, read through at)
// before it is relocated: from each node's start, `sections` sections that
// stay within the block and end, every entry with a non-zero second word and
// a neighbour no larger than neighbour_limit(section). `node_name(i)` names
// local node i in the fault; each node's walk is bounded by block + slack
// words under the guard's routine. Returns the fault ("" for a block in its
// built form) and counts the entries.
template <typename At, typename Start, typename Limit, typename Name>
std::string check_block_form(const At& at, std::int64_t block, std::int64_t nodes, const Start& start, int sections,
                             const Limit& neighbour_limit, const Name& node_name, const char* routine,
                             std::int64_t slack, std::int64_t& entries) {
  std::string fault;
  for (std::int64_t i = 1; i <= nodes && block > 0 && fault.empty(); ++i) {
    std::int64_t pos = start(i);
    LoopGuard guard(routine, block + slack);
    for (int s = 1; s <= sections && fault.empty(); ++s) {
      std::int64_t bad = 0;
      const SectionEnd end = walk_section(at, block, pos, guard, [&](std::int64_t p) {
        if (at(p + 1) == 0 || at(p) > neighbour_limit(s)) {
          bad = p;
          return false;
        }
        ++entries;
        return true;
      });
      if (end == SectionEnd::kOutOfStore) fault = node_name(i) + " leaves its block at word " + str(pos);
      if (end == SectionEnd::kEntryCut || end == SectionEnd::kStopped)
        fault = node_name(i) + " has an entry out of range at word " + str(end == SectionEnd::kStopped ? bad : pos);
    }
  }
  return fault;
}

}  // namespace tna::pcs_shared
