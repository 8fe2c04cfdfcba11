// The walkthrough of docs/model-kit.md, BOXRAD, built from its files in
// docs/model-kit/: run as a user runs it, and compared with an independent
// integration of the same network (fine fixed steps of the classical
// Runge-Kutta scheme, the thermostat tested at every step). The same files
// are also built as the outside project the document describes, against
// this build.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/e2e/tmd_results.hpp"
#include "tests/support/test_folder.hpp"
#include "tests/support/text_files.hpp"

namespace tna::testing::TNA_TEST_FILE_ID {
namespace {

namespace fs = std::filesystem;

const fs::path kSourceDir = TNA_SOURCE_DIR;
const fs::path kBoxradWalkthrough = kSourceDir / "docs" / "model-kit";
const fs::path kBoxradBuilt = fs::path(TNA_KIT_MODELS_DIR) / "kit_boxrad";

int boxrad_exit_status(int raw) { return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1; }

// ---------------------------------------------------------------- reference

// The network of boxrad.json with the loads of boxrad.acd.json and the heater
// of boxrad_blocks.cpp, integrated with steps of 0.05 s; the temperatures
// (degC) of its user nodes every 600 s from 0 to 7200 s.
std::map<std::int32_t, std::vector<double>> reference_temperatures() {
  const nlohmann::json model = nlohmann::json::parse(read_text(kBoxradWalkthrough / "boxrad.json"));
  const nlohmann::json acd = nlohmann::json::parse(read_text(kBoxradWalkthrough / "boxrad.acd.json"));
  const double tabs = model["control_constants"]["TABS"];
  const double sigma = model["control_constants"]["STEFAN"];

  struct Node {
    std::int32_t number;
    double t, c;
    double qe, q_other;  // planet load; albedo, internal, solar and remainder loads
    bool boundary;
  };
  std::vector<Node> nodes;
  std::map<std::int32_t, std::size_t> at;
  for (const auto& n : model["main"]["thermal_nodes"]) {
    at[n["number"]] = nodes.size();
    nodes.push_back({n["number"], n.value("T", 0.0), n.value("C", 0.0), n.value("QE", 0.0),
                     n.value("QA", 0.0) + n.value("QI", 0.0) + n.value("QS", 0.0) + n.value("QR", 0.0),
                     n.value("status", std::string("D")) == "B"});
  }
  struct Link {
    std::size_t a, b;
    double g;
  };
  std::vector<Link> linear, radiative;
  for (const auto& c : model["main"]["linear_conductors"]) linear.push_back({at[c[0]], at[c[1]], c[2]});
  for (const auto& c : model["main"]["radiative_conductors"]) radiative.push_back({at[c[0]], at[c[1]], c[2]});

  // The analysis-case loads: static ones replace the node's own, the
  // time-dependent solar load follows the periodic mission.
  const nlohmann::json& a = acd["model"];
  const auto& st = a["static"];
  for (std::size_t k = 0; k < st["nodes"].size(); ++k) nodes[at[st["nodes"][k]]].qe = st["planet"][k];
  const std::vector<double> times = a["mission"]["times"];
  const double period = a["mission"]["period"];
  const std::size_t solar_node = at[a["timeDependent"]["solar"]["nodes"][0]];
  std::vector<double> solar;
  for (const auto& row : a["timeDependent"]["solar"]["values"]) solar.push_back(row[0]);
  const auto solar_at = [&](double t) {
    double te = t;
    if (t > times.front() + period) te = times.front() + std::fmod(t - times.front(), period);
    for (std::size_t j = 1; j < times.size(); ++j) {
      if (te <= times[j])
        return solar[j - 1] + (solar[j] - solar[j - 1]) * (te - times[j - 1]) / (times[j] - times[j - 1]);
    }
    return solar.back();
  };

  // The heater of boxrad_blocks.cpp: 30 W into node 2, measured at node 2, on
  // at or below 11 degC, off at or above 13 degC, off at the start.
  const std::size_t box = at[2];
  const double heater_power = 30.0, t_on = 11.0, t_off = 13.0;
  bool heater = false;

  const std::size_t n = nodes.size();
  const auto rates = [&](double t, const std::vector<double>& temp, std::vector<double>& dt) {
    std::vector<double> q(n, 0.0);
    for (std::size_t i = 0; i < n; ++i) q[i] = nodes[i].qe + nodes[i].q_other;
    q[solar_node] += solar_at(t);
    if (heater) q[box] += heater_power;
    for (const Link& l : linear) {
      const double f = l.g * (temp[l.b] - temp[l.a]);
      q[l.a] += f;
      q[l.b] -= f;
    }
    for (const Link& l : radiative) {
      const double f = sigma * l.g * (std::pow(temp[l.b] + tabs, 4) - std::pow(temp[l.a] + tabs, 4));
      q[l.a] += f;
      q[l.b] -= f;
    }
    for (std::size_t i = 0; i < n; ++i) dt[i] = nodes[i].boundary ? 0.0 : q[i] / nodes[i].c;
  };
  std::vector<double> temp(n), k1(n), k2(n), k3(n), k4(n), work(n);
  for (std::size_t i = 0; i < n; ++i) temp[i] = nodes[i].t;
  std::map<std::int32_t, std::vector<double>> out;
  const auto record = [&] {
    for (std::size_t i = 0; i < n; ++i) out[nodes[i].number].push_back(temp[i]);
  };
  const double h = 0.05;
  const int steps_per_output = 12000;  // 600 s
  record();
  double t = 0.0;
  for (int k = 1; k <= 12 * steps_per_output; ++k) {
    if (temp[box] <= t_on) heater = true;
    if (temp[box] >= t_off) heater = false;
    const auto stage = [&](const std::vector<double>& d, double f) {
      for (std::size_t i = 0; i < n; ++i) work[i] = temp[i] + f * h * d[i];
      return work;
    };
    rates(t, temp, k1);
    rates(t + h / 2, stage(k1, 0.5), k2);
    rates(t + h / 2, stage(k2, 0.5), k3);
    rates(t + h, stage(k3, 1.0), k4);
    for (std::size_t i = 0; i < n; ++i) temp[i] += h / 6.0 * (k1[i] + 2.0 * k2[i] + 2.0 * k3[i] + k4[i]);
    t = k * h;
    if (k % steps_per_output == 0) record();
  }
  return out;
}

const std::map<std::int32_t, std::vector<double>>& reference() {
  static const std::map<std::int32_t, std::vector<double>> r = reference_temperatures();
  return r;
}

// The run's temperatures agree with the reference within 0.02 K: the run
// switches the heater at the end of the step of 1 s in which the box crosses
// a set point, which shifts its energy by at most 30 W x 1 s / 2550 J/K per
// switch (0.012 K); the schemes' own errors are far below that.
constexpr double kAgreement = 0.02;

// ---------------------------------------------------------------- runs

class Walkthrough : public TestFolder {
 protected:
  Walkthrough() : TestFolder("tna_boxrad_") {}

