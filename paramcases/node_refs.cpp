#include "paramcases/node_refs.hpp"

#include <algorithm>
#include <string>

#include "frame/flags.hpp"
#include "frame/global_arrays.hpp"
#include "frame/strings.hpp"
#include "paramcases/constants.hpp"
#include "paramcases/pool.hpp"
#include "paramcases/records.hpp"
#include "store/model_directory.hpp"
#include "store/node_lists.hpp"
#include "store/node_numbers.hpp"

namespace tna {

namespace {

constexpr std::size_t kMessageLength = 300;

void fail(std::int32_t& status, std::int32_t number, const std::string& text) {
  status = number;
  par_fail(text, kMessageLength, number, "PARNDS");
}

std::string missing_node(std::int32_t number) {
  return "Node does not exist in sub-model@Node Number: " + right_int(number, 10);
}

std::string unrecognised(std::string_view spec) {
  return "Unrecognised format for node reference@" + text_padded(spec, kNodeSpecLength);
}

// The one node `number` of submodel m, or the status of a missing one.
void one_node(std::int32_t m, std::int32_t number, std::int32_t missing_status, Vec<std::int32_t> list,
              std::int32_t& count, std::int32_t& status) {
  const std::int64_t index = INTNOD(m, number);
  if (index < 1) return fail(status, missing_status, missing_node(number));
  list(1) = static_cast<std::int32_t>(index);
  count = 1;
}

// Every node of submodels m .. last: their thermal nodes, then their fluid
// nodes (the submodels of a subtree hold consecutive index ranges).
void subtree_nodes(std::int32_t m, std::int32_t last, Vec<std::int32_t> list, std::int32_t& count) {
  const Mat<std::int32_t> d = model_directory();
  const std::int64_t nt = std::max(FLAGS.NumThermalNodes, 0);
  const std::int64_t nf = std::max(FLAGS.NumFluidNodes, 0);
  const auto add = [&](std::int64_t first, std::int64_t end, std::int64_t limit, std::int64_t offset) {
    for (std::int64_t i = std::max<std::int64_t>(first, 0) + 1; i <= std::min(end, limit); ++i) {
      if (count >= list.size()) return;
      list(++count) = static_cast<std::int32_t>(offset + i);
    }
  };
  add(d(kDirThermalNodes, m), d(kDirThermalNodes, last + 1), nt, 0);
  add(d(kDirFluidNodes, m), d(kDirFluidNodes, last + 1), nf, nt);
}

// A reference whose submodel prefix names no one submodel is refused as a
// conductor or constant reference to no submodel is: the message names the
// statement's line and the reference (`shown`), with the prefix reader's status.
void no_submodel(std::int32_t& status, std::int32_t prefix_status, std::string_view shown) {
  fail(status, prefix_status, "Unrecognised submodel name@" + std::string(shown));
}

// The submodel prefixes of the groups of a node list ("#1-3;PLATE:2") resolve
// relative to submodel m; otherwise the prefix reader's status. The groups
// are read as the node-list reader reads them: blanks removed, ";" between
// groups, a prefix before a group's items.
std::int32_t group_prefixes_status(std::string_view zlabel, std::int32_t m) {
  std::string z;
  if (zlabel.empty() || zlabel.front() != '#' || !squeeze_zlabel(zlabel, z)) return 0;
  for (std::size_t start = 1; start < z.size();) {
    const std::size_t semi = std::min(z.find(';', start), z.size());
    const std::string_view group = std::string_view(z).substr(start, semi - start);
    std::int32_t g = 0;
    std::size_t rest = 0;
    if (group.find(':') != std::string_view::npos) {
      if (const std::int32_t st = read_submodel_prefix(group, m, 0, g, rest); st != 0) return st;
    }
    start = semi + 1;
  }
  return 0;
}

// A node list text (ZLABEL or label fragment) of submodel m; `shown`: the
// reference that gives it, for a message about it. A node list that cannot
// be read is refused as the other mistakes of a reference are, with the
// statement's line: its problem, the reference, what is wrong.
void text_nodes(std::string_view text, std::string_view shown, std::int32_t m, std::int32_t capacity,
                Vec<std::int32_t> list, std::int32_t& count, std::int32_t& status) {
  if (const std::int32_t st = group_prefixes_status(text, m); st != 0) return no_submodel(status, st, shown);
  std::string problem;
  NDSOZL(text, m, list, capacity, 0, count, status, &problem);
  if (status == 0) return;
  const std::size_t at = problem.find('@');
  if (problem.empty()) problem = "Node list cannot be read";
  const std::string detail = at == std::string::npos ? std::string() : "@" + problem.substr(at + 1);
  fail(status, status, problem.substr(0, at) + "@" + std::string(shown) + detail);
}

// The name as a node alias of m, else as a character user constant of m
// (`reference`: the whole reference, for messages).
void named_nodes(std::string_view spec, std::string_view reference, std::int32_t m, std::int32_t capacity,
                 Vec<std::int32_t> list, std::int32_t& count, std::int32_t& status) {
  // Names have at most 18 characters: a longer one names neither.
  const bool fits = spec.size() <= kConstantNameLength;
  if (fits) {
    std::int32_t number = 0, alias_status = 0;
    LGTALI(m, spec, number, alias_status);
    if (alias_status == 0 && number >= 1) return one_node(m, number, 7, list, count, status);
  }
  status = 0;
  const std::string no_value = "NodeSpec cannot be interpreted@Not recognised as valid format or value";
  if (character_constant_count(m) < 1) return fail(status, 9, no_value);
  const std::int32_t k = fits ? user_constant_position(m, UserConstantKind::Character, spec) : 0;
  if (k < 1) return fail(status, 8, no_value);
  std::string text(kNodeSpecLength, kBlank);
  std::int32_t length = 0;
  const std::int64_t start = character_constant_start(m, k);
  if (start < 1 || !pool_fetch(gar_userconstvalueschar.vec(), start, length, text)) {
    status = -1;  // the store does not hold the value; nothing more to say than its fetch
    return;
  }
  const std::string_view value =
      std::string_view(text).substr(0, std::min<std::size_t>(static_cast<std::size_t>(length), text.size()));
  text_nodes(value, std::string(reference) + " = '" + std::string(value) + "'", m, capacity, list, count, status);
}

}  // namespace

void PARNDS(std::string_view reference, std::int32_t submodel, std::int32_t capacity, Vec<std::int32_t> list,
            std::int32_t& count, std::int32_t& status) {
  count = 0;
  status = 0;
  const std::int64_t nodes = std::int64_t{std::max(FLAGS.NumThermalNodes, 0)} + std::max(FLAGS.NumFluidNodes, 0);
  const bool short_list = capacity < nodes || list.size() < nodes;
  const bool bad_submodel = submodel < 1 || submodel > FLAGS.NumSubmodels || model_directory().cols() < submodel + 1;
  if (short_list) fail(status, 1, "Node list is too short for data@Contact central support");
  if (bad_submodel) fail(status, 2, "Model number is invalid@Contact central support");
  if (status != 0) return;

  const std::string_view text = text_trimmed(reference.substr(0, std::min(reference.size(), kNodeSpecLength)));
  std::int32_t m = submodel;
  std::size_t rest = 0;
  if (const std::int32_t st = read_submodel_prefix(text, submodel, 0, m, rest); st != 0) {
    return no_submodel(status, st, text);
  }
  const std::string_view spec = text.substr(rest);

  const char first = spec.empty() ? kBlank : spec.front();
  if (first >= '0' && first <= '9') {
    std::int32_t ok = 0, number = 0;
    IINTC2(spec, static_cast<std::int32_t>(spec.size()), ok, number);
    if (ok != 1) return fail(status, 4, unrecognised(spec));
    return one_node(m, number, 3, list, count, status);
  }
  if (first == '*') {
    if (spec != "*" && spec != "*-ONLY") return fail(status, 5, unrecognised(spec));
    const std::int32_t last = spec == "*" ? m + model_directory()(kDirSubtree, m) - 1 : m;
    return subtree_nodes(m, std::clamp(last, m, FLAGS.NumSubmodels), list, count);
  }
  if (first == '\'') {
    if (spec.size() < 2 || spec.back() != '\'') {
      return fail(status, 6, "String not terminated with quote@" + text_padded(spec, kNodeSpecLength));
    }
    return text_nodes(spec.substr(1, spec.size() - 2), text, m, capacity, list, count, status);
  }
  named_nodes(spec, text, m, capacity, list, count, status);
}

}  // namespace tna
