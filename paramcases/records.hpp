// The parameter-case records and the layer's seams.
//
// PARNUM, 7 integers, all 0 at program start: 1 CSV_OUTPUT=MULTIPLE, 2 the
// current case number (0 during the base run), 3 CSV output on, 4 GFF output
// on, 5 OUTPUT_FROM=VARIABLES2, 6 OUTPUT=MULTIPLE, 7 TMD output on.
// PARCHR, 818 characters, blank at program start: 1-256 the CSV entity list
// (with its parentheses), 257-306 the per-case file base, 307-562 the GFF
// entity list and 563-818 the TMD entity list (both without their quotes).
//
// The case title is not here: it is the control constant PARNAM.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/text.hpp"

namespace tna {

struct ParnumRecord {
  std::array<std::int32_t, 7> words{};
  std::int32_t& operator()(int k);  // 1..7
};
extern ParnumRecord PARNUM;

inline constexpr std::size_t kParchrLength = 818;
inline constexpr std::size_t kParListLength = 256;
inline constexpr std::size_t kParFileBaseLength = 50;

struct ParchrRecord {
  std::array<char, kParchrLength> chars;
  ParchrRecord() { chars.fill(kBlank); }
  TextRef csv_list() { return {chars.data(), kParListLength}; }
  TextRef file_base() { return {chars.data() + kParListLength, kParFileBaseLength}; }
  TextRef gff_list() { return {chars.data() + kParListLength + kParFileBaseLength, kParListLength}; }
  TextRef tmd_list() { return {chars.data() + 2 * kParListLength + kParFileBaseLength, kParListLength}; }
};
extern ParchrRecord PARCHR;

// What the run loop reaches above its own layer. Default: nothing.
struct ParamcaseSeams {
  // Resets the process-wide state of every subsystem that must not carry over
  // from one run to the next; the run loop calls it after the state file has
  // been restored for an "!INITIAL" case.
  std::function<void()> reset_case_state;
};
ParamcaseSeams& paramcase_seams();

// PARNUM zero, PARCHR blank, the seams back to their defaults.
void par_reset_for_tests();

// Reads the submodel prefix ("NAME:" groups) at the start of a reference that
// holds a ":" outside quotes, relative to the current submodel; the prefix
// reader reports its failures when `report` is set. m: the submodel named
// (the current one when the text has no ":"); rest: where the text after the
// prefix starts (from 0). Returns the prefix reader's status: nonzero when the
// prefix names no one submodel.
std::int32_t read_submodel_prefix(std::string_view text, std::int32_t current, std::int32_t report, std::int32_t& m,
                                  std::size_t& rest);

// Reports a failure of a parameter-case routine: severity 3, the text cut to
// `length` characters. The statement or option that caused it changes nothing.
void par_fail(std::string_view text, std::size_t length, int number, std::string_view routine);

// A SCALE statement whose factor makes a value that is not a finite number
// fails as a CHANGE to one does, before anything changes: reports "SCALE
// gives a value that is not a finite number@SCALE <statement>" (the statement
// PARAMC is applying, else "<reference>*<factor>").
void par_refuse_not_finite(std::string_view reference, std::string_view factor, int number, std::string_view routine);

// A message of a parameter-case routine at any severity (SETERX). Control
// characters of the file's text in it are shown as "?" (par_replace_controls).
void par_message(std::string_view text, int severity, int number, std::string_view routine);

// Replaces every control character of s (NUL, ESC, BEL, DEL ...; a tab is
// none) by `with`; true when there was one. The listing and the messages show
// the file's control characters as "?", a case title holds them as "-".
bool par_replace_controls(std::string& s, char with);

// Judging the case file before the base run: while one lives, the appliers
// read every statement's reference and value and judge what needs no block
// to run (the reference selects something, the value can be read and is one
// its target may hold whatever the model's present values; the order of a
// function of one variable's abscissae on the values as the cases would
// leave them, par_judged_arrays), report a failure as they do in a case, and
// stop before they would read the model's present values or change
// anything. PARRD echoes nothing meanwhile.
class ParJudging {
 public:
  ParJudging();
  ~ParJudging();
  ParJudging(const ParJudging&) = delete;
  ParJudging& operator=(const ParJudging&) = delete;

 private:
  bool previous_;
};
bool par_judging();
// While judging: a statement changes labels or character constants (noted
// by the appliers), after which a node reference that selects nothing by its
// label or a constant's text is left to its case, where that change is made.
void par_judging_note_text_change();
bool par_judging_texts_changed();
// While judging: a statement that sets the case title, the control constant
// PARNAM, notes the title it would set (as PARNAM would hold it): a later
// case whose header keeps the title (a title without quotes) runs under it
// and names its files by it. Take gives the title noted since it was last
// called, if any, and forgets it.
void par_judging_note_title(std::string_view title);
std::optional<std::string> par_judging_take_title();

// While judging: the real values of the arrays whose order the statements
// judged so far change (the functions of one variable, store/value_rules.hpp),
// as those statements would leave them, by the position of the array's first
// value in the real array values; an array not held has its values as
// loaded, which judging leaves as they are. A "!FINAL" case is judged from
// what the cases before it would leave; an "!INITIAL" one starts from the
// values as loaded again (par_judging_restart_arrays).
std::map<std::int64_t, std::vector<double>>& par_judged_arrays();
void par_judging_restart_arrays();

// The line of the file's options record: what it asks for that is done later
// (the CSV file's heads) is reported about that line. 0 before it is read.
std::int64_t& par_options_line();

// While one lives, the messages of par_fail and par_message are about line
// `line` of the parameter-case file and begin with "Line <line>: " (a line of
// 0 or less adds nothing). The run loop and PARAMC set it around what they
// do with a line: the options record, a case header, a statement.
// `statement`: the statement of that line, as PARAMC applies it.
class ParMessageLine {
 public:
  explicit ParMessageLine(std::int64_t line, std::string_view statement = {});
  ~ParMessageLine();
  ParMessageLine(const ParMessageLine&) = delete;
  ParMessageLine& operator=(const ParMessageLine&) = delete;

 private:
  std::int64_t previous_line_;
  std::string previous_statement_;
};

}  // namespace tna
