"""Reference equations of state of the refrigerants R11, R12, R21, R22 and R114.

Helmholtz-energy equations from the literature, with the coefficients as
published in the open fluid files of the CoolProp library (MIT licence):
R11 Jacobsen et al. (1992), R12 Marx et al. (1992), R21 and R114 Platzer et
al. (1990), R22 Kamei et al. (1995). Only what the table generator needs is
evaluated here: pressure, enthalpy (up to a constant), isobaric heat capacity
and the saturation state at a temperature. Used only to regenerate and to
check the property tables; never by the library itself.
"""
import math

from scipy.integrate import quad
from scipy.optimize import fsolve

# Each fluid: reducing T (K) and molar density (mol/m3), gas constant, molar
# mass (kg/mol); ideal part as cp0/R = 1 + logtau + cp0_const + sum c T^t +
# sum n (th/T)^2 e^(th/T) / (e^(th/T) - 1)^2 with th = t_pe * Tr; residual
# terms (n, d, t, l, g): n delta^d tau^t exp(-g delta^l), no exponential for l = 0.
def _power(n, d, t, l):
    return [(ni, di, ti, li, 1.0) for ni, di, ti, li in zip(n, d, t, l)]

def _exponential(n, d, t, l, g):
    return [(ni, di, ti, li, gi) for ni, di, ti, li, gi in zip(n, d, t, l, g)]

