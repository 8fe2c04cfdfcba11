/*
 * Builds and prints the framed messages of the run: SETERX frames, which are filtered by MLEVEL,
 * may be cut short and can end the run, and ERRNEW frames, which always go to the print unit. One
 * lazily built MessageState holds everything shared: the two call counters that number the frames
 * in a single sequence, and a list of message kinds (routine plus number). Each kind counts the
 * messages of that kind printed in full and those held back. print_seterx checks MLEVEL, records
 * run failures, asks admitted() whether the limit still allows printing, and lays the frame out
 * through message_frame_lines. SolutionMessageScope and the close-down call
 * print_held_back_messages, which writes one count line per held-back kind and clears the kinds.
 */
#include "frame/messages.hpp"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "frame/control_constants.hpp"
#include "frame/files.hpp"
#include "frame/flags.hpp"
#include "frame/global_arrays.hpp"
#include "frame/run_end.hpp"
#include "frame/seams.hpp"
#include "frame/strings.hpp"
#include "runtime/units.hpp"

namespace tna {

namespace {

// Every label is exactly this long, so message text always starts in the same column; the
// static_asserts below enforce this for each label.
constexpr std::size_t kLabelLength = 27;

// Used for spacer rows and for every line of a part after its first.
constexpr std::string_view kBlankLabel = "@                          ";
constexpr std::string_view kRuleLabel = "@--------------------------";
constexpr std::string_view kProblemLabel = "@     Problem............: ";
constexpr std::string_view kActionLabel = "@     Current action.....: ";
constexpr std::string_view kInfoLabel = "@     Info...............: ";
constexpr std::string_view kContextLabel = "@     Context............: ";
constexpr std::string_view kCommentLabel = "@     Comment............: ";
constexpr std::string_view kAdditionalLabel = "@     Additional info....: ";
constexpr std::string_view kReferenceLabel = "@     Reference..........: ";
static_assert(kBlankLabel.size() == kLabelLength && kRuleLabel.size() == kLabelLength);
static_assert(kProblemLabel.size() == kLabelLength && kActionLabel.size() == kLabelLength);
static_assert(kInfoLabel.size() == kLabelLength && kContextLabel.size() == kLabelLength);
static_assert(kCommentLabel.size() == kLabelLength && kAdditionalLabel.size() == kLabelLength);
static_assert(kReferenceLabel.size() == kLabelLength);

// Indexed by severity minus one, so severity 4 is the fatal title.
constexpr std::string_view kSeterxTitles[4] = {"@@@@  DIAGNOSTIC", "@@@@  WARNING", "@@@@  FAILURE",
                                               "@@@@  FATAL ERROR"};
constexpr std::string_view kErrnewTitles[4] = {"@@@@  SYSTEM ERROR", "@@@@  SYNTAX ERROR", "@@@@  SEMANTIC ERROR",
                                               "@@@@  WARNING"};

// Marks a forced line break inside a part; the four marker characters are removed, never printed.
constexpr std::string_view kLineBreak = "<NL>";

// One kind of message (routine and number) within the current solution.
struct MessageKind {
  std::string routine;  // trimmed
  int number = 0;
  // Compared with warning_limit() in admitted and seterx_skips; once it reaches the limit, further
  // messages of the kind go to `held`.
  std::int64_t printed = 0;
  std::int64_t held = 0;         // counted, not printed
  std::int64_t last_node = 0;    // of the last one held back; 0 when it named none
  double last_time = 0.0;        // TIMEN then
  // Indexed directly by node, so it grows to node+1 entries and entry 0 stays unused.
  std::vector<bool> given_at{};  // nodes (by internal index) of a kind given once per node
};

struct MessageState {
  // Both counters are process-wide; print_held_back_messages leaves them untouched.
  std::int64_t seterx_count = 0;
  std::int64_t errnew_count = 0;
  // The number in a frame's header: SETERX and ERRNEW frames are numbered in
  // one sequence, in the order the run counts them.
  std::int64_t frame_number() const { return seterx_count + errnew_count; }
  std::vector<MessageKind> kinds;  // in the order of their first message
  // Nesting depth of SolutionMessageScope; only the transitions 0→1 and 1→0 flush the counts.
  int solution_depth = 0;
  bool limit_read = false;
  std::int64_t limit = kDefaultWarningLimit;
};

// A function-local static is built on its first call, so the state is ready whenever the first
// message arrives.
MessageState& state() {
  static MessageState s;
  return s;
}

// Cuts one segment (no "<NL>" in it) into lines of at most `width` characters.
void wrap_segment(std::string_view rest, std::size_t width, std::vector<std::string_view>& lines) {
  // A rest of at most width-1 characters is one whole line; for example, with width 45 a
  // 44-character rest fits, while 45 characters force a cut.
  while (!rest.empty()) {
    if (rest.size() <= width - 1) {
      lines.push_back(rest);
      return;
    }
    // The last blank among the 2nd to (width-1)th characters ends the line.
    std::size_t cut = width;
    // Index 0 is never a cut point, so each cut line keeps at least two characters and the loop
    // always moves forward. With no blank found, the line is cut hard at `width` characters.
    for (std::size_t i = width - 2; i >= 1; --i) {
      if (rest[i] == ' ') {
        cut = i + 1;
        break;
      }
    }
    lines.push_back(rest.substr(0, cut));
    rest.remove_prefix(cut);
  }
}

// Appends the rows of one part: its first line carries `label` (when not
// empty) unless the part starts with an empty segment; other lines the blank label.
void print_part(std::string_view part, std::string_view label, std::size_t width, std::vector<std::string>& out) {
  bool first_line = true;
  for (;;) {
    const std::size_t nl = part.find(kLineBreak);
    const std::string_view segment = part.substr(0, nl);
    std::vector<std::string_view> lines;
    wrap_segment(segment, width, lines);
    // An empty segment, as before a leading "<NL>" or between two adjacent markers, gives no row
    // at all, not even a blank one.
    if (lines.empty()) first_line = false;  // the label that would have gone here is dropped
    for (std::string_view line : lines) {
      std::string row(first_line && !label.empty() ? label : kBlankLabel);
      row += line;
      out.push_back(std::move(row));
      first_line = false;
    }
    if (nl == std::string_view::npos) break;
    // Skips the marker itself, so the next segment begins right after "<NL>".
    part.remove_prefix(nl + kLineBreak.size());
  }
}

std::string padded_title(std::string_view title) { return text_padded(title, kLabelLength); }

// Frames and held-back count lines share this choice, so a count line lands on the same unit as
// the frames it counts.
int seterx_output_unit() {
  if (GLOI.TRACE == 1 && io::unit_is_open(kUnitTrace)) return kUnitTrace;
  return kUnitPrint;
}

// Empty for both queries, so MESBLD compares two blank strings of equal trimmed length and words
// every node as "in main model".
std::string default_submodel_path(std::int64_t, std::string_view) { return {}; }

// Internal indices number the thermal nodes first, then the fluid nodes. With 100 thermal nodes,
// index 105 gives entry 5 of the fluid table. Indices outside both ranges, or past the end of a
// table, give 0.
std::int64_t default_node_number(std::int64_t index) {
  const std::int64_t nt = FLAGS.NumThermalNodes > 0 ? FLAGS.NumThermalNodes : 0;
  if (index >= 1 && index <= nt && index <= gar_thermalnodenums.size()) return gar_thermalnodenums(index);
  const std::int64_t f = index - nt;
  if (f >= 1 && f <= FLAGS.NumFluidNodes && f <= gar_fluidnodenums.size()) return gar_fluidnodenums(f);
  return 0;
}

}  // namespace

// ERRNEW frames are eight columns wider. With a four-digit counter, the SETERX header row has
// 27+26+11+4+3 = 71 characters, the same as the closing row, "@" plus 70 dashes; for ERRNEW both
// rows come to 79.
std::vector<std::string> message_frame_lines(FrameKind kind, std::string_view text, int title, int number,
                                             std::string_view routine, std::int64_t counter, bool short_frame) {
  const bool errnew = kind == FrameKind::Errnew;
  const std::size_t width = errnew ? 53 : 45;
  const std::size_t extra_rule = errnew ? 34 : 26;
  const std::size_t closing_rule = errnew ? 78 : 70;
  // An out-of-range title falls back to the same default the public entry points use: SYSTEM ERROR
  // for ERRNEW, FATAL ERROR for SETERX.
  if (title < 1 || title > 4) title = errnew ? 1 : 4;

  std::vector<std::string> out;
  out.emplace_back(kBlankLabel);
  out.push_back(std::string(kRuleLabel) + std::string(extra_rule, '-') + " | MESSAGE " + right_int(counter, 4) + " |-");
  out.emplace_back(kBlankLabel);
  out.push_back(padded_title(errnew ? kErrnewTitles[title - 1] : kSeterxTitles[title - 1]));
  out.emplace_back(kBlankLabel);

  // Parts after the first carry labels only when the text has at least two '@'. In "A@B", B is
  // printed under blank labels; in "A@B@C", both B and C are labelled.
  const std::string_view significant = text_trimmed(text);
  std::size_t at_count = 0;
  for (char c : significant) at_count += c == '@' ? 1 : 0;
  const std::string_view labels[4] = {kProblemLabel, kActionLabel, errnew ? kCommentLabel : kInfoLabel,
                                      errnew ? kAdditionalLabel : kContextLabel};
  std::string_view rest = significant;
  // At most four parts are read; anything after a fourth '@' is not printed.
  for (int p = 0; p < 4; ++p) {
    const std::size_t at = rest.find('@');
    const std::string_view part = rest.substr(0, at);
    // A short frame (MSHORT 1) prints only the problem part, but the loop still walks the rest.
    if (p == 0 || !short_frame) {
      const bool labelled = p == 0 || at_count >= 2;
      print_part(part, labelled ? labels[p] : std::string_view{}, width, out);
    }
    if (at == std::string_view::npos) break;  // the following parts are missing
    rest.remove_prefix(at + 1);
  }

  out.emplace_back(kBlankLabel);
  // The routine appears here exactly as passed, untrimmed, followed by the number right-aligned in
  // three columns.
  out.push_back(std::string(kReferenceLabel) + "(" + std::string(routine) + ", " + right_int(number, 3) + ")");
  out.emplace_back(kBlankLabel);
  out.push_back("@" + std::string(closing_rule, '-'));
  out.emplace_back(kBlankLabel);
  return out;
}

std::vector<std::string> error_banner_lines(std::string_view routine) {
  return {"",
          "",
          "",
          " @@@@ Unrecoverable error condition in module " + std::string(routine) + " @@@@",
          "",
          std::string(12, ' ') + " @@@@ Program will terminate @@@@",
          "",
          "",
          " " + std::string("   @@@@ Check log file for further messages and @@@@"),
          "",
          " " + std::string(" @@@@ Consult Telkar Program Central Support if required @@@@ ")};
}

namespace {

// The routine is trimmed before comparison, so "PKT15  " and "PKT15" count as the same kind; the
// search is linear over the kinds of the current stretch.
MessageKind* find_kind(std::string_view routine, int number) {
  const std::string_view name = text_trimmed(routine);
  for (MessageKind& k : state().kinds) {
    if (k.number == number && k.routine == name) return &k;
  }
  return nullptr;
}

// Overwrites the previous node and time, so the count line names the last held message. A node of
// 0 clears the node part.
void hold_back(MessageKind& kind, std::int64_t node) {
  ++kind.held;
  kind.last_node = node;
  kind.last_time = GLOR.TIMEN;
}

// New kinds are appended, which keeps first-message order. The returned reference is invalidated
// by the next append, so callers use it at once.
MessageKind& kind_of(std::string_view routine, int number) {
  MessageKind* kind = find_kind(routine, number);
  if (kind != nullptr) return *kind;
  state().kinds.push_back({.routine = std::string(text_trimmed(routine)), .number = number});
  return state().kinds.back();
}

// Whether the message is printed in full: the first `limit` of its kind are;
// later ones are counted with their node and time.
bool admitted(std::string_view routine, int number, std::int64_t node) {
  const std::int64_t limit = warning_limit();
  if (limit == 0) return true;
  MessageKind* kind = &kind_of(routine, number);
  if (kind->printed < limit) {
    ++kind->printed;
    return true;
  }
  hold_back(*kind, node);
  return false;
}

// "node 105 in main model": a node's location as MESBLD words it.
std::string node_words(std::int64_t node) {
  // The buffer starts with "@", so MESBLD writes the location from index 2; substr(2) drops "@ ",
  // and "Node 105 …" becomes "node 105 …". The location is cut at 300 characters.
  std::string text = "@" + std::string(299, ' ');
  MESBLD(node, text);
  std::string words(text_trimmed(std::string_view(text).substr(2)));
  if (!words.empty()) words[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(words[0])));
  return words;
}

// The count line of a kind; the place of its last message as far as known
// (a time that is not a number, as before the first solution, is left out).
std::string held_back_line(const MessageKind& k) {
  std::string line = " " + std::to_string(k.held) + (k.held == 1 ? " further message" : " further messages") +
                     " of this kind (" + k.routine + ", " + std::to_string(k.number) + ") not printed";
  std::string place;
  if (k.last_node != 0) place = node_words(k.last_node);
  // last_time is set only by hold_back from TIMEN, so a non-finite TIMEN leaves the time out of
  // the line.
  if (std::isfinite(k.last_time)) {
    char time[32];
    // %.6G keeps at most six significant digits: 3600 prints as "3600", 1.5e7 as "1.5E+07".
    std::snprintf(time, sizeof time, "%.6G", k.last_time);
    place += place.empty() ? "time " : ", time ";
    place += time;
  }
  if (!place.empty()) line += "; last at " + place;
  return line;
}

// The SETERX frame of a severity within 1..4, unless MLEVEL filters it or its
// kind has been printed often enough in this solution.
void print_seterx(std::string_view text, int severity, int number, std::string_view routine, std::int64_t node,
                  bool run_warning = false, std::string_view line_problem = {}) {
  MessageState& s = state();
  // Counted before any filter, so a filtered or held-back message still uses up its frame number.
  ++s.seterx_count;
  if (GLOI.MLEVEL < 0 || GLOI.MLEVEL > 3) GLOI.MLEVEL = 0;
  // MLEVEL 0 passes every severity; MLEVEL 3 passes only fatal messages.
  if (severity <= GLOI.MLEVEL) return;
  const int unit = seterx_output_unit();
  // Failures are recorded before the limit check, so a held-back failure still reaches the
  // end-of-run line.
  if (severity >= 3) {
    note_run_failure(severity == 4 ? RunFailure::Fatal : RunFailure::Failure,
                     line_problem.empty() ? text : line_problem, unit);
  }
  if (run_warning) note_run_failure(RunFailure::Warning, text, unit);
  // Severity 4 bypasses admitted(): fatal frames are never held back and never counted against a
  // kind.
  if (severity < 4 && !admitted(routine, number, node)) return;
  for (const std::string& line :
       message_frame_lines(FrameKind::Seterx, text, severity, number, routine, s.frame_number(), GLOI.MSHORT == 1)) {
    io::unit_write_line(unit, line);
    // Every printed row is added to the page-line count; ERRNEW rows are not.
    ++PRTINF.LinesUsed;
  }
}

}  // namespace

