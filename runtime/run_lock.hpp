// The lock by which one run keeps a folder's files of its model to itself.
//
// An exclusive advisory lock (flock) on a file beside the run's outputs, held
// through a descriptor of its own: closing the file's unit does not end it.
// The kernel ends it when the process ends, however it ends (a crash, a
// kill), so that a lock never outlives its run.
//
// A run that took the lock of a file whose name no longer leads to it (a
// holder that removed its lock file) lets it go and tries again with the file
// the name leads to now, so that two runs never hold locks on two different
// files of one name.
#pragma once

#include <string_view>

namespace tna::io {

// Takes the lock on `path` (created when missing, its contents untouched).
// kOk when taken (or already held by this process on the same name); kLocked
// when another process holds it; kNotRegular for a folder, FIFO or device
// (the lock is kept on a regular file only); kErrnoBase + ENOENT for a
// symbolic link that leads to no file; another I/O status when the file
// cannot be opened or locked. Never waits.
int run_lock_take(std::string_view path);
// Releases the lock, if held.
void run_lock_release();
// Releases the lock and removes its file when the lock created it and it is
// still empty: for a run that ends before it wrote anything there.
void run_lock_release_unused();
bool run_lock_held();

}  // namespace tna::io
