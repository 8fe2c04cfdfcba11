// Description -> layout, with the checks of the description.
#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <set>
#include <sstream>

#include "store/value_rules.hpp"
#include "tools/acd_writer/acd_layout.hpp"
#include "tools/common/model_name.hpp"

namespace tna::acd {

// what() gives the first message, or "invalid description" for an empty list. messages_ keeps all
// of them.
DescriptionError::DescriptionError(std::vector<std::string> messages)
    : std::runtime_error(messages.empty() ? std::string("invalid description") : messages.front()),
      messages_(std::move(messages)) {}

// Only table arrays with 2 or 3 point vectors have descriptor words. Example: 2 point vectors with
// 4 first-axis points give 3*4+6 = 18. With 3 vectors of 2 and 3 points the count is 3*2*(3+1)+7 =
// 31.
std::int64_t descriptor_words(const UserArray& array) {
  if (array.kind != ArrayKind::Table) return 0;
  if (array.points.size() == 2) {
    const auto d1 = static_cast<std::int64_t>(array.points[0].size());
    return 3 * d1 + 6;
  }
  if (array.points.size() == 3) {
    const auto d1 = static_cast<std::int64_t>(array.points[0].size());
    const auto d2 = static_cast<std::int64_t>(array.points[1].size());
    return 3 * d1 * (d2 + 1) + 7;
  }
  return 0;
}

// A table array also stores its point vectors. Example: a 4x5 table with 20 values counts 20+4+5 =
// 29 reals.
std::int64_t real_values(const UserArray& array) {
  auto n = static_cast<std::int64_t>(array.values.size());
  if (array.kind == ArrayKind::Table) {
    for (const auto& p : array.points) n += static_cast<std::int64_t>(p.size());
  }
  return n;
}

std::string model_name_problem(const Description& description) {
  const std::string& name = description.modelName;
  // An empty or all-blank name is not checked and reports no problem.
  if (name.find_first_not_of(' ') == std::string::npos) return {};
  // A non-empty problem from the shared rule is prefixed with the name as tools::shown_model_name
  // shows it.
  const std::string problem = tools::model_name_problem(name);
  return problem.empty() ? problem : "modelName " + tools::shown_model_name(name) + " " + problem;
}

std::string default_file_name(const Description& description) {
  // The name becomes a path only once it has passed the rule.
  if (const std::string problem = model_name_problem(description); !problem.empty()) {
    throw DescriptionError({problem});
  }
  std::string name = description.modelName;
  while (!name.empty() && name.back() == ' ') name.pop_back();
  return name + ".acd";
}

}  // namespace tna::acd

namespace tna::acd::layout {

// The product of dims. An empty dims list, as for a scalar, gives 1.
std::uint64_t Data::elements() const {
  std::uint64_t n = 1;
  for (auto d : dims) n *= d;
  return n;
}

// Linear search that returns the first match or nullptr. The pointer refers into the children
// vector, so it is invalidated once that vector grows.
Object* Object::child(const std::string& child_name) {
  for (auto& c : children) {
    if (c.name == child_name) return &c;
  }
  return nullptr;
}

Attribute* Object::attribute(const std::string& attribute_name) {
  for (auto& a : attributes) {
    if (a.name == attribute_name) return &a;
  }
  return nullptr;
}

namespace {

// Upper bound for every count and total written as an Int32.
constexpr std::int64_t kInt32Max = std::numeric_limits<std::int32_t>::max();

// Ten significant digits, enough to tell apart the numbers quoted in messages.
std::string show(double v) {
  std::ostringstream out;
  out.precision(10);
  out << v;
  return out.str();
}

// --- layout pieces -----------------------------------------------------------

Data int_scalar(std::int64_t v) {
  // One unnamed Int32 member, one record and no dims make a scalar.
  Data d;
  d.members = {{"", Elem::Int32, 0}};
  d.records = {{Value{v}}};
  return d;
}

Data real_scalar(double v) {
  Data d;
  d.members = {{"", Elem::Real64, 0}};
  d.records = {{Value{v}}};
  return d;
}

// One single-member record per element, with dims equal to the element count.
Data int_vector(const std::vector<std::int32_t>& v) {
  Data d;
  d.members = {{"", Elem::Int32, 0}};
  d.dims = {v.size()};
  for (auto x : v) d.records.push_back({Value{std::int64_t{x}}});
  return d;
}

// The caller supplies dims. The matrix helpers below pad the flat values so that their count
// equals the product of dims.
Data real_data(std::vector<std::uint64_t> dims, const std::vector<double>& flat) {
  Data d;
  d.members = {{"", Elem::Real64, 0}};
  d.dims = std::move(dims);
  for (auto x : flat) d.records.push_back({Value{x}});
  return d;
}

Object group(std::string name) {
  Object g;
  g.kind = Object::Kind::Group;
  g.name = std::move(name);
  return g;
}

Object dataset(std::string name, Data data) {
  Object d;
  d.kind = Object::Kind::Dataset;
  d.name = std::move(name);
  d.data = std::move(data);
  return d;
}

Attribute count_attribute(std::size_t n) { return {"count", int_scalar(static_cast<std::int64_t>(n))}; }

// Member order and extra member options of the compound datasets.
void finish_compound(Data& d, const Options& options) {
  // Must run after both members and records are complete, because it changes each in the same way
  // so that columns stay aligned. With both options set, "spare" is inserted first and then
  // reversed to the end: members a,b become spare,a,b and then b,a,spare.
  if (options.extraCompoundField) {
    d.members.insert(d.members.begin(), Member{"spare", Elem::Int32, 0});
    for (auto& r : d.records) r.insert(r.begin(), Value{std::int64_t{0}});
  }
  if (options.reverseCompoundFields) {
    std::reverse(d.members.begin(), d.members.end());
    for (auto& r : d.records) std::reverse(r.begin(), r.end());
  }
}

// --- checks --------------------------------------------------------------------

class Checker {
 public:
  // Every message is prefixed with where, e.g. "submodel a:b: ...", and appended to the shared
  // error list.
  Checker(std::vector<std::string>& errors, std::string where) : errors_(errors), where_(std::move(where)) {}
  void fail(const std::string& what) const { errors_.push_back(where_ + ": " + what); }
  const std::string& where() const { return where_; }

