#!/usr/bin/env python3
"""The desktop program used as a person uses it, in a private X session: name a database,
import a folder of photos, choose a target, set the options, compose, scroll the growing
mosaic, close the window; then check the database file and the saved mosaic. The status
line is heard as a screen reader hears it: every text it announces, in order.

Usage: desktop_e2e.py QUILTORA ARTEFACT_FOLDER
Screenshots of every stage and the logs are left in ARTEFACT_FOLDER."""

import os
import re
import shutil
import sys
import tempfile
import time

sys.dont_write_bytecode = True  # nothing of the test's own lands in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from e2e_session import Session, send_close_request  # noqa: E402
from e2e_files import (make_photos, make_target, read_database,  # noqa: E402
                       read_bmp_header, bmp_distinct_colours)

try:
    from e2e_desktop import (Desktop, DesktopError, NameRecorder, Screen, Atspi,  # noqa: E402
                             connect, wait_for)
except (ImportError, ValueError) as error:
    sys.exit(f"e2e: the accessibility bindings are missing ({error}); "
             "install python3-gi, gir1.2-atspi-2.0 and at-spi2-core (scripts/install-deps)")

SURFACE = 512
# Enough photos that the run outlasts the wheel turned over it; the grid shows 49 of them.
LANDSCAPE_PHOTOS = 88
PORTRAIT_PHOTOS = 8
# 3.00 x 1500 x 1100 gives 4500 x 3300; in Large landscape cells (64 x 48) that is 70 x 68
# cells in three passes, so the run shows pass numbers and lasts long enough to be scrolled.
TARGET_SIZE = (1500, 1100)
EXPECTED_LABEL_DEFAULT = "(4500 x 3296)"   # Small, Portrait: 12 x 16 cells
EXPECTED_LABEL_CHOSEN = "(4480 x 3264)"    # Large, Landscape: 64 x 48 cells


class Failure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


def check_sequence(what, heard, expected):
    """The texts heard are exactly those expected; on a difference, shows where."""
    if heard == expected:
        return
    at = next((i for i, (h, e) in enumerate(zip(heard, expected)) if h != e),
              min(len(heard), len(expected)))
    raise Failure(f"{what}: {len(heard)} texts where {len(expected)} were expected; from text "
                  f"{at} heard {heard[at:at + 4]}, expected {expected[at:at + 4]}")


def scan_texts(entries, database):
    """What the status line says for each step of a directory scan: the entry's fate, the
    save, the redraw of the grid (which keeps "Drawing..." while the database is empty)."""
    texts, pictures = [], 0
    for entry in entries:
        if entry.endswith(".bmp"):
            texts += [f"Loading: {entry}", f"Resizing: {entry}"]
            pictures += 1
        else:
            texts += [f"Skipping: {entry}"]
        texts += [f"Saving Database: {database}", "", "Drawing..."] + ([""] if pictures else [])
    return texts


