#!/bin/bash
# pip install . as README says, offline: a copy of the source tree (so that
# the build writes nothing into the checkout) installed into a fresh virtual
# environment that sees Debian's NumPy and SciPy; then from a clean shell
# elsewhere the package is imported from the environment with its metadata
# and gives the first example's bits, pip lists it, and pip uninstall
# removes every file it installed.
# Usage: pip_install.sh SOURCE_DIR WORK_DIR PYTHON VERSION
set -euo pipefail
source=$1 work=$2 python=$3 version=$4
rm -rf "$work"
mkdir -p "$work"
"$python" - "$source" "$work/source" <<'PY'
import shutil, sys
shutil.copytree(sys.argv[1], sys.argv[2], ignore=shutil.ignore_patterns(".git", "build", "build-*", "__pycache__"))
PY
"$python" -m venv --system-site-packages "$work/venv"
venv_python=$work/venv/bin/python
"$venv_python" -m pip install --no-build-isolation --no-index -q "$work/source"

cd /
site=$("$venv_python" -I -c "import sysconfig; print(sysconfig.get_paths()['purelib'])")
env -i PATH=/usr/bin:/bin "$venv_python" -I -c "
import importlib.metadata, creeptoolbox as ct
assert ct.__file__.startswith('$site/creeptoolbox/'), ct.__file__
assert importlib.metadata.version('creeptoolbox') == ct.__version__ == '$version', importlib.metadata.version('creeptoolbox')
x = ct.sim_log_creep(2, 0.5, [1.0], [0.1], 1, 2.0, 1, 1, [0.0, 0.0], [3.0])
assert x.tolist() == [[2.0, 2.0], [0.0, 0.725]], x
"
listed=$("$venv_python" -m pip list --disable-pip-version-check)
grep -q "^creeptoolbox *$version\$" <<<"$listed" || { echo "pip list lacks creeptoolbox $version" >&2; exit 1; }
"$venv_python" -m pip uninstall -y -q creeptoolbox
if "$venv_python" -I -c "import creeptoolbox" 2>/dev/null; then
    echo "creeptoolbox still imports after pip uninstall" >&2
    exit 1
fi
left=$(find "$site" -iname "creeptoolbox*")
if [ -n "$left" ]; then
    echo "pip uninstall left: $left" >&2
    exit 1
fi
echo "pip install, import, metadata, uninstall: passed"
