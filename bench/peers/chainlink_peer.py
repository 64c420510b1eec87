#!/usr/bin/python3
"""The chain-linking benchmark's arithmetic done with NumPy, as a peer to measure against.

For ORIGINS origin items and YEARS years of quarters (first year 1966, base year 1966 + YEARS // 2) it
builds the inputs bench/bench_chainlink builds, then, timed:
  * aggregates the target's volumes chain-linked at previous-year prices: the base year as the sum of
    the signed origin volumes, the other years chained backwards and forwards from it through the yearly
    links sum_k s_k (Q_k(t+1) / Q_k(t) - 1) N_k(t) / N_T(t), the yearly index on the base year, the
    quarters from the previous year's prices, nominal value and index;
  * disaggregates the last origin from the target and the other origins the same way back;
  * the implicit price indices N / Q of both.
Every step is vectorised over origins and periods; only the years' recursion is a Python loop. A
missing value is NaN and so is the result of a division by zero.
Usage: /usr/bin/python3 chainlink_peer.py ORIGINS YEARS OUTFILE
OUTFILE gets the twelve computed series (target and origin: yearly Q, I, P, then quarterly Q, I, P) as
float64, in that order. Prints wall and CPU milliseconds of the computation and the peak memory.
"""
import sys, time, resource
import numpy as np

origins = int(sys.argv[1])
years = int(sys.argv[2])
out = sys.argv[3]
base = years // 2
quarters = 4 * years
k = np.arange(origins)
t = np.arange(quarters)
y = np.arange(years)
year_of = t // 4

# Inputs, with the operations in the order the C++ side does them.
season = np.array([-1.5, 0.5, 2.0, -1.0])
QQ = (40 + k % 23)[:, None] + (0.05 + 0.01 * (k % 7))[:, None] * t[None, :] + season[t % 4][None, :] * (1 + k % 3)[:, None]
QY = ((QQ[:, 0::4] + QQ[:, 1::4]) + QQ[:, 2::4]) + QQ[:, 3::4]
PY = 1 + 0.01 * (y - base)[None, :] * (1 + k % 4)[:, None] / 4.0
if origins > 7 and years > base + 3:
    QQ[5, 4 * (base + 3) + 1] = np.nan
    PY[7, 2] = np.nan
NY = QY * PY
NQ = QQ * PY[:, year_of]
sign = np.where(k % 10 == 9, -1.0, 1.0)
NTY = np.sum(sign[:, None] * NY, axis=0)
NTQ = np.sum(sign[:, None] * NQ, axis=0)
o = origins - 1


def div(a, b):
    a, b = np.broadcast_arrays(np.asarray(a, float), np.asarray(b, float))
    result = np.full(a.shape, np.nan)
    np.divide(a, b, out=result, where=(b != 0) & ~np.isnan(b))
    return result


def previous(values):
    """values[p] for every quarter, p the year before the quarter's; NaN for the first year."""
    shifted = np.concatenate([np.full(values.shape[:-1] + (1,), np.nan), values[..., :-1]], axis=-1)
    return shifted[..., year_of]


def links(mask):
    """sum over the masked origins of s_k (Q_k(t+1) / Q_k(t) - 1) N_k(t) / N_T(t), for t = 0 .. years - 2."""
    growth = div(QY[mask, 1:], QY[mask, :-1]) - 1
    terms = div(sign[mask, None] * growth * NY[mask, :-1], NTY[None, :-1])
    return np.sum(terms, axis=0)


def chain(level, growth):
    """Backwards and forwards from the base year: level(t) = level(t+1) / (1 + g(t)), level(t) = level(t-1) x (1 + g(t-1))."""
    for year in range(base - 1, -1, -1):
        level[year] = div(level[year + 1], 1 + growth[year])
    for year in range(base + 1, years):
        level[year] = level[year - 1] * (1 + growth[year - 1])
    return level


peak_before = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
wall0, cpu0 = time.perf_counter(), time.process_time()

# Aggregation.
everyone = np.ones(origins, bool)
QTY = np.full(years, np.nan)
QTY[base] = np.sum(sign * QY[:, base])
QTY = chain(QTY, links(everyone))
ITY = div(QTY, QTY[base])
PTY = div(NTY, QTY)
weighted = np.sum(sign[:, None] * QQ * previous(PY), axis=0)
ITQ = div(weighted, previous(NTY)) * 4 * previous(ITY)
QTQ = ITQ * div(NTY[base], ITY[base]) / 4
PTQ = div(NTQ, QTQ)

# Disaggregation of the last origin.
others = k != o
QOY = np.full(years, np.nan)
QOY[base] = sign[o] * (QTY[base] - np.sum(sign[others] * QY[others, base]))
growth = div(sign[o] * (div(QTY[1:], QTY[:-1]) - 1 - links(others)) * NTY[:-1], NY[o, :-1])
QOY = chain(QOY, growth)
IOY = div(QOY, QOY[base])
POY = div(NY[o], QOY)
rest = np.sum(sign[others, None] * QQ[others] * previous(PY[others]), axis=0)
value = div(div(ITQ, previous(ITY)) * previous(NTY), 4) - rest
IOQ = div(sign[o] * value, previous(NY[o])) * 4 * previous(IOY)
QOQ = IOQ * div(NY[o, base], IOY[base]) / 4
POQ = div(NQ[o], QOQ)
# Where the target has no volume, the origin keeps its volume; its price is not computed.
QOQ = np.where(np.isnan(QTQ), QQ[o], QOQ)

wall = (time.perf_counter() - wall0) * 1e3
cpu = (time.process_time() - cpu0) * 1e3
peak = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss * 1024
np.concatenate([QTY, ITY, PTY, QTQ, ITQ, PTQ, QOY, IOY, POY, QOQ, IOQ, POQ]).astype('<f8').tofile(out)
inputs = sum(a.nbytes for a in (QQ, QY, PY, NY, NQ, NTY, NTQ))
print(f"wall {wall:.3f} ms, cpu {cpu:.3f} ms, peak RSS {peak} bytes, input cells {inputs} bytes")
