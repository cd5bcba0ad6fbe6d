#!/bin/sh
# The layers the folders show: a kernel (kernels/) includes only kernels and
# system headers, never the argument frame, the module binary contract or
# mex.h; the C library (clib/) includes only kernels and its own header.
# Prints each include that crosses a layer and fails if there is one.
# Usage: check_layers.sh <source dir>
cd "$1" || exit 2
status=0
check() {
    folder=$1
    shift
    for file in "$folder"/*.c "$folder"/*.cpp "$folder"/*.h "$folder"/*.hpp; do
        [ -f "$file" ] || continue
        for header in $(sed -n 's/^[ \t]*#[ \t]*include[ \t]*"\([^"]*\)".*/\1/p' "$file"); do
            allowed=no
            for home in "$@"; do
                [ -f "$home/$header" ] && allowed=yes
            done
            if [ $allowed = no ]; then
                echo "$file includes \"$header\", which is not in: $*"
                status=1
            fi
        done
    done
}
check kernels kernels
check clib kernels clib
exit $status
