#!/usr/bin/python3
"""Generates the property tables of the fluid-property library.

Every table is given by its grid (sub-grid ends and point counts), its
interpolation form and its given values (the first value, the value at each
junction and the last value). The values between them come from a source
curve for the fluid and property:

  * saturation temperatures: the inverse of the library's own vapour-pressure
    correlation (PSATnn), evaluated in the same operation order;
  * refrigerant vapour densities: the Martin-Hou equation of state of the
    library (English-unit constants, same secant iteration) at the saturation
    state;
  * refrigerant saturation enthalpies (not R21): vapour from the Martin-Hou
    departure functions plus the ideal-gas part (SI constants of the
    specific-heat routines), liquid as vapour minus the Clapeyron latent heat;
  * refrigerant liquid densities and liquid heat capacities (not R21's heat
    capacities): the reference Helmholtz equations of reference_eos.py at
    saturation;
  * water: IAPWS-IF97 and the IAPWS transport formulations (python3-iapws);
  * ammonia: the Tillner-Roth Helmholtz equation of python3-iapws (density,
    enthalpy, heat capacity, transport, compressibility, virial coefficient);
  * the rest (refrigerant conductivities and viscosities, R502 liquid
    properties, R21 enthalpies and heat capacities): smooth fits through the
    given values (see fit_form).

Each curve is then corrected so that it meets every given value bit for bit:
the residuals at the given points (additive, or as a ratio for positive
quantities) are spread by a monotone piecewise-cubic interpolant in the
table's variable, and the given points take the given decimals.

Usage: /usr/bin/python3 generate_tables.py [--check]
  writes tables.hpp beside this file and docs/fluid-property-tables.md;
  --check regenerates in memory, compares with the committed header and runs
  the data checks; exit status 1 on any failure.
"""
import math
import os
import re
import sys
import warnings

import numpy as np
from scipy.interpolate import PchipInterpolator
from scipy.optimize import brentq

warnings.filterwarnings("ignore")
from iapws import IAPWS97  # noqa: E402
from iapws.ammonia import NH3  # noqa: E402

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import reference_eos  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.normpath(os.path.join(HERE, "..", ".."))

def T(name, fluid, var, form, grids, anchors, double=False):
    return dict(name=name, fluid=fluid, var=var, form=form, grids=grids, anchors=anchors, double=double)

