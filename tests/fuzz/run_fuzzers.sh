#!/usr/bin/env bash
# Runs the libFuzzer targets of the file readers and the equation parser, which the target
# pemla_fuzzers built in their clang tree (tests/fuzz/CMakeLists.txt), each for a few seconds on
# the fixtures as seed corpus. A target that is missing is a failure: build pemla_fuzzers first.
#   run_fuzzers.sh SOURCE_DIR FUZZ_BUILD_DIR [SECONDS]
set -euo pipefail

SOURCE_DIR=$(cd "${1:?source folder}" && pwd)
BUILD_DIR=$(cd "${2:?fuzz build folder}" && pwd)
SECONDS_EACH=${3:-5}

TARGETS=(fuzz_csv_reader fuzz_xls_reader fuzz_xlsx_reader fuzz_xlsx_sheet fuzz_project_file_reader
  fuzz_rowset_reader fuzz_equation_parser)
for target in "${TARGETS[@]}"; do
  if [ ! -x "$BUILD_DIR/fuzz/$target" ]; then
    echo "$target was not built: build the target pemla_fuzzers" >&2
    exit 1
  fi
done

FIXTURES="$SOURCE_DIR/tests/fixtures"
export LSAN_OPTIONS="suppressions=$SOURCE_DIR/tests/fuzz/lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
run() {
  local target=$1
  shift
  local corpus="$BUILD_DIR/corpus/$target"
  local artifacts="$BUILD_DIR/artifacts/$target/"
  rm -rf "$corpus"
  mkdir -p "$corpus" "$artifacts"
  local seed
  for seed in "$@"; do
    [ -f "$seed" ] && cp "$seed" "$corpus/"
  done
  echo "== $target: ${SECONDS_EACH}s"
  # A crash, a leak, a sanitizer report or a timeout ends the fuzzer with a failure.
  # A fixed seed and run count keep the run repeatable, so a finding shows up again instead of flickering.
  "$BUILD_DIR/fuzz/$target" -seed="${FUZZ_SEED:-1}" -runs="${FUZZ_RUNS:-20000}" -max_total_time="$SECONDS_EACH" -timeout=20 -rss_limit_mb=2048 \
    -artifact_prefix="$artifacts" -print_final_stats=1 "$corpus"
}

shopt -s nullglob
run fuzz_csv_reader "$FIXTURES"/*.csv "$FIXTURES"/*.tsv "$FIXTURES"/*.tsd
run fuzz_xls_reader "$FIXTURES"/*.xls
run fuzz_xlsx_reader "$FIXTURES"/*.xlsx
# The sheet parts of the workbook fixtures seed the sheet target.
sheets="$BUILD_DIR/seeds/fuzz_xlsx_sheet"
rm -rf "$sheets"
mkdir -p "$sheets"
/usr/bin/python3 - "$sheets" "$FIXTURES"/*.xlsx <<'PY'
import sys, zipfile
out = sys.argv[1]
for i, name in enumerate(sys.argv[2:]):
    try:
        with zipfile.ZipFile(name) as z:
            for j, part in enumerate(n for n in z.namelist() if n.startswith("xl/worksheets/") and n.endswith(".xml")):
                with open(f"{out}/{i}-{j}.xml", "wb") as f:
                    f.write(z.read(part))
    except Exception:
        pass  # a damaged fixture has no sheet to give
PY
run fuzz_xlsx_sheet "$sheets"/*.xml
run fuzz_project_file_reader "$FIXTURES"/*.plx
run fuzz_rowset_reader "$FIXTURES"/xmltable_*.xml
run fuzz_equation_parser "$FIXTURES"/equations_*.txt
echo "fuzzing done: no failure"
