#!/bin/bash
# Installs the Python package as the README says, into a fresh prefix, and
# runs its first example with nothing but that prefix on Python's path.
# Usage: install.sh CMAKE BUILD_DIR PREFIX PYTHON SITE_DIR
set -eu
cmake=$1 build=$2 prefix=$3 python=$4 site=$5
rm -rf "$prefix"
"$cmake" --install "$build" --component python --prefix "$prefix"
cd "$prefix"
PYTHONPATH="$prefix/$site" "$python" -I -c "
import sys
sys.path.insert(0, '$prefix/$site')
import creeptoolbox as ct
assert ct.__file__.startswith('$prefix/'), ct.__file__
x = ct.sim_log_creep(2, 0.5, [1.0], [0.1], 1, 2.0, 1, 1, [0.0, 0.0], [3.0])
assert x.tolist() == [[2.0, 2.0], [0.0, 0.725]], x
print('installed', sorted(p.name for p in __import__('pathlib').Path(ct.__file__).parent.iterdir()))
"
