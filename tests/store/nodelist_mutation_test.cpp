// Seeded mutation test of the node-list texts, submodel prefixes, group lists
// and entity look-up: a few thousand texts made by mutating a corpus of
// well-formed and broken node-list texts, each checked with the properties
// of nodelist_fuzz_check.hpp under a changing submodel argument, report
// flag, node group and capacity. A crash or a sanitizer report fails the
// suite as well. Fixed seed: the same texts on every run.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "runtime/units.hpp"
#include "store/group_nodes.hpp"
#include "tests/store/node_list_model.hpp"
#include "tests/store/nodelist_fuzz_check.hpp"

namespace tna::testing::TNA_TEST_FILE_ID {
namespace {

const char* const kSeeds[] = {
    "#1",
    "#1-2,5",
    "# 1 , 2",
    "#SUB:1-5;B:10",
    "#AL,X1",
    "#SUB:T",
    "#A:3",
    "#SUB:A:3",
    "#CURRENT:9",
    "#current:4",
    "#CURRENT:A:4",
    "#5;SUB:5;7",
    "#1-;5",
    "#3-1",
    "#1-2-3",
    "#1,,2",
    "#:1",
    "#SUB::1",
    "#'A L'",
    "#(1)",
    "#A:B:C:1",
    "#0-2147483647",
    "#99999999999",
    "#SUB:1-5,T-5",
    "A1",
    "S",
    "B1",
    "",
    " #1",
    "   ",
    "QAI(5)",
    "FRG",
    "G",
    "#;;;",
    "#SUB:;B:;",
    "#1-5,7-9;CURRENT:",
};

// One mutation: replace, insert or delete a character, duplicate a stretch,
// or splice in a piece of another seed.
std::string mutate_text(std::string s, std::mt19937& rng) {
  static const std::string alphabet = "#:;,-'( )0123456789ABCSUBTXLaburcent\t";
  std::uniform_int_distribution<int> op(0, 4);
  const auto pick = [&rng](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n)(rng); };
  const char c = alphabet[pick(alphabet.size() - 1)];
  switch (op(rng)) {
    case 0:
      if (!s.empty()) s[pick(s.size() - 1)] = c;
      break;
    case 1: s.insert(s.begin() + static_cast<std::ptrdiff_t>(pick(s.size())), c); break;
    case 2:
      if (!s.empty()) s.erase(pick(s.size() - 1), 1);
      break;
    case 3:
      if (!s.empty() && s.size() < 600) {
        const std::size_t at = pick(s.size() - 1);
        s.insert(at, s.substr(at, pick(s.size() - at)));
      }
      break;
    default: {
      const std::string other = kSeeds[pick(std::size(kSeeds) - 1)];
      s.insert(pick(s.size()), other.substr(other.empty() ? 0 : pick(other.size() - 1)));
      break;
    }
  }
  return s;
}

class NodeListMutation : public FrameFixture {
 protected:
  void SetUp() override {
    FrameFixture::SetUp();
    ASSERT_EQ(io::unit_reopen_stdout("/dev/null"), 0);  // the reports of thousands of bad texts
    build_list_model(fuzz_model());
  }
  void TearDown() override {
    lschnd_reset_for_tests();
    ndssmd_reset();
    FrameFixture::TearDown();
  }
};

TEST_F(NodeListMutation, PropertiesHoldForMutatedTexts) {
  std::mt19937 rng(20240611u);
  std::uniform_int_distribution<std::uint32_t> selector(0, 511);
  int checked = 0;
  for (const char* seed : kSeeds) {
    std::string text = seed;
    for (int round = 0; round < 80; ++round) {
      lschnd_reset_for_tests();
      const std::uint32_t sel = selector(rng);
      const std::string failure = check_node_list_text(text, sel);
      ASSERT_TRUE(failure.empty()) << failure << " for \"" << text << "\" with selector " << sel;
      ++checked;
      text = (round % 10 == 9) ? std::string(seed) : mutate_text(text, rng);
    }
  }
  EXPECT_EQ(checked, 80 * static_cast<int>(std::size(kSeeds)));
}

TEST_F(NodeListMutation, ANumberedTextLongOnlyForItsBlanksIsRefusedByTheOneNodeEvaluatorAlone) {
  // Found by the fuzz target: 513 significant characters that squeeze to
  // "#1;1". The one-node evaluator refuses the text for its length before
  // it removes the blanks; the whole expansion removes them first and
  // succeeds. Every selector: each spec, flag, group and capacity.
  const std::string text = "#1" + std::string(509, ' ') + ";1";
  for (std::uint32_t sel = 0; sel < 512; ++sel) {
    lschnd_reset_for_tests();
    const std::string failure = check_node_list_text(text, sel);
    ASSERT_TRUE(failure.empty()) << failure << " with selector " << sel;
  }
}

TEST_F(NodeListMutation, LongTextsAroundTheLimit) {
  // Numbered texts of 500 to 520 significant characters, with and without
  // blanks to squeeze, and an open quote holding blanks.
  for (std::size_t length = 500; length <= 520; ++length) {
    std::string digits = "#1";
    while (digits.size() < length) digits += digits.size() % 2 == 0 ? "," : "1";
    std::string spaced = "#";
    while (spaced.size() < length) spaced += spaced.size() % 2 == 0 ? " " : "1";
    const std::string quoted = "#'" + std::string(length - 3, ' ') + "'";
    for (const std::string& text : {digits, spaced, quoted}) {
      for (std::uint32_t sel : {0u, 16u, 1u + 64u, 6u + 128u}) {
        lschnd_reset_for_tests();
        const std::string failure = check_node_list_text(text, sel);
        ASSERT_TRUE(failure.empty()) << failure << " for a text of " << text.size() << " characters";
      }
    }
  }
}

}  // namespace
}  // namespace tna::testing::TNA_TEST_FILE_ID
