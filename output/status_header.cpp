/*
 * Prints the solution status block. PRHEAD sorts the running solution into one of seven kinds from
 * SOLVER and MODULE, turns each value into an edit descriptor with LFMTR so it reads in fixed form
 * where possible, and assembles one format text whose descriptors follow the order of its items.
 * Kinds 2, 4 and 5 add stability lines that name the node and, through LSPCNM, its submodel chain.
 * Each write adds its lines to PRTINF.LinesUsed.
 */
#include "output/status_header.hpp"

#include <cmath>
#include <string>

#include "frame/array_utils.hpp"
#include "frame/control_constants.hpp"
#include "frame/flags.hpp"
#include "frame/global_arrays.hpp"
#include "frame/run_end.hpp"
#include "frame/strings.hpp"
#include "output/print_page.hpp"
#include "output/print_records.hpp"
#include "runtime/units.hpp"
#include "store/model_directory.hpp"

namespace tna {

using print_detail::edit_int;
using print_detail::print_unit;
using print_detail::write_records;

namespace {

double power_of_ten(std::int32_t exponent) {
  // Integer powers of ten, exact in a double up to 10^22.
  double p = 1.0;
  // The 400 cap bounds the loop; a zero or negative exponent gives 1.
  for (std::int32_t k = 0; k < exponent && k < 400; ++k) p *= 10.0;
  return p;
}

// User node number of a node reference; 0 for an undefined reference and for
// one outside the nodes.
std::int32_t referenced_node(std::int32_t index, bool fluid_only) {
  if (SDUNDF(index)) return 0;
  const std::int64_t nt = std::max(FLAGS.NumThermalNodes, 0);
  const std::int64_t nf = std::max(FLAGS.NumFluidNodes, 0);
  // Indexes run over thermal nodes first, then fluid nodes; fluid_only rejects a thermal index.
  if (index < 1 || index > nt + nf) return 0;
  if (index <= nt) {
    if (fluid_only || index > gar_thermalnodenums.size()) return 0;
    return gar_thermalnodenums(index);
  }
  const std::int64_t f = index - nt;
  if (f > gar_fluidnodenums.size()) return 0;
  return gar_fluidnodenums(f);
}

struct Kind {
  int number = 7;
  std::int32_t threshold = 0;  // second group on the first line when WIDTH is above
};

Kind solution_kind(std::string_view solver, std::string_view module) {
  // Tests run in order and the first match wins: "SSTH" exactly is kind 1, "TH" in columns 3-4
  // kind 2, a leading "SSFL" kind 3, "FL1P" in columns 3-6 kind 4 with MODULE FLTMTS or kind 5
  // otherwise, "FL2P" kind 6.
  const std::string_view s34 = solver.substr(2, 2);
  const std::string_view s36 = solver.substr(2, 4);
  if (text_equal(solver, "SSTH")) return {1, 101};
  if (s34 == "TH") return {2, 0};
  if (solver.substr(0, 4) == "SSFL") return {3, 125};
  if (s36 == "FL1P" && text_equal(module, "FLTMTS")) return {4, 128};
  if (s36 == "FL1P") return {5, 108};
  if (s36 == "FL2P") return {6, 84};
  return {7, 0};
}

// "CSGMIN =" or "FCSGMN =" line with the locator of the node reference.
void stability_line(int unit, std::string_view label, std::string_view descriptor, double value, std::int32_t index,
                    std::int32_t number) {
  // With advance false the record stays open so the node locator continues the same line.
  write_records(unit, "(1X, '" + std::string(label) + "', " + std::string(descriptor) + ")", {value}, false);
  ++PRTINF.LinesUsed;
  if (number < 1) {
    io::unit_write_line(unit, "", true);  // ends the open record
    return;
  }
  const std::int32_t digits = LENDGT(number);
  // The label, its 10-column value and the locator fill 43 + digits printed columns, so the names
  // start in column digits + 44; e.g. node 123 gives column 47.
  write_records(unit, "('  AT NODE ', I" + edit_int(digits, 2) + ", ' IN SUB-MODEL  ' )", {number});
  const std::int32_t submodel = NDSSMD(index);
  TextArray chain(kMaxChainLevels, kSubmodelNameLength);
  std::int32_t count = 0;
  std::int32_t status = 0;
  SCCNAM(model_directory(), gar_modelnames.vec(), submodel, chain.vec(), count, status);
  if (status == 0 && count > 0) LSPCNM(chain.vec(), count, digits + 44, GLOI.WIDTH);
}

}  // namespace

FixedText<14> LFMTR(std::int32_t width, std::int32_t decimals, std::int32_t significant, double value) {
  if (SDUNDF(value)) return FixedText<14>("F" + edit_int(width, 2) + ".0");
  // upper is the first magnitude whose integer part no longer fits beside the point and the
  // decimals, one column less for a negative sign; lower is the smallest magnitude that still
  // shows `significant` digits. E.g. (10, 4, 4): 12.5 gives "F10. 4", 0.05 (below 0.1) gives "1P,
  // E10. 3, 0P".
  const double upper = value >= 0.0 ? power_of_ten(width - decimals - 1) : power_of_ten(width - decimals - 2);
  const double lower = 1.0 / power_of_ten(decimals - significant + 1);
  const double magnitude = std::fabs(value);
  if ((magnitude < upper && magnitude >= lower) || value == 0.0) {
    return FixedText<14>("F" + edit_int(width, 2) + "." + edit_int(decimals, 2));
  }
  return FixedText<14>("1P, E" + edit_int(width, 2) + "." + edit_int(significant - 1, 2) + ", 0P");
}

void PRHEAD() {
  const std::int32_t nt = std::max(FLAGS.NumThermalNodes, 0);
  const std::int32_t ncsgmn = GLOI.NCSGMN;
  const std::int32_t fncsgm = GLOI.FNCSGM;
  const std::int32_t node = referenced_node(ncsgmn, false);
  // A fluid reference is looked at only when it lies beyond the thermal nodes.
  const std::int32_t fluid_node = (!SDUNDF(fncsgm) && fncsgm > nt) ? referenced_node(fncsgm, true) : 0;

  const std::string d_timen(LFMTR(10, 2, 2, GLOR.TIMEN).view());
  const std::string d_csgmin(LFMTR(10, 4, 4, GLOR.CSGMIN).view());
  const std::string d_dtcour(LFMTR(10, 4, 4, GLOR.DTCOUR).view());
  const std::string d_dtimeu(LFMTR(10, 4, 4, GLOR.DTIMEU).view());
  const std::string d_enbala(LFMTR(10, 4, 4, GLOR.ENBALA).view());
  const std::string d_enbalr(LFMTR(7, 4, 1, GLOR.ENBALR).view());
  const std::string d_fcsgmn(LFMTR(10, 4, 4, GLOR.FCSGMN).view());
  const std::string d_relxmc(LFMTR(10, 4, 4, GLOR.RELXMC).view());

  if (PRTINF.LinesPerPage - PRTINF.LinesUsed <= 9) PRPAGE();

  const int unit = print_unit();
  const std::string_view solver = cc_text(GLOC.SOLVER);
  const std::string_view module = cc_text(GLOC.MODULE);
  const Kind kind = solution_kind(solver, module);

  // Kind 7 prints only the time, after an empty line.
  if (kind.number == 7) {
    write_records(unit, "(/, ' TIMEN =', " + d_timen + ")", {GLOR.TIMEN});
    PRTINF.LinesUsed += 2;
  } else {
    // The A4 field after the module name carries "-CYC" for solvers starting with "CY", else
    // blanks that keep the columns.
    const std::string_view suffix = solver.substr(0, 2) == "CY" ? "-CYC" : "    ";
    std::string first;
    std::string second;
    std::vector<io::Item> items = {GLOR.TIMEN, module, suffix};
    switch (kind.number) {
      case 1:
        first = "'  LOOPCT =', I6";
        second = "'ENBALA =', " + d_enbala + ", '      ENBALR =', " + d_enbalr;
        items.insert(items.end(), {GLOI.LOOPCT, GLOR.ENBALA, GLOR.ENBALR});
        break;
      case 2:
        first = "'  DTIMEU =', " + d_dtimeu;
        items.insert(items.end(), {GLOR.DTIMEU});
        break;
      case 3:
        first = "'  LOOPCT =', I6";
        second = "'ENBALA =', " + d_enbala + ", '      ENBALR =', " + d_enbalr + ", '    DTCOUR = ', " + d_dtcour;
        items.insert(items.end(), {GLOI.LOOPCT, GLOR.ENBALA, GLOR.ENBALR, GLOR.DTCOUR});
        break;
      case 4:
        first = "'  RELXMC =', " + d_relxmc;
        second = "'FSTEPS =', I6, '      DTIMEU =', " + d_dtimeu + ", '      DTCOUR =', " + d_dtcour;
        items.insert(items.end(), {GLOR.RELXMC, GLOI.FSTEPS, GLOR.DTIMEU, GLOR.DTCOUR});
        break;
      case 5:
        first = "'  RELXMC =', " + d_relxmc;
        second = "'DTIMEU =', " + d_dtimeu + ", '      DTCOUR =', " + d_dtcour;
        items.insert(items.end(), {GLOR.RELXMC, GLOR.DTIMEU, GLOR.DTCOUR});
        break;
      default:  // 6
        first = "'  DTIMEU =', " + d_dtimeu;
        second = "'DTCOUR =', " + d_dtcour;
        items.insert(items.end(), {GLOR.DTIMEU, GLOR.DTCOUR});
        break;
    }
    std::string format = "(/, ' TIMEN =', " + d_timen + ", '      MODULE ', A6, A4, " + first;
    std::int32_t lines = 2;
    if (!second.empty()) {
      // The second group joins the first line only when WIDTH exceeds the kind's threshold;
      // otherwise it goes on its own line, counted as one more.
      if (GLOI.WIDTH > kind.threshold) {
        format += ", 6X, " + second;
      } else {
        format += ", /, 1X, " + second;
        ++lines;
      }
    }
    format += ")";
    write_records(unit, format, std::span<const io::Item>(items.data(), items.size()));
    PRTINF.LinesUsed += lines;

    // Kinds 2, 4 and 5 print the CSGMIN line; kind 4 adds the fluid FCSGMN line, and kind 6 an
    // empty line instead.
    if (kind.number == 2 || kind.number == 4 || kind.number == 5) {
      stability_line(unit, "CSGMIN =", d_csgmin, GLOR.CSGMIN, ncsgmn, node);
    }
    if (kind.number == 4) stability_line(unit, "FCSGMN =", d_fcsgmn, GLOR.FCSGMN, fncsgm, fluid_node);
    if (kind.number == 6) {
      write_records(unit, "(1X)", {});
      ++PRTINF.LinesUsed;
    }
  }
  // "(/)" writes two empty records.
  write_records(unit, "(/)", {});
  PRTINF.LinesUsed += 2;
}

}  // namespace tna
