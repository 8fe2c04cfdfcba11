// mdb_writer: writes a model data file from a JSON model description.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "tools/common/problem_list.hpp"
#include "tools/mdb_writer/description_json.hpp"
#include "tools/mdb_writer/mdb_writer.hpp"

namespace {

// This text is printed after every usage error and for -h/--help; the options under "deliberately
// broken files" only fill WriteOptions::faults.
constexpr const char* kUsage =
    "usage: mdb_writer DESCRIPTION.json -o FILE.MDB [options]\n"
    "  -o, --output FILE        the model data file to write\n"
    "  --flags-header FILE      write the entry program's FLAGS, SPRSIZ and SPRNOD as a C++ header\n"
    "  --namespace NAME         namespace of that header (default tna_model_sizes)\n"
    "  --flags-table FILE       the same values as a plain table\n"
    "  --split N                write integer and real lists of more than N values as split items\n"
    "  --check                  check the description only; write nothing\n"
    "  --list-records           print one line per record written\n"
    "deliberately broken files (for tests):\n"
    "  --version-field N        format version in the header\n"
    "  --stored-name TEXT       model name in the header\n"
    "  --header-submodels N     submodel count in the header\n"
    "  --unknown-list M:LIST    mark list LIST present in submodel M and write it\n"
    "  --drop-values M:LIST:N   drop the last N values of list LIST of submodel M\n"
    "  --item-id M:LIST:ID      write ID in the item header of list LIST of submodel M\n"
    "  --item-length M:LIST:N   write the length N in the item header of list LIST of submodel M\n"
    "  --bad-frame REC          corrupt the trailing length of record REC (0-based)\n"
    "  --short-record REC[:N]   drop N bytes (default 4) from record REC\n"
    "  --truncate-at BYTES      cut the file after BYTES bytes\n";

// Exit status 2 marks a command-line error, separate from the 1 returned for description and write
// failures.
[[noreturn]] void usage_error(const std::string& msg) {
  std::cerr << "mdb_writer: " << msg << "\n" << kUsage;
  std::exit(2);
}

// std::stoll throws on text with no leading number or a value outside the long long range; `used`
// also rejects trailing characters, so "12x" fails.
long long to_number(const std::string& text, const std::string& option) {
  std::size_t used = 0;
  long long v = 0;
  try {
    v = std::stoll(text, &used);
  } catch (const std::exception&) {
    usage_error(option + ": \"" + text + "\" is not a number");
  }
  if (used != text.size()) usage_error(option + ": \"" + text + "\" is not a number");
  return v;
}

std::int32_t to_int32(const std::string& text, const std::string& option) {
  const long long v = to_number(text, option);
  // The value is checked against the 32-bit range before narrowing, so "3000000000" is rejected
  // instead of wrapping.
  if (v < INT32_MIN || v > INT32_MAX) usage_error(option + ": " + text + " is outside the 32-bit range");
  return static_cast<std::int32_t>(v);
}

std::vector<std::string> split_colons(const std::string& text) {
  std::vector<std::string> parts;
  std::stringstream ss(text);
  std::string part;
  while (std::getline(ss, part, ':')) parts.push_back(part);
  return parts;
}

// Writes the text into `path`; a failure names the file as `shown`.
void write_text(const std::string& path, const std::string& shown, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  out.close();
  // Checking the stream after close() catches a failed open, write or flush alike.
  if (!out) throw std::runtime_error(shown + ": cannot write the file");
}

// Files written under temporary names beside their final ones, renamed when
// all are complete; removed when not committed.
class TemporaryFiles {
 public:
  TemporaryFiles() = default;
  TemporaryFiles(const TemporaryFiles&) = delete;
  TemporaryFiles& operator=(const TemporaryFiles&) = delete;
  // Removes whatever temporaries are still listed. After commit() the list is empty, so committed
  // files stay. Errors are ignored because a temporary may never have been created.
  ~TemporaryFiles() {
    std::error_code ec;
    for (const auto& [temporary, final_name] : files_) std::filesystem::remove(temporary, ec);
  }
  // The temporary name under which to write `path`.
  std::string add(const std::string& path) {
    // Adding the process id keeps two runs writing the same target from sharing a temporary name.
    files_.emplace_back(path + ".tmp" + std::to_string(::getpid()), path);
    return files_.back().first;
  }
  void commit() {
    for (const auto& [temporary, final_name] : files_) {
      std::error_code ec;
      // Files are renamed in the order they were added. A failure throws before the list is
      // cleared, so the destructor then removes the temporaries not yet renamed.
      std::filesystem::rename(temporary, final_name, ec);
      if (ec) throw std::runtime_error(final_name + ": cannot write the file (" + ec.message() + ")");
    }
    files_.clear();
  }

 private:
  std::vector<std::pair<std::string, std::string>> files_;
};

}  // namespace

