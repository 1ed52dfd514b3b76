"""Puts a picture on an X server's root window, through libX11 (the X11 client library every
GTK desktop has), so that a test knows exactly what the screen shows before the game starts."""

import ctypes
import ctypes.util

ZPIXMAP = 2
RETAIN_PERMANENT = 1


def _xlib():
    name = ctypes.util.find_library("X11") or "libX11.so.6"
    x = ctypes.CDLL(name)
    x.XOpenDisplay.restype = ctypes.c_void_p
    x.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x.XDefaultScreen.argtypes = [ctypes.c_void_p]
    x.XRootWindow.restype = ctypes.c_ulong
    x.XRootWindow.argtypes = [ctypes.c_void_p, ctypes.c_int]
    x.XDefaultVisual.restype = ctypes.c_void_p
    x.XDefaultVisual.argtypes = [ctypes.c_void_p, ctypes.c_int]
    x.XDefaultDepth.argtypes = [ctypes.c_void_p, ctypes.c_int]
    x.XDefaultGC.restype = ctypes.c_void_p
    x.XDefaultGC.argtypes = [ctypes.c_void_p, ctypes.c_int]
    x.XCreatePixmap.restype = ctypes.c_ulong
    x.XCreatePixmap.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_uint, ctypes.c_uint,
                                ctypes.c_uint]
    x.XCreateImage.restype = ctypes.c_void_p
    x.XCreateImage.argtypes = [ctypes.c_void_p, ctypes.c_void_p, ctypes.c_uint, ctypes.c_int,
                               ctypes.c_int, ctypes.c_char_p, ctypes.c_uint, ctypes.c_uint,
                               ctypes.c_int, ctypes.c_int]
    x.XPutImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_void_p, ctypes.c_void_p,
                            ctypes.c_int, ctypes.c_int, ctypes.c_int, ctypes.c_int,
                            ctypes.c_uint, ctypes.c_uint]
    x.XSetWindowBackgroundPixmap.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong]
    x.XClearWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
    x.XSetCloseDownMode.argtypes = [ctypes.c_void_p, ctypes.c_int]
    x.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
    x.XCloseDisplay.argtypes = [ctypes.c_void_p]
    x.XGetImage.restype = ctypes.POINTER(_XImage)
    x.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                            ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
    x.XDestroyImage.argtypes = [ctypes.POINTER(_XImage)]
    return x


class _XImage(ctypes.Structure):
    """The leading fields of Xlib's XImage, up to the colour masks."""
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                ("format", ctypes.c_int), ("data", ctypes.c_void_p),
                ("byte_order", ctypes.c_int), ("bitmap_unit", ctypes.c_int),
                ("bitmap_bit_order", ctypes.c_int), ("bitmap_pad", ctypes.c_int),
                ("depth", ctypes.c_int), ("bytes_per_line", ctypes.c_int),
                ("bits_per_pixel", ctypes.c_int), ("red_mask", ctypes.c_ulong),
                ("green_mask", ctypes.c_ulong), ("blue_mask", ctypes.c_ulong)]


