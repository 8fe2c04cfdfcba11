#!/usr/bin/env python3
"""Independent orbit integration of the example model VORN_SAT_ACASE01.

Reads the model description (vorn_sat.json) and the analysis-case description
(acase01.acd.json) that make_vorn_sat.py writes, and integrates the thermal
network over whole orbits:

    C_i dT_i/dt = Q_i(t) + sum_j GL_ij (T_j - T_i) + STEFAN sum_j GR_ij (T_j^4 - T_i^4)

with Q_i(t) = QI + the analysis-case file's static loads + its time-dependent
albedo, planet and solar loads, interpolated linearly in time and repeated
with the period (as the solution manager interpolates them). The integrator
is the second-order backward differentiation formula (BDF2, started with one
backward Euler step) at a fixed step, each step solved by Newton's method
with the dense Jacobian of the network. Starting from the description's
initial temperatures (the orbit-average steady state), orbits are repeated
until the temperatures at the start of an orbit change by less than
TOLERANCE; the last orbit is then integrated again at half the step to show
the step's error.

Usage: orbit_check.py [MODEL.json ACD.json [RESULTS.json]]
       (default: the files next to this script; results to
       orbit_temperatures.json next to it)

Needs numpy. The committed orbit_temperatures.json and the tables in
docs/example-model.md are this script's output.
"""

import json
import os
import sys

import numpy as np

STEP = 5.0              # s, about 1210 steps per orbit
TOLERANCE = 1e-3        # K, change of the orbit-start temperatures between orbits
MAX_ORBITS = 400

GROUPS = [
    ("+X closeout MLI", range(101, 125)),
    ("+Y equipment panel", range(201, 225)),
    ("-X closeout MLI", range(301, 325)),
    ("-Y equipment panel", range(401, 425)),
    ("top deck", range(501, 525)),
    ("bottom deck", range(601, 605)),
    ("thrust cylinder", range(701, 703)),
    ("propellant tank", [801]),
    ("battery", [802]),
    ("separation ring", [901]),
]

# Design ranges over one orbit (deg C) that the example must meet.
TARGETS = {"+Y equipment panel": (-20.0, 50.0), "-Y equipment panel": (-20.0, 50.0),
           "propellant tank": (5.0, 40.0), "battery": (0.0, 30.0)}


class Network:
    def __init__(self, model, case):
        main = model["main"]
        cc = model["control_constants"]
        self.tabs = cc["TABS"]
        self.sigma = cc["STEFAN"]
        nodes = main["thermal_nodes"]
        self.numbers = [n["number"] for n in nodes]
        pos = {m: i for i, m in enumerate(self.numbers)}
        self.pos = pos
        self.free = np.array([n["status"] != "B" for n in nodes])
        self.C = np.array([n["C"] for n in nodes])
        self.T0 = np.array([n["T"] + self.tabs for n in nodes])
        n = len(nodes)
        self.GL = np.zeros((n, n))
        for a, b, g in main["linear_conductors"]:
            self.GL[pos[a], pos[b]] += g
            self.GL[pos[b], pos[a]] += g
        self.GR = np.zeros((n, n))
        for a, b, g in main["radiative_conductors"]:
            self.GR[pos[a], pos[b]] += g
            self.GR[pos[b], pos[a]] += g
        self.base = np.array([n.get("QI", 0.0) for n in nodes])
        m = case["model"]
        st = m.get("static", {})
        for key in ("albedo", "planet", "remainder", "solar"):
            for num, v in zip(st.get("nodes", []), st.get(key, [0.0] * len(st.get("nodes", [])))):
                self.base[pos[num]] += v
        self.times = np.array(m["mission"]["times"])
        self.period = m["mission"]["period"]
        self.rows = np.zeros((len(self.times), n))   # time-dependent loads, summed
        for key, q in m.get("timeDependent", {}).items():
            cols = [pos[num] for num in q["nodes"]]
            vals = np.array(q["values"])
            for j, c in enumerate(cols):
                self.rows[:, c] += vals[:, j]

    def heat(self, t):
        t1 = self.times[0]
        te = t
        if t < t1:
            te = t1 + self.period - np.fmod(t1 - t, self.period)
        elif t > t1 + self.period:
            te = t1 + np.fmod(t - t1, self.period)
        if te <= self.times[0]:
            row = self.rows[0]
        elif te >= self.times[-1]:
            row = self.rows[-1]
        else:
            j = int(np.searchsorted(self.times, te, side="left"))
            f = (te - self.times[j - 1]) / (self.times[j] - self.times[j - 1])
            row = self.rows[j - 1] + (self.rows[j] - self.rows[j - 1]) * f
        return self.base + row

    def flow(self, T):
        """Net heat flow into every node (W) and its Jacobian."""
        T4 = T ** 4
        q = self.GL @ T - self.GL.sum(axis=1) * T
        q += self.sigma * (self.GR @ T4 - self.GR.sum(axis=1) * T4)
        jac = self.GL - np.diag(self.GL.sum(axis=1))
        d4 = 4.0 * T ** 3
        jac = jac + self.sigma * (self.GR * d4[None, :] - np.diag(self.GR.sum(axis=1) * d4))
        return q, jac

    def step(self, T_prev, T_prev2, t_new, dt, order):
        """One implicit step (backward Euler or BDF2) solved by Newton's method."""
        f = self.free
        if order == 1:
            a0, hist = 1.0, T_prev
        else:
            a0, hist = 1.5, 2.0 * T_prev - 0.5 * T_prev2
        Q = self.heat(t_new)
        T = T_prev.copy()
        for _ in range(30):
            q, jac = self.flow(T)
            res = self.C * (a0 * T - hist) / dt - (Q + q)
            J = np.diag(self.C * a0 / dt) - jac
            dT = np.linalg.solve(J[np.ix_(f, f)], -res[f])
            T[f] += dT
            if np.max(np.abs(dT)) < 1e-10:
                break
        else:
            raise SystemExit("Newton did not converge at t = %g" % t_new)
        return T

    def orbit(self, T_start, t0, dt):
        """Integrates one orbit from t0; the temperatures at every step."""
        n = int(round(self.period / dt))
        h = self.period / n
        out = [T_start.copy()]
        T_prev2, T_prev = None, T_start.copy()
        for k in range(1, n + 1):
            T = self.step(T_prev, T_prev2, t0 + k * h, h, 1 if k == 1 else 2)
            T_prev2, T_prev = T_prev, T
            out.append(T)
        return np.array(out), h


