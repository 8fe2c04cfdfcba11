#include "driver/case_state.hpp"

#include "heaters_acd/heater_manager.hpp"

namespace tna {

// Process-wide state and what a case that starts again from the loaded state
// ("!INITIAL") does with it. The state file restore has already brought back
// JOBINF, GLOC, GLOI, GLOR, LOCI, LOCR and the global arrays it holds (the run
// loop keeps its case title PARNAM across it); the global arrays outside the
// file (the compact thermal conductor store, the link states of the fluid network)
// keep what the runs before left, as the file's contract says.
//
// Reset for the case:
//   heater first-pass flag (heaters_acd)  The next VARIABLES1 pass is the first of the case: a set-point heater
//                                         holds its nodes again, whose statuses the restore has just released.
//
// Carried from case to case:
//   heater list (heaters_acd)             Definitions and their statistics outlive a case; a case that defines a
//                                         heater again replaces its settings and restarts its thermostat.
//   ACD solution manager (heaters_acd)    Tree, open datasets and loaded rows live from set-up to close-down; the
//                                         loaded time bracket is never reset (a solution starting in the same
//                                         bracket reads nothing). Its row count is a diagnostic.
//   DMPTMD base-name table (output)       Whole run: a base name's next solution goes on numbering its files
//                                         (.TMD, .TMD2, ...), also in a later case.
//   TMD file slots (output)               Their files stay open until their owner starts a new one or the run
//                                         ends; slot 100 belongs to the parameter-case writer.
//   TMD writer input record (output)      Every caller fills it before each create or write.
//   TMD row and slice buffers (output)    Scratch of one call.
//   group-list cache (store)              A specification keeps the list of its first evaluation for the whole run.
//   node owners of NDSSMD (store)         Derived from the model directory, which only loading changes.
//   ACD arrays loader (store)             Set-up only: nothing reads it after loading.
//   message counters (frame)              One numbering of SETERX and ERRNEW messages for the whole process.
//   held-back message counts (frame)      Counted per solution and printed at its end; what the stretch between
//                                         two solutions held back (the close of a case included) is printed when
//                                         the next solution starts. The limit is read once per process.
//   progress monitor (frame)              One .MON file per run; its rows follow every case.
//   PRTINF (frame)                        The page number runs on through the printed output; the run loop sets
//                                         the lines used to 1 before each case.
//   FLAGS, SPRSIZ, SPRNOD, model name     Written once by the entry program; the solutions give back the dynamic
//     (frame)                             core they take.
//   status_changed (frame)                Every solution builds its masks from the node statuses, at its start or,
//                                         with the flag raised, at its first step, and then clears the flag.
//   kept solution state (thermal)         The copy of the compact store and the node arrays the solutions keep
//                                         between calls: sized again when the stores may have been written (the
//                                         state-file restore says so), folded again when the masks differ, values
//                                         taken again when they differ; a case sees the model as it is then.
//   global-array allocation (frame)       Allocated once per process.
//   close-down guard (frame)              The close-down runs once per process.
//   open units (runtime)                  Printed output, dump, monitor, trace, parameter-case and state files
//                                         stay open; the parameter-case file stays positioned between cases.
//   parsed format texts (runtime)         A memo of a function of the text.
//   fluid-property report count           A running count that callers compare before and after a call.
//     (fluidprops)
//   kept fluid-node values (fluid)        Each fluid node's type number with the name it came from, and the
//                                         temperature parts of its liquid density with the temperature and
//                                         offsets they came from: compared with the node's own at every use.
//   seams and registered tables           The model's blocks, the frame's, load, set-up, solution and DMPTMD seams,
//     (all layers)                        the property dispatch and reporter, the clock: installed once per run.
void reset_case_state() { htr_case_reset(); }

}  // namespace tna