def pattern(width, height):
    """A picture with no two neighbouring pixels alike, so any shift or wrong copy shows:
    width * height * 3 bytes, R, G, B per pixel."""
    rgb = bytearray(width * height * 3)
    for y in range(height):
        row = bytearray(width * 3)
        row[0::3] = bytes((x * 7 + y * 3) & 255 for x in range(width))
        row[1::3] = bytes(((x // 5) ^ (y // 5)) & 255 for x in range(width))
        row[2::3] = bytes((y * 11 + x // 64) & 255 for x in range(width))
        rgb[y * width * 3:(y + 1) * width * 3] = row
    return bytes(rgb)


def set_root_picture(display_name, width, height, rgb):
    """rgb: width * height * 3 bytes, row-major. The picture stays after this returns."""
    # 32-bit pixels 0x00RRGGBB, little-endian in memory: B, G, R, 0.
    pixels = bytearray(width * height * 4)
    pixels[0::4] = rgb[2::3]
    pixels[1::4] = rgb[1::3]
    pixels[2::4] = rgb[0::3]
    set_root_pixels(display_name, width, height, bytes(pixels), 24)


def set_root_pixels(display_name, width, height, pixels, depth):
    """pixels: width * height 32-bit pixels of the screen's default visual, little-endian,
    row-major, for a screen of `depth` bits. The picture stays after this returns."""
    x = _xlib()
    dpy = x.XOpenDisplay(display_name.encode())
    if not dpy:
        raise RuntimeError("cannot open display " + display_name)
    screen = x.XDefaultScreen(dpy)
    if x.XDefaultDepth(dpy, screen) != depth:
        raise RuntimeError("the test needs a %d-bit screen" % depth)
    root = x.XRootWindow(dpy, screen)
    data = ctypes.create_string_buffer(pixels, len(pixels))
    image = x.XCreateImage(dpy, x.XDefaultVisual(dpy, screen), depth, ZPIXMAP, 0, data, width,
                           height, 32, width * 4)
    pixmap = x.XCreatePixmap(dpy, root, width, height, depth)
    x.XPutImage(dpy, pixmap, x.XDefaultGC(dpy, screen), image, 0, 0, 0, 0, width, height)
    x.XSetWindowBackgroundPixmap(dpy, root, pixmap)
    x.XClearWindow(dpy, root)
    # The root keeps its picture after this client has gone.
    x.XSetCloseDownMode(dpy, RETAIN_PERMANENT)
    x.XSync(dpy, 0)
    # The image's memory is Python's; leaving the image undestroyed keeps Xlib off it.
    x.XCloseDisplay(dpy)


def root_pixels(display_name):
    """What the screen shows, as the server keeps it: (width, height, 32-bit pixels as a list,
    row-major, (red, green, blue) masks). For a screen stored in 32 bits a pixel."""
    x = _xlib()
    dpy = x.XOpenDisplay(display_name.encode())
    if not dpy:
        raise RuntimeError("cannot open display " + display_name)
    try:
        screen = x.XDefaultScreen(dpy)
        x.XDisplayWidth.argtypes = x.XDisplayHeight.argtypes = [ctypes.c_void_p, ctypes.c_int]
        width, height = x.XDisplayWidth(dpy, screen), x.XDisplayHeight(dpy, screen)
        image = x.XGetImage(dpy, x.XRootWindow(dpy, screen), 0, 0, width, height,
                            ctypes.c_ulong(-1).value, ZPIXMAP)
        if not image:
            raise RuntimeError("cannot read the root window")
        try:
            i = image.contents
            if i.bits_per_pixel != 32 or i.byte_order != 0:
                raise RuntimeError("the test needs 32-bit little-endian pixels")
            data = ctypes.string_at(i.data, i.bytes_per_line * height)
            pixels = []
            for y in range(height):
                row = data[y * i.bytes_per_line:y * i.bytes_per_line + width * 4]
                pixels.extend(memoryview(row).cast("I"))
            return width, height, pixels, (i.red_mask, i.green_mask, i.blue_mask)
        finally:
            x.XDestroyImage(image)
    finally:
        x.XCloseDisplay(dpy)


class _CursorImage(ctypes.Structure):
    _fields_ = [("x", ctypes.c_short), ("y", ctypes.c_short), ("width", ctypes.c_ushort),
                ("height", ctypes.c_ushort), ("xhot", ctypes.c_ushort), ("yhot", ctypes.c_ushort),
                ("serial", ctypes.c_ulong), ("pixels", ctypes.c_void_p), ("atom", ctypes.c_ulong),
                ("name", ctypes.c_char_p)]


def cursor_shape(display_name):
    """(width, height, hotspot x, hotspot y) of the cursor shown now, through XFixes."""
    x = _xlib()
    fixes = ctypes.CDLL(ctypes.util.find_library("Xfixes") or "libXfixes.so.3")
    fixes.XFixesGetCursorImage.restype = ctypes.POINTER(_CursorImage)
    fixes.XFixesGetCursorImage.argtypes = [ctypes.c_void_p]
    dpy = x.XOpenDisplay(display_name.encode())
    if not dpy:
        raise RuntimeError("cannot open display " + display_name)
    try:
        image = fixes.XFixesGetCursorImage(dpy)
        if not image:
            return None
        i = image.contents
        return (i.width, i.height, i.xhot, i.yhot)
    finally:
        x.XCloseDisplay(dpy)
