/*
 * Turns the JSON text of a model description into a ModelDescription, collecting its problems
 * instead of stopping at the first. parse_description parses the text strictly and hands the tree
 * to a Reader. If the Reader recorded any messages, parse_description throws them all together as
 * one DescriptionError; load_description reads a whole file first and then does the same. The
 * Reader walks the tree from the top: read() checks the top object, submodel() recurses into child
 * submodels, and one method per entity fills that entity's fields. Each method reports through
 * err() with a dotted path such as "main.submodels[0].thermal_nodes[2].T". A value that fails its
 * check keeps its default and reading goes on, so one pass reports every such fault.
 */
#include "tools/mdb_writer/description_json.hpp"

#include <fstream>
#include <initializer_list>
#include <limits>
#include <nlohmann/json.hpp>
#include <sstream>

#include "tools/common/json_input.hpp"
#include "tools/mdb_writer/mdb_writer.hpp"

namespace tna::mdb {

namespace {

using nlohmann::json;

// One Reader serves one description: source_ names the input in every message, and errors_ only
// ever grows, because nothing clears it.
class Reader {
 public:
  explicit Reader(std::string_view source) : source_(source) {}

  // Returns whatever could be read; the caller must look at errors() before trusting the result.
  ModelDescription read(const json& j) {
    ModelDescription d;
    // A top level that is not an object gives a single "expected an object" message with no path,
    // plus a default description.
    if (!object(j, "")) return d;
    keys(j, "",
         {"model_name", "main", "node_copy_groups", "control_constants", "sizes", "flag_words", "node_entities",
          "comment"});
    // The missing-key messages are recorded before any field is read, so they come first in the
    // list.
    if (!j.contains("model_name")) err("", "\"model_name\" is missing");
    if (!j.contains("main")) err("", "\"main\" (the main model) is missing");
    if (j.contains("model_name")) str(j["model_name"], "model_name", d.model_name);
    if (j.contains("main")) submodel(j["main"], "main", d.main, 0);
    if (j.contains("node_copy_groups")) copy_groups(j["node_copy_groups"], "node_copy_groups", d.node_copy_groups);
    if (j.contains("control_constants")) control(j["control_constants"], "control_constants", d.control_constants);
    if (j.contains("sizes")) sizes(j["sizes"], "sizes", d.sizes);
    // The flag words are stored inside d.sizes, but sizes() sets only its three length fields, so
    // the order of these two lines loses neither.
    if (j.contains("flag_words")) flag_words(j["flag_words"], "flag_words", d.sizes.flag_words);
    if (j.contains("node_entities")) entities(j["node_entities"], "node_entities", d.node_entities);
    return d;
  }

  std::vector<std::string>& errors() { return errors_; }

 private:
  // Builds "<source>: <path>: <msg>", leaving the path out at the top level. For example, source
  // "m.json", path "main.thermal_nodes[0]" and message "\"number\" is missing" become "m.json:
  // main.thermal_nodes[0]: \"number\" is missing".
  void err(const std::string& path, const std::string& msg) {
    errors_.push_back(std::string(source_) + ": " + (path.empty() ? "" : path + ": ") + msg);
  }

  bool object(const json& j, const std::string& path) {
    if (j.is_object()) return true;
    err(path, "expected an object");
    return false;
  }
  bool array(const json& j, const std::string& path) {
    if (j.is_array()) return true;
    err(path, "expected an array");
    return false;
  }

  // Compares each key of the object against the allowed list and reports every key that is not on
  // it. The "comment" key is allowed at several levels, and nothing ever reads it. Callers run
  // object() first, because j must be an object here.
  void keys(const json& j, const std::string& path, std::initializer_list<const char*> allowed) {
    for (auto it = j.begin(); it != j.end(); ++it) {
      bool ok = false;
      for (const char* a : allowed) ok = ok || it.key() == a;
      if (ok) continue;
      err(path, "unknown key \"" + it.key() + "\"");
    }
  }

