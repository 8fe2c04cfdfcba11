// Checks of a model description before anything is written. Every problem is
// reported with where it is; the writer refuses to write while any remains.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "fluidprops/fluid_names.hpp"
#include "runtime/text.hpp"
#include "store/fluid_value_rules.hpp"
#include "store/value_rules.hpp"
#include "tools/common/model_name.hpp"
#include "tools/mdb_writer/control_constant_names.hpp"
#include "tools/mdb_writer/detail.hpp"
#include "tools/mdb_writer/mdb_writer.hpp"

namespace tna::mdb {

using detail::FlatSubmodel;
using detail::quoted;
using detail::where;

namespace {

// Lists the writer produces from typed content; a raw list must not use them.
bool has_typed_form(int list) {
  // Covers lists 1 to 21, 34, 35, 45 to 61, 64 to 66, 68 to 74, 96 to 98, 107 and 108. Lists that
  // depend on what a submodel holds, such as fluid and link lists, come from typed_lists instead.
  // check_raw_lists refuses a raw list whose number is in either set.
  return (list >= 1 && list <= 21) || list == 34 || list == 35 || (list >= 45 && list <= 61) || list == 64 ||
         list == 65 || list == 66 || list == 68 || (list >= 69 && list <= 74) || (list >= 96 && list <= 98) ||
         list == 107 || list == 108;
}

// The canonical form of a state descriptor as FINITS reads it (blanks
// removed, the reversed pairs accepted); empty when it names no form.
std::string_view state_descriptor_form(const std::string& fst) {
  // Each row pairs an accepted spelling with its canonical form. Both orders of a pair map to the
  // same form, so "T&P" and "P&T" both give "P&T".
  static constexpr std::string_view kForms[][2] = {{"P&FE", "P&FE"}, {"FE&P", "P&FE"}, {"P&T", "P&T"},
                                                   {"T&P", "P&T"},   {"P&VQ", "P&VQ"}, {"VQ&P", "P&VQ"},
                                                   {"T&VQ", "T&VQ"}, {"VQ&T", "T&VQ"}};
  // Only blanks are dropped and the match is exact, so "P & T" becomes "P&T", while "p&t" matches
  // no row and gives an empty result.
  std::string squeezed;
  for (const char c : fst) {
    if (c != ' ') squeezed += c;
  }
  for (const auto& form : kForms) {
    if (squeezed == form[0]) return form[1];
  }
  // An empty result means the descriptor names no known form. check_humid_air_state does not
  // report that case.
  return {};
}

constexpr std::size_t kMaxCharacterValue = 256;      // the longest text any reader of a value fetches
constexpr std::int32_t kMaxRawElementLength = 1024;  // texts in the file are at most 133 characters

// Collects every problem it finds rather than stopping at the first. A Checker is meant for one
// run() call, since errors_ only grows.
class Checker {
 public:
  // The submodel tree is flattened once, here. Every check then walks flat_, where a submodel's
  // index is its 1-based position. Index 1 is the main model, which is why link ends and node
  // references resolve to flat_[index - 1].
  explicit Checker(const ModelDescription& desc) : desc_(desc), flat_(detail::flatten(desc)) {}

  // The checks run in a fixed order and each one adds messages to errors_. All of them run even
  // after a failure, so one call reports every problem it can detect.
  std::vector<std::string> run() {
    check_model_name();
    check_tree();
    for (const FlatSubmodel& fs : flat_) check_submodel(fs);
    check_fluid_geometry();
    check_node_copy_groups();
    check_control_constants();
    check_entities();
    // The size check runs only on a description that passed every other check. The store sizes are
    // therefore computed only from content already known to be well formed.
    if (errors_.empty()) check_sizes();
    return errors_;
  }

 private:
  // Adds one message to errors_. Every check reports through this method.
  void error(std::string msg) { errors_.push_back(std::move(msg)); }

  // A name of at most max_len printable characters that is not blank.
  bool check_name(const std::string& what, const std::string& name, std::size_t max_len) {
    // The checks run in this order: blank, length, printable, leading blank. Only the first
    // problem is reported. The blank test comes first, so front() is never reached with an empty
    // name. A false return tells callers to skip their further checks of that name.
    if (text_trim_len(name) == 0) {
      error(what + ": the name is blank");
      return false;
    }
    if (name.size() > max_len) {
      error(what + ": the name " + quoted(name) + " is longer than " + std::to_string(max_len) + " characters");
      return false;
    }
    if (!detail::is_printable(name)) {
      error(what + ": the name " + quoted(name) + " holds a character that is not printable");
      return false;
    }
    if (name.front() == ' ') {
      error(what + ": the name " + quoted(name) + " begins with a blank");
      return false;
    }
    return true;
  }

  void not_finite(const std::string& what, std::string_view field) {
    error(what + ": " + std::string(field) + " is not a finite number");
  }
  void check_finite(const std::string& what, std::string_view field, double v) {
    if (!std::isfinite(v)) not_finite(what, field);
  }

  // The model name keeps the rule the run's file names need, which the
  // analysis-case writer applies as well (tools/common/model_name.hpp).
  void check_model_name() {
    // A blank model name is reported on its own here, before model_name_problem is asked for a
    // more specific problem.
    if (text_trim_len(desc_.model_name) == 0) {
      error("model name: the name is blank");
      return;
    }
    if (const std::string problem = tools::model_name_problem(desc_.model_name); !problem.empty()) {
      error("model name: the name " + tools::shown_model_name(desc_.model_name) + " " + problem);
    }
  }

  void check_tree() {
    for (const FlatSubmodel& fs : flat_) {
      const std::string loc = where(fs);
      // fs.level is the submodel's depth in the tree as flatten computed it. It is compared with
      // kMaxNestingLevel.
      if (fs.level > kMaxNestingLevel) {
        error(loc + ": nested " + std::to_string(fs.level) + " levels deep; at most " +
              std::to_string(kMaxNestingLevel) + " levels are supported");
      }
      // The character scan runs only when the name passed check_name. It stops at the first
      // offending character, so at most one extra message is added. For "ab:c", the 'a' triggers
      // the lower-case message first.
      if (check_name(loc, fs.name, kModelNameLength)) {
        for (char c : fs.name) {
          if (c == ' ' || c == ':') {
            error(loc + ": the name " + quoted(fs.name) +
                  " holds a blank or a \":\" (names are joined by \":\" in paths)");
            break;
          }
          if (c >= 'a' && c <= 'z') {
            error(loc + ": the name " + quoted(fs.name) +
                  " holds lower-case letters; submodel names are looked up upper-cased");
            break;
          }
        }
      }
      // The definition name gets only the general name rules. Blanks, colons and lower case are
      // not refused here.
      check_name(loc + " definition", fs.definition, kModelNameLength);
      // Duplicate child names are checked per parent, so two submodels with different parents may
      // share a name.
      std::set<std::string> seen;
      for (const Submodel& child : fs.sm->children) {
        // An empty child name is never counted as a duplicate by this check.
        if (!child.name.empty() && !seen.insert(child.name).second) {
          error(loc + ": two children are named " + quoted(child.name));
        }
      }
    }
  }

