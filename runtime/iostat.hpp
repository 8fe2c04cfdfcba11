// I/O statuses of our platform layer.
//
// 0 is success and -1 end of file. Every failure lies outside 1..6 so that a
// raw status can never be mistaken for one of the set-up return codes.
#pragma once

#include <string>

namespace tna::io {

inline constexpr int kOk = 0;
inline constexpr int kEnd = -1;

// Failures reported by the operating system: kErrnoBase + errno.
inline constexpr int kErrnoBase = 5000;

// Failures of the layer itself.
inline constexpr int kNotOpen = 7001;        // unit is not connected
inline constexpr int kBadUnit = 7002;        // unit number out of range
inline constexpr int kBadStatus = 7003;      // unknown STATUS / disposition word
inline constexpr int kWrongForm = 7004;      // formatted operation on an unformatted unit or back
inline constexpr int kShortRecord = 7007;    // record holds fewer bytes than the items to read
inline constexpr int kRecordTooLong = 7008;  // record longer than the layer accepts
inline constexpr int kFileNotFound = 7009;   // STATUS="OLD" and the file does not exist; blank name
inline constexpr int kAlreadyOpen = 7010;    // the file is connected to another unit
inline constexpr int kLocked = 7015;         // another process holds the file's lock (runtime/run_lock.hpp)
inline constexpr int kNotRegular = 7016;     // a folder, FIFO or device where the layer needs a regular file
inline constexpr int kSameAsInput = 7017;    // an output that is one of the run's inputs (runtime/units.hpp)
inline constexpr int kSameAsOutput = 7018;   // an output that is another of the run's outputs (runtime/units.hpp)
inline constexpr int kFileTooLarge = 7019;   // a file longer than its reader takes whole

// Faults of the frames of unformatted records, one status each. A file cut
// inside a record's data shows up as kFrameBeyondEnd when the size of the file
// is known (always for regular files): the length is checked against what is
// left before any data is read. kTruncated is the same fault found while
// reading (a file of unknown size, or one that shrinks while it is read).
inline constexpr int kBadFrame = 7005;          // leading frame holds a negative record length
inline constexpr int kTruncated = 7006;         // file ends inside a record's data while reading it
inline constexpr int kFrameBeyondEnd = 7011;    // record length runs past the end of the file
inline constexpr int kBadTrailer = 7012;        // trailing frame differs from the leading frame
inline constexpr int kTruncatedHeader = 7013;   // file ends inside a leading frame
inline constexpr int kTruncatedTrailer = 7014;  // file ends inside a trailing frame

// Formatted input and output (runtime/format.hpp).
inline constexpr int kBadFormat = 7020;     // format text malformed
inline constexpr int kItemMismatch = 7021;  // data item does not fit its edit descriptor
inline constexpr int kFormatLimit = 7022;   // repeat count or record length beyond our bounds
inline constexpr int kBadInput = 7023;      // formatted read: text is not a value of the item's type

inline constexpr bool failed(int status) { return status != kOk; }

// What a failure status means, for messages beside its number: the operating
// system's reason for kErrnoBase + errno ("permission denied"), ours for the
// layer's own statuses; empty for success and unknown statuses.
std::string status_reason(int status);

}  // namespace tna::io
