// Seeded, bounded mutation of valid record files: cuts at every offset, byte
// flips in the frames, random lengths and random damage. Every read must come
// back with the status an independent reading of the bytes predicts, deliver
// exactly the record's bytes, and never write past a buffer.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "runtime/iostat.hpp"
#include "runtime/units.hpp"
#include "tests/runtime/records_reference.hpp"
#include "tests/runtime/units_fixture.hpp"

namespace tna::testing::TNA_TEST_FILE_ID {
namespace {

using Bytes = std::vector<unsigned char>;

// Frames a record as a 4-byte little-endian length, the payload, then the same length again: round
// 0 writes the leading length, round 1 the payload and the trailing one. A 5-byte payload becomes
// 05 00 00 00, five bytes, 05 00 00 00, 13 bytes in all.
void append_record(Bytes& file, const Bytes& payload) {
  const auto n = static_cast<std::uint32_t>(payload.size());
  for (int round = 0; round < 2; ++round) {
    if (round == 1) file.insert(file.end(), payload.begin(), payload.end());
    for (int i = 0; i < 4; ++i) file.push_back(static_cast<unsigned char>((n >> (8 * i)) & 0xffu));
  }
}

// Byte i is (seed + 13·i) mod 256, so seed 1 with n 3 gives 1, 14, 27, and different seeds keep
// the records' contents apart.
Bytes payload_of(std::size_t n, std::uint32_t seed) {
  Bytes p(n);
  for (std::size_t i = 0; i < n; ++i) p[i] = static_cast<unsigned char>((seed + i * 13) & 0xffu);
  return p;
}

// Record lengths 0, 1, 5 and 12: every region of a frame within 50 bytes.
Bytes small_file() {
  Bytes f;
  const std::size_t lengths[] = {0, 1, 5, 12};
  // Frames start at offsets 0, 8, 17 and 30 and the file ends at 50; each payload's seed is its
  // record index.
  for (std::size_t i = 0; i < 4; ++i) append_record(f, payload_of(lengths[i], static_cast<std::uint32_t>(i)));
  return f;
}

std::vector<ReadPlan> plans() {
  using K = ReadOp;
  std::vector<ReadPlan> p;
  // A 64-byte buffer holds any small record whole; the 0 and 3 byte buffers take only what fits,
  // yet the full length must still be reported.
  p.push_back({{{K::kRecord, {64}}}});
  p.push_back({{{K::kRecord, {0}}}});
  p.push_back({{{K::kRecord, {3}}}});
  // Items of 4 and 8 bytes need 12, so records of 0, 1 and 5 bytes answer kShortRecord and the
  // 12-byte one fills both.
  p.push_back({{{K::kItems, {4, 8}}}});
  p.push_back({{{K::kItems, {1, 2, 3, 4}}}});
  p.push_back({{{K::kSkip, {}}}});
  // Operations repeat by step: record 0 is read into 16 bytes, record 1 as one 4-byte item, record
  // 2 skipped, record 3 read into 16 again.
  p.push_back({{{K::kRecord, {16}}, {K::kItems, {4}}, {K::kSkip, {}}}});
  // The trailing fields are write_after and write_bytes: after one good record a 10-byte record is
  // written, and the next plan writes an empty one before reading anything.
  p.push_back({{{K::kRecord, {64}}}, 1, 10});
  p.push_back({{{K::kSkip, {}}}, 0, 0});
  return p;
}

class RecordsMutation : public UnitsTest {
 protected:
  // Runs every plan over the file; reports which file and plan disagreed.
  // The file is written once, and again only after a plan that wrote to it.
  void check_all_plans(const Bytes& file, const std::string& what, bool written = false) {
    const auto all = plans();
    if (!written) {
      ASSERT_EQ(write_bytes(path_, file), "");
    }
    for (std::size_t i = 0; i < all.size(); ++i) {
      const std::string fault = check_reads_written(10, path_, file, all[i]);
      ASSERT_EQ(fault, "") << what << ", plan " << i;
      // A plan with write_after set may have replaced the file's tail with its own record, so the
      // original bytes are restored before the next plan reads.
      if (all[i].write_after >= 0) {
        ASSERT_EQ(write_bytes(path_, file), "");
      }
    }
  }
  std::string path_ = dir_.file("mutated.bin");
};

TEST_F(RecordsMutation, CutAtEveryOffset) {
  const Bytes whole = small_file();
  // Independent of the reference reader: where the cut falls decides the status.
  struct Frame {
    std::size_t start, length;
  };
  std::vector<Frame> frames;
  // Walks the intact file by leading lengths; each step jumps length + 8 and lands exactly on 50.
  for (std::size_t pos = 0; pos < whole.size();) {
    const auto len = static_cast<std::size_t>(reference_le32(whole, pos));
    frames.push_back({pos, len});
    pos += len + 8;
  }
  for (std::size_t cut = 0; cut <= whole.size(); ++cut) {
    const Bytes file(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(cut));
    int expected = io::kEnd;
    int good = 0;
    // Frames the cut lies past count as good; the first frame it reaches decides the status.
    for (const Frame& f : frames) {
      const std::size_t end = f.start + f.length + 8;
      if (cut >= end) {
        ++good;
        continue;
      }
      // A cut right at a frame's start leaves a clean end, so kEnd stands.
      if (cut == f.start) break;
      // In the frame at 17 with length 5: cut 20 falls in the header (kTruncatedHeader), cut 25 in
      // the payload (kFrameBeyondEnd), cut 27 in the trailer (kTruncatedTrailer).
      if (cut < f.start + 4)
        expected = io::kTruncatedHeader;
      else if (cut < f.start + 4 + f.length)
        expected = io::kFrameBeyondEnd;
      else
        expected = io::kTruncatedTrailer;
      break;
    }
    ASSERT_EQ(write_bytes(path_, file), "");
    ASSERT_EQ(io::unit_open(10, path_, io::Form::Unformatted, "OLD"), io::kOk);
    for (int i = 0; i < good; ++i) ASSERT_EQ(io::unit_skip_record(10), io::kOk) << "cut " << cut;
    EXPECT_EQ(io::unit_skip_record(10), expected) << "cut " << cut;
    ASSERT_EQ(io::unit_close(10), io::kOk);

    // The bytes are already on disk from the write above, hence written is true.
    check_all_plans(file, "cut at " + std::to_string(cut), true);
  }
}

TEST_F(RecordsMutation, FlippedFrameBytes) {
  const Bytes whole = small_file();
  // Offsets of both length fields of every frame: 4 frames times 8 bytes give 32 offsets, and five
  // masks make 160 damaged files.
  std::vector<std::size_t> frame_bytes;
  for (std::size_t pos = 0; pos < whole.size();) {
    const auto len = static_cast<std::size_t>(reference_le32(whole, pos));
    for (std::size_t i = 0; i < 4; ++i) {
      frame_bytes.push_back(pos + i);
      frame_bytes.push_back(pos + 4 + len + i);
    }
    pos += len + 8;
  }
  for (const std::size_t at : frame_bytes) {
    // Mask 0x80 on a header's top byte sets the sign bit, which the reference reports as
    // kBadFrame; any flip in a trailer gives kBadTrailer.
    for (const int mask : {0x01, 0x02, 0x10, 0x80, 0xff}) {
      Bytes file = whole;
      file[at] = static_cast<unsigned char>(file[at] ^ mask);
      check_all_plans(file, "byte " + std::to_string(at) + " ^ " + std::to_string(mask));
    }
  }
}

TEST_F(RecordsMutation, RandomLengthsInFrames) {
  std::mt19937 rng(20240611);
  // Small and boundary lengths, the largest int32 and negatives; the reference reports any
  // negative length as kBadFrame.
  const std::int32_t specials[] = {0,
                                   1,
                                   3,
                                   4,
                                   7,
                                   8,
                                   12,
                                   49,
                                   50,
                                   1000,
                                   std::numeric_limits<std::int32_t>::max(),
                                   -1,
                                   -8,
                                   std::numeric_limits<std::int32_t>::min()};
  const Bytes whole = small_file();
  std::vector<std::size_t> headers;
  // Only leading lengths are rewritten and trailers keep their old values, so a new length that
  // still fits sends the reader to a trailer at another offset.
  for (std::size_t pos = 0; pos < whole.size(); pos += static_cast<std::size_t>(reference_le32(whole, pos)) + 8) {
    headers.push_back(pos);
  }
  for (int round = 0; round < 300; ++round) {
    Bytes file = whole;
    const std::size_t at = headers[rng() % headers.size()];
    const std::int32_t len =
        (round % 2 == 0) ? specials[rng() % std::size(specials)] : static_cast<std::int32_t>(rng());
    // Conversion to unsigned keeps the two's-complement bits, so -1 is written as FF FF FF FF.
    const auto v = static_cast<std::uint32_t>(len);
    for (std::size_t i = 0; i < 4; ++i) file[at + i] = static_cast<unsigned char>((v >> (8 * i)) & 0xffu);
    check_all_plans(file, "length " + std::to_string(len) + " at " + std::to_string(at));
  }
}

TEST_F(RecordsMutation, RandomDamageToRandomFiles) {
  std::mt19937 rng(77);
  // Returns a value in [0, n), and 0 when n is 0 so an empty file never divides by zero.
  const auto pick = [&rng](std::size_t n) { return n == 0 ? std::size_t{0} : static_cast<std::size_t>(rng() % n); };
  for (int round = 0; round < 1500; ++round) {
    Bytes file;
    const std::size_t records = pick(7);
    for (std::size_t r = 0; r < records; ++r) {
      // One record in ten is 200 to 599 bytes, the rest 0 to 39.
      const std::size_t len = pick(10) == 0 ? 200 + pick(400) : pick(40);
      append_record(file, payload_of(len, static_cast<std::uint32_t>(rng())));
    }
    const std::size_t damages = 1 + pick(3);
    for (std::size_t d = 0; d < damages; ++d) {
      switch (pick(5)) {
        case 0:  // flip a byte anywhere
          // XOR with 1 to 255 always changes the byte.
          if (!file.empty()) file[pick(file.size())] ^= static_cast<unsigned char>(1 + pick(255));
          break;
        case 1:  // cut
          file.resize(pick(file.size() + 1));
          break;
        case 2:  // drop a byte
          if (!file.empty()) file.erase(file.begin() + static_cast<std::ptrdiff_t>(pick(file.size())));
          break;
        case 3:  // insert a byte
          file.insert(file.begin() + static_cast<std::ptrdiff_t>(pick(file.size() + 1)),
                      static_cast<unsigned char>(rng()));
          break;
        default:  // garbage at the end
          for (std::size_t i = pick(9); i > 0; --i) file.push_back(static_cast<unsigned char>(rng()));
          break;
      }
    }
    ReadPlan plan;
    for (std::size_t i = 1 + pick(3); i > 0; --i) {
      ReadOp op;
      op.kind = static_cast<ReadOp::Kind>(pick(3));
      // Items get one to four sizes, the most one_read passes on; a record read uses its single
      // size as the buffer and a skip ignores it.
      for (std::size_t j = (op.kind == ReadOp::kItems ? 1 + pick(4) : 1); j > 0; --j) op.sizes.push_back(pick(48));
      plan.ops.push_back(op);
    }
    // One round in four writes a 0 to 29 byte record after 0 to 3 good records.
    if (pick(4) == 0) {
      plan.write_after = static_cast<int>(pick(4));
      plan.write_bytes = pick(30);
    }
    // check_reads writes the file itself, then compares every answer with reference_record.
    const std::string fault = check_reads(10, path_, file, plan);
    ASSERT_EQ(fault, "") << "round " << round;
  }
}

}  // namespace
}  // namespace tna::testing::TNA_TEST_FILE_ID
