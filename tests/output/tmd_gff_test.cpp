// The GFF entity string: selections and the failure messages.
#include <string>
#include <vector>

#include "frame/messages.hpp"
#include "output/gff_entity_list.hpp"
#include "tests/output/tmd_fixture.hpp"
#include "tests/store/message_frames.hpp"

namespace tna::testing::TNA_TEST_FILE_ID {
namespace {

// Outputs of one parse; the -1 starting values show any result the parser did not write.
struct Parsed {
  std::int32_t nodes = -1, conductors = -1, constants = -1;
  std::vector<std::int32_t> node_flags;
  std::vector<std::int32_t> conductor_flags;
  // Messages raised during the parse, taken as the change in the seterx counter across the call.
  std::int64_t messages = 0;
};

// User entities: real "HEATFLUX", "TWICE"; integer "TWICE"; character
// "AVERYLONGNAME" (13 characters).
class Gff : public TmdFixture {
 protected:
  void SetUp() override {
    TmdFixture::SetUp();
    // Entries 1 and 2 hold the real names, 3 the integer name and 5 the character name; entry 4
    // stays unset.
    names_.allocate(6, 18);
    text_assign(names_(1), "HEATFLUX");
    text_assign(names_(2), "TWICE");
    text_assign(names_(3), "TWICE");
    text_assign(names_(5), "AVERYLONGNAME");
  }
  // 41 built-in flags, then 2 real, 1 integer, 1 character.
  Parsed parse(const std::string& text) {
    Parsed p;
    // There are 45 node flags: 41 built-in, then HEATFLUX at 42, real TWICE at 43, integer TWICE
    // at 44 and the character name at 45. There are 6 conductor kinds.
    p.node_flags.assign(45, -1);
    p.conductor_flags.assign(6, -1);
    const std::int64_t before = seterx_message_count();
    GffParseEntityList(text, "DMPTMD", names_.vec(), 2, 3, 1, 1, 2, p.nodes, p.conductors, p.constants, p.node_flags,
                       p.conductor_flags);
    p.messages = seterx_message_count() - before;
    return p;
  }
  // Builds 0/1 flags from 1-based codes: only({2, 3}) sets indexes 1 and 2. An empty list gives
  // all zeros, which differs from the -1 of untouched flags.
  static std::vector<std::int32_t> only(std::initializer_list<int> codes, int size = 45) {
    std::vector<std::int32_t> v(static_cast<std::size_t>(size), 0);
    for (int c : codes) v[static_cast<std::size_t>(c - 1)] = 1;
    return v;
  }
  TextArray names_;
};

TEST_F(Gff, SelectionsOfTheBlocks) {
  const std::vector<std::int32_t> all_nodes(45, 1), all_kinds(6, 1), untouched_nodes(45, -1), untouched_kinds(6, -1);
  struct Case {
    std::string text;
    std::int32_t nodes, conductors, constants;
    std::vector<std::int32_t> node_flags, conductor_flags;
  };
  // A blank string selects every block and flag, a bare block name sets all of that block's flags,
  // and a list sets only the flags it names. A block that is not named gets 0 and its flags stay
  // at -1. A later NODES list replaces an earlier one, and TWICE sets both its real and its
  // integer flag.
  const std::vector<Case> cases = {
      {"", 1, 1, 1, all_nodes, all_kinds},
      {"   ", 1, 1, 1, all_nodes, all_kinds},
      {"NODES, CONDUCTORS, CONSTANTS", 1, 1, 1, all_nodes, all_kinds},
      {"NODES(T, C)", 1, 0, 0, only({2, 3}), untouched_kinds},
      {"NODES(T), NODES(C)", 1, 0, 0, only({3}), untouched_kinds},
      {"\tNODES( \tT ,L)", 1, 0, 0, only({1, 2}), untouched_kinds},
      {"NODES(TWICE, HEATFLUX)", 1, 0, 0, only({42, 43, 44}), untouched_kinds},
      {"CONDUCTORS(GV, M, GP)", 0, 1, 0, untouched_nodes, only({4, 5, 6}, 6)},
      {"CONSTANTS(anything at all)", 0, 0, 1, untouched_nodes, untouched_kinds},
      {"NODES,", 1, 0, 0, all_nodes, untouched_kinds},
  };
  for (const Case& c : cases) {
    const Parsed p = parse(c.text);
    EXPECT_EQ(p.messages, 0) << c.text;
    EXPECT_EQ(p.nodes, c.nodes) << c.text;
    EXPECT_EQ(p.conductors, c.conductors) << c.text;
    EXPECT_EQ(p.constants, c.constants) << c.text;
    EXPECT_EQ(p.node_flags, c.node_flags) << c.text;
    EXPECT_EQ(p.conductor_flags, c.conductor_flags) << c.text;
  }
}

TEST_F(Gff, FaultsAreReportedAndParsingGoesOn) {
  struct Case {
    std::string text;
    std::string message;  // a piece of the printed message
    std::vector<std::int32_t> node_flags;
    std::int32_t constants;
  };
  // Each case raises exactly one message and parsing goes on: after the comma fault CONSTANTS is
  // still read, and an unclosed list keeps the flags it has read. A bad block name leaves the node
  // flags at -1, while an empty or bad name inside the brackets leaves them at 0.
  const std::vector<Case> cases = {
      {"nodes", "Found \"nodes\"", std::vector<std::int32_t>(45, -1), 0},
      {"NODES, ", "Found \"\"", std::vector<std::int32_t>(45, 1), 0},
      {"NODES()", "Entity name invalid", only({}), 0},
      {"NODES(AVERYLONGNAME)", "'AVERYLONGN' found in", only({}), 0},
      {"NODES(T) X, CONSTANTS", "Comma missing after close-bracket", only({2}), 1},
      {"NODES(T, C", "Close-bracket missing", only({2, 3}), 0},
  };
  for (const Case& c : cases) {
    const Parsed p = parse(c.text);
    EXPECT_EQ(p.messages, 1) << c.text;
    EXPECT_NE(printed().find(c.message), std::string::npos) << c.text << "\n" << printed();
    EXPECT_EQ(p.node_flags, c.node_flags) << c.text;
    EXPECT_EQ(p.constants, c.constants) << c.text;
  }
  // The valid GL still sets kind 1 while GX is reported.
  const Parsed p = parse("CONDUCTORS(GL, GX)");
  EXPECT_EQ(p.messages, 1);
  EXPECT_EQ(p.conductor_flags, only({1}, 6));
  EXPECT_NE(printed().find("Invalid conductor type"), std::string::npos);
  EXPECT_NE(printed().find("'GX' found in"), std::string::npos);
}

TEST_F(Gff, TheCaretPointsAtTheFaultyCharacter) {
  // In 'NODES(T) X' the blank after ')' is at index 8, and in 'AB,NODES(T' the '(' is also at
  // index 8, so both carets follow 8 blanks.
  parse("NODES(T) X");
  parse("AB,NODES(T");
  const std::string out = printed();
  // The caret line: blanks up to the column of the character after ")" and
  // under "(" respectively, counted from the string's first character.
  EXPECT_NE(out.find(std::string(8, ' ') + "^"), std::string::npos) << out;
  EXPECT_NE(out.find(std::string(8, ' ') + "^"), std::string::npos) << out;
}

TEST_F(Gff, AListLongerThanAHundredCharactersIsReadToItsClosingBracket) {
  std::string list;
  // Thirty repeats of 'T,   ' make a 150-character list, well past a hundred characters.
  for (int k = 0; k < 30; ++k) list += "T,   ";
  const Parsed p = parse("NODES(" + list + "C), CONSTANTS");
  EXPECT_EQ(p.messages, 0) << printed();
  EXPECT_EQ(p.node_flags, only({2, 3}));
  EXPECT_EQ(p.constants, 1);
}

}  // namespace
}  // namespace tna::testing::TNA_TEST_FILE_ID