void SETERX(std::string_view text, int severity, int number, std::string_view routine) {
  seterx_at_node(text, severity, number, routine, 0);
}

void seterx_at_node(std::string_view text, int severity, int number, std::string_view routine, std::int64_t node) {
  // The frame is printed before FAILUR, so the fatal message appears before the run ends.
  if (severity < 1 || severity > 4) severity = 4;
  print_seterx(text, severity, number, routine, node);
  if (severity == 4) FAILUR();
}

void seterx_run_warning(std::string_view text, int number, std::string_view routine) {
  print_seterx(text, 2, number, routine, 0, true);
}

// Filtered at the same MLEVEL as a severity 2 warning, but it takes no frame number.
void note_run_warning(std::string_view text) {
  if (GLOI.MLEVEL < 0 || GLOI.MLEVEL > 3) GLOI.MLEVEL = 0;
  if (2 <= GLOI.MLEVEL) return;
  note_run_failure(RunFailure::Warning, text, seterx_output_unit());
}

bool seterx_skips(int severity, int number, std::string_view routine, std::int64_t node) {
  // Severity 4 and out-of-range severities (which SETERX treats as 4) are never skipped.
  if (severity < 1 || severity >= 4) return false;
  if (GLOI.MLEVEL < 0 || GLOI.MLEVEL > 3) GLOI.MLEVEL = 0;
  MessageState& s = state();
  if (severity <= GLOI.MLEVEL) {
    // Counted here because the caller will not call SETERX, which keeps the frame numbering the
    // same as if it had.
    ++s.seterx_count;
    return true;
  }
  const std::int64_t limit = warning_limit();
  // Uses find_kind, not kind_of: an unseen kind is neither created nor counted here, and the
  // SETERX that follows takes its `printed` slot.
  MessageKind* kind = limit == 0 ? nullptr : find_kind(routine, number);
  if (kind == nullptr || kind->printed < limit) return false;
  ++s.seterx_count;
  hold_back(*kind, node);
  return true;
}

