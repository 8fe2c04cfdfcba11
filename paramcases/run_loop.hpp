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
// read, or an item of CSV_ENTITIES could not be resolved (PARHDC's statuses:
// the list is judged with the options record, under CHECK too), 4 more than
// 9999 cases, 5 an unrecognised case type, 9 the GFF file is switched on and
// FORMAT is no real edit it can be written with, else the failed restore's
// status or the number of failed statements of the last case. The run
// driver prints its banner for any nonzero status. Messages about a line of
// the file begin with its line number.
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
//
// The part before the base run (the file read whole and held, the options
// record, the count of cases, the judging of the whole file) is the run
// loop's preparation: the runs take their cases from the text it held, so
// that the run is the one of the file as judged, whatever is done to the
// file while it runs. The set-up makes it before it empties any output
// (par_prepare_run_loop), so that a file it refuses, or a per-case file that
// cannot be written, leaves every file of an earlier run as it was; PARAMX
// then starts from the base run. Called without it, PARAMX prepares first.
// PARAMX gives the held text back when the runs end.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "store/run_setup.hpp"

namespace tna {

inline constexpr std::int32_t kMaxParameterCases = 9999;

// The run loop's preparation, with <stem>.PAR open on its unit: status as
// PARAMX's (every failure reported). When it passes, adds to `outputs` the
// per-case files the runs will open, by the names their writers give them
// under the options and the case titles: for every run that takes place
// (the base run unless PARMONLY, then each case; none under CHECK) its
// listing (OUTPUT=MULTIPLE), its CSV file (the one <stem>_PAR.csv for the
// first run only), its GFF and its TMD file (the first of each: a solution
// that starts again within a case adds <name>2, 3, ... when it does), in the
// order of their opening. The held text is left rewound for PARAMX.
void par_prepare_run_loop(std::string_view model_name, int par_unit, std::vector<RunOutputFile>& outputs,
                          std::int32_t& status);
// Whether the prepared run loop only checks its cases (the option CHECK): it
// then runs nothing and opens no file (no per-case file is named either).
bool par_run_loop_checks_only();
// Forgets a preparation that no run loop took, for tests.
void par_run_loop_reset_for_tests();

void PARAMX(std::int32_t par_present, std::string_view model_name, std::int32_t& status, int state_unit, int par_unit,
            int csv_unit);

// The banner lines of a case as printed (41 characters each, then two empty
// lines).
void write_case_banner(int unit, std::int32_t case_number, std::string_view type, std::string_view title);

}  // namespace tna
