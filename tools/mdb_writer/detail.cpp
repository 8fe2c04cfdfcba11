/*
 * Turns a nested model description into the flat, 1-based numbering the writer uses, and builds
 * the word lists derived from it. flatten() orders submodels depth-first and gives each its
 * directory index, parent, path and subtree size. resolve_submodel(), end_submodel() and
 * resolve_end() then map the ':'-joined paths and node numbers in links and copy groups onto those
 * indices and onto 1-based node positions. The remaining helpers lay out list contents (character
 * pools, the node-copy list, array lists), with pointers that are 1-based offsets into the data
 * they build. Helpers taking `flat` expect the vector flatten() produced for the same description.
 */
#include "tools/mdb_writer/detail.hpp"

#include <functional>
#include <limits>

#include "tools/mdb_writer/mdb_writer.hpp"

namespace tna::mdb::detail {

std::vector<FlatSubmodel> flatten(const ModelDescription& desc) {
  std::vector<FlatSubmodel> flat;
  // std::function is used instead of a plain lambda because the lambda calls itself. Example: main
  // M with children A (holding B) and C gives indices M=1, A=2, B=3, C=4, paths "M", "M:A",
  // "M:A:B", "M:C", parents 0, 1, 2, 1 and subtree sizes 4, 2, 1, 1.
  std::function<void(const Submodel&, int, int, const std::string&)> visit =
      [&](const Submodel& sm, int level, int parent, const std::string& parent_path) {
        FlatSubmodel fs;
        fs.sm = &sm;
        // The index is the position this entry is about to take, plus one, so indices are 1-based
        // in depth-first order.
        fs.index = static_cast<int>(flat.size()) + 1;
        fs.level = level;
        fs.parent = parent;
        fs.name = (level == 0 && sm.name.empty()) ? desc.model_name : sm.name;
        fs.definition = sm.definition.empty() ? fs.name : sm.definition;
        fs.path = parent_path.empty() ? fs.name : parent_path + ":" + fs.name;
        // The slot is kept rather than a reference because the recursive pushes below may
        // reallocate `flat`.
        const std::size_t slot = flat.size();
        flat.push_back(fs);
        // Deeper trees than the directory supports are reported by validate();
        // stop descending so that a runaway description cannot exhaust the stack.
        if (level <= kMaxNestingLevel) {
          // Children get this entry's index as their parent and extend its path; a submodel at
          // level kMaxNestingLevel + 1 is still listed, but its children are not.
          for (const Submodel& child : sm.children) visit(child, level + 1, fs.index, fs.path);
        }
        // The entries pushed since this one are exactly its descendants, so the count includes
        // itself and a leaf gets 1.
        flat[slot].subtree = static_cast<int>(flat.size() - slot);
      };
  visit(desc.main, 0, 0, "");
  return flat;
}

int resolve_submodel(const std::vector<FlatSubmodel>& flat, std::string_view path) {
  // With no submodels nothing resolves; an empty path names the main model, which is always index
  // 1.
  if (flat.empty()) return 0;
  if (path.empty()) return 1;
  for (const FlatSubmodel& fs : flat) {
    // A full-path match is tried first, so it wins over a match below the main model.
    if (fs.path == path) return fs.index;
  }
  // A path below the main model may leave out the main model's name.
  const std::string prefix = flat.front().path + ":";
  for (const FlatSubmodel& fs : flat) {
    // Every entry past the main model has a path that starts with the main path and ':', so
    // comparing the remainder with `path` is enough. Example: with main "M", path "A:B" finds
    // "M:A:B".
    if (fs.index > 1 && fs.path.size() > prefix.size() &&
        fs.path.compare(prefix.size(), std::string::npos, path) == 0 && fs.path.size() - prefix.size() == path.size()) {
      return fs.index;
    }
  }
  return 0;
}

int node_position(const Submodel& sm, std::int32_t number) {
  // Node numbers are ascending in a valid description, but this is also used
  // while validating, so search linearly.
  for (std::size_t i = 0; i < sm.nodes.size(); ++i) {
    if (sm.nodes[i].number == number) return static_cast<int>(i) + 1;
  }
  return 0;
}

int fluid_position(const Submodel& sm, std::int32_t number) {
  for (std::size_t i = 0; i < sm.fluid_nodes.size(); ++i) {
    if (sm.fluid_nodes[i].number == number) return static_cast<int>(i) + 1;
  }
  return 0;
}

int end_submodel(const std::vector<FlatSubmodel>& flat, int holder, const LinkEnd& end) {
  // A link end without a submodel path lies in the holding submodel; a path that matches nothing
  // gives 0.
  return end.submodel ? resolve_submodel(flat, *end.submodel) : holder;
}

ResolvedEnd resolve_end(const std::vector<FlatSubmodel>& flat, int holder, const LinkEnd& end) {
  ResolvedEnd r;
  r.submodel = end_submodel(flat, holder, end);
  // An unresolved path (0) and any out-of-range holder leave all three fields 0.
  if (r.submodel < 1 || r.submodel > static_cast<int>(flat.size())) {
    r.submodel = 0;
    return r;
  }
  const Submodel& sm = *flat[static_cast<std::size_t>(r.submodel) - 1].sm;
  // Both lookups use the same number, so the end is tested as a thermal node and as a fluid node;
  // each position is 0 when the number is not in that list.
  r.thermal = node_position(sm, end.node);
  r.fluid = fluid_position(sm, end.node);
  return r;
}

bool is_own_link(const std::vector<FlatSubmodel>& flat, int holder, const MassFlowLink& link) {
  // Both ends must resolve to the holder; an end that names the holder's own path explicitly
  // counts as well.
  return end_submodel(flat, holder, link.first) == holder && end_submodel(flat, holder, link.second) == holder;
}

std::array<std::int32_t, 3> thermal_to_fluid_counts(const Submodel& sm) {
  std::array<std::int32_t, 3> counts{};
  const std::vector<Conductor>* kinds[3] = {&sm.linear, &sm.radiative, &sm.fluidic};
  for (int k = 0; k < 3; ++k) {
    for (const Conductor& c : *kinds[k]) {
      // A negative second node number is looked up by its magnitude; INT32_MIN is kept as it is
      // because negating it would overflow.
      const std::int32_t second = c.n2 < 0 && c.n2 != std::numeric_limits<std::int32_t>::min() ? -c.n2 : c.n2;
      const bool fa = fluid_position(sm, c.n1) > 0, fb = fluid_position(sm, second) > 0;
      // A conductor is counted only when exactly one end is a fluid node; a number found in
      // neither list counts as a non-fluid end.
      if (fa != fb) ++counts[static_cast<std::size_t>(k)];
    }
  }
  return counts;
}

std::string quoted(std::string_view s) { return "\"" + std::string(s) + "\""; }

std::string where(const FlatSubmodel& fs) {
  return "submodel " + quoted(fs.path) + " (" + std::to_string(fs.index) + ")";
}

std::string character_pool(const std::vector<CharacterConstant>& constants, std::vector<std::int32_t>* pointers) {
  std::string pool;
  for (const CharacterConstant& c : constants) {
    // Pointers are the 1-based character positions where values start: "ab" and "c" give pointers
    // 1 and 4 in "ab\0c\0" before padding.
    if (pointers != nullptr) pointers->push_back(static_cast<std::int32_t>(pool.size()) + 1);
    pool += c.value;
    pool.push_back('\0');
  }
  const std::size_t len = static_cast<std::size_t>(kLenCharValue);
  // The pool is padded up to the next multiple of kLenCharValue; a pool that is already whole, an
  // empty one included, gets no padding.
  if (pool.size() % len != 0) pool.append(len - pool.size() % len, ' ');
  return pool;
}

std::vector<std::int32_t> node_copy_words(const ModelDescription& desc, const std::vector<FlatSubmodel>& flat) {
  // The size is counted in two-word items: two for the list head, and per group two for its source
  // plus one per destination. One group with three destinations gives 2 + 5 = 7 items, so 14
  // words.
  std::int64_t items = 2;
  for (const NodeCopyGroup& g : desc.node_copy_groups) items += 2 + static_cast<std::int64_t>(g.destinations.size());
  std::vector<std::int32_t> w;
  w.reserve(static_cast<std::size_t>(2 * items));
  // The head holds the total word count and then the group count, each followed by a zero word.
  w.push_back(static_cast<std::int32_t>(2 * items));
  w.push_back(0);
  w.push_back(static_cast<std::int32_t>(desc.node_copy_groups.size()));
  w.push_back(0);
  for (const NodeCopyGroup& g : desc.node_copy_groups) {
    const int src_col = resolve_submodel(flat, g.source.submodel);
    // The source is written as the negated zero-based submodel column and the negated node number,
    // followed by its destination count; destinations follow as positive pairs of zero-based
    // column and node.
    w.push_back(-(src_col - 1));
    w.push_back(-g.source.node);
    w.push_back(static_cast<std::int32_t>(g.destinations.size()));
    w.push_back(0);
    for (const NodeRef& d : g.destinations) {
      w.push_back(resolve_submodel(flat, d.submodel) - 1);
      w.push_back(d.node);
    }
  }
  return w;
}

int array_group(ArrayType type) {
  switch (type) {
    case ArrayType::Integer: return 0;
    case ArrayType::Real: return 1;
    case ArrayType::Character: return 2;
    case ArrayType::Table:
    case ArrayType::EventSteps:
    case ArrayType::EventOutputs: return 3;
  }
  // Reached only for a value outside the listed enumerators, which then joins the table group.
  return 3;
}

ArrayLayout array_layout(const Submodel& sm) {
  ArrayLayout lay;
  for (const UserArray& a : sm.arrays) {
    const int g = array_group(a.type);
    lay.names[g].push_back(a.name);
    // Each array's pointer is the 1-based start of its entry in `info`, and its name goes to the
    // list of its group.
    lay.pointers[g].push_back(static_cast<std::int32_t>(lay.info.size()) + 1);
    const auto type_code = static_cast<std::int32_t>(a.type);
    if (a.type == ArrayType::Table) {
      // A table takes six info words: type, integer count and start, real count and start, then
      // table_variables. A table loaded from the analysis-case arrays keeps zeros for its counts
      // and starts and adds no values.
      if (a.from_acd) {
        lay.info.insert(lay.info.end(), {type_code, 0, 0, 0, 0, a.table_variables});
      } else {
        lay.info.insert(lay.info.end(), {type_code, static_cast<std::int32_t>(a.int_values.size()),
                                         static_cast<std::int32_t>(lay.int_values.size()) + 1,
                                         static_cast<std::int32_t>(a.real_values.size()),
                                         static_cast<std::int32_t>(lay.real_values.size()) + 1, a.table_variables});
        lay.int_values.insert(lay.int_values.end(), a.int_values.begin(), a.int_values.end());
        lay.real_values.insert(lay.real_values.end(), a.real_values.begin(), a.real_values.end());
      }
      continue;
    }
    std::int32_t size = 0;
    std::int32_t first = 0;
    if (a.from_acd) {
      // The analysis-case arrays loader fills in the size and the first value.
    } else if (a.type == ArrayType::Integer) {
      size = static_cast<std::int32_t>(a.int_values.size());
      first = static_cast<std::int32_t>(lay.int_values.size()) + 1;
      lay.int_values.insert(lay.int_values.end(), a.int_values.begin(), a.int_values.end());
    } else if (a.type == ArrayType::Character) {
      size = static_cast<std::int32_t>(a.text_values.size());
      first = static_cast<std::int32_t>(lay.char_pool.size()) + 1;  // a character position
      for (const std::string& t : a.text_values) {
        lay.char_pool += t;
        lay.char_pool.push_back('\0');
      }
    } else {
      size = static_cast<std::int32_t>(a.real_values.size());
      first = static_cast<std::int32_t>(lay.real_values.size()) + 1;
      lay.real_values.insert(lay.real_values.end(), a.real_values.begin(), a.real_values.end());
    }
    std::vector<std::int32_t> dims = a.dims;
    // Without explicit dims an array is one-dimensional with its value count as the size. Example:
    // a first integer array [5, 6, 7] adds info {type, 3, 1, 1, 3}, so the next array's pointer is
    // 6.
    if (dims.empty()) dims.push_back(size);
    lay.info.insert(lay.info.end(), {type_code, size, first, static_cast<std::int32_t>(dims.size())});
    lay.info.insert(lay.info.end(), dims.begin(), dims.end());
  }
  const std::size_t len = static_cast<std::size_t>(kLenCharValue);
  // All character arrays share one pool, padded the same way as in character_pool().
  if (lay.char_pool.size() % len != 0) lay.char_pool.append(len - lay.char_pool.size() % len, ' ');
  return lay;
}

}  // namespace tna::mdb::detail
