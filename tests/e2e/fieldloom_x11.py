"""Fieldloom in a real window on a private X server, for tests that drive the real binary.

- `Xvfb`: a virtual X server on a display number it picks itself (a context manager).
- `Fieldloom`: the program started on that server on Mesa's software Vulkan device (lavapipe), with
  its standard error stream kept in a file: waiting for its window, the window's title and size,
  screenshots, closing the window as a window manager would (WM_DELETE_WINDOW), the exit status.
- `Screenshot`: the pixels of a window, read as (r, g, b) tuples and saved as PNG or PPM.

Every wait polls with a timeout; nothing relies on fixed sleeps. Only the standard library and the
X tools of Debian's xvfb, xdotool, x11-utils and imagemagick packages are used."""

import ctypes
import contextlib
import ctypes.util
import fcntl
import os
import select
import struct
import subprocess
import tempfile
import time
import zlib

LAVAPIPE_ICD = "/usr/share/vulkan/icd.d/lvp_icd.x86_64.json"
SCREEN = "1920x1080x24"
TOOL_TIMEOUT = 20
# Display numbers and their sockets in /tmp/.X11-unix belong to the whole machine, whatever TMPDIR says:
# this lock is shared by every test run on it, of any checkout.
DISPLAY_LOCK = "/tmp/.fieldloom-xvfb.lock"


@contextlib.contextmanager
def display_numbers_held():
    """While held, no server of these tests starts or stops. A server that is shutting down removes
    the socket of its display number on the way out; a new server that took the same number meanwhile
    (its lock file was already gone) loses its socket after it was seen to accept clients, and the
    program started on it then cannot open the display."""
    with open(DISPLAY_LOCK, "a") as lock:
        fcntl.flock(lock, fcntl.LOCK_EX)
        try:
            yield
        finally:
            fcntl.flock(lock, fcntl.LOCK_UN)


class HarnessError(AssertionError):
    """A step of the harness did not happen: the message says which, and what was seen instead."""


def wait_for(probe, timeout, what, interval=0.05):
    """Calls probe until it returns something true and returns that. Raises HarnessError naming
    what was awaited, with the last value seen, when `timeout` seconds have passed."""
    deadline = time.monotonic() + timeout
    while True:
        last = probe()
        if last:
            return last
        if time.monotonic() >= deadline:
            raise HarnessError(f"timed out after {timeout:g} s waiting for {what} (last seen: {last!r})")
        time.sleep(interval)


class Xvfb:
    """A virtual X server with one screen, by default 1920 x 1080 at 24 bits. Xvfb picks a free
    display number itself (-displayfd), so several servers can run side by side.

    Use as a context manager; `display` is the display name (":N") and `env` a copy of this
    process's environment with DISPLAY set to it."""

    def __init__(self, screen=SCREEN, timeout=30):
        self.screen = screen
        self.timeout = timeout
        self.process = None
        self.log = None
        self.display = None
        self.env = None

    def __enter__(self):
        # A server that is shutting down at the moment a new one takes the same display number can
        # remove the new one's socket; such a server cannot be reached, so another one is started.
        for _ in range(3):
            with display_numbers_held():
                self._start()
                accepts = self._accepts_clients()
            if accepts:
                self.env = dict(os.environ, DISPLAY=self.display)
                return self
            self._stop()
        raise HarnessError("Xvfb started three times but never accepted a client")

    def _start(self):
        read_end, write_end = os.pipe()
        # Its messages go to a file: an unread pipe could fill up and stall the server.
        self.log = tempfile.TemporaryFile()
        try:
            self.process = subprocess.Popen(
                # -noreset: by default the server resets itself whenever its last client leaves (the
                # readiness probe, a program that ended), and a program that connects during the reset
                # is refused: "Failed to open display".
                ["Xvfb", "-displayfd", str(write_end), "-screen", "0", self.screen, "-nolisten", "tcp", "-noreset"],
                pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=self.log)
            os.close(write_end)
            number = self._read_display_number(read_end)
        finally:
            os.close(read_end)
        self.display = f":{number}"

    def _accepts_clients(self):
        deadline = time.monotonic() + self.timeout
        while time.monotonic() < deadline and self.process.poll() is None:
            probe = subprocess.run(["xdpyinfo", "-display", self.display], stdout=subprocess.DEVNULL,
                                   stderr=subprocess.DEVNULL)
            if probe.returncode == 0:
                return True
            time.sleep(0.05)
        return False

    def _read_display_number(self, read_end):
        text = b""
        deadline = time.monotonic() + self.timeout
        while not text.endswith(b"\n"):
            remaining = deadline - time.monotonic()
            ready, _, _ = select.select([read_end], [], [], max(remaining, 0))
            chunk = os.read(read_end, 64) if ready else b""
            if not chunk:
                self.process.kill()
                self.process.wait()
                self.log.seek(0)
                errors = self.log.read().decode(errors="replace").strip()
                raise HarnessError(f"Xvfb did not start: {errors}")
            text += chunk
        return int(text)

    def _stop(self):
        if self.process and self.process.poll() is None:
            with display_numbers_held():
                self.process.terminate()
                try:
                    self.process.wait(timeout=self.timeout)
                except subprocess.TimeoutExpired:
                    self.process.kill()
                    self.process.wait()
        if self.log:
            self.log.close()
            self.log = None

    def __exit__(self, *exc):
        self._stop()
        return False


