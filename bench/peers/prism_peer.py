#!/usr/bin/python3
"""NumPy peer of bench/bench_devices (part prism): the prism device's package calculation done
vectorised over all components at once.

Inputs, made here exactly as bench_devices writes them into its data items (item 0 the master,
1..COMPONENTS the components, every fifth component negative), for the CSA types 0..3 and the
frequencies year, half-year and quarter over YEARS years: nominal levels N, volume indices I and
volume rates R, NaN where a cell is missing. Yearly series of the seasonally and the fully adjusted
bundles are those of the unadjusted and the calendar-adjusted ones.

For each CSA type and frequency: shares s x N_K / N_M and the residual share 1 - their sum (NaN
where N_M is missing or 0); growth
contributions R_K x w x s from the second year on, with w = NY_K(y-1) / NY_M(y-1), below years times
I_K(t) / IY_K(y-1) x IY_M(y-1) / I_M(t), and the residual R_M minus their sum.

Usage: prism_peer.py COMPONENTS YEARS [--repeat=N] [--out=FILE]
Prints "peer wall S,S,... cpu S,S,..." (the times of each repetition of the calculation, seconds,
after a first one that is not counted)
and writes the results as float64 to FILE in the order CSA type, frequency, shares then
contributions, residual then components, period.
"""
import sys
import time

import numpy as np

components = int(sys.argv[1])
years = int(sys.argv[2])
repeat = next((int(a[9:]) for a in sys.argv[3:] if a.startswith('--repeat=')), 5)
out = next((a[6:] for a in sys.argv[3:] if a.startswith('--out=')), None)

FACTORS = (1, 2, 4)
items = components + 1
k = np.arange(items, dtype=np.int64)[:, None]
sign = np.where(np.arange(1, items) % 5 == 0, -1.0, 1.0)[:, None]


def inputs(c, f):
    """N, I and R of every item at CSA type c and frequency f (as bench_devices fills them)."""
    t = np.arange(years * FACTORS[f], dtype=np.int64)[None, :]
    tf = t.astype(np.float64)
    n = (100.0 + (k % 13) + 0.25 * c) * (1.0 + 0.002 * tf * ((k % 5) + 1)) / FACTORS[f]
    i = 100.0 * (1.0 + 0.003 * tf * ((k % 3) + 1)) + c
    r = 0.01 * (((k + t + c) % 9) - 4) / (f + 1)
    n = np.where((k * 7 + t * 3 + c + f) % 53 == 0, np.nan, n)
    i = np.where((k + t * 11 + f) % 61 == 0, np.nan, i)
    r = np.where((k * 5 + t + c * 3 + f) % 47 == 0, np.nan, r)
    # The master's level is 0 in the eleventh year of the unadjusted data and in the eighteenth
    # period of the calendar-adjusted data.
    if c == 0 and f == 0 and n.shape[1] > 10:
        n[0, 10] = 0.0
    if c == 2 and f == 2 and n.shape[1] > 17:
        n[0, 17] = 0.0
    return n, i, r


def yearly_type(c):
    return {0: 0, 1: 0, 2: 2, 3: 2}[c]


data = {(c, f): inputs(c, f) for c in (0, 2) for f in (0, 1, 2)}
for c in (1, 3):
    for f in (1, 2):
        data[(c, f)] = inputs(c, f)
    data[(c, 0)] = data[(yearly_type(c), 0)]


def calculate():
    results = []
    for c in range(4):
        ny, iy, _ = data[(yearly_type(c), 0)]
        for f in range(3):
            n, i, r = data[(c, f)]
            periods = n.shape[1]
            nm, nk = n[0], n[1:]
            ok = ~np.isnan(nm) & (nm != 0) & ~np.isnan(nk)
            shares = np.where(ok, sign * nk / np.where(ok, nm, 1.0), np.nan)
            # Without a master level to divide by there is no whole: the residual share is NaN.
            rest = np.where(~np.isnan(nm) & (nm != 0), 1.0 - np.nansum(shares, axis=0), np.nan)

            first = FACTORS[f]
            py = np.arange(first, periods) // FACTORS[f] - 1
            nym, nyk = ny[0, py], ny[1:, py]
            ok = ~np.isnan(nym) & (nym != 0) & ~np.isnan(nyk)
            weight = nyk / np.where(ok, nym, 1.0)
            if f > 0:
                im, ik = i[0, first:], i[1:, first:]
                iym, iyk = iy[0, py], iy[1:, py]
                ok &= ~np.isnan(ik) & ~np.isnan(iyk) & (iyk != 0) & ~np.isnan(im) & (im != 0) & ~np.isnan(iym)
                weight = weight * ik / np.where(ok, iyk, 1.0) * iym / np.where(ok, im, 1.0)
            rk = r[1:, first:]
            ok &= ~np.isnan(rk)
            growth = np.full((components, periods), np.nan)
            growth[:, first:] = np.where(ok, rk * weight * sign, np.nan)
            residual = r[0].copy()
            residual[first:] -= np.nansum(growth[:, first:], axis=0)
            results.append((np.vstack([rest[None, :], shares]), np.vstack([residual[None, :], growth])))
    return results


# A first pass, not counted, warms the caches and the allocator, as the benchmark does on its side.
results = calculate()
walls, cpus = [], []
for _ in range(max(repeat, 1)):
    wall, cpu = time.perf_counter(), time.process_time()
    results = calculate()
    walls.append(time.perf_counter() - wall)
    cpus.append(time.process_time() - cpu)
if out:
    np.concatenate([part.ravel() for pair in results for part in pair]).astype('<f8').tofile(out)
print('peer wall %s cpu %s' % (','.join('%.9f' % w for w in walls), ','.join('%.9f' % c for c in cpus)))
