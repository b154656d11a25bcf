#!/usr/bin/env bash
# Every C++ file of the project is clang-formatted.
set -euo pipefail
cd "$(dirname "$0")/.."
bad=$(git ls-files '*.cpp' '*.h' | while read -r f; do
    [ -f "$f" ] && ! clang-format --dry-run -Werror "$f" >/dev/null 2>&1 && echo "$f"; done || true)
if [ -n "$bad" ]; then
    echo "not clang-formatted:"; echo "$bad"; exit 1
fi
