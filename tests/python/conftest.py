"""What the Python package's tests share: where the build is (the package,
the case runner, the toolbox folder for Octave), and bit comparisons.

CTest runs them with CREEPTOOLBOX_BUILD_DIR set; by hand:
    CREEPTOOLBOX_BUILD_DIR=build /usr/bin/python3 -m pytest tests/python
"""
import os
import pathlib
import struct
import sys

import numpy as np
import pytest

BUILD_DIR = pathlib.Path(os.environ.get("CREEPTOOLBOX_BUILD_DIR", pathlib.Path(__file__).parents[2] / "build"))
sys.path.insert(0, str(BUILD_DIR / "python"))


@pytest.fixture(scope="session")
def build_dir():
    return BUILD_DIR


def bits(values):
    """The bits of each double, in the order given (flat, C order)."""
    values = np.ascontiguousarray(values, dtype=np.float64).ravel()
    return values.view(np.uint64).tolist()


def hex_bits(values):
    return ["%016x" % b for b in bits(values)]


def from_hex(words):
    return np.array([struct.unpack("<d", struct.pack("<Q", int(w, 16)))[0] for w in words], dtype=np.float64)
