// Encoding of a model description into the records of the model data file.
#include <algorithm>
#include <bit>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <sstream>
#include <string>

#include "runtime/iostat.hpp"
#include "runtime/text.hpp"
#include "runtime/units.hpp"
#include "store/mdb_lists.hpp"
#include "tools/mdb_writer/control_constant_names.hpp"
#include "tools/mdb_writer/detail.hpp"
#include "tools/mdb_writer/mdb_writer.hpp"

namespace tna::mdb {

using detail::FlatSubmodel;

namespace {

std::string join_lines(const std::vector<std::string>& messages) {
  std::string s;
  for (const std::string& m : messages) {
    if (!s.empty()) s += '\n';
    s += m;
  }
  return s;
}

// ---- little-endian payload building ----

class Bytes {
 public:
  // Writes the two's complement bits of v least significant byte first: -1 gives ff ff ff ff, and
  // 0x01020304 gives 04 03 02 01.
  void i32(std::int32_t v) {
    const auto u = static_cast<std::uint32_t>(v);
    for (int k = 0; k < 4; ++k) b_.push_back(static_cast<std::byte>((u >> (8 * k)) & 0xffu));
  }
  // Eight bytes, least significant first, the same order i32 uses.
  void u64(std::uint64_t u) {
    for (int k = 0; k < 8; ++k) b_.push_back(static_cast<std::byte>((u >> (8 * k)) & 0xffu));
  }
  // std::bit_cast copies the exact IEEE bits, so a special bit pattern such as an undefined marker
  // reaches the payload unchanged instead of going through a numeric conversion.
  void f64(double v) { u64(std::bit_cast<std::uint64_t>(v)); }
  // A text field of exactly len characters, cut or padded with blanks.
  void text(std::string_view s, std::size_t len) {
    // With len 4, "AB" becomes "AB" plus two blanks and "ABCDEF" becomes "ABCD". Any byte past the
    // end of s is a blank.
    for (std::size_t k = 0; k < len; ++k) b_.push_back(static_cast<std::byte>(k < s.size() ? s[k] : ' '));
  }
  // Moves the buffer out, which leaves this builder moved-from. Every caller here therefore builds
  // one payload per Bytes object and takes it once.
  std::vector<std::byte> take() { return std::move(b_); }

 private:
  std::vector<std::byte> b_;
};

// The values of one item before encoding.
struct ItemValues {
  // The kind selects which of ints, reals or text holds the values; the other two stay empty.
  ItemKind kind = ItemKind::Integer;
  std::vector<std::int32_t> ints;
  std::vector<double> reals;  // undefined values are kept as their bit pattern
  std::string text;           // whole elements
  // Characters per text element. count() divides the text length by it, so 24 characters with
  // elem_len 8 count as 3 elements.
  std::int32_t elem_len = 1;

