#!/usr/bin/env python3
"""A person's hand on a wlroots desktop with no input devices: a pointer of its own through
the compositor's virtual-pointer protocol, and the activation token a launcher hands to a
program it starts (xdg-activation). It speaks the Wayland wire protocol itself, so it needs
no binding library.

    wl-input.py serve      one pointer for a whole session: reads commands from standard
                           input, one a line, and answers each with "done" once the
                           compositor has taken it:
        click X Y [left|right]   move the pointer to X Y of the desktop and click
    wl-input.py token      print a fresh activation token
One pointer, in the seat from start to end, as a person's is. A seat whose last pointer goes
away stops offering one, and a program then drops its own: a pointer that comes back later
reaches it only once it has asked for one again.
The desktop's size comes from WL_INPUT_EXTENT (WIDTHxHEIGHT), 1280x1000 unless set."""
import os
import socket
import struct
import sys
import time

BUTTONS = {"left": 0x110, "right": 0x111}


class Connection:
    def __init__(self):
        path = os.path.join(os.environ["XDG_RUNTIME_DIR"], os.environ.get("WAYLAND_DISPLAY", "wayland-0"))
        self.sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.sock.connect(path)
        self.next_id = 2
        self.buffer = b""
        self.globals = {}
        self.handlers = {}
        registry = self.new_id()
        self.send(1, 1, struct.pack("<I", registry))  # wl_display.get_registry
        self.handlers[registry] = self.on_global
        self.roundtrip()

    def new_id(self):
        self.next_id += 1
        return self.next_id - 1

    def send(self, target, opcode, payload=b""):
        self.sock.sendall(struct.pack("<II", target, (8 + len(payload)) << 16 | opcode) + payload)

    def on_global(self, opcode, payload):
        if opcode == 0:
            name, = struct.unpack_from("<I", payload)
            interface, rest = string_at(payload, 4)
            version, = struct.unpack_from("<I", payload, rest)
            self.globals[interface] = (name, version)

    def dispatch_one(self):
        while len(self.buffer) < 8 or len(self.buffer) < (struct.unpack_from("<I", self.buffer, 4)[0] >> 16):
            chunk = self.sock.recv(65536)
            if not chunk:
                sys.exit("wl-input.py: the compositor closed the connection")
            self.buffer += chunk
        target, header = struct.unpack_from("<II", self.buffer)
        size, opcode = header >> 16, header & 0xFFFF
        payload, self.buffer = self.buffer[8:size], self.buffer[size:]
        if target == 1 and opcode == 0:  # wl_display.error
            _, code = struct.unpack_from("<II", payload)
            message, _ = string_at(payload, 8)
            sys.exit(f"wl-input.py: protocol error {code}: {message}")
        handler = self.handlers.get(target)
        if handler:
            handler(opcode, payload)

    def roundtrip(self):
        done = []
        callback = self.new_id()
        self.handlers[callback] = lambda opcode, payload: done.append(True)
        self.send(1, 0, struct.pack("<I", callback))  # wl_display.sync
        while not done:
            self.dispatch_one()

    def bind(self, interface, version):
        if interface not in self.globals:
            sys.exit(f"wl-input.py: the compositor offers no {interface}")
        name, offered = self.globals[interface]
        new = self.new_id()
        self.send(2, 0, struct.pack("<I", name) + wire_string(interface) + struct.pack("<II", min(version, offered), new))
        return new


def wire_string(text):
    data = text.encode() + b"\0"
    return struct.pack("<I", len(data)) + data + b"\0" * (-len(data) % 4)


def string_at(payload, offset):
    length, = struct.unpack_from("<I", payload, offset)
    text = payload[offset + 4:offset + 4 + length - 1].decode()
    return text, offset + 4 + length + (-length % 4)


def now():
    return int(time.monotonic() * 1000) & 0xFFFFFFFF


def pointer(connection):
    manager = connection.bind("zwlr_virtual_pointer_manager_v1", 1)
    seat = connection.bind("wl_seat", 1)
    pointer = connection.new_id()
    connection.send(manager, 0, struct.pack("<II", seat, pointer))  # create_virtual_pointer
    return pointer


def move(connection, pointer, x, y):
    width, height = (int(n) for n in os.environ.get("WL_INPUT_EXTENT", "1280x1000").split("x"))
    connection.send(pointer, 1, struct.pack("<IIIII", now(), x, y, width, height))  # motion_absolute
    connection.send(pointer, 4)  # frame


def click(connection, pointer, button):
    for state in (1, 0):
        connection.send(pointer, 2, struct.pack("<III", now(), button, state))  # button
        connection.send(pointer, 4)  # frame


def token(connection):
    activation = connection.bind("xdg_activation_v1", 1)
    request = connection.new_id()
    connection.send(activation, 1, struct.pack("<II", request, 0)[:4])  # get_activation_token
    given = []
    connection.handlers[request] = lambda opcode, payload: given.append(string_at(payload, 0)[0])
    connection.send(request, 3)  # commit
    while not given:
        connection.dispatch_one()
    return given[0]


def serve(connection, commands):
    device = pointer(connection)
    connection.roundtrip()
    for line in commands:
        words = line.split()
        if words[:1] != ["click"] or len(words) not in (3, 4):
            sys.exit(f"wl-input.py: no such command: {line.strip()}")
        x, y = int(words[1]), int(words[2])
        # From one pixel beside the spot, as a hand comes to it: XWayland sends an X11 window
        # the press only after the pointer has moved in it, not right where it came in.
        move(connection, device, x + 1 if x == 0 else x - 1, y)
        connection.roundtrip()
        move(connection, device, x, y)
        click(connection, device, BUTTONS[words[3] if len(words) > 3 else "left"])
        connection.roundtrip()
        print("done", flush=True)


def main(args):
    connection = Connection()
    if args == ["token"]:
        print(token(connection))
    elif args == ["serve"]:
        serve(connection, sys.stdin)
    else:
        sys.exit(__doc__)


main(sys.argv[1:])
