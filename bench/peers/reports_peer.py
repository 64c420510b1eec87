#!/usr/bin/python3
"""Peer of bench_reports: the same tabular report written by a plain Python program.

From the monthly resource file the benchmark writes (one series per line: its code, then one value
per month from the first year on), it builds the report's cells with pandas: per item a line of its
name and ID, then the quarterly (or yearly) sums of its months; then it writes them as the two
sheets "Quarter-Data" and "Year-Data" of an XLSX file with xlsxwriter in its constant_memory mode,
a row at a time with write_row (its fastest way), and the quarterly table as a CSV file (";"
between entries, "," before decimals, CR LF) in one write of the joined lines, as a Python
programmer writes a plain table fast. The older CSV write through pandas' DataFrame.to_csv
is timed beside it (csv_old). Imports and building the cells are not timed; each write is: a first
pass of every write warms the caches and the allocator, and the medians of the --repeat passes
after it are printed, wall and CPU.

  reports_peer.py --resource=FILE --first-year=Y --out=FOLDER [--repeat=3]
  reports_peer.py --resource=FILE --first-year=Y --check-xlsx=OURS.xlsx --check-csv=OURS.csv [--out=FOLDER]

--check compares every cell of our files with the peer's (numbers to 1e-9 relative), and with
--out the peer's own CSV files too, and prints the differences; exit code 1 on any, 77 when a
module is missing.
"""
import argparse
import csv
import io
import statistics
import sys
import time

try:
    import numpy as np
    import pandas as pd
    import xlsxwriter
    import openpyxl
except ImportError as error:
    print("peer skipped: %s" % error)
    sys.exit(77)


