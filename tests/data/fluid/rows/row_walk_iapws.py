#!/usr/bin/python3
"""IAPWS-97 cross-check of the row fixtures' walked states (README.md here).

The rows ROW4213, ROW4213 with node 102 at 2 mm (P(103) = P(101) - 36.78 Pa)
and ROWEQUAL walked along their links' law as docs/model-kit.md writes it out
("Mass-flow links", "The friction law", "Momentum flux"; the tests' copy in
tests/fluid/friction_law.hpp), each node's water at its own pressure, but
with IAPWS-IF97 water (python3-iapws: region 1, metastable below the
saturation pressure, at 20 degC; the IAPWS 2008 viscosity) in place of the
library's: from the first held pressure, each node's pressure follows from
the one before by its link's law, taken again with the water at the last
value until it no longer moves. The states are the row flows at which the
walk meets the second held pressure (a scan, then bisection). Prints the
states, the walks near the range's edge, and the edges.
Run with /usr/bin/python3.
"""
import math
import warnings

warnings.filterwarnings("ignore")
from iapws._iapws import _Viscosity  # noqa: E402
from iapws.iapws97 import _Region1  # noqa: E402

PI = 3.1415926535897931
T = 293.15


def water(p):
    rho = 1.0 / _Region1(T, p / 1e6)["v"]
    return rho, _Viscosity(rho, T)


STEPS = [2.0, 10.0, 20.0, 40.0, 100.0, 1000.0]
CONSTANTS = [0.057, 0.044, 0.029, 0.018, 0.0087, 0.0013, 8.0e-5]


def fanning(re, eps, d):
    if eps == 0.0:
        return 0.0
    if re < 2000.0:
        return 16.0 / re
    r = max(re, 4000.0)
    b = eps * r / (d * 18.57) + math.log10(r / 5.02)
    c = CONSTANTS[6]
    for i in range(6):
        if b <= STEPS[i]:
            c = CONSTANTS[i]
            break
    s = c + math.log10(r / (b * 5.02))
    turbulent = 1.0 / (16.0 * s * s)
    return turbulent if re >= 4000.0 else 0.008 + (re / 2000.0 - 1.0) * (turbulent - 0.008)


def link_drop(m, f, s, gp):
    """P(f) - P(s) at flow m > 0 from f to s."""
    def friction(e):
        re = m * e["D"] / (e["A"] * e["mu"])
        return fanning(re, e["eps"], e["D"]) * e["L"] / (e["rho"] * e["D"] * e["A"] ** 2)
    fitting = 1.0 / (2.0 * gp * f["rho"] * f["A"] ** 2)
    flux = 1.0 / (s["rho"] * s["A"] ** 2) - 1.0 / (f["rho"] * f["A"] ** 2)
    area = (1.0 / s["A"] ** 2 - 1.0 / f["A"] ** 2) / (2.0 * f["rho"])
    return m * m * (friction(f) + friction(s) + fitting + flux - area)


def law(m, a, b, gp):
    if m == 0.0:
        return 0.0
    return link_drop(m, a, b, gp) if m > 0 else -link_drop(-m, b, a, gp)


def pipe(d, length, eps):
    return dict(D=d, L=length, eps=eps, A=PI * d * d / 4.0)


def end(node, p):
    rho, mu = water(p)
    return dict(node, rho=rho, mu=mu)