namespace tna::testing::TNA_TEST_FILE_ID {
namespace {

TEST_F(Gff, MessageTextsAreFramedExactly) {
  parse("NODES(T) X");
  parse("CONDUCTORS(GX)");
  parse("Wrong");
  // Each message forms one frame; its parts are joined by '@', and a line break inside a part
  // appears as <NL>.
  const auto frames = printed_frames(printed());
  ASSERT_EQ(frames.size(), 3u) << printed();
  EXPECT_EQ(frames[0], frame_of(FrameKind::Seterx,
                                "Comma missing after close-bracket@Parsing GFF entity string@'NODES(T) X'<NL>" +
                                    std::string(8, ' ') + "^@DMPTMD called",
                                3, 1, "ParseGffEntityList"));
  EXPECT_EQ(frames[1], frame_of(FrameKind::Seterx,
                                "Invalid conductor type@Parsing GFF entity string@'GX' found in<NL>'CONDUCTORS(GX)'"
                                "@DMPTMD called",
                                3, 4, "ParseGffEntityList"));
  EXPECT_EQ(frames[2],
            frame_of(FrameKind::Seterx, "Invalid block name@Parsing GFF entity string@Found \"Wrong\"@DMPTMD called", 3,
                     5, "ParseGffEntityList"));
}

}  // namespace
}  // namespace tna::testing::TNA_TEST_FILE_ID