  // The number of elements, not bytes or words. The record length in words is worked out
  // separately by Encoder::length_of.
  std::int64_t count() const {
    switch (kind) {
      case ItemKind::Integer: return static_cast<std::int64_t>(ints.size());
      case ItemKind::Real: return static_cast<std::int64_t>(reals.size());
      case ItemKind::Text: return static_cast<std::int64_t>(text.size()) / elem_len;
    }
    return 0;
  }
  // Removes the last n elements, with n clamped to 0..count(). For text it removes n * elem_len
  // characters. With 5 reals, drop(7) removes all five, and drop(-2) removes none.
  void drop(std::int64_t n) {
    n = std::clamp<std::int64_t>(n, 0, count());
    if (kind == ItemKind::Integer) ints.resize(ints.size() - static_cast<std::size_t>(n));
    if (kind == ItemKind::Real) reals.resize(reals.size() - static_cast<std::size_t>(n));
    if (kind == ItemKind::Text) text.resize(text.size() - static_cast<std::size_t>(n * elem_len));
  }
};

ItemValues int_item(std::vector<std::int32_t> v) {
  ItemValues it;
  it.kind = ItemKind::Integer;
  it.ints = std::move(v);
  return it;
}
ItemValues real_item(std::vector<double> v) {
  ItemValues it;
  it.kind = ItemKind::Real;
  it.reals = std::move(v);
  return it;
}
// Each string goes through text_padded with len and the results are concatenated. count() relies
// on each piece being len characters long.
ItemValues text_item(const std::vector<std::string>& v, std::size_t len) {
  ItemValues it;
  it.kind = ItemKind::Text;
  it.elem_len = static_cast<std::int32_t>(len);
  for (const std::string& s : v) it.text += text_padded(s, len);
  return it;
}
// A text list the loader reads: its element length is the catalogue's.
ItemValues list_text(int list, const std::vector<std::string>& v) {
  // A list number missing from the catalogue falls back to element length 1.
  const ModelDataList* l = model_data_list(list);
  return text_item(v, static_cast<std::size_t>(l != nullptr ? l->element_length : 1));
}

// Wraps a pool that is already built, stored as one string whose elements are kLenCharValue
// characters each. The pool's contents are not split or padded here.
ItemValues pool_item(std::string pool) {
  ItemValues it;
  it.kind = ItemKind::Text;
  it.elem_len = kLenCharValue;
  it.text = std::move(pool);
  return it;
}

template <typename T, typename F>
std::vector<double> node_column(const std::vector<T>& nodes, F f) {
  std::vector<double> v;
  v.reserve(nodes.size());
  for (const T& n : nodes) v.push_back(f(n));
  return v;
}

// Two words per conductor, n1 then n2: conductors (1,2) and (3,4) give [1, 2, 3, 4].
std::vector<std::int32_t> pair_words(const std::vector<Conductor>& list) {
  std::vector<std::int32_t> w;
  w.reserve(2 * list.size());
  for (const Conductor& c : list) {
    w.push_back(c.n1);
    w.push_back(c.n2);
  }
  return w;
}

std::vector<double> values_of(const std::vector<Conductor>& list) {
  std::vector<double> v;
  v.reserve(list.size());
  for (const Conductor& c : list) v.push_back(c.value);
  return v;
}

// One single-character string per conductor, taken from its act letter, for the text lists of
// letters.
std::vector<std::string> acts_of(const std::vector<Conductor>& list) {
  std::vector<std::string> v;
  v.reserve(list.size());
  for (const Conductor& c : list) v.emplace_back(1, c.act);
  return v;
}

// The lists of one submodel block, by list number.
std::map<int, ItemValues> submodel_lists(const ModelDescription& desc, const std::vector<FlatSubmodel>& flat,
                                         const FlatSubmodel& fs) {
  // fs.sm must be non-null. Because the result is a std::map, encode later writes the lists in
  // ascending list number whatever order they are filled in here.
  const Submodel& sm = *fs.sm;
  std::map<int, ItemValues> lists;
  // The thermal node lists are written only when nodes exist, and then all of them are written,
  // one entry per node, aligned with the node numbers in list 1.
  if (!sm.nodes.empty()) {
    std::vector<std::int32_t> numbers;
    for (const ThermalNode& n : sm.nodes) numbers.push_back(n.number);
    lists[1] = int_item(numbers);
    lists[2] = real_item(node_column(sm.nodes, [](const ThermalNode& n) { return n.T; }));
    lists[3] = real_item(node_column(sm.nodes, [](const ThermalNode& n) { return n.C; }));
    lists[4] = real_item(node_column(sm.nodes, [](const ThermalNode& n) { return n.QA; }));
    lists[5] = real_item(node_column(sm.nodes, [](const ThermalNode& n) { return n.QE; }));
    lists[6] = real_item(node_column(sm.nodes, [](const ThermalNode& n) { return n.QI; }));
    lists[7] = real_item(node_column(sm.nodes, [](const ThermalNode& n) { return n.QS; }));
    lists[8] = real_item(node_column(sm.nodes, [](const ThermalNode& n) { return n.QR; }));
    lists[9] = real_item(node_column(sm.nodes, [](const ThermalNode& n) { return n.A; }));
    lists[10] = real_item(node_column(sm.nodes, [](const ThermalNode& n) { return n.ALP; }));
    lists[11] = real_item(node_column(sm.nodes, [](const ThermalNode& n) { return n.EPS; }));
    // The status is a single character, stored as a one-character element, the same as the
    // conductor letters.
    std::vector<std::string> labels, statuses;
    for (const ThermalNode& n : sm.nodes) {
      labels.push_back(n.label);
      statuses.emplace_back(1, n.status);
    }
    lists[12] = list_text(12, labels);
    lists[13] = list_text(13, statuses);
    lists[72] = real_item(node_column(sm.nodes, [](const ThermalNode& n) { return n.QAI; }));
    lists[73] = real_item(node_column(sm.nodes, [](const ThermalNode& n) { return n.QEI; }));
    lists[74] = real_item(node_column(sm.nodes, [](const ThermalNode& n) { return n.QSI; }));
    lists[96] = real_item(node_column(sm.nodes, [](const ThermalNode& n) { return n.FX; }));
    lists[97] = real_item(node_column(sm.nodes, [](const ThermalNode& n) { return n.FY; }));
    lists[98] = real_item(node_column(sm.nodes, [](const ThermalNode& n) { return n.FZ; }));
  }
  // Conductor values and letters: lists 14-17 and 18-21 in the kind order
  // linear, radiative, fluidic, view-factor. The view-factor pairs continue
  // the submodel's radiative numbering (the store numbers their entries
  // nGR + 1 .. nGR + nVF among the radiative conductors), so the radiative
  // lists carry their values and letters behind the radiative ones as well.
  std::vector<Conductor> radiative = sm.radiative;
  radiative.insert(radiative.end(), sm.view_factor.begin(), sm.view_factor.end());
  // Index k sends kind k to value list 14 + k and letter list 18 + k. With 2 radiative and 1
  // view-factor conductor, list 15 holds 3 values and list 17 holds 1.
  const std::vector<Conductor>* kinds[4] = {&sm.linear, &radiative, &sm.fluidic, &sm.view_factor};
  for (int k = 0; k < 4; ++k) {
    // A kind with no conductors writes neither its values nor its letters. Since radiative
    // includes the view factors, lists 15 and 19 appear when either source is non-empty.
    if (kinds[k]->empty()) continue;
    lists[14 + k] = real_item(values_of(*kinds[k]));
    lists[18 + k] = list_text(18 + k, acts_of(*kinds[k]));
  }
  // Only the view-factor conductors get a separate pair list. Their pairs also appear at the end
  // of list 70 further down.
  if (!sm.view_factor.empty()) lists[34] = int_item(pair_words(sm.view_factor));
  // The node copy words are written only in the block whose index is 1.
  if (fs.index == 1) lists[35] = int_item(detail::node_copy_words(desc, flat));

  // Fluid nodes (201-218 and 231-239).
  if (!sm.fluid_nodes.empty()) {
    const std::vector<FluidNode>& fn = sm.fluid_nodes;
    std::vector<std::int32_t> numbers;
    std::vector<std::string> types, labels, statuses, regimes, states;
    for (const FluidNode& n : fn) {
      numbers.push_back(n.number);
      types.push_back(n.FT);
      labels.push_back(n.label);
      statuses.emplace_back(1, n.status);
      regimes.push_back(n.FRG);
      states.push_back(n.FST);
    }
    lists[201] = int_item(numbers);
    // The order of this array fixes the list numbers: A goes to 202, FD to 203, and so on through
    // FZ to 215. Reordering it moves the fields to other lists.
    double FluidNode::*const reals[] = {&FluidNode::A,  &FluidNode::FD, &FluidNode::FL, &FluidNode::P,  &FluidNode::FE,
                                        &FluidNode::T,  &FluidNode::FF, &FluidNode::FQ, &FluidNode::FM, &FluidNode::FH,
                                        &FluidNode::FR, &FluidNode::FX, &FluidNode::FY, &FluidNode::FZ};
    int list = 202;
    for (double FluidNode::*field : reals) {
      // The lambda captures the member pointer, so each pass reads a different field of every
      // node.
      lists[list++] = real_item(node_column(fn, [field](const FluidNode& n) { return n.*field; }));
    }
    lists[216] = list_text(216, types);
    lists[217] = list_text(217, labels);
    lists[218] = list_text(218, statuses);
    lists[231] = real_item(node_column(fn, [](const FluidNode& n) { return n.VQ; }));
    lists[232] = list_text(232, regimes);
    // These six fields fill lists 233 to 238 in this order, just after list 232 of regimes and
    // before the states in 239.
    double FluidNode::*const more[] = {&FluidNode::FLA, &FluidNode::VOL, &FluidNode::PHI,
                                       &FluidNode::FW,  &FluidNode::CMP, &FluidNode::VDT};
    list = 233;
    for (double FluidNode::*field : more) {
      lists[list++] = real_item(node_column(fn, [field](const FluidNode& n) { return n.*field; }));
    }
    lists[239] = list_text(239, states);
  }

  // Mass-flow links: the submodel's own (219-223), then those to other
  // submodels (224-228), numbered after the own ones.
  {
    // Each link goes into exactly one group, keeping its order in the submodel. Own-link values
    // are therefore numbered before those of the links to other submodels.
    std::vector<const MassFlowLink*> own, other;
    for (const MassFlowLink& l : sm.mass_flow_links) {
      (detail::is_own_link(flat, fs.index, l) ? own : other).push_back(&l);
    }
    auto values = [](const std::vector<const MassFlowLink*>& links, double MassFlowLink::*field) {
      std::vector<double> v;
      for (const MassFlowLink* l : links) v.push_back(l->*field);
      return v;
    };
    auto letters = [](const std::vector<const MassFlowLink*>& links) {
      std::vector<std::string> v;
      for (const MassFlowLink* l : links) v.emplace_back(1, l->status);
      return v;
    };
    if (!own.empty()) {
      std::vector<std::int32_t> pairs;
      for (const MassFlowLink* l : own) {
        pairs.push_back(l->first.node);
        pairs.push_back(l->second.node);
      }
      // Two node numbers per own link. Both ends lie in this submodel, so no submodel offset is
      // stored.
      lists[219] = int_item(pairs);
      lists[220] = real_item(values(own, &MassFlowLink::M));
      lists[222] = real_item(values(own, &MassFlowLink::GP));
      lists[223] = list_text(223, letters(own));
    }
    if (!other.empty()) {
      std::vector<std::int32_t> ends;
      for (const MassFlowLink* l : other) {
        // Four words per link: for each end, the end's submodel index minus this block's index,
        // then the node. From block 3, an end in submodel 5 is stored as 2, and an end in block 3
        // itself as 0.
        ends.push_back(detail::end_submodel(flat, fs.index, l->first) - fs.index);
        ends.push_back(l->first.node);
        ends.push_back(detail::end_submodel(flat, fs.index, l->second) - fs.index);
        ends.push_back(l->second.node);
      }
      lists[224] = int_item(ends);
      lists[225] = real_item(values(other, &MassFlowLink::M));
      lists[227] = real_item(values(other, &MassFlowLink::GP));
      lists[228] = list_text(228, letters(other));
    }
  }

  // Conductors between submodels: values (22-24), letters (26-28) and ends
  // (30-32) per kind linear, radiative, fluidic.
  for (int k = 0; k < 3; ++k) {
    std::vector<double> v;
    std::vector<std::string> acts;
    std::vector<std::int32_t> ends;
    for (const InterModelConductor& c : sm.inter_model_conductors) {
      if (static_cast<int>(c.kind) != k) continue;
      v.push_back(c.value);
      acts.emplace_back(1, c.act);
      // The ends use the same relative submodel encoding as lists 224, four words per conductor.
      ends.push_back(detail::end_submodel(flat, fs.index, c.first) - fs.index);
      ends.push_back(c.first.node);
      ends.push_back(detail::end_submodel(flat, fs.index, c.second) - fs.index);
      ends.push_back(c.second.node);
    }
    // A kind with no conductors writes none of its three lists.
    if (v.empty()) continue;
    lists[22 + k] = real_item(v);
    lists[26 + k] = list_text(26 + k, acts);
    lists[30 + k] = int_item(ends);
  }

  // User constants (45-51).
  auto names_of = [](const auto& list) {
    std::vector<std::string> v;
    for (const auto& c : list) v.push_back(c.name);
    return v;
  };
  if (!sm.integer_constants.empty()) {
    lists[45] = list_text(45, names_of(sm.integer_constants));
    std::vector<std::int32_t> v;
    for (const IntegerConstant& c : sm.integer_constants) v.push_back(c.value);
    lists[46] = int_item(v);
  }
  if (!sm.real_constants.empty()) {
    lists[47] = list_text(47, names_of(sm.real_constants));
    std::vector<double> v;
    for (const RealConstant& c : sm.real_constants) v.push_back(c.value);
    lists[48] = real_item(v);
  }
  if (!sm.character_constants.empty()) {
    lists[49] = list_text(49, names_of(sm.character_constants));
    std::vector<std::int32_t> pointers;
    // character_pool builds the pool and fills in pointers. List 50 holds those pointers into the
    // pool, which is written as list 51.
    std::string pool = detail::character_pool(sm.character_constants, &pointers);
    lists[50] = int_item(pointers);
    lists[51] = pool_item(std::move(pool));
  }

  // User arrays (52-61, 64-65).
  if (!sm.arrays.empty()) {
    // array_layout groups the arrays into four groups. Group g sends its names to name_lists[g]
    // and its pointers to pointer_lists[g], and a group with no names is skipped.
    detail::ArrayLayout lay = detail::array_layout(sm);
    const int name_lists[4] = {52, 53, 54, 64};
    const int pointer_lists[4] = {56, 57, 58, 65};
    for (int g = 0; g < 4; ++g) {
      if (lay.names[g].empty()) continue;
      lists[name_lists[g]] = list_text(name_lists[g], lay.names[g]);
      lists[pointer_lists[g]] = int_item(lay.pointers[g]);
    }
    // The info list is written whenever any array exists. The value lists and the pool are written
    // only when non-empty.
    lists[55] = int_item(lay.info);
    if (!lay.int_values.empty()) lists[59] = int_item(lay.int_values);
    if (!lay.real_values.empty()) lists[60] = real_item(lay.real_values);
    if (!lay.char_pool.empty()) lists[61] = pool_item(std::move(lay.char_pool));
  }

  // Identification record: the block table of the text blocks that follow.
  std::vector<std::int32_t> id(static_cast<std::size_t>(kIdRecordWords), 0);
  // Words 69 to 71 (zero-based) take the three thermal-to-fluid counts. Every other word starts at
  // zero.
  const std::array<std::int32_t, 3> to_fluid = detail::thermal_to_fluid_counts(sm);
  for (std::size_t k = 0; k < 3; ++k) id[69 + k] = to_fluid[k];
  for (const TextBlock& tb : sm.text_blocks) {
    // Each text column owns three words starting at 76. The third holds its line count: column 1
    // gives word 78 and column 2 gives word 81. The column must be at least 1 and the index must
    // fall inside the record.
    id[static_cast<std::size_t>(76 + 3 * (tb.column - 1) + 2)] = static_cast<std::int32_t>(tb.lines.size());
  }
  lists[66] = int_item(id);

  // Control constants: the local integers, then (main model only) the global
  // integers and reals in storage order.
  std::vector<double> cc;
  // A missing NODES or NODESM count is stored as the undefined real, not as zero.
  cc.push_back(sm.NODES ? static_cast<double>(*sm.NODES) : undefined_real());
  cc.push_back(sm.NODESM ? static_cast<double>(*sm.NODESM) : undefined_real());
  if (fs.index == 1) {
    // A global constant that is absent from the map, or present but not defined, becomes the
    // undefined real. The values follow the order of the two name tables, not the order of the
    // map.
    auto value_of = [&](std::string_view name) {
      const auto it = desc.control_constants.find(std::string(name));
      return (it != desc.control_constants.end() && it->second.defined) ? it->second.value : undefined_real();
    };
    for (std::string_view n : kGlobalIntegerControlConstants) cc.push_back(value_of(n));
    for (std::string_view n : kGlobalRealControlConstants) cc.push_back(value_of(n));
  }
  lists[68] = real_item(cc);

  // Node pairs (69-71); the radiative list carries the view-factor pairs behind.
  if (!sm.linear.empty()) lists[69] = int_item(pair_words(sm.linear));
  // The radiative pairs come first and the view-factor pairs follow, the same order as the values
  // in list 15, so the values and pairs stay aligned.
  if (!sm.radiative.empty() || !sm.view_factor.empty()) {
    std::vector<std::int32_t> w = pair_words(sm.radiative);
    const std::vector<std::int32_t> vf = pair_words(sm.view_factor);
    w.insert(w.end(), vf.begin(), vf.end());
    lists[70] = int_item(w);
  }
  if (!sm.fluidic.empty()) lists[71] = int_item(pair_words(sm.fluidic));

  if (!sm.aliases.empty()) {
    std::vector<std::string> names;
    std::vector<std::int32_t> nodes;
    // Names and node numbers are index-aligned. Alias i names node nodes[i].
    for (const NodeAlias& a : sm.aliases) {
      names.push_back(a.name);
      nodes.push_back(a.node);
    }
    lists[107] = list_text(107, names);
    lists[108] = int_item(nodes);
  }

  // Every list written from the description is of the kind (and element
  // length) that the loader reads it as.
  for (const auto& [list, item] : lists) {
    const ModelDataList* l = model_data_list(list);
    const ListKind kind = item.kind == ItemKind::Integer ? ListKind::Integer
                          : item.kind == ItemKind::Real  ? ListKind::Real
                                                         : ListKind::Text;
    // A list missing from the catalogue passes unchecked. A known list must match in kind, and for
    // text also in element length: a Real item on an Integer list throws.
    if (l == nullptr || (l->kind == kind && (kind != ListKind::Text || l->element_length == item.elem_len))) continue;
    throw std::logic_error("list " + std::to_string(list) + " is not written as the loader reads it");
  }

  // The raw lists are added after the check, so they are not checked. Each one replaces any list
  // of the same number, and a later raw list with the same number wins.
  for (const RawList& rl : sm.raw_lists) {
    if (rl.kind == ItemKind::Integer) lists[rl.list] = int_item(rl.ints);
    if (rl.kind == ItemKind::Real) lists[rl.list] = real_item(rl.reals);
    if (rl.kind == ItemKind::Text) lists[rl.list] = text_item(rl.texts, static_cast<std::size_t>(rl.element_length));
  }
  return lists;
}

// Collects records in order and applies the item edits from the options. opt_ is a reference, so
// the options must outlive the encoder, which encode ensures.
class Encoder {
 public:
  explicit Encoder(const WriteOptions& options) : opt_(options) {}

