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
# kept 30 s past its last program, so that programs seldom meet a server on
# its way down ("recvmsg: Connection reset by peer"); one that does is run
# again below.
start_server() (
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
start_server
[ $# -eq 0 ] && exit 0
# A program that fails at once without a word has met a server on its way
# down (a test program always prints something of its own): it runs once
# more, after a server is started again. Its output is held until it ends,
# so that a repeated run's is not doubled.
out=$(mktemp) err=$(mktemp)
trap 'rm -f "$out" "$err"' EXIT
status=0
wine "$@" >"$out" 2>"$err" || status=$?
if [ "$status" -ne 0 ] && [ ! -s "$out" ] && [ ! -s "$err" ]; then
    start_server
    status=0
    wine "$@" >"$out" 2>"$err" || status=$?
fi
cat "$out"
cat "$err" >&2
exit "$status"
