// The analysis-case arrays loader on files made by the analysis-case writer:
// sizing over every model group, the walk over the model's submodels, table
// descriptors, value positions in the array information entries, a whole
// model load, and the refusal of missing, broken and hostile files.
#include "store/acd_arrays.hpp"

#include <gtest/gtest.h>
#include <hdf5.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "store/load_seams.hpp"
#include "tests/store/load_support.hpp"
#include "tests/store/node_list_model.hpp"
#include "tests/support/run_end_guard.hpp"
#include "tests/tools/acd_writer/acd_test_support.hpp"

namespace tna::testing::TNA_TEST_FILE_ID {
namespace {

using acd::ArrayKind;
using acd::Fault;

// The descriptor of a table of 3 x 4 points, word for word.
const std::vector<std::int32_t> kTable34 = {2, 1, 2, 2, 3, 13, 4, 16, 1, 4, 16, 5, 4, 16, 9};
// 2 x 2 x 3 points: header, two sub-tables of two triples, top header, pointers.
const std::vector<std::int32_t> kTable223 = {3, 1,  2, 3,  18, 2, 15, 3,  17, 1,  3, 17, 4,
                                             2, 15, 3, 17, 7,  3, 17, 10, 2,  13, 2, 10};

acd::UserArray real_array(const std::string& name, std::vector<double> values) {
  acd::UserArray a;
  a.name = name;
  a.values = std::move(values);
  return a;
}

// Root: REAL5 (5 values) and TAB34 (19 values, 15 words). Submodels: EXTRA
// (3 values; the models below do not have it), SUB1 (TAB223: 19 values, 25
// words; PAIRS: 6 values) with its child INNER (2 values), and SUB2 (none).
acd::Description sample_file(const std::string& model_name) {
  acd::Description d;
  d.modelName = model_name;
  d.root.arrays = real_and_table_arrays();
  acd::Model sub1;
  sub1.name = "SUB1";
  sub1.arrays = three_variable_arrays();
  acd::Model inner;
  inner.name = "INNER";
  inner.arrays = std::vector<acd::UserArray>{real_array("IN", {7, 8})};
  sub1.submodels.push_back(inner);
  acd::Model sub2;
  sub2.name = "SUB2";
  acd::Model extra;
  extra.name = "EXTRA";
  extra.arrays = std::vector<acd::UserArray>{real_array("X", {-1, -2, -3})};
  d.root.submodels = {sub1, sub2, extra};
  return d;
}

Fault fault(Fault::Kind kind, const std::string& ref) {
  Fault f;
  f.kind = kind;
  f.target = acd::parse_object_ref(ref);
  return f;
}
Fault set(const std::string& ref, acd::Value v) {
  Fault f = fault(Fault::Kind::Set, ref);
  f.value = std::move(v);
  return f;
}

class AcdArrays : public ListFixture {
 protected:
  void write(const acd::Description& d) { acd::write_acd(d, dir() / acd::default_file_name(d)); }
  std::pair<std::int32_t, std::int32_t> sizes(const std::string& model_name) {
    std::int32_t words = -1, values = -1;
    acda_open(model_name);
    acda_getnumberofarrayvalues(words, values);
    acda_close();
    return {words, values};
  }
  struct Arrays {
    std::int32_t n = -1, n_real = -1, n_words = -1;
    std::vector<double> reals;
    std::vector<std::int32_t> words;
  };
  Arrays arrays() {
    Arrays a;
    acda_getarraydata(a.n, a.n_real, a.n_words, a.reals, a.words);
    return a;
  }
  // Exactly one ERRNEW frame since the last look, with this text.
  void expect_file_error(std::string_view text, int kind, int number, std::string_view routine) {
    const auto frames = new_frames();
    ASSERT_EQ(frames.size(), 1u) << text;
    EXPECT_EQ(frames[0], frame_of(FrameKind::Errnew, text, kind, number, routine));
  }
  static std::string refusal(const std::string& detail) {
    return "Inconsistent array data in ACD file@Initialising ACD Arrays Load@ACD file name: MODEL.acd@" + detail;
  }
  // The loading pass's arrays of the submodel that the walk reached end the
  // run with the fatal message naming the submodel's group.
  void expect_refused(const std::string& submodel, const std::string& detail) {
    RunEndThrows guard;
    EXPECT_EQ(run_end_status([this] { (void)arrays(); }), 1) << detail;
    const auto frames = new_frames();
    ASSERT_EQ(frames.size(), 1u) << detail;
    EXPECT_EQ(frames[0], frame_of(FrameKind::Seterx,
                                  "Inconsistent array data in ACD file@Loading the ACD arrays of submodel " + submodel +
                                      "@ACD file name: MODEL.acd@" + detail,
                                  4, 3, "(acda)getarraydata"));
  }
};

TEST_F(AcdArrays, TableDescriptors) {
  EXPECT_EQ(acda_table_descriptor(2, 3, 4, 0), kTable34);
  EXPECT_EQ(acda_table_descriptor(3, 2, 2, 3), kTable223);
  // Lengths 3 d1 + 6 and 3 d1 (d2 + 1) + 7.
  EXPECT_EQ(acda_table_descriptor(2, 7, 1, 0).size(), 27u);
  EXPECT_EQ(acda_table_descriptor(3, 4, 5, 6).size(), 79u);
  EXPECT_TRUE(acda_table_descriptor(1, 3, 0, 0).empty());
  EXPECT_TRUE(acda_table_descriptor(2, 0, 4, 0).empty());
  EXPECT_EQ(acda_file_name("VORN_SAT        "), "VORN_SAT.acd");
  EXPECT_EQ(acda_file_name(std::string(600, 'A')).size(), kAcdFileNameLength);
}

TEST_F(AcdArrays, SizingCountsEveryModelGroupOfTheFile) {
  write(sample_file("MODEL"));
  // 5 + 19 + 19 + 6 + 2 + 3 values, 15 + 25 words, EXTRA included.
  EXPECT_EQ(sizes("MODEL   "), std::make_pair(40, 54));
  // A root without arrays, a child with them.
  acd::Description d = sample_file("MODEL");
  d.root.arrays.reset();
  write(d);
  EXPECT_EQ(sizes("MODEL"), std::make_pair(25, 30));
  // ... and the loading pass finds them under the child of that name.
  acda_open("MODEL");
  acda_movenextsubmodel("MODEL", 0);
  EXPECT_EQ(arrays().n, 0);
  acda_movenextsubmodel("SUB1", 1);
  const Arrays a = arrays();
  EXPECT_EQ(a.n, 2);
  EXPECT_EQ(a.words, kTable223);
  acda_close();
  expect_no_message();
}

TEST_F(AcdArrays, WalkFollowsTheModelsSubmodels) {
  write(sample_file("MODEL"));
  acda_open("MODEL");
  struct Step {
    std::string name;
    std::int32_t level, arrays, reals;
    double first;  // first real value
  };
  const std::vector<Step> steps = {
      {"MODEL", 0, 2, 24, 1.0},
      {"SUB1", 1, 2, 25, 0.0},
      {"INNER", 2, 1, 2, 7.0},
      {"SUB2", 1, 0, 0, 0.0},
      {"GHOST", 1, 0, 0, 0.0},
      {"INNER", 2, 0, 0, 0.0},                 // under GHOST: absent, although SUB1 has an INNER
      {"SUB1/Submodels/INNER", 1, 0, 0, 0.0},  // a name is never a path
      {".", 1, 0, 0, 0.0},
      {"EXTRA", 1, 1, 3, -1.0},
      {"SUB1     ", 1, 2, 25, 0.0},  // trailing blanks of the name do not count
  };
  for (const Step& s : steps) {
    acda_movenextsubmodel(s.name, s.level);
    const Arrays a = arrays();
    EXPECT_EQ(a.n, s.arrays) << s.name;
    EXPECT_EQ(a.n_real, s.reals) << s.name;
    ASSERT_EQ(a.reals.size(), static_cast<std::size_t>(s.reals));
    if (s.reals > 0) {
      EXPECT_EQ(a.reals[0], s.first) << s.name;
    }
    EXPECT_EQ(static_cast<std::int32_t>(a.words.size()), a.n_words);
    acda_updatearraypointers(a.n, 0, 0, 0, 0, 0);
  }
  // Back to the main model.
  acda_movenextsubmodel("MODEL", 0);
  const Arrays a = arrays();
  EXPECT_EQ(a.words, kTable34);
  acda_close();
  expect_no_message();
}

TEST_F(AcdArrays, PositionsGoIntoTheMatchingInformationEntries) {
  write(sample_file("MODEL"));
  // A model whose main model has ONLY (not in the file), REAL5 and TAB34;
  // entries of REAL5 at pointer 1 (5 words), TAB34 at 6, ONLY at 12.
  FLAGS.NumAllArrays = 3;
  FLAGS.LenArrayInfoList = 20;
  gar_allocate(gar_counts_from_flags());
  text_assign(gar_arraynames(1), "ONLY");
  text_assign(gar_arraynames(2), "REAL5");
  text_assign(gar_arraynames(3), "TAB34");
  gar_arrayinfopointers(1) = 12;
  gar_arrayinfopointers(2) = 1;
  gar_arrayinfopointers(3) = 6;
  const std::vector<std::int32_t> entries = {2, 0, 0, 1, 5, 4, 0, 0, 0, 0, 2, 2, 1, 1, 1, 1, 0, 0, 0, 0};
  std::copy(entries.begin(), entries.end(), gar_arrayinfolist.data());

  acda_open("MODEL");
  acda_movenextsubmodel("MODEL", 0);
  Arrays a = arrays();
  // 3 integer and 10 real values of the submodel were read before.
  acda_updatearraypointers(a.n, 3, 10, 0, 0, 3);
  EXPECT_EQ(std::vector<std::int32_t>(gar_arrayinfolist.data(), gar_arrayinfolist.data() + 16),
            (std::vector<std::int32_t>{2, 5, 11, 1, 5, 4, 15, 4, 19, 16, 2, 2, 1, 1, 1, 1}));
  EXPECT_EQ(std::vector<double>(a.reals.begin() + 5, a.reals.begin() + 8), (std::vector<double>{100, 101, 102}));

  // REAL5 unknown to the model: TAB34 keeps the positions it would have had.
  std::copy(entries.begin(), entries.end(), gar_arrayinfolist.data());
  text_assign(gar_arraynames(2), "REAL6");
  a = arrays();
  acda_updatearraypointers(a.n, 0, 0, 0, 0, 3);
  EXPECT_EQ(gar_arrayinfolist(2), 0);
  EXPECT_EQ(gar_arrayinfolist(10), 6);
  EXPECT_EQ(gar_arrayinfolist(8), 1);
  expect_no_message();

  // Names outside names_before + 1 .. names_end are not looked at.
  std::copy(entries.begin(), entries.end(), gar_arrayinfolist.data());
  text_assign(gar_arraynames(2), "REAL5");
  a = arrays();
  acda_updatearraypointers(a.n, 0, 0, 0, 2, 3);
  EXPECT_EQ(gar_arrayinfolist(2), 0);
  EXPECT_EQ(gar_arrayinfolist(7), 15);

  // An entry of another type, or outside the list, is reported and left alone.
  std::copy(entries.begin(), entries.end(), gar_arrayinfolist.data());
  gar_arrayinfolist(6) = 2;
  gar_arrayinfopointers(2) = 19;
  a = arrays();
  acda_updatearraypointers(a.n, 0, 0, 0, 0, 3);
  const auto frames = new_frames();
  ASSERT_EQ(frames.size(), 2u);
  const std::string head =
      "ACD array does not fit the model's array@Entering the positions of the ACD arrays@ACD file name: MODEL.acd@";
  EXPECT_EQ(frames[0], frame_of(FrameKind::Errnew,
                                head + "Array REAL5 of /: its information entry at word 19 lies outside the array "
                                       "information list",
                                3, 4, "(acda)updatearraypointers"));
  EXPECT_EQ(frames[1], frame_of(FrameKind::Errnew,
                                head + "Array TAB34 of /: the model's array has type 2, the ACD "
                                       "array type 4",
                                3, 4, "(acda)updatearraypointers"));
  EXPECT_EQ(std::vector<std::int32_t>(gar_arrayinfolist.data(), gar_arrayinfolist.data() + 20),
            (std::vector<std::int32_t>{2, 0, 0, 1, 5, 2, 0, 0, 0, 0, 2, 2, 1, 1, 1, 1, 0, 0, 0, 0}));
  acda_close();
}

TEST_F(AcdArrays, MissingFileIsReportedOnceAndGivesNoArrays) {
  EXPECT_EQ(sizes("NOFILE"), std::make_pair(0, 0));
  expect_file_error(
      "Cannot open ACD file@Initialising ACD Arrays Load@ACD file name: NOFILE.acd@no such file or directory", 1, 2,
      "(acda)OpenFile");
  // The loading pass opens the same name again: no second report.
  acda_open("NOFILE");
  acda_movenextsubmodel("NOFILE", 0);
  EXPECT_EQ(arrays().n, 0);
  acda_movenextsubmodel("SUB1", 1);
  EXPECT_EQ(arrays().n, 0);
  acda_close();
  expect_no_message();
  // Not an HDF5 file at all.
  { std::ofstream(dir() / "JUNK.acd") << "not an HDF5 file"; }
  EXPECT_EQ(sizes("JUNK"), std::make_pair(0, 0));
  expect_file_error(
      "Cannot open ACD file@Initialising ACD Arrays Load@ACD file name: JUNK.acd@file signature not found", 1, 2,
      "(acda)OpenFile");
}

// A broken group counts for nothing when the arrays are sized; when the model
// has that submodel, the loading pass ends the run naming the group.
TEST_F(AcdArrays, ABrokenGroupOfTheModelEndsTheLoadingPassNamingIt) {
  const std::string group = "/ModelData/Arrays";
  const std::string info = group + "/ArrayInformation";
  const std::string data = group + "/ArrayData";
  const std::string sub_arrays = "/Submodels/SUB1/ModelData/Arrays";
  struct Case {
    std::vector<Fault> faults;
    std::string detail;
    bool long_names = false;
  };
  const std::vector<Case> cases = {
      {{fault(Fault::Kind::Omit, "ModelData/Arrays@numberOfArrayValues")},
       group + ": attribute numberOfArrayValues is missing"},
      {{fault(Fault::Kind::Omit, "ModelData/Arrays@numberOfArrays")}, group + ": attribute numberOfArrays is missing"},
      {{[] {
         Fault f = fault(Fault::Kind::Retype, "ModelData/Arrays@numberOfArrayIndexValues");
         f.type = acd::ElementType::Real;
         return f;
       }()},
       group + ": attribute numberOfArrayIndexValues is not an integer"},
      {{set("SUB1|ModelData/Arrays@numberOfArrayValues", std::int64_t{-3})},
       sub_arrays + ": attribute numberOfArrayValues is -3"},
      {{set("ModelData/Arrays@numberOfArrays", std::int64_t{3})}, info + ": holds 2 records, numberOfArrays is 3"},
      {{set("ModelData/Arrays@numberOfArrayValues", std::int64_t{100})},
       group + ": the array sizes add up to 24, numberOfArrayValues is 100"},
      {{set("ModelData/Arrays@numberOfArrayIndexValues", std::int64_t{14})},
       group + ": the tables need 15 descriptor words, numberOfArrayIndexValues is 14"},
      {{set("ModelData/Arrays@numberOfArrays", std::int64_t{0})},
       group + ": numberOfArrays is 0, but numberOfArrayValues is 24 and numberOfArrayIndexValues 15"},
      {{fault(Fault::Kind::Omit, "ModelData/Arrays/ArrayData")}, data + ": is missing"},
      {{fault(Fault::Kind::Omit, "ModelData/Arrays/ArrayInformation")}, info + ": is missing"},
      {{[] {
         Fault f = fault(Fault::Kind::Reshape, "ModelData/Arrays/ArrayData");
         f.dims = {10};
         return f;
       }()},
       data + ": holds 10 values, numberOfArrayValues is 24"},
      {{[] {
         Fault f = fault(Fault::Kind::Reshape, "ModelData/Arrays/ArrayData");
         f.dims = {4, 6};
         return f;
       }()},
       data + ": is not one-dimensional"},
      {{[] {
         Fault f = fault(Fault::Kind::Retype, "ModelData/Arrays/ArrayData");
         f.type = acd::ElementType::Integer;
         return f;
       }()},
       data + ": does not hold reals"},
      {{fault(Fault::Kind::Omit, "ModelData/Arrays/ArrayInformation#size")}, info + ": has no member size"},
      {{[] {
         Fault f = fault(Fault::Kind::Retype, "ModelData/Arrays/ArrayInformation#dimension3");
         f.type = acd::ElementType::Real;
         return f;
       }()},
       info + ": member dimension3 is not an integer"},
      {{set("ModelData/Arrays/ArrayInformation#arrayType[1]", std::int64_t{3})},
       info + ": record 2 (TAB34): arrayType is 3"},
      {{set("ModelData/Arrays/ArrayInformation#size[0]", std::int64_t{6})},
       group + ": the array sizes add up to 25, numberOfArrayValues is 24"},
      {{set("ModelData/Arrays/ArrayInformation#size[0]", std::int64_t{-1})}, info + ": record 1 (REAL5): size is -1"},
      {{set("ModelData/Arrays/ArrayInformation#dimension2[1]", std::int64_t{5})},
       info + ": record 2 (TAB34): size is 19, the table's points need 23"},
      {{set("ModelData/Arrays/ArrayInformation#dimension1[1]", std::int64_t{-1})},
       info + ": record 2 (TAB34): dimension1 is -1"},
      {{set("ModelData/Arrays/ArrayInformation#arrayName[1]", std::string("REAL5"))},
       info + ": record 2 (REAL5): the name is given twice"},
      {{set("ModelData/Arrays/ArrayInformation#arrayName[1]", std::string("ABCDEFGHIJKLMNOPQRS"))},
       info + ": record 2 (ABCDEFGHIJKLMNOPQRS): the name is longer than 18 characters",
       true},
  };
  for (const Case& c : cases) {
    acd::Description d = sample_file("MODEL");
    d.options.faults = c.faults;
    d.options.allowLongNames = c.long_names;
    write(d);
    acda_reset_for_tests();
    // The file's other groups: SUB1 (25 values, 25 words), INNER (2), EXTRA
    // (3); or, when SUB1 is the broken one, the main model (24, 15), INNER, EXTRA.
    const bool sub1 = c.detail.rfind(sub_arrays, 0) == 0;
    EXPECT_EQ(sizes("MODEL"), sub1 ? std::make_pair(15, 29) : std::make_pair(25, 30)) << c.detail;
    expect_no_message();
    acda_open("MODEL");
    acda_movenextsubmodel("MODEL", 0);
    if (sub1) {
      EXPECT_EQ(arrays().n, 2);
      acda_movenextsubmodel("SUB1", 1);
    }
    expect_refused(sub1 ? "SUB1" : "MODEL", c.detail);
    acda_close();
  }
}

// The issue of a broken group that the model does not have: the other groups
// are sized and loaded as if it were not there.
TEST_F(AcdArrays, ABrokenGroupTheModelLacksHarmsNothing) {
  acd::Description d = sample_file("MODEL");
  d.options.faults = {set("EXTRA|ModelData/Arrays/ArrayInformation#size[0]", std::int64_t{7})};
  write(d);
  EXPECT_EQ(sizes("MODEL"), std::make_pair(40, 51));
  acda_open("MODEL");
  const std::vector<std::pair<std::string, std::int32_t>> walk = {{"MODEL", 0}, {"SUB1", 1}, {"INNER", 2}, {"SUB2", 1}};
  const std::vector<std::int32_t> counts = {2, 2, 1, 0};
  for (std::size_t k = 0; k < walk.size(); ++k) {
    acda_movenextsubmodel(walk[k].first, walk[k].second);
    EXPECT_EQ(arrays().n, counts[k]) << walk[k].first;
  }
  acda_close();
  expect_no_message();
}

TEST_F(AcdArrays, FixedStringsWithOtherPaddingAndFieldOrderAreRead) {
  for (const acd::StringPad pad : {acd::StringPad::NullTerm, acd::StringPad::NullPad}) {
    acd::Description d = sample_file("MODEL");
    d.options.stringPad = pad;
    d.options.reverseCompoundFields = true;
    d.options.extraCompoundField = true;
    write(d);
    acda_reset_for_tests();
    EXPECT_EQ(sizes("MODEL"), std::make_pair(40, 54));
    FLAGS.NumAllArrays = 1;
    FLAGS.LenArrayInfoList = 6;
    gar_reset_for_tests();
    gar_allocate(gar_counts_from_flags());
    text_assign(gar_arraynames(1), "TAB34");
    gar_arrayinfopointers(1) = 1;
    gar_arrayinfolist(1) = 4;
    acda_open("MODEL");
    acda_movenextsubmodel("MODEL", 0);
    const Arrays a = arrays();
    EXPECT_EQ(a.words, kTable34);
    acda_updatearraypointers(a.n, 0, 0, 0, 0, 1);
    EXPECT_EQ(gar_arrayinfolist(5), 6);
    acda_close();
  }
  expect_no_message();
}

// Adds links to a written file through the HDF5 C library.
void edit_file(const std::filesystem::path& path, const std::function<void(hid_t)>& edit) {
  const hid_t f = H5Fopen(path.c_str(), H5F_ACC_RDWR, H5P_DEFAULT);
  ASSERT_GE(f, 0);
  edit(f);
  H5Fclose(f);
}

// Links that lead out of the tree, and members that are no model groups, make
// their group unusable: refused when the model has the submodel, never read
// otherwise. A hard link back to the root makes the tree endless: the whole
// file is refused.
TEST_F(AcdArrays, LinksOutOfTheTreeAreRefused) {
  using Walk = std::vector<std::pair<std::string, std::int32_t>>;
  struct Case {
    std::function<void(hid_t)> edit;
    Walk walk;  // the last submodel is the one refused
    std::string detail;
  };
  const std::vector<Case> cases = {
      {[](hid_t f) { H5Lcreate_external("OTHER.acd", "/", f, "/Submodels/SUB2/ModelData", H5P_DEFAULT, H5P_DEFAULT); },
       {{"MODEL", 0}, {"SUB2", 1}},
       "/Submodels/SUB2/ModelData: is a link to another place, not an object"},
      {[](hid_t f) {
         H5Lcreate_soft("/Submodels/SUB1", f, "/Submodels/SUB2/Submodels/COPY", H5P_DEFAULT, H5P_DEFAULT);
       },
       {{"MODEL", 0}, {"SUB2", 1}, {"COPY", 2}},
       "/Submodels/SUB2/Submodels/COPY: is a link to another place, not a model group"},
      {[](hid_t f) {
         const hsize_t n[1] = {3};
         const hid_t s = H5Screate_simple(1, n, nullptr);
         const hid_t ds =
             H5Dcreate2(f, "/Submodels/SUB2/Submodels/DATA", H5T_NATIVE_INT, s, H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT);
         H5Dclose(ds);
         H5Sclose(s);
       },
       {{"MODEL", 0}, {"SUB2", 1}, {"DATA", 2}},
       "/Submodels/SUB2/Submodels/DATA: is not a group"},
  };
  for (const Case& c : cases) {
    write(sample_file("MODEL"));
    edit_file(dir() / "MODEL.acd", c.edit);
    acda_reset_for_tests();
    EXPECT_EQ(sizes("MODEL"), std::make_pair(40, 54)) << c.detail;
    expect_no_message();
    acda_open("MODEL");
    for (std::size_t k = 0; k + 1 < c.walk.size(); ++k) {
      acda_movenextsubmodel(c.walk[k].first, c.walk[k].second);
      (void)arrays();
    }
    expect_no_message();
    acda_movenextsubmodel(c.walk.back().first, c.walk.back().second);
    expect_refused(c.walk.back().first, c.detail);
    acda_close();
  }

  write(sample_file("MODEL"));
  edit_file(dir() / "MODEL.acd",
            [](hid_t f) { H5Lcreate_hard(f, "/", f, "/Submodels/SUB2/Submodels/LOOP", H5P_DEFAULT, H5P_DEFAULT); });
  acda_reset_for_tests();
  EXPECT_EQ(sizes("MODEL"), std::make_pair(0, 0));
  const auto frames = new_frames();
  ASSERT_EQ(frames.size(), 1u);
  // The deep path is shortened in the message.
  const std::string path = "/Submodels/SUB2/Submodels/LOOP";
  std::string deep;
  for (int k = 0; k < 50; ++k) deep += path;
  deep += "/Submodels/EXTRA";
  EXPECT_EQ(frames[0], frame_of(FrameKind::Errnew,
                                refusal(deep.substr(0, 60) + "..." + deep.substr(deep.size() - 140) +
                                        ": model groups are nested more than 100 levels deep"),
                                3, 3, "(acda)CheckArrays"));
}

TEST_F(AcdArrays, LoadingNeverDeliversMoreThanWasSized) {
  acd::Description small = sample_file("MODEL");
  small.root.submodels.clear();
  write(small);
  EXPECT_EQ(sizes("MODEL"), std::make_pair(15, 24));
  // The file grows between the passes.
  write(sample_file("MODEL"));
  acda_open("MODEL");
  acda_movenextsubmodel("MODEL", 0);
  EXPECT_EQ(arrays().n, 2);
  acda_movenextsubmodel("SUB1", 1);
  expect_refused("SUB1",
                 "/Submodels/SUB1: the file now holds more array values than were counted when the arrays were sized "
                 "(24 values, 15 descriptor words)");
  acda_close();
}

TEST_F(AcdArrays, SizesThatWouldOverflowTheCountsAreRefused) {
  write(sample_file("MODEL"));
  std::int32_t words = -1, values = -1;
  FLAGS.NumRealArrayElements = 2147483647 - 53;
  acda_size_arrays("MODEL", words, values);
  EXPECT_EQ(words, 0);
  EXPECT_EQ(values, 0);
  expect_file_error(
      "ACD file arrays too large@Sizing the user arrays@ACD file name: MODEL.acd@40 descriptor words "
      "and 54 real values do not fit beside those of the model data file",
      3, 5, "(acda)SizeArrays");
  // The loading pass then ends the run at the first group with arrays.
  acda_open("MODEL");
  acda_movenextsubmodel("MODEL", 0);
  expect_refused("MODEL", "/: the file's arrays were refused as too large when the arrays were sized");
  acda_close();
  // One value less fits.
  FLAGS.NumRealArrayElements = 2147483647 - 54;
  acda_size_arrays("MODEL", words, values);
  EXPECT_EQ(values, 54);
  expect_no_message();
}

TEST_F(AcdArrays, TableOfUnsupportedVariablesStopsTheRun) {
  acd::Description d = sample_file("MODEL");
  d.options.faults = {set("ModelData/Arrays/ArrayInformation#numberOfDimensions[1]", std::int64_t{1})};
  write(d);
  // Sizing passes it (its descriptor words are taken as the file says).
  EXPECT_EQ(sizes("MODEL"), std::make_pair(40, 54));
  acda_open("MODEL");
  acda_movenextsubmodel("MODEL", 0);
  EXPECT_EXIT(arrays(), ::testing::ExitedWithCode(1), "GenerateIntegerArrayData");
  acda_close();
}

// ---- a whole model load through the loader's seams ----

class AcdModelLoad : public LoadFixture {
 protected:
  void SetUp() override {
    LoadFixture::SetUp();
    acda_register_seams();
  }
  void TearDown() override { LoadFixture::TearDown(); }

