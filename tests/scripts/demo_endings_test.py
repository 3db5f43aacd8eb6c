#!/usr/bin/env python3
"""The demo ends whole however it ends: its application quit or killed, Ctrl+C, Ctrl+C again while
it stops, its terminal closed (also while it stops, and with the hang-up passed on again as a
terminal's shell passes it on), `kill` (also twice). After each ending no
program the demo started runs, its throwaway folder is gone, the desktop's proxy settings are as
they were before it started, the user's home holds nothing of it, the marks of kill-switch rules
still loaded are kept (only where the application was killed), and the next demo starts.

The demo's own script runs, with its own libraries, in a terminal of its own (a pseudo-terminal:
the kernel turns a Ctrl+C typed there into SIGINT for the programs in its foreground, and closing
it hangs up), from a checkout in which what it builds and starts are stand-ins (the build, the
nodes, the service and the application, in tests/scripts/demo_stand_ins): the stand-in application
changes the desktop's proxy settings through the networksetup stand-in, as the application does,
on a stand-in desktop (tests/scripts/stand_ins/gsettings). The cases run one after the other, each
demo after the last one's ending.

Usage: demo_endings_test.py
"""
import fcntl
import json
import os
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import termios
import threading
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
STAND_INS = ROOT / "tests/scripts/demo_stand_ins"
STOPPING = "Stopping the demo."
STILL_STOPPING = "The demo is still stopping"
STOPPED = "The demo has stopped."
TAKEN_OVER = "The last demo's application ended with the kill switch's rules loaded"

failures = []


def fail(what):
    print(f"FAILED: {what}", file=sys.stderr)
    failures.append(what)


def wait_until(condition, seconds):
    deadline = time.monotonic() + seconds
    while not condition():
        if time.monotonic() > deadline:
            return False
        time.sleep(0.05)
    return True


def take_terminal():
    """In the demo's process: the terminal on its standard input becomes its controlling terminal,
    and the signals a terminal's shell leaves at their defaults are at their defaults."""
    fcntl.ioctl(0, termios.TIOCSCTTY, 0)
    for number in (signal.SIGHUP, signal.SIGINT, signal.SIGQUIT, signal.SIGTERM, signal.SIGPIPE):
        signal.signal(number, signal.SIG_DFL)


class Terminal:
    """The demo's script in a terminal of its own, all it writes there kept."""

    def __init__(self, script, environment):
        self.master, follower = os.openpty()
        self.process = subprocess.Popen(["bash", str(script)], stdin=follower, stdout=follower,
                                        stderr=follower, env=environment, start_new_session=True,
                                        preexec_fn=take_terminal)
        os.close(follower)
        self.written = bytearray()
        self.closing = threading.Event()
        self.reader = threading.Thread(target=self.read)
        self.reader.start()

    def read(self):
        while not self.closing.is_set():
            if select.select([self.master], [], [], 0.05)[0]:
                try:
                    chunk = os.read(self.master, 4096)
                except OSError:
                    return
                if not chunk:
                    return
                self.written += chunk

    def text(self):
        return self.written.decode("utf-8", "replace")

    def type_ctrl_c(self):
        os.write(self.master, b"\x03")

    def close(self):
        """Closes the terminal, as its window closes: the kernel hangs up on the script."""
        if self.master is None:
            return
        self.closing.set()
        self.reader.join()
        os.close(self.master)
        self.master = None


