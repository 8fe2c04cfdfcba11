#!/usr/bin/python3
"""Reference states of compressed liquids for tests/fluidprops/compressed_liquid_test.cpp.

Water: IAPWS-IF97 (python3-iapws, IAPWS97). Ammonia: the Helmholtz equation of
Tillner-Roth, Harms-Watzenberg and Baehr (1993) as python3-iapws implements it
(iapws.ammonia.NH3). For each temperature and each pressure above the
saturation pressure there: the specific enthalpy (J/kg), the density (kg/m3),
c_v (J/(kg K)), (dh/dp) at constant temperature, v (1 - T alpha) (m3/kg), and the enthalpy of the saturated liquid at the same
temperature (J/kg). Prints the rows of the tables in the test.
Run with /usr/bin/python3.
"""
import warnings

warnings.filterwarnings("ignore")
from iapws import IAPWS97  # noqa: E402
from iapws.ammonia import NH3  # noqa: E402


def water_rows():
    for tc in (1.0, 25.0, 50.0, 100.0, 150.0, 200.0, 250.0, 275.0, 300.0):
        T = tc + 273.15
        sat = IAPWS97(T=T, x=0)
        for p in (1.0, 5.0, 10.0, 15.0, 20.0):
            if p <= sat.P * 1.05:
                continue
            s = IAPWS97(P=p, T=T)
            yield tc, p * 1e6, s.h * 1e3, s.rho, s.cv * 1e3, s.v * (1.0 - T * s.alfav), sat.h * 1e3


def ammonia_rows():
    for tc in (-40.0, -20.0, 0.0, 20.0, 40.0, 60.0, 80.0):
        T = tc + 273.15
        sat = NH3(T=T, x=0)
        for p in (1.0, 2.0, 5.0, 10.0):
            if p <= sat.P * 1.05:
                continue
            s = NH3(T=T, P=p)
            yield tc, p * 1e6, s.h * 1e3, s.rho, s.cv * 1e3, s.v * (1.0 - T * s.alfav), sat.h * 1e3


for name, rows in (("water", water_rows()), ("ammonia", ammonia_rows())):
    print(f"// {name}: T (C), P (Pa), h (J/kg), rho (kg/m3), cv (J/(kg K)), (dh/dp)_T (m3/kg), h_l(T) (J/kg)")
    for r in rows:
        print("    {%.1f, %.6g, %.7g, %.7g, %.5g, %.5g, %.7g}," % r)
