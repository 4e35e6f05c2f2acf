"""Reads pixels of an X11 window straight from the server with Xlib's XGetImage.

Unlike ImageMagick's import, this does not grab the server, which would hold the drawing of the program that is
being looked at; and one small read takes well under a millisecond, so a caller can poll.
"""

import ctypes

_ZPIXMAP = 2
_ALL_PLANES = ctypes.c_ulong(-1 & 0xFFFFFFFFFFFFFFFF)


class _XImage(ctypes.Structure):
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                ("format", ctypes.c_int), ("data", ctypes.POINTER(ctypes.c_ubyte)), ("byte_order", ctypes.c_int),
                ("bitmap_unit", ctypes.c_int), ("bitmap_bit_order", ctypes.c_int), ("bitmap_pad", ctypes.c_int),
                ("depth", ctypes.c_int), ("bytes_per_line", ctypes.c_int), ("bits_per_pixel", ctypes.c_int),
                ("red_mask", ctypes.c_ulong), ("green_mask", ctypes.c_ulong), ("blue_mask", ctypes.c_ulong)]


class _XErrorEvent(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("display", ctypes.c_void_p), ("resourceid", ctypes.c_ulong),
                ("serial", ctypes.c_ulong), ("error_code", ctypes.c_ubyte), ("request_code", ctypes.c_ubyte),
                ("minor_code", ctypes.c_ubyte)]


_x11 = ctypes.CDLL("libX11.so.6")
_x11.XOpenDisplay.restype = ctypes.c_void_p
_x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
_x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
_x11.XDefaultRootWindow.restype = ctypes.c_ulong
_x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
_x11.XGetImage.restype = ctypes.POINTER(_XImage)
_x11.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                           ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
_x11.XGetGeometry.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(ctypes.c_ulong)] + \
    [ctypes.POINTER(ctypes.c_int)] * 2 + [ctypes.POINTER(ctypes.c_uint)] * 4
_x11.XDestroyImage.argtypes = [ctypes.POINTER(_XImage)]
_ERROR_HANDLER = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.POINTER(_XErrorEvent))
# A window that went away (or is not mapped yet) makes XGetImage fail with BadMatch; Xlib's default handler
# would end the whole process. The image is then simply None.
_ignore_errors = _ERROR_HANDLER(lambda display, event: 0)
_x11.XSetErrorHandler(_ignore_errors)


class WindowPixels:
    """A connection to one X display that reads 8-bit RGB pixels of its windows."""

    def __init__(self, display_name):
        self.display = _x11.XOpenDisplay(display_name.encode())
        if not self.display:
            raise RuntimeError(f"cannot open display {display_name}")

    def root(self):
        return _x11.XDefaultRootWindow(self.display)

    def geometry(self, window):
        """(width, height) of the window, or None when there is no such window."""
        root = ctypes.c_ulong()
        x, y = ctypes.c_int(), ctypes.c_int()
        width, height, border, depth = ctypes.c_uint(), ctypes.c_uint(), ctypes.c_uint(), ctypes.c_uint()
        if not _x11.XGetGeometry(self.display, int(window), ctypes.byref(root), ctypes.byref(x), ctypes.byref(y),
                                 ctypes.byref(width), ctypes.byref(height), ctypes.byref(border),
                                 ctypes.byref(depth)):
            return None
        return width.value, height.value

    def read(self, window, x, y, width, height):
        """The rectangle's pixels as bytes of RGB triples, row by row; None when it cannot be read."""
        image = _x11.XGetImage(self.display, int(window), x, y, width, height, _ALL_PLANES, _ZPIXMAP)
        if not image:
            return None
        try:
            info = image.contents
            if info.bits_per_pixel != 32:
                return None
            rows = []
            raw = ctypes.string_at(info.data, info.bytes_per_line * info.height)
            for row in range(info.height):
                line = raw[row * info.bytes_per_line:row * info.bytes_per_line + info.width * 4]
                # A 24-bit TrueColor visual in 32-bit pixels, least significant byte first: B, G, R, unused.
                pixels = bytearray(info.width * 3)
                pixels[0::3] = line[2::4]
                pixels[1::3] = line[1::4]
                pixels[2::3] = line[0::4]
                rows.append(bytes(pixels))
            return b"".join(rows)
        finally:
            _x11.XDestroyImage(image)

    def close(self):
        if self.display:
            _x11.XCloseDisplay(self.display)
            self.display = None