  // With an empty path the key stands alone, so top-level paths read "model_name" rather than
  // ".model_name".
  static std::string join(const std::string& path, const std::string& key) {
    return path.empty() ? key : path + "." + key;
  }
  static std::string at(const std::string& path, std::size_t i) { return path + "[" + std::to_string(i) + "]"; }

  // nlohmann keeps unsigned and signed integers apart, so each is range-checked in its own type.
  // For example, 3000000000 arrives unsigned and fails the check against INT32_MAX, while -5
  // passes as int64. A number with a fraction, such as 1.5, is not is_number_integer and gets
  // "expected an integer". On failure, out is left unchanged.
  bool int32(const json& j, const std::string& path, std::int32_t& out) {
    if (j.is_number_integer()) {
      if (j.is_number_unsigned()) {
        const auto v = j.get<std::uint64_t>();
        if (v <= static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max())) {
          out = static_cast<std::int32_t>(v);
          return true;
        }
      } else {
        const auto v = j.get<std::int64_t>();
        if (v >= std::numeric_limits<std::int32_t>::min() && v <= std::numeric_limits<std::int32_t>::max()) {
          out = static_cast<std::int32_t>(v);
          return true;
        }
      }
      err(path, "the integer is outside the 32-bit range");
      return false;
    }
    err(path, "expected an integer");
    return false;
  }

  // Integers are taken as well; they are converted to double.
  bool real(const json& j, const std::string& path, double& out) {
    if (j.is_number()) {
      out = j.get<double>();
      return true;
    }
    err(path, "expected a number");
    return false;
  }

  bool str(const json& j, const std::string& path, std::string& out) {
    if (j.is_string()) {
      out = j.get<std::string>();
      return true;
    }
    err(path, "expected a string");
    return false;
  }

  // Exactly one byte is required, so both "" and a letter that takes more than one UTF-8 byte get
  // "expected a single letter".
  bool letter(const json& j, const std::string& path, char& out) {
    std::string s;
    if (!str(j, path, s)) return false;
    if (s.size() != 1) {
      err(path, "expected a single letter");
      return false;
    }
    out = s[0];
    return true;
  }

  // A value that is not an array gives one message and leaves out unchanged. Each element starts
  // default-constructed and is pushed even when its check fails, so out[i] always matches JSON
  // element i.
  template <typename T, typename F>
  void list(const json& j, const std::string& path, std::vector<T>& out, F each) {
    if (!array(j, path)) return;
    for (std::size_t i = 0; i < j.size(); ++i) {
      T v{};
      each(j[i], at(path, i), v);
      out.push_back(std::move(v));
    }
  }

