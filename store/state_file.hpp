// The state file <stem>.COM: the model state right after loading, written once
// (DMPCOM) and read back before every "!INITIAL" parameter case (RSTCOM).
//
// 85 unformatted records, each the whole of a global array or record in its
// own element type, in a fixed order: 1 JOBINF (model name, run date, time of
// day), 2 GLOC, 3-5 the model directory, submodel statuses and names, 6-25
// thermal-node arrays, 26-34 conductors, 35-39 user constants, 40-45 user
// arrays, 46 control-constant names, 47 GLOI (NumCCGlobalInt words), 48 GLOR
// (NumCCGlobalReal), 49 LOCI, 50 LOCR, 51-52 the chained thermal store with its
// starts, 53-79 fluid-node arrays, 80-83 mass-flow-link arrays, 84-85 the fluid
// store with its starts. Empty arrays give empty records.
//
// The file is a scratch file of one run: written and read by the same program
// with the same sizes. No message is printed here; the callers report a
// nonzero status (state_file_failure_text below). DMPCOM flushes the file
// after its last record, so that a write that cannot reach the disk fails
// the dump and not a later restore.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tna {

inline constexpr int kStateRecords = 85;

// Writes records 1 to 85 to the unit from its present position. Status: the
// sum of the magnitudes of the records' I/O statuses; after a failure in
// record 1 or 2 nothing more is written.
void DMPCOM(int unit, std::int32_t& status);

// Rewinds the unit and reads records 1 to 85 back. A record whose length is
// not the length of what it restores is not taken (its target keeps its
// contents) and adds io::kShortRecord (shorter) or io::kRecordTooLong (longer)
// to the status; I/O statuses add their magnitudes. After a failure in record
// 1 or 2 nothing more is read; a later failure does not stop the records after
// it, so that the state can be partly restored. Nothing is ever written beyond
// a target.
void RSTCOM(int unit, std::int32_t& status);

// The message about the first failure of the last DMPCOM or RSTCOM, for a
// caller to report: "Cannot write the state file <name>: <the system's
// reason>" (or "Cannot read back ..."), the action, then the step that failed
// (the rewind, a record, the flush after the last record) and its I/O status.
// `unit` is the state file's unit.
std::string state_file_failure_text(bool writing, int unit, std::string_view action);

// The byte ranges of record k (1..85) as they are at present; record 1 has
// three parts, every other one. For tests and tools.
std::vector<std::span<std::byte>> state_record_parts(int k);

}  // namespace tna
