#!/bin/bash
# The C library on the differential cases: this build's modules answer them
# (caserunner), and the library (clib_cases, the rest of the command line,
# an emulator first if need be) must give their bits: exactly, or with pow
# allowed to differ (power-creep cases whose results differ must then be
# the modules' once the library is given the modules' values of pow).
# Usage: cases.sh CASERUNNER WORK_DIR exact|pow COMMAND...
set -eu
runner=$1 work=$2 mode=$3
shift 3
mkdir -p "$work"
cd "$work"
"$runner" generate cases.txt
"$runner" run cases.txt modules.txt
if [ "$mode" = pow ]; then
    "$runner" replay cases.txt modules.txt replays.txt --trace pow.txt
    "$@" cases.txt modules.txt --pow pow.txt
else
    "$@" cases.txt modules.txt
fi
