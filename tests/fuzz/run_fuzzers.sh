#!/usr/bin/env bash
# Builds the libFuzzer targets of the file readers and the equation parser with clang in their own
# build folder and runs each for a few seconds on the fixtures as seed corpus. Without clang or its
# fuzzer runtime the run is skipped (exit 0). The clang tree is configured once per build folder
# and then only brought up to date; runs that start together take turns instead of building it
# twice.
# PEMLA_FUZZ_JOBS limits its compile jobs (default: the number of processors).
#   run_fuzzers.sh SOURCE_DIR BUILD_DIR [SECONDS]
set -euo pipefail

SOURCE_DIR=$(cd "${1:?source folder}" && pwd)
BUILD_DIR=${2:?build folder}
SECONDS_EACH=${3:-5}

if ! command -v clang >/dev/null 2>&1 || ! command -v clang++ >/dev/null 2>&1; then
  echo "clang not found: fuzzing skipped"
  exit 0
fi

mkdir -p "$BUILD_DIR"
BUILD_DIR=$(cd "$BUILD_DIR" && pwd)
exec 9>"$BUILD_DIR/.lock"
flock 9

# The fuzzer runtime comes with libclang-rt; without it there is nothing to run.
probe="$BUILD_DIR/probe"
mkdir -p "$probe"
printf 'extern "C" int LLVMFuzzerTestOneInput(const unsigned char*, unsigned long) { return 0; }\n' >"$probe/probe.cpp"
if ! clang++ -fsanitize=fuzzer,address "$probe/probe.cpp" -o "$probe/probe" >/dev/null 2>&1; then
  echo "clang has no libFuzzer runtime (libclang-rt): fuzzing skipped"
  exit 0
fi

generator=()
if command -v ninja >/dev/null 2>&1; then generator=(-G Ninja); fi
# Core compiled with coverage and sanitizers; one section per function so that each fuzzer
# links only what its reader reaches.
FLAGS="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize=vptr -fno-sanitize-recover=undefined"
FLAGS="$FLAGS -fno-omit-frame-pointer -ffunction-sections -fdata-sections"
# Line tables are all that the sanitizers' reports need, and much quicker to compile than full
# debug information.
CONFIGURE=(-DCMAKE_BUILD_TYPE=RelWithDebInfo "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -gline-tables-only -DNDEBUG"
  -DPEMLA_FUZZ=ON -DBUILD_TESTING=OFF "-DCMAKE_CXX_FLAGS=$FLAGS" "-DCMAKE_EXE_LINKER_FLAGS=-fsanitize=address,undefined")
# Configured once per build folder, and again only when these settings change or a configure step
# that was cut short left a cache without build files.
stamp="$BUILD_DIR/.configured-with"
if { [ ! -f "$BUILD_DIR/build.ninja" ] && [ ! -f "$BUILD_DIR/Makefile" ]; } ||
  [ "$(cat "$stamp" 2>/dev/null)" != "${CONFIGURE[*]}" ]; then
  rm -f "$stamp"
  CC=clang CXX=clang++ cmake -S "$SOURCE_DIR" -B "$BUILD_DIR" "${generator[@]}" "${CONFIGURE[@]}" >/dev/null
  printf '%s' "${CONFIGURE[*]}" >"$stamp"
fi
TARGETS=(fuzz_csv_reader fuzz_xls_reader fuzz_xlsx_reader fuzz_xlsx_sheet fuzz_project_file_reader
  fuzz_rowset_reader fuzz_equation_parser)
cmake --build "$BUILD_DIR" -j "${PEMLA_FUZZ_JOBS:-$(nproc)}" --target "${TARGETS[@]}"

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
