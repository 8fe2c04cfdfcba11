#!/usr/bin/env python3
"""Independent orbit integration of the example model VORN_SAT_ACASE01 and
of its parameter cases (VORN_SAT.PAR).

Reads the model description (vorn_sat.json) and the analysis-case description
(acase01.acd.json) that make_vorn_sat.py writes, and integrates the thermal
network over whole orbits:

    C_i dT_i/dt = Q_i(t) + sum_j GL_ij (T_j - T_i) + STEFAN sum_j GR_ij (T_j^4 - T_i^4)

with Q_i(t) = QI + the analysis-case file's static loads + its time-dependent
albedo, planet and solar loads, interpolated linearly in time and repeated
with the period (as the solution manager interpolates them). The integrator
is the second-order backward differentiation formula (BDF2, started with one
backward Euler step) at a fixed step, each step solved by Newton's method
with the dense Jacobian of the network.

Every run follows the model's execution block: orbits are repeated from the
run's start until the temperatures at the end of an orbit differ from those
at its start by at most TEMPERATURE_TOLERANCE at every node and the
temperature rates by at most RATE_TOLERANCE, or until the orbit limit
(the user constant MAX_ORBITS, as the case sets it) is reached; then one more
orbit is integrated (at half the step) and its temperatures at the output
times are the run's reference. The runs are the base run and the cases of
CASES below, which make the changes of VORN_SAT.PAR: an "initial" case starts
from the description's temperatures and network with its own changes, a
"final" case carries on from where the run before it ended (network
changes included).

Each run's periodic state is also found outright, by Newton's method on the
orbit map (shooting with the orbit's sensitivity matrix), so that the tests
can tell how far the execution block's stopping rule leaves a run from it.
For the base run the periodic orbit gives the table of docs/example-model.md,
and is integrated again at half the step to show the step's error.

Usage: orbit_check.py [MODEL.json ACD.json [RESULTS.json]]
       (default: the files next to this script; results to
       orbit_temperatures.json next to it)

Needs numpy. The committed orbit_temperatures.json and the tables in
docs/example-model.md are this script's output. It takes a few minutes.
"""

import json
import os
import re
import sys

# The matrices are small: one thread is fastest.
os.environ.setdefault("OPENBLAS_NUM_THREADS", "1")
os.environ.setdefault("OMP_NUM_THREADS", "1")

import numpy as np  # noqa: E402

STEP = 5.0                    # s, about 1210 steps per orbit
TEMPERATURE_TOLERANCE = 0.01  # K, the execution block's cyclic-analysis tolerances
RATE_TOLERANCE = 0.01         # K/s
PERIODIC_TOLERANCE = 1e-6     # K, change over one orbit in the periodic state
MAX_SHOOTING = 10

