// The state file: a dump holds 85 records of the lengths of what they save, a
// restore brings every record back byte for byte, and a file that does not
// match is refused record by record without writing past any target.
#include "store/state_file.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "frame/control_constants.hpp"
#include "frame/files.hpp"
#include "runtime/iostat.hpp"
#include "tests/store/fluid_link_models.hpp"
#include "tests/store/load_support.hpp"

namespace tna::testing::TNA_TEST_FILE_ID {
namespace {

using Bytes = std::vector<std::byte>;

// Every record's present contents.
std::vector<Bytes> snapshot() {
  // Record k lands at index k-1, its parts joined in order; a record with no parts, or only empty
  // ones, gives an empty entry, which the tests read as a record with nothing to save.
  std::vector<Bytes> out;
  for (int k = 1; k <= kStateRecords; ++k) {
    Bytes b;
    for (const auto& part : state_record_parts(k)) b.insert(b.end(), part.begin(), part.end());
    out.push_back(std::move(b));
  }
  return out;
}

// Overwrites every byte of every record's targets with a pattern of its own.
void scribble() {
  for (int k = 1; k <= kStateRecords; ++k) {
    for (const auto& part : state_record_parts(k)) {
      // Each record gets its own byte, 0x40 + k (record 7 gets 0x47, record 85 gets 0x95), so a
      // record restored from the wrong place still differs from the saved bytes.
      if (!part.empty()) std::memset(part.data(), 0x40 + k, part.size());
    }
  }
}

// The records of a file as written.
std::vector<Bytes> records_of(const std::string& path) {
  std::vector<Bytes> out;
  // A unit number of its own, not kUnitState, which the tests close before calling this.
  constexpr int kStateUnit = 78;
  EXPECT_EQ(io::unit_open(kStateUnit, path, io::Form::Unformatted, "OLD"), 0);
  while (true) {
    // Each record is read into a fresh 1 MiB buffer (1 << 20 bytes) and then cut to the length the
    // read reports.
    Bytes b(1 << 20);
    std::int64_t length = 0;
    const int st = io::unit_read_record(kStateUnit, b, &length);
    // Any status but kOk ends the loop, and only kEnd counts as a clean end; after a failed read
    // the records read so far are still returned.
    if (st != io::kOk) {
      EXPECT_EQ(st, io::kEnd);
      break;
    }
    b.resize(static_cast<std::size_t>(length));
    out.push_back(std::move(b));
  }
  io::unit_close(kStateUnit);
  return out;
}

// Writes through the same record writer as the dump, so every record keeps the framing a restore
// expects; a failed ASSERT here returns only from this helper, not from the calling test.
void write_records_raw(const std::string& path, const std::vector<Bytes>& records) {
  constexpr int kStateUnit = 78;
  ASSERT_EQ(io::unit_open(kStateUnit, path, io::Form::Unformatted, "UNKNOWN"), 0);
  for (const Bytes& r : records) ASSERT_EQ(io::unit_write_record(kStateUnit, r), 0);
  ASSERT_EQ(io::unit_close(kStateUnit), 0);
}

// Record lengths in bytes as the sizes in FLAGS give them.
std::vector<std::int64_t> expected_lengths() {
  // Every count is widened to 64 bits, and the LL literals below do the same for the products, so
  // no product is computed in a narrower type. With ns = 3, record 3 is 18 * 4 * 4 = 288 bytes.
  const std::int64_t nt = FLAGS.NumThermalNodes, nf = FLAGS.NumFluidNodes, nm = FLAGS.NumMassFlowLinks;
  const std::int64_t ns = FLAGS.NumSubmodels;
  std::vector<std::int64_t> l = {49, 702, 18 * (ns + 1) * 4, ns, 24 * ns, 4 * nt};
  // Records 7 to 22: sixteen records of 8 * nt bytes each; k only names the record numbers.
  for (int k = 7; k <= 22; ++k) l.push_back(8 * nt);
  l.insert(l.end(), {nt, nt, 24 * nt});
  // Records 26 to 33: for each conductor kind, 8 bytes per conductor and then 1 byte per
  // conductor. View-factor conductors come last, so records 32 and 33, with record 34 below, are
  // empty when there are none.
  for (std::int64_t n : {FLAGS.NumLinearConds, FLAGS.NumRadiativeConds, FLAGS.NumFluidicConds, FLAGS.NumVFacConds}) {
    l.insert(l.end(), {8 * n, n});
  }
  l.push_back(8 * FLAGS.NumVFacConds);
  // Records 35 to 53. Record 50, the one the tests call LOCR, is 8 * ns * NumCCLocalReal bytes;
  // record 52 is 4 * LenPCSThermalOld.
  l.insert(l.end(),
           {18LL * FLAGS.NumAllUserConstants, 8LL * FLAGS.NumRealUserConstants, 4LL * FLAGS.NumIntegerUserConstants,
            4LL * FLAGS.NumCharUserConstants, 133LL * FLAGS.NumCharUserElements, 18LL * FLAGS.NumAllArrays,
            4LL * FLAGS.NumAllArrays, 4LL * FLAGS.LenArrayInfoList, 4LL * FLAGS.NumIntegerArrayElements,
            8LL * FLAGS.NumRealArrayElements, 133LL * FLAGS.NumCharArrayElements, 18LL * FLAGS.NumAllControlConstants,
            4LL * FLAGS.NumCCGlobalInt, 8LL * FLAGS.NumCCGlobalReal, 4 * ns * FLAGS.NumCCLocalInt,
            8 * ns * FLAGS.NumCCLocalReal, 4 * nt, 4LL * FLAGS.LenPCSThermalOld, 4 * nf});
  // Records 54 to 79 are sized by fluid nodes; records 80 to 83 are sized by mass-flow links;
  // record 85 is 4 * LenPCSFluid. The pushes add up to exactly 85 entries.
  for (int k = 54; k <= 64; ++k) l.push_back(8 * nf);
  l.push_back(24 * nf);
  for (int k = 66; k <= 68; ++k) l.push_back(8 * nf);
  l.insert(l.end(), {24 * nf, nf, 8 * nf, 8 * nf, 4 * nf, 4 * nf});
  for (int k = 75; k <= 79; ++k) l.push_back(8 * nf);
  l.insert(l.end(), {8 * nm, 8 * nm, 8 * nm, nm, 4 * nf, 4LL * FLAGS.LenPCSFluid});
  return l;
}

// TRIPLE with user constants and arrays of every kind, so that every record
// but the view-factor ones and LOCR has contents.
mdb::ModelDescription full_model() {
  mdb::ModelDescription d = three_submodel_model();
  d.main.real_constants = {{"GAIN", 1.5}};
  d.main.integer_constants = {{"COUNT", 7}};
  d.main.character_constants = {{"TITLE", "FULL STATE"}};
  d.main.arrays = {{"IA", mdb::ArrayType::Integer, {}, {4, 5}, {}, {}, 1, false},
                   {"RA", mdb::ArrayType::Real, {}, {}, {1.0, 2.0}, {}, 1, false},
                   {"CA", mdb::ArrayType::Character, {}, {}, {}, {"X", "Y"}, 1, false}};
  return d;
}

class StateFileTest : public LoadFixture {
 protected:
  std::string state_path() const { return (dir() / "STATE.COM").string(); }
  // The unit stays open after a dump so that RSTCOM can read it; a test closes it before
  // records_of reopens the file.
  void open_state() { ASSERT_EQ(io::unit_open(kUnitState, state_path(), io::Form::Unformatted, "UNKNOWN"), 0); }
  void dump() {
    open_state();
    // Preset to -1 so that a call which never sets the status fails the assert.
    std::int32_t status = -1;
    DMPCOM(kUnitState, status);
    ASSERT_EQ(status, 0);
  }
};

TEST_F(StateFileTest, RestoreBringsEveryRecordBackByteForByte) {
  ASSERT_EQ(load_model(full_model()), 0) << printed();
  dump();
  const std::vector<Bytes> saved = snapshot();
  // Every record has something to save.
  for (int k = 1; k <= kStateRecords; ++k) {
    if (k == 50 || (k >= 32 && k <= 34)) continue;  // LOCR; no view-factor conductors
    EXPECT_FALSE(saved[static_cast<std::size_t>(k - 1)].empty()) << "record " << k;
  }
  scribble();
  for (int k = 1; k <= kStateRecords; ++k) {
    if (!saved[static_cast<std::size_t>(k - 1)].empty()) {
      // Proves the scribble changed every non-empty record, so a passing restore cannot come from
      // memory that was never touched.
      EXPECT_NE(snapshot()[static_cast<std::size_t>(k - 1)], saved[static_cast<std::size_t>(k - 1)]) << "record " << k;
    }
  }
  std::int32_t status = -1;
  // The test does not rewind the unit between the dump and either restore, yet both restores
  // succeed.
  RSTCOM(kUnitState, status);
  EXPECT_EQ(status, 0);
  const std::vector<Bytes> restored = snapshot();
  for (int k = 1; k <= kStateRecords; ++k) {
    EXPECT_EQ(restored[static_cast<std::size_t>(k - 1)], saved[static_cast<std::size_t>(k - 1)]) << "record " << k;
  }
  // A second restore from the same file gives the same.
  scribble();
  RSTCOM(kUnitState, status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(snapshot(), saved);
  io::unit_close(kUnitState);
  // The file holds the 85 records with the lengths of what they save.
  const std::vector<Bytes> file = records_of(state_path());
  // Asserted before the records are indexed by k - 1 below.
  ASSERT_EQ(file.size(), 85u);
  const std::vector<std::int64_t> lengths = expected_lengths();
  ASSERT_EQ(lengths.size(), 85u);
  for (int k = 1; k <= kStateRecords; ++k) {
    EXPECT_EQ(static_cast<std::int64_t>(file[static_cast<std::size_t>(k - 1)].size()),
              lengths[static_cast<std::size_t>(k - 1)])
        << "record " << k;
  }
  // Record 1 holds the model name first, then the date and the time.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(file[0].data()), 24), text_padded("TRIPLE", 24));
}

TEST_F(StateFileTest, ExampleModelGivesEightyFiveRecordsWithItsFluidStoreOfTwentyTwoWords) {
  const std::filesystem::path example = TNA_BINARY_DIR "/model/VORN_SAT.MDB";
  ASSERT_TRUE(std::filesystem::exists(example));
  const mdb::ModelDescription desc = mdb::load_description(TNA_SOURCE_DIR "/model/vorn_sat/vorn_sat.json");
  std::filesystem::copy_file(example, dir() / "VORN_SAT.MDB");
  prepare(desc);
  ASSERT_EQ(load(), 0) << printed();
  dump();
  io::unit_close(kUnitState);
  const std::vector<Bytes> file = records_of(state_path());
  ASSERT_EQ(file.size(), 85u);
  // 22 words of 4 bytes, which by expected_lengths means LenPCSFluid is 22 for this model.
  EXPECT_EQ(file[84].size(), 22u * 4);  // record 85: the fluid store
  EXPECT_EQ(file[49].size(), 0u);       // record 50: LOCR
  // Records 53 to 84 hold only fluid-node and link counts, so this model has none of either, while
  // record 85 still holds 88 bytes.
  for (int k = 53; k <= 84; ++k) EXPECT_EQ(file[static_cast<std::size_t>(k - 1)].size(), 0u) << "record " << k;
  // 4 * 7030 = 28120 bytes, so LenPCSThermalOld is 7030.
  EXPECT_EQ(file[51].size(), 4u * 7030);  // record 52: the chained store with its node-copy list
  const std::vector<std::int64_t> lengths = expected_lengths();
  for (int k = 1; k <= kStateRecords; ++k) {
    EXPECT_EQ(static_cast<std::int64_t>(file[static_cast<std::size_t>(k - 1)].size()),
              lengths[static_cast<std::size_t>(k - 1)])
        << "record " << k;
  }
}

TEST_F(StateFileTest, FilesThatDoNotMatchAreRefusedRecordByRecord) {
  ASSERT_EQ(load_model(full_model()), 0) << printed();
  dump();
  io::unit_close(kUnitState);
  // Memory as loaded and dumped; restored records are compared against these.
  const std::vector<Bytes> saved = snapshot();
  const std::vector<Bytes> good = records_of(state_path());
  ASSERT_EQ(good.size(), 85u);

  struct Case {
    const char* name;
    std::function<void(const std::string& path)> make;
    std::vector<int> kept;  // records whose targets keep the scribble (1-based)
    int kept_from = 0;      // and every record from this one on (0: none)
  };
  auto edit_record = [&](int k, std::ptrdiff_t delta) {
    // Copies good, appends delta bytes of 1 to record k or drops -delta bytes from its end, then
    // rewrites the whole file; good is captured by reference and outlives every case.
    return [&good, k, delta](const std::string& path) {
      std::vector<Bytes> r = good;
      Bytes& b = r[static_cast<std::size_t>(k - 1)];
      if (delta > 0) b.insert(b.end(), static_cast<std::size_t>(delta), std::byte{1});
      if (delta < 0) b.resize(b.size() - static_cast<std::size_t>(-delta));
      write_records_raw(path, r);
    };
  };
  // A length mismatch keeps only its own record, and the restore goes on past it. A bad record 1
  // or 2 also keeps every record from 3 on, while the other of the two is still restored.
  const Case cases[] = {
      {"temperatures one real too long", edit_record(7, 8), {7}},
      {"temperatures one real too short", edit_record(7, -8), {7}},
      {"an empty record with contents", edit_record(50, 8), {50}},
      {"the fluid store a word short", edit_record(85, -4), {85}},
      {"control constants too long", edit_record(2, 1), {2}, 3},
      {"job record too short", edit_record(1, -1), {1}, 3},
      {"ends after record 40",
       [&good](const std::string& path) {
         // Only the first 40 records are written, so records from 41 on are kept.
         write_records_raw(path, std::vector<Bytes>(good.begin(), good.begin() + 40));
       },
       {},
       41},
      {"cut inside record 60",
       [&good](const std::string& path) {
         write_records_raw(path, good);
         std::int64_t offset = 0;
         // Each record takes its length plus 8 bytes: a 4-byte leading mark and a 4-byte trailing
         // mark, as the seek below also assumes. Records 1 to 59 sum to the start of record 60,
         // and the file is cut after its 4-byte mark and 3 payload bytes.
         for (int k = 0; k < 59; ++k) offset += static_cast<std::int64_t>(good[static_cast<std::size_t>(k)].size()) + 8;
         std::filesystem::resize_file(path, static_cast<std::uintmax_t>(offset + 4 + 3));
       },
       {},
       60},
      {"a bad trailer in record 30",
       [&good](const std::string& path) {
         write_records_raw(path, good);
         std::int64_t offset = 0;
         for (int k = 0; k < 29; ++k) offset += static_cast<std::int64_t>(good[static_cast<std::size_t>(k)].size()) + 8;
         // in | out keeps the existing contents; out alone would truncate the file.
         std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
         // Skips record 30's leading mark and its payload to land on its trailing mark, which then
         // no longer matches.
         f.seekp(offset + 4 + static_cast<std::int64_t>(good[29].size()));
         const char wrong[4] = {0x7f, 0, 0, 0};
         f.write(wrong, 4);
       },
       {30}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from its own file and from a scribbled memory, so a kept record is one the
    // restore never wrote.
    std::filesystem::remove(state_path());
    c.make(state_path());
    open_state();
    scribble();
    const std::vector<Bytes> scribbled = snapshot();
    // Preset to 0 so that a restore which never sets the status fails EXPECT_NE.
    std::int32_t status = 0;
    RSTCOM(kUnitState, status);
    // Closed before the next case removes and rewrites the file.
    io::unit_close(kUnitState);
    EXPECT_NE(status, 0);
    const std::vector<Bytes> now = snapshot();
    for (int k = 1; k <= kStateRecords; ++k) {
      const bool kept =
          std::find(c.kept.begin(), c.kept.end(), k) != c.kept.end() || (c.kept_from > 0 && k >= c.kept_from);
      const auto i = static_cast<std::size_t>(k - 1);
      // Kept records must still hold the scribble byte for byte; all others must equal the good
      // dump.
      EXPECT_EQ(now[i], kept ? scribbled[i] : saved[i]) << "record " << k << (kept ? " kept" : " restored");
    }
  }
}

TEST_F(StateFileTest, RestoreFromAUnitThatIsNotOpenFails) {
  ASSERT_EQ(load_model(chain_model("CLOSED", 3)), 0) << printed();
  // No dump has opened kUnitState in this test.
  const std::vector<Bytes> saved = snapshot();
  std::int32_t status = 0;
  RSTCOM(kUnitState, status);
  EXPECT_NE(status, 0);
  EXPECT_EQ(snapshot(), saved);
  DMPCOM(kUnitState, status);
  EXPECT_NE(status, 0);
}

TEST_F(StateFileTest, SetUpWithParameterCasesWritesTheStateThatTheRunLoopRestores) {
  const mdb::ModelDescription d = three_submodel_model();
  const mdb::EntrySizes entry = mdb::compute_entry_sizes(d);
  // FLAGS is 1-based: flag word k comes from entry k - 1 of the computed sizes.
  for (int k = 1; k <= kFlagsWords; ++k) FLAGS(k) = entry.flags[static_cast<std::size_t>(k - 1)];
  SVMNAM(d.model_name);
  write(d);
  write_empty_acd(dir(), d.model_name);
  // A parameter file with one "$OPTIONS" line, so that the run loop is told one is present.
  std::ofstream(dir() / "TRIPLE.PAR") << "$OPTIONS\n";
  bool ran = false;
  // The hook stands in for the run loop. Restoring after these changes must bring back the loaded
  // values and PARNAM "ORIGINAL", so MAINA must have written the state, on kUnitState, before the
  // run loop runs.
  run_setup_hooks().run_loop = [&](std::int32_t par_present, std::string_view, std::int32_t& status) {
    ran = true;
    EXPECT_EQ(par_present, 1);
    const std::vector<Bytes> loaded = snapshot();
    // A case changes the model, then the next "!INITIAL" case restores it.
    gar_thermalnodetemps(1) = 99.0;
    gar_fluidnodepressures(2) = 1.0;
    gar_pcsfluid(1) = 12345;
    text_assign(cc_text(GLOC.PARNAM), "CASE 1");
    RSTCOM(kUnitState, status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(snapshot(), loaded);
    EXPECT_EQ(std::string(text_trimmed(cc_text(GLOC.PARNAM))), "ORIGINAL");
  };
  MAINA(gfl_getmodelname());
  EXPECT_TRUE(ran) << printed();
  EXPECT_TRUE(frames(printed()).empty()) << printed();
  // Closed before the state file, named after the model as TRIPLE.COM, is read back.
  io::unit_close(kUnitState);
  EXPECT_EQ(records_of((dir() / "TRIPLE.COM").string()).size(), 85u);
}

}  // namespace
}  // namespace tna::testing::TNA_TEST_FILE_ID
