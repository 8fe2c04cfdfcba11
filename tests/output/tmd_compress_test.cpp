// A results file is written with its time-extendible datasets' chunks
// unfiltered and compressed once it is closed (docs/results-file.md): the
// chunks of a closed file all went through the deflate filter (the library's
// own account of each chunk says so), its values are those written, the name
// keeps leading where it led, and a file that cannot be compressed stays
// whole.
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/output/tmd_fixture.hpp"
#include "tests/support/tmd_whole_read.hpp"

namespace tna::testing::TNA_TEST_FILE_ID {
namespace {

namespace fs = std::filesystem;

class TmdCompress : public TmdFixture {
 protected:
  void SetUp() override {
    TmdFixture::SetUp();
    ASSERT_TRUE(build_tmd_example());
  }
  // Slice k at time 10 k with the temperature of node i at 1000 k + i.
  static void write_slices(int slices, std::string_view base = "") {
    for (int k = 0; k < slices; ++k) {
      gcc_settimen(10.0 * k);
      for (std::int64_t i = 1; i <= gar_thermalnodetemps.size(); ++i)
        gar_thermalnodetemps(i) = 1000.0 * k + static_cast<double>(i);
      DMPTMD("", kEverything, 1, base);
    }
  }
};

// The filter masks of every chunk of every time-extendible dataset, as the
// library reports them (bit 0 set: the deflate filter was skipped).
std::vector<unsigned> chunk_filter_masks(const std::string& file) {
  std::vector<unsigned> masks;
  h5::Handle f(H5Fopen(file.c_str(), H5F_ACC_RDONLY, H5P_DEFAULT), H5Fclose);
  h5::Handle group(H5Gopen2(f.get(), "/AnalysisSet1/DataGroup1", H5P_DEFAULT), H5Gclose);
  auto each = [](hid_t g, const char* name, const H5L_info_t*, void* data) -> herr_t {
    auto& out = *static_cast<std::vector<unsigned>*>(data);
    h5::Handle ds(H5Dopen2(g, name, H5P_DEFAULT), H5Dclose);
    h5::Handle space(H5Dget_space(ds.get()), H5Sclose);
    hsize_t chunks = 0;
    if (H5Dget_num_chunks(ds.get(), space.get(), &chunks) < 0) out.push_back(98);
    for (hsize_t k = 0; k < chunks; ++k) {
      unsigned mask = 99;
      haddr_t addr = 0;
      hsize_t size = 0;
      H5Dget_chunk_info(ds.get(), space.get(), k, nullptr, &mask, &addr, &size);
      out.push_back(mask);
    }
    return 0;
  };
  hsize_t at = 0;
  H5Literate(group.get(), H5_INDEX_NAME, H5_ITER_INC, &at, each, &masks);
  return masks;
}

// The temperatures of thermalNodesRealData as the child-like writes set them.
void expect_written_temperatures(const std::string& file, int slices) {
  TmdReader f(file);
  ASSERT_TRUE(f.ok());
  EXPECT_EQ(f.reals("/AnalysisSet1/DataGroup1/times").size(), static_cast<std::size_t>(slices));
  const std::vector<hsize_t> dims = f.dims("/AnalysisSet1/DataGroup1/thermalNodesRealData");
  ASSERT_EQ(dims.size(), 3u);
  ASSERT_EQ(dims[0], static_cast<hsize_t>(slices));
  const std::vector<double> v = f.reals("/AnalysisSet1/DataGroup1/thermalNodesRealData");
  for (hsize_t t = 0; t < dims[0]; ++t)
    for (hsize_t i = 0; i < dims[1]; ++i)
      EXPECT_EQ(v[(t * dims[1] + i) * dims[2]], 1000.0 * static_cast<double>(t) + static_cast<double>(i + 1))
          << t << " " << i;
}

TEST_F(TmdCompress, AClosedFileHoldsEveryChunkThroughTheFilterWithTheValuesWritten) {
  write_slices(23);  // two whole bands and part of a third
  tmd_close_all();
  const std::vector<unsigned> masks = chunk_filter_masks("MAIN.TMD");
  ASSERT_FALSE(masks.empty());
  for (unsigned m : masks) EXPECT_EQ(m, 0u);
  expect_written_temperatures("MAIN.TMD", 23);
  EXPECT_TRUE(read_every_dataset("MAIN.TMD").unread().empty());
  for (const auto& e : fs::directory_iterator("."))
    EXPECT_EQ(e.path().string().find(".compressing"), std::string::npos) << e.path();
}

// A file whose unfiltered chunks grow past the threshold is compressed at the
// end of a band and written on: its earlier bands are compressed while the
// run still writes it, and the slices after read as written.
TEST_F(TmdCompress, AFileWhoseUnfilteredChunksGrowLargeIsCompressedOnTheWay) {
  tmd_set_compression_threshold_for_tests(1);
  write_slices(25);
  // A reader of the file as it is now: the chunks of the first band are
  // compressed (the second band's are when they have grown as large as the
  // compressed file), those of the band being written are not.
  std::vector<unsigned> masks;
  {
    h5::Handle f(H5Fopen("MAIN.TMD", H5F_ACC_RDONLY, H5P_DEFAULT), H5Fclose);
    ASSERT_TRUE(f.ok());
    h5::Handle ds(H5Dopen2(f.get(), "/AnalysisSet1/DataGroup1/thermalNodesRealData", H5P_DEFAULT), H5Dclose);
    h5::Handle space(H5Dget_space(ds.get()), H5Sclose);
    for (hsize_t band = 0; band < 3; ++band) {
      const hsize_t offset[3] = {band * 10, 0, 0};
      unsigned mask = 99;
      haddr_t addr = 0;
      hsize_t size = 0;
      ASSERT_GE(H5Dget_chunk_info_by_coord(ds.get(), offset, &mask, &addr, &size), 0);
      masks.push_back(mask);
    }
  }
  ASSERT_EQ(masks.size(), 3u);
  EXPECT_EQ(masks[0], 0u);
  EXPECT_EQ(masks[2], 1u);
  EXPECT_TRUE(read_every_dataset("MAIN.TMD").unread().empty());
  tmd_close_all();
  for (unsigned m : chunk_filter_masks("MAIN.TMD")) EXPECT_EQ(m, 0u);
  expect_written_temperatures("MAIN.TMD", 25);
}

// The bytes of the object header of every dataset of a file, by its path,
// and the same dataset's header where the library's own object copy
// (H5Ocopy, which keeps a header's messages and nothing else) puts it, in a
// file in memory.
struct HeaderSizes {
  std::vector<std::string> paths;
  std::vector<hsize_t> in_file;
  std::vector<hsize_t> copied;
};
HeaderSizes dataset_headers(const std::string& file) {
  HeaderSizes sizes;
  h5::Handle f(H5Fopen(file.c_str(), H5F_ACC_RDONLY, H5P_DEFAULT), H5Fclose);
  h5::Handle fapl(H5Pcreate(H5P_FILE_ACCESS), H5Pclose);
  if (!f.ok() || !fapl.ok() || H5Pset_fapl_core(fapl.get(), 1 << 16, false) < 0) return sizes;
  h5::Handle copies(H5Fcreate("in memory", H5F_ACC_TRUNC, H5P_DEFAULT, fapl.get()), H5Fclose);
  auto each = [](hid_t, const char* name, const H5O_info_t* info, void* data) -> herr_t {
    if (info->type == H5O_TYPE_DATASET) static_cast<HeaderSizes*>(data)->paths.emplace_back(name);
    return 0;
  };
  if (!copies.ok() || H5Ovisit2(f.get(), H5_INDEX_NAME, H5_ITER_INC, each, &sizes, H5O_INFO_BASIC) < 0) return sizes;
  for (std::size_t k = 0; k < sizes.paths.size(); ++k) {
    const std::string copy = "copy" + std::to_string(k);
    H5O_info_t mine{};
    H5O_info_t theirs{};
    if (H5Oget_info_by_name2(f.get(), sizes.paths[k].c_str(), &mine, H5O_INFO_HDR, H5P_DEFAULT) < 0 ||
        H5Ocopy(f.get(), sizes.paths[k].c_str(), copies.get(), copy.c_str(), H5P_DEFAULT, H5P_DEFAULT) < 0 ||
        H5Oget_info_by_name2(copies.get(), copy.c_str(), &theirs, H5O_INFO_HDR, H5P_DEFAULT) < 0)
      return HeaderSizes{};
    sizes.in_file.push_back(mine.hdr.space.total);
    sizes.copied.push_back(theirs.hdr.space.total);
  }
  return sizes;
}

// The compression makes each dataset anew (not by the library's object
// copy), and a closed file is no larger for it: every dataset's object
// header is as large as the library's own copy of it makes it, but for the
// room for one continuation message that a header the library makes keeps
// (24 bytes: a message's prefix of 8 bytes and a continuation's address and
// length, 8 bytes each). (Made as the library makes a new dataset's header,
// at 256 bytes at least, every header was up to 104 bytes larger: 288 bytes
// a per-case file of the example's.)
TEST_F(TmdCompress, AClosedFileKeepsEveryDatasetHeaderAsSmallAsTheLibrarysOwnCopyMakesIt) {
  constexpr hsize_t kContinuationMessage = 24;
  write_slices(12);
  tmd_close_all();
  const HeaderSizes sizes = dataset_headers("MAIN.TMD");
  ASSERT_GE(sizes.paths.size(), 10u);
  ASSERT_EQ(sizes.in_file.size(), sizes.paths.size());
  for (std::size_t k = 0; k < sizes.paths.size(); ++k)
    EXPECT_LE(sizes.in_file[k], sizes.copied[k] + kContinuationMessage) << sizes.paths[k];
}

TEST_F(TmdCompress, ANameThatIsALinkKeepsLeadingToTheCompressedFile) {
  fs::create_directory("real");
  fs::create_symlink("real/MAIN.TMD", "MAIN.TMD");
  write_slices(12);
  tmd_close_all();
  EXPECT_TRUE(fs::is_symlink("MAIN.TMD"));
  ASSERT_TRUE(fs::is_regular_file("real/MAIN.TMD"));
  const std::vector<unsigned> masks = chunk_filter_masks("real/MAIN.TMD");
  ASSERT_FALSE(masks.empty());
  for (unsigned m : masks) EXPECT_EQ(m, 0u);
  expect_written_temperatures("MAIN.TMD", 12);
  EXPECT_FALSE(fs::exists("real/MAIN.TMD.compressing"));
}

TEST_F(TmdCompress, AFileThatCannotBeCompressedIsLeftWholeWithAWarning) {
  // The copy's name is taken by a folder the run does not remove.
  fs::create_directory("MAIN.TMD.compressing");
  write_slices(12);
  tmd_close_all();
  EXPECT_NE(printed().find("Results file MAIN.TMD left uncompressed"), std::string::npos) << printed();
  const std::vector<unsigned> masks = chunk_filter_masks("MAIN.TMD");
  ASSERT_FALSE(masks.empty());
  for (unsigned m : masks) EXPECT_EQ(m, 1u);
  expect_written_temperatures("MAIN.TMD", 12);
  EXPECT_TRUE(read_every_dataset("MAIN.TMD").unread().empty());
  EXPECT_TRUE(fs::is_directory("MAIN.TMD.compressing"));
}

}  // namespace
}  // namespace tna::testing::TNA_TEST_FILE_ID