  // depth is 0 for "main" and goes up by one for each level of "submodels". A submodel deeper than
  // kMaxNestingLevel is reported once, and none of its contents are read, so no messages come from
  // below it.
  void submodel(const json& j, const std::string& path, Submodel& sm, int depth) {
    if (!object(j, path)) return;
    if (depth > kMaxNestingLevel) {
      err(path, "submodels nested deeper than " + std::to_string(kMaxNestingLevel) + " levels");
      return;
    }
    keys(j, path,
         {"name", "definition", "thermal_nodes", "fluid_nodes", "linear_conductors", "radiative_conductors",
          "fluidic_conductors", "view_factor_conductors", "mass_flow_links", "inter_model_conductors", "user_constants",
          "arrays", "aliases", "local_control_constants", "text_blocks", "raw_lists", "submodels", "comment"});
    if (j.contains("name")) str(j["name"], join(path, "name"), sm.name);
    // Only the main model may leave out its name; every nested submodel needs one.
    if (depth > 0 && !j.contains("name")) err(path, "\"name\" is missing");
    if (j.contains("definition")) str(j["definition"], join(path, "definition"), sm.definition);
    if (j.contains("thermal_nodes")) {
      list(j["thermal_nodes"], join(path, "thermal_nodes"), sm.nodes,
           [&](const json& e, const std::string& p, ThermalNode& n) { node(e, p, n); });
    }
    // The four conductor lists share one reader, conductor(); this table pairs each JSON key with
    // the vector it fills.
    const std::pair<const char*, std::vector<Conductor>*> kinds[] = {{"linear_conductors", &sm.linear},
                                                                     {"radiative_conductors", &sm.radiative},
                                                                     {"fluidic_conductors", &sm.fluidic},
                                                                     {"view_factor_conductors", &sm.view_factor}};
    for (const auto& [key, target] : kinds) {
      if (j.contains(key)) {
        list(j[key], join(path, key), *target,
             [&](const json& e, const std::string& p, Conductor& c) { conductor(e, p, c); });
      }
    }
    if (j.contains("fluid_nodes")) {
      list(j["fluid_nodes"], join(path, "fluid_nodes"), sm.fluid_nodes,
           [&](const json& e, const std::string& p, FluidNode& n) { fluid_node(e, p, n); });
    }
    if (j.contains("mass_flow_links")) {
      list(j["mass_flow_links"], join(path, "mass_flow_links"), sm.mass_flow_links,
           [&](const json& e, const std::string& p, MassFlowLink& l) { mass_flow_link(e, p, l); });
    }
    if (j.contains("inter_model_conductors")) {
      list(j["inter_model_conductors"], join(path, "inter_model_conductors"), sm.inter_model_conductors,
           [&](const json& e, const std::string& p, InterModelConductor& c) { inter_model_conductor(e, p, c); });
    }
    if (j.contains("user_constants")) constants(j["user_constants"], join(path, "user_constants"), sm);
    if (j.contains("arrays")) {
      list(j["arrays"], join(path, "arrays"), sm.arrays,
           [&](const json& e, const std::string& p, UserArray& a) { user_array(e, p, a); });
    }
    if (j.contains("aliases")) {
      // Neither alias field is required; a missing name or node keeps its default without any
      // message.
      list(j["aliases"], join(path, "aliases"), sm.aliases, [&](const json& e, const std::string& p, NodeAlias& a) {
        if (!object(e, p)) return;
        keys(e, p, {"name", "node"});
        if (e.contains("name")) str(e["name"], join(p, "name"), a.name);
        if (e.contains("node")) int32(e["node"], join(p, "node"), a.node);
      });
    }
    if (j.contains("local_control_constants")) {
      const json& l = j["local_control_constants"];
      const std::string p = join(path, "local_control_constants");
      if (object(l, p)) {
        keys(l, p, {"NODES", "NODESM"});
        // An absent key or a null value is skipped and leaves the member at its default. The
        // ternary picks the member by the key's text, so NODES and NODESM each receive only their
        // own value.
        for (const char* key : {"NODES", "NODESM"}) {
          if (!l.contains(key) || l[key].is_null()) continue;
          std::int32_t v = 0;
          if (int32(l[key], join(p, key), v)) (std::string(key) == "NODES" ? sm.NODES : sm.NODESM) = v;
        }
      }
    }
    if (j.contains("text_blocks")) {
      list(j["text_blocks"], join(path, "text_blocks"), sm.text_blocks,
           [&](const json& e, const std::string& p, TextBlock& tb) {
             if (!object(e, p)) return;
             keys(e, p, {"column", "lines"});
             if (e.contains("column")) int32(e["column"], join(p, "column"), tb.column);
             if (e.contains("lines")) {
               list(e["lines"], join(p, "lines"), tb.lines,
                    [&](const json& x, const std::string& q, std::string& s) { str(x, q, s); });
             }
           });
    }
    if (j.contains("raw_lists")) {
      list(j["raw_lists"], join(path, "raw_lists"), sm.raw_lists,
           [&](const json& e, const std::string& p, RawList& rl) { raw_list(e, p, rl); });
    }
    if (j.contains("submodels")) {
      // Each child is read with depth + 1, which is how the nesting limit above is reached.
      list(j["submodels"], join(path, "submodels"), sm.children,
           [&](const json& e, const std::string& p, Submodel& c) { submodel(e, p, c, depth + 1); });
    }
  }

