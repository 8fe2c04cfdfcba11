#!/usr/bin/env python3
"""Generates the model description of the example model VORN_SAT_ACASE01 and
the description of its analysis-case file.

The model is a box-shaped small satellite (1.0 m x 1.0 m x 1.5 m) built around
a central thrust cylinder: two equipment panels (+Y, -Y) that carry the
electronics and reject their heat through radiator windows in their outer
MLI, MLI closeout blankets on the +X and -X sides, a top deck, a bottom deck,
the cylinder with the propellant tank inside it, a battery, the separation
ring and one boundary node for deep space. The analysis case is one orbit of
a nadir-pointing satellite in an 805 km circular orbit with the sun in the
orbit plane: the albedo, planet and solar loads of every outer face at the
times of one orbit (a periodic mission), and the tank heater and battery
dissipation as static loads. The initial temperatures are the orbit-average
steady state of the network, found here by Newton's method. Geometry,
materials, the orbit and the modelling rules are described in
docs/example-model.md.

Usage: make_vorn_sat.py [OUTPUT.json [ACD.json]]
  without arguments: vorn_sat.json and acase01.acd.json next to this script;
  with one: only the model description.

Pure Python (no packages beyond the standard library). The output is
deterministic; the committed vorn_sat.json and acase01.acd.json are this
script's output. orbit_check.py integrates the orbit independently.
"""

import json
import math
import os
import sys

# ---------------------------------------------------------------- geometry
LX, LY, LZ = 1.0, 1.0, 1.5          # box (m); z up, the bottom deck at z = 0
COLS, ROWS = 4, 6                   # mesh of every 24-node panel
R_CYL = 0.20                        # thrust cylinder radius (m), full height
SUB = 3                             # sub-elements per edge for view factors

# ---------------------------------------------------------------- surfaces
EPS_BLACK = 0.85      # black-painted inner faces, cylinder, battery
EPS_MLI_IN = 0.03     # effective emittance of an MLI blanket (insulation)
EPS_MLI_OUT = 0.62    # aluminised Kapton outer layer, Kapton side out
ALP_MLI_OUT = 0.40
EPS_RAD = 0.88        # white silicone paint on the equipment panels' radiators
ALP_RAD = 0.25        # end-of-life value
EPS_EFF_DECK = 0.03   # MLI-covered outer faces of the decks (effective)
ALP_EFF_DECK = 0.02
EPS_RING = 0.80       # clear-anodised aluminium separation ring
ALP_RING = 0.35
EPS_TANK = 0.30       # bare titanium tank

# ---------------------------------------------------------------- materials
CP_AL, CP_TI, CP_ELEC, CP_MLI, CP_LIION, CP_N2H4 = 900.0, 520.0, 850.0, 1100.0, 1000.0, 3080.0
K_AL = 167.0          # W/m/K, aluminium alloy 6061
K_TI = 7.0            # W/m/K, titanium alloy

AREAL_MLI = 0.30      # kg/m2, 20-layer blanket
AREAL_EQ = 3.2        # kg/m2, 25 mm honeycomb panel with 0.5 mm face sheets and inserts
AREAL_TOP = 2.5       # kg/m2, top deck, 0.3 mm face sheets
AREAL_BOT = 4.5       # kg/m2, bottom deck (launcher interface), 0.8 mm face sheets

T_INIT = 20.0         # deg C
T_INIT_MLI = -10.0
T_SPACE = -270.15     # 3 K

# Electronics on the equipment panels, one unit per row of 4 nodes (bottom row
# first): name, dissipation (W), mass (kg). The dissipations are those the
# initial block sets on the panel nodes.
UNITS_PY = [("POWER CONDITIONING", 15.625, 3.9), ("WHEEL ELECTRONICS", 9.375, 2.3),
            ("S-BAND TRANSPONDER", 12.5, 3.1), ("GYRO ELECTRONICS", 9.375, 2.3),
            ("ON-BOARD COMPUTER", 12.5, 3.1), ("PAYLOAD PROCESSOR", 15.625, 3.9)]
UNITS_MY = [("CHARGE REGULATOR", 7.35294, 1.8), ("PAYLOAD ELECTRONICS 1", 8.82353, 2.2),
            ("PAYLOAD ELECTRONICS 2", 8.82353, 2.2), ("PAYLOAD ELECTRONICS 3", 8.82353, 2.2),
            ("PAYLOAD ELECTRONICS 4", 8.82353, 2.2), ("DATA RECORDER", 7.35294, 1.8)]
# Per-node internal heat sources as written in the initial block.
QI_PY = [3.90625, 2.34375, 3.125, 2.34375, 3.125, 3.90625]
QI_MY = [1.838235, 2.205882, 2.205882, 2.205882, 2.205882, 1.838235]

