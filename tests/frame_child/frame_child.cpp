// A small program that runs one end-of-run scenario of the frame in its own
// process, so that tests can check the exit status and the files it leaves.
//
// Usage: frame_child <scenario>   (run in the directory the files go to)
// It sets up like a run of model "CHILDMOD": the dump file, the progress
// monitor and, for some scenarios, the parameter-case and state files.
#include <cstdio>
#include <string>
#include <string_view>

#include "frame/control_constants.hpp"
#include "frame/fatal.hpp"
#include "frame/files.hpp"
#include "frame/flags.hpp"
#include "frame/messages.hpp"
#include "frame/monitor.hpp"
#include "frame/run_end.hpp"
#include "runtime/units.hpp"

namespace {

using namespace tna;

void note(const std::string& text) {
  if (std::FILE* f = std::fopen("hooks.txt", "a")) {
    std::fputs((text + "\n").c_str(), f);
    std::fclose(f);
  }
}

void open_run_files(bool parameter_files) {
  SVMNAM("CHILDMOD");
  SLDINA(gfl_getmodelname());
  SLDINB();
  SLDINC();
  int status = 0;
  SOPSQ("CHILDMOD.DMP", "UNFORMATTED", "UNKNOWN", kUnitDump, status);
  prm_open("CHILDMOD.MON");
  SOPSQ("CHILDMOD.TRA", "FORMATTED", "UNKNOWN", kUnitTrace, status);
  if (parameter_files) {
    SOPSQ("CHILDMOD.PAR", "FORMATTED", "OLD", kUnitParameters, status);
    SOPSQ("CHILDMOD.COM", "UNFORMATTED", "UNKNOWN", kUnitState, status);
  }
  // Who closes what, and in which order.
  frame_seams().acd_close = ([] {
    note(std::string("acd dmp=") + (io::file_exists("CHILDMOD.DMP") ? "1" : "0") +
         " mon=" + (prm_is_open() ? "open" : "closed"));
  });
  frame_seams().hdf5_close = ([] { note("hdf5"); });
}

// One monitor row so that the file has more than its header.
void one_step() {
  GLOI.PRGFBK = 1;
  GLOI.STEPCT = 1;
  GLOR.TIMEN = 1.0;
  GLOR.TIMEND = 2.0;
  gcc_setopblok(text_padded("VARIABLES2", 10));
  PRMUPD();
}

}  // namespace

int main(int argc, char** argv) {
  const std::string_view scenario = argc > 1 ? argv[1] : "";
  if (scenario == "succes") {
    open_run_files(true);
    one_step();
    SUCCES();
  } else if (scenario == "fatal") {
    open_run_files(false);
    one_step();
    SETERX("CHILD: the run cannot go on@Testing the fatal path", 4, 7, "CHILD ");
    note("returned from a fatal message");
  } else if (scenario == "kill") {
    open_run_files(false);
    one_step();
    CHKTRM();
    note("no termination request seen");
    if (std::FILE* f = std::fopen("CHILDMOD.kill", "w")) std::fclose(f);
    CHKTRM();
    note("returned from the termination request");
  } else if (scenario == "error") {
    open_run_files(false);
    ERROR("SLCRNC");
  } else if (scenario == "stop") {
    open_run_files(false);
    stop_run("internal consistency");
  } else if (scenario == "monitor_fail") {
    SVMNAM("CHILDMOD");
    int status = 0;
    SOPSQ("CHILDMOD.DMP", "UNFORMATTED", "UNKNOWN", kUnitDump, status);
    prm_open("no_such_directory/CHILDMOD.MON");
    note("returned from a failed monitor open");
  } else if (scenario == "prm_unknown") {
    open_run_files(false);
    one_step();
    gcc_setopblok(text_padded("OUTPUTS", 10));
    PRMUPD();
    note("returned from prm_Update");
  } else if (scenario == "reentry") {
    open_run_files(false);
    frame_seams().acd_close = ([] {
      note("acd");
      SETERX("CHILD: fatal during the close-down", 4, 1, "CHILD ");
      note("returned from the second close-down");
    });
    SUCCES();
  }
  std::fprintf(stderr, "scenario %.*s fell through\n", static_cast<int>(scenario.size()), scenario.data());
  return 3;
}
