#!/usr/bin/python3
"""The model benchmark's file work done with pandas, as a peer to measure against.

write SERIES QUARTERS OUTFILE REPEAT
    Builds the values bench/bench_models builds (series k, quarter t:
    50 + k % 23 + 0.25 t + (k % 11) / 3 * (t % 4), missing where (7 k + t) % 53 == 0), codes S0000,
    S0001, ..., and writes them REPEAT times with DataFrame.to_csv in the model data file's layout
    (one series a line: code, then the values; missing values empty; CR LF), timed alone.

read INFILE OUTFILE REPEAT
    Reads the output file of the model program (the same layout: code, then one value per
    quarter) REPEAT times with pandas.read_csv into a frame indexed by code, timed alone; writes
    the frame's values, series by series, as raw float64 to OUTFILE for the cell check.

Imports and inputs are outside the timed window; a first pass, not counted, warms the caches and the
allocator. Prints the median wall and CPU milliseconds of the REPEAT passes after it.
"""
import sys, time
import numpy as np
import pandas as pd


def values(series, quarters):
    k = np.arange(series)
    t = np.arange(quarters)
    v = 50.0 + (k % 23)[:, None] + 0.25 * t[None, :] + ((k % 11) / 3.0)[:, None] * (t % 4)[None, :]
    v[(7 * k[:, None] + t[None, :]) % 53 == 0] = np.nan
    return v


def timed(work, repeat):
    """The result of the last pass; prints the medians of the passes after the warm one."""
    result = work()
    walls, cpus = [], []
    for _ in range(repeat):
        wall, cpu = time.perf_counter(), time.process_time()
        result = work()
        walls.append((time.perf_counter() - wall) * 1e3)
        cpus.append((time.process_time() - cpu) * 1e3)
    walls.sort()
    cpus.sort()
    print('ms %.3f cpu %.3f' % (walls[len(walls) // 2], cpus[len(cpus) // 2]))
    return result


def write(series, quarters, out, repeat):
    frame = pd.DataFrame(values(series, quarters), index=['S%04d' % k for k in range(series)])
    timed(lambda: frame.to_csv(out, header=False, lineterminator='\r\n'), repeat)


def read(infile, out, repeat):
    frame = timed(lambda: pd.read_csv(infile, header=None, index_col=0), repeat)
    frame.to_numpy(dtype=np.float64).tofile(out)


if __name__ == '__main__':
    if sys.argv[1] == 'write':
        write(int(sys.argv[2]), int(sys.argv[3]), sys.argv[4], int(sys.argv[5]))
    elif sys.argv[1] == 'read':
        read(sys.argv[2], sys.argv[3], int(sys.argv[4]))
    else:
        sys.exit('unknown part ' + sys.argv[1])
