#!/usr/bin/env bash
# Fails, listing the files, when a tracked C++ source differs from what .clang-format makes of it.
set -euo pipefail
cd "$(dirname "$0")/.."
bad=$(git ls-files '*.cpp' '*.h' | xargs clang-format --dry-run 2>&1 \
  | grep -oE '^[^:]+\.(cpp|h):' | sort -u || true)
if [ -n "$bad" ]; then
  echo "Not formatted (run: git ls-files '*.cpp' '*.h' | xargs clang-format -i):"
  echo "$bad"
  exit 1
fi
