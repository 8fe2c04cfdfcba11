// Analysis-case file writer.
//
// Builds an analysis-case data file (HDF5) from a description held in memory
// or read from JSON: per model group the mission data, static and
// time-dependent heat loads, time-dependent radiative conductors and user
// arrays, with the child submodels nested under "Submodels". The description
// is checked before anything is written; explicit options produce
// deliberately broken files for tests of the readers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <iosfwd>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace tna::acd {

// Fixed-length string fields of the file.
inline constexpr std::size_t kArrayNameLength = 19;  // "arrayName" of ArrayInformation
inline constexpr std::size_t kArrayNameMax = 18;     // usable characters: the 19th stays blank
inline constexpr std::size_t kSubmodelNameMax = 24;  // submodel names (links under "Submodels")
inline constexpr std::size_t kPathLength = 2475;     // "relativeSubmodelPathI" and "...J"
inline constexpr std::size_t kMaxPathLevels = 99;    // names in one relative submodel path

// Array type codes of the ArrayInformation records.
inline constexpr std::int32_t kRealArrayType = 2;
inline constexpr std::int32_t kTableArrayType = 4;

struct ArcTimes {
  double start = 0.0;       // the arc begins, lead-in included
  double startFirst = 0.0;  // its first orbit begins
  double endFirst = 0.0;    // its first orbit ends
  double endAll = 0.0;      // the arc ends
};

struct StaticLoads {
  std::vector<std::int32_t> nodes;                       // "ModelData/NodeList"
  std::vector<double> albedo, planet, remainder, solar;  // one value per node
};

struct TimeDependentLoad {
  std::vector<std::int32_t> nodes;          // user node numbers
  std::vector<std::vector<double>> values;  // [time][node]
};

struct NodePair {
  std::string pathI;  // relative submodel path of node I; empty or blank: this model
  std::int32_t nodeI = 0;
  std::string pathJ;
  std::int32_t nodeJ = 0;
};

struct RadiativeConductors {
  std::vector<NodePair> pairs;
  std::vector<std::vector<double>> values;                   // case types 2, 3: [time][conductor]
  std::vector<std::vector<std::vector<double>>> bandValues;  // case type 4: [time][conductor][band]
};

enum class ArrayKind { Real, Table };

struct UserArray {
  std::string name;
  ArrayKind kind = ArrayKind::Real;
  // Real arrays: 1 to 3 dimensions whose product is the number of values;
  // empty means one dimension holding all values.
  std::vector<std::int32_t> dimensions;
  // Table arrays: the points of each independent variable (2 or 3 variables).
  std::vector<std::vector<double>> points;
  // Real arrays: all values. Table arrays: the dependent values, one per
  // combination of points, the last variable running fastest.
  std::vector<double> values;
};

struct Model {
  std::string name;  // link name under the parent's "Submodels"; unused for the main model
  std::int32_t caseType = 0;
  // Mission data; what a case type needs and nothing else.
  std::vector<double> times;                           // case types 2, 3, 4
  std::optional<double> period;                        // case type 2
  std::vector<ArcTimes> arcs;                          // case type 3
  std::vector<double> wavebands;                       // case type 4: band edges, one more than bands
  StaticLoads staticLoads;                             // case types 1 to 4
  TimeDependentLoad albedo, planet, remainder, solar;  // case types 2, 3, 4
  RadiativeConductors radiative;                       // case types 2, 3, 4
  // User arrays; without a value the model group has no "ModelData/Arrays".
  std::optional<std::vector<UserArray>> arrays;
  // The model's user thermal node numbers, when known: node numbers given
  // for this model are then checked against them.
  std::optional<std::vector<std::int32_t>> thermalNodes;
  std::vector<Model> submodels;
};

// Faults for deliberately broken files ------------------------------------

// Names one object of the file: [MODEL|]OBJECT[@ATTRIBUTE][#FIELD][[INDEX]]
// in text form, e.g. "SUB1:SUB2|ModelData/NodeList@count".
struct ObjectRef {
  std::string model;                   // submodel path from the main model, names joined by ":"; empty: main model
  std::string object;                  // path inside the model group, e.g. "Mission/Times"; empty: the group itself
  std::string attribute;               // an attribute of that object, or empty
  std::string field;                   // a member of a compound dataset, or empty
  std::optional<std::uint64_t> index;  // one element or record (0-based); none: all of them
};

using Value = std::variant<std::int64_t, double, std::string>;

enum class ElementType { Integer, Real, Text };

struct Fault {
  enum class Kind {
    Omit,     // leave out the object, attribute or compound member
    Retype,   // store it with another element type
    Reshape,  // store it with other dimensions (values cut or padded with zeros)
    Set,      // store another value (counts, node numbers, sizes, names, ...)
  };
  Kind kind = Kind::Omit;
  ObjectRef target;
  ElementType type = ElementType::Integer;  // Retype
  std::vector<std::uint64_t> dims;          // Reshape; empty: scalar
  Value value;                              // Set
};

enum class StringPad { Space, NullTerm, NullPad };

struct Options {
  bool allowLongNames = false;     // write over-long names instead of refusing them
  bool allowUnknownNodes = false;  // write node numbers missing from thermalNodes
  StringPad stringPad = StringPad::Space;
  bool reverseCompoundFields = false;  // compound members in reverse order
  bool extraCompoundField = false;     // a leading member "spare" in every compound
  std::vector<Fault> faults;           // applied in order after the layout is built
};

struct Description {
  std::string modelName;  // gives the default file name: the name without trailing blanks + ".acd"
                          // (blank: none; else the model-name rule applies)
  Model root;             // the main model: the file's root group
  Options options;
};

// Errors --------------------------------------------------------------------

// The description (or a fault) is not sound; one message per problem.
class DescriptionError : public std::runtime_error {
 public:
  explicit DescriptionError(std::vector<std::string> messages);
  const std::vector<std::string>& messages() const { return messages_; }

 private:
  std::vector<std::string> messages_;
};

// HDF5 or the file system failed while writing.
class WriteError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// API -------------------------------------------------------------------------

// Every problem of the description and of its faults; empty when it can be written.
std::vector<std::string> validate(const Description& description);

// Validates and writes the file. The file is written under a temporary name
// and renamed at the end, so a failed write leaves an existing file alone.
// Throws DescriptionError or WriteError.
void write_acd(const Description& description, const std::filesystem::path& file);

// What is wrong with the description's model name, as a message ("modelName
// \"...\" is longer than 24 characters ..."): the rule the model-data writer
// applies (tools/common/model_name.hpp). Empty when the name keeps it or no
// name is given (blank).
std::string model_name_problem(const Description& description);

// The default file name of a description: model name without trailing blanks
// + ".acd". Throws DescriptionError for a name that breaks the rule.
std::string default_file_name(const Description& description);

// Number of integer descriptor words a table array needs (0 for real arrays).
std::int64_t descriptor_words(const UserArray& array);
// Number of real values an array contributes to "ArrayData".
std::int64_t real_values(const UserArray& array);

// JSON form (docs/acd-description.md). Throws DescriptionError naming the
// JSON location of every problem it finds.
Description description_from_json(const nlohmann::json& json);
Description read_description(const std::filesystem::path& file);

// Text forms used by the command line and by "faults" in JSON.
ObjectRef parse_object_ref(std::string_view text);  // throws DescriptionError
Value parse_value(std::string_view text);           // integer, else real, else text
std::string to_string(const ObjectRef& ref);

// The command-line tool; returns its exit status (0 written, 1 refused or
// failed, 2 usage error).
int run_cli(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace tna::acd
