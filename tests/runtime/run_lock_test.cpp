// The lock by which one run keeps a folder's files to itself: taken by one
// process at a time, free again when its holder releases it or dies, never
// touching the file's contents.
#include "runtime/run_lock.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "runtime/iostat.hpp"
#include "tests/runtime/units_fixture.hpp"
#include "tests/support/file_override.hpp"

namespace tna::testing::TNA_TEST_FILE_ID {
namespace {

class RunLock : public ::testing::Test {
 protected:
  void TearDown() override { io::run_lock_release(); }

  // The status another process gets when it tries to take the lock.
  static int taken_elsewhere(const std::string& path) {
    const pid_t pid = ::fork();
    if (pid == 0) {
      // Another process, not a copy of this one: the descriptor it inherited
      // goes (the lock stays with this process, which keeps its own).
      io::run_lock_release();
      const int status = io::run_lock_take(path);
      ::_exit(status == io::kOk ? 0 : status == io::kLocked ? 1 : 2);
    }
    int wstatus = 0;
    ::waitpid(pid, &wstatus, 0);
    if (!WIFEXITED(wstatus)) return -1;
    switch (WEXITSTATUS(wstatus)) {
      case 0: return io::kOk;
      case 1: return io::kLocked;
      default: return -2;
    }
  }

  ScratchDir dir_;
};

TEST_F(RunLock, OneProcessHoldsItUntilItReleasesIt) {
  const std::string path = dir_.file("RUN.MON");
  spit(path, "the previous run's rows\n");
  ASSERT_EQ(io::run_lock_take(path), io::kOk);
  EXPECT_TRUE(io::run_lock_held());
  EXPECT_EQ(io::run_lock_take(path + "  "), io::kOk);  // taken again by its holder: nothing changes
  EXPECT_EQ(taken_elsewhere(path), io::kLocked);
  EXPECT_EQ(slurp(path), "the previous run's rows\n");
  io::run_lock_release();
  EXPECT_FALSE(io::run_lock_held());
  EXPECT_EQ(taken_elsewhere(path), io::kOk);
  EXPECT_EQ(io::status_reason(io::kLocked), "file locked by another process");
}

TEST_F(RunLock, AHolderThatDiesLeavesItFree) {
  const std::string path = dir_.file("RUN.MON");
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t holder = ::fork();
  if (holder == 0) {
    const char taken = io::run_lock_take(path) == io::kOk ? 'y' : 'n';
    if (::write(ready[1], &taken, 1) != 1) ::_exit(2);
    for (;;) ::pause();
  }
  char taken = 0;
  ASSERT_EQ(::read(ready[0], &taken, 1), 1);
  ASSERT_EQ(taken, 'y');
  EXPECT_EQ(io::run_lock_take(path), io::kLocked);
  ::kill(holder, SIGKILL);
  ::waitpid(holder, nullptr, 0);
  EXPECT_EQ(io::run_lock_take(path), io::kOk);
  ::close(ready[0]);
  ::close(ready[1]);
}

TEST_F(RunLock, AFileThatMayNotBeWrittenIsLockedAllTheSame) {
  const std::string path = dir_.file("RUN.MON");
  spit(path, "read only\n");
  ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
  const NoFileOverride no_override;
  EXPECT_EQ(io::run_lock_take(path), io::kOk);
  EXPECT_EQ(taken_elsewhere(path), io::kLocked);
}

TEST_F(RunLock, AnUnusedLockFileGoesOnlyWhenTheLockMadeIt) {
  const std::string made = dir_.file("NEW.MON");
  ASSERT_EQ(io::run_lock_take(made), io::kOk);
  EXPECT_TRUE(io::file_exists(made));
  io::run_lock_release_unused();
  EXPECT_FALSE(io::file_exists(made));

  const std::string kept = dir_.file("OLD.MON");
  spit(kept, "");
  ASSERT_EQ(io::run_lock_take(kept), io::kOk);
  io::run_lock_release_unused();
  EXPECT_TRUE(io::file_exists(kept));
  EXPECT_FALSE(io::run_lock_held());
}

// The lock is kept on a regular file: a link to no file says so at once
// (it is not a lock held elsewhere), and a FIFO is refused without waiting
// for a reader.
TEST_F(RunLock, ALinkToNoFileOrAFileThatIsNotRegularIsNoLock) {
  const std::string dangling = dir_.file("LINK.MON");
  ASSERT_EQ(::symlink("gone/RUN.MON", dangling.c_str()), 0);
  EXPECT_EQ(io::run_lock_take(dangling), io::kErrnoBase + ENOENT);
  const std::string fifo = dir_.file("FIFO.MON");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
  EXPECT_EQ(io::run_lock_take(fifo), io::kNotRegular);
  EXPECT_EQ(io::run_lock_take("/dev/null"), io::kNotRegular);
  EXPECT_FALSE(io::run_lock_held());
}

TEST_F(RunLock, ANameThatLeadsNowhereIsAnIoStatus) {
  EXPECT_EQ(io::run_lock_take("   "), io::kFileNotFound);
  EXPECT_EQ(io::run_lock_take(dir_.file("no-such-folder/RUN.MON")), io::kErrnoBase + ENOENT);
  EXPECT_FALSE(io::run_lock_held());
}

}  // namespace
}  // namespace tna::testing::TNA_TEST_FILE_ID
