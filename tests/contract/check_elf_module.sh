#!/bin/bash
# Checks a Linux module file against the binary contract MATLAB's loader and
# older distributions rely on.
# Usage: check_elf_module.sh MODULE NEEDED...   (NEEDED: the libraries, in order)
set -u
module=$1
shift
expected_needed="$*"
status=0
fail() { echo "FAIL: $*"; status=1; }

[ -f "$module" ] || { echo "FAIL: no file $module"; exit 1; }

readelf -hW "$module" | grep -q 'Type: *DYN' || fail "not a shared object"
readelf -dW "$module" | grep -q TEXTREL && fail "text relocations: not position-independent"
readelf -dW "$module" | grep -qE '\((RPATH|RUNPATH)\)' && fail "carries a library search path"

needed=$(readelf -dW "$module" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p' | tr '\n' ' ' | sed 's/ $//')
[ "$needed" = "$expected_needed" ] || fail "needed libraries '$needed', expected '$expected_needed'"

# Defined dynamic symbols other than the version-node marker itself.
exports=$(readelf --dyn-syms -W "$module" | awk '$7 != "UND" && $7 != "ABS" && $5 != "LOCAL" && NR > 3 {print $8}' | sort | tr '\n' ' ' | sed 's/ $//')
[ "$exports" = "mexFunction@@MEX mexfilerequiredapiversion@@MEX" ] ||
    fail "exports '$exports', expected mexFunction@@MEX and mexfilerequiredapiversion@@MEX"

readelf --dyn-syms -W "$module" | grep -q ' mxCreateDoubleMatrix@v7\.3' ||
    fail "mxCreateDoubleMatrix is not referenced at version v7.3"

for version in $(readelf -VW "$module" | sed -n 's/.*Name: GLIBC_\([0-9.]*\).*/\1/p' | sort -u); do
    # Newer than 2.17 when it sorts after it as a version.
    if [ "$(printf '%s\n2.17\n' "$version" | sort -V | tail -1)" != 2.17 ]; then
        fail "references GLIBC_$version, newer than GLIBC_2.17"
    fi
done

if [ $status -ne 0 ]; then
    readelf -dW --dyn-syms -V "$module"
fi
exit $status
