// A run asked to stop by SIGTERM, SIGINT or SIGHUP (docs/running.md, "A run
// that is stopped"): the handler only notes the signal; the run ends at the
// return of a block routine (after the block ran whole) or at its end,
// through the close-down with exit status 1, and the line on standard error
// says it was stopped. A second signal ends the process at once; a signal the
// process ignores stays ignored. The signals are raised in the test process
// itself (the handler returns), or in a child process where the signal ends
// it. What a killed run's listing holds: what was printed up to the return
// of its last execution or output block.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <functional>
#include <string>

#include "frame/blocks.hpp"
#include "frame/control_constants.hpp"
#include "frame/files.hpp"
#include "frame/run_end.hpp"
#include "frame_fixture.hpp"
#include "runtime/iostat.hpp"
#include "runtime/stop_signals.hpp"
#include "runtime/units.hpp"
#include "tests/support/run_end_guard.hpp"

namespace tna::testing::TNA_TEST_FILE_ID {
namespace {

using StopSignal = FrameFixture;

struct SignalCase {
  int signal;
  const char* name;
};
constexpr SignalCase kSignals[] = {{SIGTERM, "SIGTERM"}, {SIGINT, "SIGINT"}, {SIGHUP, "SIGHUP"}};

TEST_F(StopSignal, ARunEndsAtTheReturnOfTheBlockItWasInWithExitStatusOneAndSaysSo) {
  for (const SignalCase& c : kSignals) {
    SCOPED_TRACE(c.name);
    frame_reset_for_tests();
    capture_print();
    int outputs = 0, after_signal = 0;
    const int signal = c.signal;
    ModelBlocks blocks;
    blocks.OUTPUT = [&outputs, &after_signal, signal] {
      // The second output's block is where the signal comes; the block goes
      // on to its end.
      if (++outputs == 2) {
        std::raise(signal);
        ++after_signal;
      }
    };
    register_model_blocks(blocks);
    install_stop_signals();
    GLOR.TIMEN = 1234.5;
    RunEndThrows guard;
    EXPECT_EQ(run_end_status([] { model_blocks().OUTPUT(); }), -1);  // no signal: the run goes on
    EXPECT_EQ(stop_signal(), 0);
    EXPECT_EQ(run_end_status([] { model_blocks().OUTPUT(); }), 1);
    EXPECT_EQ(stop_signal(), c.signal);
    EXPECT_EQ(after_signal, 1);  // the block ran whole before the run ended
    EXPECT_NE(printed().find("Run stopped by signal " + std::string(c.name)), std::string::npos) << printed();
    EXPECT_EQ(run_end_line(1, "PLATE", "PLATE.out"), "PLATE: exit status 1: stopped by signal " + std::string(c.name) +
                                                         " at time 1234.5; outputs closed (printed output: "
                                                         "PLATE.out)");
  }
}

// Every block routine's return is a safe point, also of a block the model
// does not have.
TEST_F(StopSignal, EveryBlockRoutineIsASafePoint) {
  const auto call = [](int which) {
    const ModelBlocks& b = model_blocks();
    switch (which) {
      case 0: return run_end_status([&] { b.IN0001(); });
      case 1: return run_end_status([&] { b.EXECTN(); });
      case 2: return run_end_status([&] { b.V10001(); });
      case 3: return run_end_status([&] { b.V20001(); });
      default: return run_end_status([&] { b.OUTPUT(); });
    }
  };
  for (int which = 0; which < 5; ++which) {
    SCOPED_TRACE(which);
    frame_reset_for_tests();
    ModelBlocks blocks;
    blocks.V10001 = [] {};
    register_model_blocks(blocks);
    install_stop_signals();
    RunEndThrows guard;
    ASSERT_EQ(std::raise(SIGTERM), 0);
    EXPECT_EQ(call(which), 1);
  }
}

// A signal noted during the run's last steps, after the last block, still
// stops it: the normal end does not report success.
TEST_F(StopSignal, TheNormalEndOfARunAskedToStopIsAStop) {
  install_stop_signals();
  GLOR.TIMEN = 7200.0;
  RunEndThrows guard;
  ASSERT_EQ(std::raise(SIGINT), 0);
  EXPECT_EQ(run_end_status([] { SUCCES(); }), 1);
  EXPECT_EQ(run_end_line(1, "PLATE", "PLATE.out"),
            "PLATE: exit status 1: stopped by signal SIGINT at time 7200; outputs closed (printed output: PLATE.out)");
}

// A close-down step that could not complete an output is said instead of
// "outputs closed".
TEST_F(StopSignal, AnOutputTheCloseDownCouldNotCompleteIsSaid) {
  frame_seams().hdf5_close = [] { note_close_down_failure(); };
  install_stop_signals();
  GLOR.TIMEN = 60.0;
  RunEndThrows guard;
  ASSERT_EQ(std::raise(SIGTERM), 0);
  EXPECT_EQ(run_end_status([] { model_blocks().V20001(); }), 1);
  EXPECT_EQ(run_end_line(1, "PLATE", "PLATE.out"),
            "PLATE: exit status 1: stopped by signal SIGTERM at time 60; not every output could be completed "
            "(printed output: PLATE.out)");
}

// In a child: what the signals do to the process itself.
int child_wait_status(void (*body)()) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    body();
    ::_exit(0);
  }
  int wstatus = 0;
  ::waitpid(pid, &wstatus, 0);
  return wstatus;
}