  // Runs the executable (with arguments) in the test's folder beside the
  // model's data files from `built`; its exit status.
  int run(const fs::path& built, const std::string& executable, const std::string& arguments = "") {
    for (const char* file : {"BOXRAD.MDB", "BOXRAD.acd"}) {
      fs::copy_file(built / file, dir_ / file, fs::copy_options::overwrite_existing);
    }
    const std::string command = "cd '" + dir_.string() + "' && '" + (built / executable).string() + "' " + arguments +
                                " > PRINT.TXT 2> ERRORS.TXT";
    return boxrad_exit_status(std::system(command.c_str()));
  }
  std::string printed() const { return read_text(dir_ / "PRINT.TXT") + read_text(dir_ / "ERRORS.TXT"); }

  // The results file against the reference; the largest difference.
  double compare_with_reference(const fs::path& tmd) {
    const TmdResults r = read_tmd_results(tmd);
    EXPECT_EQ(r.times.size(), 13u);
    EXPECT_EQ(r.nodes, (std::vector<std::int32_t>{1, 2, 3, 99}));
    double worst = 0.0;
    for (std::size_t t = 0; t < r.times.size() && t < 13; ++t) {
      EXPECT_NEAR(r.times[t], 600.0 * static_cast<double>(t), 1e-9);
      for (std::size_t k = 0; k < r.nodes.size(); ++k) {
        const double want = reference().at(r.nodes[k])[t];
        const double d = std::abs(r.temperatures[t][k] - want);
        worst = std::max(worst, d);
        EXPECT_LT(d, kAgreement) << "node " << r.nodes[k] << " at t = " << r.times[t];
      }
    }
    return worst;
  }
};

TEST_F(Walkthrough, TheModelRunsAndAgreesWithAnIndependentIntegration) {
  ASSERT_EQ(run(kBoxradBuilt, "kit_boxrad"), 0) << printed();
  const double worst = compare_with_reference(dir_ / "BOXRAD.TMD");
  std::printf("BOXRAD: largest difference to the reference integration %.4f K\n", worst);
  const std::string out = printed();
  EXPECT_EQ(out.find("FATAL"), std::string::npos) << out;
  // One nodal table per output time.
  std::size_t tables = 0;
  for (std::size_t at = out.find("TABLE OUTPUT WITH ZENTS"); at != std::string::npos;
       at = out.find("TABLE OUTPUT WITH ZENTS", at + 1))
    ++tables;
  EXPECT_EQ(tables, 13u);
  // The orbit's sunlit radiator, and the eclipse that brings the heater on:
  // the reference's box stays near its set points, its radiator swings widely.
  const std::vector<double>& box = reference().at(2);
  const std::vector<double>& radiator = reference().at(3);
  EXPECT_GT(*std::max_element(radiator.begin(), radiator.end()) - *std::min_element(radiator.begin(), radiator.end()),
            20.0);
  EXPECT_GT(*std::min_element(box.begin(), box.end()), 9.0);
  EXPECT_LT(*std::max_element(box.begin(), box.end()), 20.0);
}

// A model executable takes no arguments: with any it says so in one line and
// ends with status 2 before it opens or writes a file.
TEST_F(Walkthrough, AnArgumentIsRefusedBeforeAnyFileIsTouched) {
  for (const char* arguments : {"--help", "BOXRAD.MDB", "-"}) {
    SCOPED_TRACE(arguments);
    EXPECT_EQ(run(kBoxradBuilt, "kit_boxrad", arguments), 2);
    EXPECT_EQ(read_text(dir_ / "PRINT.TXT"), "");
    EXPECT_EQ(read_text(dir_ / "ERRORS.TXT"),
              "kit_boxrad: takes no arguments; run it without any in the folder of the model's data files\n");
    std::vector<std::string> files;
    for (const auto& e : fs::directory_iterator(dir_)) files.push_back(e.path().filename());
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (std::vector<std::string>{"BOXRAD.MDB", "BOXRAD.acd", "ERRORS.TXT", "PRINT.TXT"}));
  }
}

// The document's Python reader prints the results file's temperatures; its
// numbers agree with the reference. (Python checks run in the release test
// run only.)
TEST_F(Walkthrough, TheReaderScriptPrintsTheTemperatures) {
  if (std::system("/usr/bin/python3 -c 'import h5py' > /dev/null 2>&1") != 0) {
    GTEST_SKIP() << "python3-h5py is not installed (scripts/setup.sh installs it)";
  }
  ASSERT_EQ(run(kBoxradBuilt, "kit_boxrad"), 0) << printed();
  const std::string command = "cd '" + dir_.string() + "' && /usr/bin/python3 '" +
                              (kBoxradWalkthrough / "read_results.py").string() + "' BOXRAD.TMD > READER.TXT 2>&1";
  ASSERT_EQ(boxrad_exit_status(std::system(command.c_str())), 0) << read_text(dir_ / "READER.TXT");
  // "time [s]" and the node labels, then one row per output time.
  std::istringstream lines(read_text(dir_ / "READER.TXT"));
  std::string line;
  std::getline(lines, line);
  EXPECT_NE(line.find("BASEPLATE"), std::string::npos) << line;
  EXPECT_NE(line.find("RADIATOR"), std::string::npos) << line;
  int rows = 0;
  while (std::getline(lines, line)) {
    std::istringstream cells(line);
    double t = 0;
    if (!(cells >> t)) continue;
    std::vector<double> values;
    for (double v = 0; cells >> v;) values.push_back(v);
    ASSERT_EQ(values.size(), 4u) << line;
    const std::int32_t numbers[] = {1, 2, 3, 99};
    for (std::size_t k = 0; k < 4; ++k) {
      EXPECT_NEAR(values[k], reference().at(numbers[k])[static_cast<std::size_t>(rows)], kAgreement) << line;
    }
    ++rows;
  }
  EXPECT_EQ(rows, 13);
}

// docs/model-kit.md shows the walkthrough's files as they are, so that what a
// reader copies is what the tests build.
TEST(WalkthroughDocument, ShowsTheFilesAsTheyAre) {
  const std::string document = read_text(kSourceDir / "docs" / "model-kit.md");
  for (const char* file : {"boxrad.json", "boxrad.acd.json", "boxrad_blocks.cpp", "CMakeLists.txt"}) {
    const std::string text = read_text(kBoxradWalkthrough / file);
    ASSERT_FALSE(text.empty()) << file;
    EXPECT_NE(document.find("`docs/model-kit/" + std::string(file) + "`:\n\n```"), std::string::npos) << file;
    EXPECT_NE(document.find(text), std::string::npos) << file << " differs from the document's copy";
  }
}

// ---------------------------------------------------------------- the outside project

std::string quoted(const std::string& s) { return "'" + s + "'"; }

// cmake's configuration of a project folder into a build folder; the output in `log`.
int configure(const fs::path& source, const fs::path& build, const std::string& options, const fs::path& log) {
  std::string command = quoted(TNA_CMAKE_COMMAND) + " -S " + quoted(source.string()) + " -B " + quoted(build.string()) +
                        " -G " + quoted(TNA_CMAKE_GENERATOR) + " -DCMAKE_CXX_COMPILER=" + quoted(TNA_CXX_COMPILER) +
                        " -DCMAKE_C_COMPILER=" + quoted(TNA_C_COMPILER) +
                        " -DCMAKE_BUILD_TYPE=" + quoted(TNA_BUILD_TYPE) + " -DTNA_DIR=" + quoted(kSourceDir.string()) +
                        (TNA_SANITIZE_BUILD ? " -DTNA_SANITIZE=ON" : "") + " " + options + " > " +
                        quoted(log.string()) + " 2>&1";
  return boxrad_exit_status(std::system(command.c_str()));
}

// cmake's output without its line breaks and indents (it breaks long messages).
std::string flattened(const std::string& log) {
  std::string flat;
  std::istringstream in(log);
  for (std::string l; std::getline(in, l);) {
    const std::size_t first = l.find_first_not_of(' ');
    if (first != std::string::npos) flat += (flat.empty() ? "" : " ") + l.substr(first);
  }
  return flat;
}

// The targets scripts/example.sh builds: the words after
// "bash scripts/build.sh release" on its build line.
std::vector<std::string> example_script_targets() {
  const std::string build = "bash scripts/build.sh release ";
  std::vector<std::string> targets;
  std::istringstream in(read_text(kSourceDir / "scripts" / "example.sh"));
  for (std::string line; std::getline(in, line);) {
    if (line.rfind(build, 0) != 0) continue;
    std::istringstream words(line.substr(build.size()));
    for (std::string word; words >> word;) targets.push_back(word);
  }
  return targets;
}

// A build folder as scripts/example.sh leaves it on a fresh clone, made at
// `folder` from this build: the files that building the script's targets
// makes (every file of the build tool's graph of those targets), each a link
// to its file here, and no other; and this build's list of what a project of
// models needs (tna-targets.cmake), its files named in `folder`.
void make_example_script_folder(const fs::path& folder) {
  const fs::path binary = TNA_BINARY_DIR;
  const std::vector<std::string> targets = example_script_targets();
  ASSERT_FALSE(targets.empty()) << "no line \"bash scripts/build.sh release ...\" in scripts/example.sh";
  std::string command = quoted(TNA_MAKE_PROGRAM) + " -C " + quoted(binary.string()) + " -t graph";
  for (const std::string& target : targets) command += " " + quoted(target);
  const fs::path graph = folder.string() + ".dot";
  ASSERT_EQ(boxrad_exit_status(std::system((command + " > " + quoted(graph.string()) + " 2>&1").c_str())), 0)
      << command << "\n"
      << read_text(graph);
  // Its nodes: files ("0x... [label="driver/libtna_driver.a"]", relative
  // inside the build) and the build's rules ("phony", "CUSTOM_COMMAND", ...).
  const std::string text = read_text(graph), label = "[label=\"";
  std::size_t files = 0;
  for (std::size_t at = text.find(label); at != std::string::npos; at = text.find(label, at + 1)) {
    const std::size_t begin = at + label.size(), end = text.find('"', begin);
    const fs::path path = text.substr(begin, end - begin);
    if (path.is_absolute() || !fs::is_regular_file(binary / path) || fs::exists(folder / path)) continue;
    fs::create_directories((folder / path).parent_path());
    fs::create_symlink(binary / path, folder / path);
    ++files;
  }
  ASSERT_GT(files, 0u) << read_text(graph);
  fs::copy_file(binary / "tna-targets.cmake", folder / "tna-targets.cmake");
  std::string exported = read_text(binary / "tna-exported-targets.cmake");
  const std::string from = binary.string() + "/", to = folder.string() + "/";
  for (std::size_t at = exported.find(from); at != std::string::npos; at = exported.find(from, at + to.size())) {
    exported.replace(at, from.size(), to);
  }
  std::ofstream(folder / "tna-exported-targets.cmake") << exported;
}

// The walkthrough's own project, which adds this repository with
// add_subdirectory() and calls tna_add_model() with relative paths and
// neither STEM nor ACD_FILE, configured and built against the libraries and
// writers of a build folder as scripts/example.sh leaves it, as
// docs/model-kit.md offers after the README's first command, then run.
TEST_F(Walkthrough, TheOutsideProjectBuildsAndRunsTheModel) {
  const fs::path build = dir_ / "build", prebuilt = dir_ / "release";
  ASSERT_NO_FATAL_FAILURE(make_example_script_folder(prebuilt));
  const auto start = std::chrono::steady_clock::now();
  ASSERT_EQ(
      configure(kBoxradWalkthrough, build, "-DTNA_PREBUILT_DIR=" + quoted(prebuilt.string()), dir_ / "CONFIGURE.TXT"),
      0)
      << read_text(dir_ / "CONFIGURE.TXT");
  const std::string make = quoted(TNA_CMAKE_COMMAND) + " --build " + quoted(build.string()) + " -j 2 > " +
                           quoted((dir_ / "BUILD.TXT").string()) + " 2>&1";
  ASSERT_EQ(boxrad_exit_status(std::system(make.c_str())), 0) << read_text(dir_ / "BUILD.TXT");
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("the outside project: configured and built in %.1f s\n", seconds);
  ASSERT_EQ(run(build / "boxrad", "boxrad"), 0) << printed();
  compare_with_reference(dir_ / "BOXRAD.TMD");
}

// A folder that is no build folder of this repository (here an empty one)
// stops the project's configuration, naming the folder and the commands
// that make one, instead of CMake's "include could not find requested file"
// on its tna-targets.cmake.
TEST_F(Walkthrough, APrebuiltFolderThatIsNoBuildFolderStopsTheConfigurationNamingTheCommands) {
  const fs::path prebuilt = dir_ / "empty";
  fs::create_directories(prebuilt);
  EXPECT_NE(configure(kBoxradWalkthrough, dir_ / "build", "-DTNA_PREBUILT_DIR=" + quoted(prebuilt.string()),
                      dir_ / "CONFIGURE.TXT"),
            0);
  const std::string log = read_text(dir_ / "CONFIGURE.TXT");
  const std::string p = prebuilt.string();
  EXPECT_NE(flattened(log).find("TNA_PREBUILT_DIR " + p + " is no build folder of this repository (it has no "
                                "tna-targets.cmake); make one with \"cmake -S " + std::string(TNA_SOURCE_DIR) +
                                " -B " + p + " -G Ninja -DCMAKE_BUILD_TYPE=Release\" and \"cmake --build " + p +
                                " --target tna_for_models\""),
            std::string::npos)
      << log;
  EXPECT_EQ(flattened(log).find("could not find requested file"), std::string::npos) << log;
}

// A build folder that lacks a library or a writer of those it lists for a
// project of models (a build of a few targets of its own, or one that
// stopped) stops the project's configuration, naming each missing file and
// the command that builds them, instead of its build stopping at the first
// with "missing and no known rule to make it".
TEST_F(Walkthrough, APrebuiltFolderThatLacksALibraryOrAWriterStopsTheConfigurationNamingThem) {
  const fs::path prebuilt = dir_ / "release";
  ASSERT_NO_FATAL_FAILURE(make_example_script_folder(prebuilt));
  const fs::path library = prebuilt / "tools" / "model_kit" / "libtna_model_kit.a";
  const fs::path writer = prebuilt / "tools" / "mdb_writer" / "mdb_writer";
  ASSERT_TRUE(fs::remove(library));
  ASSERT_TRUE(fs::remove(writer));
  EXPECT_NE(configure(kBoxradWalkthrough, dir_ / "build", "-DTNA_PREBUILT_DIR=" + quoted(prebuilt.string()),
                      dir_ / "CONFIGURE.TXT"),
            0);
  const std::string log = read_text(dir_ / "CONFIGURE.TXT");
  const std::string p = prebuilt.string();
  EXPECT_NE(flattened(log).find("TNA_PREBUILT_DIR " + p + " lacks what a project of models links or runs: " +
                                library.string() + ", " + writer.string() + "; build it with \"cmake --build " + p +
                                " --target tna_for_models\" (for build/release of the repository, \"bash "
                                "scripts/example.sh\" builds it too)"),
            std::string::npos)
      << log;
}

// A writer that refuses its description fails the build and leaves no data
// file behind, neither its own nor that of the description before: the
// executable beside it would otherwise run the earlier model and end with
// status 0.
TEST_F(Walkthrough, AWriterThatRefusesItsDescriptionLeavesNoDataFileBehind) {
  const fs::path project = dir_ / "project", build = dir_ / "build", out = build / "boxrad";
  fs::create_directories(project);
  for (const char* file : {"boxrad.json", "boxrad.acd.json", "boxrad_blocks.cpp"}) {
    fs::copy_file(kBoxradWalkthrough / file, project / file);
  }
  std::ofstream(project / "CMakeLists.txt")
      << "cmake_minimum_required(VERSION 3.25)\nproject(refused LANGUAGES C CXX)\n"
         "add_subdirectory(${TNA_DIR} tna EXCLUDE_FROM_ALL)\n"
         "tna_add_model(NAME boxrad DESCRIPTION boxrad.json ACD_DESCRIPTION boxrad.acd.json SOURCES "
         "boxrad_blocks.cpp)\n";
  ASSERT_EQ(configure(project, build, "-DTNA_PREBUILT_DIR=" + quoted(TNA_BINARY_DIR), dir_ / "CONFIGURE.TXT"), 0)
      << read_text(dir_ / "CONFIGURE.TXT");
  // The data files alone: the writers' step of the model's build.
  const auto write_data = [&] {
    const std::string make = quoted(TNA_CMAKE_COMMAND) + " --build " + quoted(build.string()) +
                             " --target boxrad_data > " + quoted((dir_ / "BUILD.TXT").string()) + " 2>&1";
    return boxrad_exit_status(std::system(make.c_str()));
  };
  ASSERT_EQ(write_data(), 0) << read_text(dir_ / "BUILD.TXT");
  ASSERT_TRUE(fs::exists(out / "BOXRAD.MDB"));
  ASSERT_TRUE(fs::exists(out / "BOXRAD.acd"));

  const std::string model = read_text(kBoxradWalkthrough / "boxrad.json");
  const std::string acd = read_text(kBoxradWalkthrough / "boxrad.acd.json");
  const auto replaced = [](std::string text, const std::string& from, const std::string& to) {
    const std::size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return at == std::string::npos ? text : text.replace(at, from.size(), to);
  };
  struct Case {
    const char* what;
    std::string model, acd;
    const char* message;  // the writer's, in the build's output
    std::vector<const char*> gone, kept;
  };
  const Case cases[] = {
      {"a second node 3 in the model description",
       replaced(model, R"({"number": 99,)", R"({"number": 3, "label": "AGAIN", "T": 0.0}, {"number": 99,)"),
       acd,
       "mdb_writer: submodel \"BOXRAD\" (1), thermal node 3 (position 4): node numbers must be unique",
       {"BOXRAD.MDB", "boxrad_sizes.hpp"},
       {"BOXRAD.acd"}},
      {"a case type the analysis-case writer does not know",
       model,
       replaced(acd, R"("caseType": 2)", R"("caseType": 7)"),
       "acd_writer: main model: caseType 7 is not one of 0 to 4",
       {"BOXRAD.acd"},
       {"BOXRAD.MDB"}},
  };
  // A description is written with a time stamp after every data file the
  // build has written: the file system's clock is coarser than the time
  // between a build and the next write, and a description no newer than
  // its data file would not be written again.
  const auto describe = [&](const std::string& model_text, const std::string& acd_text) {
    const auto later = fs::file_time_type::clock::now() + std::chrono::seconds(2);
    for (const auto& [name, text] : {std::pair{"boxrad.json", &model_text}, std::pair{"boxrad.acd.json", &acd_text}}) {
      std::ofstream(project / name) << *text;
      fs::last_write_time(project / name, later);
    }
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The files of the sound descriptions first, then the refused one.
    describe(model, acd);
    ASSERT_EQ(write_data(), 0) << read_text(dir_ / "BUILD.TXT");
    describe(c.model, c.acd);
    EXPECT_NE(write_data(), 0);
    const std::string log = read_text(dir_ / "BUILD.TXT");
    EXPECT_NE(log.find(c.message), std::string::npos) << log;
    for (const char* file : c.gone) EXPECT_FALSE(fs::exists(out / file)) << file;
    for (const char* file : c.kept) EXPECT_TRUE(fs::exists(out / file)) << file;
  }
}

// The same project configures without the test and benchmark packages when
// it builds this repository's libraries itself; and the kit refuses, at
// configure time, names that the run would not find.
TEST_F(Walkthrough, TheKitConfiguresForAnOutsideProjectAndRefusesWrongNames) {
  ASSERT_EQ(
      configure(kBoxradWalkthrough, dir_ / "full",
                "-DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON", dir_ / "FULL.TXT"),
      0)
      << read_text(dir_ / "FULL.TXT");
  // This project's compile options on the model's own source, which lies in
  // the calling project's folder (a Ninja build names them in its rules).
  const std::string rules = read_text(dir_ / "full" / "build.ninja");
  const std::size_t object = rules.find("boxrad_blocks.cpp.o: ");
  if (object != std::string::npos) {
    const std::size_t flags = rules.find("FLAGS = ", object);
    ASSERT_NE(flags, std::string::npos);
    const std::string line = rules.substr(flags, rules.find('\n', flags) - flags);
    EXPECT_NE(line.find("-ffp-contract=off"), std::string::npos) << line;
    EXPECT_NE(line.find("-fno-fast-math"), std::string::npos) << line;
    EXPECT_NE(line.find("-Wconversion"), std::string::npos) << line;
  }

  struct Case {
    const char* arguments;
    const char* message;
    const char* more = "";                  // further calls after BOXRAD's
    std::vector<const char*> written = {};  // targets whose data files are then written, each in its folder
  };
  // Two models whose names share their first 8 characters: the second call is refused.
  const char* const same_stem =
      "tna_add_model(NAME instrument_hot DESCRIPTION hot.json ACD_DESCRIPTION boxrad.acd.json SOURCES "
      "boxrad_blocks.cpp)\ntna_add_model(NAME instrument_cold DESCRIPTION cold.json ACD_DESCRIPTION "
      "boxrad.acd.json SOURCES boxrad_blocks.cpp)\n";
  // One model built into further targets, each with blocks of its own (a
  // solution per target, a long and a short run): each writes its files into
  // its own folder, so the kit takes them.
  const char* const more_targets =
      "tna_add_model(NAME boxrad_short DESCRIPTION boxrad.json ACD_DESCRIPTION boxrad.acd.json SOURCES "
      "short_blocks.cpp)\ntna_add_model(NAME boxrad_steady DESCRIPTION boxrad.json ACD_DESCRIPTION boxrad.acd.json "
      "SOURCES steady_blocks.cpp)\n";
  // ... but a model of another name that gives the same stem is refused,
  // also after the first model has two targets.
  const char* const same_stem_after_two =
      "tna_add_model(NAME instrument_hot DESCRIPTION hot.json ACD_DESCRIPTION boxrad.acd.json SOURCES "
      "boxrad_blocks.cpp)\ntna_add_model(NAME instrument_hot_short DESCRIPTION hot.json ACD_DESCRIPTION "
      "boxrad.acd.json SOURCES short_blocks.cpp)\ntna_add_model(NAME instrument_cold DESCRIPTION cold.json "
      "ACD_DESCRIPTION boxrad.acd.json SOURCES boxrad_blocks.cpp)\n";
  const Case cases[] = {
      {"", nullptr, more_targets, {"boxrad", "boxrad_short", "boxrad_steady"}},
      {"",
       "tna_add_model(instrument_cold): the model name \"INSTRUMENT_COLD\" gives the file stem INSTRUME, as does "
       "\"INSTRUMENT_HOT\" of tna_add_model(instrument_hot): both models would write INSTRUME.MDB",
       same_stem_after_two},
      {"STEM BOXRAD2", "STEM BOXRAD2 does not match the model name \"BOXRAD\": the run looks for BOXRAD.MDB"},
      {"ACD_FILE BOX.acd", "ACD_FILE BOX.acd does not match the model name \"BOXRAD\": the run looks for BOXRAD.acd"},
      {"STEM BOXRAD ACD_FILE BOXRAD.acd", nullptr},
      {"",
       "tna_add_model(instrument_cold): the model name \"INSTRUMENT_COLD\" gives the file stem INSTRUME, as does "
       "\"INSTRUMENT_HOT\" of tna_add_model(instrument_hot): both models would write INSTRUME.MDB, and run in one "
       "folder one would read the other's; give them names that differ within their first 8 characters",
       same_stem},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.arguments) + c.more);
    const fs::path project = dir_ / "project";
    fs::remove_all(project);
    fs::create_directories(project);
    for (const char* file : {"boxrad.json", "boxrad.acd.json", "boxrad_blocks.cpp"}) {
      fs::copy_file(kBoxradWalkthrough / file, project / file);
    }
    for (const char* file : {"short_blocks.cpp", "steady_blocks.cpp"}) {
      fs::copy_file(kBoxradWalkthrough / "boxrad_blocks.cpp", project / file);
    }
    for (const auto& [file, name] :
         {std::pair{"hot.json", "INSTRUMENT_HOT"}, std::pair{"cold.json", "INSTRUMENT_COLD"}}) {
      nlohmann::json d = nlohmann::json::parse(read_text(kBoxradWalkthrough / "boxrad.json"));
      d["model_name"] = name;
      std::ofstream(project / file) << d.dump();
    }
    std::ofstream(project / "CMakeLists.txt")
        << "cmake_minimum_required(VERSION 3.25)\nproject(named LANGUAGES C CXX)\n"
           "add_subdirectory(${TNA_DIR} tna EXCLUDE_FROM_ALL)\n"
           "tna_add_model(NAME boxrad DESCRIPTION boxrad.json ACD_DESCRIPTION boxrad.acd.json SOURCES "
           "boxrad_blocks.cpp "
        << c.arguments << ")\n"
        << c.more;
    const int status =
        configure(project, dir_ / "named", "-DTNA_PREBUILT_DIR=" + quoted(TNA_BINARY_DIR), dir_ / "NAMED.TXT");
    const std::string log = read_text(dir_ / "NAMED.TXT");
    if (c.message == nullptr) {
      EXPECT_EQ(status, 0) << log;
      for (const char* target : c.written) {
        const std::string make = quoted(TNA_CMAKE_COMMAND) + " --build " + quoted((dir_ / "named").string()) +
                                 " --target " + target + "_data > " + quoted((dir_ / "BUILD.TXT").string()) + " 2>&1";
        EXPECT_EQ(boxrad_exit_status(std::system(make.c_str())), 0) << read_text(dir_ / "BUILD.TXT");
        for (const char* file : {"BOXRAD.MDB", "BOXRAD.acd"}) {
          EXPECT_TRUE(fs::is_regular_file(dir_ / "named" / target / file)) << target << "/" << file;
        }
      }
    } else {
      EXPECT_NE(status, 0) << log;
      EXPECT_NE(flattened(log).find(c.message), std::string::npos) << log;
    }
    fs::remove_all(dir_ / "named");
  }
}

}  // namespace
}  // namespace tna::testing::TNA_TEST_FILE_ID
