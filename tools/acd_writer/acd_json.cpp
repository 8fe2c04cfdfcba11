// JSON form of a description (docs/acd-description.md).
#include <fstream>
#include <iterator>
#include <limits>
#include <nlohmann/json.hpp>
#include <set>

#include "tools/acd_writer/acd_writer.hpp"
#include "tools/common/json_input.hpp"

namespace tna::acd {
namespace {

using nlohmann::json;

// A range [first, last] is refused when last - first reaches this bound, so one range yields at
// most 10,000,000 node numbers: [1, 10000000] passes with a difference of 9,999,999, while [0,
// 10000000] is refused.
constexpr std::int64_t kMaxRangeNodes = 10'000'000;
// model() counts the main model as depth 0 and refuses any depth above this, so submodels may nest
// 99 levels deep, the most names one relative submodel path can hold.
constexpr int kMaxNesting = static_cast<int>(kMaxPathLevels);  // submodel levels below the main model

// Each method checks one JSON value and fills what it can into its output, recording a problem
// instead of throwing, so one pass over the document collects every problem; description_from_json
// throws once at the end. Locations are JSON pointer-like paths built by appending "/key" or
// "/index", e.g. "/model/submodels/0/name".
class Reader {
 public:
  // Messages in the order the problems were found, each "location: what".
  std::vector<std::string> errors;

  // The document's top level has the empty location, shown as "/".
  void fail(const std::string& at, const std::string& what) { errors.push_back((at.empty() ? "/" : at) + ": " + what); }

  // Refuses keys outside the allowed set; true when j is an object.
  bool object(const json& j, const std::string& at, std::initializer_list<const char*> keys) {
    // A non-object is refused as a whole, so its keys are not checked for unknown names.
    if (!j.is_object()) {
      fail(at, "expected an object");
      return false;
    }
    std::set<std::string> allowed;
    for (const char* k : keys) allowed.insert(k);
    // Unknown keys are reported but the result stays true, so callers still read the known keys
    // and report their problems too.
    for (const auto& item : j.items()) {
      if (allowed.count(item.key()) == 0) fail(at + "/" + item.key(), "unknown key");
    }
    return true;
  }

  bool boolean(const json& j, const std::string& at, bool& out) {
    if (!j.is_boolean()) {
      fail(at, "expected true or false");
      return false;
    }
    // On failure out is left untouched, so the target keeps its default value.
    out = j.get<bool>();
    return true;
  }

  bool text(const json& j, const std::string& at, std::string& out) {
    if (!j.is_string()) {
      fail(at, "expected a string");
      return false;
    }
    out = j.get<std::string>();
    return true;
  }

  bool integer(const json& j, const std::string& at, std::int64_t& out, std::int64_t lo, std::int64_t hi) {
    if (j.is_number_integer()) {
      // An unsigned JSON integer above hi, e.g. 2^63, cannot be read as int64 without wrapping, so
      // it is compared as uint64 first. A number with a fraction or exponent such as 1.0 is not an
      // integer and gets "expected an integer".
      const bool too_big = j.is_number_unsigned() && j.get<std::uint64_t>() > static_cast<std::uint64_t>(hi);
      // The 0 is only a placeholder; too_big already forces the refusal.
      const auto v = too_big ? std::int64_t{0} : j.get<std::int64_t>();
      if (too_big || v < lo || v > hi) {
        fail(at, "the integer " + j.dump() + " is out of range");
        return false;
      }
      out = v;
      return true;
    }
    fail(at, "expected an integer");
    return false;
  }

  bool int32(const json& j, const std::string& at, std::int32_t& out) {
    std::int64_t v = 0;
    if (!integer(j, at, v, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max())) {
      return false;
    }
    // The range check above makes this narrowing lossless.
    out = static_cast<std::int32_t>(v);
    return true;
  }

  bool real(const json& j, const std::string& at, double& out) {
    if (!j.is_number()) {
      fail(at, "expected a number");
      return false;
    }
    // Integers are accepted here too and converted to double.
    out = j.get<double>();
    return true;
  }

  bool array(const json& j, const std::string& at) {
    if (!j.is_array()) {
      fail(at, "expected an array");
      return false;
    }
    return true;
  }

  void reals(const json& j, const std::string& at, std::vector<double>& out) {
    // Elements that fail are skipped, so out can be shorter than the array; each skipped element
    // has its own message.
    out.clear();
    if (!array(j, at)) return;
    for (std::size_t i = 0; i < j.size(); ++i) {
      double v = 0.0;
      if (real(j[i], at + "/" + std::to_string(i), v)) out.push_back(v);
    }
  }