# Row heights (m) of the equipment panels, bottom row first: each row is the
# footprint of one unit.
ROWS_PY = [0.28, 0.22, 0.25, 0.22, 0.25, 0.28]
ROWS_MY = [0.23, 0.25, 0.26, 0.26, 0.25, 0.25]
Z_CYL_SPLIT = 0.70    # the cylinder's two nodes meet at the tank's mounting ring

# Radiator windows: the white-painted windows in each equipment panel's outer
# MLI, as a share of the panel (1.5 m2), and the dissipation they serve (W).
# Each unit gets the part of its panel's window area that its dissipation
# is of the panel's, directly behind it: 0.1875 m2 for 75 W on +Y, 0.15 m2
# for 50 W on -Y.
RADIATOR_WINDOWS = {"PY": (0.125, 75.0), "MY": (0.10, 50.0)}

# Radiative network size: the internal exchange is reduced to its strongest
# couplings so that the model has the size of the reference model.
NUM_RADIATIVE = 1401

# Battery on the bottom deck, in the +X+Y quadrant (centre x, y; size x, y, z).
BATTERY = (0.75, 0.75, 0.20, 0.20, 0.15)


def radiator_fraction(node, power):
    """Share of the node's cell that is radiator window: the panel's window
    area shared out in proportion to the dissipation the node carries."""
    window, panel_power = RADIATOR_WINDOWS[node.surface]
    return min(1.0, window * LX * LZ * power / panel_power / node.cell)


def vsub(a, b):
    return [a[0] - b[0], a[1] - b[1], a[2] - b[2]]


def dot(a, b):
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]


class Node:
    def __init__(self, number, label, status="D"):
        self.number = number
        self.label = label
        self.status = status
        self.T = T_INIT
        self.C = 0.0
        self.QI = 0.0
        self.A = 0.0          # external (flux-receiving) area
        self.ALP = 0.0
        self.EPS = 0.0
        self.centre = (0.0, 0.0, 0.0)
        self.surface = None   # name of the flat or curved surface the node lies on
        self.facets = []      # inner-face sub-elements: (point, normal, area)
        self.eps_in = 0.0     # emissivity of the face in the enclosure
        self.ext = None       # (emissivity, area) of the face that sees space


def edges(sizes):
    e = [0.0]
    for x in sizes:
        e.append(e[-1] + x)
    return e


def panel_nodes(first_number, label, surface, origin, u, v, normal, col_sizes, row_sizes, sub=SUB):
    """A COLS x ROWS panel: columns along the unit vector u, rows along v (row 1 at
    origin), with the given column widths and row heights (m)."""
    nodes = []
    ce, re_ = edges(col_sizes), edges(row_sizes)
    for j in range(ROWS):
        for i in range(COLS):
            n = Node(first_number + j * COLS + i, "%s R%dC%d" % (label, j + 1, i + 1))
            n.surface = surface
            n.row, n.col = j + 1, i + 1
            n.width, n.height = col_sizes[i], row_sizes[j]
            n.cell = n.width * n.height

            def point(s, t):
                return tuple(origin[k] + u[k] * (ce[i] + s * n.width) + v[k] * (re_[j] + t * n.height) for k in range(3))

            n.centre = point(0.5, 0.5)
            for a in range(sub):
                for b in range(sub):
                    n.facets.append((point((a + 0.5) / sub, (b + 0.5) / sub), normal, n.cell / (sub * sub)))
            nodes.append(n)
    return nodes


def cylinder_facets(z0, z1, nth=16, nz=3):
    f = []
    for a in range(nth):
        th = 2.0 * math.pi * (a + 0.5) / nth
        nrm = (math.cos(th), math.sin(th), 0.0)
        for b in range(nz):
            z = z0 + (z1 - z0) * (b + 0.5) / nz
            p = (LX / 2 + R_CYL * nrm[0], LY / 2 + R_CYL * nrm[1], z)
            f.append((p, nrm, 2.0 * math.pi * R_CYL / nth * (z1 - z0) / nz))
    return f


def box_facets(cx, cy, sx, sy, sz, sub=2):
    """Top and four side faces of a box standing on the bottom deck."""
    faces = [((cx, cy, sz), (0, 0, 1), (sx, 0, 0), (0, sy, 0)),
             ((cx - sx / 2, cy, sz / 2), (-1, 0, 0), (0, sy, 0), (0, 0, sz)),
             ((cx + sx / 2, cy, sz / 2), (1, 0, 0), (0, sy, 0), (0, 0, sz)),
             ((cx, cy - sy / 2, sz / 2), (0, -1, 0), (sx, 0, 0), (0, 0, sz)),
             ((cx, cy + sy / 2, sz / 2), (0, 1, 0), (sx, 0, 0), (0, 0, sz))]
    f = []
    for centre, nrm, u, v in faces:
        area = math.sqrt(dot(u, u)) * math.sqrt(dot(v, v))
        for a in range(sub):
            for b in range(sub):
                s, t = (a + 0.5) / sub - 0.5, (b + 0.5) / sub - 0.5
                p = tuple(centre[k] + u[k] * s + v[k] * t for k in range(3))
                f.append((p, nrm, area / (sub * sub)))
    return f


