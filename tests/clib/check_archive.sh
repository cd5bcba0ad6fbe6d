#!/bin/bash
# The C library's archive: no writable data (no symbol in a data, BSS or
# common section, and those sections empty), nothing of the C++ runtime
# among the symbols it needs, and no fused multiply-add instruction; then
# its code size, and that of a firmware image linked with it, if given.
# Usage: check_archive.sh NM OBJDUMP SIZE ARCHIVE [IMAGE]
set -eu
nm=$1 objdump=$2 size=$3 archive=$4 image=${5:-}
status=0

writable=$("$nm" --defined-only "$archive" | awk 'NF == 3 && $2 ~ /^[BbDdGgSsVvuC]$/ && $3 !~ /^\./')
if [ -n "$writable" ]; then
    echo "writable data in $archive:"; echo "$writable"; status=1
fi
sections=$("$size" -A "$archive" | awk '$1 ~ /^\.(data|bss|sdata|sbss|tbss|tdata)/ && $2 != 0')
if [ -n "$sections" ]; then
    echo "non-empty data sections in $archive:"; echo "$sections"; status=1
fi

needed=$("$nm" --undefined-only "$archive" | awk 'NF >= 2 {print $NF}' | sort -u)
cxx=$(echo "$needed" | grep -E '^(_Z|__cxa_|__gxx_|_Unwind_|__dynamic_cast)' || true)
if [ -n "$cxx" ]; then
    echo "C++ runtime symbols needed by $archive:"; echo "$cxx"; status=1
fi
echo "symbols the archive needs:" $needed

mnemonics=$("$objdump" -d "$archive" | awk -F'\t' 'NF >= 3 {split($3, m, " "); print m[1]}')
fused=$(echo "$mnemonics" | grep -cE '^(vfn?m(add|sub)|fn?m(add|sub)|fml[as]|vfn?m[as])' || true)
if [ "$fused" != 0 ]; then
    echo "$fused fused multiply-add instructions in $archive"; status=1
fi
echo "$(echo "$mnemonics" | wc -l) instructions, none a fused multiply-add"

echo "code size of $archive:"
"$size" -t "$archive"
if [ -n "$image" ]; then
    echo "code size of a firmware image using it:"
    "$size" "$image"
fi
exit $status
