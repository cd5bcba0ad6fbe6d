# Sourced by the tools: makes sure the Debian packages the toolbox's build
# and tests need are installed. As root (or with password-less sudo) it
# installs what is missing; otherwise it prints the apt-get line and stops.
TOOLBOX_PACKAGES=(cmake make g++ binutils libgtest-dev libbenchmark-dev valgrind clang-format)
# The fits' compiled core: Eigen's headers (header-only, nothing at run time).
TOOLBOX_PACKAGES+=(libeigen3-dev)
# Octave build, tests and demo; the demo plots through any gnuplot, and
# Octave cannot draw axes without the font it looks for nor print PNG
# files without Ghostscript.
TOOLBOX_PACKAGES+=(octave liboctave-dev "gnuplot-nox|gnuplot-qt|gnuplot-x11" fonts-freefont-otf ghostscript)
# The Python package (Debian's Python 3, built with pybind11), its fits
# (SciPy), its Dask paths, its tests (pytest) and its pip install into a
# virtual environment.
TOOLBOX_PACKAGES+=(python3-dev pybind11-dev python3-numpy python3-scipy python3-pytest python3-dask python3-distributed
  python3-pip python3-venv python3-setuptools python3-wheel)
# The Windows cross build and its tests under Wine.
TOOLBOX_WINDOWS_PACKAGES=(googletest g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 wine wine64)
# The sanitizer build and the fuzzers: clang 14 with its sanitizer and
# libFuzzer runtimes.
TOOLBOX_SANITIZER_PACKAGES=(clang-14 libclang-rt-14-dev)
# The C library's ARM cross builds: aarch64 Linux, tested under qemu-user,
# and a Cortex-M7 with newlib (about 165 MB to fetch, 1.2 GB installed,
# most of it newlib's libraries for every Arm core).
TOOLBOX_ARM_PACKAGES=(gcc-aarch64-linux-gnu g++-aarch64-linux-gnu qemu-user gcc-arm-none-eabi libnewlib-arm-none-eabi)

# Each argument is a package, or alternatives "a|b|c" of which one is
# enough; the first is installed when none is.
require_packages() {
    local missing=() p
    for p in "$@"; do
        local alternatives=(${p//|/ }) a found=
        for a in "${alternatives[@]}"; do
            dpkg-query -W -f='${Status}' "$a" 2>/dev/null | grep -q 'install ok installed' && found=1
        done
        [ -n "$found" ] || missing+=("${alternatives[0]}")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    local sudo=()
    if [ "$(id -u)" -ne 0 ]; then
        if command -v sudo >/dev/null && sudo -n true 2>/dev/null; then
            sudo=(sudo)
        else
            echo "Missing Debian packages. Install them with:" >&2
            echo "  sudo apt-get install -y ${missing[*]}" >&2
            exit 1
        fi
    fi
    echo "Installing ${missing[*]}" >&2
    "${sudo[@]}" apt-get update -q
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
}
