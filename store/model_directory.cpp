/*
 * Answers questions about the loaded submodel directory: a submodel's parent, its chain of names,
 * its path text, and which submodel owns a node, conductor or cumulative position. Every query
 * reads gar_modeldirectory through model_directory(), and the count of submodels is clamped so
 * that the last, totals column is never taken for a submodel. SUBMDN chains NDSSMD and LSUBMD, and
 * LSUBMD joins the chain that SCCNAM builds. NDSSMD keeps a node-to-owner list in static state, so
 * ndssmd_reset must run before the directory changes.
 */
#include "store/model_directory.hpp"

#include <algorithm>
#include <vector>

#include "frame/fatal.hpp"
#include "frame/flags.hpp"
#include "frame/global_arrays.hpp"
#include "frame/messages.hpp"
#include "frame/strings.hpp"

namespace tna {

namespace {

// Capped at cols - 1 because the last column holds totals. For example, NumSubmodels 5 with 4
// columns gives 3, and a result at or below 0 gives 0.
std::int32_t num_submodels() {
  const std::int64_t cols = gar_modeldirectory.cols();
  const std::int64_t ns = std::min<std::int64_t>(FLAGS.NumSubmodels, cols - 1);
  return ns > 0 ? static_cast<std::int32_t>(ns) : 0;
}

// Words 12 and 13 are left out, so SUBMDE gives 0 for them.
bool cumulative_word(std::int32_t k) { return (k >= 3 && k <= 11) || (k >= 14 && k <= 18); }

struct NodeOwners {
  bool built = false;
  std::vector<std::int32_t> owner;  // owner[index - 1]
};

NodeOwners& node_owners() {
  static NodeOwners owners;
  return owners;
}

}  // namespace

Mat<std::int32_t> model_directory() { return gar_modeldirectory.mat(); }

std::int32_t GetParentModelNumber(std::int32_t m) {
  const Mat<std::int32_t> dir = model_directory();
  if (m < 1 || m > num_submodels()) return 0;
  const std::int32_t level = dir(kDirLevel, m);
  // Level 0 is the main model, which has no parent. Level 1 gives 1, the main model's column. A
  // negative level gives 0.
  if (level <= 1) return level < 0 ? 0 : level;
  LoopGuard guard("GetParentModelNumber");
  // In pre-order the nearest earlier column one level up is the parent. For levels 0,1,2,2 and m =
  // 4: column 3 is at level 2 and is skipped, and column 2 is at level 1, so the result is 2.
  for (std::int32_t j = m - 1; j >= 1; --j) {
    guard.tick();
    if (dir(kDirLevel, j) == level - 1) return j;
  }
  return 0;
}

void SCCNAM(Mat<std::int32_t> directory, TextVec names, std::int32_t m, TextVec chain, std::int32_t& count,
            std::int32_t& status) {
  status = 0;
  count = 0;
  const std::int64_t columns = std::min<std::int64_t>(directory.cols() - 1, names.size());
  // The main model's subtree size bounds every valid submodel number.
  if (directory.rows() < kDirectoryWords || columns < 1 || m < 1 || m > directory(kDirSubtree, 1) || m > columns) {
    SETERX("Invalid model number", 3, 1, "SCCNAM");
    status = 2;
    return;
  }
  std::int32_t n = directory(kDirLevel, m);
  const auto directory_error = [&status]() {
    SETERX("Error in Master model directory@Internal directory error, contact TELKAR support", 3, 2, "SCCNAM");
    status = 3;
  };
  if (n < 0 || n >= kMaxChainLevels || n + 1 > chain.size()) {
    directory_error();
    return;
  }
  count = n + 1;
  std::vector<bool> filled(static_cast<std::size_t>(count) + 1, false);
  text_assign(chain(1), names(1).view());
  filled[1] = true;
  LoopGuard guard("SCCNAM");
  // Walking back from m, each column at the wanted level n is the ancestor at that level, and n
  // then drops by one. For levels 0,1,2,1,2 and m = 5: column 5 fills slot 3 and column 4 fills
  // slot 2, leaving n = 0. Column 1 is never reached, which is why the main model's name was set
  // beforehand.
  for (std::int32_t j = m; j >= 2; --j) {
    guard.tick();
    if (directory(kDirLevel, j) == n) {
      if (n < 0) break;  // a second column at level 0 before the main model
      text_assign(chain(n + 1), names(j).view());
      filled[static_cast<std::size_t>(n) + 1] = true;
      --n;
    }
  }
  // Fails when some level was never matched, or when a level-0 column after the main model drove n
  // below 0.
  if (n != 0 || !std::all_of(filled.begin() + 1, filled.end(), [](bool f) { return f; })) directory_error();
}

void LSUBMD(std::string_view attribute, std::int32_t m, std::int32_t& length, TextRef path, std::int32_t& status) {
  length = 0;
  status = 0;
  text_blank(path);
  TextArray chain(kMaxChainLevels, kSubmodelNameLength);
  std::int32_t count = 0;
  std::int32_t chain_status = 0;
  SCCNAM(model_directory(), gar_modelnames.vec(), m, chain.vec(), count, chain_status);
  if (chain_status != 0) {
    status = 2;
    length = 1;
    return;
  }
  std::int32_t first = 1;
  std::int32_t last = count;
  if (text_trim_len(attribute) == 0 || text_equal(attribute, "ALL")) {
  } else if (text_equal(attribute, "SUBMODEL")) {
    first = count;
  } else if (text_equal(attribute, "ROOT")) {
    last = count - 1;
  } else {
    status = 1;
    length = 1;
    return;
  }
  last = std::max(last, first);  // the loop body runs at least once
  const std::int64_t size = static_cast<std::int64_t>(path.size());
  std::int64_t q = 0;
  for (std::int32_t level = first; level <= last; ++level) {
    const std::string_view name = chain(level).view();
    const std::int64_t e = static_cast<std::int64_t>(text_trim_len(name));
    // Each trimmed name is followed by ':', and q is the next free position. For "MAIN" and "SUB"
    // the text is "MAIN:SUB:" with q = 9, so length is 8, which excludes the final colon.
    if (q + e < size) {
      std::copy_n(name.data(), e, path.data() + q);
      path[static_cast<std::size_t>(q + e)] = ':';
      q += e + 1;
    } else {
      // Copies what still fits, then sets q to size + 1 so that length comes out as the full path
      // size.
      const std::int64_t fit = std::min<std::int64_t>(kSubmodelNameLength, size - q);
      if (fit > 0) std::copy_n(name.data(), fit, path.data() + q);
      q = size + 1;
      status = 3;
      break;
    }
  }
  length = static_cast<std::int32_t>(q - 1);
}

std::string SUBMDN(std::int64_t index, std::string_view attribute) {
  const std::int64_t nodes =
      static_cast<std::int64_t>(std::max(FLAGS.NumThermalNodes, 0)) + std::max(FLAGS.NumFluidNodes, 0);
  if (index < 1 || index > nodes) return "SUBMDN: Invalid node number";
  std::string work(kSubmdnWorkLength, ' ');
  std::int32_t length = 0;
  std::int32_t status = 0;
  LSUBMD(attribute, NDSSMD(index), length, work, status);
  // Status 3 still returns the truncated path.
  if (status == 0 || status == 3) return work.substr(0, static_cast<std::size_t>(std::max(length, 0)));
  if (status == 1) return "SUBMDN: Invalid argument ATTRIB";
  return "SUBMDN: Unexpected error";
}

void SUBMDE(std::int64_t position, std::int32_t k, std::int32_t& m) {
  m = 0;
  if (!cumulative_word(k)) return;
  const Mat<std::int32_t> dir = model_directory();
  const std::int32_t ns = num_submodels();
  for (std::int32_t j = 1; j <= ns; ++j) {
    // Submodel j holds positions dir(k, j) + 1 through dir(k, j + 1). With words 0, 10, 25,
    // position 10 gives 1 and position 11 gives 2.
    if (dir(k, j) < position && position <= dir(k, j + 1)) {
      m = j;
      return;
    }
  }
}

void ndssmd_reset() { node_owners() = NodeOwners{}; }

std::int32_t NDSSMD(std::int64_t index) {
  const std::int64_t nt = std::max(FLAGS.NumThermalNodes, 0);
  const std::int64_t nodes = nt + std::max(FLAGS.NumFluidNodes, 0);
  NodeOwners& owners = node_owners();
  if (!owners.built) {
    // Nodes that no range covers keep owner 0.
    owners.owner.assign(static_cast<std::size_t>(nodes), 0);
    const Mat<std::int32_t> dir = model_directory();
    const std::int32_t ns = num_submodels();
    const auto mark = [&](std::int64_t first, std::int64_t last, std::int32_t m) {
      for (std::int64_t i = std::max<std::int64_t>(first, 1); i <= std::min(last, nodes); ++i) {
        owners.owner[static_cast<std::size_t>(i - 1)] = m;
      }
    };
    for (std::int32_t m = 1; m <= ns; ++m) {
      // Thermal ranges are capped at nt, and fluid indexes follow the thermal ones, so fluid
      // ranges are shifted by nt.
      mark(dir(kDirThermalNodes, m) + 1, std::min<std::int64_t>(dir(kDirThermalNodes, m + 1), nt), m);
      mark(nt + dir(kDirFluidNodes, m) + 1, nt + dir(kDirFluidNodes, m + 1), m);
    }
    owners.built = true;
  }
  // The list's size is fixed when it is built, so node counts that change later go unseen until
  // ndssmd_reset.
  if (index < 1 || index > static_cast<std::int64_t>(owners.owner.size())) return 0;
  return owners.owner[static_cast<std::size_t>(index - 1)];
}

std::int32_t CDSSMD(std::int64_t index, std::int32_t kind) {
  std::int32_t word = 0;
  switch (kind) {
    case kKindGL: word = kDirLinear; break;
    case kKindGR: word = kDirRadiative; break;
    case kKindGF: word = kDirFluidic; break;
    case kKindGV: word = kDirVFac; break;
    case kKindM: word = kDirMassFlowLinks; break;
    default: fatal_message("Invalid conductor type for TELKAR neutral file", 1, "CDSSMD");
  }
  const Mat<std::int32_t> dir = model_directory();
  const std::int32_t ns = num_submodels();
  // Advances while index exceeds the count that precedes the next submodel, stopping at ns. With
  // dir(word, 2) = 4, index 4 gives 1 and index 5 gives 2. Indexes below 1 give 1, and indexes
  // past the totals give ns.
  std::int32_t m = 1;
  while (m < ns && index > dir(word, m + 1)) ++m;
  return m;
}

}  // namespace tna
