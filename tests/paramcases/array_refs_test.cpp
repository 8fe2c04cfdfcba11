// Array references (PARAIN) and array changes (PARARR) on the model REFS of
// refs_fixture.hpp.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/paramcases/refs_fixture.hpp"

namespace tna::testing::TNA_TEST_FILE_ID {
namespace {

// Fixture for array references and changes: each test starts from the REFS model freshly loaded,
// so cases within one test share state but tests do not.
class ArrayRefs : public RefsFixture {
 protected:
  // The base set-up must run before the model is loaded, because load_refs_model works on what
  // RefsFixture::SetUp prepares.
  void SetUp() override {
    RefsFixture::SetUp();
    load_refs_model();
  }

  // Where a value of the model's own stands in a value store (the fixture's
  // values are unique within their store).
  template <typename T>
  static std::int64_t place_of(const Array<T>& store, T value) {
    // The stores are indexed from 1, so the loop runs from 1 to size inclusive and returns a
    // 1-based position.
    for (std::int64_t i = 1; i <= store.size(); ++i) {
      if (store(i) == value) return i;
    }
    // A missing value records a non-fatal failure and returns 0, so the caller's offset becomes -1
    // and later checks fail without stopping the test.
    ADD_FAILURE() << "no value " << value;
    return 0;
  }

