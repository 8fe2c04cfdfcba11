#!/usr/bin/python3
"""The rigid water tanks of the fluid tests, integrated independently.

A closed rigid tank does no work: du/dt = Q / m at constant specific volume
v = V / m. Every state is taken from IAPWS-IF97 (python3-iapws): the
saturated phases while the tank is two-phase, the compressed liquid of the
same v once the saturated liquid fills it.

1. tests/fluid/fgenfi_test.cpp: 1 L holding 0.9 kg of water, two-phase at
   120 C, heated with 2 kW. Prints the time at which the tank fills with
   liquid and the pressure and temperature of the isochore at given times
   after that.

2. tests/fluid/hostile_fluid_test.cpp: 10 mL holding 7.8 g of water,
   two-phase at 120 C, heated through a conductor of 1 W/K from 400 C, so
   Q = G (400 C - T) and the time to reach an internal energy u is
   t(u) = m / G * integral from u0 to u of du' / (T_hot - T(u')). It fills
   with liquid at about 262 C, and the compressed liquid stays inside the
   range the property tables document for it (300 C, 20 MPa) for another
   two seconds. Prints the time at which it fills and the temperature and
   pressure at given times, each with an allowance: the largest departure
   from the nominal value over the tanks whose liquid density is off by
   the 0.083 % and whose internal energy is off by twice the 0.72 kJ/kg
   (once at the start, once at the state compared) that
   docs/fluid-properties.md gives as the tables' accuracy against
   IAPWS-IF97 from 1 to 300 C and 1 to 20 MPa.

Run with /usr/bin/python3 (needs python3-iapws, python3-scipy).
"""
from iapws import IAPWS97
from scipy.integrate import quad
from scipy.optimize import brentq

T_START = 393.15  # K, both tanks start two-phase at 120 C


class Isochore:
    """Water at specific volume v (m3/kg): two-phase below T_full, compressed liquid above."""

    def __init__(self, v):
        self.v = v
        self.T_full = brentq(lambda T: IAPWS97(T=T, x=0).v - v, 373.15, 640.0)
        self.u_full = IAPWS97(T=self.T_full, x=0).u  # kJ/kg
        self.P_full = IAPWS97(T=self.T_full, x=0).P  # MPa

    def two_phase_energy(self, T):
        liquid, vapour = IAPWS97(T=T, x=0), IAPWS97(T=T, x=1)
        x = (self.v - liquid.v) / (vapour.v - liquid.v)
        return liquid.u + x * (vapour.u - liquid.u)

    def liquid_pressure(self, T):
        """The pressure (MPa) of the compressed liquid of specific volume v at T."""
        ps = IAPWS97(T=T, x=0).P
        return brentq(lambda P: IAPWS97(P=P, T=T).v - self.v, ps * (1.0 + 1e-9), 100.0)

    def temperature(self, u):
        if u <= self.u_full:
            return brentq(lambda T: self.two_phase_energy(T) - u, 300.0, self.T_full)
        return brentq(lambda T: IAPWS97(P=self.liquid_pressure(T), T=T).u - u, self.T_full + 1e-6, self.T_full + 40.0)

    def state(self, u):
        T = self.temperature(u)
        return T, (self.liquid_pressure(T) if u > self.u_full else IAPWS97(T=T, x=0).P)


def start_energy(v):
    liquid, vapour = IAPWS97(T=T_START, x=0), IAPWS97(T=T_START, x=1)
    x0 = (v - liquid.v) / (vapour.v - liquid.v)
    return x0, liquid.u + x0 * (vapour.u - liquid.u)


def one_litre_tank():
    M, V, Q = 0.9, 1.0e-3, 2000.0
    line = Isochore(V / M)
    x0, u0 = start_energy(line.v)
    t_full = M * (line.u_full - u0) * 1.0e3 / Q
    print("1 L tank, 0.9 kg, 2 kW")
    print(f"initial quality {x0:.6e}, internal energy {u0:.4f} kJ/kg")
    print(f"full of liquid at {t_full:.3f} s, {line.T_full - 273.15:.3f} C, {line.P_full:.4f} MPa")
    for dt in (1.0, 2.0, 4.0, 6.0, 10.0):
        T, P = line.state(line.u_full + Q * dt / M * 1.0e-3)
        print(f"{dt:5.1f} s after: {T - 273.15:.3f} C, {P:.4f} MPa")


# The 10 mL tank heated from 400 C through 1 W/K.
M2, V2, G2, T_HOT = 7.8e-3, 1.0e-5, 1.0, 673.15
TIMES2 = (25.5, 26.0, 26.5)  # s, the times the test compares at
DENSITY_ACCURACY = 0.083e-2  # relative, docs/fluid-properties.md
ENERGY_ACCURACY = 2.0 * 0.72  # kJ/kg, start and state compared


def heated_tank(volume_scale, energy_offset):
    """Crossing time (s) and the (T in K, P in MPa) at TIMES2 of the 10 mL tank
    whose isochore is IAPWS's at v * volume_scale and whose energy at the
    states compared is IAPWS's + energy_offset."""
    line = Isochore(V2 / M2 * volume_scale)
    _, u0 = start_energy(line.v)
    rate = lambda u: M2 * 1.0e3 / (G2 * (T_HOT - line.temperature(u)))  # s per kJ/kg
    t_full = quad(rate, u0, line.u_full + energy_offset, epsabs=1e-7, epsrel=1e-10, limit=200)[0]
    states = []
    for t in TIMES2:
        # u at time t: integrate from the crossing on in the liquid.
        target = t - quad(rate, u0, line.u_full, epsabs=1e-7, epsrel=1e-10, limit=200)[0]
        u = brentq(lambda u: quad(rate, line.u_full, u, epsabs=1e-9, epsrel=1e-11)[0] - target,
                   line.u_full, line.u_full + 100.0, xtol=1e-9)
        states.append(line.state(u + energy_offset))
    return t_full, states, line


def hotter_tank():
    v = V2 / M2
    x0, u0 = start_energy(v)
    t_full, states, line = heated_tank(1.0, 0.0)
    print()
    print("10 mL tank, 7.8 g, 1 W/K from 400 C")
    print(f"initial quality {x0:.6e}, internal energy {u0:.4f} kJ/kg")
    print(f"full of liquid at {t_full:.3f} s, {line.T_full - 273.15:.3f} C, {line.P_full:.4f} MPa")
    worst_t = 0.0
    worst = [[0.0, 0.0] for _ in TIMES2]
    for scale in (1.0 - DENSITY_ACCURACY, 1.0, 1.0 + DENSITY_ACCURACY):
        for offset in (-ENERGY_ACCURACY, 0.0, ENERGY_ACCURACY):
            if scale == 1.0 and offset == 0.0:
                continue
            # A lighter liquid (a larger volume) is a larger v.
            tf, ss, _ = heated_tank(scale, offset)
            worst_t = max(worst_t, abs(tf - t_full))
            for k, ((T, P), (Tn, Pn)) in enumerate(zip(ss, states)):
                worst[k][0] = max(worst[k][0], abs(T - Tn))
                worst[k][1] = max(worst[k][1], abs(P - Pn))
    print(f"allowance of the crossing time {worst_t:.3f} s")
    for t, (T, P), (dT, dP) in zip(TIMES2, states, worst):
        print(f"at {t:5.2f} s: {T - 273.15:.3f} C +- {dT:.3f} K, {P:.4f} MPa +- {dP:.4f} MPa")


one_litre_tank()
hotter_tank()
