"""Seeing and touching the program's window from outside: the accessibility tree tells
where each control is and what it says; xdotool moves the mouse and types, as a person
would."""

import os
import subprocess
import time

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, GLib  # noqa: E402


class DesktopError(Exception):
    pass


def wait_for(what, probe, seconds, interval=0.05):
    """Polls probe() until it gives something true; fails with `what` after `seconds`."""
    deadline = time.monotonic() + seconds
    last_error = None
    while True:
        hear_events()
        try:
            value = probe()
            if value:
                return value
        except Exception as error:  # the window may be busy or changing under us
            last_error = error
        if time.monotonic() > deadline:
            detail = f" (last error: {last_error})" if last_error else ""
            raise DesktopError(f"timed out after {seconds} s waiting for {what}{detail}")
        time.sleep(interval)


def connect(env):
    """Joins the accessibility bus of the session whose environment is `env`."""
    os.environ.update(env)
    Atspi.init()
    # A step of the program's work may hold its answers back for a moment.
    Atspi.set_timeout(5000, 20000)


def hear_events():
    """Lets the accessibility events that have arrived reach their listeners."""
    context = GLib.MainContext.default()
    while context.iteration(False):
        pass


class NameRecorder:
    """Every name the program's widgets announce, in order, as a screen reader hears them.
    Start it before the program, so the program knows from the start that someone listens."""

    def __init__(self):
        self.heard = []  # (accessible, name)
        self._listener = Atspi.EventListener.new(self._hear)
        self._listener.register("object:property-change:accessible-name")

    def _hear(self, event):
        name = event.any_data if isinstance(event.any_data, str) else None
        if name is not None:
            self.heard.append((event.source, name))

    def names_of(self, widget, since=0):
        hear_events()
        return [name for source, name in self.heard[since:] if source == widget.accessible]

    def mark(self):
        hear_events()
        return len(self.heard)


class Widget:
    def __init__(self, accessible):
        self.accessible = accessible

    @property
    def role(self):
        return self.accessible.get_role_name()

    @property
    def name(self):
        return self.accessible.get_name() or ""

    @property
    def text(self):
        count = Atspi.Text.get_character_count(self.accessible)
        return Atspi.Text.get_text(self.accessible, 0, count)

    @property
    def rect(self):
        r = self.accessible.get_extents(Atspi.CoordType.SCREEN)
        return r.x, r.y, r.width, r.height

    @property
    def centre(self):
        x, y, w, h = self.rect
        return x + w // 2, y + h // 2

    def has_state(self, state):
        return self.accessible.get_state_set().contains(state)

    @property
    def enabled(self):
        return self.has_state(Atspi.StateType.SENSITIVE)

    @property
    def checked(self):
        return self.has_state(Atspi.StateType.CHECKED)

    @property
    def value(self):
        return Atspi.Value.get_current_value(self.accessible)

    def __repr__(self):
        return f"<{self.role} {self.name!r} at {self.rect}>"


def _walk(accessible, found):
    found.append(Widget(accessible))
    for i in range(accessible.get_child_count()):
        child = accessible.get_child_at_index(i)
        if child is not None:
            _walk(child, found)


class Desktop:
    """The program's accessible windows, read afresh on every question."""

    def __init__(self, env, pid):
        self.env = env
        self.pid = pid

    def application(self):
        desktop = Atspi.get_desktop(0)
        for i in range(desktop.get_child_count()):
            app = desktop.get_child_at_index(i)
            if app is not None and app.get_process_id() == self.pid:
                app.clear_cache()
                return app
        return None

    def windows(self):
        app = self.application()
        if app is None:
            return []
        return [Widget(app.get_child_at_index(i)) for i in range(app.get_child_count())]

    def window(self, title):
        for window in self.windows():
            if window.name == title:
                return window
        return None

    def widgets(self, window):
        found = []
        _walk(window.accessible, found)
        return found

    # Input, through the X server like a person's.
    def xdotool(self, *args):
        result = subprocess.run(["xdotool", *map(str, args)], env=self.env,
                                capture_output=True, text=True, timeout=20)
        if result.returncode != 0:
            raise DesktopError(f"xdotool {' '.join(map(str, args))}: {result.stderr.strip()}")
        return result.stdout

    def click(self, widget, button=1):
        x, y = widget.centre
        self.xdotool("mousemove", "--sync", x, y)
        self.xdotool("click", button)

    def click_at(self, x, y, button=1, repeat=1):
        self.xdotool("mousemove", "--sync", x, y)
        self.xdotool("click", "--repeat", repeat, "--delay", 40, button)

    def key(self, *keys):
        self.xdotool("key", "--delay", 40, *keys)

    def type(self, text, delay=60):
        self.xdotool("type", "--delay", delay, text)

    def screenshot(self, path):
        subprocess.run(["import", "-window", "root", path], env=self.env, check=True,
                       capture_output=True, timeout=20)


class Screen:
    """The whole screen's pixels at one moment, for looking at what the preview shows."""

    def __init__(self, env):
        ppm = subprocess.run(["import", "-window", "root", "-depth", "8", "ppm:-"], env=env,
                             check=True, capture_output=True, timeout=20).stdout
        # Header: P6, width, height, maximum, each separated by whitespace.
        fields, at = [], 0
        while len(fields) < 4:
            while ppm[at:at + 1].isspace():
                at += 1
            start = at
            while not ppm[at:at + 1].isspace():
                at += 1
            fields.append(ppm[start:at])
        if fields[0] != b"P6" or fields[3] != b"255":
            raise DesktopError("unexpected screenshot format")
        self.width, self.height = int(fields[1]), int(fields[2])
        self.pixels = ppm[at + 1:]

    def pixel(self, x, y):
        i = (y * self.width + x) * 3
        return tuple(self.pixels[i:i + 3])

    def mean(self, x, y, w, h):
        """Mean channel value over a rectangle, 0 to 255."""
        total = 0
        for row in range(y, y + h):
            i = (row * self.width + x) * 3
            total += sum(self.pixels[i:i + w * 3])
        return total / (w * h * 3)