  // The character array values in pool order, each up to its NUL.
  static std::vector<std::string> pool_values() {
    // The pool holds the values back to back, each ended by a NUL; text after the last NUL is not
    // returned. For example, "AB\0C\0" gives {"AB", "C"}.
    const std::string_view pool = gar_arrayvalueschar.vec().pool().view();
    std::vector<std::string> values;
    std::size_t from = 0;
    for (std::size_t nul = pool.find('\0'); nul != std::string_view::npos; nul = pool.find('\0', from)) {
      values.emplace_back(pool.substr(from, nul - from));
      from = nul + 1;
    }
    return values;
  }
};

TEST_F(ArrayRefs, EachStatementChangesExactlyTheElementsItNames) {
  // Each offset is the position just before an array's first element, so element k (counting from
  // 1 in storage order) is at offset + k. For example, if 1.0 stands at position 7, vec is 6 and
  // VEC(2) is at 8.
  const std::int64_t vec = place_of(gar_arrayvaluesreal, 1.0) - 1;  // offsets from the first value
  const std::int64_t mat = place_of(gar_arrayvaluesreal, 11.0) - 1;
  const std::int64_t cube = place_of(gar_arrayvaluesreal, 111.0) - 1;
  const std::int64_t plate_vec = place_of(gar_arrayvaluesreal, 5.0) - 1;
  const std::int64_t icount = place_of(gar_arrayvaluesint, 1) - 1;
  const std::int64_t imat = place_of(gar_arrayvaluesint, 11) - 1;
  const std::int64_t icube = place_of(gar_arrayvaluesint, 111) - 1;
  // Turns 0-based storage offsets within an array into store positions. For example, base 6 with
  // offsets {0, 1} gives {7, 8}.
  const auto reals = [](std::int64_t base, std::vector<std::int64_t> offsets) {
    for (std::int64_t& o : offsets) o += base + 1;
    return ArrayChanges{{"gar_arrayvaluesreal", offsets}};
  };
  const auto ints = [](std::int64_t base, std::vector<std::int64_t> offsets) {
    for (std::int64_t& o : offsets) o += base + 1;
    return ArrayChanges{{"gar_arrayvaluesint", offsets}};
  };
  // Each case gives the command, the statement, the expected status and the positions it must
  // change; every failing case expects no change. The cases run in order on one model, so the
  // final checks see all of them. The offsets show column-major storage: MAT(*,2) is 3 to 5 in a
  // 3-row matrix, and CUBE(2,*,2) is 1+0+4=5 and 1+2+4=7. A value list fills consecutive elements
  // from the one named: MAT(3,1)=1,2,3 writes offsets 2, 3 and 4.
  const std::vector<ChangeCase> cases = {
      {"CHANGE", "MAT(*,2)=0", 0, reals(mat, {3, 4, 5})},
      {"CHANGE", "MAT(3,1)=1,2,3", 0, reals(mat, {2, 3, 4})},
      {"CHANGE", "MAT(2,2)=8,9", 0, reals(mat, {4, 5})},
      {"CHANGE", "MAT(3,2)=1,2", 7, {}},
      {"CHANGE", "MAT(1)=5", 5, {}},
      {"CHANGE", "VEC(1,1)=5", 4, {}},
      {"CHANGE", "CUBE(1,1,1,1)=5", 4, {}},
      {"CHANGE", "CUBE(2,*,2)=7", 0, reals(cube, {5, 7})},
      {"CHANGE", "CUBE(*,*,*)=1*2", 0, reals(cube, {0, 1, 2, 3, 4, 5, 6, 7})},
      {"CHANGE", "VEC(0)=1", 2, {}},
      {"CHANGE", "VEC(5)=1", 2, {}},
      {"CHANGE", "VEC(X)=1", 3, {}},
      {"CHANGE", "VEC()=1", 5, {}},
      {"CHANGE", "VEC(1=2", 1, {}},
      {"CHANGE", "VEC(*)=1,2", 6, {}},
      {"SCALE", "VEC(2)*3", 0, reals(vec, {1})},
      {"SCALE", "VEC(1)*2,3", 4, {}},
      {"SCALE", "VEC(*)*2", 0, reals(vec, {0, 1, 2, 3})},
      {"CHANGE", "VEC(4)=1+", 1, {}},
      {"CHANGE", "PLATE:VEC(2)=4", 0, reals(plate_vec, {1})},
      {"CHANGE", "VEC(2)=4", 0, reals(vec, {1})},
      {"CHANGE", "NOSUCH(1)=1", 3, {}},
      {"CHANGE", "NOPE:VEC(1)=1", 1, {}},
      {"CHANGE", "EVENTS(1)=1", 7, {}},
      {"CHANGE", "IMAT(*,*)=7", 0, ints(imat, {0, 1, 2, 3})},
      {"SCALE", "ICOUNT(1)*2", 4, {}},
      {"CHANGE", "ICOUNT(3)=1,2", 5, {}},
      {"CHANGE", "ICOUNT(*)=1,2", 4, {}},
      {"CHANGE", "ICOUNT(2)=5,-6", 0, ints(icount, {1, 2})},
      {"CHANGE", "ICUBE(1,2,2)=2**3", 0, ints(icube, {6})},
      {"CHANGE", "ICOUNT(1)=1.5", 1, {}},
  };
  // Each case gets its own empty change map. The statement is streamed with each check, so a
  // failing case names itself and the loop goes on.
  for (const ChangeCase& c : cases) {
    ArrayChanges changed;
    EXPECT_EQ(apply(c.command, c.statement, changed), c.error) << c.statement;
    EXPECT_EQ(changed, c.changed) << c.statement;
  }
  // MAT(1,1) is named by no case. MAT(3,1) and MAT(1,2) keep 1 and 2 from MAT(3,1)=1,2,3.
  // MAT(2,2)=8,9 then overwrote the list's third value at offset 4.
  EXPECT_EQ(gar_arrayvaluesreal(mat + 1), 11.0);  // MAT(1,1)
  EXPECT_EQ(gar_arrayvaluesreal(mat + 3), 1.0);   // MAT(3,1)
  EXPECT_EQ(gar_arrayvaluesreal(mat + 4), 2.0);   // MAT(1,2)
  EXPECT_EQ(gar_arrayvaluesreal(mat + 5), 8.0);   // MAT(2,2)
  EXPECT_EQ(gar_arrayvaluesreal(mat + 6), 9.0);   // MAT(3,2)
  // VEC(2) holds the 4 written by the last VEC(2)=4 after the scalings. VEC(4) holds its loaded
  // value doubled by VEC(*)*2.
  EXPECT_EQ(gar_arrayvaluesreal(vec + 2), 4.0);
  EXPECT_EQ(gar_arrayvaluesreal(vec + 4), 8.0);
  EXPECT_EQ(gar_arrayvaluesreal(plate_vec + 2), 4.0);
  // ICOUNT(2)=5,-6 wrote ICOUNT(2) and ICOUNT(3). ICUBE(1,2,2) is offset 0+2+4=6, and 2**3 is
  // stored as 8.
  EXPECT_EQ(gar_arrayvaluesint(icount + 3), -6);
  EXPECT_EQ(gar_arrayvaluesint(icube + 7), 8);
}

// Each character element keeps its stored width: a longer value is cut and a shorter one is padded
// with blanks. For example, 'LONGERTEXT' becomes "LONGE", and 'WIDE' becomes "W" and "WI" in CCUBE
// elements of widths 1 and 2. A failing case leaves the pool as the previous case left it.
TEST_F(ArrayRefs, CharacterValuesKeepTheirStoredLengths) {
  struct Case {
    std::string statement;
    std::int32_t error;
    std::vector<std::string> values;  // NAMES, CMAT, CCUBE in pool order
  };
  const std::vector<Case> cases = {
      {"NAMES(1)='XY','Z','LONGERTEXT'", 0, {"XY   ", "Z ", "LONGE", "A1", "B1", "A2", "B2", "P", "QQ", "RRR", "SSSS"}},
      {"NAMES(3)='A','B'", 7, {"XY   ", "Z ", "LONGE", "A1", "B1", "A2", "B2", "P", "QQ", "RRR", "SSSS"}},
      {"NAMES(3)='A'", 0, {"XY   ", "Z ", "A    ", "A1", "B1", "A2", "B2", "P", "QQ", "RRR", "SSSS"}},
      {"NAMES(2)='A,B'", 0, {"XY   ", "A,", "A    ", "A1", "B1", "A2", "B2", "P", "QQ", "RRR", "SSSS"}},
      {"CMAT(*,2)='Q'", 0, {"XY   ", "A,", "A    ", "A1", "B1", "Q ", "Q ", "P", "QQ", "RRR", "SSSS"}},
      {"CMAT(2,2)='1','2'", 7, {"XY   ", "A,", "A    ", "A1", "B1", "Q ", "Q ", "P", "QQ", "RRR", "SSSS"}},
      {"CCUBE(1,2,2)='XYZ'", 0, {"XY   ", "A,", "A    ", "A1", "B1", "Q ", "Q ", "P", "QQ", "RRR", "XYZ "}},
      {"CCUBE(1,*,1)='WIDE'", 0, {"XY   ", "A,", "A    ", "A1", "B1", "Q ", "Q ", "W", "WI", "RRR", "XYZ "}},
      {"NAMES(*)='A','B'", 6, {"XY   ", "A,", "A    ", "A1", "B1", "Q ", "Q ", "W", "WI", "RRR", "XYZ "}},
      {"NAMES(1)=A", 1, {"XY   ", "A,", "A    ", "A1", "B1", "Q ", "Q ", "W", "WI", "RRR", "XYZ "}},
  };
  for (const Case& c : cases) {
    ArrayChanges changed;
    EXPECT_EQ(apply("CHANGE", c.statement, changed), c.error) << c.statement;
    // Only the pool of character array values changes.
    changed.erase("gar_arrayvalueschar");
    EXPECT_TRUE(changed.empty()) << c.statement;
    EXPECT_EQ(pool_values(), c.values) << c.statement;
  }
  ArrayChanges changed;
  // Scaling character values is refused with status 4 and leaves every store as it was.
  EXPECT_EQ(apply("SCALE", "NAMES(1)*'A'", changed), 4);
  EXPECT_TRUE(changed.empty());
}

TEST_F(ArrayRefs, FailuresSayWhatIsWrong) {
  // These build the expected message frames for the reference look-up (PARAIN) and the change
  // itself (PARARR). One statement may yield several frames: MAT(0,X) reports both the bound and
  // the non-integer index.
  const auto parain = [](std::string_view text, std::int32_t status) { return failure(text, status, "PARAIN"); };
  const auto pararr = [](std::string_view text, std::int32_t status) { return failure(text, status, "PARARR"); };
  const std::string runs_off = "Too many values specified - will run off end of array";
  const std::string range_list = "Cannot specify array reference range (m, *) with more than one value";
  const std::vector<std::tuple<std::string, std::string, std::vector<std::vector<std::string>>>> cases = {
      {"CHANGE", "VEC(1,1)=5", {parain("Too many indices for this array", 4)}},
      {"CHANGE", "CUBE(1,1,1,1)=5", {parain("Too many indices for this array", 4)}},
      {"CHANGE", "MAT(1)=5", {parain("Too few indices for this array", 5)}},
      {"CHANGE", "MAT(0,X)=5", {parain("Array reference out of bounds", 2), parain("Array index not an integer", 3)}},
      {"CHANGE", "VEC(1=5", {parain("Invalid array reference syntax@(1", 1)}},
      {"CHANGE", "EVENTS(1)=5", {parain("Only Real, Integer and Character arrays supported", 7)}},
      {"CHANGE", "NOPE:VEC(1)=5", {pararr("Unrecognised submodel name@NOPE:VEC(1)", 1)}},
      {"CHANGE",
       "PLATE:MAT(1,1)=5",
       {pararr("Unrecognised entity name@PLATE:MAT(1,1)@Not a conductor (GL, GR, GF, GV, M, GP) nor an array of the "
               "submodel: entity keywords, array and submodel names are upper case, as the model description "
               "writes them",
               3)}},
      {"SCALE", "VEC(1)*1,2", {pararr("Can only supply list of values with CHANGE", 4)}},
      {"SCALE", "ICOUNT(1)*2", {pararr("Cannot scale integer values", 4)}},
      {"SCALE", "NAMES(1)*'A'", {pararr("Cannot scale character values", 4)}},
      {"CHANGE", "VEC(*)=1,2", {pararr(range_list, 6)}},
      {"CHANGE", "ICOUNT(*)=1,2", {pararr(range_list, 4)}},
      {"CHANGE", "NAMES(*)='A','B'", {pararr(range_list, 6)}},
      {"CHANGE", "VEC(4)=1,2", {pararr(runs_off, 7)}},
      {"CHANGE", "ICOUNT(3)=1,2", {pararr(runs_off, 5)}},
      {"CHANGE", "CCUBE(1,2,2)='A','B'", {pararr(runs_off, 7)}},
  };
  // par_change is called directly so the frames can be compared. take_frames returns the frames
  // printed since the last call, so each case sees only its own frames.
  for (const auto& [command, statement, frames] : cases) {
    std::int32_t error = 0;
    par_change(command, statement, 1, error);
    EXPECT_NE(error, 0) << statement;
    EXPECT_EQ(take_frames(), frames) << statement;
  }
}

// An array whose information entry is lost is "Invalid array", named with
// the array reference's look-up that asked for it.
TEST_F(ArrayRefs, AnInvalidArrayNamesTheLookUpThatAskedForIt) {
  std::int64_t vec = 0;
  // The first VEC among the names is the one taken. A submodel's VEC, such as PLATE's, may have
  // the same name.
  for (std::int64_t r = 1; r <= gar_arraynames.size(); ++r) {
    if (vec == 0 && text_equal(gar_arraynames(r).view(), "VEC")) vec = r;  // the main model's
  }
  ASSERT_NE(vec, 0);
  // One word past the end of the information list, so the look-up must reject the entry.
  const auto lost = static_cast<std::int32_t>(gar_arrayinfolist.size()) + 1;
  gar_arrayinfopointers(vec) = lost;
  std::int32_t error = 0;
  // The lost entry ends the run with status 1 instead of returning a status in error.
  EXPECT_EQ(run_end_status([&] { par_change("CHANGE", "VEC(1)=5", 1, error); }), 1);
  const std::vector<std::string> invalid =
      frame_of(FrameKind::Seterx,
               "Invalid array@Looking up array VEC (reference " + std::to_string(vec) + ") for PARAIN@Its information "
                   "entry at word " + std::to_string(lost) + " does not lie within the array information list (" +
                   std::to_string(gar_arrayinfolist.size()) + " words)",
               4, 1, "APARS");
  EXPECT_EQ(take_frames(), std::vector<std::vector<std::string>>{invalid});
}

}  // namespace
}  // namespace tna::testing::TNA_TEST_FILE_ID
