#!/usr/bin/python3
"""Peer of bench/bench_projectfile: reads a project file (*.plx) into numbers and writes it back.

Open: every line is read as Windows-1252 text; a line beginning with "<" is a settings line and is
kept as it is; every other line is split into its quoted header and its entries, and each entry is
parsed into a float ("," as decimal separator; an empty entry is missing, NaN). The values of each
line go into a NumPy array, held by header, as a program holds its series.
Save: every settings line, then every series line rebuilt from its header and its values (general
form with 10 significant digits, "," as decimal separator, a missing value empty), each entry
followed by ";", lines ended by CR LF, written as Windows-1252.

Usage: projectfile_peer.py IN OUT [--repeat=N]
Prints "peer open S,S,... save S,S,... cpu S,S,..." in seconds: each repetition after a first one
that is not counted; cpu is the process time of open and save together. OUT holds what the last
save wrote, for the caller to compare with its own file.
"""
import math
import sys
import time

import numpy as np

source = sys.argv[1]
target = sys.argv[2]
repeat = next((int(a[9:]) for a in sys.argv[3:] if a.startswith('--repeat=')), 3)


def read(path):
    with open(path, 'rb') as f:
        text = f.read().decode('cp1252')
    settings = []
    series = {}
    order = []
    for line in text.split('\r\n'):
        if not line:
            continue
        if line.startswith('<'):
            settings.append(line)
            continue
        # The header is quoted (it holds ";"); the values follow, each closed by ";".
        end = line.index('"', 1)
        header = line[1:end]
        entries = line[end + 2:].split(';')[:-1]
        values = np.array([float(e.replace(',', '.')) if e else math.nan for e in entries],
                          dtype=np.float64)
        if header not in series:
            order.append(header)
        series[header] = values
    return settings, order, series


def entry(value):
    if math.isnan(value):
        return ''
    text = '{:.10G}'.format(value)
    if 'E' in text:
        mantissa, exponent = text.split('E')
        text = mantissa + 'E' + str(int(exponent))
    return text.replace('.', ',')


def write(path, settings, order, series):
    parts = [line + '\r\n' for line in settings]
    for header in order:
        values = series[header]
        parts.append('"' + header + '";' + ''.join(entry(v) + ';' for v in values.tolist()) + '\r\n')
    with open(path, 'wb') as f:
        f.write(''.join(parts).encode('cp1252'))


opens, saves, cpus = [], [], []
for run in range(repeat + 1):
    cpu = time.process_time()
    start = time.perf_counter()
    settings, order, series = read(source)
    opened = time.perf_counter()
    write(target, settings, order, series)
    saved = time.perf_counter()
    if run > 0:
        opens.append(opened - start)
        saves.append(saved - opened)
        cpus.append(time.process_time() - cpu)
print('peer open %s save %s cpu %s' % (','.join('%.6f' % s for s in opens),
                                      ','.join('%.6f' % s for s in saves),
                                      ','.join('%.6f' % s for s in cpus)))
