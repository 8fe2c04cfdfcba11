/*
 * Turns an I/O status into the words printed beside its number. A status strictly between
 * kErrnoBase and kNotOpen is read as kErrnoBase plus an errno and gets the C library's text for
 * that errno. The layer's own statuses get fixed phrases, and every other status, kOk included,
 * gets an empty string.
 */
#include "runtime/iostat.hpp"

#include <cctype>
#include <cstring>

namespace tna::io {

std::string status_reason(int status) {
  // The strict lower bound keeps errno 0 away from strerror; 5013, for example, yields the
  // system's text for errno 13.
  if (status > kErrnoBase && status < kNotOpen) {
    std::string text = std::strerror(status - kErrnoBase);
    // The first letter is lowered so the reason reads as a clause inside a message: "Permission
    // denied" becomes "permission denied".
    if (!text.empty()) text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
    return text;
  }
  switch (status) {
    case kEnd: return "end of file";
    case kNotOpen: return "unit not connected";
    case kBadUnit: return "unit number out of range";
    case kBadStatus: return "unknown open or close status";
    case kWrongForm: return "formatted access to an unformatted file, or the reverse";
    case kShortRecord: return "record shorter than the items read";
    case kRecordTooLong: return "record too long";
    case kFileNotFound: return "file not found";
    case kAlreadyOpen: return "file connected to another unit";
    case kLocked: return "file locked by another process";
    case kNotRegular: return "not a regular file";
    case kSameAsInput: return "the file is one of the run's inputs";
    case kSameAsOutput: return "the file is another of the run's outputs";
    case kFileTooLarge: return "file too large to be read whole";
    case kBadFrame: return "negative record length";
    case kTruncated: return "file ends inside a record";
    case kFrameBeyondEnd: return "record runs past the end of the file";
    case kBadTrailer: return "record's trailing length differs from its leading length";
    case kTruncatedHeader: return "file ends inside a record length";
    case kTruncatedTrailer: return "file ends inside a trailing record length";
    case kBadFormat: return "malformed format text";
    case kItemMismatch: return "item does not fit its edit descriptor";
    case kFormatLimit: return "repeat count or record length out of bounds";
    case kBadInput: return "text is not a value of the item's type";
    default: return {};
  }
}

}  // namespace tna::io