  void int32s(const json& j, const std::string& at, std::vector<std::int32_t>& out) {
    out.clear();
    if (!array(j, at)) return;
    for (std::size_t i = 0; i < j.size(); ++i) {
      std::int32_t v = 0;
      if (int32(j[i], at + "/" + std::to_string(i), v)) out.push_back(v);
    }
  }

  void rows(const json& j, const std::string& at, std::vector<std::vector<double>>& out) {
    out.clear();
    if (!array(j, at)) return;
    // Sized up front so row i of out always matches element i of j; a row that is not an array
    // stays empty.
    out.resize(j.size());
    for (std::size_t i = 0; i < j.size(); ++i) reals(j[i], at + "/" + std::to_string(i), out[i]);
  }

  // Node numbers, each a number or an inclusive range [first, last].
  void node_numbers(const json& j, const std::string& at, std::vector<std::int32_t>& out) {
    out.clear();
    if (!array(j, at)) return;
    for (std::size_t i = 0; i < j.size(); ++i) {
      const std::string here = at + "/" + std::to_string(i);
      // A nested array is a range: [3, [5, 7], 9] yields 3, 5, 6, 7, 9.
      if (j[i].is_array()) {
        std::int32_t first = 0;
        std::int32_t last = 0;
        if (j[i].size() != 2) {
          fail(here, "a range is [first, last]");
          continue;
        }
        // If the first bound fails, the second is not read, so a range reports at most one bound
        // problem.
        if (!int32(j[i][0], here + "/0", first) || !int32(j[i][1], here + "/1", last)) continue;
        // The difference is taken in 64 bits so a range like [INT32_MIN, INT32_MAX] cannot
        // overflow before it is refused.
        if (last < first || std::int64_t{last} - first >= kMaxRangeNodes) {
          fail(here, "the range [" + std::to_string(first) + ", " + std::to_string(last) + "] is empty or too large");
          continue;
        }
        // A 64-bit counter keeps n <= last from wrapping when last is INT32_MAX.
        for (std::int64_t n = first; n <= last; ++n) out.push_back(static_cast<std::int32_t>(n));
      } else {
        std::int32_t v = 0;
        if (int32(j[i], here, v)) out.push_back(v);
      }
    }
  }

  void mission(const json& j, const std::string& at, Model& m) {
    if (!object(j, at, {"times", "period", "arcs", "wavebands"})) return;
    if (j.contains("times")) reals(j["times"], at + "/times", m.times);
    if (j.contains("period")) {
      double p = 0.0;
      // period stays empty unless a valid number is given.
      if (real(j["period"], at + "/period", p)) m.period = p;
    }
    if (j.contains("arcs") && array(j["arcs"], at + "/arcs")) {
      const json& arcs = j["arcs"];
      for (std::size_t i = 0; i < arcs.size(); ++i) {
        const std::string here = at + "/arcs/" + std::to_string(i);
        // An arc that is not an object is dropped, which shifts later arcs down by one in m.arcs.
        if (!object(arcs[i], here, {"start", "startFirst", "endFirst", "endAll"})) continue;
        ArcTimes a;
        const std::pair<const char*, double*> fields[] = {
            {"start", &a.start}, {"startFirst", &a.startFirst}, {"endFirst", &a.endFirst}, {"endAll", &a.endAll}};
        for (const auto& [key, slot] : fields) {
          // All four times are required; a missing or invalid one stays 0.0, and the arc is still
          // added.
          if (!arcs[i].contains(key)) {
            fail(here, std::string("missing \"") + key + "\"");
          } else {
            real(arcs[i][key], here + "/" + key, *slot);
          }
        }
        m.arcs.push_back(a);
      }
    }
    if (j.contains("wavebands")) reals(j["wavebands"], at + "/wavebands", m.wavebands);
  }

  void static_loads(const json& j, const std::string& at, StaticLoads& s) {
    if (!object(j, at, {"nodes", "albedo", "planet", "remainder", "solar"})) return;
    if (j.contains("nodes")) int32s(j["nodes"], at + "/nodes", s.nodes);
    // The key-to-member table lets one loop handle the four quantities alike.
    const std::pair<const char*, std::vector<double>*> quantities[] = {
        {"albedo", &s.albedo}, {"planet", &s.planet}, {"remainder", &s.remainder}, {"solar", &s.solar}};
    for (const auto& [key, slot] : quantities) {
      if (j.contains(key)) {
        reals(j[key], at + "/" + key, *slot);
      } else {
        // This relies on "nodes" having been read just above; with no "nodes" either, the quantity
        // is left empty.
        slot->assign(s.nodes.size(), 0.0);  // a quantity left out is zero for every node
      }
    }
  }