  // Only "number" is required here; the label, the status letter and the sixteen real fields stay
  // at their defaults when they are absent.
  void node(const json& j, const std::string& path, ThermalNode& n) {
    if (!object(j, path)) return;
    keys(j, path,
         {"number", "label", "status", "T", "C", "QA", "QE", "QI", "QS", "QR", "A", "ALP", "EPS", "QAI", "QEI", "QSI",
          "FX", "FY", "FZ"});
    if (j.contains("number")) {
      int32(j["number"], join(path, "number"), n.number);
    } else {
      err(path, "\"number\" is missing");
    }
    if (j.contains("label")) str(j["label"], join(path, "label"), n.label);
    if (j.contains("status")) letter(j["status"], join(path, "status"), n.status);
    const std::pair<const char*, double*> fields[] = {
        {"T", &n.T},     {"C", &n.C},   {"QA", &n.QA},   {"QE", &n.QE},   {"QI", &n.QI},   {"QS", &n.QS},
        {"QR", &n.QR},   {"A", &n.A},   {"ALP", &n.ALP}, {"EPS", &n.EPS}, {"QAI", &n.QAI}, {"QEI", &n.QEI},
        {"QSI", &n.QSI}, {"FX", &n.FX}, {"FY", &n.FY},   {"FZ", &n.FZ}};
    for (const auto& [key, target] : fields) {
      if (j.contains(key)) real(j[key], join(path, key), *target);
    }
  }

  // Both "number" and "FT" are required. Unlike thermal nodes, the real fields of a fluid node
  // also accept null.
  void fluid_node(const json& j, const std::string& path, FluidNode& n) {
    if (!object(j, path)) return;
    keys(j, path, {"number", "label", "status", "FT", "FRG", "FST", "T",  "P",   "FE",  "VQ",  "A",  "FD", "FL", "FLA",
                   "VOL",    "FF",    "FQ",     "FM", "FH",  "FR",  "FW", "PHI", "CMP", "VDT", "FX", "FY", "FZ"});
    if (j.contains("number")) {
      int32(j["number"], join(path, "number"), n.number);
    } else {
      err(path, "\"number\" is missing");
    }
    if (j.contains("label")) str(j["label"], join(path, "label"), n.label);
    if (j.contains("status")) letter(j["status"], join(path, "status"), n.status);
    if (j.contains("FT")) {
      str(j["FT"], join(path, "FT"), n.FT);
    } else {
      err(path, "\"FT\" (the fluid type) is missing");
    }
    if (j.contains("FRG")) str(j["FRG"], join(path, "FRG"), n.FRG);
    if (j.contains("FST")) str(j["FST"], join(path, "FST"), n.FST);
    const std::pair<const char*, double*> fields[] = {
        {"T", &n.T},   {"P", &n.P},     {"FE", &n.FE},   {"VQ", &n.VQ},   {"A", &n.A},     {"FD", &n.FD},
        {"FL", &n.FL}, {"FLA", &n.FLA}, {"VOL", &n.VOL}, {"FF", &n.FF},   {"FQ", &n.FQ},   {"FM", &n.FM},
        {"FH", &n.FH}, {"FR", &n.FR},   {"FW", &n.FW},   {"PHI", &n.PHI}, {"CMP", &n.CMP}, {"VDT", &n.VDT},
        {"FX", &n.FX}, {"FY", &n.FY},   {"FZ", &n.FZ}};
    // null: the value is undefined (FINITS completes an undefined FLA).
    for (const auto& [key, target] : fields) {
      if (!j.contains(key)) continue;
      if (j[key].is_null()) {
        *target = undefined_real();
      } else {
        real(j[key], join(path, key), *target);
      }
    }
  }