def blocked_by_cylinder(p, q):
    """True when the segment p-q passes through the thrust cylinder."""
    ox, oy = p[0] - LX / 2, p[1] - LY / 2
    dx, dy = q[0] - p[0], q[1] - p[1]
    a = dx * dx + dy * dy
    if a < 1e-15:
        return False
    b = 2.0 * (ox * dx + oy * dy)
    c = ox * ox + oy * oy - (R_CYL * 0.995) ** 2
    disc = b * b - 4.0 * a * c
    if disc <= 0.0:
        return False
    s = math.sqrt(disc)
    t1, t2 = (-b - s) / (2.0 * a), (-b + s) / (2.0 * a)
    return (1e-9 < t1 < 1 - 1e-9) or (1e-9 < t2 < 1 - 1e-9) or (t1 < 0.0 and t2 > 1.0)


def exchange_area(ni, nj):
    """A_i F_ij by summing sub-element pairs that see each other (m2)."""
    s = 0.0
    for (p, n, a) in ni.facets:
        for (q, m, b) in nj.facets:
            d = vsub(q, p)
            r2 = dot(d, d)
            r = math.sqrt(r2)
            c1 = dot(n, d) / r
            c2 = -dot(m, d) / r
            if c1 <= 0.0 or c2 <= 0.0:
                continue
            if blocked_by_cylinder(p, q):
                continue
            s += c1 * c2 * a * b / (math.pi * r2)
    return s