  void load(const json& j, const std::string& at, TimeDependentLoad& l) {
    if (!object(j, at, {"nodes", "values"})) return;
    if (j.contains("nodes")) int32s(j["nodes"], at + "/nodes", l.nodes);
    if (j.contains("values")) rows(j["values"], at + "/values", l.values);
  }

  void radiative(const json& j, const std::string& at, RadiativeConductors& rc) {
    if (!object(j, at, {"pairs", "values", "bandValues"})) return;
    if (j.contains("pairs") && array(j["pairs"], at + "/pairs")) {
      const json& pairs = j["pairs"];
      for (std::size_t i = 0; i < pairs.size(); ++i) {
        const std::string here = at + "/pairs/" + std::to_string(i);
        // A pair that is not an object is dropped rather than added with defaults.
        if (!object(pairs[i], here, {"pathI", "nodeI", "pathJ", "nodeJ"})) continue;
        NodePair p;
        // The paths are optional; an absent path stays empty, which NodePair takes as this model.
        if (pairs[i].contains("pathI")) text(pairs[i]["pathI"], here + "/pathI", p.pathI);
        if (pairs[i].contains("pathJ")) text(pairs[i]["pathJ"], here + "/pathJ", p.pathJ);
        // Both node numbers are required; a missing or invalid one stays 0 and the pair is still
        // added.
        for (const auto& [key, slot] : {std::pair{"nodeI", &p.nodeI}, std::pair{"nodeJ", &p.nodeJ}}) {
          if (!pairs[i].contains(key)) {
            fail(here, std::string("missing \"") + key + "\"");
          } else {
            int32(pairs[i][key], here + "/" + key, *slot);
          }
        }
        rc.pairs.push_back(p);
      }
    }
    if (j.contains("values")) rows(j["values"], at + "/values", rc.values);
    if (j.contains("bandValues") && array(j["bandValues"], at + "/bandValues")) {
      const json& b = j["bandValues"];
      // One entry per time, each read as rows of [conductor][band]; sizing first keeps entry i
      // matched to element i.
      rc.bandValues.resize(b.size());
      for (std::size_t i = 0; i < b.size(); ++i) rows(b[i], at + "/bandValues/" + std::to_string(i), rc.bandValues[i]);
    }
  }

  void time_dependent(const json& j, const std::string& at, Model& m) {
    if (!object(j, at, {"albedo", "planet", "remainder", "solar", "radiativeConductors"})) return;
    const std::pair<const char*, TimeDependentLoad*> quantities[] = {
        {"albedo", &m.albedo}, {"planet", &m.planet}, {"remainder", &m.remainder}, {"solar", &m.solar}};
    for (const auto& [key, slot] : quantities) {
      // A quantity left out keeps its default, empty nodes and values.
      if (j.contains(key)) load(j[key], at + "/" + key, *slot);
    }
    if (j.contains("radiativeConductors"))
      radiative(j["radiativeConductors"], at + "/radiativeConductors", m.radiative);
  }

  void user_array(const json& j, const std::string& at, UserArray& a) {
    if (!object(j, at, {"name", "type", "dimensions", "points", "values"})) return;
    if (!j.contains("name")) {
      fail(at, "missing \"name\"");
    } else {
      text(j["name"], at + "/name", a.name);
    }
    // "real" is the default type; if "type" is not a string, text() reports it and the default
    // stays, so the array is read as real.
    std::string type = "real";
    if (j.contains("type")) text(j["type"], at + "/type", type);
    if (type == "real") {
      a.kind = ArrayKind::Real;
    } else if (type == "table") {
      a.kind = ArrayKind::Table;
    } else {
      // An unrecognised type leaves kind at its default, Real.
      fail(at + "/type", "expected \"real\" or \"table\"");
    }
    if (j.contains("dimensions")) int32s(j["dimensions"], at + "/dimensions", a.dimensions);
    if (j.contains("points")) rows(j["points"], at + "/points", a.points);
    if (j.contains("values")) reals(j["values"], at + "/values", a.values);
  }

