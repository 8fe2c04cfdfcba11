// Support for the loader's tests: besides the in-process loading of
// tests/support/load_fixture.hpp, loading in a child process (the test
// executable re-run on the disabled test StoreChild.DISABLED_Run) and
// hand-written record files for the record readers.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include "frame/control_constants.hpp"
#include "frame/flags.hpp"
#include "frame/global_arrays.hpp"
#include "frame/messages.hpp"
#include "frame/run_end.hpp"
#include "runtime/units.hpp"
#include "store/load_seams.hpp"
#include "store/model_directory.hpp"
#include "store/model_load.hpp"
#include "store/run_setup.hpp"
#include "tests/frame/frame_fixture.hpp"
#include "tests/store/mdb_load_harness.hpp"
#include "tests/store/message_frames.hpp"
#include "tests/support/load_fixture.hpp"
#include "tools/acd_writer/acd_writer.hpp"
#include "tools/mdb_writer/description_json.hpp"
#include "tools/mdb_writer/mdb_writer.hpp"

namespace tna::testing {

// ---- hand-written record files ----

// One record's payload built from 32-bit integers, reals and texts.
class Payload {
 public:
  Payload& i(std::initializer_list<std::int32_t> values) {
    for (std::int32_t v : values) put(&v, 4);
    return *this;
  }
  Payload& r(std::initializer_list<double> values) {
    for (double v : values) put(&v, 8);
    return *this;
  }
  Payload& t(std::string_view text, std::size_t length) {
    const std::string s = text_padded(text, length);
    put(s.data(), s.size());
    return *this;
  }
  const std::vector<std::byte>& bytes() const { return bytes_; }

 private:
  void put(const void* p, std::size_t n) {
    const auto* b = static_cast<const std::byte*>(p);
    bytes_.insert(bytes_.end(), b, b + n);
  }
  std::vector<std::byte> bytes_;
};

// Writes the payloads as framed records to the file.
inline void write_records(const std::string& path, const std::vector<Payload>& records) {
  constexpr int kUnit = 77;
  ASSERT_EQ(io::unit_open(kUnit, path, io::Form::Unformatted, "UNKNOWN"), 0);
  for (const Payload& p : records) ASSERT_EQ(io::unit_write_record(kUnit, p.bytes()), 0);
  ASSERT_EQ(io::unit_close(kUnit), 0);
}

// Writes encoded records (mdb::encode, possibly edited) as the file.
inline void write_encoded(const std::string& path, const std::vector<mdb::Record>& records) {
  constexpr int kUnit = 77;
  ASSERT_EQ(io::unit_open(kUnit, path, io::Form::Unformatted, "UNKNOWN"), 0);
  for (const mdb::Record& r : records) ASSERT_EQ(io::unit_write_record(kUnit, r.payload), 0);
  ASSERT_EQ(io::unit_close(kUnit), 0);
}

// The data record of a list of a submodel among encoded records.
inline mdb::Record* list_data(std::vector<mdb::Record>& records, int submodel, int list, int subitem = 0) {
  for (mdb::Record& r : records) {
    if (r.info.kind == mdb::RecordKind::ItemData && r.info.submodel == submodel && r.info.list == list &&
        r.info.subitem == subitem) {
      return &r;
    }
  }
  return nullptr;
}

template <typename T>
void poke(mdb::Record& r, std::size_t index, T value) {
  std::memcpy(r.payload.data() + index * sizeof(T), &value, sizeof(T));
}

// ---- model descriptions ----

inline mdb::ThermalNode node(std::int32_t number, char status = 'D', double t = 20.0, double c = 10.0) {
  mdb::ThermalNode n;
  n.number = number;
  n.label = "NODE " + std::to_string(number);
  n.status = status;
  n.T = t;
  n.C = c;
  return n;
}

inline mdb::Conductor conductor(std::int32_t a, std::int32_t b, double value, char act = 'A') {
  mdb::Conductor c;
  c.n1 = a;
  c.n2 = b;
  c.value = value;
  c.act = act;
  return c;
}

// A small one-submodel model: nodes 1..n in a chain of linear conductors.
inline mdb::ModelDescription chain_model(const std::string& name, int n) {
  mdb::ModelDescription d;
  d.model_name = name;
  d.main.name = name;
  for (int k = 1; k <= n; ++k) d.main.nodes.push_back(node(k));
  for (int k = 1; k < n; ++k) d.main.linear.push_back(conductor(k, k + 1, 0.5 * k));
  d.control_constants["TABS"] = {true, 273.15};
  d.control_constants["LENGTH"] = {true, 60};
  return d;
}

// ---- child process ----

// Runs the test executable on StoreChild.DISABLED_Run in `directory` with the
// scenario; returns the exit status and puts what it printed into `output`.
inline int run_child(const std::filesystem::path& directory, const std::string& scenario, std::string& output) {
  char self[4096];
  const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return -1;
  self[n] = '\0';
  const std::string command = "cd '" + directory.string() + "' && TNA_STORE_CHILD='" + scenario + "' '" +
                              std::string(self) +
                              "' --gtest_filter=StoreChild.DISABLED_Run --gtest_also_run_disabled_tests"
                              " > child_out.txt 2> child_err.txt";
  const int rc = std::system(command.c_str());
  output = read_file(directory / "child_out.txt");
  if (rc == -1 || !WIFEXITED(rc)) return -1;
  return WEXITSTATUS(rc);
}

// Writes the entry program's values of the description as the child reads them.
inline void write_entry_table(const std::filesystem::path& directory, const mdb::ModelDescription& d) {
  std::ofstream out(directory / "entry.txt");
  out << mdb::flags_table(d, mdb::compute_entry_sizes(d));
}

}  // namespace tna::testing
