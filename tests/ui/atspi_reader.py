#!/usr/bin/python3
"""Reads one application through AT-SPI, the way a screen reader does.

    atspi_reader.py PID

Waits for the application of process PID on the accessibility bus, listens to the changes a
screen reader hears about, and writes one JSON object a line to stdout:

    {"ready": true}                                  listening from now on
    {"event": TYPE, "role": ..., "name": ..., "description": ...}
                                                     a change, with the object's words read back
    {"tree": [{"role": ..., "name": ..., "description": ...}, ...]}
                                                     every object of the application, on "dump"

Commands on stdin, one a line: "dump", "quit". Ends on "quit", at the end of stdin, or when the
application is not there within 20 s (exit status 1).
"""

import json
import sys

import pyatspi
from gi.repository import GLib

EVENTS = (
    "object:property-change:accessible-name",
    "object:property-change:accessible-description",
    "object:property-change:accessible-value",
)


def say(message):
    sys.stdout.write(json.dumps(message) + "\n")
    sys.stdout.flush()


def words(accessible):
    return {
        "role": accessible.getRoleName(),
        "name": accessible.name or "",
        "description": accessible.description or "",
    }


def find_application(pid):
    desktop = pyatspi.Registry.getDesktop(0)
    for index in range(desktop.childCount):
        application = desktop.getChildAtIndex(index)
        if application is not None and application.get_process_id() == pid:
            return application
    return None


def tree(accessible, into):
    for index in range(accessible.childCount):
        child = accessible.getChildAtIndex(index)
        if child is None:
            continue
        into.append(words(child))
        tree(child, into)
    return into


def main():
    pid = int(sys.argv[1])
    application = None
    for _ in range(200):
        application = find_application(pid)
        if application is not None:
            break
        GLib.usleep(100000)
    if application is None:
        sys.stderr.write("no application of process %d on the accessibility bus\n" % pid)
        return 1

    def on_event(event):
        source = event.source
        try:
            if source.get_process_id() != pid:
                return
            message = words(source)
        except Exception:  # the object went away meanwhile
            return
        message["event"] = event.type
        say(message)

    def on_command(channel, condition):
        line = channel.readline()
        command = line.strip()
        if not line or command == "quit":
            pyatspi.Registry.stop()
            return False
        if command == "dump":
            say({"tree": tree(application, [])})
        return True

    pyatspi.Registry.registerEventListener(on_event, *EVENTS)
    commands = GLib.IOChannel.unix_new(sys.stdin.fileno())
    GLib.io_add_watch(commands, GLib.PRIORITY_DEFAULT, GLib.IO_IN | GLib.IO_HUP, on_command)
    say({"ready": True})
    pyatspi.Registry.start()
    return 0


if __name__ == "__main__":
    sys.exit(main())