FLUIDS = {
    'R11': dict(
        Tr=471.11, rhor=4032.962, R=8.31451, M=0.137368,
        logtau=-1.0, cp0_const=4.00564923248634, poly=[(0.0002228874581905608, 1.0)],
        pe=[(1, 3.313613168898983), (2, 2.586756086688884), (1, 1.634512228566577),
            (2, 1.215500498821931), (1, 1.06738046316147), (2, 0.7360191462715714)],
        terms=_power(
            [1.25993633881, -2.60818574641, 0.00982122542463, -1.06085385839, 1.2282036351, 0.118000776439,
             -0.000698956926463, -0.0355428373358, 0.00197169579643, -0.00848363012252, 0.00417997567653,
             -0.000242772533848, 0.00313371368974, 3.96182646586e-06, 0.339736319502, -0.203010634531,
             -0.1060178599, 0.45156488259, -0.339265767612, 0.114338523359, 0.0319537833995, 0.036790825978,
             -9.61768948364e-06, 0.00246717966418, -0.00167030256045, 0.00240710110806, 0.00156214678738,
             -0.00323352596704],
            [1, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 5, 6, 8, 1, 1, 2, 2, 2, 3, 4, 6, 10, 3, 5, 8, 9, 9],
            [0.5, 1.5, 5, 1, 1.5, 0, 5, 2, 3, 1, 2, 4, 1, 4, 5, 6, 3.5, 5.5, 7.5, 3, 2.5, 5, 1.5, 11, 9, 13, 5, 9],
            [0] * 14 + [2] * 9 + [4, 6, 6, 6, 6])),
    'R12': dict(
        Tr=385.12, rhor=4672.781255944357, R=8.314471, M=0.120913,
        logtau=3.00361975, cp0_const=0.0, poly=[],
        pe=[(3.16062357, 3.72204562), (0.371258136, 6.30985083), (3.56226039, 1.78037889),
            (2.12152336, 1.07087607)],
        terms=_power(
            [2.075343402, -2.962525996, 0.01001589616, 0.01781347612, 0.02556929157, 0.002352142637,
             -8.495553314e-05, -0.01535945599, -0.2108816776, -0.01654228806, -0.0118131613, -4.16029583e-05,
             2.784861664e-05, 1.618686433e-06, -0.1064614686, 0.0009369665207, 0.02590095447, -0.04347025025,
             0.1012308449, -0.1100003438, -0.003361012009, 0.0003789190008],
            [1, 1, 1, 2, 4, 6, 8, 1, 1, 5, 7, 12, 12, 14, 1, 9, 1, 1, 3, 3, 5, 9],
            [0.5, 1, 2, 2.5, -0.5, 0, 0, -0.5, 1.5, 2.5, -0.5, 0, 0.5, -0.5, 4, 4, 2, 4, 12, 14, 0, 14],
            [0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 2, 2, 3, 3, 3, 3, 3, 4])),
    'R21': dict(
        Tr=451.48, rhor=5110.7656, R=8.31451, M=0.1029227,
        logtau=-1.0, cp0_const=0.0,
        poly=[(2.941888561986215, 0.0), (0.01573866857206258, 1.0), (4.012367529660798e-06, 2.0),
              (-3.085298103142579e-08, 3.0), (2.125677686617732e-11, 4.0)],
        pe=[],
        terms=_power(
            [0.50467662375195, -0.732431416212257, -0.868403860880684, 0.146234705622829, -0.280576335158724,
             0.864743657302055, -2.70767234069002, 3.30476391081085, -0.210878239585469, 0.449531450327333,
             0.120779813434928, -0.277297954448155, 0.030544129220629, -44.3864848810647, 9.26505601085111,
             -0.551709104525115],
            [1, 1, 1, 1, 1, 2, 2, 2, 3, 3, 4, 4, 5, 0, 0, 0],
            [0, 1, 2, 3, 4, 0, 1, 2, 0, 1, 0, 1, 1, 3, 4, 5],
            [0] * 16) + _exponential(
            [1.21128809697908, 0.167119476809363, -0.0504876793555323, 44.3864848810647, -9.26505601085111,
             0.551709104525115],
            [2, 2, 2, 0, 0, 0], [3, 4, 5, 3, 4, 5], [2] * 6, [0.07470252] * 6)),
    'R22': dict(
        Tr=369.295, rhor=6058.22, R=8.31451, M=0.086468,
        logtau=-1.0, cp0_const=4.00526140446, poly=[(0.000120662553, 1.0)],
        pe=[(1, 11.78545471777306), (1, 5.240144329059424), (1, 5.111575732138263), (1, 4.589509308276581),
            (1, 4.34795618678834), (1, 3.147982615524174), (1, 2.322026780757931), (1, 1.640223615266927),
            (1, 1.437630674663887)],
        terms=_power(
            [0.0695645445236, 25.2275419999, -202.351148311, 350.063090302, -223.134648863, 48.8345904592,
             0.0108874958556, 0.590315073614, -0.689043767432, 0.284224445844, 0.125436457897, -0.0113338666416,
             -0.063138895917, 0.00974021015232, -0.000408406844722, 0.00074194877357, 0.000315912525922,
             8.76009723338e-06, -0.000110343340301, -7.05323356879e-05, 0.23585073151, -0.192640494729,
             0.00375218008557, -4.48926036678e-05, 0.0198120520635, -0.0356958425255, 0.0319594161562,
             2.60284291078e-06, -0.00897629021967, 0.0345482791645, -0.00411831711251, 0.00567428536529,
             -0.00563368989908, 0.00191384919423, -0.00178930036389],
            [1, 1, 1, 1, 1, 1, 1, 2, 2, 2, 3, 3, 4, 5, 6, 7, 7, 7, 8, 8, 2, 2, 2, 2, 3, 4, 4, 4, 4, 6, 6, 6, 8, 8, 8],
            [-1, 1.75, 2.25, 2.5, 2.75, 3, 5.5, 1.5, 1.75, 3.5, 1, 4.5, 1.5, 0.5, 4.5, 1, 4, 5, -0.5, 3.5, 5, 7,
             12, 15, 3.5, 3.5, 8, 15, 25, 3, 9, 19, 2, 7, 13],
            [0] * 20 + [2, 2, 2, 2, 3, 2, 2, 2, 4, 2, 2, 4, 2, 2, 4])),
    'R114': dict(
        Tr=418.83, rhor=3393.2, R=8.31451, M=0.170921,
        logtau=-1.0, cp0_const=0.0,
        poly=[(2.007414931364566, 0.0), (0.06662223065231744, 1.0), (-0.0001211907268430731, 2.0),
              (1.385112968303604e-07, 3.0), (-7.290244178478347e-11, 4.0)],
        pe=[],
        terms=_power(
            [1.07938940032879, -1.99243731009857, -0.155135220175231, -0.121465858429101, -0.0165038674558161,
             -0.186916017480622, 0.308074956770949, 0.115861545567346, 0.027635877981389, 0.108043424159349,
             0.0460684822539207, -0.174822007470687, 0.0317531741331376, -0.340776521025164, 0.323001398918284,
             -0.0424950543505197],
            [1, 1, 1, 1, 1, 2, 2, 2, 3, 3, 4, 4, 5, 0, 0, 0],
            [0, 1, 2, 3, 4, 0, 1, 2, 0, 1, 0, 1, 1, 3, 4, 5],
            [0] * 16) + _exponential(
            [-1.66940287525002, 4.08693538568874, -2.4173923391137, 0.340776521025164, -0.323001398918284,
             0.0424950543505197],
            [2, 2, 2, 0, 0, 0], [3, 4, 5, 3, 4, 5], [2] * 6, [1.21104] * 6)),
}