  void check_submodel(const FlatSubmodel& fs) {
    const Submodel& sm = *fs.sm;
    const std::string loc = where(fs);
    check_nodes(fs);
    check_fluid_nodes(fs);
    // The flags are ordered_pair, signed_second and fluid_ends. Linear and radiative conductors
    // need ordered pairs and may touch fluid nodes. Fluidic conductors may have a negative second
    // node but no ordering. View-factor conductors are ordered and join thermal nodes only.
    check_conductors(loc + ", linear conductor", "GL", sm, sm.linear, true, false, true);
    check_conductors(loc + ", radiative conductor", "GR", sm, sm.radiative, true, false, true);
    check_conductors(loc + ", fluidic conductor", "GF", sm, sm.fluidic, false, true, true);
    check_conductors(loc + ", view-factor conductor", "GV", sm, sm.view_factor, true, false, false);
    check_mass_flow_links(fs);
    check_inter_model_conductors(fs);
    const std::int64_t n = static_cast<std::int64_t>(sm.nodes.size());
    // The number of unordered node pairs. For example, 4 thermal nodes give 4*3/2 = 6, so a
    // submodel with any view-factor conductors needs exactly 6. The arithmetic is done in 64 bits
    // so that large node counts do not overflow.
    const std::int64_t full = n * (n - 1) / 2;
    if (!sm.view_factor.empty() && static_cast<std::int64_t>(sm.view_factor.size()) != full) {
      error(loc + ": " + std::to_string(sm.view_factor.size()) + " view-factor conductors; a submodel with " +
            std::to_string(n) + " nodes needs one for every pair of its nodes (" + std::to_string(full) + ")");
    }
    check_constants(fs);
    check_arrays(fs);
    check_aliases(fs);
    check_text_blocks(fs);
    check_raw_lists(fs);
  }

  void check_nodes(const FlatSubmodel& fs) {
    const Submodel& sm = *fs.sm;
    for (std::size_t i = 0; i < sm.nodes.size(); ++i) {
      const ThermalNode& nd = sm.nodes[i];
      const std::string loc =
          where(fs) + ", thermal node " + std::to_string(nd.number) + " (position " + std::to_string(i + 1) + ")";
      // Numbers are checked against their predecessor only. Strictly ascending order also rules
      // out duplicates, because a repeat would not be greater than the number before it.
      if (nd.number < 1) error(loc + ": node numbers must be 1 or more");
      if (i > 0 && nd.number <= sm.nodes[i - 1].number) {
        error(loc + ": node numbers must be unique and ascending (follows node " +
              std::to_string(sm.nodes[i - 1].number) + ")");
      }
      if (nd.label.size() > kLabelLength) error(loc + ": the label is longer than 24 characters");
      if (!detail::is_printable(nd.label)) error(loc + ": the label holds a character that is not printable");
      // 'C' passes the first test but is accepted only when a node-copy group names this node as a
      // destination. The message lists only D, B and X for that reason.
      if (nd.status != 'D' && nd.status != 'B' && nd.status != 'X' && nd.status != 'C') {
        error(loc + ": status " + quoted(std::string(1, nd.status)) + " is not one of \"D\", \"B\", \"X\"");
      } else if (nd.status == 'C' && !is_copy_destination(fs.index, nd.number)) {
        error(loc + ": status \"C\" is for destinations of node-copy groups only");
      }
      // values and names are parallel arrays, and each non-finite entry is reported under the name
      // at the same index.
      const double values[] = {nd.T,   nd.C,   nd.QA,  nd.QE,  nd.QI,  nd.QS, nd.QR, nd.A,
                               nd.ALP, nd.EPS, nd.QAI, nd.QEI, nd.QSI, nd.FX, nd.FY, nd.FZ};
      const char* names[] = {"T",   "C",   "QA",  "QE",  "QI",  "QS", "QR", "A",
                             "ALP", "EPS", "QAI", "QEI", "QSI", "FX", "FY", "FZ"};
      for (std::size_t k = 0; k < std::size(values); ++k) check_finite(loc, names[k], values[k]);
      // This check applies only when TABS is defined among the control constants.
      check_above_absolute_zero(loc, nd.T);
      // Applies the thermal-node rule for each keyword, looked up with false. The fluid geometry
      // checks look up their rules with true. The third argument, 0.0, is the reference value
      // these rules are checked against.
      const auto breaks = [](std::string_view keyword, double v) {
        return breaks_value_rule(node_value_rule(keyword, false), v, 0.0);
      };
      if (breaks("C", nd.C)) error(loc + ": the capacitance C is negative");
      if (breaks("A", nd.A)) error(loc + ": the surface area A is negative");
      if (breaks("ALP", nd.ALP)) error(loc + ": the absorptivity ALP is outside 0..1");
      if (breaks("EPS", nd.EPS)) error(loc + ": the emissivity EPS is outside 0..1");
    }
  }

