"""kvesk-host's loading strip as a screen reader meets it over AT-SPI.

Runs the staged host on a private X server (xcb: the offscreen platform has no AT-SPI bridge)
inside a private D-Bus session with its own accessibility bus, then reads the strip from
outside the process: the carousel line is one static text named by the whole title, with
"Press F1 to open this tip." as its description when the tip has a link; the lamp and the F1
key are images without actions; a carousel step announces the new title as a name change and
moves no focus.

Usage: tst_screenreader.py KVESK_HOST. Exits 77 (a skip) when something it needs is absent.
"""

import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

SKIP = 77
AT_SPI_BUS_LAUNCHER = "/usr/libexec/at-spi-bus-launcher"
INNER = "--inside-session"

LINKED = "Split the window to compare two pages side by side"
PLAIN = "Undo the last change with Ctrl+Z"
F1_DESCRIPTION = "Press F1 to open this tip."
LAMP = "Loading tips"
F1_KEY = "F1"

# Guards against a hung host or bus, not speed goals: the host shows its strip within a
# second or two, and the carousel steps every 3 s.
APPEAR_TIMEOUT_S = 60
STEP_TIMEOUT_S = 20
HOST_RUN_MS = 120000


def skip(reason):
    print("SKIP: " + reason, flush=True)
    sys.exit(SKIP)


def outer(host):
    """Checks the programs, then runs the reader in a session bus of its own."""
    for program in ("Xvfb", "dbus-run-session"):
        if not shutil.which(program):
            skip(program + " is not installed")
    if not os.access(AT_SPI_BUS_LAUNCHER, os.X_OK):
        skip(AT_SPI_BUS_LAUNCHER + " is not installed (at-spi2-core)")
    if not os.access(host, os.X_OK):
        print("FAIL: no host at " + host, flush=True)
        return 1
    with tempfile.TemporaryDirectory(prefix="kvesk-screenreader-") as runtime:
        os.chmod(runtime, 0o700)
        env = dict(os.environ, XDG_RUNTIME_DIR=runtime)
        # Nothing of the caller's desktop may reach the private session.
        for name in ("NO_AT_BRIDGE", "DBUS_SESSION_BUS_ADDRESS", "AT_SPI_BUS_ADDRESS",
                     "DISPLAY", "WAYLAND_DISPLAY"):
            env.pop(name, None)
        command = ["dbus-run-session", "--", sys.executable, os.path.abspath(__file__),
                   INNER, host]
        return subprocess.run(command, env=env, check=False).returncode


class Session:
    """The processes this run starts, ended by their ids in reverse order."""

    def __init__(self):
        self.processes = []

    def start(self, command, **kwargs):
        process = subprocess.Popen(command, **kwargs)
        self.processes.append(process)
        return process

    def close(self):
        for process in reversed(self.processes):
            if process.poll() is None:
                process.send_signal(signal.SIGTERM)
                try:
                    process.wait(timeout=10)
                except subprocess.TimeoutExpired:
                    process.kill()
                    process.wait()


def start_display(session):
    """A private X server on a display number it picks free itself; returns ":N". It keeps its
    root window's properties when its last client leaves (-noreset): the accessibility bus
    launcher publishes the bus there, and Qt reads it there at start; without it Qt asks the
    session bus later and registers its objects before that connection is up."""
    read_end, write_end = os.pipe()
    session.start(["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1280x800x24",
                   "-noreset", "-nolisten", "tcp"], pass_fds=[write_end], stderr=subprocess.DEVNULL)
    os.close(write_end)
    with os.fdopen(read_end) as pipe:
        number = pipe.readline().strip()
    if not number.isdigit():
        raise RuntimeError("Xvfb reported no display")
    return ":" + number


def wait_for_accessibility_bus(Gio):
    session_bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    deadline = time.monotonic() + APPEAR_TIMEOUT_S
    while time.monotonic() < deadline:
        try:
            session_bus.call_sync("org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress",
                                  None, None, Gio.DBusCallFlags.NO_AUTO_START, 1000, None)
            return True
        except Exception:  # pylint: disable=broad-except
            time.sleep(0.2)
    return False


