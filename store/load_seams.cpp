/*
 * Keeps one shared table of load seams, built from the store's own routines on first use and
 * rebuilt from them by reset_load_seams, which drops any replaced seam.
 */
#include "store/load_seams.hpp"

#include "store/acd_arrays.hpp"
#include "store/intermodel_links.hpp"
#include "store/massflow_links.hpp"
#include "store/pcs_fluid.hpp"

namespace tna {

namespace {

LoadSeams defaults() {
  LoadSeams s;
  s.sfpcsa = SFPCSA;
  s.sflpcs = SFLPCS;
  s.loadup = LOADUP;
  s.sgtlnk = SGTLNK;
  s.slkall = SLKALL;
  s.slkpts = SLKPTS;
  s.slkctr = SLKCTR;
  s.sflctr = SFLCTR;
  acda_fill_load_seams(s);
  return s;
}

}  // namespace

LoadSeams& load_seams() {
  static LoadSeams seams = defaults();
  return seams;
}

void reset_load_seams() { load_seams() = defaults(); }

}  // namespace tna
