/* A hold inside the writes of a results file, for a model run started by a
   test: loaded ahead of the C library (LD_PRELOAD), it counts the writes
   (pwrite, as the HDF5 library makes them) to the file whose name is
   TNA_HOLD_FILE, in any folder. At the write whose number is TNA_HOLD_WRITE
   it creates "HELD" in the run's folder and waits there until the process
   has handled a signal (the test, seeing "HELD", sends SIGTERM, SIGINT or
   SIGHUP), then makes the write and goes on. The signals are blocked from
   before "HELD" is made until the wait, so that none is missed. With
   TNA_HOLD_STOP set as well, the hold is a stop instead: the process stops
   itself (SIGSTOP) at that write, and makes it once the test, which sees it
   stopped (waitpid with WUNTRACED), has done its part and continues it
   (SIGCONT). With
   TNA_COUNT_WRITES set instead, it writes the number of such writes so far
   to the file it names, after every one. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/types.h>
#include <unistd.h>

static long written;

static int is_the_file(int fd, const char* name) {
  char link[64];
  char path[4096];
  snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  const ssize_t n = readlink(link, path, sizeof path - 1);
  if (n <= 0) return 0;
  path[n] = '\0';
  const size_t length = strlen(name);
  return (size_t)n > length && path[(size_t)n - length - 1] == '/' && strcmp(path + (size_t)n - length, name) == 0;
}

ssize_t pwrite(int fd, const void* buf, size_t count, off_t offset) {
  static ssize_t (*real)(int, const void*, size_t, off_t);
  if (real == NULL) real = (ssize_t(*)(int, const void*, size_t, off_t))dlsym(RTLD_NEXT, "pwrite");
  const char* name = getenv("TNA_HOLD_FILE");
  if (name != NULL && is_the_file(fd, name)) {
    ++written;
    const char* counts = getenv("TNA_COUNT_WRITES");
    const char* at = getenv("TNA_HOLD_WRITE");
    if (counts != NULL) {
      FILE* f = fopen(counts, "w");
      if (f != NULL) {
        fprintf(f, "%ld\n", written);
        fclose(f);
      }
    } else if (at != NULL && written == atol(at) && getenv("TNA_HOLD_STOP") != NULL) {
      raise(SIGSTOP);
    } else if (at != NULL && written == atol(at)) {
      sigset_t stop;
      sigset_t before;
      sigemptyset(&stop);
      sigaddset(&stop, SIGTERM);
      sigaddset(&stop, SIGINT);
      sigaddset(&stop, SIGHUP);
      sigprocmask(SIG_BLOCK, &stop, &before);
      const int held = open("HELD", O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (held >= 0) close(held);
      sigset_t waiting = before;
      sigdelset(&waiting, SIGTERM);
      sigdelset(&waiting, SIGINT);
      sigdelset(&waiting, SIGHUP);
      sigsuspend(&waiting);
      sigprocmask(SIG_SETMASK, &before, NULL);
    }
  }
  return real(fd, buf, count, offset);
}