class Screenshot:
    """The pixels of a window: `width` x `height`, rows top to bottom, 3 bytes (R, G, B) a pixel."""

    def __init__(self, width, height, rgb):
        self.width = width
        self.height = height
        self.rgb = rgb

    def pixel(self, x, y):
        """The (r, g, b) at window coordinates (x, y); x and y are rounded to whole pixels."""
        x, y = round(x), round(y)
        if not (0 <= x < self.width and 0 <= y < self.height):
            raise HarnessError(f"pixel ({x}, {y}) lies outside the {self.width} x {self.height} screenshot")
        offset = (y * self.width + x) * 3
        return tuple(self.rgb[offset:offset + 3])

    def save(self, path):
        """Writes the screenshot as PNG when the path ends in .png, else as binary PPM."""
        with open(path, "wb") as file:
            file.write(self._png() if path.endswith(".png") else self._ppm())

    def _ppm(self):
        return b"P6\n%d %d\n255\n" % (self.width, self.height) + bytes(self.rgb)

    def _png(self):
        def chunk(kind, data):
            return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

        stride = self.width * 3
        rows = b"".join(b"\x00" + bytes(self.rgb[y * stride:(y + 1) * stride]) for y in range(self.height))
        header = struct.pack(">IIBBBBB", self.width, self.height, 8, 2, 0, 0, 0)
        return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(rows, 6))
                + chunk(b"IEND", b""))

    @classmethod
    def from_ppm(cls, data):
        """Parses a binary PPM (P6, maximum value 255), as ImageMagick writes it."""
        fields = []
        position = 0
        while len(fields) < 4:
            while data[position:position + 1].isspace():
                position += 1
            if data[position:position + 1] == b"#":
                position = data.index(b"\n", position)
                continue
            end = position
            while not data[end:end + 1].isspace():
                end += 1
            fields.append(data[position:end])
            position = end
        magic, width, height, maximum = fields[0], int(fields[1]), int(fields[2]), int(fields[3])
        if magic != b"P6" or maximum != 255:
            raise HarnessError(f"unexpected screenshot format {magic!r} with maximum {maximum}")
        pixels = data[position + 1:position + 1 + width * height * 3]
        if len(pixels) != width * height * 3:
            raise HarnessError(f"screenshot truncated: {len(pixels)} of {width * height * 3} bytes")
        return cls(width, height, pixels)


def capture_window(env, window_id):
    """A screenshot of the window's contents (ImageMagick's import)."""
    result = subprocess.run(["import", "-silent", "-window", str(window_id), "-depth", "8", "ppm:-"], env=env,
                            capture_output=True, timeout=TOOL_TIMEOUT)
    if result.returncode != 0:
        raise HarnessError(f"import failed: {result.stderr.decode(errors='replace').strip()}")
    return Screenshot.from_ppm(result.stdout)


def window_geometry(env, window_id):
    """(width, height) of the window as the X server has it."""
    output = subprocess.run(["xwininfo", "-id", str(window_id)], env=env, capture_output=True, text=True,
                            check=True, timeout=TOOL_TIMEOUT).stdout
    values = {}
    for line in output.splitlines():
        key, _, value = line.strip().partition(":")
        values[key] = value.strip()
    return int(values["Width"]), int(values["Height"])


def window_title(env, window_id):
    return subprocess.run(["xdotool", "getwindowname", str(window_id)], env=env, capture_output=True, text=True,
                          check=True, timeout=TOOL_TIMEOUT).stdout.rstrip("\n")