def write_home(home):
    """Two tips for documents, the first with a link, and the F1 row with its key icon."""
    config = os.path.join(home, "tips.json")
    item = ('{{"id": {id}, "type": 2, "title": "{title}", "url": "{url}", '
            '"start_time": "2020-01-01 00:00:00", "end_time": "2099-12-31 23:59:59", '
            '"list_order": {id}, "app": ["document"]}}')
    items = [item.format(id=1, title=LINKED, url="http://127.0.0.1:9/help"),
             item.format(id=2, title=PLAIN, url="")]
    with open(config, "w", encoding="utf-8") as out:
        out.write('{"code": 200, "msg": "ok", "time": 0, "data": {"ver_hash": "", "items": ['
                  + ", ".join(items) + "]}}")
    # The module's settings, where kvesk-host keeps them below its home.
    settings = os.path.join(home, "config", "kvesk", "registry", "hkey_current_user",
                            "software", "talvest", "office", "6.0", "plugins")
    os.makedirs(settings)
    with open(os.path.join(settings, "kveskloadingtips.ini"), "w", encoding="utf-8") as out:
        out.write("[General]\nslogan_type=2\n")
    return "file://" + config


def tree(node):
    yield node
    for i in range(node.get_child_count()):
        child = node.get_child_at_index(i)
        if child is not None:
            yield from tree(child)


def find_application(Atspi, pid):
    deadline = time.monotonic() + APPEAR_TIMEOUT_S
    while time.monotonic() < deadline:
        desktop = Atspi.get_desktop(0)
        for i in range(desktop.get_child_count()):
            app = desktop.get_child_at_index(i)
            if app is None:
                continue
            try:
                if app.get_process_id() != pid:
                    continue
                if any(node.get_name() in (LINKED, PLAIN) for node in tree(app)):
                    return app
            except Exception:  # pylint: disable=broad-except
                pass  # an application that went away while it was read
        time.sleep(0.5)
    return None


def actions(Atspi, node):
    """The key binding of each action."""
    if "Action" not in node.get_interfaces():
        return []
    return [Atspi.Action.get_key_binding(node, i) for i in range(Atspi.Action.get_n_actions(node))]


def text_of(Atspi, node):
    return Atspi.Text.get_text(node, 0, -1) if "Text" in node.get_interfaces() else ""


class Reader:
    """What the reader checks; each failure is one line."""

    def __init__(self, Atspi):
        self.Atspi = Atspi
        self.failures = []

    def expect(self, condition, message):
        if not condition:
            self.failures.append(message)

    def check_line(self, line, title):
        """The line's description and action, which follow the tip it names."""
        linked = title == LINKED
        description = line.get_description()
        self.expect(description == (F1_DESCRIPTION if linked else ""),
                    "line named {!r} has the description {!r}".format(title, description))
        found = actions(self.Atspi, line)
        self.expect(found == (["F1"] if linked else []),
                    "line named {!r} has the actions {!r}".format(title, found))

    def check_strip(self, app):
        """Returns the carousel line, or None."""
        Atspi = self.Atspi
        nodes = list(tree(app))
        # Heard once: no other object names or holds a tip's text (its pages and labels).
        speaking = [node for node in nodes
                    if any(title in (node.get_name() or "") or title in text_of(Atspi, node)
                           for title in (LINKED, PLAIN))]
        if len(speaking) != 1:
            self.failures.append("a tip is exposed by {} objects: {!r}".format(
                len(speaking), [(n.get_role_name(), n.get_name()) for n in speaking]))
            return None
        line = speaking[0]
        self.expect(line.get_name() in (LINKED, PLAIN),
                    "the line is named {!r}, not by a whole title".format(line.get_name()))
        self.expect(line.get_role() == Atspi.Role.LABEL,
                    "the line is a " + line.get_role_name())
        self.check_line(line, line.get_name())
        for name in (LAMP, F1_KEY):
            found = [node for node in nodes if node.get_name() == name]
            if len(found) != 1:
                self.failures.append("{} objects named {!r}".format(len(found), name))
                continue
            self.expect(found[0].get_role() == Atspi.Role.IMAGE,
                        "{!r} is a {}".format(name, found[0].get_role_name()))
            pressed = actions(Atspi, found[0])
            self.expect(not pressed, "{!r} has the actions {!r}".format(name, pressed))
        return line


