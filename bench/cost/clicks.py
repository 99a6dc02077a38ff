# Real clicks on a shown window and the time until its change is on the
# screen, from outside the program: XTest presses and releases the button at
# a control's place, then the region that must change is read back from the
# X server until its pixels differ. The server paints in order, so pixels
# that changed mean the window's repaint has reached the screen.
import ctypes
import subprocess
import time

from cost.processes import now_ns

ALL_PLANES = ctypes.c_ulong(~0 & 0xFFFFFFFFFFFFFFFF)
Z_PIXMAP = 2


class XImage(ctypes.Structure):
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                ("format", ctypes.c_int), ("data", ctypes.c_void_p), ("byte_order", ctypes.c_int),
                ("bitmap_unit", ctypes.c_int), ("bitmap_bit_order", ctypes.c_int), ("bitmap_pad", ctypes.c_int),
                ("depth", ctypes.c_int), ("bytes_per_line", ctypes.c_int), ("bits_per_pixel", ctypes.c_int)]


def _libraries():
    x11 = ctypes.CDLL("libX11.so.6")
    xtst = ctypes.CDLL("libXtst.so.6")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XDefaultRootWindow.restype = ctypes.c_ulong
    x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
    x11.XGetImage.restype = ctypes.POINTER(XImage)
    x11.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                              ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
    x11.XDestroyImage.argtypes = [ctypes.POINTER(XImage)]
    x11.XTranslateCoordinates.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_int,
                                          ctypes.c_int, ctypes.POINTER(ctypes.c_int), ctypes.POINTER(ctypes.c_int),
                                          ctypes.POINTER(ctypes.c_ulong)]
    x11.XFlush.argtypes = [ctypes.c_void_p]
    x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
    xtst.XTestFakeMotionEvent.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int, ctypes.c_int,
                                          ctypes.c_ulong]
    xtst.XTestFakeButtonEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
    return x11, xtst


def find_window(name, timeout=20):
    found = subprocess.run(["timeout", str(timeout), "xdotool", "search", "--sync", "--onlyvisible", "--name",
                            f"^{name}$"], capture_output=True, text=True)
    if not found.stdout.split():
        raise RuntimeError(f"no visible window named {name}")
    return int(found.stdout.split()[0])


class Clicker:
    """Clicks at places in a window's client area and times the change of a region of it."""

    def __init__(self, window):
        self.x11, self.xtst = _libraries()
        self.display = self.x11.XOpenDisplay(None)
        if not self.display:
            raise RuntimeError("cannot open the X display")
        self.window = window

    def _pixels(self, region):
        width, height, left, top = region
        image = self.x11.XGetImage(self.display, self.window, left, top, width, height, ALL_PLANES, Z_PIXMAP)
        if not image:
            raise RuntimeError("cannot read the window's pixels")
        data = ctypes.string_at(image.contents.data, image.contents.bytes_per_line * height)
        self.x11.XDestroyImage(image)
        return data

    def _root_place(self, x, y):
        root_x, root_y, child = ctypes.c_int(), ctypes.c_int(), ctypes.c_ulong()
        root = self.x11.XDefaultRootWindow(self.display)
        self.x11.XTranslateCoordinates(self.display, self.window, root, x, y, ctypes.byref(root_x),
                                       ctypes.byref(root_y), ctypes.byref(child))
        return root_x.value, root_y.value

    def click_ms(self, at, region, timeout_s=1.0):
        """Milliseconds from the button's release until the region's pixels changed; None if they did not."""
        before = self._pixels(region)
        x, y = self._root_place(*at)
        self.xtst.XTestFakeMotionEvent(self.display, -1, x, y, 0)
        self.xtst.XTestFakeButtonEvent(self.display, 1, 1, 0)
        self.x11.XSync(self.display, 0)
        self.xtst.XTestFakeButtonEvent(self.display, 1, 0, 0)
        self.x11.XFlush(self.display)
        released = now_ns()
        deadline = released + int(timeout_s * 1e9)
        while now_ns() < deadline:
            if self._pixels(region) != before:
                return (now_ns() - released) / 1e6
        return None

    def close(self):
        self.x11.XCloseDisplay(self.display)


def read_positions(path):
    """The controls' places the build wrote (NAME_AT="X Y", NAME_CROP=WxH+L+T)."""
    places = {}
    with open(path) as positions:
        for line in positions:
            if "=" not in line or line.startswith("#"):
                continue
            name, value = line.strip().split("=", 1)
            places[name] = value.strip('"')
    return places


def at(places, name):
    x, y = places[f"{name}_AT"].split()
    return int(x), int(y)


def crop(places, name):
    size, left, top = places[f"{name}_CROP"].split("+")
    width, height = size.split("x")
    return int(width), int(height), int(left), int(top)


def click_series(window, places, clicks, spacing_s=0.15):
    """POWER on (the channel steps only on air), then alternate "+" and "-" clicks, each timed until the
    channel display changed: (times ms, clicks not shown)."""
    clicker = Clicker(window)
    times, missed = [], 0
    try:
        if clicker.click_ms(at(places, "POWER_SW"), crop(places, "STATUS"), timeout_s=5) is None:
            raise RuntimeError("POWER did not change the status shown")
        time.sleep(spacing_s)
        for i in range(clicks):
            shown = clicker.click_ms(at(places, "UP" if i % 2 == 0 else "DOWN"), crop(places, "IMGCLOCK"))
            if shown is None:
                missed += 1
            else:
                times.append(shown)
            time.sleep(spacing_s)
    finally:
        clicker.close()
    return times, missed