def summary(net, history):
    res = {}
    for name, members in GROUPS:
        cols = [net.pos[m] for m in members]
        block = history[:, cols] - net.tabs
        res[name] = {"min": float(block.min()), "max": float(block.max()), "mean": float(block[:-1].mean())}
    return res


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    model_path = sys.argv[1] if len(sys.argv) > 2 else os.path.join(here, "vorn_sat.json")
    acd_path = sys.argv[2] if len(sys.argv) > 2 else os.path.join(here, "acase01.acd.json")
    out_path = sys.argv[3] if len(sys.argv) > 3 else os.path.join(here, "orbit_temperatures.json")
    with open(model_path) as f:
        model = json.load(f)
    with open(acd_path) as f:
        case = json.load(f)
    net = Network(model, case)
    T = net.T0.copy()
    t0 = 0.0
    first_change = None
    # Everything but the blankets, whose small capacitance lets them follow
    # the sun within minutes.
    inner = [i for i, m in enumerate(net.numbers) if net.free[i] and not (101 <= m <= 124 or 301 <= m <= 324)]
    inner_changes = []
    for orbit in range(1, MAX_ORBITS + 1):
        history, h = net.orbit(T, t0, STEP)
        change = float(np.max(np.abs(history[-1] - T)))
        inner_changes.append(round(float(np.max(np.abs(history[-1][inner] - T[inner]))), 4))
        if first_change is None:
            first_change = change
        T = history[-1]
        if change < TOLERANCE:
            break
    else:
        raise SystemExit("no periodic state after %d orbits" % MAX_ORBITS)
    final, _ = net.orbit(T, t0, STEP)
    fine, _ = net.orbit(T, t0, STEP / 2)
    step_error = float(np.max(np.abs(fine[::2] - final)))
    watched = [net.pos[m] for name, members in GROUPS if name in TARGETS for m in members]
    step_error_targets = float(np.max(np.abs(fine[::2][:, watched] - final[:, watched])))
    results = {
        "comment": "Written by model/vorn_sat/orbit_check.py; do not edit.",
        "orbits_to_periodic": orbit,
        "first_orbit_change_K": round(first_change, 4),
        "orbit_start_change_without_blankets_K": inner_changes,
        "step_s": h,
        "half_step_difference_K": round(step_error, 4),
        "half_step_difference_panels_tank_battery_K": round(step_error_targets, 4),
        "groups": {k: {kk: round(vv, 2) for kk, vv in v.items()} for k, v in summary(net, final).items()},
        "targets": {k: list(v) for k, v in TARGETS.items()},
    }
    ok = all(results["groups"][k]["min"] >= lo and results["groups"][k]["max"] <= hi for k, (lo, hi) in TARGETS.items())
    results["targets_met"] = ok
    # The temperatures at the output times of the example's final transient
    # (OUTINT and TIMEND are single-precision literals of its execution block),
    # interpolated linearly in the half-step history, for the end-to-end check
    # of the executable.
    outint = float(np.float32(605.0247))
    timend = float(np.float32(6050.247))
    times = [min(k * outint, timend) for k in range(10)] + [timend]
    grid = np.arange(fine.shape[0]) * (h / 2)
    results["final_orbit_outputs"] = {
        "times": [round(t, 6) for t in times],
        "temperatures": {
            str(m): [round(float(np.interp(t, grid, fine[:, i])) - net.tabs, 4) for t in times]
            for i, m in enumerate(net.numbers)
        },
    }
    with open(out_path, "w", newline="\n") as f:
        f.write(json.dumps(results, indent=2) + "\n")
    print("| part | min (°C) | mean (°C) | max (°C) |")
    print("|---|---|---|---|")
    for name, _ in GROUPS:
        g = results["groups"][name]
        print("| %s | %.1f | %.1f | %.1f |" % (name, g["min"], g["mean"], g["max"]))
    print("orbits to periodic: %d (first orbit changed the start temperatures by %.3f K); "
          "half-step difference %.4f K (panels, tank, battery %.4f K); targets met: %s"
          % (orbit, first_change, step_error, step_error_targets, ok))
    if not ok:
        sys.exit(1)


if __name__ == "__main__":
    main()
