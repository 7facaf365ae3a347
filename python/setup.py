# A setup script rather than pyproject.toml: pip then builds with the setuptools and wheel already
# installed (Debian's python3-setuptools and python3-wheel) instead of fetching them into an
# isolated build environment, so that 'pip install ./python' needs nothing from outside.
from setuptools import setup

setup(
    name="filterhost",
    version="0.1.0",
    description="Apply .8bf filter plug-ins to numpy arrays and image files through apply-filter",
    packages=["filterhost"],
    package_data={"filterhost": ["py.typed"]},
    python_requires=">=3.9",
    install_requires=["numpy"],
    extras_require={"files": ["Pillow"], "dask": ["distributed", "dask"], "progress": ["tqdm"]},
)