class _XClientMessageEvent(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                ("format", ctypes.c_int), ("data", ctypes.c_long * 5)]


class _XEvent(ctypes.Union):
    _fields_ = [("xclient", _XClientMessageEvent), ("pad", ctypes.c_long * 24)]


def request_close(display_name, window_id):
    """Asks the window to close as a window manager does: a WM_PROTOCOLS client message carrying
    WM_DELETE_WINDOW. (xdotool's windowclose destroys the window instead, which no user can do.)"""
    xlib = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
    xlib.XOpenDisplay.restype = ctypes.c_void_p
    xlib.XOpenDisplay.argtypes = [ctypes.c_char_p]
    xlib.XInternAtom.restype = ctypes.c_ulong
    xlib.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    xlib.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long,
                                ctypes.POINTER(_XEvent)]
    xlib.XFlush.argtypes = [ctypes.c_void_p]
    xlib.XCloseDisplay.argtypes = [ctypes.c_void_p]

    connection = xlib.XOpenDisplay(display_name.encode())
    if not connection:
        raise HarnessError(f"cannot open X display {display_name}")
    try:
        client_message = 33  # ClientMessage
        event = _XEvent()
        event.xclient.type = client_message
        event.xclient.window = int(window_id)
        event.xclient.message_type = xlib.XInternAtom(connection, b"WM_PROTOCOLS", 0)
        event.xclient.format = 32
        event.xclient.data[0] = xlib.XInternAtom(connection, b"WM_DELETE_WINDOW", 0)
        event.xclient.data[1] = 0  # CurrentTime
        if not xlib.XSendEvent(connection, int(window_id), 0, 0, ctypes.byref(event)):
            raise HarnessError("XSendEvent refused the WM_DELETE_WINDOW message")
        xlib.XFlush(connection)
    finally:
        xlib.XCloseDisplay(connection)


class Fieldloom:
    """The program running on `display` (an entered Xvfb) in `working_dir`, on lavapipe.

    `vsscript_dir` is the folder of libvapoursynth-script.so.0 (it becomes LD_LIBRARY_PATH); None
    starts it without one. The standard error stream goes to `stderr_path`. `extra_env` adds or
    overrides environment variables."""

    def __init__(self, display, binary, vsscript_dir, working_dir, stderr_path, extra_env=None):
        self.display = display
        self.working_dir = working_dir
        self.stderr_path = stderr_path
        self.window_id = None
        # Its state folder (crash journals of scripts without a project) is the working directory's,
        # so no run sees the user's or another run's journals.
        self.env = dict(display.env, VK_ICD_FILENAMES=LAVAPIPE_ICD, VK_DRIVER_FILES=LAVAPIPE_ICD,
                        LD_LIBRARY_PATH=vsscript_dir or "", XDG_STATE_HOME=os.path.join(working_dir, ".state"))
        self.env.update(extra_env or {})
        with open(stderr_path, "wb") as stderr:
            self.process = subprocess.Popen([binary], cwd=working_dir, env=self.env, stdin=subprocess.DEVNULL,
                                            stdout=subprocess.DEVNULL, stderr=stderr)

    def stderr_text(self):
        with open(self.stderr_path, "rb") as file:
            return file.read().decode(errors="replace")

    def wait_for_window(self, timeout=30):
        """Waits until the process has a mapped window and returns its id. Raises HarnessError with
        the program's standard error stream when the process ends first."""
        def probe():
            if self.process.poll() is not None:
                raise HarnessError(f"fieldloom ended with status {self.process.returncode} before its window "
                                   f"appeared; stderr:\n{self.stderr_text()}")
            found = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(self.process.pid)],
                                   env=self.env, capture_output=True, text=True, timeout=TOOL_TIMEOUT)
            return found.stdout.split()

        self.window_id = int(wait_for(probe, timeout, "the fieldloom window")[0])
        return self.window_id

    def window_title(self):
        return window_title(self.env, self.window_id)

    def window_size(self):
        return window_geometry(self.env, self.window_id)

    def screenshot(self):
        return capture_window(self.env, self.window_id)

    def close(self):
        """Closes the window as the user does with the window manager's close button."""
        request_close(self.display.display, self.window_id)

    def wait_exit(self, timeout=30):
        """Waits for the process to end and returns its exit status (negative: killed by a signal)."""
        try:
            return self.process.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            raise HarnessError(f"fieldloom still runs {timeout:g} s after it was asked to end") from None

    def kill(self):
        """Ends the process if it still runs (for clean-up after a failure)."""
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()
