// Current local date and time, behind a seam that tests can set.
#pragma once

#include <functional>

namespace tna {

struct LocalDateTime {
  int year = 1970;
  int month = 1;  // 1..12
  int day = 1;    // 1..31
  int hour = 0;   // 0..23
  int minute = 0;
  int second = 0;
  int millisecond = 0;
};

// The system's local date and time, unless a test has set a fixed one.
LocalDateTime local_now();
// Sets a source of the current time (an empty function restores the system clock).
void set_clock_for_tests(std::function<LocalDateTime()> source);

}  // namespace tna
