/*
 * Holds the parameter-case records and the process-wide state the layer shares: each piece sits in
 * a function-local static, reached only through its accessor. ParJudging and ParMessageLine are
 * scoped guards that set that state on construction and put back the earlier values on
 * destruction, so nested scopes unwind in order. par_message reads the current line set by
 * ParMessageLine to prefix its text, and par_refuse_not_finite reads the current statement.
 * par_reset_for_tests returns all of it, and the state of the related modules it calls, to the
 * program-start values.
 */
#include "paramcases/records.hpp"

#include <string>
#include <utility>

#include "frame/fatal.hpp"
#include "frame/flags.hpp"
#include "frame/global_arrays.hpp"
#include "frame/messages.hpp"
#include "frame/strings.hpp"
#include "paramcases/case_file.hpp"
#include "paramcases/parwrt.hpp"
#include "paramcases/run_loop.hpp"
#include "store/model_directory.hpp"
#include "store/submodel_prefix.hpp"

namespace tna {

ParnumRecord PARNUM;
ParchrRecord PARCHR;

// Indexes from 1: k=1 is words[0] and k=7 is words[6]; any other k goes to ERROR.
std::int32_t& ParnumRecord::operator()(int k) {
  if (k < 1 || k > static_cast<int>(words.size())) ERROR("PARNUM");
  return words[static_cast<std::size_t>(k - 1)];
}

namespace {

std::int64_t& message_line() {
  static std::int64_t line = 0;
  return line;
}

std::string& message_statement() {
  static std::string statement;
  return statement;
}

bool& judging() {
  static bool on = false;
  return on;
}

bool& judged_texts_changed() {
  static bool changed = false;
  return changed;
}

std::optional<std::string>& judged_title() {
  static std::optional<std::string> title;
  return title;
}

std::map<std::int64_t, std::vector<double>>& judged_arrays() {
  static std::map<std::int64_t, std::vector<double>> arrays;
  return arrays;
}

// The hook is a no-op lambda, not an empty std::function, so the run loop can call it without a
// check; calling an empty one would throw std::bad_function_call.
ParamcaseSeams default_seams() {
  ParamcaseSeams s;
  s.reset_case_state = [] {};
  return s;
}

}  // namespace

std::int64_t& par_options_line() {
  static std::int64_t line = 0;
  return line;
}

ParamcaseSeams& paramcase_seams() {
  static ParamcaseSeams seams = default_seams();
  return seams;
}

// Saves the outer judging flag, then clears the notes, even when this guard is nested inside
// another one.
ParJudging::ParJudging() : previous_(judging()) {
  judging() = true;
  judged_texts_changed() = false;
  judged_title().reset();
  judged_arrays().clear();
}
// Clears the judged arrays only when judging ends for good, so an outer guard keeps the arrays it
// has built up.
ParJudging::~ParJudging() {
  judging() = previous_;
  if (!judging()) judged_arrays().clear();
}
bool par_judging() { return judging(); }
void par_judging_note_text_change() { judged_texts_changed() = true; }
bool par_judging_texts_changed() { return judging() && judged_texts_changed(); }
void par_judging_note_title(std::string_view title) { judged_title() = std::string(title); }
std::optional<std::string> par_judging_take_title() { return std::exchange(judged_title(), std::nullopt); }
std::map<std::int64_t, std::vector<double>>& par_judged_arrays() { return judged_arrays(); }
void par_judging_restart_arrays() { judged_arrays().clear(); }

void par_reset_for_tests() {
  judging() = false;
  judged_texts_changed() = false;
  judged_title().reset();
  judged_arrays().clear();
  message_line() = 0;
  message_statement().clear();
  par_options_line() = 0;
  par_lines_reset();
  par_release_file();
  PARNUM = ParnumRecord{};
  PARCHR = ParchrRecord{};
  paramcase_seams() = default_seams();
  parwrt_reset_for_tests();
  par_run_loop_reset_for_tests();
}

std::int32_t read_submodel_prefix(std::string_view text, std::int32_t current, std::int32_t report, std::int32_t& m,
                                  std::size_t& rest) {
  m = current;
  rest = 0;
  std::int32_t colon = 0;
  SQNDEX(text, ":", colon);
  // When there is no colon, m stays the current submodel and rest stays 0.
  if (colon == 0) return 0;
  if (FLAGS.NumSubmodels < 1) return -1;
  std::int32_t position = 1, status = -1;
  LSMINT(model_directory(), FLAGS.NumSubmodels, report, current, gar_modelnames.vec(), text,
         static_cast<std::int32_t>(text.size()), position, m, status);
  // A reader status of 0 that still gives no submodel (m below 1) is turned into failure 2.
  if (status == 0 && m < 1) status = 2;
  // Turns the reader's 1-based position into an offset from 0: position 5 gives rest 4.
  rest = static_cast<std::size_t>(position) - 1;
  return status;
}

// Saves the outer line and statement, so that leaving this scope restores the messages of the
// enclosing one.
ParMessageLine::ParMessageLine(std::int64_t line, std::string_view statement)
    : previous_line_(message_line()), previous_statement_(message_statement()) {
  message_line() = line;
  message_statement() = statement;
}

ParMessageLine::~ParMessageLine() {
  message_line() = previous_line_;
  message_statement() = previous_statement_;
}

bool par_replace_controls(std::string& s, char with) {
  bool any = false;
  for (char& c : s) {
    // The unsigned cast keeps bytes of 0x80 and above from turning negative, so they are never
    // taken as control characters.
    const auto u = static_cast<unsigned char>(c);
    if ((u < 0x20 && c != '\t') || u == 0x7f) {
      c = with;
      any = true;
    }
  }
  return any;
}

void par_message(std::string_view text, int severity, int number, std::string_view routine) {
  std::string shown =
      message_line() <= 0 ? std::string(text) : "Line " + std::to_string(message_line()) + ": " + std::string(text);
  par_replace_controls(shown, '?');
  SETERX(shown, severity, number, routine);
}

void par_fail(std::string_view text, std::size_t length, int number, std::string_view routine) {
  // substr stops at the end of the text, so a length longer than the text passes the whole of it.
  par_message(text.substr(0, length), 3, number, routine);
}

void par_refuse_not_finite(std::string_view reference, std::string_view factor, int number, std::string_view routine) {
  const std::string statement = message_statement().empty()
                                    ? std::string(text_trimmed(reference)) + "*" + std::string(text_trimmed(factor))
                                    : message_statement();
  par_message("SCALE gives a value that is not a finite number@SCALE " + statement, 3, number, routine);
}

}  // namespace tna