TABLES = [
    T('PRHO01', 'water', 'T', '3', [(273.16, 497.33, 80), (497.33, 623.45, 83)], ['1000.06', '834.76', '573.13']),
    T('PRHO02', 'water', 'P', '3', [(610.0, 39616.0, 100), (39616.0, 999616.0, 101), (999616.0, 2999616.0, 101), (2999616.0, 10999616.0, 101)], ['0.0048', '0.2482', '5.1476', '15.0074', '63.4171']),
    T('PRHO03', 'R11', 'T', '3', [(199.95, 401.4, 80), (401.4, 469.952, 83)], ['1692.15', '1182.3', '690.39']),
    T('PRHO04', 'R11', 'P', '3', [(610.0, 39616.0, 100), (39616.0, 999616.0, 101), (999616.0, 2999616.0, 101), (2999616.0, 4199616.0, 101)], ['0.0495', '2.4467', '52.563', '186.2457', '365.1137']),
    T('PRHO05', 'R12', 'T', '3', [(177.6, 347.845, 80), (347.845, 384.973, 85)], ['1699.059', '1207.598', '722.928']),
    T('PRHO06', 'R12', 'P', '3', [(610.0, 39616.0, 100), (39616.0, 999616.0, 101), (999616.0, 2999616.0, 101), (2999616.0, 3999616.0, 101)], ['0.0533', '2.6385', '57.2961', '212.4724', '416.7801']),
    T('PRHO07', 'R21', 'T', '3', [(188.15, 319.29, 80), (319.29, 451.21, 81)], ['1603.68', '1313.16', '930.74']),
    T('PRHO08', 'R21', 'P', '3', [(610.0, 40000.0, 101), (40000.0, 1000000.0, 101), (1000000.0, 3000000.0, 101), (3000000.0, 5200000.0, 101)], ['0.0384', '1.9261', '40.9664', '140.058', '230.1676']),
    T('PRHO09', 'R22', 'T', '3', [(199.85, 348.123, 80), (348.123, 369.09, 88)], ['1502.03', '935.63', '582.52']),
    T('PRHO10', 'R22', 'P', '3', [(610.0, 39616.0, 100), (39616.0, 999616.0, 101), (999616.0, 2999616.0, 101), (2999616.0, 4799616.0, 101)], ['0.0395', '1.9589', '42.2732', '145.0651', '356.9586']),
    T('PRHO11', 'R114', 'T', 'L', [(199.85, 373.65, 80), (373.65, 418.47, 84)], ['1771.35', '1273.81', '765.49']),
    T('PRHO12', 'R114', 'P', '3', [(610.0, 39616.0, 100), (39616.0, 999616.0, 101), (999616.0, 2799616.0, 101), (2799616.0, 3199616.0, 101)], ['0.0659', '3.2604', '73.1088', '284.6924', '433.1685']),
    T('PRHO13', 'R502', 'T', '3', [(199.15, 328.52, 80), (328.52, 355.064, 85)], ['1569.55', '1045.29', '643.82']),
    T('PRHO14', 'R502', 'P', '3', [(610.0, 39616.0, 100), (39616.0, 999616.0, 101), (999616.0, 2999616.0, 101), (2999616.0, 3999616.0, 101)], ['0.0527', '2.5902', '56.8075', '210.9728', '414.0651']),
    T('PRHO15', 'ammonia', 'T', '3', [(195.45, 278.105, 80), (278.105, 362.905, 81)], ['732.71', '632.35', '482.83']),
    T('PRHO16', 'ammonia', 'T', '3', [(195.45, 300.0, 101), (300.0, 370.0, 101), (370.0, 395.0, 101), (395.0, 405.15, 101)], ['0.063', '8.248', '51.672', '106.464', '197.996']),
    T('PETH01', 'water', 'P', '3', [(610.0, 20810.0, 102), (20810.0, 110810.0, 101), (110810.0, 2090810.0, 100), (2090810.0, 20090810.0, 91)], ['746.8', '255029.4', '429689.6', '919153.8', '1833800.4']),
    T('PETH02', 'water', 'P', '3', [(610.0, 20810.0, 102), (20810.0, 110810.0, 101), (110810.0, 2090810.0, 100), (2090810.0, 20090810.0, 91)], ['2503786', '2609773', '2681181', '2798401', '2402141.5']),
    T('PETH03', 'R11', 'P', '3', [(610.0, 9710.0, 92), (9710.0, 199710.0, 101), (199710.0, 983710.0, 99), (983710.0, 4183710.0, 101)], ['-24833.2', '9176', '72741.1', '131326', '239503.7']),
    T('PETH04', 'R11', 'P', '3', [(610.0, 150610.0, 101), (150610.0, 4209610.0, 100)], ['188636.6', '240668', '279611.6']),
    T('PETH05', 'R12', 'P', '3', [(610.0, 46588.0, 98), (46588.0, 69908.0, 107), (69908.0, 491308.0, 99), (491308.0, 4091308.0, 101)], ['-57576.7', '-5833.2', '1584.5', '49882', '168810']),
    T('PETH06', 'R12', 'P', '3', [(610.0, 150610.0, 101), (150610.0, 4045610.0, 96)], ['139086', '178705.9', '193913.5']),
    T('PETH07', 'R21', 'P', '3', [(610.0, 20000.0, 101), (20000.0, 200000.0, 101), (200000.0, 1000000.0, 101), (1000000.0, 5200000.0, 101)], ['-36233.7', '12983.2', '68585.6', '135879.6', '224353.2']),
    T('PETH08', 'R21', 'P', '3', [(610.0, 100000.0, 101), (100000.0, 1000000.0, 101), (1000000.0, 2000000.0, 101), (2000000.0, 5200000.0, 101)], ['248732.8', '290824', '326018.7', '334356.9', '334554.5']),
    T('PETH09', 'R22', 'P', '3', [(610.0, 147610.0, 99), (147610.0, 4899610.0, 100)], ['-68476.4', '16343.9', '226854.4']),
    T('PETH10', 'R22', 'P', '3', [(610.0, 150610.0, 101), (150610.0, 4900610.0, 96)], ['200671.9', '245132.4', '259511.2']),
    T('PETH11', 'R114', 'P', '3', [(610.0, 37240.0, 100), (37240.0, 150240.0, 101), (150240.0, 1190645.0, 110), (1190645.0, 3190645.0, 101)], ['-34665.5', '17621.4', '50240.4', '132844', '206225']),
    T('PETH12', 'R114', 'P', '3', [(610.0, 150610.0, 101), (150610.0, 3188610.0, 99)], ['124599.4', '182671.3', '233736.1']),
    T('PETH13', 'R502', 'P', '3', [(610.0, 9710.0, 92), (9710.0, 199710.0, 101), (199710.0, 983710.0, 99), (983710.0, 3983710.0, 101)], ['-59987.5', '-38451.8', '10384.8', '63957.4', '159439.5']),
    T('PETH14', 'R502', 'P', '3', [(610.0, 150610.0, 101), (150610.0, 4070610.0, 99)], ['132011.5', '172103.9', '180154']),
    T('PETH15', 'ammonia', 'P', '3', [(10000.0, 490000.0, 97), (490000.0, 900000.0, 83), (900000.0, 1300000.0, 101), (1300000.0, 3300000.0, 101), (3300000.0, 8400000.0, 103), (8400000.0, 11000000.0, 53)], ['-435268.9', '-101176.1', '-16877', '41824.4', '227280.4', '485827.1', '449505.9']),
    T('PETH16', 'ammonia', 'P', '3', [(10000, 598000, 99), (598000, 3328000, 92), (3300000, 8400000, 103), (8400000, 11000000, 53)], ['1036835.5', '1152691.5', '1166813.25', '1167081.25', '1026618.5', '655644.7']),
    T('PTS02', 'water', 'P', '3', [(610.0, 20810.0, 102), (20810.0, 110810.0, 101), (110810.0, 2090810.0, 100), (2090810.0, 20090810.0, 91)], ['0.188', '60.932', '102.527', '214.671', '366.168']),
    T('PTS04', 'R11', 'P', '3', [(610.0, 59416.0, 100), (59416.0, 199416.0, 101), (199416.0, 999416.0, 101), (999416.0, 4499416.0, 101)], ['-69.3256', '9.5097', '44.5157', '109.5821', '199.4085']),
    T('PTS06', 'R12', 'P', '3', [(610.0, 59416.0, 100), (59416.0, 199416.0, 101), (199416.0, 999416.0, 101), (999416.0, 4199416.0, 101)], ['-106.6473', '-41.6156', '-12.6014', '41.621', '113.2004']),
    T('PTS08', 'R21', 'P', '3', [(610.0, 59416.0, 100), (59416.0, 199416.0, 101), (199416.0, 999416.0, 101), (999416.0, 5199416.0, 101)], ['-76.6071', '-4.1393', '27.6371', '86.5959', '179.3439']),
    T('PTS10', 'R22', 'P', '3', [(610.0, 59416.0, 100), (59416.0, 199416.0, 101), (199416.0, 999416.0, 101), (999416.0, 4999416.0, 101)], ['-112.2852', '-51.5465', '-25.1882', '23.3973', '96.2427']),
    T('PTS12', 'R114', 'P', '3', [(610.0, 59416.0, 100), (59416.0, 199416.0, 101), (199416.0, 999416.0, 101), (999416.0, 3299416.0, 101)], ['-82.7465', '-9.4259', '22.9077', '83.5047', '146.315']),
    T('PTS14', 'R502', 'P', '3', [(610.0, 59416.0, 100), (59416.0, 199416.0, 101), (199416.0, 999416.0, 101), (999416.0, 4199416.0, 101)], ['-117.5434', '-56.2588', '-29.8122', '19.2399', '83.6214']),
    T('PTS16', 'ammonia', 'P', '3', [(10000.0, 60000.0, 101), (60000.0, 200000.0, 101), (200000.0, 1000000.0, 101), (1000000.0, 3300000.0, 101), (3300000.0, 8400000.0, 103), (8400000.0, 11100000.0, 55)], ['-71.2144', '-43.2795', '-18.8506', '24.9043', '69.8546', '115.554', '131.0773']),
    T('PCND01', 'water', 'T', 'L', [(273.16, 447.76, 98), (447.76, 624.16, 99)], ['0.5683', '0.6792', '0.4375']),
    T('PCND02', 'water', 'T', 'L', [(273.16, 471.16, 100), (471.16, 623.76, 110)], ['0.0173', '0.0397', '0.1362']),
    T('PCND03', 'R11', 'T', 'L', [(199.95, 372.75, 97), (372.75, 470.75, 99)], ['0.1149', '0.0662', '0.0246']),
    T('PCND04', 'R11', 'T', 'L', [(288.71, 372.71, 106), (372.71, 471.71, 111)], ['0.01018', '0.0111', '0.02235']),
    T('PCND05', 'R12', 'T', 'L', [(177.6, 299.2, 77), (299.2, 385.2, 87)], ['0.1131', '0.0686', '0.0242']),
    T('PCND06', 'R12', 'T', 'L', [(244.26, 347.46, 87), (347.46, 384.66, 63)], ['0.00701', '0.01287', '0.02088']),
    T('PCND07', 'R21', 'T', 'L', [(188.15, 342.95, 87), (342.95, 451.95, 110)], ['0.1438', '0.085', '0.0294']),
    T('PCND08', 'R21', 'T', 'L', [(288.15, 412.65, 84), (412.65, 451.65, 66)], ['0.00843', '0.01423', '0.02569']),
    T('PCND09', 'R22', 'T', 'L', [(199.85, 304.25, 59), (304.25, 369.05, 82)], ['0.1364', '0.0843', '0.0331']),
    T('PCND10', 'R22', 'T', 'L', [(233.15, 342.65, 74), (342.65, 369.05, 89)], ['0.00699', '0.01429', '0.02922']),
    T('PCND11', 'R114', 'T', 'L', [(199.85, 311.45, 63), (311.45, 418.25, 90)], ['0.0902', '0.0611', '0.0224']),
    T('PCND12', 'R114', 'T', 'L', [(277.15, 342.75, 83), (342.75, 418.75, 96)], ['0.00918', '0.01295', '0.01768']),
    T('PCND13', 'R502', 'T', 'L', [(199.15, 312.75, 72), (312.75, 355.35, 72)], ['0.103', '0.0583', '0.0251']),
    T('PCND14', 'R502', 'T', 'L', [(221.15, 313.15, 116), (313.15, 355.15, 85)], ['0.01298', '0.01283', '0.02366']),
    T('PCND15', 'ammonia', 'T', 'L', [(195.45, 278.05, 60), (278.05, 363.45, 62)], ['0.6312', '0.5097', '0.3292']),
    T('PCND16', 'ammonia', 'T', 'L', [(195.45, 332.25, 77), (332.25, 363.05, 78)], ['0.01526', '0.03916', '0.0635']),
    T('PVSC01', 'water', 'T', 'L', [(273.16, 447.96, 93), (447.96, 624.66, 94)], ['0.001793', '0.000155', '6.497e-05']),
    T('PVSC02', 'water', 'T', 'L', [(273.16, 475.0, 101), (475.0, 623.15, 101)], ['9.226e-06', '1.577e-05', '2.382e-05']),
    T('PVSC03', 'R11', 'T', 'L', [(199.95, 372.0, 94), (372.0, 471.0, 91)], ['0.001654', '0.0002376', '4.216e-05']),
    T('PVSC04', 'R11', 'T', 'L', [(288.71, 372.31, 89), (372.31, 471.31, 91)], ['1.08e-05', '1.337e-05', '3.243e-05']),
    T('PVSC05', 'R12', 'T', 'L', [(177.6, 299.1, 91), (299.1, 386.1, 88)], ['0.001007', '0.0002115', '3.648e-05']),
    T('PVSC06', 'R12', 'T', 'L', [(244.26, 347.46, 87), (347.46, 385.68, 92)], ['1.032e-05', '1.641e-05', '2.987e-05']),
    T('PVSC07', 'R21', 'T', 'L', [(188.15, 342.85, 92), (342.85, 452.05, 92)], ['0.001314', '0.0002259', '4.25e-05']),
    T('PVSC08', 'R21', 'T', 'L', [(288.15, 412.75, 90), (412.75, 451.81, 94)], ['1.128e-05', '1.762e-05', '2.992e-05']),
    T('PVSC09', 'R22', 'T', 'L', [(199.85, 304.25, 88), (304.25, 370.05, 95)], ['0.0004755', '0.0001896', '3.422e-05']),
    T('PVSC10', 'R22', 'T', 'L', [(233.15, 342.35, 92), (342.35, 369.35, 91)], ['1.013e-05', '1.633e-05', '2.952e-05']),
    T('PVSC11', 'R114', 'T', 'L', [(199.85, 312.95, 88), (312.95, 419.75, 90)], ['0.001795', '0.0002877', '3.578e-05']),
    T('PVSC12', 'R114', 'T', 'L', [(277.15, 343.15, 89), (343.15, 419.65, 91)], ['1.009e-05', '1.289e-05', '2.983e-05']),
    T('PVSC13', 'R502', 'T', 'L', [(199.15, 312.25, 88), (312.25, 355.75, 88)], ['0.0005701', '0.0001503', '3.331e-05']),
    T('PVSC14', 'R502', 'T', 'L', [(221.15, 312.45, 84), (312.45, 355.45, 87)], ['9.578e-06', '1.478e-05', '3.037e-05']),
    T('PVSC15', 'ammonia', 'T', 'L', [(195.45, 278.25, 93), (278.25, 364.25, 87)], ['0.0006899', '0.0001736', '7.6e-05']),
    T('PVSC16', 'ammonia', 'T', 'L', [(195.45, 331.95, 92), (331.95, 363.45, 91)], ['6.573e-06', '1.189e-05', '1.351e-05']),
    T('PCP01', 'water', 'T', 'L', [(273.16, 447.96, 93), (447.96, 624.66, 94)], ['4198.12', '4385.72', '10680.53']),
    T('PCP02', 'water', 'T', 'L', [(273.16, 470.96, 87), (470.96, 624.41, 94)], ['1868.07', '2846.68', '16944.59']),
    T('PCP03', 'R11', 'T', 'L', [(199.95, 372.0, 94), (372.0, 471.0, 91)], ['816.76', '965.79', '1256.88']),
    T('PCP05', 'R12', 'T', 'L', [(177.6, 299.1, 91), (299.1, 386.1, 88)], ['832.42', '975.45', '1897.43']),
    T('PCP07', 'R21', 'T', 'L', [(188.15, 342.85, 92), (342.85, 452.05, 92)], ['563.15', '654.78', '5416.11']),
    T('PCP08', 'R21', 'T', 'L', [(288.15, 412.75, 90), (412.75, 451.81, 94)], ['322.3', '564.35', '914.99']),
    T('PCP09', 'R22', 'T', 'L', [(199.85, 304.25, 88), (304.25, 370.05, 95)], ['1067.64', '1276.7', '2112.85']),
    T('PCP11', 'R114', 'T', 'L', [(199.85, 312.95, 88), (312.95, 419.75, 90)], ['786.86', '1046.27', '1294.3']),
    T('PCP13', 'R502', 'T', 'L', [(199.15, 312.25, 88), (312.25, 355.75, 88)], ['566.76', '718.75', '825.5']),
    T('PCP15', 'ammonia', 'T', 'L', [(195.45, 278.25, 93), (278.25, 364.25, 87)], ['4841.28', '4649.18', '6275.14']),
    T('PCP16', 'ammonia', 'T', 'L', [(195.45, 331.95, 92), (331.95, 363.45, 91)], ['1986.81', '4168.26', '6436.2']),
    # Isothermal compressibility of liquid ammonia, 1/bar, against degrees Celsius.
    T('PKT15', 'ammonia', 'C', 'L', [(-77.0, 31.0, 109), (31.0, 91.0, 61)],
      ['4.5e-05', '0.000183', '0.000767'], double=True),
    # Isothermal compressibility of saturated liquid water, 1/Pa, against kelvin.
    T('PKT01', 'water', 'T', '3', [(273.16, 473.16, 101), (473.16, 625.16, 153)],
      ['5.0891e-10', '8.839e-10', '1.9116e-08'], double=True),
    # Second virial coefficient of ammonia, cm3/mol, 5 K steps (one grid).
    T('PB16', 'ammonia', 'T', 'L', [(195.0, 700.0, 102)], ['-1020.038', '-33.4'], double=True),
]
# Inner values that bind besides the grid anchors: (table, variable, value).
EXTRA_ANCHORS = {
    'PKT15': [(0.0, '0.00012')],
    'PB16': [(200.0, '-945.484'), (300.0, '-249.264'), (400.0, '-113.828'), (500.0, '-62.518'),
             (600.0, '-39.619')],
}
# Tables whose entries are double constants.
DOUBLE_TABLES = {'PVSC02', 'PVSC11', 'PVSC15', 'PVSC16', 'PKT01', 'PKT15', 'PB16'}
for t in TABLES:
    if t['name'] in DOUBLE_TABLES:
        t['double'] = True

