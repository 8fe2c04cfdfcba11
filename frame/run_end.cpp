#include "frame/run_end.hpp"

#include <cstdio>
#include <utility>

#include "frame/control_constants.hpp"
#include "frame/fatal.hpp"
#include "frame/files.hpp"
#include "frame/flags.hpp"
#include "frame/global_arrays.hpp"
#include "frame/messages.hpp"
#include "frame/monitor.hpp"
#include "runtime/clock.hpp"
#include "runtime/process.hpp"
#include "runtime/units.hpp"

namespace tna {

namespace {

constexpr JobinfRecord blank_jobinf() {
  JobinfRecord r{};
  for (char& c : r.RunDate) c = ' ';
  for (char& c : r.RunTime) c = ' ';
  for (char& c : r.ModelName) c = ' ';
  return r;
}

struct CloseDown {
  bool entered = false;
  std::function<void()> acd_close;
  std::function<void()> hdf5_close;
};

CloseDown& close_down() {
  static CloseDown state;
  return state;
}

std::string two_digits(int v) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02d", v);
  return buf;
}

}  // namespace

JobinfRecord JOBINF = blank_jobinf();
PrtinfRecord PRTINF{};

std::int32_t& PrtinfRecord::operator()(int k) {
  switch (k) {
    case 1: return LinesPerPage;
    case 2: return LinesUsed;
    case 3: return OutputUnit;
    case 4: return NextPage;
    case 5: return Reserved5;
    case 6: return Reserved6;
    default: ERROR("PRTINF");
  }
}

std::int32_t PrtinfRecord::operator()(int k) const { return const_cast<PrtinfRecord&>(*this)(k); }

FixedText<17> ZDAYDT() {
  static constexpr std::string_view kMonths[12] = {"January", "February", "March",     "April",   "May",      "June",
                                                   "July",    "August",   "September", "October", "November", "December"};
  const LocalDateTime now = local_now();
  const int month = now.month >= 1 && now.month <= 12 ? now.month : 1;
  const int y = now.year < 0 ? 0 : now.year % 10000;
  char year[16];
  std::snprintf(year, sizeof year, "%04d", y);
  std::string text = two_digits(now.day % 100);
  text += ' ';
  text += text_padded(kMonths[month - 1], 9);
  text += ' ';
  text += year;
  return FixedText<17>(text);
}

FixedText<8> ZDAYTM() {
  const LocalDateTime now = local_now();
  return FixedText<8>(two_digits(now.hour % 100) + ":" + two_digits(now.minute % 100) + ":" +
                      two_digits(now.second % 100));
}

void SLDINA(std::string_view model_name) {
  text_assign(cc_text(JOBINF.RunDate), ZDAYDT());
  text_assign(cc_text(JOBINF.RunTime), ZDAYTM());
  text_assign(cc_text(JOBINF.ModelName), model_name);
}

void SLDINB() {
  PRTINF = PrtinfRecord{};
  PRTINF.LinesPerPage = 60;
  PRTINF.LinesUsed = 1;
  PRTINF.OutputUnit = kUnitPrint;
  PRTINF.NextPage = 1;
}

void set_close_hook(CloseStep step, std::function<void()> hook) {
  switch (step) {
    case CloseStep::AcdClose: close_down().acd_close = std::move(hook); break;
    case CloseStep::Hdf5Close: close_down().hdf5_close = std::move(hook); break;
  }
}

void LFIN(int dump_unit, int state_unit, int parameter_unit) {
  int status = 0;
  SCLFIL("DELETE", dump_unit, status);
  SCLFIL("KEEP", parameter_unit, status);
  SCLFIL("DELETE", state_unit, status);
}

void PROGCL() {
  CloseDown& cd = close_down();
  if (cd.entered) process_exit(1);
  cd.entered = true;
  LFIN(kUnitDump, kUnitState, kUnitParameters);
  prm_close();
  if (cd.acd_close) cd.acd_close();
  if (cd.hdf5_close) cd.hdf5_close();
}

void SUCCES() {
  PROGCL();
  EEXIT(0);
}

void FAILUR() {
  PROGCL();
  EEXIT(1);
}

void EEXIT(int code) { process_exit(code); }

void frame_reset_for_tests() {
  io::units_reset();
  close_down() = CloseDown{};
  JOBINF = blank_jobinf();
  PRTINF = PrtinfRecord{};
  flags_reset_for_tests();
  cc_reset_for_tests();
  gar_reset_for_tests();
  messages_reset_for_tests();
  monitor_reset_for_tests();
}

}  // namespace tna
