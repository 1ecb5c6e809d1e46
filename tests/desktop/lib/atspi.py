#!/usr/bin/env python3
"""What a screen reader sees of a program: its shown windows and controls through AT-SPI, on
the accessibility bus of the session bus in DBUS_SESSION_BUS_ADDRESS.

A program's popups (its tray panel on X11, its menus) are not among the windows it lists,
so, as a screen reader does, a watcher follows the program's events from its start and
keeps every window it has heard of; the suites ask it over a socket:

    atspi.py watch PID SOCKET      follow the program; answers the questions below
    atspi.py ask SOCKET find NAME [ROLE]
                                   the shown control named NAME (of the role, e.g. "push
                                   button") in the program's shown windows: prints
                                   "X Y WIDTH HEIGHT WX WY WW WH", its place on the screen,
                                   its place in its window and that window's size (Wayland
                                   tells a program nothing of where its windows are, so there
                                   the place on the screen is the place in the window); exits
                                   3 saying "no such button" when the program shows windows
                                   but none holds it
    atspi.py ask SOCKET texts      the names and texts of every shown control, one a line
    atspi.py ask SOCKET windows    each shown window: "ROLE<tab>NAME<tab>X Y WIDTH HEIGHT"
An answer exits 2 when the program has no shown window on the bus yet."""
import os
import socket
import sys

SHOWN = None  # set once pyatspi is loaded


def ask(path, question):
    client = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    client.connect(path)
    client.sendall(("\t".join(question) + "\n").encode())
    reply = b""
    while chunk := client.recv(65536):
        reply += chunk
    status, _, text = reply.decode().partition("\n")
    (sys.stdout if status == "0" else sys.stderr).write(text)
    sys.exit(int(status))


class Watcher:
    def __init__(self, pyatspi, pid):
        self.atspi = pyatspi
        self.pid = pid
        self.windows = {}  # path -> accessible of each window heard of

    def listen(self, event):
        try:
            source = event.source
            if source is None or source.get_process_id() != self.pid:
                return
            node = source
            for _ in range(64):
                parent = node.parent
                if parent is None or parent.getRole() == self.atspi.ROLE_APPLICATION:
                    break
                node = parent
            self.windows[node.path] = node
        except Exception:
            pass

    def listed_windows(self):
        desktop = self.atspi.Registry.getDesktop(0)
        for index in range(desktop.childCount):
            app = desktop.getChildAtIndex(index)
            try:
                if app is None or app.get_process_id() != self.pid:
                    continue
                for child in range(app.childCount):
                    window = app.getChildAtIndex(child)
                    if window is not None:
                        self.windows[window.path] = window
            except Exception:
                continue

    def shown(self, node):
        try:
            return node.getState().contains(self.atspi.STATE_SHOWING)
        except Exception:
            return False

    # The library keeps what it read of the program and mends it from the program's events:
    # an event it missed would leave a window that has closed shown in its copy for good.
    # Each answer is read afresh.
    def forget_what_was_read(self):
        for window in self.windows.values():
            window.clear_cache()

    def shown_windows(self):
        self.listed_windows()
        self.forget_what_was_read()
        found = [w for w in self.windows.values() if self.shown(w)]
        if not found:
            raise Answer(2, f"the program (process {self.pid}) shows no window on the accessibility bus\n")
        return found

    def descendants(self, node):
        for index in range(node.childCount):
            child = node.getChildAtIndex(index)
            if child is None or not self.shown(child):
                continue
            yield child
            yield from self.descendants(child)

    def extents(self, node, kind):
        box = node.queryComponent().getExtents(kind)
        return box.x, box.y, box.width, box.height

    def text_of(self, node):
        try:
            text = node.queryText()
            return text.getText(0, text.characterCount)
        except NotImplementedError:
            return ""

    def find(self, name, role=None):
        windows = self.shown_windows()
        for window in windows:
            for node in self.descendants(window):
                if node.name == name and (role is None or node.getRoleName() == role):
                    x, y, width, height = self.extents(node, self.atspi.DESKTOP_COORDS)
                    # Qt gives a popup's controls no place of their own in their window:
                    # both places are counted from what Qt takes for the screen's corner.
                    wx, wy, ww, wh = self.extents(window, self.atspi.DESKTOP_COORDS)
                    return f"{x} {y} {width} {height} {x - wx} {y - wy} {ww} {wh}\n"
        kind = role or "control"
        kind = "button" if kind == "push button" else kind
        names = ", ".join(repr(w.name) for w in windows)
        raise Answer(3, f'no such {kind}: "{name}" in the shown windows ({names})\n')

    def texts(self):
        lines = []
        for window in self.shown_windows():
            for node in self.descendants(window):
                lines += sorted({node.name, self.text_of(node)} - {""})
        return "".join(line + "\n" for line in lines)

    def list_windows(self):
        lines = []
        for window in self.shown_windows():
            x, y, width, height = self.extents(window, self.atspi.DESKTOP_COORDS)
            lines.append(f"{window.getRoleName()}\t{window.name}\t{x} {y} {width} {height}\n")
        return "".join(lines)

    def answer(self, question):
        try:
            if question[0] == "find":
                return "0\n" + self.find(*question[1:3])
            if question[0] == "texts":
                return "0\n" + self.texts()
            if question[0] == "windows":
                return "0\n" + self.list_windows()
            return f"1\nunknown question {question[0]}\n"
        except Answer as answer:
            return f"{answer.status}\n{answer.text}"
        except Exception as error:
            return f"1\nthe accessibility bus failed: {error}\n"


class Answer(Exception):
    def __init__(self, status, text):
        super().__init__(text)
        self.status, self.text = status, text


def watch(pid, path):
    import pyatspi
    from gi.repository import GLib

    watcher = Watcher(pyatspi, pid)
    for kind in ("object:state-changed:showing", "object:state-changed:focused", "window:activate",
                 "window:create", "object:children-changed"):
        pyatspi.Registry.registerEventListener(watcher.listen, kind)
    server = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    if os.path.exists(path):
        os.unlink(path)
    server.bind(path + ".new")
    server.listen(8)
    os.rename(path + ".new", path)

    def serve(_source, _condition):
        client, _ = server.accept()
        data = b""
        while not data.endswith(b"\n"):
            chunk = client.recv(4096)
            if not chunk:
                break
            data += chunk
        question = data.decode().rstrip("\n").split("\t")
        client.sendall(watcher.answer(question).encode())
        client.close()
        return True

    GLib.io_add_watch(server.fileno(), GLib.IO_IN, serve)
    pyatspi.Registry.start()


def main(args):
    if len(args) == 3 and args[0] == "watch":
        watch(int(args[1]), args[2])
    elif len(args) >= 3 and args[0] == "ask":
        ask(args[1], args[2:])
    else:
        sys.exit(__doc__)


main(sys.argv[1:])