  // Reports only the first non-finite entry of v.
  void finite(const std::string& what, const std::vector<double>& v) const {
    for (std::size_t i = 0; i < v.size(); ++i) {
      if (!std::isfinite(v[i])) {
        fail(what + "[" + std::to_string(i) + "] is not a finite number");
        return;
      }
    }
  }
  void ascending(const std::string& what, const std::vector<double>& v) const {
    for (std::size_t i = 1; i < v.size(); ++i) {
      // Written as a negation so that a NaN on either side also fails. Equal neighbours fail too,
      // because the order must be strictly increasing.
      if (!(v[i] > v[i - 1])) {
        fail(what + "[" + std::to_string(i) + "] = " + show(v[i]) + " is not greater than the entry before it (" +
             show(v[i - 1]) + ")");
        return;
      }
    }
  }
  void count(const std::string& what, std::size_t n) const {
    // Counts are written as Int32, so anything above kInt32Max is refused.
    if (n > static_cast<std::size_t>(kInt32Max)) fail(what + " has more than 2147483647 entries");
  }

 private:
  std::vector<std::string>& errors_;
  std::string where_;
};

bool printable_name(const std::string& s) {
  // Only ASCII 0x21 to 0x7E pass. An empty string passes, so callers check for emptiness
  // themselves.
  return std::all_of(s.begin(), s.end(), [](char c) { return c > ' ' && c < 127; });
}

// Characters a submodel name may not hold: the path separators of HDF5 and
// of submodel paths, and those that object references give a meaning.
constexpr const char* kNotInSubmodelNames = ":/|@#[]";

bool submodel_name_ok(const std::string& s) {
  // "." and ".." are refused besides the listed characters. An empty name still passes, so callers
  // check it before this.
  return printable_name(s) && s.find_first_of(kNotInSubmodelNames) == std::string::npos && s != "." && s != "..";
}

// A submodel named by a relative path, descending through immediate children.
const Model* resolve_path(const Model& from, const std::string& path) {
  // Walks the colon-separated path one level at a time, matching only the immediate children of
  // the current model, and returns nullptr at the first name without a match. Example: "a:b" finds
  // child a of from, then child b of a.
  const Model* m = &from;
  std::size_t pos = 0;
  while (pos <= path.size()) {
    const auto colon = path.find(':', pos);
    const std::string name = path.substr(pos, colon == std::string::npos ? std::string::npos : colon - pos);
    const Model* next = nullptr;
    for (const auto& c : m->submodels) {
      if (c.name == name) {
        next = &c;
        break;
      }
    }
    if (next == nullptr) return nullptr;
    m = next;
    // The last piece has no colon after it, so the walk ends here with m at the named model.
    if (colon == std::string::npos) break;
    pos = colon + 1;
  }
  return m;
}

bool all_blank(const std::string& s) {
  // An empty string counts as blank. Callers treat a blank path as the model itself.
  return std::all_of(s.begin(), s.end(), [](char c) { return c == ' '; });
}

// Recursively turns one Model and its submodels into groups, writing every dataset even when
// checks fail so that one pass reports all errors. known_ caches sorted node lists keyed by Model
// address, so a builder is only good while the description it walks is alive.
class ModelBuilder {
 public:
  ModelBuilder(const Options& options, std::vector<std::string>& errors) : options_(options), errors_(errors) {}