  // A node of the holding submodel (a number) or {"submodel": PATH, "node": n}.
  void link_end(const json& j, const std::string& path, LinkEnd& e) {
    // A bare integer names a node of the holding submodel and leaves e.submodel untouched. A
    // number with a fraction, such as 2.5, falls through to the object check and is reported as
    // "expected an object".
    if (j.is_number_integer()) {
      int32(j, path, e.node);
      return;
    }
    if (!object(j, path)) return;
    keys(j, path, {"submodel", "node"});
    std::string sub;
    // e.submodel is set only when the value really is a string; a missing key is reported on the
    // next line.
    if (j.contains("submodel") && str(j["submodel"], join(path, "submodel"), sub)) e.submodel = sub;
    if (!j.contains("submodel")) err(path, "\"submodel\" is missing (give a plain number for a node of this submodel)");
    if (j.contains("node"))
      int32(j["node"], join(path, "node"), e.node);
    else
      err(path, "\"node\" is missing");
  }

  // The value must be an array of exactly two link ends; anything else gives one message and
  // leaves both ends at their defaults.
  void link_ends(const json& j, const std::string& path, LinkEnd& a, LinkEnd& b) {
    if (!j.is_array() || j.size() != 2) {
      err(path, "expected two link ends");
      return;
    }
    link_end(j[0], path + "[0]", a);
    link_end(j[1], path + "[1]", b);
  }

  void mass_flow_link(const json& j, const std::string& path, MassFlowLink& l) {
    // GP is always given: the fitting term is M^2 / (2 GP rho A^2), and a GP
    // of 0 closes the link, so a default would close it unnoticed.
    if (j.is_array()) {
      // An array form with three entries, such as [1, 2, 0.5], is refused outright rather than
      // given a default GP. The array form has no place for a status letter.
      if (j.size() != 4) {
        err(path, "expected [node, node, M, GP] (GP, the fitting loss, is required; 0 closes the link)");
        return;
      }
      link_end(j[0], at(path, 0), l.first);
      link_end(j[1], at(path, 1), l.second);
      real(j[2], at(path, 2), l.M);
      real(j[3], at(path, 3), l.GP);
      return;
    }
    if (!object(j, path)) return;
    keys(j, path, {"nodes", "M", "GP", "status"});
    if (j.contains("nodes"))
      link_ends(j["nodes"], join(path, "nodes"), l.first, l.second);
    else
      err(path, "\"nodes\" is missing");
    if (j.contains("M")) real(j["M"], join(path, "M"), l.M);
    if (j.contains("GP"))
      real(j["GP"], join(path, "GP"), l.GP);
    else
      err(path, "\"GP\" is missing (the fitting loss is required; 0 closes the link)");
    if (j.contains("status")) letter(j["status"], join(path, "status"), l.status);
  }

  // "kind", "nodes" and "value" are required, and "act" is optional. An unknown kind is reported
  // and leaves c.kind at its default.
  void inter_model_conductor(const json& j, const std::string& path, InterModelConductor& c) {
    if (!object(j, path)) return;
    keys(j, path, {"kind", "nodes", "value", "act"});
    std::string kind;
    if (j.contains("kind") && str(j["kind"], join(path, "kind"), kind)) {
      if (kind == "linear")
        c.kind = ConductorKind::Linear;
      else if (kind == "radiative")
        c.kind = ConductorKind::Radiative;
      else if (kind == "fluidic")
        c.kind = ConductorKind::Fluidic;
      else
        err(join(path, "kind"), "expected \"linear\", \"radiative\" or \"fluidic\"");
    } else if (!j.contains("kind")) {
      err(path, "\"kind\" is missing");
    }
    if (j.contains("nodes"))
      link_ends(j["nodes"], join(path, "nodes"), c.first, c.second);
    else
      err(path, "\"nodes\" is missing");
    if (j.contains("value"))
      real(j["value"], join(path, "value"), c.value);
    else
      err(path, "\"value\" is missing");
    if (j.contains("act")) letter(j["act"], join(path, "act"), c.act);
  }

