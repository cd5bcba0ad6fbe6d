#!/bin/bash
# Checks a Windows module file against the binary contract MATLAB's loader
# relies on: a DLL whose export directory carries the file's name and exports
# mexFunction alone, importing exactly the given DLLs in order, creating its
# result through mxCreateDoubleMatrix_700, with pow linked in rather than
# imported.
# Usage: check_pe_module.sh OBJDUMP MODULE DLL...   (DLL: the imports, in order)
set -u
objdump=$1
module=$2
shift 2
expected_imports="$*"
status=0
fail() { echo "FAIL: $*"; status=1; }

[ -f "$module" ] || { echo "FAIL: no file $module"; exit 1; }
headers=$("$objdump" -p "$module") || { echo "FAIL: $objdump cannot read $module"; exit 1; }

"$objdump" -f "$module" | grep -q 'file format pei-x86-64$' || fail "not a PE32+ x86-64 image"
grep -qE '^[[:space:]]+DLL$' <<<"$headers" || fail "not a DLL"

imports=$(sed -n 's/^[[:space:]]*DLL Name: //p' <<<"$headers" | tr '\n' ' ' | sed 's/ $//')
[ "$imports" = "$expected_imports" ] || fail "imports '$imports', expected '$expected_imports'"

# The functions imported from one DLL, one a line.
imported_from() {
    awk -v dll="$1" '/DLL Name:/ {inside = ($3 == dll); next}
                     inside && NF == 0 {inside = 0}
                     inside && $2 ~ /^[0-9]+$/ {print $3}' <<<"$headers"
}
imported_from libmx.dll | grep -qx mxCreateDoubleMatrix_700 || fail "does not import mxCreateDoubleMatrix_700"
imported_from libmx.dll | grep -qx mxCreateDoubleMatrix && fail "imports mxCreateDoubleMatrix with 64-bit sizes"
imported_from msvcrt.dll | grep -qx pow && fail "imports pow instead of linking the toolchain's"

name=$(sed -n '/The Export Tables/,/Ordinal Base/s/^Name[[:space:]]*[0-9a-f]* //p' <<<"$headers")
[ "$name" = "$(basename "$module")" ] || fail "export directory named '$name', expected '$(basename "$module")'"
exports=$(sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/s/^[[:space:]]*\[ *[0-9]*\] //p' <<<"$headers" | tr '\n' ' ' | sed 's/ $//')
[ "$exports" = mexFunction ] || fail "exports '$exports', expected mexFunction alone"


if [ $status -ne 0 ]; then
    sed -n '/The Import Tables/,/The Function Table/p' <<<"$headers"
fi
exit $status