  // The offset and length in info are left unset here. encode fills them in after every record
  // exists.
  void add(RecordKind kind, int submodel, int list, int subitem, std::vector<std::byte> payload) {
    Record r;
    r.info.kind = kind;
    r.info.submodel = submodel;
    r.info.list = list;
    r.info.subitem = subitem;
    r.payload = std::move(payload);
    recs_.push_back(std::move(r));
  }

  // The marker payload is the four words -1, 0, 0, 0. It uses list -1 because it belongs to no
  // list.
  void marker(int submodel) {
    Bytes b;
    b.i32(-1);
    b.i32(0);
    b.i32(0);
    b.i32(0);
    add(RecordKind::Marker, submodel, -1, 0, b.take());
  }

  // When several edits match, the last one wins. Dropping values happens before anything is
  // counted, so the lengths and split decisions reflect the shortened item.
  void item(int submodel, int list, std::int32_t id, ItemValues v) {
    const ItemEdit* edit = nullptr;
    for (const ItemEdit& e : opt_.faults.item_edits) {
      if (e.submodel == submodel && e.list == list) edit = &e;
    }
    if (edit != nullptr) v.drop(edit->drop_values);
    std::int32_t type = v.kind == ItemKind::Integer ? kTypeInteger : (v.kind == ItemKind::Real ? kTypeReal : kTypeText);
    const std::int32_t head_id = (edit != nullptr && edit->id) ? *edit->id : id;
    const std::int64_t n = v.count();
    const std::int32_t max = opt_.max_values_per_record;
    // Integer and real items with more than max values are split, and text items never are. With n
    // = 250 and max = 100, k = 3: the parts are 100, 100 and 50 values, with subitems 1 to 3.
    if (v.kind != ItemKind::Text && max > 0 && n > max) {
      const std::int64_t k = (n + max - 1) / max;
      // The outer header carries the split type (or the edit's type) and the length of the whole
      // item. The length edit is ignored on this path.
      header(submodel, list, 0, head_id, (edit != nullptr && edit->type) ? *edit->type : kTypeSplit, length_of(v, n));
      Bytes cnt;
      cnt.i32(static_cast<std::int32_t>(k));
      add(RecordKind::SplitCount, submodel, list, 0, cnt.take());
      for (std::int64_t s = 0; s < k; ++s) {
        const std::int64_t first = s * max;
        const std::int64_t m = std::min<std::int64_t>(max, n - first);
        const int sub = static_cast<int>(s) + 1;
        // Each part's header uses its part number as id and the item's real type, followed by the
        // part's data record.
        header(submodel, list, sub, sub, type, length_of(v, m));
        add(RecordKind::ItemData, submodel, list, sub, data_of(v, first, m));
      }
      return;
    }
    // On the unsplit path, the edit can replace the type, the id and the length separately.
    if (edit != nullptr && edit->type) type = *edit->type;
    header(submodel, list, 0, head_id, type, (edit != nullptr && edit->length) ? *edit->length : length_of(v, n));
    add(RecordKind::ItemData, submodel, list, 0, data_of(v, 0, n));
  }