  Object build(const Model& m, const std::string& link_name, const std::string& where, std::size_t depth) {
    const Checker check(errors_, where);
    Object g = group(link_name);
    const std::int32_t ct = m.caseType;
    // An out-of-range caseType is reported. timed and loads are then both false, so no time axis
    // or loads are written.
    if (ct < 0 || ct > 4) check.fail("caseType " + std::to_string(ct) + " is not one of 0 to 4");
    const bool timed = ct >= 2 && ct <= 4;
    const bool loads = ct >= 1 && ct <= 4;

    g.children.push_back(mission(m, check, timed));
    const std::uint64_t nt = m.times.size();

    const bool has_static = !m.staticLoads.nodes.empty() || !m.staticLoads.albedo.empty() ||
                            !m.staticLoads.planet.empty() || !m.staticLoads.remainder.empty() ||
                            !m.staticLoads.solar.empty();
    const bool has_timed = !m.albedo.nodes.empty() || !m.albedo.values.empty() || !m.planet.nodes.empty() ||
                           !m.planet.values.empty() || !m.remainder.nodes.empty() || !m.remainder.values.empty() ||
                           !m.solar.nodes.empty() || !m.solar.values.empty() || !m.radiative.pairs.empty() ||
                           !m.radiative.values.empty() || !m.radiative.bandValues.empty();
    // Case 0 writes no ModelData loads, so any static or timed data given with it is refused.
    if (ct == 0 && (has_static || has_timed)) check.fail("case type 0 carries no heat loads or conductors");
    // Case 1 writes only static loads.
    if (ct == 1 && has_timed) check.fail("time-dependent loads and conductors need case type 2, 3 or 4");

    Object model_data = group("ModelData");
    if (loads) {
      static_loads(m, check, model_data);
      // Only case 4 has wavebands: nb is the band count there and 0 for cases 2 and 3.
      time_dependent(m, check, model_data, timed, nt, ct == 4 ? band_count(m) : 0, ct == 4);
    }
    if (m.arrays) model_data.children.push_back(arrays(*m.arrays, check));
    // ModelData appears only when there is something to put in it.
    if (loads || m.arrays) g.children.push_back(std::move(model_data));

    Object subs = group("Submodels");
    std::set<std::string> seen;
    for (std::size_t i = 0; i < m.submodels.size(); ++i) {
      const Model& child = m.submodels[i];
      // Paths read "submodel a" for a child of the main model and "submodel a:b" below that.
      const std::string child_where = (where == "main model" ? std::string("submodel ") : where + ":") + child.name;
      const std::string tag = "submodels[" + std::to_string(i) + "] name \"" + child.name + "\"";
      if (child.name.empty()) {
        check.fail("submodels[" + std::to_string(i) + "] has no name");
        continue;
      }
      if (!submodel_name_ok(child.name)) {
        check.fail(tag + " may hold only printable characters other than blank and : / | @ # [ ]");
        continue;
      }
      // An over-long name is reported but the child is still built, unlike the other failures,
      // which skip it.
      if (child.name.size() > kSubmodelNameMax && !options_.allowLongNames) {
        check.fail(tag + " is longer than 24 characters");
      }
      // seen holds only names that passed the checks above, so a duplicate is found against
      // earlier valid siblings only.
      if (!seen.insert(child.name).second) {
        check.fail(tag + " is given twice");
        continue;
      }
      // The root is at depth 0. At the first child that would go beyond kMaxPathLevels, the
      // remaining siblings are left out as well.
      if (depth + 1 > kMaxPathLevels) {
        check.fail("submodels nested deeper than " + std::to_string(kMaxPathLevels) + " levels");
        break;
      }
      subs.children.push_back(build(child, child.name, child_where, depth + 1));
    }
    g.children.push_back(std::move(subs));
    return g;
  }

 private:
  // Edges minus one. Four edges make 3 bands, and no edges make 0.
  static std::uint64_t band_count(const Model& m) { return m.wavebands.empty() ? 0 : m.wavebands.size() - 1; }

