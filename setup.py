"""The Python package's compiled extension, built for pip by the toolbox's
own CMake build, so that it is compiled from the same sources with the same
flags as there; pyproject.toml holds the package's metadata."""
import os
import pathlib
import shutil
import subprocess
import sys
import sysconfig

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

SOURCE_DIR = pathlib.Path(__file__).resolve().parent


class CMakeBuild(build_ext):
    """Configures the toolbox without its tests for the Python running pip
    and builds the extension's target alone."""

    def build_extension(self, ext):
        build_dir = pathlib.Path(self.build_temp).resolve() / "cmake"
        subprocess.run(["cmake", "-S", str(SOURCE_DIR), "-B", str(build_dir), "-DCMAKE_BUILD_TYPE=Release",
                        "-DTOOLBOX_TESTS=OFF", "-DTOOLBOX_BENCHMARKS=OFF", "-DPython3_EXECUTABLE=" + sys.executable],
                       check=True)
        subprocess.run(["cmake", "--build", str(build_dir), "--target", "creeptoolbox_core", "-j",
                        str(os.cpu_count() or 1)], check=True)
        built = build_dir / "python" / "creeptoolbox" / ("_core" + sysconfig.get_config_var("EXT_SUFFIX"))
        target = pathlib.Path(self.get_ext_fullpath(ext.name))
        target.parent.mkdir(parents=True, exist_ok=True)
        shutil.copyfile(built, target)


setup(ext_modules=[Extension("creeptoolbox._core", sources=[])], cmdclass={"build_ext": CMakeBuild},
      options={"build": {"build_base": "build/pip"}})