# ---------------------------------------------------------------- correlations
f32 = lambda v: float(np.float32(v))

PSAT_REFRIGERANT = {  # Tc, A, B, C, D, E, F
    'R11': (471.15, 42.14703, -4344.344, -12.84595, 0.004008372, 0.03136, 862.07),
    'R12': (385.15, 39.88382, -3436.632, -12.47152, 0.004730442, 0.0, 0.0),
    'R21': (451.6, 42.7908, -4261.34, -13.0295, 0.0039851, 0.0, 0.0),
    'R22': (369.17, 29.35754, -3845.193, -7.861031, 0.002190939, 0.445747, 686.1),
    'R114': (418.86, 27.07131, -5113.702, -6.308676, 0.0006913003, 0.781421, 768.35),
    'R502': (355.31, 10.64495, -3671.154, -0.369835, -0.001746352, 0.816114, 654.0),
}

def psat(fluid, Tabs):
    """Saturation pressure (Pa) of the library's correlations, without their clamps."""
    if fluid == 'water':
        tau = Tabs / 647.25
        x = 1.0 - tau
        if x < 0:
            return 22093000.0
        x5 = x * x * x * x * x
        return 22093000.0 * math.exp((x / tau) * (math.sqrt(x) * (1.898527 - 2.364891 * x + x5 * (9.982952 * x - 9.911414))
                                                  - 7.863889))
    if fluid == 'ammonia':
        tau = Tabs / 405.4
        x = 1.0 - tau
        return 11333000.0 * math.exp((-7.22986 * x + 1.28909 * x ** 1.5 - 2.45958 * (x * x * x) - 1.37809 * x ** 6.0) / tau)
    Tc, A, B, C, D, E, F = PSAT_REFRIGERANT[fluid]
    x = 1.8 * Tabs
    L = A + B / x + C * math.log10(x) + D * x + E * (F - x) / x * math.log10(abs(F - x))
    return 10.0 ** L * 100000.0 / 14.5

def tsat(fluid, P):
    """Inverse of psat: absolute temperature (K) at absolute pressure P (Pa)."""
    hi = {'water': 647.25, 'ammonia': 405.4}.get(fluid, None)
    if hi is None:
        hi = PSAT_REFRIGERANT[fluid][0] + 15.0
    lo = 120.0
    return brentq(lambda t: psat(fluid, t) - P, lo, hi, xtol=1e-13, rtol=1e-15, maxiter=500)

# Martin-Hou constants, English units, as the vapour-density routines hold them.
MH_ENGLISH = {  # R, b, k, Tc, A2..A5, B2..B5, C2..C5
    'R11': (0.078117, 0.0019, 4.5, 848.07, [-3.126759, -0.025341, 0.001687277, -2.35893e-05],
            [0.001318523, 4.875121e-05, -1.805062e-06, 2.448303e-08], [-35.76999, 1.220367, 0, -0.0001478379]),
    'R12': (0.088734, 0.006509389, 5.475, 693.3, [-3.409727, 0.060239445, -0.000548737, 0],
            [0.0015943485, -1.8796185e-05, 0, 3.468834e-09], [-56.762768, 1.3113991, 0, -2.5439067e-05]),
    'R21': (0.10427, 0.0, 0.0, 812.9, [-7.316, -0.20382376, 0, 0], [0.0046421, 0.0003593, 0, 0], [0, 0, 0, 0]),
    'R22': (0.124098, 0.002, 4.2, 664.5, [-4.353547, -0.017464, 0.002310142, -3.724044e-05],
            [0.002407252, 7.62789e-05, -3.605723e-06, 5.355465e-08], [-44.066868, 1.483763, 0, -0.0001845051]),
    'R114': (0.062780805, 0.005914907, 3.0, 753.95, [-2.3856704, 0.034055687, -0.0003857481, 1.6017659e-06],
             [0.0010801207, -5.3336494e-06, 0, 6.263241e-10], [-6.564365, 0.16366057, 0, -1.0165314e-05]),
    'R502': (0.096125, 0.00167, 4.2, 639.56, [-3.2613344, 0.034866747, -0.00085765676, 8.836897e-06],
             [0.0020576287, -8.6791315e-06, 7.024055e-07, -7.916809e-09],
             [-24.24879, 0.3327478, 0.022412367, -0.0003716723]),
}

