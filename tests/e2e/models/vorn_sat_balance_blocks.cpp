// The example model with an energy account: the example's own block routines,
// with a second variables block that also integrates, over the final orbit,
// the heat the spacecraft absorbs and dissipates and the heat it radiates to
// deep space (trapezoidal rule on every accepted step), and an output block
// that appends these sums and the change of stored energy to BALANCE.TXT.
#include <cmath>
#include <cstdio>

#include "model/vorn_sat/vorn_sat_blocks.hpp"
#include "store/pcs_view.hpp"
#include "tests/e2e/models/model_blocks_support.hpp"

namespace {

using namespace tna;  // NOLINT(google-build-using-namespace)

constexpr std::int64_t kSpace = 130;  // internal index of the deep-space node

struct Account {
  bool on = false;
  double time = 0.0;
  double heat_in = 0.0, heat_out = 0.0;  // power at `time`
  double absorbed = 0.0, radiated = 0.0, stored_start = 0.0;
};
Account account;

double heat_in() {
  double q = 0.0;
  for (std::int64_t i = 1; i < kSpace; ++i) {
    q += gar_thermalnodeheatsourcesalbedo(i) + gar_thermalnodeheatsourcesplanet(i) +
         gar_thermalnodeheatsourcesinternal(i) + gar_thermalnodeheatsourcesother(i) +
         gar_thermalnodeheatsourcessolar(i);
  }
  return q;
}

double heat_out() {
  const double tabs = gcc_gettabs(), sigma = gcc_getstefan();
  const double ts = std::pow(gar_thermalnodetemps(kSpace) + tabs, 4.0);
  double p = 0.0;
  for (const PcsEntry e : CompactStoreView().section(kSpace, kSectionRadiative)) {
    p += sigma * gar_radiativeconds(e.conductor) * (std::pow(gar_thermalnodetemps(e.neighbour) + tabs, 4.0) - ts);
  }
  return p;
}

double stored() {
  double e = 0.0;
  for (std::int64_t i = 1; i < kSpace; ++i) e += gar_thermalnodecapacitances(i) * gar_thermalnodetemps(i);
  return e;
}

tna::ModelBlocks example;

void variables2() {
  example.V20001();
  if (!account.on) return;
  const double t = gcc_gettimen(), qin = heat_in(), qout = heat_out();
  account.absorbed += 0.5 * (t - account.time) * (qin + account.heat_in);
  account.radiated += 0.5 * (t - account.time) * (qout + account.heat_out);
  account.time = t;
  account.heat_in = qin;
  account.heat_out = qout;
}

void output() {
  example.OUTPUT();
  if (!(gcc_getoutime() == "ALL")) return;
  if (!account.on) {  // the start of the final orbit
    account.on = true;
    account.time = gcc_gettimen();
    account.heat_in = heat_in();
    account.heat_out = heat_out();
    account.stored_start = stored();
  }
  if (std::FILE* f = std::fopen("BALANCE.TXT", "a")) {
    std::fprintf(f, "%.17g %.17g %.17g %.17g\n", gcc_gettimen(), account.absorbed, account.radiated,
                 stored() - account.stored_start);
    std::fclose(f);
  }
}

}  // namespace

tna::ModelBlocks tna_model_blocks() {
  example = vorn_sat_blocks();
  tna::ModelBlocks b = example;
  b.V20001 = variables2;
  b.OUTPUT = output;
  return b;
}
