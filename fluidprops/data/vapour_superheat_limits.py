#!/usr/bin/python3
"""Where the vapour specific-heat tables hold: the superheat limits.

Water, R21 and ammonia take the specific heat of their vapour from a table of
the saturated vapour against temperature alone (PCP02, PCP08, PCP16): a
superheated vapour gets the saturated vapour's value at its own temperature,
whatever its pressure. The real vapour's specific heat at a pressure falls
away from that value as the vapour is superheated, so the table holds near
saturation only.

For each of these fluids and a set of absolute pressures this script finds
the superheat (the temperature minus the saturation temperature at that
pressure) at which the table's value, as the library looks it up, first
departs by 5 % from the fluid's reference equation at that pressure and
temperature:

  * water: IAPWS-IF97 (python3-iapws);
  * ammonia: the Tillner-Roth Helmholtz equation (python3-iapws);
  * R21: its reference Helmholtz equation (reference_eos.py).

The saturation temperature is the reference's. The table values are read
from the committed tables.hpp and looked up as the library does
(generate_tables.lookup). Between the listed pressures the run interpolates
the limit linearly in ln p; the script measures, at pressures between the
listed ones, the departure the interpolated limit then stands for.

Usage: /usr/bin/python3 vapour_superheat_limits.py [--check]
  writes superheat_limits.hpp beside this file and prints the figures for
  docs/fluid-properties.md; --check recomputes them, compares with the
  committed header and checks the interpolation; exit status 1 on a failure.
"""
import math
import os
import sys
import warnings

from scipy.optimize import brentq

warnings.filterwarnings("ignore")
from iapws import IAPWS97  # noqa: E402
from iapws.ammonia import NH3  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import generate_tables  # noqa: E402
import reference_eos  # noqa: E402

DEPARTURE = 0.05   # the departure the limit marks
SCAN_STEP = 0.25   # K: the superheat scan's step before the crossing is bisected
MAX_SUPERHEAT = 400.0

# Interpolated limits between the listed pressures: the departure they stand
# for must stay within these bounds (checked at pressures between the points).
INTERPOLATED_LOW, INTERPOLATED_HIGH = 0.045, 0.055


def decades(first, last):
    """1, 2, 5 per decade from first to last (Pa), both ends included."""
    out = [first]
    e = math.floor(math.log10(first))
    while True:
        for m in (1.0, 2.0, 5.0):
            p = m * 10.0 ** e
            if first < p < last:
                out.append(p)
        e += 1
        if 10.0 ** e >= last:
            break
    out.append(last)
    return out


# ---------------------------------------------------------------- references
def water_tsat(p):
    return IAPWS97(P=p / 1e6, x=1).T


def water_cp(p, t):
    return IAPWS97(P=p / 1e6, T=t).cp * 1000.0


def water_cp_saturated(t):
    return IAPWS97(T=t, x=1).cp * 1000.0


def nh3_tsat(p):
    return brentq(lambda t: NH3(T=t, x=1).P * 1e6 - p, 195.5, 405.3, xtol=1e-10)


def nh3_cp(p, t):
    """The vapour root at (p, t): the density below the saturated vapour's."""
    ideal = p / (8.314462618 / 0.01703026 * t)
    top = NH3(T=t, x=1).rho if t < 405.3 else 3.0 * ideal
    rho = brentq(lambda r: NH3(T=t, rho=r).P * 1e6 - p, 1e-3 * ideal, top * (1.0 - 1e-9), xtol=1e-12)
    return NH3(T=t, rho=rho).cp * 1000.0


def nh3_cp_saturated(t):
    return NH3(T=t, x=1).cp * 1000.0


R21 = reference_eos.Fluid('R21')


def r21_saturation(t):
    return generate_tables.eos_saturation('R21', t)


def r21_tsat(p):
    # A secant on the reference's saturation pressure from the library's
    # correlation (its saturation solve needs guesses near the line).
    t0, t1 = generate_tables.tsat('R21', p), None
    t1 = t0 + 0.05
    f0, f1 = r21_saturation(t0)[0] - p, r21_saturation(t1)[0] - p
    for _ in range(50):
        t2 = t1 - f1 * (t1 - t0) / (f1 - f0)
        if abs(t2 - t1) < 1e-9:
            return t2
        t0, f0, t1, f1 = t1, f1, t2, r21_saturation(t2)[0] - p
    raise RuntimeError(f'R21: no saturation temperature at {p} Pa')


def r21_cp(p, t):
    ideal = p / (R21.R * t)
    try:
        top = r21_saturation(t)[2] / R21.M
    except ValueError:
        top = 3.0 * ideal
    rho = brentq(lambda r: R21.pressure(t, r) - p, 1e-3 * ideal, top * (1.0 - 1e-9), xtol=1e-12)
    return R21.cp(t, rho)


def r21_cp_saturated(t):
    return R21.cp(t, r21_saturation(t)[2] / R21.M)


FLUIDS = [
    # name, fluid type number, table, reference name, saturation temperature,
    # cp(p, t), cp of the saturated vapour(t), pressures (Pa)
    dict(name='WATER', type=2, table='PCP02', reference='IAPWS-IF97', tsat=water_tsat, cp=water_cp,
         cp_sat=water_cp_saturated, pressures=decades(611.657, 1.0e7) + [1.2e7, 1.4e7, 1.6e7]),
    dict(name='AMMONIA', type=1, table='PCP16', reference='the Tillner-Roth Helmholtz equation', tsat=nh3_tsat,
         cp=nh3_cp, cp_sat=nh3_cp_saturated, pressures=decades(6.1e3, 5.0e6)),
    dict(name='R21', type=8, table='PCP08', reference='the R21 Helmholtz equation (Platzer et al. 1990)',
         tsat=r21_tsat, cp=r21_cp, cp_sat=r21_cp_saturated, pressures=decades(1.0e3, 4.0e6)),
]