class Run:
    def __init__(self, program, artefacts):
        self.program = program
        self.artefacts = artefacts
        self.shot_number = 0
        self.started = time.monotonic()
        self._controls = None
        self._found = {}
        self.process = None
        self.heard = None

    # --- looking at the window -------------------------------------------------------
    def main_window(self):
        return self.desktop.window("Quiltora")

    def controls(self):
        # The panel's controls stay where they are for the whole run: walk the tree once.
        if self._controls is None:
            window = self.main_window()
            if window is None:
                raise DesktopError("the main window is gone")
            self._controls = self.desktop.widgets(window)
        return self._controls

    def _once(self, key, finder):
        if key not in self._found:
            self._found[key] = finder()
        return self._found[key]

    def find(self, role, name, index=0):
        matches = [w for w in self.controls() if w.role == role and w.name == name]
        if len(matches) <= index:
            raise DesktopError(f"no {role} named {name!r} (#{index})")
        return matches[index]

    def preview(self):
        return self._once("preview", self._find_preview)

    def _find_preview(self):
        # The largest unnamed pane: the 512 x 512 picture and its border.
        panes = [w for w in self.controls() if w.role == "panel" and not w.name
                 and w.accessible.get_child_count() == 0]
        return max(panes, key=lambda w: w.rect[2] * w.rect[3])

    def field_beside(self, widget):
        """The text field on the same row as `widget`, nearest to its right."""
        x, y, w, h = widget.rect
        middle = y + h // 2
        fields = [f for f in self.controls() if f.role == "text"
                  and f.rect[1] <= middle <= f.rect[1] + f.rect[3] and f.rect[0] >= x + w // 2]
        if not fields:
            raise DesktopError(f"no field beside {widget}")
        return min(fields, key=lambda f: f.rect[0])

    def result_field(self):
        return self._once("result_field", self._find_result_field)

    def _find_result_field(self):
        # The field under the Picture Scale row that spans the group.
        scale = self.field_beside(self.find("label", "Picture Scale:"))
        below = [f for f in self.controls() if f.role == "text" and f.rect[1] > scale.rect[1]
                 + scale.rect[3] // 2]
        return min(below, key=lambda f: f.rect[1])

    def status_line(self):
        return self._once("status_line", self._find_status_line)

    def _find_status_line(self):
        # The text under the preview.
        px, py, pw, ph = self.preview().rect
        labels = [w for w in self.controls() if w.role == "label"
                  and w.rect[1] >= py + ph and w.rect[0] >= px - 4]
        if not labels:
            raise DesktopError("no status line under the preview")
        return min(labels, key=lambda w: w.rect[1])

    def size_label(self):
        return self._once("size_label", self._find_size_label)

    def _find_size_label(self):
        # The sunken label beside the Picture Scale field.
        scale = self.field_beside(self.find("label", "Picture Scale:"))
        x, y, w, h = scale.rect
        panes = [p for p in self.controls() if p.role in ("panel", "label")
                 and p.accessible.get_child_count() == 0
                 and p.rect[0] >= x + w and abs((p.rect[1] + p.rect[3] // 2) - (y + h // 2)) <= h]
        if not panes:
            raise DesktopError("no size label beside the Picture Scale field")
        return min(panes, key=lambda p: p.rect[0])

    def status(self):
        return self.status_line().text

    def wait_status(self, what, predicate, seconds):
        return wait_for(what, lambda: (lambda t: predicate(t) and (t or True))(self.status()),
                        seconds, interval=0.02)

    def note(self, what):
        print(f"e2e: {time.monotonic() - self.started:5.1f} s: {what}", file=sys.stderr)

    def announced_statuses(self):
        try:
            return self.heard.names_of(self.status_line()) if self.heard else []
        except Exception:
            return []

    def screenshot(self, stage):
        self.shot_number += 1
        self.note(f"screenshot {stage}")
        path = os.path.join(self.artefacts, f"{self.shot_number:02d}-{stage}.png")
        self.desktop.screenshot(path)
        return path

    # --- acting ----------------------------------------------------------------------
    def replace_text(self, field, text):
        """Click into the field, select what it holds and type over it."""
        self.desktop.click(field)
        wait_for("the field to take the focus", lambda: field.has_state(Atspi.StateType.FOCUSED), 5)
        self.desktop.key("ctrl+a")
        self.desktop.type(text)

    def choose_in_file_chooser(self, title, path, opener):
        """Open a chooser with opener(), type the path into its location field, accept."""
        def chooser_open():
            return self.desktop.window(title)
        chooser = None
        for _ in range(3):  # a click during the last step of a job is refused; click again
            opener()
            try:
                chooser = wait_for(f'the chooser "{title}"', chooser_open, 5)
                break
            except DesktopError:
                continue
        check(chooser is not None, f'the chooser "{title}" did not open')
        self.screenshot("chooser-" + re.sub(r"[^a-z]+", "-", title.lower()).strip("-"))

        def location():
            focused = [w for w in self.desktop.widgets(chooser)
                       if w.role == "text" and w.has_state(Atspi.StateType.FOCUSED)]
            return focused[0] if focused else None
        # No window manager gives the new window the keyboard: a person's click would.
        pattern = "^" + re.escape(title) + "$"
        self.desktop.xdotool("search", "--sync", "--onlyvisible", "--name", pattern,
                             "windowfocus", "--sync")
        entry = None
        for _ in range(3):  # typed too fast, completion can garble a path: type it again
            self.desktop.key("ctrl+l")
            try:
                entry = wait_for("the chooser's location field", location, 3)
            except DesktopError:
                continue
            self.desktop.key("ctrl+a", "BackSpace")
            self.desktop.type(path, delay=30)
            try:
                wait_for("the typed path", lambda: entry.text == path, 3)
                break
            except DesktopError:
                continue
        check(entry is not None, "the chooser's location field did not open")
        check(entry.text == path, f"the chooser's location field holds {entry.text!r}")
        closed = lambda: self.desktop.window(title) is None  # noqa: E731
        time.sleep(0.3)  # the field's completion reacts to typing; a Return during it is lost
        self.desktop.key("Return")
        try:
            wait_for(f'the chooser "{title}" to close', closed, 3)
        except DesktopError:
            # The first Return may only settle the field's completion: press "Open".
            self.note("Return did not close the chooser")
            opens = [w for w in self.desktop.widgets(chooser)
                     if w.role == "push button" and w.name == "Open"]
            check(opens, f'the chooser "{title}" has no "Open" button')
            self.desktop.click(opens[0])
            wait_for(f'the chooser "{title}" to close', closed, 10)

    # --- the scenario ----------------------------------------------------------------
    def scenario(self, session, root):
        work = os.path.join(root, "work")
        photos = os.path.join(root, "photos")
        pictures = os.path.join(root, "pictures")
        os.makedirs(work)
        os.makedirs(pictures)
        names = make_photos(photos, LANDSCAPE_PHOTOS, PORTRAIT_PHOTOS)
        target = os.path.join(pictures, "target.bmp")
        self.target_colour = make_target(target, *TARGET_SIZE)

        connect(session.env)
        self.heard = NameRecorder()
        # The plain one-thread composer (same mosaic, by the tests of the engine) keeps the
        # run long enough on any machine for a person to scroll it while it grows.
        process = session.start_program("quiltora", [self.program], cwd=work,
                                        extra_env={"QUILTORA_SCALAR": "1"})
        self.process = process
        self.desktop = Desktop(session.env, process.pid)
        wait_for("the main window in the accessibility tree", self.main_window, 20)
        self.wait_status("the version text", lambda t: t == "Quiltora - Version 1.21", 10)
        add_directory = self.find("push button", "+ Directory")
        check(not add_directory.enabled, '"+ Directory" is enabled before a database is named')
        self.screenshot("start")

        # 1. A database name: every keystroke opens the database of that name.
        name_field = self.field_beside(self.find("label", "Name:", 0))
        self.replace_text(name_field, "photos")
        wait_for("the typed database name", lambda: name_field.text == "photos", 5)
        wait_for('"+ Directory" to be enabled', lambda: add_directory.enabled, 5)
        check(not os.path.exists(os.path.join(work, "photos.qdb")),
              "naming a database that does not exist created its file")

        # 2. "+ Directory": pick any photo of the folder; one entry is imported per idle turn.
        scan_mark = self.heard.mark()
        self.choose_in_file_chooser("Graphic Directory...", os.path.join(photos, names[0]),
                                    lambda: self.desktop.click(add_directory))
        database = os.path.join(work, "photos.qdb")
        expected_size = len(names) * 16445

        def scan_done():
            return (os.path.exists(database) and os.path.getsize(database) == expected_size
                    and self.status() == "")
        wait_for("the scan to import every photo", scan_done, 60)
        self.check_grid(len(names))
        # The listing comes in bytewise name order, "." and ".." first.
        check_sequence("the scan's status texts",
                       self.heard.names_of(self.status_line(), scan_mark),
                       scan_texts([".", "..", "notes.txt"] + names, "photos.qdb"))
        self.screenshot("grid")

        # 3. The target, through its "..." chooser; the result name follows from it.
        target_button = self.find("push button", "...", 1)
        target_mark = self.heard.mark()
        self.choose_in_file_chooser("Graphic File...", target,
                                    lambda: self.desktop.click(target_button))
        target_field = self.field_beside(self.find("label", "Name:", 1))
        wait_for("the target name", lambda: target_field.text == "target.bmp", 10)
        wait_for("the result name", lambda: self.result_field().text == "QLTR_target.bmp", 5)
        self.wait_status("the status line to clear after loading", lambda t: t == "", 10)
        wait_for("the size label", lambda: self.size_label().name == EXPECTED_LABEL_DEFAULT, 5)
        self.check_preview_shows_target()
        check_sequence("the target chooser's status texts",
                       self.heard.names_of(self.status_line(), target_mark),
                       ["Loading: target.bmp", ""])
        self.screenshot("target")

        # 4. Options: a percentage above 100 is corrected as it is typed.
        fade_field = self.field_beside(self.find("check box", "Fade to Black"))
        self.replace_text(fade_field, "150")
        wait_for("150 % corrected to 100", lambda: fade_field.text == "100", 5)
        tint_field = self.field_beside(self.find("check box", "Multiplicative Tinting"))
        check(tint_field.text == "400", f"Multiplicative Tinting holds {tint_field.text!r}")
        for role, name in (("radio button", "Large"), ("radio button", "Landscape"),
                           ("radio button", "  Fast")):
            button = self.find(role, name)
            self.desktop.click(button)
            wait_for(f'"{name.strip()}" to be selected', lambda: self.find(role, name).checked, 5)
        check(not self.find("radio button", "Small").checked, '"Small" still selected')
        check(not self.find("radio button", "  Accurate").checked, '"Accurate" still selected')
        label = wait_for("the size label for Large, Landscape",
                         lambda: (lambda n: n if n == EXPECTED_LABEL_CHOSEN else None)(
                             self.size_label().name), 5)
        match = re.fullmatch(r"\((\d+) x (\d+)\)", label)
        shown_size = (int(match.group(1)), int(match.group(2)))
        self.screenshot("options")

        # 5. The run; the mosaic is scrolled with the mouse wheel while it grows.
        start = self.find("push button", "Start Generation Of Quiltora Picture...")
        px, py, pw, ph = self.preview().rect
        sx, sy = start.centre
        run_mark = self.heard.mark()
        # Press start; once the first MiniPic is being processed, turn the wheel over the
        # preview, down and (with shift) to the right: the turns are handled between the
        # run's steps.
        self.desktop.xdotool("mousemove", "--sync", sx, sy, "click", 1,
                             "mousemove", "--sync", px + pw // 2, py + ph // 2)
        self.note("run started")
        wait_for("the run's first step",
                 lambda: any(t.startswith("Processing: ")
                             for t in self.heard.names_of(self.status_line(), run_mark)),
                 20, 0.01)
        self.desktop.xdotool("click", "--repeat", 6, "--delay", 1, 5,
                             "keydown", "shift", "click", "--repeat", 4, "--delay", 1, 5,
                             "keyup", "shift")
        bars = [w for w in self.controls() if w.role == "scroll bar"]
        check(len(bars) == 2, f"{len(bars)} scroll bars")
        vertical = max(bars, key=lambda b: b.rect[3])
        horizontal = max(bars, key=lambda b: b.rect[2])
        wait_for("the bars to follow the wheel",
                 lambda: vertical.value == 6 * 16 and horizontal.value == 4 * 16, 10, 0.01)
        during = self.status()
        check(during.startswith("Processing: "),
              f"the run ended before its mosaic could be scrolled (status {during!r})")
        self.screenshot("scrolled")
        self.wait_status("the end of the run", lambda t: t == "Finished! New version saved...", 90)
        self.note("run finished")
        # Every MiniPic, newest first, is offered in every pass, the portrait ones too.
        steps = [f"Processing: {name} - Pass {p} / 3"
                 for p in (1, 2, 3) for name in reversed(names)]
        check_sequence("the run's status texts",
                       self.heard.names_of(self.status_line(), run_mark),
                       ["Loading: target.bmp", "Rescaling and storing quick-info...", "Drawing..."]
                       + steps
                       + ["Saving result: QLTR_target.bmp", "Finished! New version saved..."])
        self.check_preview_shows_target()
        check(vertical.value == 0 and horizontal.value == 0,
              "the bars were not returned to the target's top-left corner")
        self.screenshot("finished")

        # 6. Close the window; the program ends at once with exit code 0.
        window_ids = session.run(["xdotool", "search", "--onlyvisible", "--pid",
                                  str(process.pid), "--name", "^Quiltora$"]).stdout.split()
        check(window_ids, "no X window of the program")
        for window_id in window_ids:
            send_close_request(session.env["DISPLAY"], int(window_id))
        try:
            code = process.wait(timeout=10)
        except Exception:
            raise Failure("the program did not end when its window was closed")
        check(code == 0, f"the program ended with exit code {code}")

        # 7. What the program left behind.
        records = read_database(database)
        check(len(records) == len(names), f"{len(records)} records in the database")
        check(sorted(n for n, _ in records) == sorted(names),
              f"database names {[n for n, _ in records]}")
        for name, landscape in records:
            wide = int(name[1:3]) <= LANDSCAPE_PHOTOS
            check(landscape == (1 if wide else 0), f"{name} stored with landscape {landscape}")
        result = os.path.join(work, "QLTR_target.bmp")
        check(os.path.exists(result), "no result file")
        size = read_bmp_header(result)
        check(size == shown_size, f"result is {size[0]} x {size[1]}, the label showed {label}")
        check(bmp_distinct_colours(result) > 16, "the result is nearly uniform")
        session.run(["convert", result, "-resize", "25%",
                     os.path.join(self.artefacts, f"{self.shot_number + 1:02d}-result.png")])

    def check_grid(self, count):
        """Every MiniPic shown has a thumbnail in its cell (seven rows of seven are shown);
        with fewer, the cell after the last is black."""
        px, py, pw, ph = self.preview().rect
        left, top = px + (pw - SURFACE) // 2, py + (ph - SURFACE) // 2

        def grid_shown():
            screen = Screen(self.desktop.env)
            cells = [screen.mean(left + 72 * (i % 7) + 4, top + 72 * (i // 7) + 4, 72, 72)
                     for i in range(min(count + 1, 49))]
            return all(c > 8 for c in cells[:count]) and (count >= 49 or cells[count] == 0)
        wait_for("the grid of thumbnails", grid_shown, 10)

    def check_preview_shows_target(self):
        """The target is on show from its top-left corner, pixel for pixel."""
        px, py, pw, ph = self.preview().rect
        left, top = px + (pw - SURFACE) // 2, py + (ph - SURFACE) // 2
        # Inside the frame's rounded corners, which cover the outermost pixels.
        points = [(x, y) for x in (3, 37, 200, 508) for y in (3, 41, 300, 508)]

        def shown():
            screen = Screen(self.desktop.env)
            for x, y in points:
                seen, wanted = screen.pixel(left + x, top + y), self.target_colour(x, y)
                if seen != wanted:
                    raise DesktopError(f"preview pixel ({x}, {y}) is {seen}, the target's is "
                                       f"{wanted} (preview at {px}, {py}, {pw} x {ph})")
            return True
        wait_for("the target in the preview", shown, 10)


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    program, artefacts = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    os.makedirs(artefacts, exist_ok=True)
    for old in os.listdir(artefacts):
        if old.endswith((".png", ".log")):
            os.remove(os.path.join(artefacts, old))
    root = tempfile.mkdtemp(prefix="quiltora-e2e-")
    run = Run(program, artefacts)
    started = time.monotonic()
    outcome = 1
    try:
        with Session(root, artefacts) as session:
            try:
                run.scenario(session, root)
                outcome = 0
            except (Failure, DesktopError) as error:
                print(f"e2e: FAILED: {error}", file=sys.stderr)
                code = run.process.poll() if run.process else None
                if code is not None:
                    print(f"e2e: the program had ended with exit code {code}", file=sys.stderr)
                try:
                    run.screenshot("failure")
                except Exception:
                    pass
    finally:
        with open(os.path.join(artefacts, "status-texts.log"), "w") as f:
            f.write("\n".join(repr(t) for t in run.announced_statuses()) + "\n")
        shutil.rmtree(root, ignore_errors=True)
    print(f"e2e: {'passed' if outcome == 0 else 'failed'} in {time.monotonic() - started:.1f} s; "
          f"screenshots in {artefacts}")
    return outcome


if __name__ == "__main__":
    sys.exit(main())