// The given_at marks vanish when print_held_back_messages clears the kinds, so each solution
// starts with no node marked.
bool seterx_once_per_node(int severity, int number, std::string_view routine, std::int64_t node) {
  if (seterx_skips(severity, number, routine, node)) return true;
  if (severity < 1 || severity >= 4 || node <= 0 || warning_limit() == 0) return false;
  MessageKind& kind = kind_of(routine, number);
  const auto at = static_cast<std::size_t>(node);
  if (at < kind.given_at.size() && kind.given_at[at]) {
    ++state().seterx_count;
    hold_back(kind, node);
    return true;
  }
  // For node 105 this grows given_at to 106 entries; a second call for 105 in the same stretch is
  // then held back.
  if (at >= kind.given_at.size()) kind.given_at.resize(at + 1, false);
  kind.given_at[at] = true;
  return false;
}

void fatal_message(std::string_view text, int number, std::string_view routine) {
  print_seterx(text, 4, number, routine, 0);
  FAILUR();
}

void fatal_message(std::string_view text, int number, std::string_view routine, std::string_view line_problem) {
  print_seterx(text, 4, number, routine, 0, false, line_problem);
  FAILUR();
}

void node_fatal_message(std::string_view head, std::int64_t node, int number, std::string_view routine,
                        std::size_t length) {
  // Padding gives MESBLD room to write into, since it only overwrites characters and never
  // lengthens the text.
  std::string text = text_padded(head, length);
  MESBLD(node, text);
  fatal_message(text, number, routine);
}

