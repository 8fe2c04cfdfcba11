/*
 * Supplies the current local date and time, either from a function a test has installed or from
 * the system clock broken into calendar fields.
 */
#include "runtime/clock.hpp"

#include <chrono>
#include <ctime>
#include <utility>

namespace tna {

namespace {
std::function<LocalDateTime()>& clock_source() {
  static std::function<LocalDateTime()> source;
  return source;
}
}  // namespace

LocalDateTime local_now() {
  // A non-empty installed source wins; an empty one falls through to the system clock.
  if (clock_source()) return clock_source()();
  const auto now = std::chrono::system_clock::now();
  const std::time_t t = std::chrono::system_clock::to_time_t(now);
  std::tm tm{};
  localtime_r(&t, &tm);
  LocalDateTime d;
  d.year = tm.tm_year + 1900;
  d.month = tm.tm_mon + 1;
  d.day = tm.tm_mday;
  d.hour = tm.tm_hour;
  d.minute = tm.tm_min;
  d.second = tm.tm_sec;
  // The milliseconds come from the same instant as the seconds, so both fields agree.
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
  d.millisecond = static_cast<int>(ms);
  return d;
}

void set_clock_for_tests(std::function<LocalDateTime()> source) { clock_source() = std::move(source); }

}  // namespace tna
