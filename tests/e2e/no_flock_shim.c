/* A file system without locks, for a model run started by a test: loaded
   ahead of the C library (LD_PRELOAD), it makes every flock fail as such a
   file system does, with ENOLCK. */
#include <errno.h>

int flock(int fd, int operation) {
  (void)fd;
  (void)operation;
  errno = ENOLCK;
  return -1;
}