void ERRNEW(std::string_view text, int kind, int number, std::string_view routine) {
  ERRNEW(text, kind, number, routine, text);
}

void ERRNEW(std::string_view text, int kind, int number, std::string_view routine, std::string_view line_problem) {
  MessageState& s = state();
  // ERRNEW is not filtered by MLEVEL or held back, and its counter shares the frame sequence with
  // SETERX.
  ++s.errnew_count;
  if (kind < 1 || kind > 4) kind = 1;
  // Kind 4 (WARNING) is not recorded as a run failure.
  if (kind != 4) note_run_failure(RunFailure::Failure, line_problem);
  for (const std::string& line :
       message_frame_lines(FrameKind::Errnew, text, kind, number, routine, s.frame_number(), false)) {
    io::unit_write_line(kUnitPrint, line);
  }
}

void MESBLD(std::int64_t index, TextRef text) {
  if (index == 0) return;
  const NodeLocationService& service = frame_seams().node_location;
  // Either seam function may be unset; the unset one falls back on its own, independently of the
  // other.
  const auto path_of = service.submodel_path ? service.submodel_path : default_submodel_path;
  const auto number_of = service.node_number ? service.node_number : default_node_number;

  const std::string name = text_padded(path_of(index, "SUBMODEL"), 24);
  std::string path = text_padded(path_of(index, "ALL"), 256);
  // A path that fills all 256 characters ends in "..." to show that it was cut.
  if (text_trim_len(path) == path.size()) path.replace(path.size() - 3, 3, "...");

  std::string location = "Node " + std::to_string(number_of(index));
  // Only the trimmed lengths are compared: a submodel name as long as the full path counts as the
  // main model.
  if (text_trim_len(name) == text_trim_len(path)) {
    location += " in main model";
  } else {
    location += " in model ";
    location += text_trimmed(name);
    location += " (";
    location += text_trimmed(path);
    location += ")";
  }

  // One blank after the last non-blank character, then the location, cut at the end.
  const std::size_t start = text_trim_len(text.view()) + 1;  // 0-based insertion point
  // Writes stop at the text's current size. A text with no blank left after its last non-blank
  // character gains nothing, because `start` then equals its size.
  for (std::size_t i = 0; i < location.size() && start + i < text.size(); ++i) text[start + i] = location[i];
}