  // MAIN: INTS (2 integers), LOCAL (3 reals) and, from the analysis-case file,
  // REAL5; SUB1: LOCAL2 (1 real) and, from the file, PAIRS. The file's tables
  // are not named by the model (the model data file's table entries do not
  // load yet: see the report), so they only take their positions.
  static mdb::ModelDescription model() {
    mdb::ModelDescription d = chain_model("ACD_MODEL", 2);
    d.main.name = "MAIN";
    mdb::UserArray ints;
    ints.name = "INTS";
    ints.type = mdb::ArrayType::Integer;
    ints.int_values = {7, 8};
    mdb::UserArray local;
    local.name = "LOCAL";
    local.real_values = {0.5, 1.5, 2.5};
    mdb::UserArray real5;
    real5.name = "REAL5";
    real5.dims = {5};
    real5.from_acd = true;
    d.main.arrays = {ints, local, real5};
    mdb::Submodel sub;
    sub.name = "SUB1";
    sub.nodes = {node(10)};
    mdb::UserArray local2;
    local2.name = "LOCAL2";
    local2.real_values = {9.5};
    mdb::UserArray pairs;
    pairs.name = "PAIRS";
    pairs.dims = {2, 3};
    pairs.from_acd = true;
    sub.arrays = {local2, pairs};
    d.main.children = {sub};
    return d;
  }