  // Returns a reference, so encode can cut payloads and set offsets in place.
  std::vector<Record>& records() { return recs_; }

 private:
  // The length is counted in 4-byte words for numbers and in characters for text. 3 reals give 6,
  // since each double takes two words.
  static std::int32_t length_of(const ItemValues& v, std::int64_t n) {
    switch (v.kind) {
      case ItemKind::Integer: return static_cast<std::int32_t>(n);
      case ItemKind::Real: return static_cast<std::int32_t>(2 * n);
      case ItemKind::Text: return static_cast<std::int32_t>(n * v.elem_len);
    }
    return 0;
  }

  // Takes elements first through first + n - 1. For text, the slice is padded to n * elem_len
  // characters if the stored text is shorter.
  static std::vector<std::byte> data_of(const ItemValues& v, std::int64_t first, std::int64_t n) {
    Bytes b;
    for (std::int64_t i = first; i < first + n; ++i) {
      const auto k = static_cast<std::size_t>(i);
      if (v.kind == ItemKind::Integer) b.i32(v.ints[k]);
      if (v.kind == ItemKind::Real) b.f64(v.reals[k]);
    }
    if (v.kind == ItemKind::Text) {
      const auto len = static_cast<std::size_t>(v.elem_len);
      b.text(std::string_view(v.text).substr(static_cast<std::size_t>(first) * len, static_cast<std::size_t>(n) * len),
             static_cast<std::size_t>(n) * len);
    }
    return b.take();
  }

