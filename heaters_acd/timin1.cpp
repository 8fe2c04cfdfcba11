#include "heaters_acd/timin1.hpp"

#include <cmath>
#include <cstddef>

#include "frame/array_utils.hpp"
#include "frame/fatal.hpp"
#include "frame/messages.hpp"

namespace tna {

namespace {

constexpr double kArcTolerance = 1.0e-7;

bool same(double a, double b) { return SEQTOL(a, b, kArcTolerance); }

// The first time of the axis at or after t, or the last one.
double first_at_or_after(std::span<const double> times, double t) {
  for (const double v : times) {
    if (v >= t) return v;
  }
  return times.back();
}

}  // namespace

double TIMIN1(std::span<const OrbitArc> arcs, std::span<const double> times, double timem) {
  if (arcs.empty() || times.empty()) stop_run("TIMIN1 1");
  const double t = timem;
  const std::size_t n = arcs.size();
  double te = -1.0e20;
  for (std::size_t k = 0; k < n; ++k) {
    const OrbitArc& a = arcs[k];
    if (t < a.start) {
      if (k == 0) {
        SETERX("TIMINT: TIMEM before start of first arc.", 2, 1, "TIMIN1");
        te = times.front();
      } else {
        const OrbitArc& p = arcs[k - 1];
        te = p.endFirst + (a.start - p.endFirst) * (t - p.endAll) / (a.start - p.endAll);
      }
      break;
    }
    if (t < a.startFirst) {
      if (k == 0) {
        // The lead-in of the first arc has no arc before it: the axis is
        // taken to hold the lead-in itself.
        te = t;
      } else {
        const OrbitArc& p = arcs[k - 1];
        if (same(p.endAll, first_at_or_after(times, p.endAll))) {
          te = t;
        } else {
          te = p.endFirst + (a.startFirst - p.endFirst) * (t - p.endAll) / (a.startFirst - p.endAll);
        }
      }
      break;
    }
    if (t < a.endAll) {
      te = a.startFirst + std::fmod(t - a.startFirst, a.endFirst - a.startFirst);
      break;
    }
    if (!same(t, a.endAll)) continue;
    // t is at the end of arc k.
    const double one_orbit = a.start + (a.endFirst - a.startFirst);
    if (k + 1 == n) {
      te = same(a.endFirst, a.endAll) ? a.endFirst : one_orbit;
    } else if (arcs[k + 1].start > a.endAll) {
      te = one_orbit;
    } else {
      te = same(t, first_at_or_after(times, t)) ? t : one_orbit;
    }
    break;
  }
  if (t > arcs[n - 1].endAll && !same(t, arcs[n - 1].endAll)) {
    SETERX("TIMINT: TIMEM exceeded end time of last orbit arc.", 2, 2, "TIMIN1");
    te = times.back();
  }
  if (!(te >= times.front() && te <= times.back())) stop_run("TIMIN1 1");
  return te;
}

}  // namespace tna
