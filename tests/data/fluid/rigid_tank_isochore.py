#!/usr/bin/python3
"""The rigid water tank of tests/fluid/fgenfi_test.cpp, integrated independently.

A closed rigid tank of 1 L holding 0.9 kg of water, two-phase at 120 C,
heated with 2 kW: no work, so du/dt = Q / m at constant specific volume
v = 1/900 m3/kg. Every state is taken from IAPWS-IF97 (python3-iapws): the
saturated phases while the tank is two-phase, the compressed liquid of the
same v once the saturated liquid fills it. Prints the time at which the tank
fills with liquid and the pressure and temperature of the isochore at given
times after that. Run with /usr/bin/python3 (needs python3-iapws, python3-scipy).
"""
from iapws import IAPWS97
from scipy.optimize import brentq

M, V, Q, T0 = 0.9, 1.0e-3, 2000.0, 393.15
v = V / M

liquid0, vapour0 = IAPWS97(T=T0, x=0), IAPWS97(T=T0, x=1)
x0 = (v - liquid0.v) / (vapour0.v - liquid0.v)
u0 = liquid0.u + x0 * (vapour0.u - liquid0.u)  # kJ/kg

T_full = brentq(lambda T: IAPWS97(T=T, x=0).v - v, 400.0, 600.0)
u_full = IAPWS97(T=T_full, x=0).u
t_full = M * (u_full - u0) * 1.0e3 / Q


def liquid_pressure(T):
    """The pressure (MPa) of the compressed liquid of specific volume v at T."""
    ps = IAPWS97(T=T, x=0).P
    return brentq(lambda P: IAPWS97(P=P, T=T).v - v, ps * (1.0 + 1e-9), 100.0)


def liquid_state(u):
    T = brentq(lambda T: IAPWS97(P=liquid_pressure(T), T=T).u - u, T_full + 1e-6, T_full + 40.0)
    return T, liquid_pressure(T)


print(f"initial quality {x0:.6e}, internal energy {u0:.4f} kJ/kg")
print(f"full of liquid at {t_full:.3f} s, {T_full - 273.15:.3f} C, {IAPWS97(T=T_full, x=0).P:.4f} MPa")
for dt in (1.0, 2.0, 4.0, 6.0, 10.0):
    T, P = liquid_state(u_full + Q * dt / M * 1.0e-3)
    print(f"{dt:5.1f} s after: {T - 273.15:.3f} C, {P:.4f} MPa")
