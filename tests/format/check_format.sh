#!/bin/sh
# Every C and C++ source of the tree in the layout of .clang-format; prints
# each difference and fails on the first file that differs.
# Usage: check_format.sh <clang-format> <source dir>
set -e
format=$1
cd "$2"
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    git ls-files -z '*.c' '*.h' '*.cpp' '*.hpp'
else
    find . -path ./build -prune -o \( -name '*.c' -o -name '*.h' -o -name '*.cpp' -o -name '*.hpp' \) -print0
fi | xargs -0 "$format" --dry-run --Werror
