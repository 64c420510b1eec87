#!/usr/bin/python3
"""The model benchmark's file work done with pandas, as a peer to measure against.

write SERIES QUARTERS OUTFILE REPEAT
    Builds the values bench/bench_models builds (series k, quarter t:
    50 + k % 23 + 0.25 t + (k % 11) / 3 * (t % 4), missing where (7 k + t) % 53 == 0), codes S0000,
    S0001, ..., and writes them REPEAT times with DataFrame.to_csv in the model data file's layout
    (one series a line: code, then the values; missing values empty; CR LF), timed alone.
    Prints the median wall milliseconds of one write.

read INFILE OUTFILE REPEAT
    Reads the output file of the model program (the same layout: code, then one value per
    quarter) REPEAT times with pandas.read_csv into a frame indexed by code, timed alone; writes
    the frame's values, series by series, as raw float64 to OUTFILE for the cell check.
    Prints the median wall milliseconds of one read.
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


def write(series, quarters, out, repeat):
    frame = pd.DataFrame(values(series, quarters), index=['S%04d' % k for k in range(series)])
    times = []
    for _ in range(repeat):
        start = time.perf_counter()
        frame.to_csv(out, header=False, lineterminator='\r\n')
        times.append((time.perf_counter() - start) * 1e3)
    times.sort()
    print('ms %.3f' % times[len(times) // 2])


def read(infile, out, repeat):
    times = []
    frame = None
    for _ in range(repeat):
        start = time.perf_counter()
        frame = pd.read_csv(infile, header=None, index_col=0)
        times.append((time.perf_counter() - start) * 1e3)
    frame.to_numpy(dtype=np.float64).tofile(out)
    times.sort()
    print('ms %.3f' % times[len(times) // 2])


if __name__ == '__main__':
    if sys.argv[1] == 'write':
        write(int(sys.argv[2]), int(sys.argv[3]), sys.argv[4], int(sys.argv[5]))
    elif sys.argv[1] == 'read':
        read(sys.argv[2], sys.argv[3], int(sys.argv[4]))
    else:
        sys.exit('unknown part ' + sys.argv[1])
