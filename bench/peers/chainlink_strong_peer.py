#!/usr/bin/python3
"""The chain-linking benchmark's arithmetic written as a NumPy programmer would write it for speed.

Same inputs, same results and same output file as chainlink_peer.py (which stays as the older, plainer
program), but on whole arrays: the years' recursion as running products instead of a loop of scalar
steps, every division and product in place into arrays made once per pass, the previous year's prices
taken once, the origins' terms summed once and the disaggregated origin's share taken apart from the
others' sum. Imports and inputs are outside the timed window; a first pass warms the caches and the
allocator, and the figures are the medians of PASSES passes after it.
Usage: /usr/bin/python3 chainlink_strong_peer.py ORIGINS YEARS OUTFILE [PASSES]
"""
import sys, time, resource
import numpy as np

origins = int(sys.argv[1])
years = int(sys.argv[2])
out = sys.argv[3]
passes = int(sys.argv[4]) if len(sys.argv) > 4 else 5
base = years // 2
quarters = 4 * years
k = np.arange(origins)
t = np.arange(quarters)
y = np.arange(years)

# Inputs, with the operations in the order the C++ side does them.
season = np.array([-1.5, 0.5, 2.0, -1.0])
QQ = (40 + k % 23)[:, None] + (0.05 + 0.01 * (k % 7))[:, None] * t[None, :] + season[t % 4][None, :] * (1 + k % 3)[:, None]
QY = ((QQ[:, 0::4] + QQ[:, 1::4]) + QQ[:, 2::4]) + QQ[:, 3::4]
PY = 1 + 0.01 * (y - base)[None, :] * (1 + k % 4)[:, None] / 4.0
if origins > 7 and years > base + 3:
    QQ[5, 4 * (base + 3) + 1] = np.nan
    PY[7, 2] = np.nan
NY = QY * PY
NQ = QQ * np.repeat(PY, 4, axis=1)
sign = np.where(k % 10 == 9, -1.0, 1.0)
NTY = np.sum(sign[:, None] * NY, axis=0)
NTQ = np.sum(sign[:, None] * NQ, axis=0)
o = origins - 1
QQ3 = QQ.reshape(origins, years, 4)  # a view: quarters by year


def div(a, b, out=None):
    """a / b, NaN where b is 0 or NaN."""
    result = np.divide(a, b, out=out)
    np.copyto(result, np.nan, where=np.asarray(b) == 0)
    return result


def scalar_div(a, b):
    """a / b of two numbers, NaN where b is 0 or NaN."""
    return a / b if b != 0 else np.nan


def previous_year(values):
    """values of the year before, NaN for the first year (the last axis is years)."""
    shifted = np.empty_like(values)
    shifted[..., 0] = np.nan
    shifted[..., 1:] = values[..., :-1]
    return shifted


def chain(level, factors):
    """From the base year: backwards level(t) = level(t+1) / f(t), forwards level(t) = level(t-1) x f(t-1),
    as running products; a zero factor leaves the years beyond it missing, as a division by zero does."""
    if base > 0:
        back = np.cumprod(factors[base - 1::-1])[::-1]
        div(level[base], back, out=level[:base])
    if base + 1 < years:
        np.multiply(level[base], np.cumprod(factors[base:]), out=level[base + 1:])
    return level


def one_pass():
    with np.errstate(divide='ignore', invalid='ignore'):
        # Each origin's yearly link term s_k (Q_k(t+1) / Q_k(t) - 1) N_k(t), the others' sum apart from the
        # last origin's.
        terms = np.divide(QY[:, 1:], QY[:, :-1])
        np.copyto(terms, np.nan, where=QY[:, :-1] == 0)
        terms -= 1
        terms *= NY[:, :-1]
        terms *= sign[:, None]
        others_links = terms[:o].sum(axis=0)
        all_links = others_links + terms[o]
        div(others_links, NTY[:-1], out=others_links)
        div(all_links, NTY[:-1], out=all_links)

        # The previous year's prices, signed, once; the quarters weighted by them, the others' sum apart.
        weights = previous_year(PY)
        weights *= sign[:, None]
        rest = np.einsum('ky,kyq->yq', weights[:o], QQ3[:o]).reshape(quarters)
        weighted = rest + (weights[o][:, None] * QQ3[o]).reshape(quarters)

        # Aggregation.
        QTY = np.full(years, np.nan)
        QTY[base] = np.dot(sign, QY[:, base])
        all_links += 1
        chain(QTY, all_links)
        ITY = div(QTY, QTY[base])
        PTY = div(NTY, QTY)
        prev_NTY = np.repeat(previous_year(NTY), 4)
        prev_ITY = np.repeat(previous_year(ITY), 4)
        ITQ = div(weighted, prev_NTY)
        ITQ *= 4
        ITQ *= prev_ITY
        QTQ = ITQ * (scalar_div(NTY[base], ITY[base]) / 4)
        PTQ = div(NTQ, QTQ)

        # Disaggregation of the last origin.
        QOY = np.full(years, np.nan)
        QOY[base] = sign[o] * (QTY[base] - np.dot(sign[:o], QY[:o, base]))
        growth = div(QTY[1:], QTY[:-1])
        growth -= 1
        growth -= others_links
        growth *= NTY[:-1]
        growth *= sign[o]
        div(growth, NY[o, :-1], out=growth)
        growth += 1
        chain(QOY, growth)
        IOY = div(QOY, QOY[base])
        POY = div(NY[o], QOY)
        value = div(ITQ, prev_ITY)
        value *= prev_NTY
        value /= 4
        value -= rest
        value *= sign[o]
        IOQ = div(value, np.repeat(previous_year(NY[o]), 4))
        IOQ *= 4
        IOQ *= np.repeat(previous_year(IOY), 4)
        QOQ = IOQ * (scalar_div(NY[o, base], IOY[base]) / 4)
        POQ = div(NQ[o], QOQ)
        # Where the target has no volume, the origin keeps its volume; its price is not computed.
        QOQ = np.where(np.isnan(QTQ), QQ[o], QOQ)
    return QTY, ITY, PTY, QTQ, ITQ, PTQ, QOY, IOY, POY, QOQ, IOQ, POQ


results = one_pass()
walls, cpus = [], []
for _ in range(passes):
    wall0, cpu0 = time.perf_counter(), time.process_time()
    results = one_pass()
    walls.append((time.perf_counter() - wall0) * 1e3)
    cpus.append((time.process_time() - cpu0) * 1e3)
walls.sort()
cpus.sort()
peak = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss * 1024
np.concatenate(results).astype('<f8').tofile(out)
inputs = sum(a.nbytes for a in (QQ, QY, PY, NY, NQ, NTY, NTQ))
print(f"wall {walls[len(walls) // 2]:.3f} ms, cpu {cpus[len(cpus) // 2]:.3f} ms, peak RSS {peak} bytes, "
      f"input cells {inputs} bytes; medians of {passes} passes after a warm one")