  // The array form takes three entries, or four with the act letter last. Unlike link ends, both
  // forms here take only plain node numbers, never {"submodel", "node"}.
  void conductor(const json& j, const std::string& path, Conductor& c) {
    if (j.is_array()) {
      if (j.size() != 3 && j.size() != 4) {
        err(path, "expected [node, node, value] or [node, node, value, \"letter\"]");
        return;
      }
      int32(j[0], at(path, 0), c.n1);
      int32(j[1], at(path, 1), c.n2);
      real(j[2], at(path, 2), c.value);
      if (j.size() == 4) letter(j[3], at(path, 3), c.act);
      return;
    }
    if (!object(j, path)) return;
    keys(j, path, {"nodes", "value", "act"});
    if (j.contains("nodes")) {
      const json& nodes = j["nodes"];
      if (nodes.is_array() && nodes.size() == 2) {
        int32(nodes[0], join(path, "nodes[0]"), c.n1);
        int32(nodes[1], join(path, "nodes[1]"), c.n2);
      } else {
        err(join(path, "nodes"), "expected two node numbers");
      }
    } else {
      err(path, "\"nodes\" is missing");
    }
    if (j.contains("value")) {
      real(j["value"], join(path, "value"), c.value);
    } else {
      err(path, "\"value\" is missing");
    }
    if (j.contains("act")) letter(j["act"], join(path, "act"), c.act);
  }

  void constants(const json& j, const std::string& path, Submodel& sm) {
    if (!object(j, path)) return;
    keys(j, path, {"real", "integer", "character"});
    // Reports a missing name or value, and returns whether a value exists, so that the caller
    // reads e["value"] only when it is present. A constant without a name still has its value
    // read.
    auto head = [&](const json& e, const std::string& p, std::string& name) {
      if (!object(e, p)) return false;
      keys(e, p, {"name", "value"});
      if (e.contains("name"))
        str(e["name"], join(p, "name"), name);
      else
        err(p, "\"name\" is missing");
      if (!e.contains("value")) err(p, "\"value\" is missing");
      return e.contains("value");
    };
    if (j.contains("real")) {
      list(j["real"], join(path, "real"), sm.real_constants, [&](const json& e, const std::string& p, RealConstant& c) {
        if (head(e, p, c.name)) real(e["value"], join(p, "value"), c.value);
      });
    }
    if (j.contains("integer")) {
      list(j["integer"], join(path, "integer"), sm.integer_constants,
           [&](const json& e, const std::string& p, IntegerConstant& c) {
             if (head(e, p, c.name)) int32(e["value"], join(p, "value"), c.value);
           });
    }
    if (j.contains("character")) {
      list(j["character"], join(path, "character"), sm.character_constants,
           [&](const json& e, const std::string& p, CharacterConstant& c) {
             if (head(e, p, c.name)) str(e["value"], join(p, "value"), c.value);
           });
    }
  }

  // "name" and "type" are required. The type must be read before "values", because the type
  // decides which vector the values fill.
  void user_array(const json& j, const std::string& path, UserArray& a) {
    if (!object(j, path)) return;
    keys(j, path, {"name", "type", "dims", "values", "descriptor", "variables", "from_acd"});
    if (j.contains("name"))
      str(j["name"], join(path, "name"), a.name);
    else
      err(path, "\"name\" is missing");
    std::string type;
    if (j.contains("type") && str(j["type"], join(path, "type"), type)) {
      if (type == "integer")
        a.type = ArrayType::Integer;
      else if (type == "real")
        a.type = ArrayType::Real;
      else if (type == "character")
        a.type = ArrayType::Character;
      else if (type == "table")
        a.type = ArrayType::Table;
      else if (type == "event_steps")
        a.type = ArrayType::EventSteps;
      else if (type == "event_outputs")
        a.type = ArrayType::EventOutputs;
      else
        err(join(path, "type"), "unknown array type \"" + type + "\"");
    } else if (!j.contains("type")) {
      err(path, "\"type\" is missing");
    }
    if (j.contains("dims")) {
      list(j["dims"], join(path, "dims"), a.dims,
           [&](const json& e, const std::string& p, std::int32_t& v) { int32(e, p, v); });
    }
    if (j.contains("values")) {
      const std::string p = join(path, "values");
      // An integer array fills int_values and a character array fills text_values; every other
      // type goes to real_values, including table and event types, and so does a type that is
      // missing or unknown, which keeps a.type at its default.
      if (a.type == ArrayType::Integer) {
        list(j["values"], p, a.int_values,
             [&](const json& e, const std::string& q, std::int32_t& v) { int32(e, q, v); });
      } else if (a.type == ArrayType::Character) {
        list(j["values"], p, a.text_values, [&](const json& e, const std::string& q, std::string& v) { str(e, q, v); });
      } else {
        list(j["values"], p, a.real_values, [&](const json& e, const std::string& q, double& v) { real(e, q, v); });
      }
    }
    // Descriptor entries are appended to int_values, the same vector that integer-type values
    // fill, after any values already there.
    if (j.contains("descriptor")) {
      list(j["descriptor"], join(path, "descriptor"), a.int_values,
           [&](const json& e, const std::string& q, std::int32_t& v) { int32(e, q, v); });
    }
    if (j.contains("variables")) int32(j["variables"], join(path, "variables"), a.table_variables);
    if (j.contains("from_acd")) {
      if (j["from_acd"].is_boolean())
        a.from_acd = j["from_acd"].get<bool>();
      else
        err(join(path, "from_acd"), "expected true or false");
    }
  }