class Machine:
    """A user of the test's own on this machine: the demo's checkout, home, runtime, state and
    temporary folders, its desktop's proxy settings and the notes of the stand-ins."""

    def __init__(self, work):
        self.work = work
        self.checkout = work / "checkout"
        self.home = work / "home"
        self.temporary = work / "tmp"
        self.state = work / "state"
        self.desktop = work / "desktop"
        self.log = work / "log"
        tools = work / "tools"
        for folder in (self.checkout / "scripts", self.checkout / "build/bin", self.checkout / "build/certs",
                       self.home, self.temporary, self.state, self.desktop, self.log, tools):
            folder.mkdir(parents=True)
        (work / "runtime").mkdir(mode=0o700)
        (self.checkout / "scripts/run-demo.sh").symlink_to(ROOT / "scripts/run-demo.sh")
        (self.checkout / "scripts/lib").symlink_to(ROOT / "scripts/lib")
        for name in ("install-deps.sh", "demo-trojan-server.sh"):
            (self.checkout / "scripts" / name).symlink_to(STAND_INS / name)
        for name in ("velmorand", "velmorand-stand-in-service"):
            (self.checkout / "build/bin" / name).symlink_to(STAND_INS / name)
        (tools / "cmake").symlink_to(STAND_INS / "cmake")
        (tools / "gsettings").symlink_to(ROOT / "tests/scripts/stand_ins/gsettings")
        self.environment = {
            "PATH": f"{tools}:{os.environ['PATH']}",
            "HOME": str(self.home),
            "LANG": "C.UTF-8",
            "TERM": "xterm",
            "XDG_RUNTIME_DIR": str(work / "runtime"),
            "XDG_CONFIG_HOME": str(self.home / ".config"),
            "XDG_DATA_HOME": str(self.home / ".local/share"),
            "XDG_STATE_HOME": str(self.state),
            "TMPDIR": str(self.temporary),
            "DESKTOP_DB": str(self.desktop),
            "DEMO_TEST_LOG": str(self.log),
            "DEMO_TEST_NETWORKSETUP": str(ROOT / "tools/stand_ins/networksetup"),
        }
        self.set_users_own_proxy()

    def set_users_own_proxy(self):
        """The user's own proxy: what the demo's application changes, and the demo puts back."""
        shutil.rmtree(self.desktop)
        self.desktop.mkdir()
        (self.desktop / "schemas").write_text(
            "".join(f"org.gnome.system.proxy{kind}\n" for kind in ("", ".http", ".https", ".socks")))
        for setting, value in (("org.gnome.system.proxy mode", "'manual'"),
                               ("org.gnome.system.proxy.http host", "'proxy.lan'"),
                               ("org.gnome.system.proxy.http port", "3128"),
                               ("org.gnome.system.proxy.socks host", "'socks.lan'"),
                               ("org.gnome.system.proxy.socks port", "1080")):
            (self.desktop / setting).write_text(value + "\n")

    def desktop_proxy(self):
        values = {}
        for schema in ("org.gnome.system.proxy", "org.gnome.system.proxy.http", "org.gnome.system.proxy.https",
                       "org.gnome.system.proxy.socks"):
            for key in (("mode", "autoconfig-url") if schema == "org.gnome.system.proxy" else ("host", "port")):
                values[f"{schema} {key}"] = subprocess.run(
                    ["gsettings", "get", schema, key], env=self.environment, check=True, capture_output=True,
                    text=True).stdout.strip()
        return values

    def home_files(self):
        return sorted(str(path.relative_to(self.home)) for path in self.home.rglob("*"))

    def started(self):
        """The programs the stand-ins noted as started: process id and name."""
        path = self.log / "started"
        lines = path.read_text().split("\n") if path.exists() else []
        return [(int(line.split()[0]), line.split()[1]) for line in lines if line]

    def runs(self, pid):
        """Whether the process runs, and is this test's demo's or one of its programs' (not another
        that has the id now)."""
        try:
            if Path(f"/proc/{pid}/stat").read_text().rsplit(")", 1)[1].split()[0] == "Z":
                return False
            return f"DEMO_TEST_LOG={self.log}".encode() in Path(f"/proc/{pid}/environ").read_bytes().split(b"\0")
        except OSError:
            return False

    def rules_left(self):
        path = self.state / "velmorand-demo/rules-left.json"
        return json.loads(path.read_text()) if path.exists() else None

    def clear_notes(self):
        for note in self.log.iterdir():
            note.unlink()

    def note(self, name):
        return self.log / name


# The endings: each acts on the running demo, and allows its application to quit (which it does
# only then) once the test has acted while it quits.
def quit_application(machine, demo, application):
    os.kill(application, signal.SIGUSR1)
    machine.note("may-quit").touch()


def ctrl_c(machine, demo, application):
    demo.type_ctrl_c()
    machine.note("may-quit").touch()


def while_it_stops(first, then):
    def ending(machine, demo, application):
        first(demo)
        if not wait_until(machine.note("quitting").exists, 30):
            fail("the demo did not stop its application")
        then(demo)
        machine.note("may-quit").touch()
    return ending


def close_terminal(machine, demo, application):
    demo.close()
    machine.note("may-quit").touch()


def hang_up_again(demo):
    """The hang-up passed on by the terminal's shell to the programs in its foreground."""
    os.killpg(demo.process.pid, signal.SIGHUP)


def terminate(demo):
    demo.process.terminate()


def kill(machine, demo, application):
    terminate(demo)
    machine.note("may-quit").touch()


def kill_application(machine, demo, application):
    os.kill(application, signal.SIGKILL)


CASES = [
    # name, ending, the demo's exit status, what the terminal shows in order (nothing once closed),
    # whether the marks of loaded rules are kept
    ("the application quit", quit_application, 0, [STOPPING, STOPPED], False),
    ("Ctrl+C", ctrl_c, 130, [STOPPING, STOPPED], False),
    ("Ctrl+C twice", while_it_stops(Terminal.type_ctrl_c, Terminal.type_ctrl_c), 130,
     [STOPPING, STILL_STOPPING, STOPPED], False),
    ("the terminal closed", close_terminal, 129, [], False),
    ("the terminal closed, the hang-up passed on again while it stops", while_it_stops(Terminal.close, hang_up_again),
     129, [], False),
    ("Ctrl+C, then the terminal closed while it stops", while_it_stops(Terminal.type_ctrl_c, Terminal.close),
     130, [], False),
    ("the application killed", kill_application, 137, [STOPPING, STOPPED], True),
    ("kill", kill, 143, [STOPPING, STOPPED], False),
    ("kill twice", while_it_stops(terminate, terminate), 143, [STOPPING, STILL_STOPPING, STOPPED], False),
]