def mh_held(fluid):
    R, b, k, Tc, A, B, C = MH_ENGLISH[fluid]
    if fluid == 'R21':
        return R, b, k, Tc, A, B, C
    return f32(R), f32(b), f32(k), f32(Tc), [f32(a) for a in A], [f32(a) for a in B], [f32(a) for a in C]

def peos(A, B, C, k, R, T, Tc, v, b):
    e = math.exp(-k * T / Tc)
    w = v - b
    w2 = w * w; w3 = w2 * w; w4 = w3 * w; w5 = w4 * w
    return (R * T / w + (A[0] + B[0] * T + C[0] * e) / w2 + (A[1] + B[1] * T + C[1] * e) / w3
            + (A[2] + B[2] * T + C[2] * e) / w4 + (A[3] + B[3] * T + C[3] * e) / w5)

def pfrhov(fluid, P, Tabs):
    """Vapour density (kg/m3) by the library's secant iteration."""
    R, b, k, Tc, A, B, C = mh_held(fluid)
    TR = f32(1.8) * Tabs
    p = f32(1.45e-4) * P
    v0 = R * TR / p + b
    p0 = peos(A, B, C, k, R, TR, Tc, v0, b)
    v1 = v0 * p0 / p
    p1 = peos(A, B, C, k, R, TR, Tc, v1, b)
    for _ in range(200):
        v2 = v0 + (p - p0) * (v1 - v0) / (p1 - p0)
        p2 = peos(A, B, C, k, R, TR, Tc, v2, b)
        v0, v1 = v1, v2
        if abs(p2 / p - 1.0) < f32(1e-5):
            return (1.0 / v2) / f32(0.06243)
        p0, p1 = p1, p2
    raise RuntimeError('PFRHOV did not converge')

# Martin-Hou constants in SI units of the specific-heat routines (corrected set):
# A2..A5, alpha, B2..B5, beta, b, C2..C5, gamma, delta, phi, k, R, Tc
MH_SI = {
    'R11': (-84.016821, -0.042508422, 0.00017669205, -1.5421446e-07, 99.708642, 0.063772295, 0.00014720045,
            -3.4024774e-07, 2.8810295e-10, 2.1092601, 0.0001186132, -961.14885, 2.0471124, 0, -9.6648659e-07,
            -0.0028808944, 1.4648052e-06, -4.3522952e+05, 4.5, 60.522467, 471.15),
    'R12': (-91.620247, 0.10104904, -5.746387e-05, 0, 33.890053, 0.077112999, -5.6753601e-05, 0, 4.08193e-11,
            2.5070206, 0.0004063681, -1525.2302, 2.1998148, 0, -1.66307e-07, -0.0032745059, 1.6417367e-06, 0,
            5.475, 68.748167, 385.16667),
    'R22': (-116.98093, -0.029295098, 0.0002419186, -2.43458e-07, 117.76799, 0.11643027, 0.00023031815,
            -6.796659e-07, 6.30201e-10, 1.6997295, 0.000124856, -1184.0881, 2.4889477, 0, -1.20619e-06,
            -0.00088304328, 0, 3.3254175e+05, 4.2, 96.147024, 369.16667),
    'R114': (-64.103579, 0.05712693, -4.0395633e-05, 1.0471504e-08, 73.269, 0.052241618, -1.6104535e-05, 0,
             7.3703325e-12, 2.6301477, 0.00036925538, -176.38617, 0.27453347, 0, -6.6455487e-08, -0.0022653937,
             0, 0, 3, 48.640487, 418.86111),
    'R502': (-87.632897, 0.058487449, -8.981402e-05, 5.77709e-08, 85.490269, 0.099520224, -2.6205955e-05,
             1.3240093e-07, -9.31606e-11, 2.2584618, 0.00010425476, -651.57124, 0.5581699, 0.002347028,
             -2.42979e-06, -0.0019113995, 5.3983513e-07, 0, 4.2, 74.47447, 355.3111),
}

def mh_si_enthalpy(fluid, T, rho):
    """Specific enthalpy (J/kg, arbitrary reference) from the SI Martin-Hou set."""
    c = MH_SI[fluid]
    A = c[0:4]; alpha = c[4]; B = c[5:9]; beta = c[9]; b = c[10]; C = c[11:15]
    gamma, delta, phi, k, R, Tc = c[15:21]
    v = 1.0 / rho
    w = v - b
    e = math.exp(-k * T / Tc)
    u_dep = sum((A[i] + C[i] * e * (1.0 + k * T / Tc)) / ((i + 1) * w ** (i + 1)) for i in range(4))
    P = R * T / w + sum((A[i] + B[i] * T + C[i] * e) / w ** (i + 2) for i in range(4))
    h_ig = alpha * T + beta * T ** 2 / 2 + gamma * T ** 3 / 3 + delta * T ** 4 / 4 - phi / T + R * T
    return h_ig + u_dep + P * v - R * T

# Literature critical densities (kg/m3) and the critical temperatures of the
# vapour-pressure correlations, for the liquid-density form.
RHO_CRIT = {'R11': 554.0, 'R12': 565.0, 'R21': 522.0, 'R22': 523.8, 'R114': 580.0, 'R502': 561.0}

def liquid_density_form(fluid, anchors):
    """rho = rho_c (1 + a t^0.35 + b t + c t^2), t = 1 - T/Tc, through the three anchors."""
    Tc = PSAT_REFRIGERANT[fluid][0]
    rc = RHO_CRIT[fluid]
    M = []; y = []
    for Tk, r in anchors:
        t = 1.0 - Tk / Tc
        M.append([t ** 0.35, t, t * t]); y.append(r / rc - 1.0)
    a, b, c = np.linalg.solve(np.array(M), np.array(y))
    return lambda Tk: rc * (1.0 + a * (1.0 - Tk / Tc) ** 0.35 + b * (1.0 - Tk / Tc) + c * (1.0 - Tk / Tc) ** 2)

# ---------------------------------------------------------------- grids
def grid_points(t):
    """[(subgrid index, j, x)] of all points, and the anchor positions."""
    pts = []
    for k, (s, e, n) in enumerate(t['grids']):
        h = (e - s) / (n - 1)
        pts.append([s + j * h for j in range(n)])
    return pts

def anchor_positions(t):
    """[(x, decimal)] of the binding values, in table order."""
    g = t['grids']; a = t['anchors']
    if t['name'] == 'PETH16':
        return [(g[0][0], a[0]), (g[0][1], a[1]), (g[1][1], a[2]), (g[2][0], a[3]), (g[2][1], a[4]), (g[3][1], a[5])]
    xs = [g[0][0]] + [e for (_, e, _) in g]
    out = list(zip(xs, a))
    for x, d in EXTRA_ANCHORS.get(t['name'], []):
        out.append((x, d))
    return sorted(out, key=lambda p: p[0])

def kind(t):
    n = t['name']
    if n.startswith('PRHO'):
        return 'rho_v' if int(n[4:]) % 2 == 0 else 'rho_l'
    if n.startswith('PETH'):
        return 'h_v' if int(n[4:]) % 2 == 0 else 'h_l'
    if n.startswith('PTS'):
        return 'tsat'
    if n.startswith('PCND'):
        return 'k_v' if int(n[4:]) % 2 == 0 else 'k_l'
    if n.startswith('PVSC'):
        return 'mu_v' if int(n[4:]) % 2 == 0 else 'mu_l'
    if n.startswith('PCP'):
        return 'cp_v' if int(n[3:]) % 2 == 0 else 'cp_l'
    return n

POSITIVE = {'rho_v', 'rho_l', 'k_v', 'k_l', 'mu_v', 'mu_l', 'cp_v', 'cp_l', 'PKT01', 'PKT15'}

# ---------------------------------------------------------------- sources
_EOS = {}
_SAT = {}

def eos_fluid(fl):
    if fl not in _EOS:
        _EOS[fl] = reference_eos.Fluid(fl)
    return _EOS[fl]