  // "list" and "kind" are required. As in user_array, the kind is settled before "values" is read,
  // because it picks the target vector; the text vector also takes any kind that is not integer or
  // real.
  void raw_list(const json& j, const std::string& path, RawList& rl) {
    if (!object(j, path)) return;
    keys(j, path, {"list", "kind", "values", "element_length"});
    if (j.contains("list"))
      int32(j["list"], join(path, "list"), rl.list);
    else
      err(path, "\"list\" is missing");
    std::string kind;
    if (j.contains("kind") && str(j["kind"], join(path, "kind"), kind)) {
      if (kind == "integer")
        rl.kind = ItemKind::Integer;
      else if (kind == "real")
        rl.kind = ItemKind::Real;
      else if (kind == "text")
        rl.kind = ItemKind::Text;
      else
        err(join(path, "kind"), "expected \"integer\", \"real\" or \"text\"");
    } else if (!j.contains("kind")) {
      err(path, "\"kind\" is missing");
    }
    if (j.contains("element_length")) int32(j["element_length"], join(path, "element_length"), rl.element_length);
    if (j.contains("values")) {
      const std::string p = join(path, "values");
      if (rl.kind == ItemKind::Integer) {
        list(j["values"], p, rl.ints, [&](const json& e, const std::string& q, std::int32_t& v) { int32(e, q, v); });
      } else if (rl.kind == ItemKind::Real) {
        list(j["values"], p, rl.reals, [&](const json& e, const std::string& q, double& v) { real(e, q, v); });
      } else {
        list(j["values"], p, rl.texts, [&](const json& e, const std::string& q, std::string& v) { str(e, q, v); });
      }
    }
  }

  // Unlike link_end, an object here may leave out "submodel" without any message; only "node" is
  // required.
  void node_ref(const json& j, const std::string& path, NodeRef& r) {
    if (j.is_number_integer()) {
      int32(j, path, r.node);
      return;
    }
    if (!object(j, path)) return;
    keys(j, path, {"submodel", "node"});
    if (j.contains("submodel")) str(j["submodel"], join(path, "submodel"), r.submodel);
    if (j.contains("node"))
      int32(j["node"], join(path, "node"), r.node);
    else
      err(path, "\"node\" is missing");
  }

  void copy_groups(const json& j, const std::string& path, std::vector<NodeCopyGroup>& out) {
    // Each group needs a "source"; a missing "destinations" leaves the group with an empty
    // destination list and no message.
    list(j, path, out, [&](const json& e, const std::string& p, NodeCopyGroup& g) {
      if (!object(e, p)) return;
      keys(e, p, {"source", "destinations"});
      if (e.contains("source"))
        node_ref(e["source"], join(p, "source"), g.source);
      else
        err(p, "\"source\" is missing");
      if (e.contains("destinations")) {
        list(e["destinations"], join(p, "destinations"), g.destinations,
             [&](const json& x, const std::string& q, NodeRef& r) { node_ref(x, q, r); });
      }
    });
  }