  // Pairs must name nodes of the submodel and stand in ascending order of their
  // first node (by node position); for linear, radiative and view-factor
  // conductors the first node must also come before the second, so that the
  // conductor store gets an entry at both ends.
  void check_conductors(const std::string& what, std::string_view kind, const Submodel& sm,
                        const std::vector<Conductor>& list, bool ordered_pair, bool signed_second, bool fluid_ends) {
    // Positions in the submodel's node order: thermal nodes, then fluid nodes.
    const int n = static_cast<int>(sm.nodes.size());
    // Fluid nodes count as ends only for conductor kinds that allow them. For view-factor
    // conductors, a fluid node number is therefore "not found".
    const bool with_fluid = fluid_ends && !sm.fluid_nodes.empty();
    // The first position of each number, as a search from the front finds it
    // (large models hold millions of conductors).
    std::unordered_map<std::int32_t, int> thermal_at, fluid_at;
    thermal_at.reserve(sm.nodes.size());
    // emplace keeps the first insertion, so a duplicated number maps to its first position.
    // Positions are 1-based, and 0 means absent.
    for (std::size_t i = 0; i < sm.nodes.size(); ++i) thermal_at.emplace(sm.nodes[i].number, static_cast<int>(i) + 1);
    if (with_fluid)
      for (std::size_t i = 0; i < sm.fluid_nodes.size(); ++i)
        fluid_at.emplace(sm.fluid_nodes[i].number, static_cast<int>(i) + 1);
    auto position = [&](std::int32_t number) {
      const auto t = thermal_at.find(number);
      const int p = t == thermal_at.end() ? 0 : t->second;
      if (p > 0 || !with_fluid) return p;
      const auto f = fluid_at.find(number);
      const int q = f == fluid_at.end() ? 0 : f->second;
      // Fluid positions follow the thermal ones. With 3 thermal nodes, the fluid node at fluid
      // position 2 has position 5. A thermal match always wins over a fluid one.
      return q > 0 ? n + q : 0;
    };
    const char* not_found =
        with_fluid ? " is not a thermal or fluid node of the submodel" : " is not a thermal node of the submodel";
    // The largest first-node position seen so far among conductors that passed the end checks.
    // Conductors skipped by a continue never raise it.
    int prev_first = 0;
    for (std::size_t k = 0; k < list.size(); ++k) {
      const Conductor& c = list[k];
      const std::string loc =
          what + " " + std::to_string(k + 1) + " (nodes " + std::to_string(c.n1) + ", " + std::to_string(c.n2) + ")";
      if (c.act < 'A' || c.act > 'Z')
        error(loc + ": activity letter " + quoted(std::string(1, c.act)) + " is not A..Z");
      // The sign rule is applied only to a finite value, so a NaN or infinity produces one message
      // rather than two.
      if (!std::isfinite(c.value)) {
        error(loc + ": the value is not a finite number");
      } else if (breaks_value_rule(conductor_value_rule(kind), c.value, 0.0)) {
        error(loc + ": the value is negative");
      }
      const int p1 = position(c.n1);
      // A negative second node is refused outright for conductor kinds that do not allow it, and
      // none of the later checks run for that conductor.
      if (c.n2 < 0 && !signed_second) {
        error(loc + ": a negative second node is allowed for fluidic conductors only");
        continue;
      }
      // The absolute value is taken for fluidic conductors. INT32_MIN has no positive counterpart
      // in 32 bits, so it maps to 0. 0 has no position and is then reported as not found.
      const std::int32_t second = c.n2 == std::numeric_limits<std::int32_t>::min() ? 0 : (c.n2 < 0 ? -c.n2 : c.n2);
      const int p2 = position(second);
      if (p1 == 0) error(loc + ": node " + std::to_string(c.n1) + not_found);
      if (p2 == 0) error(loc + ": node " + std::to_string(second) + not_found);
      if (p1 == 0 || p2 == 0) continue;
      if (p1 == p2) {
        error(loc + ": both ends are the same node");
        continue;
      }
      // Both positions above n means both ends are fluid nodes.
      if (p1 > n && p2 > n) {
        error(loc + ": both ends are fluid nodes; a conductor joins a thermal node to a thermal or a fluid node");
        continue;
      }
      // p1 > p2 compares positions, not user numbers. With thermal nodes numbered 10 and 5 at
      // positions 1 and 2, the pair (10, 5) is in order.
      if (ordered_pair && p1 > p2) {
        error(loc + ": the first node must come before the second in the submodel's node order");
      }
      // Only the first ends must be non-decreasing. The message names the node at prev_first,
      // which is mapped back to its user number from either the thermal or the fluid list.
      if (p1 < prev_first) {
        const int pf = prev_first;
        const std::int32_t prev_number = pf <= n ? sm.nodes[static_cast<std::size_t>(pf) - 1].number
                                                 : sm.fluid_nodes[static_cast<std::size_t>(pf - n) - 1].number;
        error(loc +
              ": conductors must be in ascending order of their first node (this one follows a conductor of node " +
              std::to_string(prev_number) + ")");
      }
      prev_first = std::max(prev_first, p1);
    }
  }

  void check_fluid_nodes(const FlatSubmodel& fs) {
    const Submodel& sm = *fs.sm;
    for (std::size_t i = 0; i < sm.fluid_nodes.size(); ++i) {
      const FluidNode& nd = sm.fluid_nodes[i];
      const std::string loc =
          where(fs) + ", fluid node " + std::to_string(nd.number) + " (position " + std::to_string(i + 1) + ")";
      if (nd.number < 1) error(loc + ": node numbers must be 1 or more");
      if (i > 0 && nd.number <= sm.fluid_nodes[i - 1].number) {
        error(loc + ": fluid node numbers must be unique and ascending (follows node " +
              std::to_string(sm.fluid_nodes[i - 1].number) + ")");
      }
      // A fluid node may not reuse the number of a thermal node in its submodel, because conductor
      // ends are looked up by number in both lists.
      if (detail::node_position(sm, nd.number) > 0) error(loc + ": a thermal node of the submodel has this number");
      if (nd.label.size() > kLabelLength) error(loc + ": the label is longer than 24 characters");
      if (!detail::is_printable(nd.label)) error(loc + ": the label holds a character that is not printable");
      if (std::string_view("FJQSHKR").find(nd.status) == std::string_view::npos || nd.status == '\0') {
        error(loc + ": status " + quoted(std::string(1, nd.status)) +
              " is not one of \"F\", \"J\", \"Q\", \"S\", \"H\", \"K\", \"R\"");
      }
      if (text_trim_len(nd.FT) == 0) {
        error(loc + ": the fluid type FT is blank");
      } else if (!fluidprops::is_fluid_name(nd.FT)) {
        error(loc + ": the fluid type FT " + quoted(nd.FT) + " is not one of " + fluidprops::quoted_fluid_names() +
              " (upper case, no leading blanks)");
      }
      // The humid-air rules apply only to fluid type "AIRW", compared with text_equal.
      if (text_equal(nd.FT, "AIRW")) check_humid_air_state(loc, nd);
      // FT may be as long as a label. FRG and FST are limited to the shorter fluid code length.
      const std::pair<const char*, const std::string*> texts[] = {{"FT", &nd.FT}, {"FRG", &nd.FRG}, {"FST", &nd.FST}};
      for (const auto& [name, text] : texts) {
        const std::size_t max = std::string_view(name) == "FT" ? kLabelLength : kFluidCodeLength;
        if (text->size() > max || !detail::is_printable(*text)) {
          error(loc + ": " + name + " " + quoted(*text) + " is longer than " + std::to_string(max) +
                " characters or holds a character that is not printable");
        }
      }
      // In the order of kFluidNodeReals (store/fluid_value_rules.hpp), whose
      // rules the solutions apply at their start as well; the rules of single
      // values are reported below and in check_fluid_geometry.
      const double values[] = {nd.T,  nd.P,  nd.FE, nd.VQ, nd.A,   nd.FD,  nd.FL,  nd.FLA, nd.VOL, nd.FF, nd.FQ,
                               nd.FM, nd.FH, nd.FR, nd.FW, nd.PHI, nd.CMP, nd.VDT, nd.FX,  nd.FY,  nd.FZ};
      // Keeps the value list and the keyword table the same length, so that each value is judged
      // by the rule of its own keyword.
      static_assert(std::size(values) == std::size(kFluidNodeReals));
      for (std::size_t k = 0; k < std::size(values); ++k) {
        const std::string_view keyword = kFluidNodeReals[k];
        // Only the not-finite fault is reported here. The other faults of the single values are
        // reported by check_fluid_geometry.
        if (fluid_node_value_fault(keyword, values[k], is_undefined_real(values[k]), 0.0) == ValueFault::NotFinite)
          not_finite(loc, keyword);
      }
      check_above_absolute_zero(loc, nd.T);
    }
  }