# The parameter cases of VORN_SAT.PAR, in its order: title, kind, orbit limit,
# radiative conductors to deep space scaled (first nodes, factor), and the
# "other" heat sources (QR) set.
RADIATORS_PY = range(201, 225)
RADIATORS_MY = range(401, 425)
CASES = [
    ("RAD 80", "initial", 150, [(RADIATORS_PY, 0.8), (RADIATORS_MY, 0.8)], {}),
    ("RAD 120", "initial", 150, [(RADIATORS_PY, 1.2), (RADIATORS_MY, 1.2)], {}),
    ("TANK HEATER OFF", "initial", 150, [], {801: 0.0}),
    ("TANK HEATER OFF +11", "final", 150, [], {}),
]
SPACE = 999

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
        self.idx = np.flatnonzero(self.free)
        self.C = np.array([n["C"] for n in nodes])
        self.T0 = np.array([n["T"] + self.tabs for n in nodes])
        integers = main.get("user_constants", {}).get("integer", [])
        self.max_orbits = {c["name"]: c["value"] for c in integers}["MAX_ORBITS"]
        n = len(nodes)
        self.GL = np.zeros((n, n))
        for a, b, g in main["linear_conductors"]:
            self.GL[pos[a], pos[b]] += g
            self.GL[pos[b], pos[a]] += g
        self.radiative = [(pos[a], pos[b], g) for a, b, g in main["radiative_conductors"]]
        self.build_radiative()
        self.base = np.array([n.get("QI", 0.0) for n in nodes])
        m = case["model"]
        st = m.get("static", {})
        self.remainder = {}
        for key in ("albedo", "planet", "remainder", "solar"):
            for num, v in zip(st.get("nodes", []), st.get(key, [0.0] * len(st.get("nodes", [])))):
                self.base[pos[num]] += v
                if key == "remainder":
                    self.remainder[num] = v
        self.times = np.array(m["mission"]["times"])
        self.period = m["mission"]["period"]
        self.rows = np.zeros((len(self.times), n))   # time-dependent loads, summed
        for key, q in m.get("timeDependent", {}).items():
            cols = [pos[num] for num in q["nodes"]]
            vals = np.array(q["values"])
            for j, c in enumerate(cols):
                self.rows[:, c] += vals[:, j]
        self.prepare()

    def build_radiative(self):
        n = len(self.numbers)
        self.GR = np.zeros((n, n))
        for a, b, g in self.radiative:
            self.GR[a, b] += g
            self.GR[b, a] += g

    def prepare(self):
        f = self.idx
        self.GLff = self.GL[np.ix_(f, f)]
        self.GRff = self.GR[np.ix_(f, f)]
        self.GLsum = self.GL.sum(axis=1)
        self.GRsum = self.GR.sum(axis=1)

    def scale_to_space(self, first_nodes, factor):
        """SCALE GR('#first-last', SPACE) * factor: every radiative conductor
        between one of the nodes and deep space, in either order."""
        space = self.pos[SPACE]
        wanted = {self.pos[m] for m in first_nodes}
        self.radiative = [(a, b, g * factor) if (a in wanted and b == space) or (b in wanted and a == space)
                          else (a, b, g) for a, b, g in self.radiative]
        self.build_radiative()
        self.prepare()

    def set_remainder(self, node, value):
        """CHANGE QR<node>=value: the node's "other" heat source."""
        self.base[self.pos[node]] += value - self.remainder.get(node, 0.0)
        self.remainder[node] = value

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
        """Net heat flow into every node (W)."""
        T4 = T ** 4
        return self.GL @ T - self.GLsum * T + self.sigma * (self.GR @ T4 - self.GRsum * T4)

    def jacobian(self, T):
        """The flow's Jacobian on the free nodes."""
        f = self.idx
        d4 = 4.0 * T[f] ** 3
        jac = self.GLff + self.sigma * self.GRff * d4[None, :]
        jac[np.diag_indices_from(jac)] -= self.GLsum[f] + self.sigma * self.GRsum[f] * d4
        return jac

    def rates(self, T, t):
        """Temperature rates of the free nodes at time t (0 for the others)."""
        r = np.zeros_like(T)
        f = self.idx
        r[f] = (self.heat(t) + self.flow(T))[f] / self.C[f]
        return r

    def step(self, T_prev, T_prev2, t_new, dt, order, S_prev=None, S_prev2=None):
        """One implicit step (backward Euler or BDF2) solved by Newton's
        method; with sensitivities, also d T_new / d T_start."""
        f = self.idx
        if order == 1:
            a0, hist = 1.0, T_prev
        else:
            a0, hist = 1.5, 2.0 * T_prev - 0.5 * T_prev2
        Q = self.heat(t_new)
        T = T_prev.copy()
        cf = self.C[f]
        for _ in range(30):
            res = (self.C * (a0 * T - hist) / dt - (Q + self.flow(T)))[f]
            J = -self.jacobian(T)
            J[np.diag_indices_from(J)] += cf * a0 / dt
            dT = np.linalg.solve(J, -res)
            T[f] += dT
            if np.max(np.abs(dT)) < 1e-10:
                break
        else:
            raise SystemExit("Newton did not converge at t = %g" % t_new)
        if S_prev is None:
            return T, None
        J = -self.jacobian(T)
        J[np.diag_indices_from(J)] += cf * a0 / dt
        rhs = S_prev if order == 1 else 2.0 * S_prev - 0.5 * S_prev2
        return T, np.linalg.solve(J, (cf / dt)[:, None] * rhs)

    def orbit(self, T_start, t0, dt, sensitivity=False):
        """Integrates one orbit from t0: the temperatures at every step and,
        when asked, the sensitivity of the end temperatures of the free nodes
        to their start temperatures."""
        n = int(round(self.period / dt))
        h = self.period / n
        out = [T_start.copy()]
        T_prev2, T_prev = None, T_start.copy()
        S_prev2, S_prev = None, (np.eye(len(self.idx)) if sensitivity else None)
        for k in range(1, n + 1):
            T, S = self.step(T_prev, T_prev2, t0 + k * h, h, 1 if k == 1 else 2, S_prev, S_prev2)
            T_prev2, T_prev = T_prev, T
            S_prev2, S_prev = S_prev, S
            out.append(T)
        return np.array(out), h, S_prev