class Row:
    def __init__(self, nodes, row, links, p_first, p_last):
        self.nodes, self.row, self.links = nodes, row, links
        self.p_first, self.p_last = p_first, p_last

    def walk(self, q):
        """Every row node's pressure at row flow q; None past the range (0, 1E8] Pa (IAPWS-97 region 1)."""
        p = {self.row[0]: self.p_first}
        for i, (a, b, gp) in enumerate(self.links):
            u, v = self.row[i], self.row[i + 1]
            flow = q if a == u else -q
            pv = p[u]
            for _ in range(100):
                if not 0.0 < pv <= 1.0e8:
                    return None
                ea = end(self.nodes[a], p[a] if a == u else pv)
                eb = end(self.nodes[b], p[b] if b == u else pv)
                drop = law(flow, ea, eb, gp)
                new = p[u] - drop if a == u else p[u] + drop
                if new == pv:
                    break
                pv = new
            if not 0.0 < pv <= 1.0e8:
                return None
            p[v] = pv
        return p

    def miss(self, q):
        p = self.walk(q)
        return None if p is None else p[self.row[-1]] - self.p_last

    def edge(self, inside, outside):
        for _ in range(2000):
            mid = 0.5 * (inside + outside)
            if mid in (inside, outside):
                break
            if self.walk(mid) is None:
                outside = mid
            else:
                inside = mid
        return inside

    def states(self):
        scan = sorted({0.0} | {s * 10.0 ** (e / 20.0) for e in range(-200, 41) for s in (1.0, -1.0)})
        out = []
        for a, b in zip(scan, scan[1:]):
            ma, mb = self.miss(a), self.miss(b)
            if ma is None and mb is None:
                continue
            if ma is None:
                a = self.edge(b, a)
                ma = self.miss(a)
            if mb is None:
                b = self.edge(a, b)
                mb = self.miss(b)
            if (ma < 0.0) == (mb < 0.0):
                continue
            rising = mb >= 0.0
            for _ in range(200):
                if b - a <= 1e-15 * max(abs(a), abs(b)):
                    break
                mid = 0.5 * (a + b)
                if (self.miss(mid) >= 0.0) == rising:
                    b = mid
                else:
                    a = mid
            out.append(0.5 * (a + b))
        return out


def row4213(bore102=0.004, p_last=199977.7329327315):
    nodes = {101: pipe(0.04, 0.05, 1.5e-6), 102: pipe(bore102, 0.5, 0.0), 103: pipe(0.02, 0.2, 0.0)}
    return Row(nodes, [101, 102, 103], [(101, 102, 1e12), (102, 103, 1e12)], 200022.2670672685, p_last)


def rowequal(apart):
    nodes = {101: pipe(0.01, 0.5, 0.0), 102: pipe(0.03, 0.5, 0.0), 103: pipe(0.01, 0.5, 0.0)}
    return Row(nodes, [101, 102, 103], [(101, 102, 1e12), (103, 102, 1e12)], 2e5 + 0.5 * apart, 2e5 - 0.5 * apart)


def main():
    r = row4213()
    print("ROW4213")
    for q in r.states():
        print("  state %.12g kg/s, P(102) %.6f Pa" % (q, r.walk(q)[102]))
    r = row4213(0.002, 200022.2670672685 - 36.78)
    print("ROW4213, node 102 at 2 mm, ends 36.78 Pa apart")
    for q in r.states():
        print("  state %.12g kg/s, P(102) %.6f Pa" % (q, r.walk(q)[102]))
    for sign in (1.0, -1.0):
        e = r.edge(0.01 * sign, sign)
        print("  edge %.12g kg/s: drop %.10f Pa, P(102) %.3g Pa" % (e, r.p_first - r.walk(e)[103], r.walk(e)[102]))
    for q in (0.06, 0.0625, 0.0626, 0.0627, -0.04, -0.045, -0.05, -0.0627):
        p = r.walk(q)
        print("  walk %g kg/s: drop %.10f Pa, P(102) %.3f Pa" % (q, r.p_first - p[103], p[102]))
    print("ROWEQUAL")
    for apart in (1.0, 10.0, 100.0, 1000.0, -1.0, -10.0, -100.0, -1000.0):
        r = rowequal(apart)
        for q in r.states():
            print("  ends %g Pa apart: state %.12g kg/s, P(102) %.3f Pa" % (apart, q, r.walk(q)[102]))


if __name__ == "__main__":
    main()
