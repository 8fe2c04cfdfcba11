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

// SETERX at severity 4: the frame (unless MLEVEL filters it), then the end of
// the run. Callers need nothing after it.
[[noreturn]] void fatal_message(std::string_view text, int number, std::string_view routine);

// A fatal message about a node: `head` blank-padded to `length` characters
// with the node's location appended (MESBLD), at severity 4.
[[noreturn]] void node_fatal_message(std::string_view head, std::int64_t node, int number, std::string_view routine,
                                     std::size_t length = 255);

// Prints the file-error frame on unit 6 and returns; kind 1 SYSTEM ERROR,
// 2 SYNTAX ERROR, 3 SEMANTIC ERROR, 4 WARNING, any other kind counts as 1.
void ERRNEW(std::string_view text, int kind, int number, std::string_view routine);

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

// Message counters (process-wide; the reset is for tests only).
std::int64_t seterx_message_count();
std::int64_t errnew_message_count();
void messages_reset_for_tests();

}  // namespace tna