  // The run driver's sizing pass (its registered hook), then the entry sizes
  // plus what it found.
  void prepare_with_sizing(const mdb::ModelDescription& d) {
    mdb::EntrySizes e = mdb::compute_entry_sizes(d);
    std::int32_t words = 0, values = 0;
    run_setup_hooks().acd_array_value_counts(d.model_name, words, values);
    e.flags[kFlagsNumIntegerArrayElements - 1] += words;
    e.flags[kFlagsNumRealArrayElements - 1] += values;
    prepare(e, d.model_name);
  }

  // What APARS reads of an array named `name`: the first n words of its entry.
  static std::vector<std::int32_t> entry(std::string_view name, std::int32_t n) {
    for (std::int64_t r = 1; r <= gar_arraynames.size(); ++r) {
      if (text_equal(gar_arraynames(r).view(), name)) {
        const std::int32_t p = gar_arrayinfopointers(r);
        return std::vector<std::int32_t>(gar_arrayinfolist.data() + p - 1, gar_arrayinfolist.data() + p - 1 + n);
      }
    }
    return {};
  }
  static std::vector<double> reals(std::int32_t first, std::int32_t n) {
    return std::vector<double>(gar_arrayvaluesreal.data() + first - 1, gar_arrayvaluesreal.data() + first - 1 + n);
  }
  static std::vector<std::int32_t> ints(std::int32_t first, std::int32_t n) {
    return std::vector<std::int32_t>(gar_arrayvaluesint.data() + first - 1, gar_arrayvaluesint.data() + first - 1 + n);
  }