  // Humid air is given by its pressure and temperature and its relative
  // humidity PHI: FINITS sets the specific humidity of an "AIRW" node from
  // PHI and stores it in the quality slot, so a VQ given there would be
  // replaced without a word, and the other descriptors ask for a saturation
  // state that humid air does not have (the run ends in a property routine).
  void check_humid_air_state(const std::string& loc, const FluidNode& nd) {
    // A VQ that is undefined or exactly 0 is accepted, because either way no humidity is given
    // through it.
    if (!is_undefined_real(nd.VQ) && nd.VQ != 0.0) {
      error(loc + ": VQ = " + tna::value_text(nd.VQ) +
            " is given for humid air (FT \"AIRW\"); PHI sets an \"AIRW\" node's humidity (FINITS puts its specific "
            "humidity into VQ): give the relative humidity PHI and leave VQ 0");
    }
    const std::string_view form = state_descriptor_form(nd.FST);
    // Only a recognised form other than P&T is refused. A descriptor that names no form is not
    // reported here.
    if (!form.empty() && form != "P&T") {
      error(loc + ": FST " + quoted(nd.FST) +
            " does not describe humid air (FT \"AIRW\"), which has no saturation state to take a quality or an " +
            "enthalpy from; PHI sets an \"AIRW\" node's humidity: give P and T (FST \"P&T\") and the relative " +
            "humidity PHI");
    }
  }

  // The geometry the fluid solutions divide by or build volumes from: FL,
  // FLA and the wall roughness FF not negative at any fluid node, a volume FLA x FL at a node they step
  // (status "F", "J", "Q", "S"), and at a node with mass-flow links (of any
  // submodel) an FD above 0 and an FLA above 0 or undefined (FINITS then
  // takes the circular area of FD). The solutions refuse the same at their
  // start; here the description is refused before anything is written.
  void check_fluid_geometry() {
    // Both ends of every link in every submodel are collected. A node reached only by a link held
    // in another submodel therefore also counts as linked.
    std::set<std::pair<int, int>> linked;  // (submodel, fluid position)
    for (const FlatSubmodel& fs : flat_) {
      for (const MassFlowLink& l : fs.sm->mass_flow_links) {
        for (const LinkEnd* end : {&l.first, &l.second}) {
          const detail::ResolvedEnd r = detail::resolve_end(flat_, fs.index, *end);
          // Ends that do not resolve to a fluid node are left out. check_mass_flow_links reports
          // them.
          if (r.submodel != 0 && r.fluid != 0) linked.emplace(r.submodel, r.fluid);
        }
      }
    }
    for (const FlatSubmodel& fs : flat_) {
      const Submodel& sm = *fs.sm;
      for (std::size_t i = 0; i < sm.fluid_nodes.size(); ++i) {
        const FluidNode& nd = sm.fluid_nodes[i];
        const std::string loc =
            where(fs) + ", fluid node " + std::to_string(nd.number) + " (position " + std::to_string(i + 1) + ")";
        if (breaks_value_rule(node_value_rule("FL", true), nd.FL, 0.0))
          error(loc + ": the length FL is negative (" + tna::value_text(nd.FL) + ")");
        if (breaks_value_rule(node_value_rule("FLA", true), nd.FLA, 0.0))
          error(loc + ": the flow area FLA is negative (" + tna::value_text(nd.FLA) + ")");
        if (breaks_value_rule(node_value_rule("FF", true), nd.FF, 0.0))
          error(loc + ": the wall roughness FF is negative (" + tna::value_text(nd.FF) + ")");
        // The volume FLA x FL of a node the solutions step, which they
        // divide by (and refuse at 0 when they start); an undefined FLA
        // takes the circular area of FD.
        const bool stepped = stepped_fluid_status(nd.status);
        // FL must be defined and above 0. An undefined FL is not usable even though it does not
        // break the sign rule.
        const bool fl_usable = nd.FL > 0.0 && !is_undefined_real(nd.FL);
        // With FLA undefined, the area comes from FD, which must then be defined and positive.
        // Otherwise FLA itself must be above 0. For example, FLA null with FD 0.02 passes, while
        // FLA 0 fails whatever FD holds.
        const bool area_usable = is_undefined_real(nd.FLA) ? nd.FD > 0.0 && !is_undefined_real(nd.FD) : nd.FLA > 0.0;
        if (stepped && (!fl_usable || !area_usable)) {
          error(loc + ": the volume FLA x FL of a node of status F, J, Q or S must not be zero (FL = " +
                value_text(nd.FL) + ", FLA = " + value_text(nd.FLA) + ")");
        }
        // The remaining rules apply only to nodes that are the end of some mass-flow link.
        if (!linked.count({fs.index, static_cast<int>(i) + 1})) continue;
        const bool fd_usable = nd.FD > 0.0 && !is_undefined_real(nd.FD);
        if (!fd_usable) {
          error(loc + ": a node with mass-flow links needs a hydraulic diameter FD above 0 (FD = " + value_text(nd.FD) +
                ")");
        }
        // Only FLA exactly 0 is refused here. An undefined FLA takes FD's circular area, and a
        // negative FLA was already reported above.
        if (nd.FLA == 0.0) {
          error(loc + ": a node with mass-flow links needs a flow area FLA above 0, or FLA null to take the " +
                "circular area of FD (FLA = " + value_text(nd.FLA) + ")");
        }
      }
    }
  }

  // Shows undefined values as "null" and defers to tna::value_text for all others. Inside the
  // class, this overload hides the namespace one unless it is qualified.
  static std::string value_text(double v) { return is_undefined_real(v) ? "null" : tna::value_text(v); }

  // Temperatures are relative to TABS: none may lie below -TABS (0 K).
  void check_above_absolute_zero(const std::string& loc, double t) {
    const auto tabs = desc_.control_constants.find("TABS");
    // Without a defined TABS, temperatures are not checked against absolute zero.
    if (tabs == desc_.control_constants.end() || !tabs->second.defined) return;
    if (breaks_value_rule(node_value_rule("T", false), t, tabs->second.value)) {
      // T and -TABS with the digits that tell them apart.
      const double zero = -tabs->second.value;
      const int digits = value_digits_apart(t, zero);
      error(loc + ": T = " + tna::value_text(t, digits) +
            " lies below absolute zero (-TABS = " + tna::value_text(zero, digits) + ")");
    }
  }