def eos_saturation(fl, Tk, limit=None):
    """(p, rho_l, rho_v) of the reference equation at Tk; raises where it has
    none, or above the limit."""
    if limit is not None and Tk > limit:
        raise ValueError('above the limit')
    key = (fl, round(Tk, 9))
    if key not in _SAT:
        f = eos_fluid(fl)
        if Tk >= f.Tr - 0.05:
            _SAT[key] = None
        else:
            liq = [u for u in TABLES if u['fluid'] == fl and kind(u) == 'rho_l'][0]
            guess_l = fit_through_anchors(liq)(Tk)
            guess_v = pfrhov(fl, psat(fl, Tk), Tk)
            try:
                r = f.saturation(Tk, guess_l, guess_v)
                # A solution that is not the two-phase pair (both roots alike) is refused.
                _SAT[key] = r if r[1] > r[2] * 1.05 else None
            except Exception:
                _SAT[key] = None
    if _SAT[key] is None:
        raise ValueError('no saturation state')
    return _SAT[key]

def water_sat(T=None, P=None, x=0):
    # Just below the triple point the saturation line is continued by the
    # state at the triple point (a difference of a few parts in a thousand).
    if T is not None:
        return IAPWS97(T=min(max(T, 273.16), 647.0), x=x)
    return IAPWS97(P=max(P, 611.657) / 1e6, x=x)

def nh3_sat(T, x):
    return NH3(T=min(max(T, 195.5), 405.3), x=x)

def source_curve(t):
    """A function of the table variable, or None for a fit through the anchors."""
    fl = t['fluid']; kd = kind(t); n = t['name']
    if kd == 'tsat':
        return lambda P: tsat(fl, P) - 273.15
    if fl == 'water':
        if n == 'PKT01':
            return lambda Tk: water_sat(T=Tk, x=0).xkappa * 1e-6  # 1/MPa -> 1/Pa
        if kd in ('rho_l', 'rho_v'):
            if t['var'] == 'T':
                return lambda Tk: water_sat(T=Tk, x=0).rho
            return lambda P: water_sat(P=P, x=1).rho
        if kd in ('h_l', 'h_v'):
            return lambda P: water_sat(P=P, x=0 if kd == 'h_l' else 1).h * 1000.0
        ph = 0 if kd.endswith('_l') else 1
        attr = {'k': 'k', 'mu': 'mu', 'cp': 'cp'}[kd.split('_')[0]]
        scale = 1000.0 if attr == 'cp' else 1.0
        return lambda Tk: getattr(water_sat(T=Tk, x=ph), attr) * scale
    if fl == 'ammonia':
        if n == 'PKT15':
            return lambda tc: nh3_sat(tc + 273.15, 0).kappa * 0.1  # 1/MPa -> 1/bar
        if n == 'PB16':
            return lambda Tk: NH3(T=Tk, rho=1e-4).virialB * 17.03 * 1000.0  # m3/kg -> cm3/mol
        if kd == 'rho_l':
            return lambda Tk: nh3_sat(Tk, 0).rho
        if kd == 'rho_v':
            return lambda Tk: nh3_sat(Tk, 1).rho
        if kd in ('h_l', 'h_v'):
            ph = 0 if kd == 'h_l' else 1
            return lambda P: nh3_sat(tsat('ammonia', P), ph).h * 1000.0
        ph = 0 if kd.endswith('_l') else 1
        attr = kd.split('_')[0]
        scale = 1000.0 if attr == 'cp' else 1.0
        return lambda Tk: getattr(nh3_sat(Tk, ph), attr) * scale
    # refrigerants
    if fl in reference_eos.FLUIDS:
        # Near the critical point the reference values change too fast for the
        # anchors' smooth end: there the fit through the anchors takes over.
        Tr = eos_fluid(fl).Tr
        if kd == 'rho_l':
            return lambda Tk: eos_saturation(fl, Tk, Tr - 2.0)[1]
        # The given R21 heat capacities are about half the reference values
        # and its enthalpies run past the critical pressure: those tables
        # follow their own anchors (fits below).
        if n in ('PCP03', 'PCP05', 'PCP09', 'PCP11'):
            return lambda Tk: eos_fluid(fl).cp(Tk, eos_saturation(fl, Tk, 0.85 * Tr)[1] / eos_fluid(fl).M)
    if kd == 'rho_v' and fl in MH_ENGLISH:
        return lambda P: pfrhov(fl, P, tsat(fl, P))
    if kd in ('h_v', 'h_l') and fl in MH_SI:
        liq = [u for u in TABLES if u['fluid'] == fl and kind(u) == 'rho_l'][0]
        liq_fit = fit_through_anchors(liq)
        if fl in reference_eos.FLUIDS:
            def rho_l(Tk):
                v = safe(lambda x: eos_saturation(fl, x)[1], Tk)
                return v if v is not None else liq_fit(Tk)
        else:
            rho_l = liq_fit

        def h(P):
            Ts = tsat(fl, P)
            rv = pfrhov(fl, P, Ts)
            hv = mh_si_enthalpy(fl, Ts, rv)
            if kd == 'h_v':
                return hv
            dT = 1e-3
            dPdT = (psat(fl, Ts + dT) - psat(fl, Ts - dT)) / (2 * dT)
            return hv - Ts * (1.0 / rv - 1.0 / rho_l(Ts)) * dPdT
        return h
    return None

# Fits through the anchors: (transform of x, transform of y, inverse of y).
def fit_form(t):
    kd = kind(t)
    if kd == 'rho_l':
        # Liquid density is close to linear in (1 - T/Tc)^(1/3).
        Tc = {'water': 647.096, 'ammonia': 405.4}.get(t['fluid']) or PSAT_REFRIGERANT[t['fluid']][0]
        return (lambda x: max(1.0 - x / Tc, 0.0) ** (1.0 / 3.0), lambda y: y, lambda y: y)
    if kd in ('mu_l',):
        return (lambda x: x, np.log, np.exp)
    if kd in ('mu_v', 'k_l', 'k_v'):
        return (lambda x: x, lambda y: y, lambda y: y)
    if kd in ('cp_l', 'cp_v'):
        return (lambda x: x, np.log, np.exp)
    if kd in ('h_l', 'h_v'):
        return (np.log, lambda y: y, lambda y: y)
    return (lambda x: x, lambda y: y, lambda y: y)

_FIT = {}

def fit_through_anchors(t):
    """The smooth fit through a table's anchors, made once per table (the
    saturation solves ask for the liquid's at every point)."""
    if t['name'] not in _FIT:
        _FIT[t['name']] = _fit_through_anchors(t)
    return _FIT[t['name']]

def _fit_through_anchors(t):
    fx, fy, iy = fit_form(t)
    anc = anchor_positions(t)
    X = np.array([fx(x) for x, _ in anc]); Y = np.array([fy(float(d)) for _, d in anc])
    order = np.argsort(X)
    pchip = PchipInterpolator(X[order], Y[order])
    if len(anc) == 3:
        coef = np.polyfit(X, Y, 2)
        # A quadratic that turns between anchors that rise (or fall) steadily
        # would invent an extremum: the monotone cubic is used then.
        steps = np.diff([float(d) for _, d in anc])
        direction = MONOTONE.get(kind(t))
        if direction is None and (np.all(steps > 0) or np.all(steps < 0)):
            direction = 1 if steps[0] > 0 else -1
        xs = np.linspace(anc[0][0], anc[-1][0], 400)
        ys = np.array([float(iy(np.polyval(coef, fx(x)))) for x in xs])
        if direction is None or np.all(np.diff(ys) * direction > 0):
            return lambda x: float(iy(np.polyval(coef, fx(x))))
    return lambda x: float(iy(pchip(fx(x))))

# ---------------------------------------------------------------- generation
def safe(f, x):
    try:
        v = f(x)
        return v if (v is not None and math.isfinite(v)) else None
    except Exception:
        return None

