#!/usr/bin/python3
"""NumPy peer of bench/bench_guides: the data classifier's arithmetic done vectorised over every
subject, node and classifier at once.

Inputs, made here exactly as bench_guides makes them: for subject s, node n and year t (0..YEARS-1)
the value 100 + ((s * 7 + n * 3) % 11) + 0.5 * ((s + n * 5 + t * 13) % 17) - 0.25 * t, NaN where
(s * 31 + n * 17 + t * 7) % 19 == 0. Classifiers 0 and 1 classify by individual history with the
width factors 0.5 and 1.0 (three partitions from mean and population standard deviation of the
valid values of the first YEARS-1 years); classifier 2 classifies against the normative limits
95 + n % 7 and 103 + n % 5. The observation is the last year's value. Crisp truths; the granule is
the first partition that holds the observation (-1 for none) and the crisp value granule / 2
(0 for none).

Usage: guides_peer.py SUBJECTS NODES YEARS [--repeat=N] [--out=FILE]
Prints "peer wall S,S,... cpu S,S,..." (each repetition after a first one that is not counted) and
writes granule and crisp value of every (subject, node, classifier) as float64 pairs to FILE,
subject-major.
"""
import sys
import time

import numpy as np

subjects = int(sys.argv[1])
nodes = int(sys.argv[2])
years = int(sys.argv[3])
repeat = next((int(a[9:]) for a in sys.argv[4:] if a.startswith('--repeat=')), 5)
out = next((a[6:] for a in sys.argv[4:] if a.startswith('--out=')), None)

s = np.arange(subjects, dtype=np.int64)[:, None, None]
n = np.arange(nodes, dtype=np.int64)[None, :, None]
t = np.arange(years, dtype=np.int64)[None, None, :]
values = 100.0 + ((s * 7 + n * 3) % 11) + 0.5 * ((s + n * 5 + t * 13) % 17) - 0.25 * t
values = np.where((s * 31 + n * 17 + t * 7) % 19 == 0, np.nan, values)
lower_norm = (95.0 + np.arange(nodes) % 7)[None, :]
upper_norm = (103.0 + np.arange(nodes) % 5)[None, :]


def classify(x, lower, upper):
    """Granule and crisp value of three partitions (-inf, lower], (lower, upper], (upper, inf)."""
    valid = ~np.isnan(x) & ~np.isnan(lower) & ~np.isnan(upper)
    granule = np.where(x <= lower, 0, np.where(x <= upper, 1, 2))
    granule = np.where(valid, granule, -1)
    crisp = np.where(granule >= 0, granule / 2.0, 0.0)
    return granule, crisp


def run():
    history = values[:, :, :-1]
    x = values[:, :, -1]
    count = np.sum(~np.isnan(history), axis=2)
    mean = np.nansum(history, axis=2) / np.where(count > 0, count, 1)
    deviation = np.sqrt(np.nansum((history - mean[:, :, None]) ** 2, axis=2) / np.where(count > 0, count, 1))
    mean = np.where(count > 0, mean, np.nan)
    deviation = np.where(count > 0, deviation, np.nan)
    results = []
    for k in (0.5, 1.0):
        results.append(classify(x, mean - k * deviation, mean + k * deviation))
    results.append(classify(x, np.broadcast_to(lower_norm, x.shape), np.broadcast_to(upper_norm, x.shape)))
    return results


# A first pass, not counted, warms the caches and the allocator, as the benchmark does on its side.
results = run()
walls, cpus = [], []
for _ in range(repeat):
    w0, c0 = time.perf_counter(), time.process_time()
    results = run()
    walls.append(time.perf_counter() - w0)
    cpus.append(time.process_time() - c0)

if out:
    granules = np.stack([r[0] for r in results], axis=2).astype(np.float64)
    crisps = np.stack([r[1] for r in results], axis=2)
    np.stack([granules, crisps], axis=3).tofile(out)
print('peer wall ' + ','.join('%.6f' % w for w in walls) + ' cpu ' + ','.join('%.6f' % c for c in cpus))
