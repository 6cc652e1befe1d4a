"""Read the result files of Tarnwick into pandas DataFrames."""

from .read import read_tarnwick

__all__ = ["read_tarnwick"]
__version__ = "2.0.0"
