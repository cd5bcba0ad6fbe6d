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
# Test programs start and end many at a time: one server for the prefix,
# kept 30 s past its last program, so that no program meets a server on its
# way down ("recvmsg: Connection reset by peer").
(
    flock 9
    if [ ! -f "$WINEPREFIX/system.reg" ]; then
        wineboot --init >/dev/null 2>&1
        wineserver -w
    fi
    # The server outlives this script: it must not keep the lock or the
    # caller's output open. It refuses to start while one runs, which is
    # then the one an earlier run started.
    wineserver -p30 9>&- </dev/null >/dev/null 2>&1 || true
) 9>"$WINEPREFIX.lock"
[ $# -eq 0 ] && exit 0
exec wine "$@"