def cyclic_run(net, T, max_orbits):
    """The execution block's cyclic analysis from T at t = 0: orbits until the
    start and end of an orbit agree within the tolerances, or the limit;
    then the final transient at half the step. Returns the number of orbits,
    whether they converged, the final transient's history and its step."""
    for cycle in range(1, max(max_orbits, 1) + 1):
        history, _, _ = net.orbit(T, 0.0, STEP)
        end = history[-1]
        dt_change = float(np.max(np.abs(end - T)))
        rate_change = float(np.max(np.abs(net.rates(end, 0.0) - net.rates(T, 0.0))))
        T = end
        if dt_change <= TEMPERATURE_TOLERANCE and rate_change <= RATE_TOLERANCE:
            converged = True
            break
    else:
        converged = False
    final, h, _ = net.orbit(T, 0.0, STEP / 2)
    return cycle, converged, final, h


def periodic_state(net, T):
    """The periodic state: Newton's method on the orbit map from T, with the
    orbit's sensitivity matrix of the first iteration kept for the others."""
    f = net.idx
    M = None
    for _ in range(MAX_SHOOTING):
        history, _, S = net.orbit(T, 0.0, STEP, sensitivity=M is None)
        if M is None:
            M = S - np.eye(len(f))
        g = history[-1][f] - T[f]
        if np.max(np.abs(g)) < PERIODIC_TOLERANCE:
            return T
        T = T.copy()
        T[f] -= np.linalg.solve(M, g)
    raise SystemExit("no periodic state after %d shooting iterations" % MAX_SHOOTING)


def output_temperatures(net, final, h):
    """The temperatures at the output times of the example's final transient
    (OUTINT and TIMEND are single-precision literals of its execution block),
    interpolated linearly in the history."""
    outint = float(np.float32(605.0247))
    timend = float(np.float32(6050.247))
    times = [min(k * outint, timend) for k in range(10)] + [timend]
    grid = np.arange(final.shape[0]) * h
    return {
        "times": [round(t, 6) for t in times],
        "temperatures": {
            str(m): [round(float(np.interp(t, grid, final[:, i])) - net.tabs, 4) for t in times]
            for i, m in enumerate(net.numbers)
        },
    }


def summary(net, history):
    res = {}
    for name, members in GROUPS:
        cols = [net.pos[m] for m in members]
        block = history[:, cols] - net.tabs
        res[name] = {"min": float(block.min()), "mean": float(block[:-1].mean()), "max": float(block.max())}
    return res