  Object mission(const Model& m, const Checker& check, bool timed) {
    const std::int32_t ct = m.caseType;
    Object mission = group("Mission");
    mission.attributes.push_back({"analysisCaseType", int_scalar(ct)});

    if (timed) {
      if (m.times.empty()) check.fail("mission.times: case type " + std::to_string(ct) + " needs at least one time");
      check.count("mission.times", m.times.size());
      check.finite("mission.times", m.times);
      check.ascending("mission.times", m.times);
      mission.attributes.push_back({"numberOfTimes", int_scalar(static_cast<std::int64_t>(m.times.size()))});
      // The Times dataset is written even when the checks above fail, so the layout stays
      // complete.
      mission.children.push_back(dataset("Times", real_data({m.times.size()}, m.times)));
    } else if (!m.times.empty()) {
      check.fail("mission.times: only case types 2, 3 and 4 have a time axis");
    }

    if (ct == 2) {
      if (!m.period) {
        check.fail("mission.period: case type 2 needs a period");
      } else if (!std::isfinite(*m.period) || !(*m.period > 0.0)) {
        check.fail("mission.period = " + show(*m.period) + " is not greater than 0");
      }
      // A missing period is written as 0 after being reported.
      mission.attributes.push_back({"period", real_scalar(m.period.value_or(0.0))});
    } else if (m.period) {
      check.fail("mission.period: only case type 2 has a period");
    }

    if (ct == 3) {
      if (m.arcs.empty()) check.fail("mission.arcs: case type 3 needs at least one orbit arc");
      check.count("mission.arcs", m.arcs.size());
      for (std::size_t k = 0; k < m.arcs.size(); ++k) {
        const ArcTimes& a = m.arcs[k];
        const std::string tag = "mission.arcs[" + std::to_string(k) + "]";
        if (!std::isfinite(a.start) || !std::isfinite(a.startFirst) || !std::isfinite(a.endFirst) ||
            !std::isfinite(a.endAll)) {
          check.fail(tag + " holds a time that is not a finite number");
        } else if (!(a.start <= a.startFirst && a.startFirst < a.endFirst && a.endFirst <= a.endAll)) {
          check.fail(tag + ": the times must satisfy start <= startFirst < endFirst <= endAll (" + show(a.start) +
                     ", " + show(a.startFirst) + ", " + show(a.endFirst) + ", " + show(a.endAll) + ")");
        } else if (k > 0 && a.start < m.arcs[k - 1].endAll) {
          check.fail(tag + ".start = " + show(a.start) + " lies before the end of the previous arc (" +
                     show(m.arcs[k - 1].endAll) + ")");
        }
      }
      Data d;
      d.compound = true;
      d.members = {{"start", Elem::Real64, 0},
                   {"startFirst", Elem::Real64, 0},
                   {"endFirst", Elem::Real64, 0},
                   {"endAll", Elem::Real64, 0}};
      d.dims = {m.arcs.size()};
      for (const auto& a : m.arcs) {
        d.records.push_back({Value{a.start}, Value{a.startFirst}, Value{a.endFirst}, Value{a.endAll}});
      }
      finish_compound(d, options_);
      mission.attributes.push_back({"numberOfArcs", int_scalar(static_cast<std::int64_t>(m.arcs.size()))});
      mission.children.push_back(dataset("OrbitalArcTimes", std::move(d)));
    } else if (!m.arcs.empty()) {
      check.fail("mission.arcs: only case type 3 has orbit arcs");
    }

    if (ct == 4) {
      if (m.wavebands.size() < 2) check.fail("mission.wavebands: case type 4 needs at least two band edges");
      check.count("mission.wavebands", m.wavebands.size());
      check.finite("mission.wavebands", m.wavebands);
      for (std::size_t i = 0; i < m.wavebands.size(); ++i) {
        if (m.wavebands[i] < 0.0) {
          check.fail("mission.wavebands[" + std::to_string(i) + "] = " + show(m.wavebands[i]) + " is negative");
          // Only the first negative edge is reported.
          break;
        }
      }
      check.ascending("mission.wavebands", m.wavebands);
      // The attribute gives the band count, one less than the number of edges written to
      // Wavebands.
      mission.attributes.push_back({"numberOfWavebands", int_scalar(static_cast<std::int64_t>(band_count(m)))});
      mission.children.push_back(dataset("Wavebands", real_data({m.wavebands.size()}, m.wavebands)));
    } else if (!m.wavebands.empty()) {
      check.fail("mission.wavebands: only case type 4 has wavebands");
    }
    return mission;
  }

