#!/bin/bash
# No fused multiply-add in the given object files or modules: each product
# is rounded on its own, on every processor.
# Usage: check_no_fma.sh OBJDUMP FILE...
set -u
objdump=$1
shift
status=0
for file in "$@"; do
    [ -f "$file" ] || { echo "FAIL: no file $file"; status=1; continue; }
    fused=$("$objdump" -d "$file" | grep -cE '\bvf(n)?m(add|sub)[0-9a-z]*\b' || true)
    if [ "$fused" != 0 ]; then
        echo "FAIL: $fused fused multiply-add instructions in $file"
        status=1
    fi
done
exit $status