  // Any key is accepted, because the names are not checked here. A null value stores a constant
  // marked undefined. A value that is not a number is reported, but it is still stored, with
  // defined false.
  void control(const json& j, const std::string& path, std::map<std::string, ControlValue>& out) {
    if (!object(j, path)) return;
    for (auto it = j.begin(); it != j.end(); ++it) {
      ControlValue cv;
      if (!it.value().is_null()) cv.defined = real(it.value(), join(path, it.key()), cv.value);
      out[it.key()] = cv;
    }
  }

  // Each length stays empty unless its key is present and holds a 32-bit integer.
  void sizes(const json& j, const std::string& path, Sizes& s) {
    if (!object(j, path)) return;
    keys(j, path, {"LenPCSThermalOld", "LenPCSFluid", "LenDynamicCore"});
    const std::pair<const char*, std::optional<std::int32_t>*> fields[] = {{"LenPCSThermalOld", &s.len_pcs_thermal_old},
                                                                           {"LenPCSFluid", &s.len_pcs_fluid},
                                                                           {"LenDynamicCore", &s.len_dynamic_core}};
    for (const auto& [key, target] : fields) {
      std::int32_t v = 0;
      if (j.contains(key) && int32(j[key], join(path, key), v)) *target = v;
    }
  }

  // Each key must be a whole decimal integer. For example, "12" reads 12 and reaches end of input,
  // so it is accepted, while "12a" reads 12 but stops before the end and is refused. Leading
  // blanks are skipped by >>, so " 12" is also accepted. The word number's range is not checked
  // here.
  void flag_words(const json& j, const std::string& path, std::map<int, std::int32_t>& out) {
    if (!object(j, path)) return;
    for (auto it = j.begin(); it != j.end(); ++it) {
      int word = 0;
      std::istringstream is(it.key());
      if (!(is >> word) || !is.eof()) {
        err(path, "key \"" + it.key() + "\" is not a FLAGS word number");
        continue;
      }
      std::int32_t v = 0;
      if (int32(it.value(), join(path, it.key()), v)) out[word] = v;
    }
  }

  // Each of the three lists is a list of strings; a list that is absent stays empty.
  void entities(const json& j, const std::string& path, NodeEntities& ne) {
    if (!object(j, path)) return;
    keys(j, path, {"character", "integer", "real"});
    const std::pair<const char*, std::vector<std::string>*> kinds[] = {
        {"character", &ne.character}, {"integer", &ne.integer}, {"real", &ne.real}};
    for (const auto& [key, target] : kinds) {
      if (j.contains(key)) {
        list(j[key], join(path, key), *target,
             [&](const json& e, const std::string& p, std::string& s) { str(e, p, s); });
      }
    }
  }

  // Only a view is kept, so the text behind source must outlive the Reader, as it does within
  // parse_description.
  std::string_view source_;
  std::vector<std::string> errors_;
};

}  // namespace

// A syntax error from the strict parser is turned into a DescriptionError holding its one message,
// so callers catch a single exception type for both kinds of failure.
ModelDescription parse_description(std::string_view json_text, std::string_view source) {
  json j;
  try {
    j = tools::parse_json_strictly(json_text, source);
  } catch (const tools::JsonInputError& e) {
    throw DescriptionError({e.what()});
  }
  Reader r(source);
  ModelDescription d = r.read(j);
  // Any recorded message refuses the whole description; a partly read ModelDescription is never
  // returned.
  if (!r.errors().empty()) throw DescriptionError(std::move(r.errors()));
  return d;
}

// The file is opened in binary mode, so its bytes reach the parser without newline translation,
// and the whole file is read through rdbuf(). The path also serves as the source in every message.
ModelDescription load_description(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw DescriptionError({path + ": cannot open the file"});
  std::ostringstream os;
  os << in.rdbuf();
  return parse_description(os.str(), path);
}

}  // namespace tna::mdb