  void model(const json& j, const std::string& at, Model& m, int depth) {
    const bool is_root = depth == 0;
    // The depth is checked before anything else, so a model nested too deep adds this one message
    // and none for its contents or its own submodels.
    if (depth > kMaxNesting) {
      fail(at, "submodels nested deeper than " + std::to_string(kMaxNesting) + " levels");
      return;
    }
    if (!object(j, at,
                {"name", "caseType", "thermalNodes", "mission", "static", "timeDependent", "arrays", "submodels"})) {
      return;
    }
    // Only submodels carry a "name"; the main model must not, since its name comes from the
    // top-level "modelName".
    if (is_root) {
      if (j.contains("name")) fail(at + "/name", "the main model takes its name from \"modelName\"");
    } else if (!j.contains("name")) {
      fail(at, "missing \"name\"");
    } else {
      text(j["name"], at + "/name", m.name);
    }
    if (j.contains("caseType")) int32(j["caseType"], at + "/caseType", m.caseType);
    if (j.contains("thermalNodes")) {
      // Engaged as soon as the key is present, even when the list is empty or invalid:
      // "thermalNodes": [] gives a known, empty set of nodes, unlike leaving the key out.
      m.thermalNodes.emplace();
      node_numbers(j["thermalNodes"], at + "/thermalNodes", *m.thermalNodes);
    }
    if (j.contains("mission")) mission(j["mission"], at + "/mission", m);
    if (j.contains("static")) static_loads(j["static"], at + "/static", m.staticLoads);
    if (j.contains("timeDependent")) time_dependent(j["timeDependent"], at + "/timeDependent", m);
    if (j.contains("arrays") && array(j["arrays"], at + "/arrays")) {
      // The key's presence alone engages the optional, so "arrays": [] still gives the model group
      // a "ModelData/Arrays".
      m.arrays.emplace();
      const json& arrays = j["arrays"];
      for (std::size_t i = 0; i < arrays.size(); ++i) {
        UserArray a;
        // A user array with problems is still added, keeping positions aligned with the JSON.
        user_array(arrays[i], at + "/arrays/" + std::to_string(i), a);
        m.arrays->push_back(std::move(a));
      }
    }
    if (j.contains("submodels") && array(j["submodels"], at + "/submodels")) {
      const json& subs = j["submodels"];
      // The vector is sized before recursing and not resized during it, so each reference
      // m.submodels[i] passed down stays valid.
      m.submodels.resize(subs.size());
      for (std::size_t i = 0; i < subs.size(); ++i) {
        model(subs[i], at + "/submodels/" + std::to_string(i), m.submodels[i], depth + 1);
      }
    }
  }

  void fault(const json& j, const std::string& at, Options& o) {
    // The kind is picked by the first of "omit", "retype", "reshape", "set" present, in that
    // order; object() then reports any other kind's key as unknown, e.g. {"omit": "X", "set": "Y"}
    // reads as Omit with "set" refused.
    if (!j.is_object()) {
      fail(at, "expected an object");
      return;
    }
    Fault f;
    std::string ref;
    if (j.contains("omit")) {
      f.kind = Fault::Kind::Omit;
      // On every failure below the fault returns early and is not added.
      if (!object(j, at, {"omit"}) || !text(j["omit"], at + "/omit", ref)) return;
    } else if (j.contains("retype")) {
      f.kind = Fault::Kind::Retype;
      if (!object(j, at, {"retype", "type"}) || !text(j["retype"], at + "/retype", ref)) return;
      std::string type;
      if (!j.contains("type")) {
        fail(at, "missing \"type\"");
        return;
      }
      if (!text(j["type"], at + "/type", type)) return;
      if (type == "integer") {
        f.type = ElementType::Integer;
      } else if (type == "real") {
        f.type = ElementType::Real;
      } else if (type == "text") {
        f.type = ElementType::Text;
      } else {
        fail(at + "/type", "expected \"integer\", \"real\" or \"text\"");
        return;
      }
    } else if (j.contains("reshape")) {
      f.kind = Fault::Kind::Reshape;
      if (!object(j, at, {"reshape", "dims"}) || !text(j["reshape"], at + "/reshape", ref)) return;
      if (!j.contains("dims")) {
        fail(at, "missing \"dims\"");
        return;
      }
      if (!array(j["dims"], at + "/dims")) return;
      for (std::size_t i = 0; i < j["dims"].size(); ++i) {
        std::int64_t d = 0;
        // Each dimension must lie in 0 to 2^31 inclusive; the first bad one abandons the whole
        // fault.
        if (!integer(j["dims"][i], at + "/dims/" + std::to_string(i), d, 0, std::int64_t{1} << 31)) return;
        f.dims.push_back(static_cast<std::uint64_t>(d));
      }
    } else if (j.contains("set")) {
      f.kind = Fault::Kind::Set;
      if (!object(j, at, {"set", "value"}) || !text(j["set"], at + "/set", ref)) return;
      if (!j.contains("value")) {
        fail(at, "missing \"value\"");
        return;
      }
      const json& v = j["value"];
      // JSON integers become int64 values, other numbers double and strings text, so the value
      // keeps the kind it was written with; an unsigned integer above INT64_MAX is refused by
      // integer().
      if (v.is_number_integer()) {
        std::int64_t i = 0;
        if (!integer(v, at + "/value", i, std::numeric_limits<std::int64_t>::min(),
                     std::numeric_limits<std::int64_t>::max())) {
          return;
        }
        f.value = i;
      } else if (v.is_number()) {
        f.value = v.get<double>();
      } else if (v.is_string()) {
        f.value = v.get<std::string>();
      } else {
        fail(at + "/value", "expected a number or a string");
        return;
      }
    } else {
      fail(at, "expected one of \"omit\", \"retype\", \"reshape\", \"set\"");
      return;
    }
    // The reference text is parsed only after the rest of the fault checked out; its
    // DescriptionError becomes one more message and the fault is dropped.
    try {
      f.target = parse_object_ref(ref);
    } catch (const DescriptionError& e) {
      fail(at, e.what());
      return;
    }
    o.faults.push_back(std::move(f));
  }

