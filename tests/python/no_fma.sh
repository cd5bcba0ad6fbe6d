#!/bin/bash
# Fails if the extension holds a fused multiply-add instruction.
# Usage: no_fma.sh EXTENSION
set -u
found=$(objdump -d --no-show-raw-insn "$1" | grep -cE '\s(v?fn?m(add|sub)[0-9a-z]*)\s')
if [ "$found" -ne 0 ]; then
    objdump -d --no-show-raw-insn "$1" | grep -E '\s(v?fn?m(add|sub)[0-9a-z]*)\s' | head
    echo "FAIL: $found fused multiply-add instructions in $1"
    exit 1
fi
echo "no fused multiply-add in $1"