def said_in_order(text, lines):
    at = 0
    for line in lines:
        at = text.find(line, at)
        if at < 0:
            return False
    return True


def run_case(machine, case, marks_from_last):
    name, ending, expected_status, shown, marks_kept = case
    reported = len(failures)
    machine.clear_notes()
    desktop_before = machine.desktop_proxy()
    home_before = machine.home_files()
    demo = Terminal(machine.checkout / "scripts/run-demo.sh", machine.environment)
    try:
        if not wait_until(lambda: machine.note("connected").exists() or demo.process.poll() is not None, 60):
            fail(f"{name}: the demo's application did not connect within 60 s")
            return
        if demo.process.poll() is not None:
            fail(f"{name}: the demo did not start, it ended with {demo.process.returncode}")
            return
        if marks_from_last and TAKEN_OVER not in demo.text():
            fail(f"{name}: the demo did not take over the rules the last one's killed application left")
        application = next(pid for pid, program in machine.started() if program == "application")
        ending(machine, demo, application)
        try:
            status = demo.process.wait(60)
        except subprocess.TimeoutExpired:
            fail(f"{name}: the demo did not end within 60 s")
            return
        # Once closed, the terminal shows nothing.
        closed = demo.master is None
        demo.close()
        if status != expected_status:
            fail(f"{name}: the demo ended with status {status}, not {expected_status}")
        if not closed and not said_in_order(demo.text(), shown):
            fail(f"{name}: the demo did not say {shown} in that order")
        left = [f"{program} ({pid})" for pid, program in machine.started() if machine.runs(pid)]
        if left:
            fail(f"{name}: still running: {', '.join(left)}")
        folders = [path.name for path in machine.temporary.iterdir()]
        if folders:
            fail(f"{name}: the demo left {folders} in its temporary folder")
        desktop_after = machine.desktop_proxy()
        for setting, value in desktop_before.items():
            if desktop_after[setting] != value:
                fail(f"{name}: the desktop's {setting} is {desktop_after[setting]}, not {value} as before")
        added = sorted(set(machine.home_files()) - set(home_before))
        if added:
            fail(f"{name}: the demo left in its user's home: {added}")
        rules_left = machine.rules_left()
        if marks_kept and (rules_left or {}).get("killSwitchRulesLoaded") is not True:
            fail(f"{name}: the marks of the loaded rules were not kept: {rules_left}")
        if not marks_kept and rules_left is not None:
            fail(f"{name}: marks of loaded rules were kept: {rules_left}")
    finally:
        demo.close()
        if len(failures) > reported:
            print(f"--- the demo's terminal ({name}):\n{demo.text()}", file=sys.stderr)
            clear_left_behind(machine)


def stop_every_process_of_the_demo(machine):
    """The demo's script, the programs it started and theirs, whatever their state."""
    def left():
        return [int(entry.name) for entry in Path("/proc").iterdir() if entry.name.isdigit() and machine.runs(entry.name)]
    for pid in left():
        try:
            os.kill(pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
    wait_until(lambda: not left(), 10)


def clear_left_behind(machine):
    """What a failed ending left, so that the next case starts as after a whole one: every process
    of the demo's stopped, its folders gone, the desktop's proxy the user's own again."""
    stop_every_process_of_the_demo(machine)
    for path in machine.temporary.iterdir():
        shutil.rmtree(path)
    shutil.rmtree(machine.state / "velmorand-demo", ignore_errors=True)
    shutil.rmtree(machine.home)
    machine.home.mkdir()
    machine.set_users_own_proxy()


def main():
    try:
        for end in os.openpty():
            os.close(end)
    except OSError as error:
        print(f"skipped: no pseudo-terminal for the demo to run in ({error})")
        sys.exit(77)
    work = Path(tempfile.mkdtemp(prefix="velmorand demo endings "))
    machine = None
    try:
        machine = Machine(work)
        marks_from_last = False
        for case in CASES:
            reported = len(failures)
            run_case(machine, case, marks_from_last)
            marks_from_last = case[4] and len(failures) == reported
    finally:
        if machine:
            stop_every_process_of_the_demo(machine)
        shutil.rmtree(work, ignore_errors=True)
    if failures:
        sys.exit(1)
    print("passed")


if __name__ == "__main__":
    main()
