#!/bin/bash
# Runs a Windows program under Wine, quietly, in the given prefix; the
# prefix is created on first use (once, also when several runs start at the
# same time). Without a program it only makes sure the prefix exists.
# Usage: wine-run.sh PREFIX [PROGRAM [ARGS...]]
set -eu
export WINEPREFIX=$(realpath -m "$1")
shift
export WINEDEBUG=-all
# No prompts to install Wine's .NET and HTML engines.
export WINEDLLOVERRIDES="mscoree,mshtml="
(
    flock 9
    if [ ! -f "$WINEPREFIX/system.reg" ]; then
        wineboot --init >/dev/null 2>&1
        wineserver -w
    fi
) 9>"$WINEPREFIX.lock"
[ $# -eq 0 ] && exit 0
exec wine "$@"