  // A link end: its submodel exists and the node is of the wanted kind there.
  // Returns the resolved end (submodel 0 when it cannot be used).
  detail::ResolvedEnd check_end(const std::string& loc, const FlatSubmodel& fs, const LinkEnd& end, bool fluid_only) {
    // resolve_end looks up the end's submodel path relative to fs and finds the node's thermal and
    // fluid positions there. A zero field means it was not found.
    detail::ResolvedEnd r = detail::resolve_end(flat_, fs.index, end);
    if (r.submodel == 0) {
      error(loc + ": no submodel " + quoted(end.submodel.value_or("")));
      return r;
    }
    const FlatSubmodel& target = flat_[static_cast<std::size_t>(r.submodel) - 1];
    if (fluid_only && r.fluid == 0) {
      error(loc + ": node " + std::to_string(end.node) + " is not a fluid node of " + where(target));
      // Clearing submodel marks an end that resolved but is of the wrong kind, so callers skip
      // their pair checks for it, as they do for an unknown submodel.
      r.submodel = 0;
    } else if (!fluid_only && r.fluid == 0 && r.thermal == 0) {
      error(loc + ": node " + std::to_string(end.node) + " is not a node of " + where(target));
      r.submodel = 0;
    }
    return r;
  }

  void check_mass_flow_links(const FlatSubmodel& fs) {
    const Submodel& sm = *fs.sm;
    // Holds the largest first-end fluid position among the links already passed. Links that are
    // not the submodel's own never update it.
    int prev_first = 0;
    for (std::size_t k = 0; k < sm.mass_flow_links.size(); ++k) {
      const MassFlowLink& l = sm.mass_flow_links[k];
      const std::string loc = where(fs) + ", mass-flow link " + std::to_string(k + 1) + " (nodes " +
                              std::to_string(l.first.node) + ", " + std::to_string(l.second.node) + ")";
      if (l.status < 'A' || l.status > 'Z')
        error(loc + ": status " + quoted(std::string(1, l.status)) + " is not A..Z");
      // The rules of kMassFlowLinkReals (store/fluid_value_rules.hpp).
      if (mass_flow_link_value_fault("M", l.M) == ValueFault::NotFinite) not_finite(loc, "M");
      // A fitting loss of 0 is allowed, and the message notes that it closes the link. Only a
      // negative value breaks the rule.
      const ValueFault gp = mass_flow_link_value_fault("GP", l.GP);
      if (gp == ValueFault::NotFinite) not_finite(loc, "GP");
      if (gp == ValueFault::BreaksRule) {
        error(loc + ": the fitting loss GP is negative (" + tna::value_text(l.GP) + "); 0 closes the link");
      }
      const detail::ResolvedEnd a = check_end(loc, fs, l.first, true);
      const detail::ResolvedEnd b = check_end(loc, fs, l.second, true);
      if (a.submodel == 0 || b.submodel == 0) continue;
      // Both ends are the same node when they resolve to the same submodel and the same fluid
      // position.
      if (a.submodel == b.submodel && a.fluid == b.fluid) {
        error(loc + ": both ends are the same node");
        continue;
      }
      // Links with an end in another submodel are exempt from the ordering rule.
      if (!detail::is_own_link(flat_, fs.index, l)) continue;
      // The fluid store's builder meets every own link at its first node.
      if (a.fluid < prev_first) {
        error(loc + ": the submodel's own links must be in ascending order of their first node");
      }
      prev_first = std::max(prev_first, a.fluid);
    }
  }

  void check_inter_model_conductors(const FlatSubmodel& fs) {
    const Submodel& sm = *fs.sm;
    for (std::size_t k = 0; k < sm.inter_model_conductors.size(); ++k) {
      const InterModelConductor& c = sm.inter_model_conductors[k];
      const std::string loc = where(fs) + ", inter-model conductor " + std::to_string(k + 1) + " (nodes " +
                              std::to_string(c.first.node) + ", " + std::to_string(c.second.node) + ")";
      if (c.act < 'A' || c.act > 'Z')
        error(loc + ": activity letter " + quoted(std::string(1, c.act)) + " is not A..Z");
      if (!std::isfinite(c.value)) {
        error(loc + ": the value is not a finite number");
      } else if (breaks_value_rule(conductor_value_rule(c.kind == ConductorKind::Linear      ? "GL"
                                                        : c.kind == ConductorKind::Radiative ? "GR"
                                                                                             : "GF"),
                                   c.value, 0.0)) {
        error(loc + ": the value is negative");
      }
      const detail::ResolvedEnd a = check_end(loc, fs, c.first, false);
      const detail::ResolvedEnd b = check_end(loc, fs, c.second, false);
      if (a.submodel == 0 || b.submodel == 0) continue;
      // A pair of fluid ends is refused. A thermal end with a fluid end, or two thermal ends, is
      // accepted.
      if (a.fluid > 0 && b.fluid > 0) {
        error(loc + ": both ends are fluid nodes; a conductor joins a thermal node to a thermal or a fluid node");
      } else if (a.submodel == b.submodel && c.first.node == c.second.node) {
        error(loc + ": both ends are the same node");
      }
    }
  }

  // Lists the submodel's typed content writes (beyond those of has_typed_form).
  std::set<int> typed_lists(const FlatSubmodel& fs) const {
    const Submodel& sm = *fs.sm;
    std::set<int> lists;
    if (!sm.fluid_nodes.empty()) {
      // Every submodel with fluid nodes has lists 201 to 218 and 231 to 239 written from them.
      for (int l = 201; l <= 218; ++l) lists.insert(l);
      for (int l = 231; l <= 239; ++l) lists.insert(l);
    }
    for (const MassFlowLink& l : sm.mass_flow_links) {
      if (detail::is_own_link(flat_, fs.index, l)) {
        // Own links and links between submodels fill separate sets of lists.
        lists.insert({219, 220, 222, 223});
      } else {
        lists.insert({224, 225, 227, 228});
      }
    }
    for (const InterModelConductor& c : sm.inter_model_conductors) {
      const int k = static_cast<int>(c.kind);
      // k is the enum index of the conductor kind. Linear (0) gives lists 22, 26 and 30, radiative
      // gives 23, 27 and 31, and fluidic gives 24, 28 and 32.
      lists.insert({22 + k, 26 + k, 30 + k});
    }
    return lists;
  }

