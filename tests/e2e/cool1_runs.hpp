#include "tests/support/text_files.hpp"
// Runs of the kit model COOL1 as a user starts them, for the tests of a
// run's folder and files: a fresh folder with its model data and
// analysis-case files, the run in a child process (its printed output in
// PRINT.TXT, its standard error in ERRORS.TXT), and what the folder holds
// afterwards.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tests/support/file_override.hpp"

namespace tna::testing {

inline const std::filesystem::path kCool1 = std::filesystem::path(TNA_KIT_MODELS_DIR) / "kit_cool1";
inline const std::filesystem::path kCool1Program = kCool1 / "kit_cool1";

// How a run is started: its standard output goes to PRINT.TXT (or to
// `output`, a descriptor), standard error to ERRORS.TXT.
struct Start {
  bool no_file_override = false;  // the run may not write a read-only file, also as root
  rlim_t file_size_limit = 0;     // a disk that fills: no file grows beyond it (0: no limit)
  int output = -1;
  bool no_file_locks = false;  // the folder's file system keeps no locks (flock fails with ENOLCK)
  // The hold inside the writes of a results file (signal_hold_shim.c)
  // loaded, with these settings (TNA_HOLD_FILE, ...); none: not loaded.
  std::vector<std::pair<std::string, std::string>> hold = {};
};

// Exit codes of a child that could not start the model.
inline constexpr int kCannotStart = 120;
inline constexpr int kPermissionsNotEnforced = 121;

inline pid_t start_run(const std::filesystem::path& dir, const Start& how, const std::string& unwritable = "") {
  const pid_t pid = ::fork();
  if (pid != 0) return pid;
  if (::chdir(dir.c_str()) != 0) ::_exit(kCannotStart);
  const int out = how.output >= 0 ? how.output : ::open("PRINT.TXT", O_WRONLY | O_CREAT | O_TRUNC, 0644);
  const int err = ::open("ERRORS.TXT", O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (out < 0 || err < 0 || ::dup2(out, 1) < 0 || ::dup2(err, 2) < 0) ::_exit(kCannotStart);
  if (how.no_file_override) {
    drop_file_override_for_exec();
    if (!unwritable.empty() && can_write(unwritable)) ::_exit(kPermissionsNotEnforced);
  }
  if (how.file_size_limit > 0) {
    ::signal(SIGXFSZ, SIG_IGN);  // a write beyond the limit fails with EFBIG, as on a full disk
    const rlimit limit{how.file_size_limit, how.file_size_limit};
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(kCannotStart);
  }
  std::string preload;
  if (how.no_file_locks) preload = TNA_NO_FLOCK_SHIM;
  if (!how.hold.empty()) preload += (preload.empty() ? "" : ":") + std::string(TNA_SIGNAL_HOLD_SHIM);
  for (const auto& [name, value] : how.hold)
    if (::setenv(name.c_str(), value.c_str(), 1) != 0) ::_exit(kCannotStart);
  if (!preload.empty()) {
    const char* sanitizer = std::getenv("ASAN_OPTIONS");
    const std::string options = std::string(sanitizer != nullptr ? sanitizer : "") + ":verify_asan_link_order=0";
    if (::setenv("LD_PRELOAD", preload.c_str(), 1) != 0 || ::setenv("ASAN_OPTIONS", options.c_str(), 1) != 0)
      ::_exit(kCannotStart);
  }
  ::execl(kCool1Program.c_str(), kCool1Program.c_str(), static_cast<char*>(nullptr));
  ::_exit(kCannotStart);
}

inline int exit_status_of(pid_t pid) {
  int wstatus = 0;
  ::waitpid(pid, &wstatus, 0);
  return WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
}

// The exit status of a run that must end by itself within `seconds`; a run
// still going then is killed and gives kStillRunning.
inline constexpr int kStillRunning = -2;
inline int exit_status_within(pid_t pid, int seconds) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  for (;;) {
    int wstatus = 0;
    if (::waitpid(pid, &wstatus, WNOHANG) == pid) return WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
    if (std::chrono::steady_clock::now() > until) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &wstatus, 0);
      return kStillRunning;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

// A fresh folder with COOL1's model data and analysis-case files.
inline std::filesystem::path cool1_folder(const std::string& tag) {
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("tna_run_folder_" + std::to_string(::getpid()) + "_" + tag);
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  for (const char* file : {"COOL1.MDB", "COOL1.acd"}) std::filesystem::copy_file(kCool1 / file, dir / file);
  return dir;
}

// Every file of the folder with its contents; a name that is no regular
// file (a FIFO, which a read would wait on) with what it is.
inline std::map<std::string, std::string> contents_of(const std::filesystem::path& dir) {
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    files[entry.path().filename()] = entry.is_regular_file() ? read_text(entry.path()) : "(no regular file)";
  }
  return files;
}

// The text with every time of day (hh:mm:ss) masked: only the clock differs
// between two runs of the same model on the same day.
inline std::string clock_masked(std::string text) {
  for (std::size_t at = text.find(':'); at != std::string::npos && at + 5 < text.size(); at = text.find(':', at + 1))
    if (at >= 2 && text[at + 3] == ':') text.replace(at - 2, 8, "hh:mm:ss");
  return text;
}

// Whether the process is blocked writing to a pipe (its printed output, which
// nobody reads yet).
inline bool blocked_on_pipe(pid_t pid) {
  std::string wchan = read_text("/proc/" + std::to_string(pid) + "/wchan");
  return wchan.find("pipe_write") != std::string::npos;
}

// The options record `options` and `count` cases: case k titled "CASE k",
// with T1 changed to 10 k.
inline std::string numbered_cases(const std::string& options, int count) {
  std::string par = options + "\n";
  for (int k = 1; k <= count; ++k)
    par += "!INITIAL='CASE " + std::to_string(k) + "'\nCHANGE T1=" + std::to_string(10 * k) + "\n";
  return par;
}

// COOL1 with sixty cases: far more printed output than a pipe holds.
inline std::string many_cases() {
  std::string par = "$PARAMETERS, CSV_ENTITIES=(T1), GFF_ENTITIES='NODES', TMD_ENTITIES='NODES'\n";
  for (int k = 1; k <= 60; ++k) par += "!INITIAL='CASE " + std::to_string(k) + "'\n";
  return par;
}

}  // namespace tna::testing