def build():
    nodes = []
    # +X closeout blanket: columns along +y, rows along z; its face looks inward (-x).
    even_z, even_x, even_y = [LZ / ROWS] * ROWS, [LX / COLS] * COLS, [LY / ROWS] * ROWS
    px = panel_nodes(101, "+X MLI", "PX", (LX, 0, 0), (0, 1, 0), (0, 0, 1), (-1, 0, 0), [LY / COLS] * COLS, even_z)
    py = panel_nodes(201, "+Y PANEL", "PY", (0, LY, 0), (1, 0, 0), (0, 0, 1), (0, -1, 0), even_x, ROWS_PY)
    mx = panel_nodes(301, "-X MLI", "MX", (0, LY, 0), (0, -1, 0), (0, 0, 1), (1, 0, 0), [LY / COLS] * COLS, even_z)
    my = panel_nodes(401, "-Y PANEL", "MY", (LX, 0, 0), (-1, 0, 0), (0, 0, 1), (0, 1, 0), even_x, ROWS_MY)
    top = panel_nodes(501, "TOP DECK", "TOP", (0, 0, LZ), (1, 0, 0), (0, 1, 0), (0, 0, -1), even_x, even_y)
    # The bottom deck carries the launcher loads and is meshed 2 x 2 (quadrants).
    bottom = []
    for j in range(2):
        for i in range(2):
            n = Node(601 + 2 * j + i, "BOTTOM DECK %sX%sY" % ("-+"[i], "-+"[j]))
            n.surface = "BOT"
            n.row, n.col = j + 1, i + 1
            n.cell = 0.25
            n.centre = (0.25 + 0.5 * i, 0.25 + 0.5 * j, 0.0)
            for a in range(4):
                for b in range(4):
                    p = (0.5 * i + 0.5 * (a + 0.5) / 4, 0.5 * j + 0.5 * (b + 0.5) / 4, 0.0)
                    n.facets.append((p, (0, 0, 1), 0.25 / 16))
            bottom.append(n)

    for n in px + mx:
        n.T = T_INIT_MLI
        n.C = AREAL_MLI * n.cell * CP_MLI
        n.A, n.ALP, n.EPS = n.cell, ALP_MLI_OUT, EPS_MLI_OUT
        n.eps_in = EPS_MLI_IN
        n.ext = (EPS_MLI_OUT, n.cell)
    for panel, units, qi in ((py, UNITS_PY, QI_PY), (my, UNITS_MY, QI_MY)):
        for n in panel:
            name, power, mass = units[n.row - 1]
            n.C = AREAL_EQ * n.cell * CP_AL + mass / COLS * CP_ELEC
            n.QI = qi[n.row - 1]
            # Each unit rejects its heat through a radiator window (white
            # paint) in the panel's outer MLI, directly behind it, sized to its
            # dissipation; the node's outer face is the window plus blanket.
            f = radiator_fraction(n, qi[n.row - 1])
            n.window = f * n.cell
            n.A = n.cell
            n.ALP = fmt(f * ALP_RAD + (1.0 - f) * ALP_EFF_DECK)
            n.EPS = fmt(f * EPS_RAD + (1.0 - f) * EPS_EFF_DECK)
            n.eps_in = EPS_BLACK
            n.ext = (n.EPS, n.cell)
    for n in top:
        n.C = AREAL_TOP * n.cell * CP_AL
        n.A, n.ALP, n.EPS = n.cell, ALP_EFF_DECK, EPS_EFF_DECK
        n.eps_in = EPS_BLACK
        n.ext = (EPS_EFF_DECK, n.cell)
    for n in bottom:
        n.C = AREAL_BOT * n.cell * CP_AL
        n.A, n.ALP, n.EPS = n.cell, ALP_EFF_DECK, EPS_EFF_DECK
        n.eps_in = EPS_BLACK
        n.ext = (EPS_EFF_DECK, n.cell)

    cyl_mass = 2.0 * math.pi * R_CYL * 0.0015 * 2700.0   # per metre of height
    cyl_low = Node(701, "CYLINDER LOWER")
    cyl_up = Node(702, "CYLINDER UPPER")
    for n, z0, z1 in ((cyl_low, 0.0, Z_CYL_SPLIT), (cyl_up, Z_CYL_SPLIT, LZ)):
        n.surface = n.label
        n.C = cyl_mass * (z1 - z0) * CP_AL
        n.centre = (LX / 2, LY / 2, (z0 + z1) / 2)
        n.facets = cylinder_facets(z0, z1)
        n.eps_in = EPS_BLACK
    tank = Node(801, "PROPELLANT TANK")
    tank.C = 3.0 * CP_TI + 12.0 * CP_N2H4
    tank.centre = (LX / 2, LY / 2, LZ / 2)
    battery = Node(802, "BATTERY")
    bx, by, sx, sy, sz = BATTERY
    battery.C = 6.0 * CP_LIION
    battery.centre = (bx, by, sz / 2)
    battery.surface = "BATT"
    battery.facets = box_facets(bx, by, sx, sy, sz)
    battery.eps_in = EPS_BLACK
    ring = Node(901, "SEPARATION RING")
    ring.C = 1.8 * CP_AL
    ring.centre = (LX / 2, LY / 2, -0.025)
    ring_area = 2.0 * math.pi * R_CYL * 0.05
    ring.A, ring.ALP, ring.EPS = ring_area, ALP_RING, EPS_RING
    ring.ext = (EPS_RING, ring_area)
    space = Node(999, "DEEP SPACE", status="B")
    space.T = T_SPACE

    nodes = px + py + mx + my + top + bottom + [cyl_low, cyl_up, tank, battery, ring, space]
    pos = {n.number: i + 1 for i, n in enumerate(nodes)}

    # ---------------------------------------------------------- conduction
    linear = []

    def link(a, b, g):
        linear.append((a.number, b.number, g))

    kt_eq = K_AL * 2 * 0.0005        # two 0.5 mm face sheets
    kt_top = K_AL * 2 * 0.0003
    kt_bot = K_AL * 2 * 0.0008
    for panel, kt in ((py, kt_eq), (my, kt_eq), (top, kt_top)):
        grid = {(n.row, n.col): n for n in panel}
        for n in panel:
            # face-sheet conduction between cell centres: k t (shared edge) / (distance)
            if n.col < COLS:
                m = grid[(n.row, n.col + 1)]
                link(n, m, kt * n.height / (0.5 * (n.width + m.width)))
            if n.row < ROWS:
                m = grid[(n.row + 1, n.col)]
                link(n, m, kt * n.width / (0.5 * (n.height + m.height)))
    top_grid = {(n.row, n.col): n for n in top}
    bot_grid = {(n.row, n.col): n for n in bottom}
    for n in py:
        # +Y panel: column c lies over x of top-deck column c, at the deck's +Y edge (row 6).
        if n.row == ROWS:
            link(n, top_grid[(ROWS, n.col)], 0.5)
        if n.row == 1:
            link(n, bot_grid[(2, 1 if n.col <= 2 else 2)], 0.5)
    for n in my:
        # -Y panel columns run from x = 1 down to x = 0.
        if n.row == ROWS:
            link(n, top_grid[(1, COLS + 1 - n.col)], 0.5)
        if n.row == 1:
            link(n, bot_grid[(1, 2 if n.col <= 2 else 1)], 0.5)
    link(bot_grid[(1, 1)], bot_grid[(1, 2)], kt_bot)
    link(bot_grid[(1, 1)], bot_grid[(2, 1)], kt_bot)
    link(bot_grid[(1, 2)], bot_grid[(2, 2)], kt_bot)
    link(bot_grid[(2, 1)], bot_grid[(2, 2)], kt_bot)
    for q in bottom:
        link(q, cyl_low, 0.6)                 # bolted cylinder flange, a quarter each
    link(cyl_low, cyl_up, K_AL * 0.0015 * 2 * math.pi * R_CYL / (cyl_up.centre[2] - cyl_low.centre[2]))
    for key in ((3, 2), (3, 3), (4, 2), (4, 3)):
        link(top_grid[key], cyl_up, 0.3)      # top flange under the deck's centre
    link(tank, cyl_low, 0.04)                 # titanium mounting lugs
    link(tank, cyl_up, 0.04)
    link(bot_grid[(2, 2)], battery, 2.0)      # bolted, with thermal filler
    for q in bottom:
        link(q, ring, 0.4)
    strut = K_TI * 1.5e-4 / 0.3               # titanium struts to the cylinder
    for panel in (py, my):
        for row in (2, 4, 6):
            n = [m for m in panel if m.row == row and m.col == 2][0]
            link(n, cyl_low if n.centre[2] < Z_CYL_SPLIT else cyl_up, strut)

    # ---------------------------------------------------------- radiation
    external = [(n, space, n.ext[0] * n.ext[1]) for n in nodes if n.ext is not None]
    inner = [n for n in nodes if n.facets]
    candidates = []
    for i in range(len(inner)):
        for j in range(i + 1, len(inner)):
            a, b = inner[i], inner[j]
            if a.surface == b.surface:
                continue
            af = exchange_area(a, b)
            if af > 0.0:
                candidates.append((a.eps_in * b.eps_in * af, pos[a.number], pos[b.number], a, b))
    tank_area = 4.0 * math.pi * 0.17 ** 2
    fixed = [(tank, cyl, EPS_TANK * EPS_BLACK * tank_area * 0.5) for cyl in (cyl_low, cyl_up)]
    keep = NUM_RADIATIVE - len(external) - len(fixed)
    # Strongest first; ties broken by node positions so that the order is fixed.
    candidates.sort(key=lambda c: (-c[0], c[1], c[2]))
    if not (0 < keep < len(candidates)):
        raise SystemExit("radiative budget does not fit: keep %d of %d" % (keep, len(candidates)))
    kept_min, dropped_max = candidates[keep - 1][0], candidates[keep][0]
    if not kept_min > dropped_max * (1.0 + 1e-9):
        raise SystemExit("the cut of the radiative network falls inside a group of equal couplings "
                         "(%.9g); move the battery or change the budget" % kept_min)
    total = sum(c[0] for c in candidates)
    kept = sum(c[0] for c in candidates[:keep])
    radiative = [(c[3].number, c[4].number, c[0]) for c in candidates[:keep]]
    radiative += [(a.number, b.number, g) for a, b, g in fixed]
    radiative += [(a.number, b.number, g) for a, b, g in external]

    def ordered(conds):
        out = []
        for a, b, g in conds:
            if pos[a] > pos[b]:
                a, b = b, a
            out.append((a, b, g))
        out.sort(key=lambda c: (pos[c[0]], pos[c[1]]))
        return out

    info = {
        "cut": 0.5 * (kept_min + dropped_max),
        "kept_fraction": kept / total,
        "candidates": len(candidates),
        "internal_kept": keep + len(fixed),
        "external": len(external),
    }
    return nodes, ordered(linear), ordered(radiative), info