  template <typename T>
  void check_constant_group(const std::string& loc, const char* kind, const std::vector<T>& list,
                            std::set<std::string>& names) {
    // names is shared across the real, integer and character groups, so one name cannot be used
    // for two kinds. Ascending order is required only within each kind.
    for (std::size_t i = 0; i < list.size(); ++i) {
      const std::string cl = loc + ", " + kind + " user constant " + quoted(list[i].name);
      // A constant with a bad name is not added to names. Its successor is still compared with it
      // for order.
      if (!check_name(cl, list[i].name, kShortNameLength)) continue;
      // Names are stored trimmed, so "A" and "A " count as the same name.
      if (!names.insert(std::string(text_trimmed(list[i].name))).second) {
        error(cl + ": the name is used twice in the submodel");
      }
      // text_compare must rank each name strictly after the one before it. An equal neighbour is
      // therefore reported both as a duplicate and as out of order.
      if (i > 0 && text_compare(list[i - 1].name, list[i].name) >= 0) {
        error(cl + ": the " + std::string(kind) + " constants must be in ascending name order (follows " +
              quoted(list[i - 1].name) + ")");
      }
    }
  }

  void check_constants(const FlatSubmodel& fs) {
    const Submodel& sm = *fs.sm;
    const std::string loc = where(fs);
    std::set<std::string> names;
    check_constant_group(loc, "real", sm.real_constants, names);
    check_constant_group(loc, "integer", sm.integer_constants, names);
    check_constant_group(loc, "character", sm.character_constants, names);
    // Values are checked after all names, so every name message for the submodel comes before any
    // value message.
    for (const RealConstant& c : sm.real_constants) {
      if (!std::isfinite(c.value)) error(loc + ", real user constant " + quoted(c.name) + ": the value is not finite");
    }
    for (const CharacterConstant& c : sm.character_constants) {
      const std::string cl = loc + ", character user constant " + quoted(c.name);
      // Character values are stored NUL-terminated in the character pool, so an embedded NUL would
      // cut the value short.
      if (c.value.find('\0') != std::string::npos) error(cl + ": the value holds a NUL character");
      if (c.value.size() > kMaxCharacterValue) {
        error(cl + ": the value is longer than " + std::to_string(kMaxCharacterValue) + " characters");
      }
    }
  }

  void check_arrays(const FlatSubmodel& fs) {
    const Submodel& sm = *fs.sm;
    std::set<std::string> names;
    int prev_group = 0;
    for (std::size_t i = 0; i < sm.arrays.size(); ++i) {
      const UserArray& a = sm.arrays[i];
      const std::string loc = where(fs) + ", array " + quoted(a.name);
      check_name(loc, a.name, kShortNameLength);
      if (!names.insert(std::string(text_trimmed(a.name))).second)
        error(loc + ": the name is used twice in the submodel");
      const auto code = static_cast<std::int32_t>(a.type);
      // Casting an integer to the enum type can produce a code outside the listed values. Such an
      // array gets no further checks.
      if (code < 1 || code > 6) {
        error(loc + ": unknown array type " + std::to_string(code));
        continue;
      }
      // Groups must never decrease along the list, because references to arrays are counted in
      // group order. prev_group holds the largest group seen so far.
      const int group = detail::array_group(a.type);
      if (group < prev_group) {
        error(loc +
              ": arrays must be listed integer, real, character, then table and event-time arrays "
              "(their references count in that order)");
      }
      prev_group = std::max(prev_group, group);
      const bool ints = !a.int_values.empty(), reals = !a.real_values.empty(), texts = !a.text_values.empty();
      // size stays 0 for arrays taken from the analysis-case file and for tables. Neither kind is
      // checked for having values or for fitting its dimensions.
      std::int64_t size = 0;
      if (a.from_acd) {
        if (a.type != ArrayType::Real && a.type != ArrayType::Table) {
          error(loc + ": only real and table arrays can come from the analysis-case file");
        }
        if (ints || reals || texts) error(loc + ": an array from the analysis-case file has no values here");
        // A real array from the analysis-case file carries no values here, so its dimensions are
        // the only source of its shape.
        if (a.type == ArrayType::Real && a.dims.empty()) error(loc + ": give the dimensions of the array");
      } else if (a.type == ArrayType::Table) {
        if (!ints) error(loc + ": a table array needs its integer descriptor");
        if (!reals) error(loc + ": a table array needs its real values");
        if (texts) error(loc + ": a table array has no text values");
      } else if (a.type == ArrayType::Integer) {
        size = static_cast<std::int64_t>(a.int_values.size());
        if (reals || texts) error(loc + ": an integer array takes integer values only");
      } else if (a.type == ArrayType::Character) {
        size = static_cast<std::int64_t>(a.text_values.size());
        if (ints || reals) error(loc + ": a character array takes texts only");
        for (const std::string& t : a.text_values) {
          if (t.find('\0') != std::string::npos) error(loc + ": a text holds a NUL character");
          if (t.size() > kMaxCharacterValue) {
            error(loc + ": a text is longer than " + std::to_string(kMaxCharacterValue) + " characters");
          }
        }
      } else {
        size = static_cast<std::int64_t>(a.real_values.size());
        if (ints || texts) error(loc + ": this array takes real values only");
      }
      if (!a.from_acd && a.type != ArrayType::Table && size == 0) error(loc + ": the array has no values");
      if (a.type == ArrayType::Table) {
        if (a.table_variables < 1 || a.table_variables > 3) error(loc + ": a table has 1 to 3 independent variables");
        if (!a.dims.empty()) error(loc + ": a table array takes no dimensions");
        continue;
      }
      if (a.dims.size() > 3) error(loc + ": at most 3 dimensions");
      std::int64_t product = 1;
      for (std::int32_t d : a.dims) {
        if (d < 1) error(loc + ": dimensions must be 1 or more");
        // A dimension below 1 is counted as 1. One already reported bad dimension then does not
        // zero or negate the product.
        product *= std::max<std::int32_t>(d, 1);
        // The product is capped just above the 32-bit maximum, so three large dimensions cannot
        // overflow 64 bits. A capped product still exceeds any size that fits 32 bits.
        product = std::min<std::int64_t>(product, std::numeric_limits<std::int32_t>::max() + std::int64_t{1});
      }
      // The dimensions may hold fewer elements than there are values, but not more. dims {2, 3}
      // need 6 values, so 5 values are refused and 7 pass.
      if (!a.from_acd && !a.dims.empty() && product > size) {
        error(loc + ": the dimensions hold " + std::to_string(product) + " elements but the array has " +
              std::to_string(size) + " values");
      }
      // Whether the values are read as pairs is decided by the store's own rule (holds_pairs),
      // from the array's type, its number of dimensions and its first dimension.
      if (tna::holds_pairs(a.type == ArrayType::Real, static_cast<std::int64_t>(a.dims.size()),
                           a.dims.empty() ? 0 : a.dims[0])) {
        check_pair_order(loc, a.real_values);
      }
    }
  }

