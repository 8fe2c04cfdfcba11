// Generated code of model VORN_SAT_ACASE01: the entry program.
#include <cstdint>
#include <utility>

#include "driver/command_line.hpp"
#include "driver/run_services.hpp"
#include "frame/blocks.hpp"
#include "frame/flags.hpp"
#include "frame/run_end.hpp"
#include "model/vorn_sat/vorn_sat_blocks.hpp"
#include "store/run_setup.hpp"

namespace {

constexpr char kModelName[] = "VORN_SAT_ACASE01        ";

}  // namespace

// The entry program: the model's sizes, its name and node-entity counts, then
// the run; it ends through SUCCES whatever the run driver reported (a failed
// set-up has ended the run itself).
void MAIN__() {
  static constexpr std::int32_t kFlagWords[tna::kFlagsWords] = {
      130, 156, 0,    1401, 0, 1,   1,       0, 0, 0, 2, 0, 49, 25, 16, 2, 92, 0,    0, 0, 0,
      0,   0,   7030, 2,    1, 133, 1003377, 1, 0, 0, 0, 0, 0,  22, 1,  0, 0,  2802, 0, 0};
  for (int k = 1; k <= tna::kFlagsWords; ++k) tna::FLAGS(k) = kFlagWords[k - 1];
  tna::SVMNAM(kModelName);
  tna::SPRSIZ(1) = 1;
  tna::SPRSIZ(2) = 3;
  tna::SPRSIZ(3) = 0;
  tna::SPRSIZ(4) = 0;
  tna::SPRSIZ(5) = 0;
  tna::register_model_blocks(vorn_sat_blocks());
  tna::register_run_services();
  tna::MAINA(kModelName);
  tna::SUCCES();
}

int main(int argc, char** argv) {
  tna::refuse_arguments(argc, argv);
  MAIN__();
}
