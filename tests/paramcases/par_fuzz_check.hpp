// Properties of the parameter-case readers on arbitrary input, shared by the
// libFuzzer target fuzz/paramcases_fuzz.cpp and the seeded test of the suite.
// The first byte chooses what the rest is:
//  0 a value text: the literal, expression and quoted-text readers return one
//    of their flags, an accepted real is finite, an accepted text holds no
//    control character but tab, and short expressions agree with the
//    independent evaluator of expression_reference.hpp;
//  1 a line: squeezing keeps within its 256 characters and the options
//    parser returns one of its statuses, sets its switches to 0 or 1 and
//    stores a list only with its switch;
//  2 a whole parameter-case file, prepared as the set-up prepares it and then
//    run through the run loop on a small model (four submodels, no fluid
//    nodes, no conductors or arrays: node, conductor and array statements
//    meet empty stores) with blocks that do nothing, starting from the saved
//    state each time: every per-case file the preparation names lies in the
//    run's folder, is named by its stem and holds no control character; the
//    loop returns, or ends the run through its fatal end (a case may set
//    WIDTH out of range), and never counts more than 10000 cases.
// Free of the test framework; a violated property is returned as a text.
// Works in the current folder (PARFUZZ.PAR, PARFUZZ.COM).
#pragma once

#include <cmath>
#include <cstdint>
#include <fstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "frame/blocks.hpp"
#include "frame/control_constants.hpp"
#include "frame/files.hpp"
#include "frame/flags.hpp"
#include "frame/run_end.hpp"
#include "frame/seams.hpp"
#include "paramcases/case_file.hpp"
#include "paramcases/records.hpp"
#include "paramcases/run_loop.hpp"
#include "paramcases/statements.hpp"
#include "paramcases/values.hpp"
#include "runtime/units.hpp"
#include "store/state_file.hpp"
#include "tests/paramcases/expression_reference.hpp"
#include "tests/store/list_model_builder.hpp"

