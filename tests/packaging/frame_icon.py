#!/usr/bin/env python3
"""frame_icon.py WINDOW ICON_DIR: whether the icon a window gave the window manager (the pixmap
of its WM_HINTS, which an X toolkit sets without a desktop) is ours: the pixmap's size must be
one of ICON_DIR/NxN.png and its opaque pixels must match that image's. Exit 0 when it is, 1
with the reason when not. Reads the pixmap through Xlib (libX11) and our image through
ImageMagick's convert."""
import ctypes
import os
import subprocess
import sys

V, UL, I, UI = ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_uint


class Hints(ctypes.Structure):
    _fields_ = [("flags", ctypes.c_long), ("input", I), ("initial_state", I), ("icon_pixmap", UL),
                ("icon_window", UL), ("icon_x", I), ("icon_y", I), ("icon_mask", UL),
                ("window_group", UL)]


class XImage(ctypes.Structure):
    _fields_ = [("width", I), ("height", I), ("xoffset", I), ("format", I),
                ("data", ctypes.POINTER(ctypes.c_ubyte)), ("byte_order", I), ("bitmap_unit", I),
                ("bitmap_bit_order", I), ("bitmap_pad", I), ("depth", I), ("bytes_per_line", I),
                ("bits_per_pixel", I)]


def window_icon(window):
    x = ctypes.CDLL("libX11.so.6")
    x.XOpenDisplay.restype = V
    x.XGetWMHints.restype = ctypes.POINTER(Hints)
    x.XGetWMHints.argtypes = [V, UL]
    x.XGetGeometry.argtypes = [V, UL] + [ctypes.POINTER(t) for t in (UL, I, I, UI, UI, UI, UI)]
    x.XGetImage.restype = ctypes.POINTER(XImage)
    x.XGetImage.argtypes = [V, UL, I, I, UI, UI, UL, I]
    d = x.XOpenDisplay(None)
    if not d:
        sys.exit("cannot open the display")
    hints = x.XGetWMHints(d, window)
    if not hints or not hints.contents.flags & 4:  # IconPixmapHint
        return None
    geometry = [t() for t in (UL, I, I, UI, UI, UI, UI)]
    if not x.XGetGeometry(d, hints.contents.icon_pixmap, *geometry):
        sys.exit("the icon pixmap has no geometry")
    w, h = geometry[3].value, geometry[4].value
    image = x.XGetImage(d, hints.contents.icon_pixmap, 0, 0, w, h, 0xFFFFFFFF, 2).contents  # ZPixmap
    if image.bits_per_pixel != 32:
        sys.exit("pixmap of %d bits per pixel" % image.bits_per_pixel)
    rgb = []
    for row in range(h):
        for col in range(w):
            p = row * image.bytes_per_line + col * 4  # BGRX, as a 24-bit screen stores it
            rgb.append((image.data[p + 2], image.data[p + 1], image.data[p]))
    return w, h, rgb


def main():
    window, icons = int(sys.argv[1], 0), sys.argv[2]
    got = window_icon(window)
    if got is None:
        print("the window has no icon pixmap")
        return 1
    w, h, rgb = got
    png = os.path.join(icons, "%dx%d.png" % (w, h))
    if not os.path.exists(png):
        print("the window's icon is %dx%d, a size our icon does not have" % (w, h))
        return 1
    rgba = subprocess.run(["convert", png, "-depth", "8", "rgba:-"], check=True,
                          stdout=subprocess.PIPE).stdout
    opaque = [i for i in range(w * h) if rgba[4 * i + 3] == 255]
    diff = sum(abs(rgb[i][c] - rgba[4 * i + c]) for i in opaque for c in range(3))
    mean = diff / max(1, 3 * len(opaque))
    if not opaque or mean > 4:
        print("the window's %dx%d icon is not ours: mean difference %.1f over %d opaque pixels"
              % (w, h, mean, len(opaque)))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
