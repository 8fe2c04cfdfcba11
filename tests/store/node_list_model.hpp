// A small model in memory for the node-list, prefix and group-list tests: the
// submodel tree (directory words 1-3, 16, 18 and the names), thermal and
// fluid nodes with numbers, labels and statuses, and node aliases. Conductor
// stores are not built; nothing here needs them. Also the capture of the
// printed output and the framed messages expected in it.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "frame/flags.hpp"
#include "frame/global_arrays.hpp"
#include "frame/messages.hpp"
#include "store/group_nodes.hpp"
#include "store/model_directory.hpp"
#include "tests/frame/frame_fixture.hpp"

namespace tna::testing {

struct ListNode {
  std::int32_t number = 0;
  std::string label;
  char status = 'D';
};

struct ListSubmodel {
  std::string name;
  std::int32_t level = 0;  // depth-first order, 0 for the main model
  std::vector<ListNode> thermal;
  std::vector<ListNode> fluid;
  std::vector<std::pair<std::string, std::int32_t>> aliases;  // name, user node number
};

// Fills FLAGS and the global arrays from the description.
inline void build_list_model(const std::vector<ListSubmodel>& model) {
  flags_reset_for_tests();
  gar_reset_for_tests();
  ndssmd_reset();
  std::int64_t nt = 0, nf = 0, na = 0;
  for (const ListSubmodel& s : model) {
    nt += static_cast<std::int64_t>(s.thermal.size());
    nf += static_cast<std::int64_t>(s.fluid.size());
    na += static_cast<std::int64_t>(s.aliases.size());
  }
  const auto ns = static_cast<std::int32_t>(model.size());
  FLAGS.NumSubmodels = ns;
  FLAGS.NumThermalNodes = static_cast<std::int32_t>(nt);
  FLAGS.NumFluidNodes = static_cast<std::int32_t>(nf);
  FLAGS.NumNodeAliases = static_cast<std::int32_t>(na);
  gar_allocate(gar_counts_from_flags());
  Mat<std::int32_t> dir = model_directory();
  for (std::int32_t m = 1; m <= ns; ++m) {
    const ListSubmodel& s = model[static_cast<std::size_t>(m - 1)];
    dir(kDirLevel, m) = s.level;
    std::int32_t size = 1;
    while (m + size <= ns && model[static_cast<std::size_t>(m + size - 1)].level > s.level) ++size;
    dir(kDirSubtree, m) = size;
    text_assign(gar_modelnames(m), s.name);
    text_assign(gar_submodelnames(m), s.name);
    const std::int32_t t0 = dir(kDirThermalNodes, m);
    for (std::size_t i = 0; i < s.thermal.size(); ++i) {
      const std::int64_t g = t0 + static_cast<std::int64_t>(i) + 1;
      gar_thermalnodenums(g) = s.thermal[i].number;
      text_assign(gar_thermalnodelabels(g), s.thermal[i].label);
      text_assign(gar_thermalnodestatuses(g), std::string(1, s.thermal[i].status));
    }
    const std::int32_t f0 = dir(kDirFluidNodes, m);
    for (std::size_t i = 0; i < s.fluid.size(); ++i) {
      const std::int64_t g = f0 + static_cast<std::int64_t>(i) + 1;
      gar_fluidnodenums(g) = s.fluid[i].number;
      text_assign(gar_fluidnodelabels(g), s.fluid[i].label);
      text_assign(gar_fluidnodestatuses(g), std::string(1, s.fluid[i].status));
    }
    auto aliases = s.aliases;
    std::sort(aliases.begin(), aliases.end());
    const std::int32_t a0 = dir(kDirAliases, m);
    for (std::size_t i = 0; i < aliases.size(); ++i) {
      text_assign(gar_nodealiasnames(a0 + static_cast<std::int64_t>(i) + 1), aliases[i].first);
      gar_nodealiasnumbers(a0 + static_cast<std::int64_t>(i) + 1) = aliases[i].second;
    }
    dir(kDirThermalNodes, m + 1) = t0 + static_cast<std::int32_t>(s.thermal.size());
    dir(kDirFluidNodes, m + 1) = f0 + static_cast<std::int32_t>(s.fluid.size());
    dir(kDirAliases, m + 1) = a0 + static_cast<std::int32_t>(s.aliases.size());
  }
}

// Internal index of node `number` of submodel m, thermal nodes first (0 when
// there is none).
inline std::int32_t index_of(std::int32_t m, std::int32_t number) {
  const Mat<std::int32_t> dir = model_directory();
  for (std::int32_t i = dir(kDirThermalNodes, m) + 1; i <= dir(kDirThermalNodes, m + 1); ++i)
    if (gar_thermalnodenums(i) == number) return i;
  for (std::int32_t j = dir(kDirFluidNodes, m) + 1; j <= dir(kDirFluidNodes, m + 1); ++j)
    if (gar_fluidnodenums(j) == number) return FLAGS.NumThermalNodes + j;
  return 0;
}

// The printed lines of every framed message, counter line blanked.
inline std::vector<std::vector<std::string>> printed_frames(const std::string& output) {
  std::vector<std::vector<std::string>> out;
  const std::vector<std::string> lines = split_lines(output);
  for (std::size_t k = 0; k + 1 < lines.size(); ++k) {
    if (lines[k + 1].find("| MESSAGE") == std::string::npos) continue;
    std::vector<std::string> f;
    std::size_t j = k;
    for (; j < lines.size(); ++j) {
      f.push_back(lines[j]);
      if (j > k + 1 && lines[j].rfind("@---", 0) == 0) break;
    }
    if (j + 1 < lines.size()) f.push_back(lines[j + 1]);
    f[1] = "";
    out.push_back(f);
    k = j;
  }
  return out;
}

// The frame of one SETERX or ERRNEW message, counter line blanked.
inline std::vector<std::string> frame_of(FrameKind kind, std::string_view text, int title, int number,
                                         std::string_view routine) {
  std::vector<std::string> f = message_frame_lines(kind, text, title, number, routine, 1, false);
  f[1] = "";
  return f;
}

// A fresh frame, an empty group-list cache and printed output captured.
class ListFixture : public FrameFixture {
 protected:
  void SetUp() override {
    FrameFixture::SetUp();
    lschnd_reset_for_tests();
    capture_print();
  }
  void TearDown() override {
    lschnd_reset_for_tests();
    ndssmd_reset();
    FrameFixture::TearDown();
  }
  // Frames printed since the last call.
  std::vector<std::vector<std::string>> new_frames() {
    const std::string all = printed();
    const std::string fresh = all.substr(std::min(seen_, all.size()));
    seen_ = all.size();
    return printed_frames(fresh);
  }
  // Exactly one SETERX frame was printed since the last call, with this text.
  void expect_message(std::string_view text, int severity, int number, std::string_view routine) {
    const auto frames = new_frames();
    ASSERT_EQ(frames.size(), 1u) << "expected one message: " << text;
    EXPECT_EQ(frames[0], frame_of(FrameKind::Seterx, text, severity, number, routine));
  }
  void expect_no_message() { EXPECT_TRUE(new_frames().empty()); }

 private:
  std::size_t seen_ = 0;
};

}  // namespace tna::testing