namespace tna::testing {

inline void throw_par_run_end(int status) { throw RunEnded{status}; }

// The model, its saved state on the state unit, blocks that do nothing, and
// an end of run that throws. Messages of severity 3 and below are not printed.
inline void prepare_par_fuzz() {
  frame_reset_for_tests();
  par_reset_for_tests();
  reset_model_blocks();
  frame_seams().run_end = throw_par_run_end;
  io::unit_reopen_stdout("/dev/null");
  build_list_model({{"CASES", 0, {{1, "N1"}}, {}, {}},
                    {"PLATE", 1, {{1, "P1"}}, {}, {}},
                    {"PANEL", 2, {{2, "Q2"}}, {}, {}},
                    {"B", 1, {{3, "B3"}}, {}, {}}});
  // Work space for the node, conductor and array statements.
  FLAGS.LenDynamicCore = 1000;
  gar_dynamiccoreint.allocate(FLAGS.LenDynamicCore);
  gar_dynamiccorereal.allocate(FLAGS.LenDynamicCore);
  FLAGS.NextFreeIntCore = 1;
  FLAGS.NextFreeRealCore = 1;
  FLAGS.NumCCLocalInt = kNumLocalInt;
  cc_allocate_local_records(FLAGS.NumSubmodels);
  SLDINC();
  GLOI.WIDTH = 132;
  GLOI.LENGTH = 60;
  GLOI.MLEVEL = 3;
  io::unit_open(kUnitState, "PARFUZZ.COM", io::Form::Unformatted, "UNKNOWN");
  std::int32_t status = 0;
  DMPCOM(kUnitState, status);
}

inline bool is_expression_text(std::string_view text) {
  if (text.size() >= 20) return false;  // fewer than 20 values pending
  for (char c : text) {
    if (c == ' ' || c == '\t' || c == '\'') return false;
  }
  return true;
}

inline std::string check_value_text(std::string_view text) {
  double real = 0.0;
  std::int32_t integer = 0;
  std::int32_t error = 0;
  PARRGT(text, real, error);
  if (error < 0 || error > 3) return "PARRGT flag " + std::to_string(error);
  if (error == 0 && !std::isfinite(real)) return "PARRGT accepted a value that is not finite";
  if (is_expression_text(text)) {
    const auto expected = ReferenceExpression<true>::evaluate(text);
    if ((error == 0) != expected.has_value() || (expected && *expected != real)) {
      return "PARRGT and the reference differ on \"" + std::string(text) + "\"";
    }
  }
  PARIGT(text, integer, error);
  if (error < 0 || error > 2) return "PARIGT flag " + std::to_string(error);
  if (is_expression_text(text)) {
    const auto expected = ReferenceExpression<false>::evaluate(text);
    if ((error == 0) != expected.has_value() || (expected && *expected != integer)) {
      return "PARIGT and the reference differ on \"" + std::string(text) + "\"";
    }
  }
  PARRVL(text, real, error);
  if (error < 0 || error > 3 || (error == 0 && !std::isfinite(real))) return "PARRVL";
  PARIVL(text, integer, error);
  if (error < 0 || error > 1 || (error == 0 && integer < 0)) return "PARIVL";
  std::string value(8, ' ');
  PARZVL(text, value, error);
  if (error < 0 || error > 2) return "PARZVL flag";
  for (char c : value) {
    const auto u = static_cast<unsigned char>(c);
    if (error == 0 && ((u < 0x20 && c != '\t') || u == 0x7f)) return "PARZVL let a control character through";
  }
  return {};
}

inline std::string check_line(std::string_view text) {
  const std::string line = text_padded(text.substr(0, kParLineLength), kParLineLength);
  for (std::int32_t start : {0, 1}) {
    std::int32_t quote = start;
    std::string squeezed(kParLineLength, 'x');
    std::int32_t length = -1;
    SDBLKH(line, quote, squeezed, length);
    if (length < 0 || length > static_cast<std::int32_t>(kParLineLength) || (quote != 0 && quote != 1)) {
      return "SDBLKH length " + std::to_string(length);
    }
    std::int32_t check = 7, parmonly = 7, status = -1;
    std::int32_t w[6] = {0, 0, 0, 0, 0, 0};
    std::string csv(256, ' '), gff(256, ' '), tmd(256, ' ');
    PAROPT(squeezed, check, parmonly, w[0], w[1], w[2], w[3], w[4], w[5], csv, gff, tmd, status);
    if (status < 0 || status > 8 || (check != 0 && check != 1) || (parmonly != 0 && parmonly != 1)) {
      return "PAROPT status " + std::to_string(status);
    }
    for (const std::int32_t word : w) {
      if (word != 0 && word != 1) return "PAROPT set a switch to " + std::to_string(word);
    }
    // A list is stored only with its switch (CSV on, GFF on, TMD on).
    const std::pair<const std::string*, std::int32_t> lists[] = {{&csv, w[1]}, {&gff, w[3]}, {&tmd, w[4]}};
    for (const auto& [list, on] : lists) {
      if (on == 0 && *list != std::string(256, ' ')) return "PAROPT stored a list without switching it on";
      if (list->size() != 256) return "PAROPT changed a list's length";
    }
  }
  return {};
}

inline std::string check_case_file(std::string_view content) {
  {
    std::ofstream out("PARFUZZ.PAR", std::ios::binary | std::ios::trunc);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
  }
  if (io::unit_open(kUnitParameters, "PARFUZZ.PAR", io::Form::Formatted, "OLD") != 0) return "cannot open";
  std::int32_t status = 0;
  RSTCOM(kUnitState, status);  // every file starts from the same state
  if (status != 0) return "the saved state could not be restored";
  try {
    std::vector<RunOutputFile> outputs;
    par_prepare_run_loop("PARFUZZ", kUnitParameters, outputs, status);
    for (const RunOutputFile& file : outputs) {
      if (file.name.rfind("PARFUZZ_PAR", 0) != 0) return "a per-case file not of the stem: " + file.name;
      for (const char c : file.name) {
        const auto u = static_cast<unsigned char>(c);
        if (c == '/' || c == '\\' || u < 0x20 || u == 0x7f)
          return "a per-case file name holds '" + std::string(1, c) + "'";
      }
    }
    if (status != 0) {
      io::unit_close(kUnitParameters);
      return {};
    }
    PARAMX(1, "PARFUZZ", status, kUnitState, kUnitParameters, kUnitCsv);
  } catch (const RunEnded&) {
    prepare_par_fuzz();  // the close-down ran: start again
    return {};
  }
  io::unit_close(kUnitParameters);
  if (PARNUM(2) < 0 || PARNUM(2) > kMaxParameterCases + 1) return "case count " + std::to_string(PARNUM(2));
  return {};
}

inline std::string check_par_input(std::string_view input) {
  if (input.empty()) return {};
  const unsigned mode = static_cast<unsigned char>(input[0]) % 3u;
  input.remove_prefix(1);
  if (mode == 0) return check_value_text(input);
  if (mode == 1) return check_line(input);
  return check_case_file(input);
}

}  // namespace tna::testing