# ---------------------------------------------------------------- orbit and loads
#
# Circular orbit of period PERIOD (semi-major axis from Kepler's law, about
# 806 km high) with the sun in the orbit plane (beta angle 0, the longest
# eclipse). Attitude: nadir pointing, +Z (the top deck with the payload) to
# nadir, +X along the velocity, the equipment panels +Y and -Y facing along
# the orbit normal, so their radiators never see the sun. t = 0 is orbit noon
# (the satellite between Earth and sun). Earth's shadow is a cylinder; the
# sun goes out and comes back over PENUMBRA seconds around the geometric
# shadow edges. Albedo: ALBEDO * SOLAR on the sunlit Earth seen by the face,
# taken as the face's Earth view factor times the cosine of the sun's zenith
# angle at the sub-satellite point (0 on the night side). Planet: EARTH_IR
# over the face's Earth view factor, the same all round the orbit in this
# attitude.
PERIOD = 6050.2473          # s, the user constant ORBIT_PERIOD
# The cycle limit of the execution block's cyclic analysis (the user constant
# MAX_ORBITS): the base run, which starts from the orbit-average steady state,
# reaches its periodic state within it; parameter cases that move the
# temperatures far raise it.
MAX_ORBITS = 10
MU_EARTH = 3.986004418e14   # m3/s2
R_EARTH = 6371.0e3          # m, mean radius
SOLAR = 1361.0              # W/m2
ALBEDO = 0.30
EARTH_IR = 237.0            # W/m2, outgoing long-wave radiation
PENUMBRA = 10.0             # s
UNIFORM_STEPS = 40          # table rows at equal steps over the orbit
STEFAN_BOLTZMANN = 5.6704e-8

