/*
 * Builds the run's file names from the model name and opens, probes, closes and flushes files on
 * numbered units, composing the refusal and error texts handed to ERRNEW. SOPSQ checks the name,
 * refuses anything that is not a regular file, opens through io::unit_open, turns the special open
 * statuses into their own refusals and then rewinds. SCLFIL reports a failed close with the same
 * 220-character text.
 */
#include "frame/files.hpp"

#include "frame/flags.hpp"
#include "frame/messages.hpp"
#include "frame/run_end.hpp"
#include "frame/strings.hpp"
#include "runtime/file_names.hpp"
#include "runtime/iostat.hpp"
#include "runtime/units.hpp"

namespace tna {

namespace {

constexpr std::size_t kFileErrorTextLength = 220;

// Everything before the first blank, or the whole text when it has none; "run a.csv" becomes
// "run".
std::string_view up_to_first_blank(std::string_view s) { return s.substr(0, s.find(' ')); }

}  // namespace

// Concatenates the parts and appends the reason in parentheses only when io::status_reason knows
// one; text_padded then brings the result to 220 characters.
std::string file_error_text(std::string_view first_part, std::string_view file_name, int unit, int iostat) {
  std::string t(first_part);
  t += "@File name = \"";
  t += up_to_first_blank(file_name);
  t += "\",  Unit no.=";
  t += right_int(unit, 3);
  t += ",  ";
  t += kIoRunTimeName;
  t += " I/O error =";
  t += right_int(iostat, 4);
  if (const std::string reason = io::status_reason(iostat); !reason.empty()) t += " (" + reason + ")";
  return text_padded(t, kFileErrorTextLength);
}

std::string file_error_line(std::string_view first_part, std::string_view file_name, int iostat) {
  std::string reason = io::status_reason(iostat);
  // Without a known reason the line falls back to the number: iostat 5 gives "C++ I/O error 5".
  if (reason.empty()) reason = std::string(kIoRunTimeName) + " I/O error " + std::to_string(iostat);
  return std::string(first_part) + " " + std::string(text_trimmed(file_name)) + ": " + reason;
}

std::string output_is_input_text(std::string_view output, std::string_view input, std::string_view doing) {
  return "Output file " + std::string(text_trimmed(output)) + " is the run's input " +
         std::string(text_trimmed(input)) + "@" + std::string(doing) +
         "@Both names lead to one file, which the run reads: the run ends here and leaves that file as it is";
}

std::string output_is_output_text(std::string_view output, std::string_view earlier, std::string_view doing) {
  return "Output file " + std::string(text_trimmed(output)) + " is the run's output " +
         std::string(text_trimmed(earlier)) + "@" + std::string(doing) +
         "@Both names lead to one file, which the run has written already: the run ends here and leaves that file "
         "as it is";
}

bool is_not_regular_file(std::string_view name) { return io::path_kind(name) == io::PathKind::NotRegular; }

std::string not_regular_file_text(std::string_view role, std::string_view name, std::string_view doing,
                                  std::string_view advice) {
  const std::string file(text_trimmed(name));
  std::string t = std::string(role) + " " + file + " is not a regular file@" + std::string(doing) + "@File name = \"" +
                  file + "\" is " + io::path_kind_text(file);
  if (!advice.empty()) t += "; " + std::string(advice);
  return t;
}

std::string_view unit_file_role(int unit) {
  switch (unit) {
    case kUnitState: return "State file";
    case kUnitParameters: return "Parameter-case file";
    case kUnitDump: return "Dump file";
    case kUnitPrint: return "Listing file";
    case kUnitMonitor: return "Progress-monitor file";
    case kUnitModelData: return "Model data file";
    case kUnitCsv: return "CSV file";
    case kUnitTrace: return "Trace file";
    case kUnitGff: return "GFF file";
    default: return "File";
  }
}

void SFLNAM(std::string_view model_name, int n, TextVec names, int& status) {
  status = 0;
  // A count above 23 or above the number of elements gives status 1 first; an n of 0 or less
  // passes and builds nothing, with status 0.
  if (n > kNumFileKinds || n > names.size()) {
    status = 1;
    return;
  }
  if (text_trim_len(model_name) == 0) {
    status = -1;
    return;
  }
  // The run's files lie in its folder; its analysis-case file takes the whole
  // name, so no part of it may lead elsewhere.
  if (!out_of_folder_reason(model_name).empty()) {
    status = -1;
    return;
  }
  // Only the first 8 characters count, padded to 12 so that a blank always follows them:
  // "SATELLITE1" gives "SATELLIT    ".
  const std::string field = text_padded(model_name.substr(0, std::min<std::size_t>(model_name.size(), 8)), 12);
  const std::size_t p = field.find(' ') + 1;  // 1-based position of the first blank (there is one)
  const std::size_t len = static_cast<std::size_t>(names.elem_len());
  // Text after the first blank is refused ("MY CASE" leaves "CASE"). The test p + 2 < len means
  // the stem of length p - 1 plus a 4-character extension fits: "ORBIT" (p = 6) needs elements of
  // at least 9 characters.
  if (text_trim_len(std::string_view(field).substr(p)) != 0 || !(p + 2 < len)) {
    status = -1;
    return;
  }
  const std::string_view stem = std::string_view(field).substr(0, p - 1);
  for (int k = 1; k <= n; ++k) {
    std::string name(stem);
    // Extensions are trimmed, so ".f" gives "ORBIT.f"; text_assign fits the name to the element
    // length.
    name += text_trimmed(kFileExtensions[static_cast<std::size_t>(k - 1)]);
    text_assign(names(k), name);
  }
}

void SOPSQ(std::string_view file_name, std::string_view form, std::string_view open_status, int unit, int& iostat) {
  iostat = io::kOk;
  if (text_trim_len(file_name) == 0) {
    iostat = kBlankFileName;
    return;
  }
  const std::string doing = "Opening the file on unit " + IToC(unit);
  if (is_not_regular_file(file_name)) {
    ERRNEW(not_regular_file_text(unit_file_role(unit), file_name, doing), 1, 3, "SOPSQ ");
    iostat = io::kNotRegular;
    return;
  }
  // Any form other than "FORMATTED" opens unformatted; any status other than "OLD" gets read-write
  // access.
  const io::Form f = text_equal(form, "FORMATTED") ? io::Form::Formatted : io::Form::Unformatted;
  // An "OLD" file is one the run reads (its model data, its cases): read only.
  const io::Access access = text_equal(open_status, "OLD") ? io::Access::Read : io::Access::ReadWrite;
  iostat = io::unit_open(unit, file_name, f, open_status, access);
  // These two statuses get their own refusal texts and are returned as they are, without the
  // generic open error below.
  if (iostat == io::kSameAsInput) {
    ERRNEW(output_is_input_text(file_name, io::run_input_behind(file_name), doing), 1, 2, "SOPSQ ");
    return;
  }
  if (iostat == io::kSameAsOutput) {
    ERRNEW(output_is_output_text(file_name, io::run_output_behind(file_name), doing), 1, 4, "SOPSQ ");
    return;
  }
  // When no other unit holds the file, or one holds it under this very name, the status falls
  // through to the generic open error.
  if (iostat == io::kAlreadyOpen) {
    // Another unit holds the file under another name: both names lead to it.
    const std::string holder = io::unit_holding(file_name, unit);
    if (!holder.empty() && holder != text_trimmed(file_name)) {
      ERRNEW(output_is_output_text(file_name, holder, doing), 1, 4, "SOPSQ ");
      return;
    }
  }
  if (iostat != io::kOk) {
    ERRNEW(file_error_text("Error opening file", file_name, unit, iostat), 1, 1, "SOPSQ ",
           file_error_line("Error opening file", up_to_first_blank(file_name), iostat));
    return;
  }
  iostat = io::unit_rewind(unit);
  if (iostat != io::kOk) {
    ERRNEW(file_error_text("Error rewinding file", file_name, unit, iostat), 1, 5, "SOPSQ ",
           file_error_line("Error rewinding file", up_to_first_blank(file_name), iostat));
  }
}

void SFLXST(TextVec names, int n, int& exists, int& iostat) {
  exists = 0;
  iostat = io::kOk;
  // n is clipped to the number of elements; an n of 0 or less checks nothing and leaves exists at
  // 0.
  const std::int64_t count = std::min<std::int64_t>(n, names.size());
  for (std::int64_t k = 1; k <= count; ++k) {
    const std::string_view name = names(k).view();
    if (text_trim_len(name) == 0) continue;
    if (io::file_exists(name)) {
      exists = 1;
      return;
    }
  }
}

void SCLFIL(std::string_view close_status, int unit, int& iostat) {
  // The unit's path is read before the close and is used only for the error text.
  const std::string path = io::unit_path(unit);
  iostat = io::unit_close(unit, close_status);
  if (iostat == io::kOk) return;
  std::string_view shown = path;
  // Everything up to and including the first ']' is dropped from the shown name; a path without
  // ']' is shown whole.
  const std::size_t bracket = shown.find(']');
  if (bracket != std::string_view::npos) shown.remove_prefix(bracket + 1);
  ERRNEW(file_error_text("File closing error has occurred", shown, unit, iostat), 1, 1, "SCLFIL",
         file_error_line("Error closing file", up_to_first_blank(shown), iostat));
}

void EFLUSH(int unit) { io::unit_flush(unit); }

void WRITEH(int unit, std::string_view text, int& iostat) { iostat = io::unit_write_line(unit, text, false); }

// The truncated model name is trimmed first, so model "ORBIT" gives "ORBIT.kill".
std::string kill_file_name() { return std::string(text_trimmed(gfl_gettruncatedmodelname())) + ".kill"; }

void CHKTRM() {
  if (io::file_exists(kill_file_name())) FAILUR();
}

}  // namespace tna
