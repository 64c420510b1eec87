#!/usr/bin/python3
"""Peer of bench_reports: the same tabular report written by a plain Python program.

From the monthly resource file the benchmark writes (one series per line: its code, then one value
per month from the first year on), it builds the report's cells with pandas: per item a line of its
name and ID, then the quarterly (or yearly) sums of its months; then it writes them as the two
sheets "Quarter-Data" and "Year-Data" of an XLSX file with xlsxwriter and the quarterly table as a
CSV file with pandas' to_csv (";" between entries, "," before decimals). Building the cells is not
timed; each write is, and the median of --repeat runs is printed.

  reports_peer.py --resource=FILE --first-year=Y --out=FOLDER [--repeat=3]
  reports_peer.py --resource=FILE --first-year=Y --check-xlsx=OURS.xlsx --check-csv=OURS.csv

--check compares every cell of our files with the peer's (numbers to 1e-9 relative) and prints
the differences; exit code 1 on any, 77 when a module is missing.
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
    book = xlsxwriter.Workbook(path)
    for name in ("Quarter-Data", "Year-Data"):
        header, names, ids, values = sheets[name]
        sheet = book.add_worksheet(name)
        for c, caption in enumerate(header):
            if isinstance(caption, str):
                sheet.write_string(0, c, caption)
            else:
                sheet.write_number(0, c, caption)
        for r in range(len(names)):
            sheet.write_string(r + 1, 0, names[r])
            sheet.write_string(r + 1, 1, ids[r])
            row = values[r]
            for c in range(len(row)):
                sheet.write_number(r + 1, c + 2, row[c])
    book.close()


def csv_frame(sheets):
    header, names, ids, values = sheets["Quarter-Data"]
    frame = pd.DataFrame(values, columns=header[2:])
    frame.insert(0, "Item-ID", ids)
    frame.insert(0, "Name", names)
    return frame


def write_csv(frame, path):
    frame.to_csv(path, sep=";", decimal=",", index=False, na_rep="NA")


def same_number(a, b):
    return abs(a - b) <= 1e-9 * max(1.0, abs(a), abs(b))


def check(sheets, ours_xlsx, ours_csv):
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
    header, names, ids, values = sheets["Quarter-Data"]
    with open(ours_csv, encoding="cp1252", newline="") as handle:
        text = handle.read()
    if "\r\n" not in text:
        problems.append("csv: lines do not end in CR LF")
    lines = list(csv.reader(io.StringIO(text), delimiter=";", quotechar='"'))
    expected = [header] + [[names[r], ids[r]] + list(values[r]) for r in range(len(names))]
    if len(lines) != len(expected):
        problems.append("csv: %d lines, expected %d" % (len(lines), len(expected)))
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
                problems.append("csv line %d entry %d: %r, expected %r" % (r + 1, c + 1, g, w))
    for problem in problems[:20]:
        print(problem)
    print("peer check: %d differences" % len(problems))
    return 1 if problems else 0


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
    if args.check_xlsx:
        return check(sheets, args.check_xlsx, args.check_csv)
    frame = csv_frame(sheets)
    xlsx_times, csv_times = [], []
    for _ in range(args.repeat):
        start = time.perf_counter()
        write_xlsx(sheets, args.out + "/peer.xlsx")
        xlsx_times.append((time.perf_counter() - start) * 1000)
        start = time.perf_counter()
        write_csv(frame, args.out + "/peer.csv")
        csv_times.append((time.perf_counter() - start) * 1000)
    print("xlsx_ms=%.1f" % statistics.median(xlsx_times))
    print("csv_ms=%.1f" % statistics.median(csv_times))
    return 0


if __name__ == "__main__":
    sys.exit(main())