# Heat that is not orbital: the propellant tank's thermostat-controlled
# heater, set to its orbit-average duty (W), and the battery's own
# dissipation over charge and discharge (W). They are the "other" (remainder)
# heat sources of the analysis-case file's static loads.
TANK_HEATER = 3.0
BATTERY_DISSIPATION = 2.0


def orbit_radius():
    return (MU_EARTH * (PERIOD / (2.0 * math.pi)) ** 2) ** (1.0 / 3.0)


def earth_view_factor(kind):
    """View factor from a small flat face to the Earth: facing nadir, facing
    sideways (normal horizontal) or facing zenith."""
    h = orbit_radius() / R_EARTH
    if kind == "nadir":
        return 1.0 / (h * h)
    if kind == "side":
        root = math.sqrt(h * h - 1.0)
        return (math.atan(1.0 / root) - root / (h * h)) / math.pi
    return 0.0


def shadow_times():
    """Entry and exit of the geometric shadow (s after orbit noon)."""
    half = math.asin(R_EARTH / orbit_radius())
    return (math.pi - half) * PERIOD / (2.0 * math.pi), (math.pi + half) * PERIOD / (2.0 * math.pi)


def table_times():
    t_in, t_out = shadow_times()
    edges = [t_in - PENUMBRA / 2, t_in + PENUMBRA / 2, t_out - PENUMBRA / 2, t_out + PENUMBRA / 2]
    times = [PERIOD * k / UNIFORM_STEPS for k in range(UNIFORM_STEPS)] + [PERIOD]
    times = [t for t in times if min(abs(t - e) for e in edges) > 30.0]
    return sorted(times + edges)


def sunlit(t):
    t_in, t_out = shadow_times()
    half = PENUMBRA / 2
    if t <= t_in - half or t >= t_out + half:
        return 1.0
    if t < t_in + half:
        return (t_in + half - t) / PENUMBRA
    if t > t_out - half:
        return (t - (t_out - half)) / PENUMBRA
    return 0.0


FACES = {"PX": ((1, 0, 0), "side"), "MX": ((-1, 0, 0), "side"), "PY": ((0, 1, 0), "side"),
         "MY": ((0, -1, 0), "side"), "TOP": ((0, 0, 1), "nadir"), "BOT": ((0, 0, -1), "zenith")}


def external_loads(n, t):
    """(albedo, planet, solar) absorbed by the outer face of node n at time t (W)."""
    u = 2.0 * math.pi * t / PERIOD
    sun = (-math.sin(u), 0.0, -math.cos(u))   # body axes
    phi = sunlit(t)
    day = max(0.0, math.cos(u))               # cosine of the sun's zenith angle below the satellite
    if n.number == 901:                       # the ring: a band around the Z axis
        f = earth_view_factor("side")
        projected = n.A * math.hypot(sun[0], sun[1]) / math.pi
        return (ALBEDO * SOLAR * day * f * n.ALP * n.A, EARTH_IR * f * n.EPS * n.A, phi * SOLAR * n.ALP * projected)
    normal, kind = FACES[n.surface]
    f = earth_view_factor(kind)
    cos_sun = max(0.0, dot(normal, sun))
    return (ALBEDO * SOLAR * day * f * n.ALP * n.A, EARTH_IR * f * n.EPS * n.A, phi * SOLAR * n.ALP * n.A * cos_sun)


def analysis_case(nodes):
    """Time rows of the orbital loads of every outer face, the static loads,
    and the orbit-average heat load of every node."""
    times = table_times()
    outer = [n for n in nodes if n.ext is not None]
    rows = {n.number: [external_loads(n, t) for t in times] for n in outer}
    for n in outer:                           # the last time is the first again
        rows[n.number][-1] = rows[n.number][0]
    quantities = {}
    for q, key in enumerate(("albedo", "planet", "solar")):
        listed = [n.number for n in outer if any(fmt(r[q]) != 0.0 for r in rows[n.number])]
        quantities[key] = {"nodes": listed,
                           "values": [[fmt(rows[m][k][q]) for m in listed] for k in range(len(times))]}
    static = {"nodes": [801, 802], "remainder": [TANK_HEATER, BATTERY_DISSIPATION]}
    average = {n.number: n.QI for n in nodes}
    average[801] += TANK_HEATER
    average[802] += BATTERY_DISSIPATION
    for key in ("albedo", "planet", "solar"):
        d = quantities[key]
        for j, m in enumerate(d["nodes"]):
            area = 0.0
            for k in range(len(times) - 1):
                area += 0.5 * (times[k + 1] - times[k]) * (d["values"][k][j] + d["values"][k + 1][j])
            average[m] += area / PERIOD
    return {"times": times, "quantities": quantities, "static": static, "average": average}


