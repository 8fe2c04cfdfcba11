// Generated code of model VORN_SAT_ACASE01: SYMREF, which references the
// twenty fluid-property dispatchers and the fluid identification so that the
// executable carries them for the model's logic. Nothing calls it; should it
// ever run, it ends the run as a plain stop does, with exit status 0.
#include <cstdint>

#include "fluidprops/dispatchers.hpp"
#include "frame/run_end.hpp"
#include "runtime/text.hpp"

void SYMREF();

void SYMREF() {
  using namespace tna;  // NOLINT(google-build-using-namespace)
  double P = 0.0, T = 0.0, H = 0.0, X = 0.0, value = 0.0;
  std::int32_t ftype = 0, node = 0;
  FixedText<24> fluid;
  value = XCOND(P, T, X, ftype, node);
  value = XCONDS(P, T, X, ftype, node);
  value = XCP(P, T, X, ftype, node);
  value = XCPS(P, T, X, ftype, node);
  value = XENTH(P, T, X, ftype, node);
  value = XENTHS(P, T, X, ftype, node);
  value = XJT(P, T, X, ftype, node);
  value = XJTS(P, T, X, ftype, node);
  value = XKT(P, T, X, ftype, node);
  value = XKTS(P, T, X, ftype, node);
  value = XPRES(P, T, X, ftype, node);
  value = XPRESS(T, ftype, node);
  value = XRHO(P, T, X, ftype, node);
  value = XRHOS(P, T, X, ftype, node);
  value = XSIG(P, T, ftype, node);
  value = XSIGS(P, T, ftype, node);
  value = XTEMP(P, H, X, ftype, node);
  value = XTEMPS(P, ftype, node);
  value = XVISC(P, T, X, ftype, node);
  value = XVISCS(P, T, X, ftype, node);
  fluid = FTYPEC(ftype);
  ftype = FTYPEI(fluid.view());
  (void)value;
  (void)ftype;
  end_run(0);
}
