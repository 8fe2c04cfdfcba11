#include "frame/run_end.hpp"

#include <cstdio>
#include <utility>

#include "frame/blocks.hpp"
#include "frame/control_constants.hpp"
#include "frame/fatal.hpp"
#include "frame/files.hpp"
#include "frame/flags.hpp"
#include "frame/global_arrays.hpp"
#include "frame/messages.hpp"
#include "frame/monitor.hpp"
#include "frame/seams.hpp"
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

// Set on the first entry into the close-down.
bool& close_down_entered() {
  static bool entered = false;
  return entered;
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
  static constexpr std::string_view kMonths[12] = {"January",   "February", "March",    "April",
                                                   "May",       "June",     "July",     "August",
                                                   "September", "October",  "November", "December"};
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

void LFIN(int dump_unit, int state_unit, int parameter_unit) {
  int status = 0;
  SCLFIL("DELETE", dump_unit, status);
  SCLFIL("KEEP", parameter_unit, status);
  SCLFIL("DELETE", state_unit, status);
}

void PROGCL() {
  if (close_down_entered()) end_run(1);
  close_down_entered() = true;
  print_held_back_messages();  // a run that ends inside a solution still counts them
  LFIN(kUnitDump, kUnitState, kUnitParameters);
  prm_close();
  const FrameSeams& seams = frame_seams();
  if (seams.acd_close) seams.acd_close();
  if (seams.hdf5_close) seams.hdf5_close();
}

void SUCCES() {
  PROGCL();
  EEXIT(0);
}

void FAILUR() {
  PROGCL();
  EEXIT(1);
}

void EEXIT(int code) { end_run(code); }

void end_run(int status) {
  // A copy: the handler may replace the seams (a test resetting the frame).
  const std::function<void(int)> handler = frame_seams().run_end;
  if (handler) handler(status);
  process_exit(status);
}

void frame_reset_for_tests() {
  io::units_reset();
  close_down_entered() = false;
  reset_frame_seams();
  reset_model_blocks();
  JOBINF = blank_jobinf();
  PRTINF = PrtinfRecord{};
  flags_reset_for_tests();
  cc_reset_for_tests();
  gar_reset_for_tests();
  messages_reset_for_tests();
  monitor_reset_for_tests();
}

}  // namespace tna