def solve_linear(a, b):
    """Gaussian elimination with partial pivoting on dense lists (a is overwritten)."""
    n = len(b)
    for k in range(n):
        p = max(range(k, n), key=lambda i: abs(a[i][k]))
        if p != k:
            a[k], a[p] = a[p], a[k]
            b[k], b[p] = b[p], b[k]
        pivot = a[k][k]
        row_k = a[k]
        for i in range(k + 1, n):
            factor = a[i][k] / pivot
            if factor != 0.0:
                row_i = a[i]
                for j in range(k, n):
                    row_i[j] -= factor * row_k[j]
                b[i] -= factor * b[k]
    x = [0.0] * n
    for k in range(n - 1, -1, -1):
        s = b[k]
        row_k = a[k]
        for j in range(k + 1, n):
            s -= row_k[j] * x[j]
        x[k] = s / row_k[k]
    return x


def steady_state(nodes, linear, radiative, heat):
    """Temperatures (K) at which every diffusion node balances its heat load:
    Newton's method on the conductance network with a dense Jacobian."""
    free = [n.number for n in nodes if n.status != "B"]
    index = {m: i for i, m in enumerate(free)}
    temps = {n.number: n.T + 273.15 for n in nodes}
    for m in free:
        temps[m] = 290.0
    for _ in range(50):
        size = len(free)
        jac = [[0.0] * size for _ in range(size)]
        res = [heat[m] for m in free]
        for a, b, g in linear:
            flow = g * (temps[b] - temps[a])
            for m, sign in ((a, 1.0), (b, -1.0)):
                if m in index:
                    res[index[m]] += sign * flow
            for m, o in ((a, b), (b, a)):
                if m in index:
                    jac[index[m]][index[m]] -= g
                    if o in index:
                        jac[index[m]][index[o]] += g
        for a, b, g in radiative:
            gs = g * STEFAN_BOLTZMANN
            flow = gs * (temps[b] ** 4 - temps[a] ** 4)
            for m, sign in ((a, 1.0), (b, -1.0)):
                if m in index:
                    res[index[m]] += sign * flow
            for m, o in ((a, b), (b, a)):
                if m in index:
                    jac[index[m]][index[m]] -= 4.0 * gs * temps[m] ** 3
                    if o in index:
                        jac[index[m]][index[o]] += 4.0 * gs * temps[o] ** 3
        step = solve_linear(jac, [-r for r in res])
        biggest = max(abs(x) for x in step)
        scale = min(1.0, 50.0 / biggest) if biggest > 0.0 else 1.0
        for m in free:
            temps[m] += scale * step[index[m]]
        if biggest < 1e-9:
            break
    else:
        raise SystemExit("the steady state did not converge")
    return temps



def fmt(x):
    return float("%.6g" % x)


def descriptions():
    nodes, linear, radiative, info = build()
    assert len(nodes) == 130 and len(linear) == 156 and len(radiative) == NUM_RADIATIVE, \
        (len(nodes), len(linear), len(radiative))
    case = analysis_case(nodes)
    # Initial temperatures: the orbit-average steady state of the network as
    # the data file gives it (conductor values as written).
    temps = steady_state(nodes, [(a, b, fmt(g)) for a, b, g in linear],
                         [(a, b, fmt(g)) for a, b, g in radiative], case["average"])
    for n in nodes:
        if n.status != "B":
            n.T = round(temps[n.number] - 273.15, 2)
    return model_description(nodes, linear, radiative, info), acd_description(nodes, case)


def acd_description(nodes, case):
    td = {key: case["quantities"][key] for key in ("albedo", "planet", "solar")}
    return {
        "modelName": "VORN_SAT_ACASE01",
        "model": {
            "caseType": 2,
            "thermalNodes": [n.number for n in nodes],
            "mission": {"times": [round(t, 4) for t in case["times"][:-1]] + [PERIOD], "period": PERIOD},
            "static": case["static"],
            "timeDependent": td,
        },
    }