  void options(const json& j, const std::string& at, Options& o) {
    if (!object(j, at,
                {"allowLongNames", "allowUnknownNodes", "stringPad", "reverseCompoundFields", "extraCompoundField",
                 "faults"})) {
      return;
    }
    if (j.contains("allowLongNames")) boolean(j["allowLongNames"], at + "/allowLongNames", o.allowLongNames);
    if (j.contains("allowUnknownNodes"))
      boolean(j["allowUnknownNodes"], at + "/allowUnknownNodes", o.allowUnknownNodes);
    if (j.contains("reverseCompoundFields")) {
      boolean(j["reverseCompoundFields"], at + "/reverseCompoundFields", o.reverseCompoundFields);
    }
    if (j.contains("extraCompoundField")) {
      boolean(j["extraCompoundField"], at + "/extraCompoundField", o.extraCompoundField);
    }
    if (j.contains("stringPad")) {
      std::string pad;
      // An unrecognised pad leaves stringPad at its default, Space.
      if (text(j["stringPad"], at + "/stringPad", pad)) {
        if (pad == "space") {
          o.stringPad = StringPad::Space;
        } else if (pad == "nullterm") {
          o.stringPad = StringPad::NullTerm;
        } else if (pad == "nullpad") {
          o.stringPad = StringPad::NullPad;
        } else {
          fail(at + "/stringPad", "expected \"space\", \"nullterm\" or \"nullpad\"");
        }
      }
    }
    if (j.contains("faults") && array(j["faults"], at + "/faults")) {
      for (std::size_t i = 0; i < j["faults"].size(); ++i) {
        // Faults are kept in JSON order, the order apply_faults later applies them in.
        fault(j["faults"][i], at + "/faults/" + std::to_string(i), o);
      }
    }
  }
};

}  // namespace

// Returns only when no problem was found; otherwise throws a DescriptionError carrying every
// message. A top level that is not an object gives just that one message.
Description description_from_json(const json& j) {
  Reader r;
  Description d;
  if (r.object(j, "", {"modelName", "model", "options"})) {
    // "modelName" is optional and stays empty when left out.
    if (j.contains("modelName")) r.text(j["modelName"], "/modelName", d.modelName);
    if (!j.contains("model")) {
      r.fail("", "missing \"model\"");
    } else {
      // Depth 0 marks the main model for the name rule and the nesting limit.
      r.model(j["model"], "/model", d.root, 0);
    }
    if (j.contains("options")) r.options(j["options"], "/options", d.options);
  }
  if (!r.errors.empty()) throw DescriptionError(std::move(r.errors));
  return d;
}

Description read_description(const std::filesystem::path& file) {
  // Binary mode hands the bytes to the parser unchanged, so line and column counts match the file.
  std::ifstream in(file, std::ios::binary);
  if (!in) throw DescriptionError({file.string() + ": cannot open the description"});
  const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  json j;
  try {
    // The strict parse refuses duplicate keys and out-of-range numbers; its message already names
    // the file, so it is passed on as is.
    j = tools::parse_json_strictly(text, file.string());
  } catch (const tools::JsonInputError& e) {
    throw DescriptionError({e.what()});
  }
  try {
    return description_from_json(j);
  } catch (const DescriptionError& e) {
    // Each location gets the file prefixed, e.g. "model.json: /model/caseType: expected an
    // integer".
    std::vector<std::string> messages;
    for (const auto& m : e.messages()) messages.push_back(file.string() + ": " + m);
    throw DescriptionError(std::move(messages));
  }
}

}  // namespace tna::acd
