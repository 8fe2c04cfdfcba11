// Framed messages: SETERX (the diagnostic channel, filtered by MLEVEL, shortened
// by MSHORT, sent to the trace file when TRACE is 1, fatal at severity 4),
// ERRNEW (the file-error frame, always on unit 6, never fatal), MESBLD (node
// location appended to a message text) and the unrecoverable-error banner.
//
// A message text holds up to four parts separated by "@" (problem, current
// action, information or comment, context); "<NL>" inside a part breaks the line.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "frame/fatal.hpp"
#include "frame/seams.hpp"
#include "runtime/text.hpp"

namespace tna {

// Prints the framed message unless MLEVEL filters it; severity outside 1..4
// counts as 4, and severity 4 then ends the run through FAILUR (exit status 1).
// MLEVEL outside 0..3 is first set to 0.
void SETERX(std::string_view text, int severity, int number, std::string_view routine);

// SETERX for a message about the node of internal index `node` (its location
// already in the text): the count of a held-back kind names the node of its
// last message (see "repeated messages" below). Node 0: no node.
void seterx_at_node(std::string_view text, int severity, int number, std::string_view routine, std::int64_t node);

// For a caller whose text is costly to build: when SETERX would print nothing
// for a message of this severity, number and routine (MLEVEL filters it, or
// its kind is held back), counts it as SETERX would and returns true; the
// caller then leaves it. Otherwise changes nothing and returns false.
bool seterx_skips(int severity, int number, std::string_view routine, std::int64_t node);

// SETERX at severity 2 for a warning that the line at the end of the run
// names as well (run_end.hpp): a run that ends normally yet did not do what it
// was asked. Filtered by MLEVEL as any warning, and then not named either.
void seterx_run_warning(std::string_view text, int number, std::string_view routine);

// Names a warning in the line at the end of the run in words of its own
// (`text`, up to its first "@"), for a warning whose printed wording is fixed
// and says less than the terminal's reader needs. Filtered by MLEVEL as
// seterx_run_warning; prints nothing.
void note_run_warning(std::string_view text);

// SETERX at severity 4: the frame (unless MLEVEL filters it), then the end of
// the run. Callers need nothing after it.
[[noreturn]] void fatal_message(std::string_view text, int number, std::string_view routine);
// The same, with the problem that the line on standard error at the end of
// the run names given apart from the text: a failed open whose frame keeps
// its fixed first part ("Cannot open ACD file") names the file and the reason
// on that line.
[[noreturn]] void fatal_message(std::string_view text, int number, std::string_view routine,
                                std::string_view line_problem);

// A fatal message about a node: `head` blank-padded to `length` characters
// with the node's location appended (MESBLD), at severity 4.
[[noreturn]] void node_fatal_message(std::string_view head, std::int64_t node, int number, std::string_view routine,
                                     std::size_t length = 255);

// For a warning given once per node: when this kind (routine and number) was
// given for this node already in the current solution (or stretch outside
// solutions), counts the message as held back, as a repeated message beyond
// the limit is (its count line after the solution names the node and time of
// the last), and returns true; likewise when SETERX would print nothing
// (seterx_skips). Otherwise notes the node as given and returns false: the
// caller then gives the message (seterx_at_node). With no limit (0) every
// message is given: nothing is noted and false is returned. Node 0 is never
// noted.
bool seterx_once_per_node(int severity, int number, std::string_view routine, std::int64_t node);

// Prints the file-error frame on unit 6 and returns; kind 1 SYSTEM ERROR,
// 2 SYNTAX ERROR, 3 SEMANTIC ERROR, 4 WARNING, any other kind counts as 1.
//
// SETERX and ERRNEW frames carry one sequence of numbers: every call of either
// takes the next number (a SETERX message that is filtered or held back too,
// so that its number is skipped in the printed sequence).
void ERRNEW(std::string_view text, int kind, int number, std::string_view routine);
// The same frame, with the problem that the line on standard error at the end
// of the run names (run_end.hpp) given apart from the text: a file error
// whose frame keeps its fixed first part ("Error opening file") names the
// file and the reason on that line.
void ERRNEW(std::string_view text, int kind, int number, std::string_view routine, std::string_view line_problem);

// Appends the location of the node with the given internal index to the text:
// "Node <n> in main model" or "Node <n> in model <name> (<path>)", after one
// blank behind the text's last non-blank character; cut at the text's length.
// Index 0 leaves the text unchanged.
void MESBLD(std::int64_t index, TextRef text);

// MESBLD finds a node's submodel and user number through
// frame_seams().node_location (seams.hpp).

// ---- frame building (exposed for tests and for the trace of the close-down) ----
enum class FrameKind { Seterx, Errnew };
// The lines of one frame exactly as printed, trailing blanks included.
// `title` is the severity (SETERX) or the kind (ERRNEW), already within 1..4.
std::vector<std::string> message_frame_lines(FrameKind kind, std::string_view text, int title, int number,
                                             std::string_view routine, std::int64_t counter, bool short_frame);
// The lines of the unrecoverable-error banner naming the routine.
std::vector<std::string> error_banner_lines(std::string_view routine);

// ---- repeated messages ----
// A message of severity 1 to 3 that MLEVEL lets through is printed in full
// only the first `warning_limit()` times per kind (routine and message number)
// within one solution (one call of a solution routine, from its start to its
// end) or within a stretch of the run outside solutions. Further ones are
// counted (the message counter and the frames' numbers stay exact) and, when
// the solution ends, each such kind gets one line on the unit the frames go to:
//   " 540068 further messages of this kind (PKT15, 1) not printed; last at
//    node 105 in main model, time 3600"
// (the node part only when the message named its node through
// seterx_at_node). Fatal messages are always printed in full.
inline constexpr std::int64_t kDefaultWarningLimit = 20;
// The environment variable that sets the limit: a whole number, 0 for no limit.
inline constexpr const char* kWarningLimitVariable = "TNA_WARNING_LIMIT";
// The limit a value of the variable gives: digits, blanks around them allowed;
// an empty or blank value gives the default. Anything else (a sign, a
// fraction, a number beyond 64 bits) gives no value.
std::optional<std::int64_t> parse_warning_limit(std::string_view text);
// The limit of this process: the variable's value when it is set and usable,
// else the default; read once.
std::int64_t warning_limit();

// The span of one solution: the first (outermost) scope prints the counts of
// the stretch before it and starts afresh; its end prints the solution's counts.
// Nested scopes belong to the outermost one.
class SolutionMessageScope {
 public:
  SolutionMessageScope();
  ~SolutionMessageScope();
  SolutionMessageScope(const SolutionMessageScope&) = delete;
  SolutionMessageScope& operator=(const SolutionMessageScope&) = delete;
};

// Prints the count lines of the kinds held back so far and starts the counts
// afresh (the close-down calls it before it closes anything, so that a run that
// ends inside a solution still reports them).
void print_held_back_messages();

// The numbers of SETERX and of ERRNEW calls so far (process-wide; the reset
// is for tests only).
std::int64_t seterx_message_count();
std::int64_t errnew_message_count();
void messages_reset_for_tests();

}  // namespace tna
