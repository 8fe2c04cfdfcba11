#!/usr/bin/python3
"""A closed node of steam cooled through a conductor, integrated independently.

The closed node of tests/fluid/single_phase_states_test.cpp: a 6 mm pipe piece
0.5 m long (V = pi 0.006^2 / 4 x 0.5 m3) holding steam at 2 bar and 150 C,
joined to a wall held at 10 C by G = 2.0E-4 W/K. The single-phase solutions
hold a closed node's pressure, so rho(T) cp(T) V dT/dt = -G (T - 10) at 2 bar.
Every property is IAPWS-IF97 (python3-iapws). Prints the saturation
temperature at 2 bar and the time at which the steam reaches it; also the
saturation temperatures at the other states the tests name. Run with
/usr/bin/python3 (needs python3-iapws).
"""
import math

from iapws import IAPWS97

V = math.pi * 0.006**2 / 4.0 * 0.5
G, T_WALL, T0, P = 2.0e-4, 10.0, 150.0, 0.2  # W/K, C, C, MPa

t_sat = IAPWS97(P=P, x=1).T - 273.15
steps = 20000
time = 0.0
for i in range(steps):  # midpoint rule from the saturation temperature to T0
    a = t_sat + (T0 - t_sat) * i / steps
    b = t_sat + (T0 - t_sat) * (i + 1) / steps
    m = 0.5 * (a + b)
    s = IAPWS97(P=P, T=m + 273.15)
    time += s.rho * s.cp * 1.0e3 * V / (G * (m - T_WALL)) * (b - a)
print(f"saturation temperature at 2 bar: {t_sat:.3f} C")
print(f"steam at 2 bar reaches it after: {time:.3f} s")
print(f"saturation temperature at 21 MPa: {IAPWS97(P=21.0, x=0).T - 273.15:.3f} C")
print(f"critical point: {647.096 - 273.15:.3f} C, 22.064 MPa")
