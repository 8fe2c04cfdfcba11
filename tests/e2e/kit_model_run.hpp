#include "tests/support/text_files.hpp"
// Running a kit model's executable as a user runs it: in a fresh folder with
// its model data and analysis-case files (and any further files the test
// writes there), its printed output in PRINT.TXT, and the rows its output
// block appends to RESULTS.TXT (one per output time: the time, the node
// temperatures, QI of node 1).
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace tna::testing {

struct ModelRun {
  int exit_status = -1;
  std::filesystem::path dir;
  std::vector<std::vector<double>> rows;
};

// Runs the kit model `name` (files named after `stem`) in a folder of its own
// (`name` and `tag`); `files` maps further file names to their contents;
// `prepare` may add to the folder before the run.
inline ModelRun run_model(const std::string& name, const std::string& stem,
                          const std::map<std::string, std::string>& files = {}, const std::string& tag = "",
                          const std::function<void(const std::filesystem::path&)>& prepare = {}) {
  namespace fs = std::filesystem;
  ModelRun r;
  const fs::path built = fs::path(TNA_KIT_MODELS_DIR) / name;
  r.dir = fs::temp_directory_path() / ("tna_e2e_" + std::to_string(::getpid()) + "_" + name + tag);
  fs::remove_all(r.dir);
  fs::create_directories(r.dir);
  fs::copy_file(built / (stem + ".MDB"), r.dir / (stem + ".MDB"));
  fs::copy_file(built / (stem + ".acd"), r.dir / (stem + ".acd"));
  for (const auto& [file, content] : files) std::ofstream(r.dir / file, std::ios::binary) << content;
  if (prepare) prepare(r.dir);
  const std::string command = "cd '" + r.dir.string() + "' && '" + (built / name).string() + "' > PRINT.TXT 2>&1";
  const int status = std::system(command.c_str());
  r.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  std::ifstream in(r.dir / "RESULTS.TXT");
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream s(line);
    std::vector<double> row;
    double x = 0;
    while (s >> x) row.push_back(x);
    r.rows.push_back(row);
  }
  return r;
}

// What the run printed.
inline std::string printed(const ModelRun& r) { return read_text(r.dir / "PRINT.TXT"); }

}  // namespace tna::testing
