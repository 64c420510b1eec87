#!/usr/bin/env bash
# "make run" installs and builds only what the program needs; "make test" adds the rest.
#   check_make_run.sh SOURCE_DIR BUILD_DIR
set -euo pipefail

SOURCE_DIR=$(cd "${1:?source folder}" && pwd)
BUILD_DIR=$(cd "${2:?build folder}" && pwd)
fail() { echo "FAIL: $*" >&2; exit 1; }

# Package lists: the test packages come only with --test.
run_list=$(bash "$SOURCE_DIR/scripts/install-deps.sh" --list)
test_list=$(bash "$SOURCE_DIR/scripts/install-deps.sh" --test --list)
for p in cmake ninja-build ccache qt6-base-dev libqt6sql6-mysql libzip-dev fonts-dejavu-core; do
  grep -qx "$p" <<<"$run_list" || fail "$p missing from what make run installs"
done
for p in libgtest-dev python3-pandas mariadb-server python3-pyftpdlib clang libclang-rt-14-dev xvfb; do
  grep -qx "$p" <<<"$run_list" && fail "make run installs the test package $p"
  grep -qx "$p" <<<"$test_list" || fail "make test does not install $p"
done
while read -r p; do
  grep -qx "$p" <<<"$test_list" || fail "make test leaves out $p"
done <<<"$run_list"

# The make targets: run builds the program alone and installs without --test.
plan=$(make -s -n -C "$SOURCE_DIR" run BUILD_DIR="$BUILD_DIR/check-make-run")
grep -q -- "--target pemla" <<<"$plan" || fail "make run builds more than the program: $plan"
grep -q "install-deps.sh --test" <<<"$plan" && fail "make run installs the test packages"
plan=$(make -s -n -C "$SOURCE_DIR" test BUILD_DIR="$BUILD_DIR/check-make-run")
grep -q "install-deps.sh --test" <<<"$plan" || fail "make test does not install the test packages"

# A machine without the test libraries configures, and the program needs no test target.
work="$BUILD_DIR/check-make-run"
rm -rf "$work"
cmake -S "$SOURCE_DIR" -B "$work" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON >/dev/null ||
  fail "the program does not configure without the test libraries"
commands=$(ninja -C "$work" -t commands pemla)
grep -q "src/main.cpp" <<<"$commands" || fail "the program's commands were not listed"
if grep -E "tests/|bench/|fuzz/|gtest|benchmark" <<<"$commands" >&2; then
  fail "building the program builds test targets"
fi
rm -rf "$work"
echo "make run builds the program alone"