std::optional<std::int64_t> parse_warning_limit(std::string_view text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  if (text.empty()) return kDefaultWarningLimit;
  for (const char c : text) {
    // Checking the digits first rejects a sign or a fraction, which from_chars would otherwise
    // partly accept.
    if (c < '0' || c > '9') return std::nullopt;
  }
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // A value above the 64-bit maximum makes from_chars report out of range, which gives no value.
  // For example, " 50 " gives 50 and "0" gives no limit.
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::int64_t warning_limit() {
  MessageState& s = state();
  // Read on first use only, so a later change to the variable has no effect. An unusable value
  // falls back to 20.
  if (!s.limit_read) {
    s.limit_read = true;
    const char* value = std::getenv(kWarningLimitVariable);
    s.limit = kDefaultWarningLimit;
    if (value != nullptr) s.limit = parse_warning_limit(value).value_or(kDefaultWarningLimit);
  }
  return s.limit;
}

SolutionMessageScope::SolutionMessageScope() {
  // The post-increment means only the outermost scope, going from depth 0 to 1, flushes the
  // stretch before the solution.
  if (state().solution_depth++ == 0) print_held_back_messages();
}

SolutionMessageScope::~SolutionMessageScope() {
  MessageState& s = state();
  // The depth check keeps the depth from going below zero if the state was reset while a scope was
  // still open.
  if (s.solution_depth > 0 && --s.solution_depth == 0) print_held_back_messages();
}

void print_held_back_messages() {
  MessageState& s = state();
  std::vector<MessageKind> kinds;
  // Swapping first leaves s.kinds empty, so printed counts, held counts and per-node marks all
  // restart together. Kinds with nothing held print no line.
  kinds.swap(s.kinds);
  for (const MessageKind& k : kinds) {
    if (k.held == 0) continue;
    io::unit_write_line(seterx_output_unit(), held_back_line(k));
    ++PRTINF.LinesUsed;
  }
}

std::int64_t seterx_message_count() { return state().seterx_count; }
std::int64_t errnew_message_count() { return state().errnew_count; }

// This also clears limit_read, so the next use reads the variable again.
void messages_reset_for_tests() { state() = MessageState{}; }

}  // namespace tna
