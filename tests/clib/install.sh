#!/bin/bash
# The C library as a user installs it: cmake --install into a prefix of the
# test's own, then a small CMake project (find_package(creeptoolbox); C++ enabled
# too, the C program linked by the C compiler) and the C compiler given
# pkg-config's flags build and run the same consumer against it.
# Usage: install.sh CMAKE BUILD_DIR CONSUMER_DIR WORK_DIR C_COMPILER
set -eu
cmake=$1 build=$2 consumer=$3 work=$4 cc=$5
rm -rf "$work"
mkdir -p "$work"
"$cmake" --install "$build" --prefix "$work/prefix" > "$work/install.log"
echo "installed:"
(cd "$work/prefix" && find . -type f | sort)
for f in include/creep.h; do
    [ -f "$work/prefix/$f" ] || { echo "missing $f"; exit 1; }
done

"$cmake" -S "$consumer" -B "$work/cmake-consumer" -DCMAKE_PREFIX_PATH="$work/prefix" -DCMAKE_C_COMPILER="$cc" \
    > "$work/cmake-consumer.log"
"$cmake" --build "$work/cmake-consumer" > "$work/cmake-consumer-build.log"
link=$(cat "$work/cmake-consumer/CMakeFiles/consumer.dir/link.txt")
echo "consumer linked by: $link"
[ "${link%% *}" = "$cc" ] || { echo "the consumer is not linked by the C compiler $cc"; exit 1; }
"$work/cmake-consumer/consumer"

pc_dir=$(dirname "$(find "$work/prefix" -name creep.pc)")
flags=$(PKG_CONFIG_PATH="$pc_dir" pkg-config --cflags --libs creep)
echo "pkg-config --cflags --libs creep: $flags"
"$cc" -std=c99 -o "$work/pkg-config-consumer" "$consumer/consumer.c" $flags
"$work/pkg-config-consumer"