  static constexpr int kFlagsNumRealArrayElements = 20;
  static constexpr int kFlagsNumIntegerArrayElements = 21;
};

// The analysis-case file of the model: its main model's group holds REAL5
// and TAB34, SUB1's PAIRS and TAB223 (in the file's order: TAB223, PAIRS).
acd::Description model_file(const std::string& model_name) {
  acd::Description d;
  d.modelName = model_name;
  d.root.arrays = real_and_table_arrays();
  acd::Model sub1;
  sub1.name = "SUB1";
  sub1.arrays = three_variable_arrays();
  d.root.submodels = {sub1};
  return d;
}

TEST_F(AcdModelLoad, ArraysOfTheFileLoadWhereApparsReadsThem) {
  const mdb::ModelDescription d = model();
  acd::write_acd(model_file(d.model_name), dir() / "ACD_MODEL.acd");
  prepare_with_sizing(d);
  EXPECT_EQ(FLAGS.NumIntegerArrayElements, 2 + 15 + 25);
  EXPECT_EQ(FLAGS.NumRealArrayElements, 3 + 24 + 1 + 25);
  write(d);
  ASSERT_EQ(load(), 0) << printed();
  EXPECT_EQ(frames(printed()).size(), 0u) << printed();

  // Main model: integers 1-2 from the model data file, then TAB34's
  // descriptor (3-17); reals 1-3, then REAL5 (4-8) and TAB34 (9-27).
  EXPECT_EQ(entry("REAL5", 5), (std::vector<std::int32_t>{2, 5, 4, 1, 5}));
  EXPECT_EQ(reals(4, 5), (std::vector<double>{1, 2, 3, 4, 5}));
  EXPECT_EQ(ints(3, 15), kTable34);
  EXPECT_EQ(reals(9, 2), (std::vector<double>{100, 101}));
  EXPECT_EQ(reals(9 + 12, 7), (std::vector<double>{10, 20, 30, 1, 2, 3, 4}));
  // SUB1: its values follow the main model's (17 integers, 27 reals):
  // LOCAL2 at 28, TAB223 at 29-47 with its descriptor at 18-42, PAIRS at 48-53.
  EXPECT_EQ(entry("LOCAL2", 5), (std::vector<std::int32_t>{2, 1, 28, 1, 1}));
  EXPECT_EQ(ints(18, 25), kTable223);
  EXPECT_EQ(reals(29 + 12, 7), (std::vector<double>{0, 1, 5, 6, -1, 0, 1}));
  EXPECT_EQ(entry("PAIRS", 6), (std::vector<std::int32_t>{2, 6, 48, 2, 2, 3}));
  EXPECT_EQ(reals(48, 6), (std::vector<double>{1, 10, 2, 20, 4, 40}));
}

TEST_F(AcdModelLoad, MissingFileIsReportedAndTheLoadGoesOn) {
  const mdb::ModelDescription d = model();
  prepare_with_sizing(d);
  write(d);
  ASSERT_EQ(load(), 0) << printed();
  auto all = frames(printed());
  ASSERT_EQ(all.size(), 1u) << printed();
  EXPECT_EQ(
      all[0],
      expected_frame(
          FrameKind::Errnew,
          "Cannot open ACD file@Initialising ACD Arrays Load@ACD file name: ACD_MODEL.acd@no such file or directory", 1,
          2, "(acda)OpenFile"));
  EXPECT_EQ(entry("REAL5", 5), (std::vector<std::int32_t>{2, 0, 0, 1, 5}));
}

TEST_F(AcdModelLoad, ABrokenGroupOfTheModelEndsTheLoad) {
  const mdb::ModelDescription d = model();
  acd::Description file = model_file(d.model_name);
  file.options.faults = {set("SUB1|ModelData/Arrays/ArrayInformation#size[1]", std::int64_t{7})};
  acd::write_acd(file, dir() / "ACD_MODEL.acd");
  prepare_with_sizing(d);
  write(d);
  EXPECT_EQ(load(), kEnded) << printed();
  const auto all = frames(printed());
  ASSERT_EQ(all.size(), 1u) << printed();
  EXPECT_EQ(all[0], expected_frame(FrameKind::Seterx,
                                   "Inconsistent array data in ACD file@Loading the ACD arrays of submodel SUB1@ACD "
                                   "file name: ACD_MODEL.acd@/Submodels/SUB1/ModelData/Arrays: the array sizes add up "
                                   "to 26, numberOfArrayValues is 25",
                                   4, 3, "(acda)getarraydata"));
}

// A function of one variable whose values the file supplies (SUB1's PAIRS,
// two rows) is refused at load when its abscissae descend, as one from the
// model data file is. The analysis-case writer refuses such an array, so the
// file's values are set past it (SUB1's ArrayData: TAB223's 12 values and 7
// points, then PAIRS, x at 19, 21, 23): x 1, 4, 2. The line on standard
// error names the array and the pair after the report that ends the load.
TEST_F(AcdModelLoad, AFunctionFromTheFileWhoseAbscissaeDescendIsRefused) {
  const mdb::ModelDescription d = model();
  acd::Description file = model_file(d.model_name);
  file.options.faults = {set("SUB1|ModelData/Arrays/ArrayData[21]", 4.0),
                         set("SUB1|ModelData/Arrays/ArrayData[23]", 2.0)};
  acd::write_acd(file, dir() / "ACD_MODEL.acd");
  prepare_with_sizing(d);
  write(d);
  EXPECT_EQ(load(), kEnded) << printed();
  const std::string detail =
      "Array PAIRS: its abscissae do not ascend@Loading submodel 2 (SUB1) of the model data file ACD_MODE.MDB@Pair 3 "
      "has x = 2 after x = 4 of pair 2 (its values from the analysis-case file); the abscissae of a real array of "
      "dimensions (2, N) (x1, y1, x2, y2, ...) may not descend";
  EXPECT_TRUE(has_frame(printed(), expected_frame(FrameKind::Seterx, detail, 3, 1, "LOADM "))) << printed();
  EXPECT_EQ(run_end_line(1, "ACD_MODEL", "PRINT.TXT"),
            "ACD_MODEL: exit status 1: Error in reading model SUB1 (2): Array PAIRS: its abscissae do not ascend; "
            "Loading submodel 2 (SUB1) of the model data file ACD_MODE.MDB; Pair 3 has x = 2 after x = 4 of pair 2 "
            "(its values from the analysis-case file); the abscissae of a real array of dimensions (2, N) (x1, y1, "
            "x2, y2, ...) may not descend (printed output: PRINT.TXT)");
}

// The sizing pass counts every model group of the file; a group the model has
// no submodel for (an extra child, or its own child under another name) is
// never walked, and the load goes on with what the model's groups hold.
TEST_F(AcdModelLoad, ChildGroupsTheModelLacksAreCountedButNotLoaded) {
  struct Variant {
    const char* what;
    bool rename;  // SUB1's group under another name, else an extra child group
    bool broken;  // the extra child group is inconsistent: it counts for nothing
  };
  for (const Variant v : {Variant{"an extra child group", false, false}, Variant{"a renamed child group", true, false},
                          Variant{"a broken extra child group", false, true}}) {
    SCOPED_TRACE(v.what);
    store_reset_for_tests();
    make_run_end_throw();
    capture_print();
    const mdb::ModelDescription d = model();
    acd::Description file = model_file(d.model_name);
    acd::Model ghost;
    ghost.name = "GHOST";
    ghost.arrays = std::vector<acd::UserArray>{real_array("X", {-1, -2, -3})};
    if (v.rename) {
      file.root.submodels[0].name = "SUB1_OLD";
    } else {
      file.root.submodels.push_back(ghost);
    }
    if (v.broken) file.options.faults = {set("GHOST|ModelData/Arrays/ArrayInformation#size[0]", std::int64_t{7})};
    acd::write_acd(file, dir() / "ACD_MODEL.acd");
    prepare_with_sizing(d);
    // The sizes include a sound group that is not loaded.
    EXPECT_EQ(FLAGS.NumRealArrayElements, 3 + 24 + 1 + (v.rename || v.broken ? 25 : 28));
    write(d);
    ASSERT_EQ(load(), 0) << printed();
    EXPECT_EQ(frames(printed()).size(), 0u) << printed();
    // The main model's arrays are where they always are.
    EXPECT_EQ(entry("REAL5", 5), (std::vector<std::int32_t>{2, 5, 4, 1, 5}));
    EXPECT_EQ(reals(4, 5), (std::vector<double>{1, 2, 3, 4, 5}));
    EXPECT_EQ(ints(3, 15), kTable34);
    EXPECT_EQ(entry("LOCAL2", 5), (std::vector<std::int32_t>{2, 1, 28, 1, 1}));
    if (v.rename) {
      // SUB1 takes nothing from the file: PAIRS keeps no values.
      EXPECT_EQ(entry("PAIRS", 2), (std::vector<std::int32_t>{2, 0}));
    } else {
      EXPECT_EQ(entry("PAIRS", 6), (std::vector<std::int32_t>{2, 6, 48, 2, 2, 3}));
      EXPECT_EQ(reals(48, 6), (std::vector<double>{1, 10, 2, 20, 4, 40}));
    }
  }
}

}  // namespace
}  // namespace tna::testing::TNA_TEST_FILE_ID