def inner(host):
    try:
        import gi  # pylint: disable=import-outside-toplevel
        gi.require_version("Atspi", "2.0")
        from gi.repository import Atspi, Gio, GLib  # pylint: disable=import-outside-toplevel
    except (ImportError, ValueError) as error:
        skip("no AT-SPI bindings for " + sys.executable
             + " (python3-gi, gir1.2-atspi-2.0): " + str(error))

    session = Session()
    try:
        with tempfile.TemporaryDirectory(prefix="kvesk-screenreader-home-") as home:
            display = start_display(session)
            # The accessibility bus and, activated on it when the host registers, the registry.
            session.start([AT_SPI_BUS_LAUNCHER, "--launch-immediately"],
                          env=dict(os.environ, DISPLAY=display))
            if not wait_for_accessibility_bus(Gio):
                print("FAIL: at-spi-bus-launcher did not offer the accessibility bus",
                      flush=True)
                return 1
            service = write_home(home)
            env = dict(os.environ, DISPLAY=display, QT_QPA_PLATFORM="xcb",
                       QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1")
            host_process = session.start(
                [host, "--home", home, "--service", service, "--loading-ms", str(HOST_RUN_MS),
                 "--quit-after", str(HOST_RUN_MS)], env=env)
            return read(Atspi, GLib, host_process)
    finally:
        session.close()


def read(Atspi, GLib, host_process):
    names = []  # (source, new name) of every name change, from the listener's start
    focused = []

    def on_event(event):
        try:
            if event.type.startswith("object:property-change:accessible-name"):
                names.append((event.source, event.source.get_name()))
            elif event.detail1 == 1:
                focused.append((event.source.get_role_name(), event.source.get_name()))
        except Exception:  # pylint: disable=broad-except
            pass  # an object that went away before it was read

    # Listening before the first read: a step between the two is still heard.
    listener = Atspi.EventListener.new(on_event)
    listener.register("object:property-change:accessible-name")
    listener.register("object:state-changed:focused")

    app = find_application(Atspi, host_process.pid)
    if app is None:
        print("FAIL: kvesk-host (pid {}, {}) showed no tip over AT-SPI within {} s".format(
            host_process.pid, "running" if host_process.poll() is None
            else "exit code {}".format(host_process.returncode), APPEAR_TIMEOUT_S), flush=True)
        return 1
    reader = Reader(Atspi)
    line = reader.check_strip(app)
    if line is not None:
        first = line.get_name()
        other = PLAIN if first == LINKED else LINKED
        loop = GLib.MainLoop()
        deadline = time.monotonic() + STEP_TIMEOUT_S

        def poll():
            if any(source == line and name == other for source, name in names) \
                    or time.monotonic() > deadline:
                loop.quit()
                return False
            return True

        GLib.timeout_add(100, poll)
        loop.run()
        heard = [name for source, name in names if source == line]
        reader.expect(other in heard, "no name change of the line to {!r} within {} s "
                      "(heard {!r})".format(other, STEP_TIMEOUT_S, heard))
        if other in heard:
            reader.check_line(line, line.get_name())
        strip_names = (LINKED, PLAIN, LAMP, F1_KEY)
        moved = [entry for entry in focused if entry[1] in strip_names]
        reader.expect(not moved, "focus moved to the strip: {!r}".format(moved))
    reader.expect(host_process.poll() is None, "kvesk-host ended while it was read "
                  "(exit code {})".format(host_process.returncode))
    listener.deregister("object:property-change:accessible-name")
    listener.deregister("object:state-changed:focused")

    for failure in reader.failures:
        print("FAIL: " + failure, flush=True)
    if not reader.failures:
        print("PASS: the line read {!r}, then announced {!r}".format(
            first, [name for source, name in names if source == line]), flush=True)
    return 1 if reader.failures else 0


def main():
    if len(sys.argv) == 3 and sys.argv[1] == INNER:
        return inner(sys.argv[2])
    if len(sys.argv) != 2:
        print(__doc__.strip().splitlines()[-1], file=sys.stderr)
        return 2
    return outer(sys.argv[1])


if __name__ == "__main__":
    sys.exit(main())