class Fluid:
    def __init__(self, name):
        self.name = name
        c = FLUIDS[name]
        self.__dict__.update(c)
        self._h0_cache = {}

    # ---- residual Helmholtz energy and its derivatives (analytic) ----
    def alphar(self, delta, tau):
        """(a, a_d, a_t, a_dd, a_tt, a_dt) of the residual part."""
        a = ad = at = add = att = adt = 0.0
        for n, d, t, l, g in self.terms:
            tt = tau ** t
            if l == 0:
                dd = delta ** d
                a += n * dd * tt
                if d:
                    ad += n * d * delta ** (d - 1) * tt
                    adt += n * d * delta ** (d - 1) * t * tau ** (t - 1)
                    if d > 1:
                        add += n * d * (d - 1) * delta ** (d - 2) * tt
                at += n * dd * t * tau ** (t - 1)
                att += n * dd * t * (t - 1) * tau ** (t - 2)
                continue
            e = math.exp(-g * delta ** l)
            # f(delta) = delta^d e; f' = e (d delta^(d-1) - g l delta^(d+l-1))
            f = delta ** d * e
            fd = e * ((d * delta ** (d - 1) if d else 0.0) - g * l * delta ** (d + l - 1))
            # f'' by product rule
            p1 = (d * (d - 1) * delta ** (d - 2) if d > 1 else 0.0) - g * l * (d + l - 1) * delta ** (d + l - 2)
            q = (d * delta ** (d - 1) if d else 0.0) - g * l * delta ** (d + l - 1)
            fdd = e * (p1 - g * l * delta ** (l - 1) * q)
            a += n * f * tt
            ad += n * fd * tt
            add += n * fdd * tt
            at += n * f * t * tau ** (t - 1)
            att += n * f * t * (t - 1) * tau ** (t - 2)
            adt += n * fd * t * tau ** (t - 1)
        return a, ad, at, add, att, adt

    # ---- ideal gas ----
    def cp0(self, T):
        s = 1.0 + self.logtau + self.cp0_const
        for c, t in self.poly:
            s += c * T ** t
        for n, t in self.pe:
            x = t * self.Tr / T
            s += n * x * x * math.exp(x) / (math.exp(x) - 1.0) ** 2
        return s * self.R  # J/(mol K)

    def h0(self, T):
        return quad(self.cp0, 250.0, T, epsabs=1e-9, epsrel=1e-12)[0]

    # ---- properties at (T, molar density) ----
    def pressure(self, T, rho):
        d = rho / self.rhor
        _, ad, _, _, _, _ = self.alphar(d, self.Tr / T)
        return rho * self.R * T * (1.0 + d * ad)

    def enthalpy(self, T, rho):
        """J/kg, zero of the ideal gas at 250 K."""
        d = rho / self.rhor; tau = self.Tr / T
        _, ad, at, _, _, _ = self.alphar(d, tau)
        return (self.h0(T) + self.R * T * (tau * at + d * ad)) / self.M

    def cp(self, T, rho):
        """J/(kg K)."""
        d = rho / self.rhor; tau = self.Tr / T
        _, ad, at, add, att, adt = self.alphar(d, tau)
        cv = self.cp0(T) - self.R - self.R * tau * tau * att
        num = (1.0 + d * ad - d * tau * adt) ** 2
        den = 1.0 + 2.0 * d * ad + d * d * add
        return (cv + self.R * num / den) / self.M

    def saturation(self, T, rho_l_guess, rho_v_guess):
        """(p, rho_l, rho_v) in Pa and kg/m3 at T, from guesses in kg/m3."""
        def g_over_rt(rho):
            d = rho / self.rhor
            a, ad, _, _, _, _ = self.alphar(d, self.Tr / T)
            return math.log(d) + a + d * ad

        def eqs(x):
            rl, rv = math.exp(x[0]), math.exp(x[1])
            pl, pv = self.pressure(T, rl), self.pressure(T, rv)
            return [(pl - pv) / (self.R * T * self.rhor), g_over_rt(rl) - g_over_rt(rv)]

        x0 = [math.log(rho_l_guess / self.M), math.log(rho_v_guess / self.M)]
        x, info, ier, _ = fsolve(eqs, x0, full_output=True, xtol=1e-13)
        rl, rv = math.exp(x[0]), math.exp(x[1])
        if ier != 1 or abs(rl / rv - 1.0) < 1e-3:
            raise RuntimeError(f'{self.name}: no saturation state at {T} K')
        return self.pressure(T, rl), rl * self.M, rv * self.M
