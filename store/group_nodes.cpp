/*
 * Builds the node lists of group requests and keeps the successful ones. Lschnd first searches a
 * run-long cache keyed by ZLABEL, group name, include_x, spec and range submodel, and copies a hit
 * into the caller's list. On a miss it checks the submodel arguments, reads the thermal and fluid
 * index ranges of the submodel or subtree from the model directory, and asks NDOFZL node by node
 * whether each one belongs. The result is cached only when the whole evaluation succeeded, and
 * Lschnd's own failures go through SETERX with a tail naming the caller, the ZLABEL and the
 * submodel.
 */
#include "store/group_nodes.hpp"

#include <algorithm>
#include <string>
#include <vector>

#include "frame/flags.hpp"
#include "frame/global_arrays.hpp"
#include "frame/messages.hpp"
#include "frame/strings.hpp"
#include "runtime/text.hpp"
#include "store/model_directory.hpp"
#include "store/node_lists.hpp"

namespace tna {

namespace {

constexpr std::size_t kLschndMessageLength = 1000;

// One successful request: the five keys Lschnd matches on and the nodes it selected, in order.
// Capacity is no key, so a later call with less room meets the same list truncated.
struct CachedList {
  FixedText<kGroupListZlabelLength> zlabel;
  FixedText<kGroupNameLength> group;
  std::int32_t include_x = 0;
  std::int32_t spec = 0;
  std::int32_t range = 0;
  std::vector<std::int32_t> nodes;
};

std::vector<CachedList>& cache() {
  static std::vector<CachedList> lists;
  return lists;
}

// The directory must also have column m + 1 for each counted submodel m, since that column is read
// as the end of m; hence its columns less one. The result is never below 0.
std::int32_t submodel_count() {
  const std::int64_t n =
      std::min<std::int64_t>({FLAGS.NumSubmodels, gar_modeldirectory.cols() - 1, gar_modelnames.size()});
  return n > 0 ? static_cast<std::int32_t>(n) : 0;
}

// The caller and ZLABEL part of Lschnd's messages.
std::string message_tail(std::string_view caller, std::int32_t spec, std::string_view zlabel) {
  const std::int64_t m = spec < 0 ? -static_cast<std::int64_t>(spec) : spec;
  std::string name(kSubmodelNameLength, ' ');
  if (m >= 1 && m <= submodel_count()) name = std::string(gar_modelnames(m).view());
  std::string t =
      std::string(caller) + " called with:<NL>   ZLABEL = " + std::string(text_trimmed(zlabel)) + "<NL>   CNAME = ";
  // For -m the name is trimmed and marked ":ONLY"; otherwise it appears at full padded length,
  // blank when m is out of range.
  if (spec < 0) {
    t += std::string(text_trimmed(name)) + ":ONLY";
  } else {
    t += name;
  }
  return t;
}

bool valid_submodel_argument(std::int32_t value, std::int32_t ns) {
  const std::int64_t m = value < 0 ? -static_cast<std::int64_t>(value) : value;
  return m >= 1 && m <= ns;
}

}  // namespace

void Lschnd(std::int32_t spec, std::int32_t capacity, std::string_view group_name, std::int32_t include_x,
            std::string_view caller, std::int32_t range_submodel, std::string_view zlabel, std::int32_t& status,
            Vec<std::int32_t> list, std::int32_t& count) {
  status = 0;
  count = 0;
  // The name is cut or blank-padded to 7 characters, so every later comparison sees only those.
  const FixedText<kGroupNameLength> group(group_name);
  const std::int64_t room = std::max<std::int64_t>(0, std::min<std::int64_t>(capacity, list.size()));
  const auto overflow = [&]() {
    status = 1;
    SETERX(text_padded("Insufficient space to store node list@Getting node list from group specification@More than " +
                           IToC(capacity) + " nodes found@" + message_tail(caller, spec, zlabel),
                       kLschndMessageLength),
           3, 2, "Lschnd");
  };

  // The cache is searched before the arguments are checked; only successful requests are stored,
  // so a hit always had valid ones.
  for (const CachedList& entry : cache()) {
    if (entry.include_x == include_x && entry.spec == spec && entry.range == range_submodel &&
        entry.group == group.view() && text_equal(entry.zlabel.view(), zlabel)) {
      const auto n = static_cast<std::int64_t>(entry.nodes.size());
      const std::int64_t copied = std::min(n, room);
      std::copy_n(entry.nodes.begin(), copied, list.data());
      count = static_cast<std::int32_t>(copied);
      // A hit longer than room copies what fits, then fails as evaluating the request would.
      if (copied < n) overflow();
      return;
    }
  }

  const std::int32_t ns = submodel_count();
  if (!valid_submodel_argument(range_submodel, ns) || !valid_submodel_argument(spec, ns)) {
    status = 1;
    SETERX(text_padded("Invalid submodel reference@Getting node list from group specification@@" +
                           message_tail(caller, spec, zlabel),
                       kLschndMessageLength),
           3, 1, "Lschnd");
    return;
  }

  const Mat<std::int32_t> dir = model_directory();
  const std::int32_t r = range_submodel < 0 ? -range_submodel : range_submodel;
  // For -m the end is column m + 1, so only submodel m; for m it reaches over the subtree word,
  // kept within m + 1 .. ns + 1. Example: m = 2 with subtree word 3 and ns at least 4 gives end 5,
  // so the thermal nodes after dir(kDirThermalNodes, 2) up to dir(kDirThermalNodes, 5).
  const std::int64_t end =
      range_submodel < 0 ? r + 1
                         : std::clamp<std::int64_t>(static_cast<std::int64_t>(r) + dir(kDirSubtree, r), r + 1, ns + 1);
  const std::int32_t nt = std::max(FLAGS.NumThermalNodes, 0);
  const std::int32_t nf = std::max(FLAGS.NumFluidNodes, 0);

  // Appends the nodes of first .. last that belong; false to stop.
  const auto gather = [&](std::int64_t first, std::int64_t last, bool thermal) {
    for (std::int64_t node = first; node <= last; ++node) {
      // A node beyond the status table is not skipped for status and goes on to NDOFZL.
      if (thermal && include_x == 0 && node <= gar_thermalnodestatuses.size() &&
          gar_thermalnodestatuses(node)[0] == 'X') {
        continue;
      }
      std::int32_t st = 0;
      const std::int32_t belongs = NDOFZL(spec, ns, nt, node, 1, caller, zlabel, st);
      if (st != 0) {
        status = 1;
        return false;
      }
      if (belongs == 0) continue;
      if (count >= room) {
        overflow();
        return false;
      }
      list(++count) = static_cast<std::int32_t>(node);
    }
    return true;
  };

  const bool both = group == std::string_view("BOTH");
  if ((both || group == std::string_view("THERMAL")) && nt >= 1) {
    gather(std::max<std::int64_t>(dir(kDirThermalNodes, r), 0) + 1,
           std::min<std::int64_t>(dir(kDirThermalNodes, end), nt), true);
  }
  // Fluid nodes are numbered after all nt thermal nodes, hence the offset; they are gathered only
  // if the thermal pass did not fail.
  if ((both || group == std::string_view("FLUID")) && status == 0 && nf >= 1) {
    gather(static_cast<std::int64_t>(nt) + std::max<std::int64_t>(dir(kDirFluidNodes, r), 0) + 1,
           static_cast<std::int64_t>(nt) + std::min<std::int64_t>(dir(kDirFluidNodes, end), nf), false);
  }

  // Once 100 entries exist, new requests are evaluated on every call.
  if (status == 0 && static_cast<std::int32_t>(cache().size()) < kGroupListCacheEntries) {
    CachedList entry;
    entry.zlabel = zlabel;
    entry.group = group.view();
    entry.include_x = include_x;
    entry.spec = spec;
    entry.range = range_submodel;
    entry.nodes.assign(list.data(), list.data() + count);
    cache().push_back(std::move(entry));
  }
}

std::int32_t lschnd_cached_lists() { return static_cast<std::int32_t>(cache().size()); }

void lschnd_reset_for_tests() { cache().clear(); }

}  // namespace tna