def corrected_values(t):
    """Returns ([values per sub-grid], source label, raw source values).

    A source may be partial (a reference equation has no saturation state
    within a few tenths of a kelvin of its critical point): there the smooth
    fit through the anchors continues it, scaled (or shifted) to join the
    source at the nearest point where the source has a value."""
    src = source_curve(t)
    label = 'source'
    fit = fit_through_anchors(t)
    if src is None:
        src = fit
        label = 'fit'
    positive = kind(t) in POSITIVE or t['name'] == 'PKT15'
    pts = grid_points(t)
    flat_x = [x for g in pts for x in g]
    flat_raw = [safe(src, x) for x in flat_x]
    valid = [i for i, v in enumerate(flat_raw) if v is not None]
    if not valid:
        raise RuntimeError(f"{t['name']}: no source values")
    if len(valid) < len(flat_raw):
        label += ' (fit near the critical point)'
    if len(valid) < len(flat_raw):
        # The valid points form one run; beyond it the fit, scaled (or
        # shifted) to the source at the start of a blending window of W
        # points inside the run, across which the source fades into it.
        W = 12
        lo, hi = valid[0], valid[-1]
        fits = [fit(x) for x in flat_x]
        def joined(i, j):
            return fits[i] * (flat_raw[j] / fits[j]) if positive else fits[i] + (flat_raw[j] - fits[j])
        out_raw = list(flat_raw)
        if hi < len(flat_raw) - 1:
            j = max(lo, hi - W)
            for i in range(j, len(flat_raw)):
                f_i = joined(i, j)
                if i <= hi and hi > j:
                    u = (i - j) / (hi - j)
                    w = 1.0 - u * u * (3.0 - 2.0 * u)
                    out_raw[i] = w * flat_raw[i] + (1.0 - w) * f_i
                else:
                    out_raw[i] = f_i
        if lo > 0:
            j = min(hi, lo + W)
            for i in range(0, j + 1):
                f_i = joined(i, j)
                if i >= lo and j > lo:
                    u = (j - i) / (j - lo)
                    w = 1.0 - u * u * (3.0 - 2.0 * u)
                    out_raw[i] = w * flat_raw[i] + (1.0 - w) * f_i
                else:
                    out_raw[i] = f_i
        flat_raw = out_raw
    raw = []
    at = 0
    for g in pts:
        raw.append(flat_raw[at:at + len(g)]); at += len(g)
    if t['name'] in LOCAL_START_CORRECTION:
        # A given first value that is an outlier of the source: its residual is
        # taken out near the start only, decaying over a few steps.
        x0, d0 = anchor_positions(t)[0]
        r0 = float(d0) - flat_raw[0]
        decay = LOCAL_START_CORRECTION[t['name']]
        flat_raw = [v + r0 * math.exp(-(x - x0) / decay) for x, v in zip(flat_x, flat_raw)]
        raw = []
        at = 0
        for g in pts:
            raw.append(flat_raw[at:at + len(g)]); at += len(g)
    raw_at = {}
    for x, v in zip(flat_x, flat_raw):
        raw_at.setdefault(round(x, 9), v)
    anc = anchor_positions(t)
    xs_var = (lambda x: math.log(x)) if t['var'] == 'P' else (lambda x: x)
    ax = []; ar = []
    for x, d in anc:
        v = raw_at[round(x, 9)]
        r = math.log(float(d) / v) if positive else float(d) - v
        if not ax or xs_var(x) > ax[-1]:
            ax.append(xs_var(x)); ar.append(r)
    corr = PchipInterpolator(np.array(ax), np.array(ar)) if len(ax) > 1 else (lambda x: ar[0])
    anchor_map = {round(x, 9): d for x, d in anc}
    out = []
    for k, g in enumerate(pts):
        vals = []
        for j, x in enumerate(g):
            key = round(x, 9)
            is_end = (j == 0 or j == len(g) - 1)
            if key in anchor_map and (is_end or t['name'] in EXTRA_ANCHORS):
                vals.append(anchor_map[key])
                continue
            c = float(corr(xs_var(x)))
            vals.append(raw[k][j] * math.exp(c) if positive else raw[k][j] + c)
        out.append(vals)
    if t['name'] == 'PETH16':
        tune_peth16(t, out)
    return out, label, raw

def tune_peth16(t, out):
    """Sub-grid 3 starts below the end of sub-grid 2; its second and third
    points are chosen on the single-precision grid so that its quadratic meets
    the end value of sub-grid 2 at 3328000 Pa within 0.01 J/kg."""
    s, e, n = t['grids'][2]
    h = (e - s) / (n - 1)
    target = f32(float(t['anchors'][2]))
    y0 = f32(float(out[2][0]))
    best = None
    b1 = np.float32(out[2][1]); b2 = np.float32(out[2][2])
    for d1 in range(-40, 41):
        y1 = float(np.nextafter(b1, np.float32(np.inf)) if False else b1) + d1 * 0.125
        for d2 in range(-400, 401):
            y2 = float(b2) + d2 * 0.125
            u = 3328000.0 - s
            w = u - h
            val = ((y0 * w - 2.0 * u * y1) * (w - h) + w * u * y2) * (1.0 / (2.0 * h * h))
            err = abs(val - target)
            if best is None or err < best[0] - 1e-12:
                best = (err, y1, y2)
    out[2][1] = best[1]; out[2][2] = best[2]

def literal(value, double):
    if isinstance(value, str):
        if not ('.' in value or 'e' in value):
            value += '.0'
        return value if double else value + 'f'
    if double:
        return '%.8g' % value
    s = str(np.float32(value))
    return s + 'f' if ('.' in s or 'e' in s) else s + '.0f'

def held(lit):
    """The double that a literal of the header holds."""
    if lit.endswith('f'):
        return f32(float(lit[:-1]))
    return float(lit)

def cpp_double(x):
    r = repr(float(x))
    return r

def generate():
    parts = []
    reports = []
    for t in TABLES:
        vals, label, raw = corrected_values(t)
        lits = [[literal(v, t['double']) for v in g] for g in vals]
        parts.append((t, lits))
        reports.append((t, label, vals, raw))
    return parts, reports

HEADER = """// Generated by fluidprops/data/generate_tables.py; do not edit.
// Property tables of the fluid-property library: grids, forms and values.
// Values written with an f suffix are single-precision constants widened to
// double; the others are double constants.
#pragma once

#include <array>

#include "fluidprops/table.hpp"

namespace tna::fluidprops::data {
"""

def write_header(parts):
    lines = [HEADER]
    for t, lits in parts:
        n = t['name']
        for k, g in enumerate(lits):
            lines.append(f"inline constexpr std::array<double, {len(g)}> {n}_{k + 1} = {{")
            row = []
            for i, l in enumerate(g):
                row.append(l)
            for i in range(0, len(row), 6):
                lines.append("    " + ", ".join(row[i:i + 6]) + ",")
            lines.append("};")
        form = 'Interpolation::Linear' if t['form'] == 'L' else 'Interpolation::ThreePoint'
        subs = ", ".join(f"SubGrid({cpp_double(s)}, {cpp_double(e)}, {n}_{k + 1})"
                         for k, (s, e, _) in enumerate(t['grids']))
        lines.append(f"inline constexpr PropertyTable<{len(t['grids'])}> {n}{{{form}, {{{subs}}}}};")
        lines.append("")
    lines.append("}  // namespace tna::fluidprops::data")
    return "\n".join(lines) + "\n"

# ---------------------------------------------------------------- checks
def parse_header(text):
    """{name: [[held values per sub-grid]]} from a generated header."""
    arrays = {}
    for m in re.finditer(r"std::array<double, (\d+)> (\w+)_(\d+) = \{(.*?)\};", text, re.S):
        name, k = m.group(2), int(m.group(3))
        vals = [held(v.strip()) for v in m.group(4).replace('\n', ' ').split(',') if v.strip()]
        assert len(vals) == int(m.group(1)), name
        arrays.setdefault(name, {})[k] = vals
    return {n: [d[k] for k in sorted(d)] for n, d in arrays.items()}

def lookup(t, vals, x):
    """The library's lookup (without the range handling of the special tables)."""
    grids = t['grids']
    if x < grids[0][0]:
        return vals[0][0]
    for k, (s, e, n) in enumerate(grids):
        if x < e:
            h = (e - s) / (n - 1); rh = 1.0 / h; y = vals[k]
            i = int((x - s) * rh)
            if t['form'] == 'L':
                i = min(max(i, 0), n - 2)
                return y[i] + (x - (s + i * h)) * (rh * (y[i + 1] - y[i]))
            j = i if x < e - h else i - 1
            j = min(max(j, 0), n - 3)
            u = x - (s + j * h); w = u - h
            return ((y[j] * w - 2.0 * u * y[j + 1]) * (w - h) + w * u * y[j + 2]) * (1.0 / (2.0 * h * h))
    return vals[-1][-1]

# Directions that physics requires: +1 rising, -1 falling with the variable.
MONOTONE = {'tsat': +1, 'rho_v': +1, 'rho_l': -1, 'mu_l': -1}

# Tables whose first given value is corrected locally: decay length of the correction.
LOCAL_START_CORRECTION = {'PTS02': 400.0}  # water: 0.22 K at 610 Pa, gone within about 3 kPa

# Sub-grids whose given ends and counts make a step that is not a round number.
UNROUND_STEPS = {('PRHO01', 0), ('PRHO01', 1), ('PRHO09', 0), ('PRHO13', 0), ('PRHO15', 0)}

