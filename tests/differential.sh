#!/bin/bash
# The differential check: the same cases through the Linux and the Windows
# modules (the latter under Wine), compared bit for bit.
# Usage: differential.sh LINUX_RUNNER WINDOWS_RUNNER WINE_RUN WINE_PREFIX WORK_DIR
set -eu
linux_runner=$1 windows_runner=$2 wine_run=$3 prefix=$4 work=$5
mkdir -p "$work"
"$linux_runner" generate "$work/cases.txt"
"$linux_runner" run "$work/cases.txt" "$work/linux.txt"
"$wine_run" "$prefix" "$windows_runner" run "$work/cases.txt" "$work/windows.txt"
"$linux_runner" compare "$work/linux.txt" "$work/windows.txt"
