// Command line of the analysis-case file writer.
#include <charconv>
#include <nlohmann/json.hpp>
#include <ostream>

#include "tools/acd_writer/acd_writer.hpp"
#include "tools/common/problem_list.hpp"

namespace tna::acd {
namespace {

// Printed alone for -h/--help, and after the message of every command-line error.
constexpr const char* kUsage =
    "usage: acd_writer [options] DESCRIPTION.json\n"
    "Writes an analysis-case data file from its JSON description.\n"
    "  -o, --output FILE        file to write (default: the model name + \".acd\", in the current folder)\n"
    "  --check                  check the description only, write nothing\n"
    "  --allow-long-names       write over-long names instead of refusing them\n"
    "  --allow-unknown-nodes    write node numbers that are not thermal nodes of their model\n"
    "  --string-pad PAD         padding of the fixed-length strings: space (default), nullterm, nullpad\n"
    "  --reverse-fields         compound members in reverse order\n"
    "  --extra-field            a leading member \"spare\" in every compound\n"
    "  --omit REF               leave out an object, attribute or compound member\n"
    "  --retype REF=TYPE        store it as integer, real or text\n"
    "  --reshape REF=DIMS       store it with dimensions D1xD2... (or \"scalar\")\n"
    "  --set REF=VALUE          store another value (an integer, a real, or text)\n"
    "  -h, --help               this text\n"
    "REF is [SUBMODEL:PATH|]OBJECT[@ATTRIBUTE][#FIELD][[INDEX]], e.g. \"ModelData/NodeList@count\".\n";

// Errors in the command line itself. run_cli answers them with the message and this usage text and
// exit status 2, unlike errors in the description or in writing, which give status 1.
class Usage : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Splits at the first '=', so a value may itself hold '=': "A@b=x=y" gives "A@b" and "x=y". An
// empty REF or value passes through to the later parsers.
std::pair<std::string, std::string> split_assignment(const std::string& option, const std::string& arg) {
  const auto eq = arg.find('=');
  if (eq == std::string::npos) throw Usage(option + " needs REF=... (got \"" + arg + "\")");
  return {arg.substr(0, eq), arg.substr(eq + 1)};
}

// "scalar" gives an empty list, which the writer stores as a scalar dataspace. Otherwise the text
// is split at each 'x': "3x4" gives {3, 4}. Zero is accepted as a dimension.
std::vector<std::uint64_t> parse_dims(const std::string& text) {
  std::vector<std::uint64_t> dims;
  if (text == "scalar") return dims;
  std::size_t pos = 0;
  while (true) {
    const auto x = text.find('x', pos);
    const std::string part = text.substr(pos, x == std::string::npos ? std::string::npos : x - pos);
    std::uint64_t d = 0;
    const auto [end, ec] = std::from_chars(part.data(), part.data() + part.size(), d);
    // An empty part ("3x", "x4", "3xx4") is refused, as are trailing characters ("3a" stops
    // from_chars early), a sign (from_chars takes none for an unsigned type) and any dimension
    // above 2^31.
    if (part.empty() || ec != std::errc() || end != part.data() + part.size() || d > (std::uint64_t{1} << 31)) {
      throw Usage("bad dimensions \"" + text + "\" (expected D1xD2... or scalar)");
    }
    dims.push_back(d);
    if (x == std::string::npos) break;
    pos = x + 1;
  }
  return dims;
}

// Turns a bad REF into a Usage error, so it is reported with the usage text and status 2 rather
// than as a description problem.
ObjectRef parse_ref(const std::string& text) {
  try {
    return parse_object_ref(text);
  } catch (const DescriptionError& e) {
    throw Usage(e.what());
  }
}

// Only these three lowercase words are accepted.
ElementType parse_type(const std::string& text) {
  if (text == "integer") return ElementType::Integer;
  if (text == "real") return ElementType::Real;
  if (text == "text") return ElementType::Text;
  throw Usage("bad type \"" + text + "\" (expected integer, real or text)");
}

}  // namespace

// Options are parsed in one pass. Then the description is read, the command-line options are
// merged into its own, and it is either only checked or written. Returns 0 on success, 1 for a bad
// description or a failed write, and 2 for a bad command line.
int run_cli(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  std::string input;
  std::string output;
  bool check_only = false;
  Options extra;
  bool long_names = false;
  bool unknown_nodes = false;
  bool reverse = false;
  bool spare = false;
  // Left empty unless --string-pad is given, so the description's own padding is kept by default.
  std::optional<StringPad> pad;
  try {
    for (std::size_t i = 0; i < args.size(); ++i) {
      const std::string& a = args[i];
      // Takes the following argument as this option's value and advances i past it. An option
      // given last, with no value, is a Usage error.
      const auto next = [&]() -> const std::string& {
        if (i + 1 >= args.size()) throw Usage(a + " needs a value");
        return args[++i];
      };
      // Help ends parsing at once: the arguments after it are not looked at.
      if (a == "-h" || a == "--help") {
        out << kUsage;
        return 0;
      } else if (a == "-o" || a == "--output") {
        output = next();
      } else if (a == "--check") {
        check_only = true;
      } else if (a == "--allow-long-names") {
        long_names = true;
      } else if (a == "--allow-unknown-nodes") {
        unknown_nodes = true;
      } else if (a == "--reverse-fields") {
        reverse = true;
      } else if (a == "--extra-field") {
        spare = true;
      } else if (a == "--string-pad") {
        const std::string& p = next();
        if (p == "space")
          pad = StringPad::Space;
        else if (p == "nullterm")
          pad = StringPad::NullTerm;
        else if (p == "nullpad")
          pad = StringPad::NullPad;
        else
          throw Usage("bad padding \"" + p + "\" (expected space, nullterm or nullpad)");
      } else if (a == "--omit") {
        Fault f;
        f.kind = Fault::Kind::Omit;
        f.target = parse_ref(next());
        extra.faults.push_back(f);
      } else if (a == "--retype" || a == "--reshape" || a == "--set") {
        const auto [ref, rest] = split_assignment(a, next());
        Fault f;
        f.target = parse_ref(ref);
        if (a == "--retype") {
          f.kind = Fault::Kind::Retype;
          f.type = parse_type(rest);
        } else if (a == "--reshape") {
          f.kind = Fault::Kind::Reshape;
          f.dims = parse_dims(rest);
        } else {
          f.kind = Fault::Kind::Set;
          f.value = parse_value(rest);
        }
        extra.faults.push_back(f);
      } else if (!a.empty() && a[0] == '-') {
        throw Usage("unknown option " + a);
      } else if (input.empty()) {
        input = a;
      } else {
        throw Usage("more than one description given");
      }
    }
    if (input.empty()) throw Usage("no description given");

    // May throw DescriptionError or a JSON exception, which the handlers below report with status
    // 1.
    Description d = read_description(input);
    Options& o = d.options;
    // A flag can only switch an option on. It never switches off one that the description already
    // sets.
    o.allowLongNames = o.allowLongNames || long_names;
    o.allowUnknownNodes = o.allowUnknownNodes || unknown_nodes;
    o.reverseCompoundFields = o.reverseCompoundFields || reverse;
    o.extraCompoundField = o.extraCompoundField || spare;
    if (pad) o.stringPad = *pad;
    // Command-line faults go after the description's own faults, so they come later in the list.
    o.faults.insert(o.faults.end(), extra.faults.begin(), extra.faults.end());

    // Check mode writes nothing. Problems go to err with status 1, and a sound description is
    // confirmed on out.
    if (check_only) {
      const auto errors = validate(d);
      tools::print_problems(err, "acd_writer", errors);
      if (!errors.empty()) return 1;
      out << input << ": description is sound\n";
      return 0;
    }
    if (output.empty()) {
      // A model name that is empty or made only of spaces counts as missing.
      if (d.modelName.find_first_not_of(' ') == std::string::npos) {
        throw Usage("the description has no modelName: give the output file with -o");
      }
      output = default_file_name(d);
    }
    write_acd(d, output);
    out << "wrote " << output << '\n';
    return 0;
  } catch (const Usage& e) {
    err << "acd_writer: " << e.what() << '\n' << kUsage;
    return 2;
  } catch (const DescriptionError& e) {
    tools::print_problems(err, "acd_writer", e.messages());
    return 1;
  } catch (const WriteError& e) {
    err << "acd_writer: " << e.what() << '\n';
    return 1;
  } catch (const nlohmann::json::exception& e) {
    // JSON errors name the input file, because their messages do not.
    err << "acd_writer: " << input << ": " << e.what() << '\n';
    return 1;
  } catch (const std::exception& e) {
    err << "acd_writer: " << e.what() << '\n';
    return 1;
  }
}

}  // namespace tna::acd