TEST_F(StopSignal, ASecondSignalEndsTheProcessAtOnceAndAnIgnoredOneStaysIgnored) {
  // Noted, then the second ends the process by the signal's default action.
  const int twice = child_wait_status([] {
    install_stop_signals();
    std::raise(SIGTERM);
    if (stop_signal() != SIGTERM) ::_exit(3);
    std::raise(SIGINT);
    ::_exit(4);
  });
  EXPECT_TRUE(WIFSIGNALED(twice) && WTERMSIG(twice) == SIGINT) << twice;
  // A run started in the background by a script ignores SIGINT, and one
  // started under nohup SIGHUP: each keeps ignoring it; SIGTERM still stops
  // it.
  for (const int ignored_signal : {SIGINT, SIGHUP}) {
    static int signal_ignored;
    signal_ignored = ignored_signal;
    const int ignored = child_wait_status([] {
      std::signal(signal_ignored, SIG_IGN);
      install_stop_signals();
      std::raise(signal_ignored);
      if (stop_signal() != 0) ::_exit(5);
      std::raise(SIGTERM);
      ::_exit(stop_signal() == SIGTERM ? 0 : 6);
    });
    EXPECT_TRUE(WIFEXITED(ignored) && WEXITSTATUS(ignored) == 0) << ignored_signal << ": " << ignored;
  }
}

// The printed output (unit 6 on a file, fully buffered as standard output
// redirected to a file is) is in the file, where a reader or a killed run
// finds it, once the execution block (a run of the model or of a case) or
// the output block (an output time) returned, without any other flush.
TEST_F(StopSignal, WhatTheExecutionAndOutputBlocksPrintedIsInTheListingOnceTheyReturn) {
  struct Block {
    const char* name;
    std::function<void()> ModelBlocks::*member;
  };
  const Block blocks[] = {{"EXECTN", &ModelBlocks::EXECTN}, {"OUTPUT", &ModelBlocks::OUTPUT}};
  for (const Block& b : blocks) {
    SCOPED_TRACE(b.name);
    frame_reset_for_tests();
    capture_print();
    const std::string text = std::string(" printed by ") + b.name;
    ModelBlocks registered;
    registered.*b.member = [&text] {
      for (int k = 0; k < 3; ++k) ASSERT_EQ(io::unit_write_line(kUnitPrint, text), io::kOk);
    };
    register_model_blocks(registered);
    // Read from the file, not through the unit: what a killed run leaves.
    const auto on_disk = [this] { return read_file(dir() / "print.txt"); };
    ASSERT_EQ(on_disk(), "");
    (model_blocks().*b.member)();
    EXPECT_EQ(on_disk(), text + "\n" + text + "\n" + text + "\n");
  }
}

}  // namespace
}  // namespace tna::testing::TNA_TEST_FILE_ID
