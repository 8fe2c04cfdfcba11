// model_gen: writes a generated thermal model as a model data file.
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "tools/mdb_writer/mdb_writer.hpp"
#include "tools/model_gen/model_gen.hpp"

namespace {

// Options and limits listed here are checked again below; `generate` repeats the node range check
// and alone enforces the entry and name limits.
constexpr const char* kUsage =
    "usage: model_gen -o FILE.MDB [options]\n"
    "  -o, --output FILE      the model data file to write\n"
    "  --nodes N              thermal nodes (16 .. 1000000, default 1000)\n"
    "  --entries E            compact-store entries wanted (default 20 per node)\n"
    "  --seed S               seed of the generator (default 1)\n"
    "  --panel-side K         grid side of a panel (default from the size)\n"
    "  --name NAME            model name (default GENMODEL)\n"
    "  --flags-header FILE    write the entry program's sizes as a C++ header\n"
    "  --namespace NAME       namespace of that header (default tna_model_sizes)\n"
    "  --split N              write lists of more than N values as split items (default 1000000)\n";

// Prints the message and the usage text to stderr and ends the process with status 2, which keeps
// argument errors apart from the status 1 used for generation or write failures; being noreturn,
// it can end a branch that must yield a value.
[[noreturn]] void usage_error(const std::string& msg) {
  std::cerr << "model_gen: " << msg << "\n" << kUsage;
  std::exit(2);
}

// `std::stoll` throws on empty text, non-digits or overflow, and `used` catches trailing
// characters, so "12x" stops at 2 of 3 characters and is rejected.
long long number(const std::string& text, const std::string& option) {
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

}  // namespace

int main(int argc, char** argv) {
  tna::gen::Options opt;
  std::string output, header, ns = "tna_model_sizes";
  long long split = 1000000;
  // Skips the program name, so every element is an option or its value.
  const std::vector<std::string> args(argv + 1, argv + argc);
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // Moves `i` onto the value so the loop does not read it as an option; an option given last
    // with no value is a usage error.
    auto value = [&]() -> const std::string& {
      if (i + 1 >= args.size()) usage_error(a + " needs a value");
      return args[++i];
    };
    if (a == "-o" || a == "--output") {
      output = value();
    } else if (a == "--nodes") {
      const long long v = number(value(), a);
      if (v < 16 || v > 1000000) usage_error("--nodes must lie in 16 .. 1000000");
      // The narrowing cast is only reached after the range check above.
      opt.nodes = static_cast<std::int32_t>(v);
    } else if (a == "--entries") {
      // Not range-checked here; `generate` rejects values outside 0 .. 200000000 and the error is
      // then reported with status 1.
      opt.entries = number(value(), a);
    } else if (a == "--seed") {
      const long long v = number(value(), a);
      // A negative seed would wrap to a huge value in the unsigned cast.
      if (v < 0) usage_error("--seed must not be negative");
      opt.seed = static_cast<std::uint64_t>(v);
    } else if (a == "--panel-side") {
      const long long v = number(value(), a);
      if (v < 0 || v > 1000) usage_error("--panel-side must lie in 0 .. 1000");
      opt.panel_side = static_cast<std::int32_t>(v);
    } else if (a == "--name") {
      opt.name = value();
    } else if (a == "--flags-header") {
      header = value();
    } else if (a == "--namespace") {
      ns = value();
    } else if (a == "--split") {
      split = number(value(), a);
      // The upper bound keeps the cast to a 32-bit count further down exact.
      if (split < 0 || split > 2000000000) usage_error("--split must lie in 0 .. 2000000000");
    } else if (a == "-h" || a == "--help") {
      // Help ends the run at once, so `-o` is not required with it and later arguments are not
      // examined.
      std::cout << kUsage;
      return 0;
    } else {
      usage_error("unknown argument \"" + a + "\"");
    }
  }
  if (output.empty()) usage_error("no output file (-o)");
  try {
    const tna::gen::Model model = tna::gen::generate(opt);
    const tna::mdb::ModelDescription desc = tna::gen::to_description(model);
    tna::mdb::WriteOptions wopt;
    wopt.max_values_per_record = static_cast<std::int32_t>(split);
    // The header below needs `result.entry`, so it can only be written after the model file.
    const tna::mdb::WriteResult result = tna::mdb::write_model_file(desc, output, wopt);
    if (!header.empty()) {
      std::ofstream out(header, std::ios::binary | std::ios::trunc);
      out << tna::mdb::flags_header(desc, result.entry, ns);
      // Closing first flushes the stream, so a failed write shows in the state tested next.
      out.close();
      if (!out) throw std::runtime_error(header + ": cannot write the file");
    }
    // The summary is printed only when both files were written without an exception.
    std::cout << "model " << model.name << ": " << model.nodes.size() << " nodes (" << model.panels << " panels of "
              << model.panel_side << " x " << model.panel_side << ", " << model.arithmetic_nodes << " arithmetic, "
              << model.boundary_nodes << " boundary), " << model.linear.size() << " linear and "
              << model.radiative.size() << " radiative conductors (" << model.enclosures << " enclosures, "
              << model.enclosure_faces << " faces), " << model.store_entries() << " store entries; "
              << result.file_bytes << " bytes written to " << output << "\n";
  } catch (const std::exception& e) {
    std::cerr << "model_gen: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