# ---------------------------------------------------------------- the limits
TABLES = {t['name']: t for t in generate_tables.TABLES}


def held_tables():
    with open(os.path.join(HERE, 'tables.hpp')) as fh:
        return generate_tables.parse_header(fh.read())


def library_cp(data, table, t):
    return generate_tables.lookup(TABLES[table], data[table], t)


def departure(fl, data, p, superheat, ts=None):
    """The table's value over the reference's at p and tsat(p) + superheat, less 1."""
    ts = fl['tsat'](p) if ts is None else ts
    t = ts + superheat
    ref = fl['cp_sat'](t) if superheat == 0.0 else fl['cp'](p, t)
    return library_cp(data, fl['table'], t) / ref - 1.0


def limit(fl, data, p):
    """The smallest superheat (K) at which the table departs by DEPARTURE; 0
    where it does at saturation already."""
    ts = fl['tsat'](p)
    if abs(departure(fl, data, p, 0.0, ts)) >= DEPARTURE:
        return 0.0
    lo = 0.0
    while lo < MAX_SUPERHEAT:
        hi = lo + SCAN_STEP
        if abs(departure(fl, data, p, hi, ts)) >= DEPARTURE:
            return brentq(lambda s: abs(departure(fl, data, p, s, ts)) - DEPARTURE, max(lo, 1e-6), hi, xtol=1e-5)
        lo = hi
    raise RuntimeError(f"{fl['name']}: no departure of {DEPARTURE} within {MAX_SUPERHEAT} K at {p} Pa")


def interpolated(points, p):
    """The run's limit at p: linear in ln p between the points, the end values beyond."""
    if p <= points[0][0]:
        return points[0][1]
    for (p0, s0), (p1, s1) in zip(points, points[1:]):
        if p <= p1:
            f = math.log(p / p0) / math.log(p1 / p0)
            return s0 + f * (s1 - s0)
    return points[-1][1]


def compute():
    data = held_tables()
    out = []
    for fl in FLUIDS:
        # Held to 0.01 K, rounded down: the run warns no later than the limit.
        points = [(p, math.floor(100.0 * limit(fl, data, p)) / 100.0) for p in fl['pressures']]
        at_saturation = [departure(fl, data, p, 0.0) for p in fl['pressures']]
        # The departure the interpolated limit stands for, between the points.
        between = []
        for (p0, s0), (p1, _) in zip(points, points[1:]):
            for f in (0.25, 0.5, 0.75):
                p = p0 * (p1 / p0) ** f
                s = interpolated(points, p)
                if s > 0.0:
                    between.append((p, departure(fl, data, p, s)))
        out.append(dict(fluid=fl, points=points, at_saturation=at_saturation, between=between))
    return out


# ---------------------------------------------------------------- outputs
def header_text(results):
    lines = ["// Generated by fluidprops/data/vapour_superheat_limits.py: do not edit.",
             "// The superheat (K) at which the vapour specific-heat table of a fluid",
             "// departs by 5 % from the fluid's reference equation, at absolute",
             "// pressures (Pa); see docs/fluid-properties.md.",
             "#pragma once", "", "#include <array>", "", "#include \"fluidprops/vapour_range.hpp\"", "",
             "namespace tna::fluidprops::data {", ""]
    for r in results:
        fl = r['fluid']
        pts = r['points']
        # A fluid whose table departs at saturation at every pressure has one point.
        if all(s == 0.0 for _, s in pts):
            pts = [pts[0]]
        lines.append(f"// {fl['name']} ({fl['table']} against {fl['reference']})")
        lines.append(f"inline constexpr std::array<SuperheatLimit, {len(pts)}> kSuperheatLimits{fl['type']:02d} = {{{{")
        for p, s in pts:
            lines.append(f"    {{{p!r}, {s!r}}},")
        lines.append("}};")
        lines.append("")
    lines.append("}  // namespace tna::fluidprops::data")
    return "\n".join(lines) + "\n"


def report(results):
    for r in results:
        fl = r['fluid']
        print(f"{fl['name']} ({fl['table']} against {fl['reference']})")
        print("| absolute pressure (Pa) | saturation temperature (degC) | departure at saturation | "
              "superheat limit (K) |")
        print("|---|---|---|---|")
        for (p, s), d0 in zip(r['points'], r['at_saturation']):
            print(f"| {p:.6g} | {fl['tsat'](p) - 273.15:.2f} | {100.0 * d0:+.1f} % | {s:.2f} |")
        if r['between']:
            ds = [d for _, d in r['between']]
            print(f"between the listed pressures the interpolated limit stands for a departure of "
                  f"{100.0 * min(ds):.2f} to {100.0 * max(ds):.2f} %")
        print()


def checks(results, committed):
    failures = []
    if committed != header_text(results):
        failures.append('superheat_limits.hpp differs from a fresh computation')
    for r in results:
        for p, d in r['between']:
            if not INTERPOLATED_LOW <= abs(d) <= INTERPOLATED_HIGH:
                failures.append(f"{r['fluid']['name']}: the interpolated limit at {p:.6g} Pa stands for a departure "
                                f"of {100.0 * d:.2f} %")
    return failures


def main(argv):
    results = compute()
    path = os.path.join(HERE, 'superheat_limits.hpp')
    if '--check' in argv:
        with open(path) as fh:
            committed = fh.read()
        failures = checks(results, committed)
        for f_ in failures:
            print('FAIL', f_)
        print(f'{len(results)} fluids checked, {len(failures)} failures')
        return 1 if failures else 0
    with open(path, 'w') as fh:
        fh.write(header_text(results))
    report(results)
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv[1:]))