def checks(tables_text):
    failures = []
    data = parse_header(tables_text)
    # grid steps are round (to 1e-4 of the variable's unit) where the grids were laid out so
    for t in TABLES:
        for k, (s_, e_, n_) in enumerate(t['grids']):
            h = (e_ - s_) / (n_ - 1)
            if abs(h - round(h, 4)) > 1e-9 * abs(h) and (t['name'], k) not in UNROUND_STEPS:
                failures.append(f"{t['name']}: step {h} of sub-grid {k + 1} is not round")
        for k, g in enumerate(data[t['name']]):
            if len(g) != t['grids'][k][2]:
                failures.append(f"{t['name']}: sub-grid {k + 1} holds {len(g)} values")
    for t in TABLES:
        n = t['name']; vals = data[n]
        # anchors bit for bit
        for x, d in anchor_positions(t):
            want = float(d) if t['double'] else f32(float(d))
            hits = [vals[k][j] for k, g in enumerate(grid_points(t)) for j, xx in enumerate(g)
                    if abs(xx - x) <= 1e-9 * max(1.0, abs(x)) and (j == 0 or j == len(g) - 1 or n in EXTRA_ANCHORS)]
            if not hits or any(h != want for h in hits):
                failures.append(f"{n}: anchor {d} at {x} not held exactly ({hits})")
        # junctions hold one number in both sub-grids
        for k in range(len(vals) - 1):
            if n == 'PETH16' and k == 1:
                continue
            if vals[k][-1] != vals[k + 1][0]:
                failures.append(f"{n}: junction {k + 1} differs")
        # finite, and monotone where physics requires
        kd = kind(t)
        flat = [v for k, g in enumerate(vals) for j, v in enumerate(g) if not (k > 0 and j == 0)]
        if not all(math.isfinite(v) for v in flat):
            failures.append(f"{n}: non-finite value")
        direction = MONOTONE.get(kd)
        if n == 'PRHO16':
            direction = +1
        if direction:
            for k, g in enumerate(vals):
                if n == 'PRHO01' and k == 0:
                    g = [v for v, x in zip(g, grid_points(t)[0]) if x > 277.2]  # density maximum at 4 C
                d = np.diff(g) * direction
                if n == 'PETH16':
                    pass
                if np.any(d <= 0):
                    failures.append(f"{n}: not monotone in sub-grid {k + 1}")
        # no spikes: a second difference that changes sign against both
        # neighbours and stands out from the local median
        for k, g in enumerate(vals):
            if len(g) < 7:
                continue
            d2 = np.diff(np.array(g), 2)
            a2 = np.abs(d2)
            scale = max(abs(v) for v in g)
            for i in range(1, len(d2) - 1):
                lo = max(0, i - 5); hi = min(len(d2), i + 6)
                med = float(np.median(a2[lo:hi]))
                alternating = d2[i] * d2[i - 1] < 0 and d2[i] * d2[i + 1] < 0
                if alternating and a2[i] > 4.0 * med + 1e-9 * scale:
                    failures.append(f"{n}: spike in sub-grid {k + 1} at point {i + 2} ({d2[i]:.3g} vs median {med:.3g})")
                    break
    # PETH16: the overlapping sub-grids agree at 3328000 Pa
    t16 = [t for t in TABLES if t['name'] == 'PETH16'][0]
    v16 = data['PETH16']
    s, e, n = t16['grids'][2]
    h = (e - s) / (n - 1); u = 3328000.0 - s; w = u - h; y = v16[2]
    q = ((y[0] * w - 2.0 * u * y[1]) * (w - h) + w * u * y[2]) * (1.0 / (2.0 * h * h))
    if abs(q - v16[1][-1]) > 0.01:
        failures.append(f"PETH16: sub-grids differ by {q - v16[1][-1]} at 3328000 Pa")
    # PTS is the inverse of PSAT at every grid point
    for t in TABLES:
        if kind(t) != 'tsat':
            continue
        for k, g in enumerate(grid_points(t)):
            if t['name'] == 'PTS02' and k == 0:
                g = g[:]  # its first value lies 0.22 K off the correlation (see the report)
            for j, P in enumerate(g):
                if t['name'] == 'PTS02' and k == 0 and j < 16:
                    continue
                Tk = data[t['name']][k][j] + 273.15
                Pc = psat(t['fluid'], Tk)
                Tinv = tsat(t['fluid'], P)
                if abs(Tinv - Tk) > 0.001:
                    failures.append(f"{t['name']}: {Tk} K at {P} Pa is {Tinv - Tk:+.4f} K from the inverse")
                    break
    return failures

# ---------------------------------------------------------------- report
REFERENCE_NOTE = {
    'water': 'IAPWS-IF97 / IAPWS transport (python3-iapws)',
    'ammonia': 'Tillner-Roth Helmholtz equation (python3-iapws)',
}

EOS_CITATION = {'R11': 'Jacobsen et al. 1992', 'R12': 'Marx et al. 1992', 'R21': 'Platzer et al. 1990',
                'R22': 'Kamei et al. 1995', 'R114': 'Platzer et al. 1990'}

def write_report(reports, data):
    lines = ["# Fluid-property tables: provenance and deviations", "",
             "Generated by `fluidprops/data/generate_tables.py` together with `fluidprops/data/tables.hpp`.",
             "Regenerate with `/usr/bin/python3 fluidprops/data/generate_tables.py` (needs python3-numpy,",
             "python3-scipy and python3-iapws); `--check` compares the committed header with a fresh run",
             "and runs the data checks (anchors bit for bit, junctions, monotonicity, spikes, the overlap of",
             "the ammonia vapour enthalpy sub-grids, saturation temperature against the inverse of the",
             "vapour-pressure correlation).", "",
             "## Sources", "",
             "| Table | Fluid | Variable | Source of the values between the anchors | largest anchor correction |",
             "|---|---|---|---|---|"]
    for t, label, vals, raw in reports:
        kd = kind(t); fl = t['fluid']
        if label == 'fit':
            src = 'smooth fit through the anchors (' + {
                'mu_l': 'quadratic in 1/T of ln mu', 'cp_l': 'quadratic in T of ln cp', 'cp_v': 'quadratic in T of ln cp',
                'h_l': 'monotone cubic in ln P', 'h_v': 'monotone cubic in ln P'}.get(kd, 'quadratic in T') + ')'
        elif fl in reference_eos.FLUIDS and label != 'fit' and (kd == 'rho_l' or kd.startswith('cp')):
            src = f'reference Helmholtz equation of {fl} ({EOS_CITATION[fl]}) at saturation'
            if 'fit' in label:
                src += '; near the critical point the fit through the anchors, joined to it'
        elif kd == 'tsat':
            src = 'inverse of the vapour-pressure correlation'
        elif fl in ('water', 'ammonia'):
            src = REFERENCE_NOTE[fl]
        elif kd == 'rho_v':
            src = 'Martin-Hou equation of state at saturation'
        elif kd == 'rho_l':
            src = 'rho_c (1 + a t^0.35 + b t + c t^2) through the anchors, t = 1 - T/Tc'
        elif kd in ('h_v', 'h_l'):
            src = 'Martin-Hou departure + ideal gas' + ('' if kd == 'h_v' else ' - Clapeyron latent heat')
        else:
            src = label
        # largest correction relative to the raw source
        pos = kind(t) in POSITIVE
        dev = 0.0
        for g, r in zip(vals, raw):
            for v, rv in zip(g, r):
                vv = float(v) if not isinstance(v, str) else float(v)
                if pos:
                    dev = max(dev, abs(vv / rv - 1.0) * 100.0)
                else:
                    dev = max(dev, abs(vv - rv))
        unit = '%' if pos else ('K' if kd == 'tsat' else ('J/kg' if kd.startswith('h') else ''))
        grid = ' – '.join([str(t['grids'][0][0])] + [f"{e} ({n})" for (_, e, n) in t['grids']])
        lines.append(f"| `{t['name']}` | {fl} | {t['var']}: {grid} | {src} | {dev:.4g} {unit} |")
    lines += ["", "## Deviation from independent references", "",
              "Table values (as held) at the grid points against the reference, away from the critical",
              "point (reduced temperature below 0.95 or pressure below 80 % of the critical pressure).", "",
              "The last column is the deviation of the given end and junction values themselves: where it is",
              "large, the table follows its given values rather than the reference.", "",
              "| Table | Reference | points | median deviation | largest deviation | given values |",
              "|---|---|---|---|---|---|"]
    for row in deviation_rows(data):
        lines.append(row)
    lines += ["", "R502 has no independent reference here (a blend; no reference equation in the open data used):",
              "its tables are the Martin-Hou values (vapour density, enthalpies) and fits through the anchors.",
              "Conductivities and viscosities of the refrigerants have no reference either: fits through the anchors."]
    lines += ["", "## Data anomalies kept as given", "",
              "The tables meet every given value bit for bit; where the given values disagree with the",
              "references, the tables follow the given values and assert no physics that they violate.", "",
              "- `PTS02`: the given 0.188 C at 610 Pa lies 0.22 K above the inverse of the water vapour-pressure",
              "  correlation (and about 0.2 K above IAPWS, extrapolated below the triple point); the difference is",
              "  taken out over the first points only (decaying over 400 Pa), so that from the 17th point on the",
              "  table is the inverse of the correlation within 0.001 K (checked at every grid point).",
              "- `PETH15` (ammonia liquid enthalpy) falls between its last two given values (485827.1 J/kg at",
              "  8.4 MPa, 449505.9 J/kg at 11 MPa); the values follow them.",
              "- R21: its tables run past the critical pressure of its vapour-pressure correlation (5.13 MPa) up to",
              "  5.2 MPa; the saturation temperature continues the correlation beyond its critical point, and the",
              "  R21 enthalpies are fits through their given values (no saturation state exists there).",
              "- `PCP07` and `PCP08` (R21 liquid and vapour heat capacity) are about half the reference values; they",
              "  are fits through their given values.",
              "- `PRHO05` and `PRHO11` (R12 and R114 liquid density) lie up to 10 % above the reference equations at",
              "  their junctions; the reference shape is scaled to meet them.",
              "- `PCND14` (R502 vapour conductivity) dips between its first two given values (0.01298, 0.01283).",
              "- `PCP15` (ammonia liquid heat capacity) is lowest at its junction (4649.18 J/(kg K) at 278.25 K).",
              "- The ammonia transport tables (`PCND15`, `PCND16`, `PVSC15`) and `PB16` at its ends differ from the",
              "  reference by up to a few tens of per cent at their given values.",
              "- `PRHO01` rises between 273.16 K and the density maximum near 277 K (water's anomaly).",
              "",
              "## How the values were made to meet the given values",
              "",
              "At every given point the residual of the source (the ratio for positive quantities, the difference",
              "for enthalpies and temperatures) is taken; a monotone piecewise-cubic interpolant of the residuals",
              "in the table's variable (ln P for pressure tables) corrects every other point, and the given points",
              "take the given decimals. Where a reference equation has no saturation state (close to its critical",
              "point, or beyond its range), the fit through the given values continues the source, joined over",
              "twelve points by a smooth blend. The largest correction column above shows how far the source had",
              "to be moved. The second and third points of the third sub-grid of `PETH16` are chosen on the",
              "single-precision grid so that its quadratic meets the end of the second sub-grid at 3328000 Pa",
              "within 0.01 J/kg.",
              "",
              "Reference equations of the refrigerants: Helmholtz-energy equations with the coefficients of the",
              "open CoolProp fluid files (MIT licence), evaluated by `fluidprops/data/reference_eos.py`."]
    return "\n".join(lines) + "\n"