  // The model's declared node numbers, sorted for look-up.
  const std::vector<std::int32_t>& known_nodes(const Model& m) {
    // The sorted copy is made on the first call per model and reused afterwards. Callers must
    // first make sure thermalNodes holds a value, since it is dereferenced here.
    auto [it, fresh] = known_.try_emplace(&m);
    if (fresh) {
      it->second = *m.thermalNodes;
      std::sort(it->second.begin(), it->second.end());
    }
    return it->second;
  }

  bool is_known(const Model& m, std::int32_t node) {
    const auto& known = known_nodes(m);
    return std::binary_search(known.begin(), known.end(), node);
  }

  void check_nodes(const Model& m, const Checker& check, const std::string& what,
                   const std::vector<std::int32_t>& nodes) {
    // A model without a declared node list, or the allowUnknownNodes option, turns node checking
    // off.
    if (!m.thermalNodes || options_.allowUnknownNodes) return;
    for (std::size_t i = 0; i < nodes.size(); ++i) {
      if (!is_known(m, nodes[i])) {
        check.fail(what + "[" + std::to_string(i) + "]: node " + std::to_string(nodes[i]) +
                   " is not a thermal node of the model");
      }
    }
  }

  void static_loads(const Model& m, const Checker& check, Object& model_data) {
    const StaticLoads& s = m.staticLoads;
    const std::size_t n = s.nodes.size();
    check.count("static.nodes", n);
    check_nodes(m, check, "static.nodes", s.nodes);
    Object node_list = dataset("NodeList", int_vector(s.nodes));
    node_list.attributes.push_back(count_attribute(n));
    model_data.children.push_back(std::move(node_list));

    Object st = group("Static");
    const std::pair<const char*, const std::vector<double>*> quantities[] = {{"AlbedoFluxes", &s.albedo},
                                                                             {"PlanetFluxes", &s.planet},
                                                                             {"RemainderFluxes", &s.remainder},
                                                                             {"SolarFluxes", &s.solar}};
    const char* keys[] = {"static.albedo", "static.planet", "static.remainder", "static.solar"};
    for (std::size_t q = 0; q < 4; ++q) {
      const auto& v = *quantities[q].second;
      // Each quantity needs one value per node, but it is written with its own length even when
      // that is wrong.
      if (v.size() != n) {
        check.fail(std::string(keys[q]) + " has " + std::to_string(v.size()) + " values for " + std::to_string(n) +
                   " nodes");
      }
      check.finite(keys[q], v);
      st.children.push_back(dataset(quantities[q].first, real_data({v.size()}, v)));
    }
    model_data.children.push_back(std::move(st));
  }

  // Values laid out [time][item], checked against the time and item counts.
  Data matrix(const Checker& check, const std::string& what, const std::vector<std::vector<double>>& rows,
              std::uint64_t nt, std::uint64_t count) {
    std::vector<double> flat;
    // Empty rows with no items are accepted for any nt, giving an nt x 0 matrix.
    if (!(rows.empty() && count == 0)) {
      if (rows.size() != nt) {
        check.fail(what + " has " + std::to_string(rows.size()) + " time rows for " + std::to_string(nt) + " times");
      }
      for (std::size_t r = 0; r < rows.size(); ++r) {
        if (rows[r].size() != count) {
          check.fail(what + "[" + std::to_string(r) + "] has " + std::to_string(rows[r].size()) + " values for " +
                     std::to_string(count) + " entries");
        }
        check.finite(what + "[" + std::to_string(r) + "]", rows[r]);
        flat.insert(flat.end(), rows[r].begin(), rows[r].end());
      }
    }
    flat.resize(static_cast<std::size_t>(nt * count), 0.0);
    return real_data({nt, count}, flat);
  }

  void check_path(const Checker& check, const std::string& what, const std::string& path, std::size_t& longest) {
    // longest is updated before the blank check, so blank paths still widen the text member.
    longest = std::max(longest, path.size());
    // An empty or blank path means the model itself, and there is nothing to check in it.
    if (path.empty() || all_blank(path)) return;
    if (path.size() > kPathLength && !options_.allowLongNames) {
      check.fail(what + " is longer than " + std::to_string(kPathLength) + " characters");
    }
    std::size_t levels = 0;
    std::size_t pos = 0;
    while (true) {
      const auto colon = path.find(':', pos);
      const std::string name = path.substr(pos, colon == std::string::npos ? std::string::npos : colon - pos);
      ++levels;
      // An empty piece comes from a leading, trailing or doubled colon, e.g. "a::b".
      if (name.empty()) {
        check.fail(what + " \"" + path + "\" has an empty submodel name");
        return;
      }
      if (!submodel_name_ok(name)) {
        check.fail(what + " \"" + path + "\": submodel name \"" + name +
                   "\" may hold only printable characters other than blank and : / | @ # [ ]");
        return;
      }
      if (name.size() > kSubmodelNameMax && !options_.allowLongNames) {
        check.fail(what + " \"" + path + "\": submodel name \"" + name + "\" is longer than 24 characters");
        return;
      }
      if (colon == std::string::npos) break;
      pos = colon + 1;
    }
    // Levels are counted only when every piece passed, since the loop returns at the first bad
    // one.
    if (levels > kMaxPathLevels && !options_.allowLongNames) {
      check.fail(what + " names more than " + std::to_string(kMaxPathLevels) + " submodel levels");
    }
  }