  // The abscissae of a function of one variable (store/value_rules.hpp).
  void check_pair_order(const std::string& loc, const std::vector<double>& values) {
    // A return of 0 means every abscissa is in order. Any other value is the index that
    // pair_out_of_order_text describes.
    const std::int64_t i = tna::first_pair_out_of_order(values);
    if (i == 0) return;
    error(loc + ": " + tna::pair_out_of_order_text(values, i) + "; " + std::string(tna::kPairOrderRule));
  }

  void check_aliases(const FlatSubmodel& fs) {
    const Submodel& sm = *fs.sm;
    for (std::size_t i = 0; i < sm.aliases.size(); ++i) {
      const NodeAlias& al = sm.aliases[i];
      const std::string loc = where(fs) + ", node alias " + quoted(al.name);
      check_name(loc, al.name, kShortNameLength);
      // Order is checked with text_compare against the previous alias only. Strict ascent also
      // rules out duplicate aliases.
      if (i > 0 && text_compare(sm.aliases[i - 1].name, al.name) >= 0) {
        error(loc + ": aliases must be unique and in ascending name order (follows " + quoted(sm.aliases[i - 1].name) +
              ")");
      }
      // An alias must name a node that node_position finds in its own submodel. A return of 0
      // means not found.
      if (detail::node_position(sm, al.node) == 0) {
        error(loc + ": node " + std::to_string(al.node) + " is not a node of the submodel");
      }
    }
  }

  void check_text_blocks(const FlatSubmodel& fs) {
    const Submodel& sm = *fs.sm;
    std::set<int> columns;
    for (const TextBlock& tb : sm.text_blocks) {
      const std::string loc = where(fs) + ", text block " + std::to_string(tb.column);
      if (tb.column < 1 || tb.column > kBlockColumns) error(loc + ": the column must be 1..43");
      // Each column may have at most one block. An out-of-range column is still recorded, so
      // repeating it also reports a duplicate.
      if (!columns.insert(tb.column).second) error(loc + ": the column is used twice");
      for (const std::string& line : tb.lines) {
        // The first bad line ends the scan, so each block gets at most one line message.
        if (line.size() > static_cast<std::size_t>(kTextLineLength) || !detail::is_printable(line)) {
          error(loc + ": a line is longer than 80 characters or holds a character that is not printable");
          break;
        }
      }
    }
    // The submodel with the highest index is the last one in flattened order. Its text blocks
    // would have no following submodel to stand before.
    if (!sm.text_blocks.empty() && fs.index == static_cast<int>(flat_.size())) {
      error(where(fs) +
            ": text blocks follow a submodel block only when another submodel follows; "
            "the last submodel cannot have any");
    }
  }

  void check_raw_lists(const FlatSubmodel& fs) {
    std::set<int> seen;
    const std::set<int> typed = typed_lists(fs);
    for (const RawList& rl : fs.sm->raw_lists) {
      const std::string loc = where(fs) + ", raw list " + std::to_string(rl.list);
      // Lists from kFirstUnknownList upward are refused, along with 0 and negative numbers. Such a
      // list gets no further checks.
      if (rl.list < 1 || rl.list >= kFirstUnknownList) {
        error(loc + ": raw lists are numbered 1..244");
        continue;
      }
      // A list written from typed content is refused both when it is always typed and when this
      // submodel's content produces it, as typed_lists reports.
      if (has_typed_form(rl.list) || typed.count(rl.list) != 0) {
        error(loc + ": this list is written from the description's own entries");
      }
      // List 35 is the node-copy list, and it is accepted only in the submodel with index 1, the
      // main model.
      if (fs.index != 1 && rl.list == 35) error(loc + ": the node-copy list belongs to the main model");
      if (!seen.insert(rl.list).second) error(loc + ": the list is given twice");
      // Only the vector that belongs to the list's kind may hold values. The other two must be
      // empty.
      const bool ok = (rl.kind == ItemKind::Integer && rl.reals.empty() && rl.texts.empty()) ||
                      (rl.kind == ItemKind::Real && rl.ints.empty() && rl.texts.empty()) ||
                      (rl.kind == ItemKind::Text && rl.ints.empty() && rl.reals.empty());
      if (!ok) error(loc + ": values of another kind than the list's");
      if (rl.kind == ItemKind::Text) {
        if (rl.element_length < 1 || rl.element_length > kMaxRawElementLength) {
          error(loc + ": the element length must be 1.." + std::to_string(kMaxRawElementLength));
        }
        for (const std::string& t : rl.texts) {
          // With an invalid element length, the text lengths are not checked, so the length error
          // is not repeated for every text.
          if (rl.element_length >= 1 && t.size() > static_cast<std::size_t>(rl.element_length)) {
            error(loc + ": a text is longer than the element length");
            break;
          }
        }
      }
      for (double v : rl.reals) {
        if (!std::isfinite(v)) {
          error(loc + ": a value is not a finite number");
          break;
        }
      }
    }
  }

  // Scans every destination of every group. The submodel path is resolved for a destination only
  // after its node number matches.
  bool is_copy_destination(int submodel, std::int32_t node) const {
    for (const NodeCopyGroup& g : desc_.node_copy_groups) {
      for (const NodeRef& d : g.destinations) {
        if (d.node == node && detail::resolve_submodel(flat_, d.submodel) == submodel) return true;
      }
    }
    return false;
  }

  void check_node_copy_groups() {
    // Holds (submodel, node) pairs across all groups, so a node may appear once in the whole set
    // of groups, whether as a source or as a destination.
    std::set<std::pair<int, std::int32_t>> used;
    for (std::size_t i = 0; i < desc_.node_copy_groups.size(); ++i) {
      const NodeCopyGroup& g = desc_.node_copy_groups[i];
      const std::string loc = "node-copy group " + std::to_string(i + 1);
      if (g.destinations.empty()) error(loc + ": a group needs at least one destination node");
      auto check_ref = [&](const NodeRef& r, const char* role) {
        const int col = detail::resolve_submodel(flat_, r.submodel);
        const std::string rl = loc + ", " + role + " node " + std::to_string(r.node);
        // resolve_submodel returns 0 for a path that names no submodel.
        if (col == 0) {
          error(rl + ": no submodel " + quoted(r.submodel));
          return;
        }
        if (detail::node_position(*flat_[static_cast<std::size_t>(col) - 1].sm, r.node) == 0) {
          error(rl + ": not a thermal node of " + where(flat_[static_cast<std::size_t>(col) - 1]));
          return;
        }
        // The node is recorded only after it resolves, so unknown references never cause a
        // duplicate message.
        if (!used.insert({col, r.node}).second) error(rl + ": the node already belongs to a node-copy group");
      };
      check_ref(g.source, "source");
      for (const NodeRef& d : g.destinations) check_ref(d, "destination");
    }
  }