def build(resource, first_year):
    frame = pd.read_csv(resource, header=None, index_col=0)
    frame = frame.dropna(axis=1, how="all")
    months = frame.to_numpy(dtype=float)
    items, count = months.shape
    years = count // 12
    quarters = months[:, : years * 12].reshape(items, years * 4, 3).sum(axis=2)
    yearly = months[:, : years * 12].reshape(items, years, 12).sum(axis=2)
    names = ["Item %d" % (i + 1) for i in range(items)]
    ids = [str(i + 1) for i in range(items)]
    quarter_codes = ["%d-Q%d" % (first_year + k // 4, k % 4 + 1) for k in range(years * 4)]
    year_codes = [first_year + k for k in range(years)]
    return {
        "Quarter-Data": (["Name", "Item-ID"] + quarter_codes, names, ids, quarters),
        "Year-Data": (["Name", "Item-ID"] + year_codes, names, ids, yearly),
    }


def write_xlsx(sheets, path):
    # Rows go out as they are written, in order, and texts stay in their cells (no shared table).
    book = xlsxwriter.Workbook(path, {"constant_memory": True})
    for name in ("Quarter-Data", "Year-Data"):
        header, names, ids, values = sheets[name]
        sheet = book.add_worksheet(name)
        sheet.write_row(0, 0, header)
        for r, row in enumerate(values.tolist()):
            sheet.write_row(r + 1, 0, [names[r], ids[r]] + row)
    book.close()


def csv_frame(sheets):
    header, names, ids, values = sheets["Quarter-Data"]
    frame = pd.DataFrame(values, columns=header[2:])
    frame.insert(0, "Item-ID", ids)
    frame.insert(0, "Name", names)
    return frame


def write_csv_old(frame, path):
    frame.to_csv(path, sep=";", decimal=",", index=False, na_rep="NA")


def write_csv(sheets, path):
    header, names, ids, values = sheets["Quarter-Data"]
    lines = [";".join(header)]
    for name, code, row in zip(names, ids, values.tolist()):
        lines.append(name + ";" + code + ";" + ";".join(map(repr, row)))
    # The names and codes hold no "." and no "nan": the numbers take the decimal comma and NA at once.
    text = "\r\n".join(lines).replace(".", ",").replace("nan", "NA") + "\r\n"
    with open(path, "w", encoding="cp1252", newline="") as handle:
        handle.write(text)


def same_number(a, b):
    return abs(a - b) <= 1e-9 * max(1.0, abs(a), abs(b))


def check(sheets, ours_xlsx, ours_csv, own_csvs=()):
    problems = []
    book = openpyxl.load_workbook(ours_xlsx, read_only=True)
    if book.sheetnames != ["Quarter-Data", "Year-Data"]:
        problems.append("sheets %s" % book.sheetnames)
    for name in ("Quarter-Data", "Year-Data"):
        if name not in book.sheetnames:
            continue
        header, names, ids, values = sheets[name]
        rows = list(book[name].iter_rows(values_only=True))
        expected = [header] + [[names[r], ids[r]] + list(values[r]) for r in range(len(names))]
        if len(rows) != len(expected):
            problems.append("%s: %d rows, expected %d" % (name, len(rows), len(expected)))
        for r, (got, want) in enumerate(zip(rows, expected)):
            got = [cell for cell in got if cell is not None]
            if len(got) != len(want):
                problems.append("%s row %d: %d cells, expected %d" % (name, r + 1, len(got), len(want)))
                continue
            for c, (g, w) in enumerate(zip(got, want)):
                if isinstance(w, str):
                    ok = g == w
                else:
                    ok = isinstance(g, (int, float)) and not isinstance(g, bool) and same_number(float(g), float(w))
                if not ok:
                    problems.append("%s row %d col %d: %r, expected %r" % (name, r + 1, c + 1, g, w))
    for path in (ours_csv,) + tuple(own_csvs):
        check_csv(sheets, path, problems, path == ours_csv)
    for problem in problems[:20]:
        print(problem)
    print("peer check: %d differences" % len(problems))
    return 1 if problems else 0


def check_csv(sheets, path, problems, crlf):
    header, names, ids, values = sheets["Quarter-Data"]
    with open(path, encoding="cp1252", newline="") as handle:
        text = handle.read()
    if crlf and "\r\n" not in text:
        problems.append("csv: lines do not end in CR LF")
    lines = list(csv.reader(io.StringIO(text), delimiter=";", quotechar='"'))
    expected = [header] + [[names[r], ids[r]] + list(values[r]) for r in range(len(names))]
    if len(lines) != len(expected):
        problems.append("%s: %d lines, expected %d" % (path, len(lines), len(expected)))
    for r, (entries, want) in enumerate(zip(lines, expected)):
        if entries and entries[-1] == "":
            entries.pop()
        if len(entries) != len(want):
            problems.append("csv line %d: %d entries, expected %d" % (r + 1, len(entries), len(want)))
            continue
        for c, (g, w) in enumerate(zip(entries, want)):
            if isinstance(w, str):
                ok = g == w
            else:
                try:
                    ok = same_number(float(g.replace(",", ".")), float(w))
                except ValueError:
                    ok = False
            if not ok:
                problems.append("%s line %d entry %d: %r, expected %r" % (path, r + 1, c + 1, g, w))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--resource", required=True)
    parser.add_argument("--first-year", type=int, required=True)
    parser.add_argument("--out")
    parser.add_argument("--repeat", type=int, default=3)
    parser.add_argument("--check-xlsx")
    parser.add_argument("--check-csv")
    args = parser.parse_args()
    sheets = build(args.resource, args.first_year)
    frame = csv_frame(sheets)
    if args.check_xlsx:
        own = ()
        if args.out:
            own = (args.out + "/peer.csv", args.out + "/peer-old.csv")
            write_csv(sheets, own[0])
            write_csv_old(frame, own[1])
        return check(sheets, args.check_xlsx, args.check_csv, own)
    writes = (("xlsx", lambda: write_xlsx(sheets, args.out + "/peer.xlsx")),
              ("csv", lambda: write_csv(sheets, args.out + "/peer.csv")),
              ("csv_old", lambda: write_csv_old(frame, args.out + "/peer-old.csv")))
    for _, write in writes:
        write()
    times = {name: ([], []) for name, _ in writes}
    for _ in range(args.repeat):
        for name, write in writes:
            wall, cpu = time.perf_counter(), time.process_time()
            write()
            times[name][0].append((time.perf_counter() - wall) * 1000)
            times[name][1].append((time.process_time() - cpu) * 1000)
    for name, (walls, cpus) in times.items():
        print("%s_ms=%.1f cpu=%.1f" % (name, statistics.median(walls), statistics.median(cpus)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