def model_description(nodes, linear, radiative, info):
    node_objs = []
    for n in nodes:
        o = {"number": n.number, "label": n.label, "status": n.status, "T": n.T, "C": fmt(n.C)}
        if n.QI:
            o["QI"] = n.QI
        if n.A:
            o.update({"A": fmt(n.A), "ALP": n.ALP, "EPS": n.EPS})
        o.update({"FX": fmt(n.centre[0]), "FY": fmt(n.centre[1]), "FZ": fmt(n.centre[2])})
        node_objs.append(o)
    return {
        "comment": ["Example model VORN_SAT_ACASE01, generated by model/vorn_sat/make_vorn_sat.py; do not edit.",
                    "Radiative network: %d external couplings to deep space and the %d strongest internal ones "
                    "(of %d, %.1f %% of the internal exchange; cut at %.3g m2)."
                    % (info["external"], info["internal_kept"], info["candidates"] + 2,
                       100.0 * info["kept_fraction"], info["cut"])],
        "model_name": "VORN_SAT_ACASE01",
        "sizes": {"LenPCSThermalOld": 7030, "LenPCSFluid": 22, "LenDynamicCore": 1003377},
        "flag_words": {"39": 2802},
        "control_constants": {
            "TABS": 273.15, "STEFAN": 5.6704e-8, "TIMEO": 0.0,
            "DTMIN": 0.1, "DTMAX": 60.0, "DTPMAX": 2.0, "DTROCA": 0.01, "ARITH": 1.0, "DAMPT": 1.0,
            "LENGTH": 60, "WIDTH": 132, "MLEVEL": 1, "MSHORT": 0, "TRACE": 0, "METHOD": 0, "PRGFBK": 10,
            "MODEL": 1, "LOOPCT": 0, "STEPCT": 0,
        },
        "main": {
            "user_constants": {"real": [{"name": "ORBIT_PERIOD", "value": PERIOD}],
                               "integer": [{"name": "MAX_ORBITS", "value": MAX_ORBITS}]},
            "thermal_nodes": node_objs,
            "linear_conductors": [[a, b, fmt(g)] for a, b, g in linear],
            "radiative_conductors": [[a, b, fmt(g)] for a, b, g in radiative],
        },
    }


def dump(d):
    """JSON with one node or conductor per line, so that changes diff well."""
    lines = ["{"]
    top = list(d.items())
    for k, (key, value) in enumerate(top):
        comma = "," if k + 1 < len(top) else ""
        if key != "main":
            lines.append("  %s: %s%s" % (json.dumps(key), json.dumps(value), comma))
            continue
        lines.append('  "main": {')
        items = list(value.items())
        for m, (mk, mv) in enumerate(items):
            mcomma = "," if m + 1 < len(items) else ""
            if isinstance(mv, list):
                lines.append("    %s: [" % json.dumps(mk))
                for i, e in enumerate(mv):
                    lines.append("      %s%s" % (json.dumps(e), "," if i + 1 < len(mv) else ""))
                lines.append("    ]%s" % mcomma)
            else:
                lines.append("    %s: %s%s" % (json.dumps(mk), json.dumps(mv), mcomma))
        lines.append("  }%s" % comma)
    lines.append("}")
    return "\n".join(lines) + "\n"


def dump_acd(d):
    """The analysis-case description with one time row per line."""
    m = d["model"]
    lines = ["{", '  "modelName": %s,' % json.dumps(d["modelName"]), '  "model": {']
    lines.append('    "caseType": %d,' % m["caseType"])
    lines.append('    "thermalNodes": %s,' % json.dumps(m["thermalNodes"]))
    lines.append('    "mission": {')
    lines.append('      "period": %s,' % json.dumps(m["mission"]["period"]))
    lines.append('      "times": [')
    times = m["mission"]["times"]
    for i, t in enumerate(times):
        lines.append("        %s%s" % (json.dumps(t), "," if i + 1 < len(times) else ""))
    lines.append("      ]")
    lines.append("    },")
    lines.append('    "static": %s,' % json.dumps(m["static"]))
    lines.append('    "timeDependent": {')
    keys = list(m["timeDependent"].keys())
    for k, key in enumerate(keys):
        q = m["timeDependent"][key]
        lines.append('      %s: {' % json.dumps(key))
        lines.append('        "nodes": %s,' % json.dumps(q["nodes"]))
        lines.append('        "values": [')
        for i, row in enumerate(q["values"]):
            lines.append("          %s%s" % (json.dumps(row), "," if i + 1 < len(q["values"]) else ""))
        lines.append("        ]")
        lines.append("      }%s" % ("," if k + 1 < len(keys) else ""))
    lines.append("    }")
    lines.append("  }")
    lines.append("}")
    return "\n".join(lines) + "\n"


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "vorn_sat.json")
    acd_out = sys.argv[2] if len(sys.argv) > 2 else (None if len(sys.argv) > 1 else os.path.join(here, "acase01.acd.json"))
    model, case = descriptions()
    with open(out, "w", newline="\n") as f:
        f.write(dump(model))
    if acd_out is not None:
        with open(acd_out, "w", newline="\n") as f:
            f.write(dump_acd(case))


if __name__ == "__main__":
    main()