  // An item header is four words: id, type, length, then a zero word.
  void header(int submodel, int list, int sub, std::int32_t id, std::int32_t type, std::int32_t length) {
    Bytes b;
    b.i32(id);
    b.i32(type);
    b.i32(length);
    b.i32(0);
    add(RecordKind::ItemHeader, submodel, list, sub, b.take());
  }

  const WriteOptions& opt_;
  std::vector<Record> recs_;
};

// Gathers all validation messages into one DescriptionError, not just the first.
void require_valid(const ModelDescription& desc) {
  std::vector<std::string> errors = validate(desc);
  if (!errors.empty()) throw DescriptionError(std::move(errors));
}

// Searches units 90 through io::kMaxUnit and returns -1 when every one is open.
int free_unit() {
  for (int u = 90; u <= io::kMaxUnit; ++u) {
    if (!io::unit_is_open(u)) return u;
  }
  return -1;
}

}  // namespace

// Keeps the separate messages and also joins them with newlines into the text that what() returns.
DescriptionError::DescriptionError(std::vector<std::string> messages)
    : std::runtime_error(join_lines(messages)), messages_(std::move(messages)) {}

namespace detail {

// Does not validate; compute_store_sizes and compute_entry_sizes call require_valid first. The
// counts cover every flattened submodel.
StoreSizes store_sizes(const ModelDescription& desc) {
  const std::vector<FlatSubmodel> flat = flatten(desc);
  StoreSizes s;
  std::int64_t nt = 0, nf = 0, nm = 0, nl = 0, nr = 0, ng = 0, links = 0;
  std::int64_t thermal_entries = 0, fluid_entries = 0;
  for (const FlatSubmodel& fs : flat) {
    const Submodel& sm = *fs.sm;
    nt += static_cast<std::int64_t>(sm.nodes.size());
    nf += static_cast<std::int64_t>(sm.fluid_nodes.size());
    nm += static_cast<std::int64_t>(sm.mass_flow_links.size());
    nl += static_cast<std::int64_t>(sm.linear.size());
    nr += static_cast<std::int64_t>(sm.radiative.size() + sm.view_factor.size());
    ng += static_cast<std::int64_t>(sm.fluidic.size());
    // Own conductors: an entry at each end, in the store of the end's kind.
    for (const std::vector<Conductor>* list : {&sm.linear, &sm.radiative, &sm.fluidic}) {
      for (const Conductor& c : *list) {
        // A negative n2 stands for node -n2, so -7 is looked up as 7. The minimum int32 is kept as
        // it is, since negating it would overflow.
        const std::int32_t second = c.n2 < 0 && c.n2 != std::numeric_limits<std::int32_t>::min() ? -c.n2 : c.n2;
        for (std::int32_t number : {c.n1, second}) {
          // A number with a positive fluid position counts in the fluid store, and any other
          // number counts in the thermal store.
          if (fluid_position(sm, number) > 0) {
            ++fluid_entries;
          } else {
            ++thermal_entries;
          }
        }
      }
    }
    // View-factor conductors are not in the loop above. They add two thermal entries each, without
    // a fluid lookup.
    thermal_entries += 2 * static_cast<std::int64_t>(sm.view_factor.size());
    // Mass-flow links: an entry at each end (one for an own link that joins a
    // node to itself).
    for (const MassFlowLink& l : sm.mass_flow_links) {
      const bool own = is_own_link(flat, fs.index, l);
      // A link from a node to itself inside the same submodel has a single entry. Every other link
      // has two.
      fluid_entries += (own && l.first.node == l.second.node) ? 1 : 2;
    }
    // Each conductor between submodels adds to its kind's count and to links. Each of its two ends
    // is classified by resolving it to its submodel.
    for (const InterModelConductor& c : sm.inter_model_conductors) {
      ++links;
      if (c.kind == ConductorKind::Linear) ++nl;
      if (c.kind == ConductorKind::Radiative) ++nr;
      if (c.kind == ConductorKind::Fluidic) ++ng;
      for (const LinkEnd* end : {&c.first, &c.second}) {
        if (resolve_end(flat, fs.index, *end).fluid > 0) {
          ++fluid_entries;
        } else {
          ++thermal_entries;
        }
      }
    }
  }
  // With nt = 10 and thermal_entries = 30, chained_words = 60 + 60 = 120.
  s.chained_words = 6 * nt + 2 * thermal_entries;  // three closers per node and two words per entry
  s.compact_words = 2 * thermal_entries;
  // With nf = 4 and fluid_entries = 6, fluid_words = 20 + 12 = 32.
  s.fluid_words = 5 * nf + 2 * fluid_entries;  // a closer and three 0 words per node
  // The base is two items, plus two and one per destination for each group. Groups with 3 and 1
  // destinations give 2 + 5 + 3 = 10.
  s.node_copy_items = 2;
  for (const NodeCopyGroup& g : desc.node_copy_groups)
    s.node_copy_items += 2 + static_cast<std::int64_t>(g.destinations.size());
  // The loader's work layout of the integer dynamic core (eleven header words,
  // link tables, identification area, mass-flow link queue, builders' work
  // space, raw node-copy list and the link head lists) must fit.
  const std::int64_t id_area = std::max<std::int64_t>(kIdRecordWords, kNumAllControlConstants);
  // Each term is one region of the layout described above. Changing the loader's layout means
  // changing this formula.
  s.min_dynamic_core =
      6 * (nt + nf) + 2 * s.node_copy_items - 1 + (3 * nt + nl + nr + ng + 6) + 5 * nm + id_area + 12 + 5 * links;
  return s;
}

}  // namespace detail

// Validates first, so an invalid description throws DescriptionError before any counting.
StoreSizes compute_store_sizes(const ModelDescription& desc) {
  require_valid(desc);
  return detail::store_sizes(desc);
}

EntrySizes compute_entry_sizes(const ModelDescription& desc) {
  require_valid(desc);
  // Counts the same submodels as store_sizes, but these are entry counts rather than store words.
  // The conductors between submodels join nl, nr and nf by kind.
  const std::vector<FlatSubmodel> flat = detail::flatten(desc);
  const StoreSizes ss = detail::store_sizes(desc);
  std::int64_t nt = 0, nl = 0, nf = 0, nr = 0, nv = 0, nreal = 0, nint = 0, nchar = 0, char_elems = 0;
  std::int64_t info = 0, narrays = 0, areal = 0, aint = 0, achar = 0, aliases = 0, fluid_nodes = 0, links = 0;
  for (const FlatSubmodel& fs : flat) {
    const Submodel& sm = *fs.sm;
    nt += static_cast<std::int64_t>(sm.nodes.size());
    nl += static_cast<std::int64_t>(sm.linear.size());
    nf += static_cast<std::int64_t>(sm.fluidic.size());
    // The view-factor conductors are counted among the radiative ones too.
    nr += static_cast<std::int64_t>(sm.radiative.size() + sm.view_factor.size());
    nv += static_cast<std::int64_t>(sm.view_factor.size());
    fluid_nodes += static_cast<std::int64_t>(sm.fluid_nodes.size());
    links += static_cast<std::int64_t>(sm.mass_flow_links.size());
    for (const InterModelConductor& c : sm.inter_model_conductors) {
      if (c.kind == ConductorKind::Linear) ++nl;
      if (c.kind == ConductorKind::Radiative) ++nr;
      if (c.kind == ConductorKind::Fluidic) ++nf;
    }
    nreal += static_cast<std::int64_t>(sm.real_constants.size());
    nint += static_cast<std::int64_t>(sm.integer_constants.size());
    nchar += static_cast<std::int64_t>(sm.character_constants.size());
    // The number of constant characters is the pool length divided by kLenCharValue, and the same
    // goes for the array pool below.
    char_elems +=
        static_cast<std::int64_t>(detail::character_pool(sm.character_constants, nullptr).size()) / kLenCharValue;
    const detail::ArrayLayout lay = detail::array_layout(sm);
    info += static_cast<std::int64_t>(lay.info.size());
    narrays += static_cast<std::int64_t>(sm.arrays.size());
    areal += static_cast<std::int64_t>(lay.real_values.size());
    aint += static_cast<std::int64_t>(lay.int_values.size());
    achar += static_cast<std::int64_t>(lay.char_pool.size()) / kLenCharValue;
    aliases += static_cast<std::int64_t>(sm.aliases.size());
  }
  EntrySizes e;
  // Stores v into word number word, counted from 1. Words 24, 28 and 35 use the description's
  // override when given. Otherwise word 28 rounds min_dynamic_core up to the next multiple of
  // 10000, never going below kDefaultLenDynamicCore: 123456 becomes 130000. Words not set here
  // keep their initial value.
  auto set = [&](int word, std::int64_t v) {
    e.flags[static_cast<std::size_t>(word) - 1] = static_cast<std::int32_t>(v);
  };
  set(1, nt);
  set(2, nl);
  set(3, nf);
  set(4, nr);
  set(5, nv);
  set(6, nreal);
  set(7, nint);
  set(8, char_elems);
  set(9, nchar);
  set(10, kNumCCLocalReal);
  set(11, kNumCCLocalInt);
  set(12, kNumCCLocalChar);
  set(13, kNumCCGlobalReal);
  set(14, kNumCCGlobalInt);
  set(15, kNumCCGlobalChar);
  set(16, nreal + nint + nchar);
  set(17, kNumAllControlConstants);
  set(18, info);
  set(19, narrays);
  set(20, areal);
  set(21, aint);
  set(22, achar);
  set(24, desc.sizes.len_pcs_thermal_old.value_or(static_cast<std::int32_t>(ss.chained_words + ss.node_copy_items)));
  set(25, ss.node_copy_items);
  set(26, static_cast<std::int64_t>(flat.size()));
  set(27, kLenCharValue);
  set(28, desc.sizes.len_dynamic_core.value_or(std::max<std::int32_t>(
              kDefaultLenDynamicCore, static_cast<std::int32_t>((ss.min_dynamic_core + 9999) / 10000 * 10000))));
  set(29, 1);
  set(32, fluid_nodes);
  set(33, links);
  set(35, desc.sizes.len_pcs_fluid.value_or(static_cast<std::int32_t>(ss.fluid_words)));
  set(36, 1);
  set(40, aliases);
  // The explicit flag words are applied last, so they override any value computed above.
  for (const auto& [word, value] : desc.sizes.flag_words) set(word, value);

  const NodeEntities& ne = desc.node_entities;
  // The slot count is at least 1, and otherwise the length of the longest of the three entity name
  // lists.
  const std::size_t slots =
      std::max<std::size_t>({std::size_t{1}, ne.character.size(), ne.integer.size(), ne.real.size()});
  e.sprsiz = {static_cast<std::int32_t>(slots), 3, static_cast<std::int32_t>(ne.character.size()),
              static_cast<std::int32_t>(ne.integer.size()), static_cast<std::int32_t>(ne.real.size())};
  // SPRNOD holds SPRSIZ(1) name slots per kind; a model without entities has none.
  if (!ne.character.empty() || !ne.integer.empty() || !ne.real.empty()) {
    // Each kind is filled up to slots names, in the order character, integer, real. With 2
    // character, 0 integer and 3 real names, slots is 3 and 9 names are written.
    for (const std::vector<std::string>* kind : {&ne.character, &ne.integer, &ne.real}) {
      for (std::size_t i = 0; i < slots; ++i) {
        e.sprnod.push_back(text_padded(i < kind->size() ? (*kind)[i] : "", kShortNameLength));
      }
    }
  }
  return e;
}

// Record order: header, submodel directory, submodel names, definition names, two spare records,
// then for each submodel its list directory, its lists in ascending number and a marker. Every
// submodel before the last also gets text blocks and a second marker. Offsets are assigned last.
std::vector<Record> encode(const ModelDescription& desc, const WriteOptions& options) {
  require_valid(desc);
  const std::vector<FlatSubmodel> flat = detail::flatten(desc);
  const Faults& faults = options.faults;
  Encoder enc(options);

  // The header layout is: model name, a zero word, the submodel count, three zero words, 17 and 8
  // blank characters, then the format version. Fault options can replace the name, the count and
  // the version.
  Bytes h;
  h.text(faults.stored_name ? *faults.stored_name : desc.model_name, kModelNameLength);
  h.i32(0);
  h.i32(faults.header_submodels ? *faults.header_submodels : static_cast<std::int32_t>(flat.size()));
  h.i32(0);
  h.i32(0);
  h.i32(0);
  h.text("", 17);
  h.text("", 8);
  h.i32(faults.version ? *faults.version : kFormatVersion);
  enc.add(RecordKind::Header, 0, -1, 0, h.take());

  // Each submodel adds one entry to each of the three records, in flattened order, so entry i of
  // each belongs to the same submodel. A directory entry is the level, the subtree and a zero
  // word.
  Bytes dir, names, defs;
  for (const FlatSubmodel& fs : flat) {
    dir.i32(fs.level);
    dir.i32(fs.subtree);
    dir.i32(0);
    names.text(fs.name, kModelNameLength);
    defs.text(fs.definition, kModelNameLength);
  }
  enc.add(RecordKind::SubmodelDirectory, 0, -1, 0, dir.take());
  enc.add(RecordKind::SubmodelNames, 0, -1, 0, names.take());
  enc.add(RecordKind::DefinitionNames, 0, -1, 0, defs.take());
  for (int k = 0; k < 2; ++k) {
    Bytes spare;
    spare.i32(0);
    enc.add(RecordKind::Spare, 0, -1, 0, spare.take());
  }

  for (const FlatSubmodel& fs : flat) {
    std::map<int, ItemValues> lists = submodel_lists(desc, flat, fs);
    // A fault list becomes a one-word integer list holding its own number, replacing any real list
    // with that number. Numbers outside 1..kNumLists are ignored.
    for (const auto& [sm, list] : faults.extra_lists) {
      if (sm == fs.index && list >= 1 && list <= kNumLists) lists[list] = int_item({list});
    }
    // Two words per list. The word at zero-based index 2 * list - 1 is set to 1 when the list is
    // present: list 1 sets index 1 and list 3 sets index 5.
    std::vector<std::int32_t> directory(2 * kNumLists, 0);
    for (const auto& [list, values] : lists) directory[static_cast<std::size_t>(2 * list - 1)] = 1;
    // The directory is written as list 0, with the submodel index as its id. Every other list uses
    // its own number as its id.
    enc.item(fs.index, 0, fs.index, int_item(directory));
    for (auto& [list, values] : lists) enc.item(fs.index, list, list, std::move(values));
    enc.marker(fs.index);

    // Only submodels whose index is below the submodel count get the text section and the second
    // marker.
    if (fs.index < static_cast<int>(flat.size())) {
      // Text blocks: per column a record (column, lines), then per group of
      // up to 25 lines a count record and a record of 80-character lines.
      std::vector<TextBlock> blocks = fs.sm->text_blocks;
      // std::sort is not stable, so blocks with equal columns may come out in any order.
      std::sort(blocks.begin(), blocks.end(),
                [](const TextBlock& a, const TextBlock& b) { return a.column < b.column; });
      for (const TextBlock& tb : blocks) {
        // An empty block writes no records at all, not even its column record.
        if (tb.lines.empty()) continue;
        Bytes head;
        head.i32(tb.column);
        head.i32(static_cast<std::int32_t>(tb.lines.size()));
        enc.add(RecordKind::Text, fs.index, -1, 0, head.take());
        // With 60 lines and 25 per record, the groups are 25, 25 and 10.
        for (std::size_t first = 0; first < tb.lines.size(); first += kTextLinesPerRecord) {
          const std::size_t n = std::min<std::size_t>(kTextLinesPerRecord, tb.lines.size() - first);
          Bytes cnt, lines;
          cnt.i32(static_cast<std::int32_t>(n));
          for (std::size_t i = first; i < first + n; ++i) lines.text(tb.lines[i], kTextLineLength);
          enc.add(RecordKind::Text, fs.index, -1, 0, cnt.take());
          enc.add(RecordKind::Text, fs.index, -1, 0, lines.take());
        }
      }
      enc.marker(fs.index);
    }
  }

  std::vector<Record>& recs = enc.records();
  // Removes up to short_record_bytes from the end of the chosen payload. This happens before
  // offsets are assigned, so the offsets and lengths describe the shortened record.
  if (faults.short_record && *faults.short_record >= 0 &&
      *faults.short_record < static_cast<std::int64_t>(recs.size())) {
    std::vector<std::byte>& p = recs[static_cast<std::size_t>(*faults.short_record)].payload;
    const auto cut = static_cast<std::size_t>(
        std::clamp<std::int32_t>(faults.short_record_bytes, 0, static_cast<std::int32_t>(p.size())));
    p.resize(p.size() - cut);
  }
  // Each record takes its payload plus 8 bytes in the file: a 4-byte word before and one after.
  // Payloads of 60 and 16 bytes sit at offsets 0 and 68, and the next record at 92.
  std::int64_t offset = 0;
  for (Record& r : recs) {
    r.info.offset = offset;
    r.info.length = static_cast<std::int64_t>(r.payload.size());
    offset += r.info.length + 8;
  }
  return std::move(recs);
}

WriteResult write_model_file(const ModelDescription& desc, const std::string& path, const WriteOptions& options) {
  WriteResult result;
  // Validation runs both here and in encode. The entry sizes come from the description itself, so
  // they ignore the fault options.
  result.entry = compute_entry_sizes(desc);
  const std::vector<Record> recs = encode(desc, options);

  // With no unit given, free_unit picks one, and it returns -1 when none is free.
  const int unit = options.unit > 0 ? options.unit : free_unit();
  auto fail = [&](const std::string& what, int status) -> void {
    throw std::runtime_error(path + ": " + what + " (I/O status " + std::to_string(status) + ")");
  };
  int st = io::unit_open(unit, path, io::Form::Unformatted, "UNKNOWN");
  if (st != io::kOk) fail("cannot open the file for writing", st);
  for (const Record& r : recs) {
    st = io::unit_write_record(unit, std::span<const std::byte>(r.payload));
    // On a failed write the unit is closed with DELETE before throwing, and the message counts
    // records from 1.
    if (st != io::kOk) {
      io::unit_close(unit, "DELETE");
      fail("cannot write record " + std::to_string(result.records.size() + 1), st);
    }
    result.records.push_back(r.info);
  }
  st = io::unit_close(unit, "KEEP");
  if (st != io::kOk) fail("cannot close the file", st);
  // The file length is the end of the last record, trailer word included.
  result.file_bytes = recs.empty() ? 0 : recs.back().info.offset + recs.back().info.length + 8;

  const Faults& faults = options.faults;
  // Rewrites the 4-byte word after the chosen record's payload with its length plus 1, least
  // significant byte first. A 16-byte record at offset 68 has its trailer at 88. This runs after
  // the file is closed.
  if (faults.bad_trailer_record && *faults.bad_trailer_record >= 0 &&
      *faults.bad_trailer_record < static_cast<std::int64_t>(recs.size())) {
    const RecordInfo& ri = recs[static_cast<std::size_t>(*faults.bad_trailer_record)].info;
    std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
    const std::uint32_t wrong = static_cast<std::uint32_t>(ri.length) + 1u;
    const char bytes[4] = {static_cast<char>(wrong & 0xffu), static_cast<char>((wrong >> 8) & 0xffu),
                           static_cast<char>((wrong >> 16) & 0xffu), static_cast<char>((wrong >> 24) & 0xffu)};
    f.seekp(ri.offset + 4 + ri.length);
    f.write(bytes, 4);
    if (!f)
      throw std::runtime_error(path + ": cannot corrupt the trailer of record " +
                               std::to_string(*faults.bad_trailer_record));
  }
  // Truncation applies only when it would make the file shorter. file_bytes is then set to the new
  // size.
  if (faults.truncate_at && *faults.truncate_at >= 0 && *faults.truncate_at < result.file_bytes) {
    std::error_code ec;
    std::filesystem::resize_file(path, static_cast<std::uintmax_t>(*faults.truncate_at), ec);
    if (ec) throw std::runtime_error(path + ": cannot truncate: " + ec.message());
    result.file_bytes = *faults.truncate_at;
  }
  return result;
}

// Builds text such as "3 @ 92: submodel 1 list 5 part 2 data (16 bytes)". List 0 is named the list
// directory, and part appears only for split parts.
std::string describe_record(std::size_t index, const RecordInfo& info) {
  std::ostringstream os;
  os << index << " @ " << info.offset << ": ";
  switch (info.kind) {
    case RecordKind::Header: os << "header"; break;
    case RecordKind::SubmodelDirectory: os << "submodel directory"; break;
    case RecordKind::SubmodelNames: os << "submodel names"; break;
    case RecordKind::DefinitionNames: os << "submodel definition names"; break;
    case RecordKind::Spare: os << "spare record"; break;
    case RecordKind::Marker: os << "submodel " << info.submodel << " marker"; break;
    case RecordKind::Text: os << "submodel " << info.submodel << " text"; break;
    case RecordKind::ItemHeader:
    case RecordKind::ItemData:
    case RecordKind::SplitCount:
      os << "submodel " << info.submodel << ' '
         << (info.list == 0 ? std::string("list directory") : "list " + std::to_string(info.list));
      if (info.subitem > 0) os << " part " << info.subitem;
      os << (info.kind == RecordKind::ItemHeader   ? " header"
             : info.kind == RecordKind::SplitCount ? " split count"
                                                   : " data");
      break;
  }
  os << " (" << info.length << " bytes)";
  return os.str();
}

}  // namespace tna::mdb
