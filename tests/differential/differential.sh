#!/bin/bash
# The differential check: the same cases through the Linux and the Windows
# modules (the latter under Wine), compared bit for bit; power-creep cases
# are also replayed with each platform's pow, so that differences coming
# from pow are listed and told apart from any other.
# Usage: differential.sh LINUX_RUNNER WINDOWS_RUNNER WINE_RUN WINE_PREFIX WORK_DIR
set -eu
linux_runner=$1 windows_runner=$2 wine_run=$3 prefix=$4 work=$5
windows() { "$wine_run" "$prefix" "$windows_runner" "$@"; }
mkdir -p "$work"
cd "$work"
"$linux_runner" generate cases.txt
"$linux_runner" run cases.txt linux.txt
"$linux_runner" replay cases.txt linux.txt linux-replays.txt --trace pow.txt
windows run cases.txt windows.txt
windows replay cases.txt windows.txt windows-replays.txt --table pow.txt
"$linux_runner" compare linux.txt windows.txt linux-replays.txt windows-replays.txt
