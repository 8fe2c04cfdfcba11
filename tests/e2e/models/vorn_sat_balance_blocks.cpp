// The example model with an energy account: the same blocks as the example's
// generated code, and a second variables block that integrates, over the final
// orbit, the heat the spacecraft absorbs and dissipates, the heat it radiates
// to deep space and the change of its stored energy (trapezoidal rule on every
// accepted step). The output block appends the running sums to BALANCE.TXT.
#include <cmath>
#include <cstdio>
#include <vector>

#include "fluid/finits.hpp"
#include "heaters_acd/acddyu.hpp"
#include "store/pcs_view.hpp"
#include "tests/e2e/models/model_blocks_support.hpp"
#include "thermal/solcyc.hpp"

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

void internal_heat_sources() {
  const std::int64_t base = gar_modeldirectory(3, 1);
  auto qi = [base](std::int64_t first, std::int64_t last, double value) {
    for (std::int64_t k = first; k <= last; ++k) gar_thermalnodeheatsourcesinternal(base + k) = value;
  };
  qi(25, 28, 3.90625);
  qi(29, 32, 2.34375);
  qi(33, 36, 3.125);
  qi(37, 40, 2.34375);
  qi(41, 44, 3.125);
  qi(45, 48, 3.90625);
  qi(73, 76, 1.838235);
  qi(77, 92, 2.205882);
  qi(93, 96, 1.838235);
}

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

void variables1() {
  gcc_setopblok("VARIABLES1");
  gcc_setmodel(1);
  PRMUPD();
  CHKTRM();
  ACDDYU();
  HEATER_UPDATE();
  internal_heat_sources();
  gcc_setopblok(" ");
}

void variables2() {
  kit_model::variables2();
  if (!account.on) return;
  const double t = gcc_gettimen(), qin = heat_in(), qout = heat_out();
  account.absorbed += 0.5 * (t - account.time) * (qin + account.heat_in);
  account.radiated += 0.5 * (t - account.time) * (qout + account.heat_out);
  account.time = t;
  account.heat_in = qin;
  account.heat_out = qout;
}

void output() {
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
  tna::ModelBlocks b;
  b.IN0001 = [] {
    gcc_setopblok("INITIAL");
    gcc_setmodel(1);
    FINITS(" ", -1);
    internal_heat_sources();
    gcc_setopblok(" ");
  };
  b.V10001 = variables1;
  b.V20001 = variables2;
  b.OUTPUT = output;
  b.EXECTN = [] {
    gcc_settimend(static_cast<double>(6050.247f));
    gcc_setoutint(static_cast<double>(605.0247f));
    gcc_setnloop(500);
    gcc_setrelxca(static_cast<double>(0.01f));
    gcc_setdtimei(10.0);
    SOLCYC("SLCRNC", 0.01, 0.01, 6050.2473, 10, " ", "NONE");
    SLCRNC();
  };
  return b;
}
