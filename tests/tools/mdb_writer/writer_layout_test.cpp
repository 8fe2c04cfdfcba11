// Writer-made small models checked record by record against the file layout.
#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <set>

#include "tests/tools/mdb_writer/mdb_test_support.hpp"
#include "tools/mdb_writer/mdb_writer.hpp"

namespace tna::testing::TNA_TEST_FILE_ID {

using namespace ::tna::mdb;  // NOLINT(google-build-using-namespace)
namespace {

bool undefined(double v) { return (std::bit_cast<std::uint64_t>(v) & 0xffffffffu) == 0x7fffffffu; }

std::string padded(const std::string& s, std::size_t n) { return s + std::string(n - s.size(), ' '); }

// Two nodes, one linear conductor, one real constant, two control constants:
// every record of the file, worked out by hand.
TEST(WriterLayout, TwoNodeModelRecordByRecord) {
  TempDir dir;
  ModelDescription d = chain_model(2);
  d.main.nodes[1].status = 'B';
  d.main.real_constants.push_back({"GAIN", 2.5});
  d.control_constants["TABS"] = {true, 273.15};
  d.control_constants["NLOOP"] = {true, 100.0};
  const std::string path = dir.file("SMALL.MDB");
  const WriteResult res = write_model_file(d, path);
  const std::vector<ReadRecord> recs = read_records(path);
  ASSERT_EQ(recs.size(), res.records.size());
  for (const ReadRecord& r : recs) ASSERT_EQ(r.status, io::kOk);

  // Header: name, unused word, submodel count, three unused words, 17 + 8
  // characters, version; 73 bytes.
  const std::vector<std::byte>& h = recs[0].bytes;
  ASSERT_EQ(h.size(), 73u);
  EXPECT_EQ(text(h, 0, 24), padded("SMALL", 24));
  EXPECT_EQ(i32_at(h, 24), 0);
  EXPECT_EQ(i32_at(h, 28), 1);
  EXPECT_EQ(text(h, 44, 25), std::string(25, ' '));
  EXPECT_EQ(i32_at(h, 69), 20);
  EXPECT_EQ(ints(recs[1].bytes), (std::vector<std::int32_t>{0, 1, 0}));
  EXPECT_EQ(text(recs[2].bytes), padded("SMALL", 24));
  EXPECT_EQ(text(recs[3].bytes), padded("SMALL", 24));

  // The block: list directory, then each present list as header + data.
  std::size_t r = 6;
  const std::vector<std::int32_t> dirw = ints(item_at(recs, r, 1, kTypeInteger, 580).bytes);
  ASSERT_EQ(dirw.size(), 580u);
  const std::vector<int> present = {1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14,
                                    18, 35, 47, 48, 66, 68, 69, 72, 73, 74, 96, 97, 98};
  for (int list = 1; list <= 290; ++list) {
    const bool want = std::find(present.begin(), present.end(), list) != present.end();
    EXPECT_EQ(dirw[static_cast<std::size_t>(2 * list - 1)], want ? 1 : 0) << "list " << list;
    EXPECT_EQ(dirw[static_cast<std::size_t>(2 * list - 2)], 0) << "list " << list;
  }
  EXPECT_EQ(ints(item_at(recs, r, 1, kTypeInteger, 2).bytes), (std::vector<std::int32_t>{10, 20}));
  EXPECT_EQ(reals(item_at(recs, r, 2, kTypeReal, 4).bytes), (std::vector<double>{21.0, 22.0}));
  EXPECT_EQ(reals(item_at(recs, r, 3, kTypeReal, 4).bytes), (std::vector<double>{100.0, 200.0}));
  for (int list = 4; list <= 11; ++list) {
    EXPECT_EQ(reals(item_at(recs, r, list, kTypeReal, 4).bytes), (std::vector<double>{0.0, 0.0})) << list;
  }
  EXPECT_EQ(text(item_at(recs, r, 12, kTypeText, 48).bytes), padded("NODE 1", 24) + padded("NODE 2", 24));
  EXPECT_EQ(text(item_at(recs, r, 13, kTypeText, 2).bytes), "DB");
  EXPECT_EQ(reals(item_at(recs, r, 14, kTypeReal, 2).bytes), (std::vector<double>{0.5}));
  EXPECT_EQ(text(item_at(recs, r, 18, kTypeText, 1).bytes), "A");
  EXPECT_EQ(ints(item_at(recs, r, 35, kTypeInteger, 4).bytes), (std::vector<std::int32_t>{4, 0, 0, 0}));
  EXPECT_EQ(text(item_at(recs, r, 47, kTypeText, 18).bytes), padded("GAIN", 18));
  EXPECT_EQ(reals(item_at(recs, r, 48, kTypeReal, 2).bytes), (std::vector<double>{2.5}));
  EXPECT_EQ(ints(item_at(recs, r, 66, kTypeInteger, 205).bytes), std::vector<std::int32_t>(205, 0));
  // Control constants: NODES, NODESM, the 25 integers (NLOOP is the 4th), the
  // 49 reals (TABS is the 20th); everything else undefined.
  const std::vector<double> cc = reals(item_at(recs, r, 68, kTypeReal, 152).bytes);
  ASSERT_EQ(cc.size(), 76u);
  for (std::size_t k = 0; k < cc.size(); ++k) {
    if (k == 2 + 3) {
      EXPECT_EQ(cc[k], 100.0);
    } else if (k == 2 + 25 + 19) {
      EXPECT_EQ(cc[k], 273.15);
    } else {
      EXPECT_TRUE(undefined(cc[k])) << "value " << k + 1;
    }
  }
  EXPECT_EQ(ints(item_at(recs, r, 69, kTypeInteger, 2).bytes), (std::vector<std::int32_t>{10, 20}));
  for (int list : {72, 73, 74, 96, 97, 98}) {
    EXPECT_EQ(reals(item_at(recs, r, list, kTypeReal, 4).bytes), (std::vector<double>{0.0, 0.0})) << list;
  }
  ASSERT_LT(r, recs.size());
  EXPECT_TRUE(is_marker(recs[r]));
  EXPECT_EQ(r + 1, recs.size()) << "a single-submodel file ends with its block's marker";

  // The record map matches what was read.
  std::int64_t offset = 0;
  for (std::size_t k = 0; k < recs.size(); ++k) {
    EXPECT_EQ(res.records[k].offset, offset);
    EXPECT_EQ(res.records[k].length, static_cast<std::int64_t>(recs[k].bytes.size()));
    offset += res.records[k].length + 8;
  }
  EXPECT_EQ(res.file_bytes, offset);
  EXPECT_EQ(static_cast<std::int64_t>(std::filesystem::file_size(path)), offset);
}

// Main model with two children, one of which has a child: directory order,
// constants in every submodel, the text blocks between submodel blocks.
TEST(WriterLayout, NestedSubmodelsWithConstantsAndTextBlocks) {
  TempDir dir;
  ModelDescription d;
  d.model_name = "NEST";
  d.main.name = "TOP";
  d.main.nodes = {{1, "T1"}, {2, "T2"}};
  d.main.real_constants = {{"A", 1.0}};
  Submodel left;
  left.name = "LEFT";
  left.definition = "SIDEDEF";
  left.nodes = {{5, "L5"}};
  left.integer_constants = {{"K", 7}};
  left.NODES = 1;
  TextBlock tb;
  tb.column = 2;
  for (int i = 1; i <= 30; ++i) tb.lines.push_back("LINE " + std::to_string(i));
  left.text_blocks = {tb};
  Submodel leftin;
  leftin.name = "LEFTIN";
  leftin.nodes = {{7, "I7"}};
  leftin.character_constants = {{"S", "HELLO"}};
  left.children = {leftin};
  Submodel right;
  right.name = "RIGHT";
  right.real_constants = {{"Z", -3.0}};
  right.text_blocks = {{43, {"LAST COLUMN"}}, {1, {"FIRST COLUMN"}}};
  d.main.children = {left, right};
  Submodel tail;
  tail.name = "TAIL";
  d.main.children.push_back(tail);

  const std::string path = dir.file("NEST.MDB");
  write_model_file(d, path);
  const ParsedFile pf = parse_file(path);
  EXPECT_EQ(pf.submodel_directory, (std::vector<std::int32_t>{0, 5, 0, 1, 2, 0, 2, 1, 0, 1, 1, 0, 1, 1, 0}));
  EXPECT_EQ(pf.names,
            padded("TOP", 24) + padded("LEFT", 24) + padded("LEFTIN", 24) + padded("RIGHT", 24) + padded("TAIL", 24));
  EXPECT_EQ(pf.definitions.substr(24, 24), padded("SIDEDEF", 24));
  ASSERT_EQ(pf.blocks.size(), 5u);

  // Constants where they were given.
  EXPECT_EQ(list_reals(pf.blocks[0], 48), (std::vector<double>{1.0}));
  EXPECT_EQ(list_ints(pf.blocks[1], 46), (std::vector<std::int32_t>{7}));
  EXPECT_EQ(list_text(pf.blocks[1], 45), padded("K", 18));
  EXPECT_EQ(list_text(pf.blocks[2], 49), padded("S", 18));
  EXPECT_EQ(list_reals(pf.blocks[3], 48), (std::vector<double>{-3.0}));
  // The control-constant list is full in the main model only.
  EXPECT_EQ(pf.blocks[0].lists.at(68).length, 2 * 76);
  for (std::size_t m = 1; m < 5; ++m) EXPECT_EQ(pf.blocks[m].lists.at(68).length, 4) << m;
  EXPECT_EQ(list_reals(pf.blocks[1], 68)[0], 1.0);
  // A submodel without nodes has none of the node lists.
  for (int list : {1, 2, 12, 13, 72, 96}) EXPECT_EQ(pf.blocks[3].lists.count(list), 0u) << list;
  // The node-copy list is the main model's.
  EXPECT_EQ(pf.blocks[0].lists.count(35), 1u);
  EXPECT_EQ(pf.blocks[1].lists.count(35), 0u);

  // LEFT's block table announces 30 lines in column 2: one record with the
  // column and the count, then two groups of at most 25 lines.
  EXPECT_EQ(list_ints(pf.blocks[1], 66).at(76 + 3 + 2), 30);
  const auto& tr = pf.blocks[1].text_records;
  ASSERT_EQ(tr.size(), 5u);
  EXPECT_EQ(ints(tr[0]), (std::vector<std::int32_t>{2, 30}));
  EXPECT_EQ(ints(tr[1]), (std::vector<std::int32_t>{25}));
  EXPECT_EQ(tr[2].size(), 25u * 80u);
  EXPECT_EQ(text(tr[2], 0, 80), padded("LINE 1", 80));
  EXPECT_EQ(ints(tr[3]), (std::vector<std::int32_t>{5}));
  EXPECT_EQ(text(tr[4], 4 * 80, 80), padded("LINE 30", 80));
  // LEFTIN has no text: only the marker follows its block. RIGHT has two
  // columns, written in column order.
  EXPECT_TRUE(pf.blocks[2].text_records.empty());
  ASSERT_EQ(pf.blocks[3].text_records.size(), 6u);
  EXPECT_EQ(ints(pf.blocks[3].text_records[0]), (std::vector<std::int32_t>{1, 1}));
  EXPECT_EQ(ints(pf.blocks[3].text_records[3]), (std::vector<std::int32_t>{43, 1}));

  const EntrySizes e = compute_entry_sizes(d);
  EXPECT_EQ(e.flags[0], 4);           // thermal nodes
  EXPECT_EQ(e.flags[5], 2);           // real constants
  EXPECT_EQ(e.flags[6], 1);           // integer constants
  EXPECT_EQ(e.flags[7], 1);           // character elements
  EXPECT_EQ(e.flags[8], 1);           // character constants
  EXPECT_EQ(e.flags[15], 4);          // all user constants
  EXPECT_EQ(e.flags[25], 5);          // submodels
  EXPECT_EQ(e.flags[23], 4 * 6 + 2);  // chained store of nodes without conductors, and the empty copy list
}

// Items longer than the split size become split items: header type 7, a count
// record, sub-items with ids 1..k. Text items are never split.
TEST(WriterLayout, SplitItems) {
  TempDir dir;
  const ModelDescription d = chain_model(7);
  WriteOptions opt;
  opt.max_values_per_record = 3;
  const std::string path = dir.file("SPLIT.MDB");
  write_model_file(d, path, opt);
  const std::vector<ReadRecord> recs = read_records(path);

  std::size_t r = 6;
  // The list directory: 580 values in 194 parts.
  EXPECT_EQ(ints(recs[r].bytes), (std::vector<std::int32_t>{1, kTypeSplit, 580, 0}));
  EXPECT_EQ(ints(recs[r + 1].bytes), (std::vector<std::int32_t>{194}));
  Item dirit = read_item(recs, r);
  EXPECT_EQ(dirit.parts, 194);
  EXPECT_EQ(ints(dirit.data).size(), 580u);

  // List 1: 7 node numbers as 3 + 3 + 1.
  EXPECT_EQ(ints(recs[r].bytes), (std::vector<std::int32_t>{1, kTypeSplit, 7, 0}));
  EXPECT_EQ(ints(recs[r + 1].bytes), (std::vector<std::int32_t>{3}));
  EXPECT_EQ(ints(recs[r + 2].bytes), (std::vector<std::int32_t>{1, kTypeInteger, 3, 0}));
  EXPECT_EQ(ints(recs[r + 3].bytes), (std::vector<std::int32_t>{10, 20, 30}));
  EXPECT_EQ(ints(recs[r + 4].bytes), (std::vector<std::int32_t>{2, kTypeInteger, 3, 0}));
  EXPECT_EQ(ints(recs[r + 6].bytes), (std::vector<std::int32_t>{3, kTypeInteger, 1, 0}));
  EXPECT_EQ(ints(recs[r + 7].bytes), (std::vector<std::int32_t>{70}));
  r += 8;
  // A real list: lengths count 4-byte words.
  EXPECT_EQ(ints(recs[r].bytes), (std::vector<std::int32_t>{2, kTypeSplit, 14, 0}));
  EXPECT_EQ(ints(recs[r + 2].bytes), (std::vector<std::int32_t>{1, kTypeReal, 6, 0}));

  // Joined, every list holds what the unsplit file holds.
  const std::string plain = dir.file("PLAIN.MDB");
  write_model_file(d, plain);
  const ParsedFile a = parse_file(path), b = parse_file(plain);
  ASSERT_EQ(a.blocks.size(), 1u);
  ASSERT_EQ(a.blocks[0].lists.size(), b.blocks[0].lists.size());
  for (const auto& [list, item] : b.blocks[0].lists) {
    EXPECT_EQ(a.blocks[0].lists.at(list).data, item.data) << "list " << list;
    EXPECT_EQ(a.blocks[0].lists.at(list).parts > 0,
              item.type != kTypeText && item.data.size() > (item.type == kTypeReal ? 24u : 12u))
        << "list " << list;
  }
}

// The node-copy list: the example group of the node-copy Part (source 10,
// destinations 11 and 12) and a group across submodels.
TEST(WriterLayout, NodeCopyGroups) {
  TempDir dir;
  ModelDescription d;
  d.model_name = "COPY";
  d.main.nodes = {{10, "S"}, {11, "D1", 'C'}, {12, "D2"}, {13, "D3"}};
  Submodel sub;
  sub.name = "SUB";
  sub.nodes = {{1, "SUB SOURCE"}, {2, "SUB DEST"}};
  d.main.children = {sub};
  d.node_copy_groups.push_back(copy_group({"", 10}, {{"", 11}, {"", 12}}));
  d.node_copy_groups.push_back(copy_group({"SUB", 1}, {{"COPY", 13}, {"COPY:SUB", 2}}));
  const std::string path = dir.file("COPY.MDB");
  const WriteResult res = write_model_file(d, path);
  const ParsedFile pf = parse_file(path);
  EXPECT_EQ(list_ints(pf.blocks[0], 35),
            (std::vector<std::int32_t>{20, 0, 2, 0, 0, -10, 2, 0, 0, 11, 0, 12, -1, -1, 2, 0, 0, 13, 1, 2}));
  EXPECT_EQ(pf.blocks[1].lists.count(35), 0u);
  EXPECT_EQ(res.entry.flags[24], 10);          // LenNodeCopyList: items
  EXPECT_EQ(res.entry.flags[23], 6 * 6 + 10);  // chained store and the list
}

// User constants of all three kinds, aliases, view-factor conductors and a raw
// (skipped) list in one submodel.
TEST(WriterLayout, ConstantsAliasesViewFactorsAndRawLists) {
  TempDir dir;
  ModelDescription d = chain_model(3);
  d.main.integer_constants = {{"I1", 5}, {"I2", -6}};
  d.main.real_constants = {{"R1", 1.5}, {"R2", 2.5}, {"R3", 3.5}};
  d.main.character_constants = {{"C1", "AB"}, {"C2", std::string(140, 'x')}};
  d.main.aliases = {{"HOT", 30}, {"WARM", 20}};
  d.main.radiative = {{10, 30, 0.01, 'A'}};
  d.main.view_factor = {{10, 20, 0.1, 'A'}, {10, 30, 0.2, 'I'}, {20, 30, 0.3, 'A'}};
  RawList rl;
  rl.list = 25;
  rl.kind = ItemKind::Text;
  rl.element_length = 4;
  rl.texts = {"AB", "CDEF"};
  d.main.raw_lists = {rl};
  const std::string path = dir.file("MIX.MDB");
  const WriteResult res = write_model_file(d, path);
  const ParsedFile pf = parse_file(path);
  const ParsedBlock& b = pf.blocks[0];

  EXPECT_EQ(list_text(b, 45), padded("I1", 18) + padded("I2", 18));
  EXPECT_EQ(list_ints(b, 46), (std::vector<std::int32_t>{5, -6}));
  EXPECT_EQ(list_reals(b, 48), (std::vector<double>{1.5, 2.5, 3.5}));
  EXPECT_EQ(list_ints(b, 50), (std::vector<std::int32_t>{1, 4}));  // character positions in the pool
  const std::string pool = list_text(b, 51);
  ASSERT_EQ(pool.size(), 2u * 133u);  // 3 + 141 characters in whole elements
  EXPECT_EQ(pool.substr(0, 3), std::string("AB\0", 3));
  EXPECT_EQ(pool.substr(3, 141), std::string(140, 'x') + '\0');
  EXPECT_EQ(pool.substr(144), std::string(266 - 144, ' '));
  EXPECT_EQ(b.lists.at(51).length, 266);

  EXPECT_EQ(list_text(b, 107), padded("HOT", 18) + padded("WARM", 18));
  EXPECT_EQ(list_ints(b, 108), (std::vector<std::int32_t>{30, 20}));

  // The view-factor conductors continue the radiative numbering: their values
  // and letters stand behind the radiative ones as well.
  EXPECT_EQ(list_reals(b, 15), (std::vector<double>{0.01, 0.1, 0.2, 0.3}));
  EXPECT_EQ(list_text(b, 19), "AAIA");
  EXPECT_EQ(list_reals(b, 17), (std::vector<double>{0.1, 0.2, 0.3}));
  EXPECT_EQ(list_text(b, 21), "AIA");
  EXPECT_EQ(list_ints(b, 34), (std::vector<std::int32_t>{10, 20, 10, 30, 20, 30}));
  // The radiative pair list carries the view-factor pairs behind its own.
  EXPECT_EQ(list_ints(b, 70), (std::vector<std::int32_t>{10, 30, 10, 20, 10, 30, 20, 30}));

  EXPECT_EQ(list_text(b, 25), "AB  CDEF");
  EXPECT_EQ(b.lists.at(25).type, kTypeText);

  EXPECT_EQ(res.entry.flags[3], 4);  // radiative, view-factor included
  EXPECT_EQ(res.entry.flags[4], 3);  // view-factor
  EXPECT_EQ(res.entry.flags[6], 2);
  EXPECT_EQ(res.entry.flags[7], 2);  // character elements
  EXPECT_EQ(res.entry.flags[8], 2);
  EXPECT_EQ(res.entry.flags[15], 7);
  EXPECT_EQ(res.entry.flags[39], 2);  // aliases
  // Chained store: 3 nodes x 6 + 2 entries x 2 words for each of 2 linear,
  // 1 radiative and 3 view-factor conductors.
  EXPECT_EQ(res.entry.flags[23], 18 + 4 * 6 + 2);
}

// User arrays: the name, pointer, information and value lists, grouped by type.
TEST(WriterLayout, UserArrays) {
  TempDir dir;
  ModelDescription d = chain_model(2);
  UserArray ia{"IA", ArrayType::Integer, {}, {1, 2, 3}, {}, {}, 1, false};
  UserArray ra{"RA", ArrayType::Real, {2, 3}, {}, {1, 2, 3, 4, 5, 6}, {}, 1, false};
  UserArray acd{"FROMACD", ArrayType::Real, {2, 10}, {}, {}, {}, 1, true};
  UserArray ca{"CA", ArrayType::Character, {}, {}, {}, {"ON", "OFF"}, 1, false};
  UserArray ta{"TA", ArrayType::Table, {}, {2, 1, 2}, {0.5, 1.5}, {}, 2, false};
  UserArray ea{"EA", ArrayType::EventOutputs, {}, {}, {100.0, 50.0}, {}, 1, false};
  d.main.arrays = {ia, ra, acd, ca, ta, ea};
  const std::string path = dir.file("ARR.MDB");
  const WriteResult res = write_model_file(d, path);
  const ParsedBlock b = parse_file(path).blocks[0];

  EXPECT_EQ(list_text(b, 52), padded("IA", 18));
  EXPECT_EQ(list_text(b, 53), padded("RA", 18) + padded("FROMACD", 18));
  EXPECT_EQ(list_text(b, 54), padded("CA", 18));
  EXPECT_EQ(list_text(b, 64), padded("TA", 18) + padded("EA", 18));
  // Entries: (type, size, first value, dims, dimensions...), tables
  // (4, descriptor length, descriptor position, reals, real position, variables).
  const std::vector<std::int32_t> info = {1, 3, 1, 1, 3,      //  1: IA
                                          2, 6, 1, 2, 2, 3,   //  6: RA
                                          2, 0, 0, 2, 2, 10,  // 12: FROMACD, filled by the ACD loader
                                          3, 2, 1, 1, 2,      // 18: CA, first character position 1
                                          4, 3, 4, 2, 7, 2,   // 23: TA
                                          6, 2, 9, 1, 2};     // 29: EA
  EXPECT_EQ(list_ints(b, 55), info);
  EXPECT_EQ(list_ints(b, 56), (std::vector<std::int32_t>{1}));
  EXPECT_EQ(list_ints(b, 57), (std::vector<std::int32_t>{6, 12}));
  EXPECT_EQ(list_ints(b, 58), (std::vector<std::int32_t>{18}));
  EXPECT_EQ(list_ints(b, 65), (std::vector<std::int32_t>{23, 29}));
  EXPECT_EQ(list_ints(b, 59), (std::vector<std::int32_t>{1, 2, 3, 2, 1, 2}));
  EXPECT_EQ(list_reals(b, 60), (std::vector<double>{1, 2, 3, 4, 5, 6, 0.5, 1.5, 100.0, 50.0}));
  EXPECT_EQ(list_text(b, 61), std::string("ON\0OFF\0", 7) + std::string(133 - 7, ' '));

  EXPECT_EQ(res.entry.flags[17], static_cast<std::int32_t>(info.size()));
  EXPECT_EQ(res.entry.flags[18], 6);
  EXPECT_EQ(res.entry.flags[19], 10);
  EXPECT_EQ(res.entry.flags[20], 6);
  EXPECT_EQ(res.entry.flags[21], 1);
}

}  // namespace
}  // namespace tna::testing::TNA_TEST_FILE_ID
