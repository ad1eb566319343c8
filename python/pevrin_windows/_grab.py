"""Reads pixels of the X root window through libX11's XGetImage.

python-xlib decodes a reply in Python, which for a whole 1920x1080 screen (8 MB) takes
longer than finding a picture in it; libX11 reads it in C and the pixels are taken
from its buffer with one copy.
"""

from __future__ import annotations

import ctypes
import ctypes.util

TYPE_CHECKING = False  # typing is not imported at run time: the package must load fast
if TYPE_CHECKING:
    from typing import Any

Z_PIXMAP = 2
ALL_PLANES = 0xFFFFFFFF


class _ImageFunctions(ctypes.Structure):
    _fields_ = [(name, ctypes.c_void_p) for name in
                ("create_image", "destroy_image", "get_pixel", "put_pixel", "sub_image", "add_pixel")]


class _XImage(ctypes.Structure):
    _fields_ = [
        ("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int), ("format", ctypes.c_int),
        ("data", ctypes.POINTER(ctypes.c_ubyte)), ("byte_order", ctypes.c_int), ("bitmap_unit", ctypes.c_int),
        ("bitmap_bit_order", ctypes.c_int), ("bitmap_pad", ctypes.c_int), ("depth", ctypes.c_int),
        ("bytes_per_line", ctypes.c_int), ("bits_per_pixel", ctypes.c_int), ("red_mask", ctypes.c_ulong),
        ("green_mask", ctypes.c_ulong), ("blue_mask", ctypes.c_ulong), ("obdata", ctypes.c_void_p),
        ("f", _ImageFunctions),
    ]


_DESTROY = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.POINTER(_XImage))


class RootGrabber:
    """One display connection of libX11's, for grabbing rectangles of the root window."""

    def __init__(self) -> None:
        self._x11 = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
        self._x11.XOpenDisplay.restype = ctypes.c_void_p
        self._x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
        self._x11.XDefaultRootWindow.restype = ctypes.c_ulong
        self._x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        self._x11.XGetImage.restype = ctypes.POINTER(_XImage)
        self._x11.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                                        ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
        self._x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
        self._display = self._x11.XOpenDisplay(None)
        if not self._display:
            raise RuntimeError("Cannot open the X display")
        self._root = self._x11.XDefaultRootWindow(self._display)

    def close(self) -> None:
        if self._display:
            self._x11.XCloseDisplay(self._display)
            self._display = None

    def grab(self, left: int, top: int, width: int, height: int) -> Any:
        """BGR pixels of a rectangle that lies on the screen."""
        import numpy

        image = self._x11.XGetImage(self._display, self._root, left, top, width, height, ALL_PLANES, Z_PIXMAP)
        if not image:
            raise RuntimeError("Cannot read the screen")
        try:
            ximage = image.contents
            if ximage.bits_per_pixel != 32:
                raise RuntimeError(f"Unsupported screen format: {ximage.bits_per_pixel} bits a pixel")
            stride = ximage.bytes_per_line
            buffer = numpy.ctypeslib.as_array(ximage.data, shape=(height * stride,))
            rows = buffer.reshape(height, stride)[:, : width * 4].reshape(height, width, 4)
            return numpy.ascontiguousarray(rows[:, :, :3])
        finally:
            _DESTROY(image.contents.f.destroy_image)(image)