def dump(results):
    """JSON with every list of numbers on one line, so that changes diff well."""
    text = json.dumps(results, indent=2)
    return re.sub(r"\[\s+([-0-9.e, \n]+?)\s+\]", lambda m: "[" + " ".join(m.group(1).split()) + "]", text) + "\n"


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    model_path = sys.argv[1] if len(sys.argv) > 2 else os.path.join(here, "vorn_sat.json")
    acd_path = sys.argv[2] if len(sys.argv) > 2 else os.path.join(here, "acase01.acd.json")
    out_path = sys.argv[3] if len(sys.argv) > 3 else os.path.join(here, "orbit_temperatures.json")
    with open(model_path) as f:
        model = json.load(f)
    with open(acd_path) as f:
        case = json.load(f)
    tank = None
    runs = []
    net = None
    T = None
    for number, (title, kind, limit, scales, remainders) in enumerate(
            [("ORIGINAL", "initial", None, [], {})] + CASES):
        if kind == "initial":
            net = Network(model, case)
            T = net.T0.copy()
        for nodes, factor in scales:
            net.scale_to_space(nodes, factor)
        for node, value in remainders.items():
            net.set_remainder(node, value)
        orbits = net.max_orbits if limit is None else limit
        cycles, converged, final, h = cyclic_run(net, T, orbits)
        T = final[-1].copy()
        periodic = periodic_state(net, T)
        tank = net.pos[801]
        runs.append({
            "case": number, "title": title, "orbit_limit": orbits, "orbits": cycles, "converged": converged,
            "periodic_tank_C": round(float(periodic[tank] - net.tabs), 4),
            "final_orbit_outputs": output_temperatures(net, final, h),
        })
        print("case %d %-20s %3d orbits (limit %d, %s); tank at the end %.3f, periodic %.3f deg C"
              % (number, title, cycles, orbits, "converged" if converged else "NOT CONVERGED",
                 final[-1][tank] - net.tabs, periodic[tank] - net.tabs))
        if number == 0:
            base_net, base_periodic = net, periodic

    # The base run's periodic orbit, and the same orbit at half the step.
    whole, _, _ = base_net.orbit(base_periodic, 0.0, STEP)
    fine, _, _ = base_net.orbit(base_periodic, 0.0, STEP / 2)
    step_error = float(np.max(np.abs(fine[::2] - whole)))
    watched = [base_net.pos[m] for name, members in GROUPS if name in TARGETS for m in members]
    step_error_targets = float(np.max(np.abs(fine[::2][:, watched] - whole[:, watched])))
    groups = summary(base_net, fine)
    results = {
        "comment": "Written by model/vorn_sat/orbit_check.py; do not edit.",
        "step_s": base_net.period / int(round(base_net.period / STEP)),
        "half_step_difference_K": round(step_error, 4),
        "half_step_difference_panels_tank_battery_K": round(step_error_targets, 4),
        "groups": {k: {kk: round(vv, 2) for kk, vv in v.items()} for k, v in groups.items()},
        "targets": {k: list(v) for k, v in TARGETS.items()},
    }
    ok = all(results["groups"][k]["min"] >= lo and results["groups"][k]["max"] <= hi for k, (lo, hi) in TARGETS.items())
    results["targets_met"] = ok
    results["final_orbit_outputs"] = runs[0]["final_orbit_outputs"]
    results["runs"] = runs
    with open(out_path, "w", newline="\n") as f:
        f.write(dump(results))
    print("| part | min (°C) | mean (°C) | max (°C) |")
    print("|---|---|---|---|")
    for name, _ in GROUPS:
        g = results["groups"][name]
        print("| %s | %.1f | %.1f | %.1f |" % (name, g["min"], g["mean"], g["max"]))
    print("half-step difference %.4f K (panels, tank, battery %.4f K); targets met: %s"
          % (step_error, step_error_targets, ok))
    if not ok or not all(r["converged"] for r in runs):
        sys.exit(1)


if __name__ == "__main__":
    main()