  void check_control_constants() {
    for (const auto& [name, cv] : desc_.control_constants) {
      const std::string loc = "control constant " + quoted(name);
      // Each name is looked up in the integer, real and character name tables. The character test
      // comes first, so a character constant is always refused.
      const bool is_int = std::find(kGlobalIntegerControlConstants.begin(), kGlobalIntegerControlConstants.end(),
                                    name) != kGlobalIntegerControlConstants.end();
      const bool is_real = std::find(kGlobalRealControlConstants.begin(), kGlobalRealControlConstants.end(), name) !=
                           kGlobalRealControlConstants.end();
      const bool is_char = std::find(kGlobalCharacterControlConstants.begin(), kGlobalCharacterControlConstants.end(),
                                     name) != kGlobalCharacterControlConstants.end();
      if (is_char) {
        error(loc +
              ": character control constants are not stored in the model data file; they take their defaults "
              "when the model is loaded");
        continue;
      }
      // The local NODES and NODESM go before the unknown-name test, so they get a message that
      // points to the submodel.
      if (name == "NODES" || name == "NODESM") {
        error(loc + ": a local control constant; give it with the submodel");
        continue;
      }
      if (!is_int && !is_real) {
        error(loc + ": no control constant of that name");
        continue;
      }
      // An undefined constant is written as undefined, so it needs no value checks.
      if (!cv.defined) continue;
      if (!std::isfinite(cv.value)) {
        error(loc + ": the value is not a finite number");
      } else if (const ValueRule rule = control_constant_value_rule(name); breaks_value_rule(rule, cv.value, 0.0)) {
        error(loc + (name == "STEFAN" ? ": the Stefan-Boltzmann constant " : ": the value ") +
              std::string(value_rule_words(rule)));
      } else if (is_int && (cv.value != std::trunc(cv.value) || cv.value < std::numeric_limits<std::int32_t>::min() ||
                            cv.value > std::numeric_limits<std::int32_t>::max())) {
        error(loc + ": an integer control constant needs a 32-bit integer value");
      }
    }
  }

  void check_entities() {
    const std::vector<std::string>* kinds[] = {&desc_.node_entities.character, &desc_.node_entities.integer,
                                               &desc_.node_entities.real};
    const char* names[] = {"character", "integer", "real"};
    // Entity names are checked only against the name rules. kinds and names are parallel arrays.
    for (int k = 0; k < 3; ++k) {
      for (const std::string& n : *kinds[k]) check_name(std::string(names[k]) + " node entity", n, kShortNameLength);
    }
  }

  void check_sizes() {
    // Totals must fit the 32-bit FLAGS words.
    std::int64_t nodes = 0, conds = 0, ints = 0, reals = 0, chars = 0;
    for (const FlatSubmodel& fs : flat_) {
      const Submodel& sm = *fs.sm;
      // Fluid nodes count with thermal nodes, and mass-flow links and inter-model conductors count
      // with conductors. Array descriptors (info) count with the integer values.
      nodes += static_cast<std::int64_t>(sm.nodes.size() + sm.fluid_nodes.size());
      conds +=
          static_cast<std::int64_t>(sm.linear.size() + sm.radiative.size() + sm.fluidic.size() + sm.view_factor.size() +
                                    sm.mass_flow_links.size() + sm.inter_model_conductors.size());
      const detail::ArrayLayout lay = detail::array_layout(sm);
      ints += static_cast<std::int64_t>(lay.int_values.size() + lay.info.size());
      reals += static_cast<std::int64_t>(lay.real_values.size());
      chars += static_cast<std::int64_t>(lay.char_pool.size());
    }
    // Each total is compared with one eighth of the largest 32-bit value. If any total exceeds it,
    // the store sizes are not computed at all.
    const std::int64_t limit = std::numeric_limits<std::int32_t>::max() / 8;
    if (nodes > limit || conds > limit || ints > limit || reals > limit || chars > limit) {
      error("model: more entities than the 32-bit sizes of the model data file can hold");
      return;
    }
    const StoreSizes ss = compute_store_sizes_unchecked();
    // LenPCSThermalOld must hold both the chained conductor store and the node-copy items, so the
    // two are summed before the comparison.
    const std::int64_t need_pcs = ss.chained_words + ss.node_copy_items;
    if (need_pcs > std::numeric_limits<std::int32_t>::max() ||
        ss.fluid_words > std::numeric_limits<std::int32_t>::max() ||
        ss.min_dynamic_core > std::numeric_limits<std::int32_t>::max()) {
      error("model: the conductor stores do not fit 32-bit sizes");
      return;
    }
    if (desc_.sizes.len_pcs_thermal_old && *desc_.sizes.len_pcs_thermal_old < need_pcs) {
      error("sizes: LenPCSThermalOld " + std::to_string(*desc_.sizes.len_pcs_thermal_old) +
            " is too small; the chained store and the node-copy list need " + std::to_string(need_pcs) + " words");
    }
    if (desc_.sizes.len_pcs_fluid && *desc_.sizes.len_pcs_fluid < 0) error("sizes: LenPCSFluid is negative");
    // A negative LenPCSFluid is reported only as negative, not also as too small.
    if (desc_.sizes.len_pcs_fluid && *desc_.sizes.len_pcs_fluid >= 0 && *desc_.sizes.len_pcs_fluid < ss.fluid_words) {
      error("sizes: LenPCSFluid " + std::to_string(*desc_.sizes.len_pcs_fluid) +
            " is too small; the fluid store needs " + std::to_string(ss.fluid_words) + " words");
    }
    if (desc_.sizes.len_dynamic_core && *desc_.sizes.len_dynamic_core < ss.min_dynamic_core) {
      error("sizes: LenDynamicCore " + std::to_string(*desc_.sizes.len_dynamic_core) +
            " is too small; loading the model needs at least " + std::to_string(ss.min_dynamic_core) + " words");
    }
    // The words are checked only for a number in 1..41. Their values are not checked.
    for (const auto& [word, value] : desc_.sizes.flag_words) {
      if (word < 1 || word > 41) error("sizes: FLAGS word " + std::to_string(word) + " does not exist (1..41)");
    }
  }

  // Computes the store sizes directly from the description. check_sizes calls it only after the
  // entity totals have passed the 32-bit limit.
  StoreSizes compute_store_sizes_unchecked() const { return detail::store_sizes(desc_); }

  const ModelDescription& desc_;
  std::vector<FlatSubmodel> flat_;
  std::vector<std::string> errors_;
};

}  // namespace

// Returns every problem as a located message. An empty result means the description passed all
// checks.
std::vector<std::string> validate(const ModelDescription& desc) { return Checker(desc).run(); }

}  // namespace tna::mdb
