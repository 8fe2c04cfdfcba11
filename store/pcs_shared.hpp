// What the thermal and the fluid conductor stores' builders share: the
// conductor kinds, the block writer, the directory check and the failure
// report. Internal to store/.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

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

}  // namespace tna::pcs_shared