  void check_pair_node(const Model& m, const Checker& check, const std::string& what, const std::string& path,
                       std::int32_t node) {
    if (options_.allowUnknownNodes) return;
    // A path that does not resolve, or a target without a node list, leaves the node unchecked.
    const Model* target = (path.empty() || all_blank(path)) ? &m : resolve_path(m, path);
    if (target == nullptr || !target->thermalNodes) return;
    if (!is_known(*target, node)) {
      check.fail(what + ": node " + std::to_string(node) + " is not a thermal node of " +
                 (target == &m ? std::string("the model") : "submodel " + path));
    }
  }

  void time_dependent(const Model& m, const Checker& check, Object& model_data, bool timed, std::uint64_t nt,
                      std::uint64_t nb, bool banded) {
    Object td = group("TimeDependent");
    const std::pair<const char*, const TimeDependentLoad*> quantities[] = {{"AlbedoFluxes", &m.albedo},
                                                                           {"PlanetFluxes", &m.planet},
                                                                           {"RemainderFluxes", &m.remainder},
                                                                           {"SolarFluxes", &m.solar}};
    const char* keys[] = {"timeDependent.albedo", "timeDependent.planet", "timeDependent.remainder",
                          "timeDependent.solar"};
    for (std::size_t q = 0; q < 4; ++q) {
      const TimeDependentLoad& load = *quantities[q].second;
      const std::string key = keys[q];
      Object g = group(quantities[q].first);
      g.attributes.push_back(count_attribute(load.nodes.size()));
      // For case 1 the four groups carry only their count attribute, with no Nodes or Values.
      if (timed) {
        check.count(key + ".nodes", load.nodes.size());
        check_nodes(m, check, key + ".nodes", load.nodes);
        g.children.push_back(dataset("Nodes", int_vector(load.nodes)));
        g.children.push_back(dataset("Values", matrix(check, key + ".values", load.values, nt, load.nodes.size())));
      }
      td.children.push_back(std::move(g));
    }

    const RadiativeConductors& rc = m.radiative;
    const std::size_t c = rc.pairs.size();
    Object g = group("RadiativeConductors");
    g.attributes.push_back(count_attribute(c));
    if (timed) {
      check.count("timeDependent.radiativeConductors.pairs", c);
      std::size_t longest = 0;
      Data pairs;
      pairs.compound = true;
      pairs.dims = {c};
      for (std::size_t k = 0; k < c; ++k) {
        const NodePair& p = rc.pairs[k];
        const std::string tag = "timeDependent.radiativeConductors.pairs[" + std::to_string(k) + "]";
        check_path(check, tag + ".pathI", p.pathI, longest);
        check_path(check, tag + ".pathJ", p.pathJ, longest);
        check_pair_node(m, check, tag + ".nodeI", p.pathI, p.nodeI);
        check_pair_node(m, check, tag + ".nodeJ", p.pathJ, p.nodeJ);
        pairs.records.push_back(
            {Value{p.pathI}, Value{p.pathJ}, Value{std::int64_t{p.nodeI}}, Value{std::int64_t{p.nodeJ}}});
      }
      // The text width is at least kPathLength and grows to the longest path given.
      const std::size_t path_size = std::max(kPathLength, longest);
      pairs.members = {{"relativeSubmodelPathI", Elem::Text, path_size},
                       {"relativeSubmodelPathJ", Elem::Text, path_size},
                       {"nodeNumberI", Elem::Int32, 0},
                       {"nodeNumberJ", Elem::Int32, 0}};
      finish_compound(pairs, options_);
      g.children.push_back(dataset("NodePairs", std::move(pairs)));

      const std::string key = "timeDependent.radiativeConductors";
      if (!banded) {
        if (!rc.bandValues.empty()) check.fail(key + ".bandValues: only case type 4 has band values");
        g.children.push_back(dataset("Values", matrix(check, key + ".values", rc.values, nt, c)));
      } else {
        // In case 4 the values come only from bandValues, laid out [time][conductor][band].
        if (!rc.values.empty()) check.fail(key + ".values: case type 4 gives bandValues instead");
        std::vector<double> flat;
        if (!(rc.bandValues.empty() && c == 0)) {
          if (rc.bandValues.size() != nt) {
            check.fail(key + ".bandValues has " + std::to_string(rc.bandValues.size()) + " time rows for " +
                       std::to_string(nt) + " times");
          }
          for (std::size_t r = 0; r < rc.bandValues.size(); ++r) {
            const auto& row = rc.bandValues[r];
            const std::string tag = key + ".bandValues[" + std::to_string(r) + "]";
            if (row.size() != c) {
              check.fail(tag + " has " + std::to_string(row.size()) + " conductors for " + std::to_string(c));
            }
            for (std::size_t k = 0; k < row.size(); ++k) {
              const std::string ktag = tag + "[" + std::to_string(k) + "]";
              if (row[k].size() != nb) {
                check.fail(ktag + " has " + std::to_string(row[k].size()) + " band values for " + std::to_string(nb) +
                           " wavebands");
              }
              check.finite(ktag, row[k]);
              flat.insert(flat.end(), row[k].begin(), row[k].end());
            }
          }
        }
        // As in matrix, mismatched rows are still flattened, then padded with zeros or cut to
        // nt*c*nb.
        flat.resize(static_cast<std::size_t>(nt * c * nb), 0.0);
        g.children.push_back(dataset("Values", real_data({nt, c, nb}, flat)));
      }
    }
    td.children.push_back(std::move(g));
    model_data.children.push_back(std::move(td));
  }