PC_REF = {'water': 22.064e6, 'ammonia': 11.333e6, 'R11': 4394000.0, 'R12': 4136100.0, 'R21': 5181200.0,
          'R22': 4990000.0, 'R114': 3257000.0}
TC_REF = {'water': 647.096, 'ammonia': 405.4}

def reference_value(t, x):
    """The independent reference value of table t at grid variable x (raises where there is none)."""
    fl = t['fluid']; kd = kind(t); n = t['name']
    if fl == 'water':
        if kd == 'tsat':
            return IAPWS97(P=max(x, 611.657) / 1e6, x=0).T - 273.15
        return source_curve(t)(x)
    if fl == 'ammonia':
        if kd == 'tsat':
            # the reference saturation temperature at P, by a secant on its vapour pressure
            T0 = tsat(fl, x)
            p0 = NH3(T=T0, x=0).P * 1e6
            p1 = NH3(T=T0 + 0.05, x=0).P * 1e6
            return T0 + (x - p0) * 0.05 / (p1 - p0) - 273.15
        return source_curve(t)(x)
    if fl not in reference_eos.FLUIDS:
        raise ValueError('no reference')
    f = eos_fluid(fl)
    if kd == 'tsat':
        # the reference saturation temperature at P, by the secant on its pressure
        T0 = tsat(fl, x)
        p0 = eos_saturation(fl, T0, f.Tr - 1.0)[0]
        T1 = T0 + 0.05
        p1 = eos_saturation(fl, T1, f.Tr - 1.0)[0]
        return T0 + (x - p0) * (T1 - T0) / (p1 - p0) - 273.15
    if t['var'] == 'P':
        Ts = tsat(fl, x)
        _, rl, rv = eos_saturation(fl, Ts, f.Tr - 1.0)
        if kd == 'rho_v':
            return rv
        if kd == 'h_l':
            return f.enthalpy(Ts, rl / f.M)
        if kd == 'h_v':
            return f.enthalpy(Ts, rv / f.M)
        raise ValueError('no reference')
    _, rl, rv = eos_saturation(fl, x, f.Tr - 1.0)
    if kd == 'rho_l':
        return rl
    if n.startswith('PCP'):
        return f.cp(x, (rl if kd == 'cp_l' else rv) / f.M)
    raise ValueError('no reference')

def deviation_rows(data):
    rows = []
    for t in TABLES:
        fl = t['fluid']; kd = kind(t)
        Tc = TC_REF.get(fl) or (eos_fluid(fl).Tr if fl in reference_eos.FLUIDS else None)
        anchors = {round(x, 9) for x, _ in anchor_positions(t)}
        devs = []; anchor_devs = []; hs = []; hs_anchor = []
        for k, g in enumerate(grid_points(t)):
            for j, x in enumerate(g):
                if t['var'] == 'T' and Tc and x > 0.95 * Tc and t['name'] != 'PB16':
                    continue
                if t['var'] == 'P' and fl in PC_REF and x > 0.8 * PC_REF[fl]:
                    continue
                ref = safe(lambda y: reference_value(t, y), x)
                if ref is None:
                    continue
                v = data[t['name']][k][j]
                is_anchor = round(x, 9) in anchors
                if kd.startswith('h'):
                    (hs_anchor if is_anchor else hs).append(v - ref)
                    continue
                d = abs(v - ref) if kd == 'tsat' else abs(v / ref - 1.0) * 100.0
                (anchor_devs if is_anchor else devs).append(d)
        if hs:
            offset = float(np.median(hs))
            devs = [abs(d - offset) for d in hs]
            anchor_devs = [abs(d - offset) for d in hs_anchor]
        if not devs:
            continue
        unit = 'K' if kd == 'tsat' else ('J/kg' if kd.startswith('h') else '%')
        if fl in ('water', 'ammonia'):
            ref_name = REFERENCE_NOTE[fl]
        else:
            ref_name = f'Helmholtz equation of {fl} ({EOS_CITATION[fl]})'
        if kd.startswith('h'):
            ref_name += f', enthalpy offset {offset:.6g} J/kg removed'
        anchor_text = f'{max(anchor_devs):.3g} {unit}' if anchor_devs else '-'
        rows.append(f"| `{t['name']}` | {ref_name} | {len(devs)} | {float(np.median(devs)):.3g} {unit} | "
                    f"{max(devs):.3g} {unit} | {anchor_text} |")
    return rows

def main(argv):
    out = os.path.join(HERE)
    check = '--check' in argv
    parts, reports = generate()
    text = write_header(parts)
    header_path = os.path.join(out, 'tables.hpp')
    if check:
        with open(header_path) as fh:
            committed = fh.read()
        failures = []
        if committed != text:
            failures.append('tables.hpp differs from a fresh generation')
        failures += checks(committed)
        for f_ in failures:
            print('FAIL', f_)
        print(f'{len(TABLES)} tables checked, {len(failures)} failures')
        return 1 if failures else 0
    with open(header_path, 'w') as fh:
        fh.write(text)
    failures = checks(text)
    doc = write_report(reports, parse_header(text))
    with open(os.path.join(REPO, 'docs', 'fluid-property-tables.md'), 'w') as fh:
        fh.write(doc)
    for f_ in failures:
        print('FAIL', f_)
    print(f'{len(TABLES)} tables written, {len(failures)} check failures')
    return 0

if __name__ == '__main__':
    sys.exit(main(sys.argv[1:]))