int main(int argc, char** argv) {
  using namespace tna::mdb;
  std::string input, output, header, table, ns = "tna_model_sizes";
  bool check_only = false, list_records = false;
  WriteOptions opt;
  std::vector<std::string> args(argv + 1, argv + argc);
  // Returns the argument after option i and moves i onto it, so the loop skips that argument; an
  // option given last with no value is a usage error.
  auto value = [&](std::size_t& i) -> std::string {
    if (i + 1 >= args.size()) usage_error(args[i] + " needs a value");
    return args[++i];
  };
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // Options that take a value read it through value(). The first non-option argument becomes the
    // description. Any argument starting with '-' that matches no option, a lone "-" included, is
    // a usage error.
    if (a == "-o" || a == "--output")
      output = value(i);
    else if (a == "--flags-header")
      header = value(i);
    else if (a == "--namespace")
      ns = value(i);
    else if (a == "--flags-table")
      table = value(i);
    else if (a == "--split")
      opt.max_values_per_record = to_int32(value(i), a);
    else if (a == "--check")
      check_only = true;
    else if (a == "--list-records")
      list_records = true;
    else if (a == "--version-field")
      opt.faults.version = to_int32(value(i), a);
    else if (a == "--stored-name")
      opt.faults.stored_name = value(i);
    else if (a == "--header-submodels")
      opt.faults.header_submodels = to_int32(value(i), a);
    else if (a == "--unknown-list") {
      const std::vector<std::string> p = split_colons(value(i));
      if (p.size() != 2) usage_error(a + " takes SUBMODEL:LIST");
      // Both numbers are only parsed and range-checked here, not matched against the description.
      opt.faults.extra_lists.emplace_back(to_int32(p[0], a), to_int32(p[1], a));
    } else if (a == "--drop-values" || a == "--item-id" || a == "--item-length") {
      const std::vector<std::string> p = split_colons(value(i));
      if (p.size() != 3) usage_error(a + " takes SUBMODEL:LIST:VALUE");
      ItemEdit e;
      e.submodel = to_int32(p[0], a);
      e.list = to_int32(p[1], a);
      // The same SUBMODEL:LIST:VALUE parsing serves three options. VALUE sets only the field its
      // option names, and each occurrence adds its own ItemEdit.
      if (a == "--drop-values")
        e.drop_values = to_int32(p[2], a);
      else if (a == "--item-id")
        e.id = to_int32(p[2], a);
      else
        e.length = to_int32(p[2], a);
      opt.faults.item_edits.push_back(e);
    } else if (a == "--bad-frame")
      opt.faults.bad_trailer_record = to_number(value(i), a);
    else if (a == "--short-record") {
      const std::vector<std::string> p = split_colons(value(i));
      // RECORD given alone keeps the default of 4 bytes.
      if (p.empty() || p.size() > 2) usage_error(a + " takes RECORD[:BYTES]");
      opt.faults.short_record = to_number(p[0], a);
      if (p.size() == 2) opt.faults.short_record_bytes = to_int32(p[1], a);
    } else if (a == "--truncate-at")
      opt.faults.truncate_at = to_number(value(i), a);
    else if (a == "-h" || a == "--help") {
      std::cout << kUsage;
      return 0;
    } else if (!a.empty() && a[0] == '-')
      usage_error("unknown option " + a);
    else if (input.empty())
      input = a;
    else
      usage_error("more than one description given");
  }
  if (input.empty()) usage_error("no description given");
  // --check needs no output file; every other run needs -o.
  if (output.empty() && !check_only) usage_error("no output file given (-o)");

  // DescriptionError and nlohmann's exceptions both derive from std::exception, so they are caught
  // before the generic handler; every failure here returns 1.
  try {
    const ModelDescription desc = load_description(input);
    const std::vector<std::string> errors = validate(desc);
    // validate() collects all problems first, and they are thrown together so the handler prints
    // them as one list.
    if (!errors.empty()) throw DescriptionError(errors);
    // --check stops here, before any file is created.
    if (check_only) {
      std::cout << input << ": the description is valid\n";
      return 0;
    }
    // Every file goes under a temporary name first: none replaces its
    // predecessor unless all were written.
    TemporaryFiles files;
    // The model file is written first because the header and the table need the entry sizes it
    // returns.
    const WriteResult res = write_model_file(desc, files.add(output), opt);
    if (!header.empty()) write_text(files.add(header), header, flags_header(desc, res.entry, ns));
    if (!table.empty()) write_text(files.add(table), table, flags_table(desc, res.entry));
    files.commit();
    // Records are listed only after all files have been renamed into place.
    if (list_records) {
      for (std::size_t i = 0; i < res.records.size(); ++i) std::cout << describe_record(i, res.records[i]) << '\n';
    }
  } catch (const DescriptionError& e) {
    tna::tools::print_problems(std::cerr, "mdb_writer", e.messages());
    return 1;
  } catch (const nlohmann::json::exception& e) {
    // JSON parse and type errors are prefixed with the description's path.
    std::cerr << "mdb_writer: " << input << ": " << e.what() << '\n';
    return 1;
  } catch (const std::exception& e) {
    std::cerr << "mdb_writer: " << e.what() << '\n';
    return 1;
  }
  return 0;
}