  // Concatenates the data of all arrays into one ArrayData dataset: a real array adds its values,
  // and a table array adds its values and then each point vector in turn. One ArrayInformation
  // record is written per array, in list order.
  Object arrays(const std::vector<UserArray>& list, const Checker& check) {
    Object g = group("Arrays");
    std::int64_t total_values = 0;
    std::int64_t total_words = 0;
    std::vector<double> data;
    std::size_t longest = 0;
    std::set<std::string> seen;
    Data info;
    info.compound = true;
    info.dims = {list.size()};
    check.count("arrays", list.size());
    for (std::size_t i = 0; i < list.size(); ++i) {
      const UserArray& a = list[i];
      const std::string tag = "arrays[" + std::to_string(i) + "] \"" + a.name + "\"";
      longest = std::max(longest, a.name.size());
      if (a.name.empty()) {
        check.fail("arrays[" + std::to_string(i) + "] has no name");
      } else if (!printable_name(a.name)) {
        check.fail(tag + ": the name may hold only printable characters other than blank");
      } else if (a.name.size() > kArrayNameMax && !options_.allowLongNames) {
        check.fail(tag + ": the name is longer than 18 characters");
      }
      // An empty name is not entered, so several nameless arrays are reported only as nameless.
      if (!a.name.empty() && !seen.insert(a.name).second) check.fail(tag + " is given twice");
      check.finite(tag + " values", a.values);

      std::int32_t type = kRealArrayType;
      std::int64_t ndims = 0;
      std::int64_t dims[3] = {0, 0, 0};
      if (a.kind == ArrayKind::Real) {
        if (!a.points.empty()) check.fail(tag + ": a real array has no points");
        std::vector<std::int64_t> d(a.dimensions.begin(), a.dimensions.end());
        // A real array without dimensions is one-dimensional over its value count.
        if (d.empty()) d.push_back(static_cast<std::int64_t>(a.values.size()));
        if (d.size() > 3) check.fail(tag + " has " + std::to_string(d.size()) + " dimensions; at most 3 fit");
        std::int64_t product = 1;
        bool positive = true;
        for (auto x : d) {
          if (x < 1) positive = false;
          // A dimension below 1 makes the product 0 and clears positive. The cap at kInt32Max+1
          // keeps the running product from overflowing int64.
          product = std::min<std::int64_t>(product * std::max<std::int64_t>(x, 0), kInt32Max + std::int64_t{1});
        }
        if (!positive) {
          check.fail(tag + ": every dimension must be at least 1");
        } else if (product != static_cast<std::int64_t>(a.values.size())) {
          check.fail(tag + " has " + std::to_string(a.values.size()) + " values; its dimensions ask for " +
                     std::to_string(product));
        } else if (tna::holds_pairs(true, static_cast<std::int64_t>(d.size()), d[0]) &&
                   std::all_of(a.values.begin(), a.values.end(), [](double v) { return std::isfinite(v); })) {
          // A function of one variable, as the model-data writer and the
          // loader judge it (store/value_rules.hpp); values that are not
          // finite numbers are refused above.
          if (const std::int64_t pair = tna::first_pair_out_of_order(a.values); pair != 0) {
            check.fail(tag + ": " + tna::pair_out_of_order_text(a.values, pair) + "; " +
                       std::string(tna::kPairOrderRule));
          }
        }
        ndims = static_cast<std::int64_t>(d.size());
        // Dimensions beyond the third were refused above and are not stored.
        for (std::size_t k = 0; k < d.size() && k < 3; ++k) dims[k] = d[k];
        data.insert(data.end(), a.values.begin(), a.values.end());
      } else {
        type = kTableArrayType;
        if (!a.dimensions.empty()) check.fail(tag + ": a table array takes its dimensions from its points");
        if (a.points.size() != 2 && a.points.size() != 3) {
          check.fail(tag + " has " + std::to_string(a.points.size()) +
                     " independent variables; a table array of the file has 2 or 3");
        }
        std::int64_t product = 1;
        for (std::size_t k = 0; k < a.points.size(); ++k) {
          const std::string ptag = tag + " points[" + std::to_string(k) + "]";
          if (a.points[k].empty()) check.fail(ptag + " is empty");
          check.finite(ptag, a.points[k]);
          check.ascending(ptag, a.points[k]);
          // Capped in the same way as for real arrays. Example: points of 3 and 4 entries ask for
          // 12 values.
          product = std::min<std::int64_t>(product * static_cast<std::int64_t>(a.points[k].size()),
                                           kInt32Max + std::int64_t{1});
          if (k < 3) dims[k] = static_cast<std::int64_t>(a.points[k].size());
        }
        if (product != static_cast<std::int64_t>(a.values.size())) {
          check.fail(tag + " has " + std::to_string(a.values.size()) + " dependent values; its points ask for " +
                     std::to_string(product));
        }
        ndims = static_cast<std::int64_t>(a.points.size());
        data.insert(data.end(), a.values.begin(), a.values.end());
        for (const auto& p : a.points) data.insert(data.end(), p.begin(), p.end());
      }
      // For a table this includes its points, e.g. 12 values plus 3+4 points give 19.
      const std::int64_t size = real_values(a);
      total_values += size;
      total_words += descriptor_words(a);
      info.records.push_back({Value{a.name}, Value{std::int64_t{type}}, Value{size}, Value{ndims}, Value{dims[0]},
                              Value{dims[1]}, Value{dims[2]}});
    }
    // The totals are written as Int32 attributes, hence the limit.
    if (total_values > kInt32Max) check.fail("arrays: more than 2147483647 real values in all");
    if (total_words > kInt32Max) check.fail("arrays: more than 2147483647 descriptor words in all");

    // The name width is at least kArrayNameLength and grows to the longest name.
    info.members = {{"arrayName", Elem::Text, std::max(kArrayNameLength, longest)},
                    {"arrayType", Elem::Int32, 0},
                    {"size", Elem::Int32, 0},
                    {"numberOfDimensions", Elem::Int32, 0},
                    {"dimension1", Elem::Int32, 0},
                    {"dimension2", Elem::Int32, 0},
                    {"dimension3", Elem::Int32, 0}};
    finish_compound(info, options_);
    g.attributes.push_back({"numberOfArrayValues", int_scalar(total_values)});
    g.attributes.push_back({"numberOfArrayIndexValues", int_scalar(total_words)});
    g.attributes.push_back({"numberOfArrays", int_scalar(static_cast<std::int64_t>(list.size()))});
    g.children.push_back(dataset("ArrayData", real_data({data.size()}, data)));
    g.children.push_back(dataset("ArrayInformation", std::move(info)));
    return g;
  }

  const Options& options_;
  std::vector<std::string>& errors_;
  std::map<const Model*, std::vector<std::int32_t>> known_;
};

}  // namespace

Object build(const Description& description, std::vector<std::string>& errors) {
  // The run reads <model name>.acd from its own folder: a name no model can
  // have is refused, whatever file the description is written to.
  if (const std::string problem = model_name_problem(description); !problem.empty()) errors.push_back(problem);
  ModelBuilder builder(description.options, errors);
  // The root group has an empty name. Its messages are tagged "main model", and it starts at depth
  // 0.
  return builder.build(description.root, "", "main model", 0);
}

}  // namespace tna::acd::layout
