// The run loop over the base run and the parameter cases.
//
// Without a parameter-case file: the base run ("ORIGINAL"), the model's
// initial block and then its execution block. With <stem>.PAR (already open
// on its unit, the loaded state already in the state file): the options
// record, the base run unless the options leave it out, then every case of
// the file in turn. A case starts a page with its banner; "!INITIAL" restores
// the state saved after loading (keeping the case title) and runs the initial
// block again, "!FINAL" carries on from what the previous run left; the
// case's statements are applied and, when none failed, the execution block
// runs again.
//
// Status 0 on success; otherwise the loop has stopped: 1 the options record
// could not be read (or PAROPT's error number), 3 a case header could not be
// read, 4 more than 9999 cases, 5 an unrecognised case type, 9 the GFF file is
// switched on and FORMAT is no real edit it can be written with, else the
// failed restore's status or the number of failed statements of the last
// case. The run driver prints its banner for any nonzero status. Messages
// about a line of the file begin with its line number.
//
// Without CHECK the whole file is judged before the base run, as far as no
// block needs to run (headers, commands, references, values: see
// judge_cases); a failure there stops the loop before anything runs.
//
// With the option CHECK every case is read, reported and applied but nothing
// runs; an "!INITIAL" case is applied to the loaded state (restored, without
// the initial block), as it runs from it; the status is then the number of failed
// statements of all the cases, so that a failure in any case fails the run.
// With PARMONLY the base run is left out.
#pragma once

#include <cstdint>
#include <string_view>

namespace tna {

inline constexpr std::int32_t kMaxParameterCases = 9999;

void PARAMX(std::int32_t par_present, std::string_view model_name, std::int32_t& status, int state_unit, int par_unit,
            int csv_unit);

// The banner lines of a case as printed (41 characters each, then two empty
// lines).
void write_case_banner(int unit, std::int32_t case_number, std::string_view type, std::string_view title);

}  // namespace tna
