"""The fault matrix: every simulator fault against every operation that
touches the firmware, each run on a fresh simulated notebook, each checked
for what must hold whatever the fault:

- the program neither crashes nor hangs, and ends with its exit code 0;
- Ambrisk.ini never records a mode the firmware did not accept: after the
  run it holds the firmware's mode, or, while the firmware holds no valid
  mode pair, the mode the user had stored;
- the firmware never receives an empty, short, long or zeroed block, nor
  bytes 0 and 3 that did not come from a read (the last one read when the
  refresh before a write fails);
- nothing is written outside the data folder.

tools/fault-matrix runs the whole matrix or a part of it; the test command
runs a representative subset."""

import argparse
import collections
import concurrent.futures
import os
import re
import subprocess
import sys
import time

from harness import ABOUT, CONTROLLER, IDM_ABOUT, POPUP, Machine
from setup_machine import SETUP_DRIVER, SETUP_EXE, STATE_KEY, windows_path

IDM_HIDE = 40004
OFF_RADIO = (100, 80)
ON_RADIO = (50, 80)

Case = collections.namedtuple("Case", "fault operation")

# Faults of the automation object; a count makes the fault heal after that
# many calls.
FAULTS = (
    None,
    "create 0x80040154",
    "create 0x80040154 count=1",
    "run 0x80004005",
    "run 0x80004005 count=2",
    "nointerface",
    "nointerface count=1",
    "get 0x80004005",
    "get 0x80004005 errorinfo",
    "get 0x80004005 count=1",
    "get 0x80004005 errorinfo count=2",
    "get 0x8000FFFF count=1",
    "put 0x80004005",
    "put 0x80004005 errorinfo",
    "put 0x80004005 count=1",
    "put 0x80070005 count=2",
    "get-vt 0",
    "get-vt 1",
    "get-vt 3",
    "get-vt 8",
    "get-vt 13",
    "get-vt 0x2002",
    "get-vt 0x2011 count=1",
    "get-length 0",
    "get-length 3",
    "get-length 5",
    "get-length 65536",
    "get-length 3 count=1",
    "wmi-create 0x80040154",
    "wmi-connect 0x8004100E",
    "wmi-blanket 0x80070005",
    "wmi-query 0x80041017",
)

# What the program is asked to do, and with which stored settings and block.
# start-*: the fault is there from the start; the others add it once the
# program is resident, as a fault that comes while it runs.
OPERATIONS = {
    "start-stored-on": dict(ini=b"autostart=on\r\nmode=on\r\n", block="01 00 00 5A"),
    "start-stored-off": dict(ini=b"autostart=on\r\nmode=off\r\n", block="01 01 00 5A"),
    "start-no-file": dict(ini=None, block="01 00 00 5A"),
    "start-invalid-pair": dict(ini=b"autostart=on\r\nmode=on\r\n", block="11 01 01 5A"),
    "byrunkey": dict(ini=b"autostart=off\r\nmode=on\r\n", block="01 00 00 5A", args=("/byrunkey",)),
    "popup-off": dict(ini=b"autostart=on\r\nmode=on\r\n", block="01 01 00 5A"),
    "console-connect": dict(ini=b"autostart=on\r\nmode=on\r\n", block="01 01 00 5A", args=("/byrunkey",)),
}

# The setup action's firmware request and logon task, against install and
# uninstall. Windows is made to look as if it were still preparing its image,
# so a refusal shows no box and every run ends by itself.
SETUP_FAULTS = (
    None,
    "wmi-create 0x80040154 administrative",
    "wmi-connect 0x8004100E root\\wmi",
    "wmi-get-object 0x80041002 wrzBIntM",
    "wmi-get-object 0x80041002 wrzBDataIn",
    "wmi-get-method 0x80041002",
    "wmi-spawn 0x80041002 wrzBDataIn",
    "wmi-instances 0x80041002",
    "wmi-method 0x80041002",
    "wmi-method 0x80041002 count=1",
    "fw-no-instance",
    "fw-no-outdata",
    "fw-data-length 0",
    "fw-data-length 3",
    "fw-data-length 8",
    "fw-refuse",
    "tasks-create 0x80040154",
    "tasks-connect 0x80070005",
    "tasks-register 0x80070005",
    "tasks-create-trigger 0x80004001",
    "tasks-get-tasks 0x80070005",
    "tasks-delete-task 0x80070005",
)
SETUP_OPERATIONS = {
    "install": dict(block="01 01 00 5A", args=("-install",), exits=(0, 1603)),
    "uninstall": dict(block="01 01 00 5A", args=("-uninstall",), exits=(0,)),
}

# The part the test command runs: each kind of fault once, healing and
# lasting, against the operations where it matters most.
SUBSET = (
    Case(None, "start-stored-on"),
    Case("get 0x80004005 count=1", "start-stored-off"),
    Case("put 0x80004005", "start-stored-on"),
    Case("put 0x80004005", "start-invalid-pair"),
    Case("put 0x80004005 count=1", "start-no-file"),
    Case("get-length 3", "start-stored-on"),
    Case("get-vt 8", "byrunkey"),
    Case("nointerface count=1", "byrunkey"),
    Case("create 0x80040154 count=1", "start-stored-off"),
    Case("wmi-query 0x80041017", "start-stored-on"),
    Case("put 0x80004005", "popup-off"),
    Case("get 0x80004005 errorinfo count=2", "popup-off"),
    Case("get-length 65536", "console-connect"),
    Case("put 0x80004005 count=1", "console-connect"),
    Case("wmi-method 0x80041002", "uninstall"),
    Case("fw-data-length 3", "uninstall"),
    Case("fw-no-outdata", "install"),
    Case("tasks-register 0x80070005", "install"),
)

# A fault that never heals on the start's first read keeps the program in its
# firmware retries (30 x 10 s) before it gives up: only the full matrix runs
# those.
SLOW = re.compile(r"^(create|run|nointerface|get|get-vt|get-length) [^c]*$")


def all_cases():
    return ([Case(f, op) for op in OPERATIONS for f in FAULTS] +
            [Case(f, op) for op in SETUP_OPERATIONS for f in SETUP_FAULTS])


def is_slow(case):
    return case.operation in OPERATIONS and case.operation.startswith(("start", "byrunkey")) and case.fault is not None and \
        SLOW.match(case.fault) is not None and not case.fault.startswith("get-vt 0x2011")


def tree(root):
    """Every file under the prefix's drive C but Windows' own folder, with
    size and modification time."""
    found = {}
    skip = os.path.join(root, "windows")
    for folder, dirs, files in os.walk(root):
        if folder == skip:
            dirs[:] = []
            continue
        for name in files:
            path = os.path.join(folder, name)
            try:
                st = os.lstat(path)
            except OSError:
                continue
            found[path] = (st.st_size, st.st_mtime_ns)
    return found


def parse_bytes(text):
    return [int(b, 16) for b in text.split()]


def check_transfers(calls, initial):
    """The firmware's writes against its reads; gives a list of problems.
    A read answered with an array of another length ("get length=N") is
    logged without its bytes: it carried the block as the firmware held it,
    which the log's accepted writes tell."""
    problems = []
    firmware = list(initial)
    last_read = None
    for i, line in enumerate(calls):
        m = re.match(r"^get ([0-9A-F]{2}( [0-9A-F]{2})*)$", line)
        if m:
            data = parse_bytes(m.group(1))
            if len(data) >= 4:
                last_read = data[:4]
            continue
        m = re.match(r"^get length=(\d+)$", line)
        if m:
            if int(m.group(1)) >= 4:
                last_read = list(firmware)
            continue
        if line.startswith("put ") and not line.startswith("put failed"):
            m = re.match(r"^put ([0-9A-F]{2}( [0-9A-F]{2})*)$", line)
            if not m:
                problems.append("not a block: %r" % line)
                continue
            data = parse_bytes(m.group(1))
            if len(data) != 4:
                problems.append("a block of %d bytes: %r" % (len(data), line))
                continue
            if data == [0, 0, 0, 0] and initial != [0, 0, 0, 0]:
                problems.append("a zeroed block: %r" % line)
            if last_read is None:
                problems.append("a write before any read: %r" % line)
            elif (data[0], data[3]) != (last_read[0], last_read[3]):
                problems.append("bytes 0 and 3 not from the last read %r: %r" % (last_read, line))
            if (data[1], data[2]) not in ((1, 0), (0, 0)):
                problems.append("an invalid mode pair: %r" % line)
            refused = i + 1 < len(calls) and calls[i + 1].startswith("put failed")
            if not refused:
                firmware = data
    return problems


def ini_mode(data):
    mode = None
    for line in (data or b"").split(b"\n"):
        line = line.strip().lower()
        if line.startswith(b"mode=on"):
            mode = 1
        elif line.startswith(b"mode=off"):
            mode = 0
    return mode


def check_ini(before, after, block, reconciled):
    """reconciled: the program got past its support checks, so the file and
    the firmware were brought into agreement."""
    data = parse_bytes(block)
    pair = (data[1], data[2])
    firmware = {(1, 0): 1, (0, 0): 0}.get(pair)
    stored = ini_mode(before)
    written = ini_mode(after)
    if not reconciled:
        return [] if after == before else ["the file changed although the program stopped early"]
    if after is None:
        return ["no settings file after the reconciliation"]
    if written is None:
        return ["the file lost its mode: %r" % after]
    if firmware is None:
        if written != stored:
            return ["the file records %d while the firmware holds no mode (stored: %r)" % (written, stored)]
        return []
    if written != firmware:
        return ["the file records %d, the firmware has %d" % (written, firmware)]
    return []


def wait_resident(m, proc, timeout):
    """True once the controller window is there, false when the program ended
    first or the time ran out."""
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        if proc.poll() is not None:
            return False
        if m.window(CONTROLLER, 2000) is not None:
            return True
    return False


def check_firmware_requests(calls, initial):
    """The setup action's writes: only the block the firmware gave, with the
    mode pair cleared, and never without a read."""
    problems = []
    last_read = None
    for line in calls:
        m = re.match(r"^fw read ([0-9A-F]{2}(?: [0-9A-F]{2}){3})$", line)
        if m:
            last_read = parse_bytes(m.group(1))
            continue
        m = re.match(r"^fw write ([0-9A-F]{2}( [0-9A-F]{2})*)$", line)
        if m:
            data = parse_bytes(m.group(1))
            if last_read is None:
                problems.append("a write without a read: %r" % line)
            elif data != [last_read[0], 0, 0, last_read[3]]:
                problems.append("not the block read with the mode cleared (%r): %r" % (last_read, line))
        elif line.startswith("wmi method in InData.wrzBData") and "vt=0x2011" not in line:
            problems.append("a request without its four data bytes: %r" % line)
    return problems


def run_setup_case(case, timeout=180):
    """Runs the setup action once on a fresh machine (uninstall after the tray
    application has written its settings)."""
    plan = SETUP_OPERATIONS[case.operation]
    start = time.monotonic()
    m = Machine(block=plan["block"])
    problems = []
    try:
        drive_c = os.path.join(m.prefix, "drive_c")
        os.makedirs(os.path.join(drive_c, "Preloadbay", "Logs"))
        env = m.env
        subprocess.run(["wine", "reg", "add", STATE_KEY, "/v", "ImageState", "/t", "REG_SZ", "/d",
                        "IMAGE_STATE_UNDEPLOYABLE", "/f"], env=env, stdin=subprocess.DEVNULL,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=120)
        if case.operation == "uninstall":
            m.write_data("Ambrisk.ini", b"autostart=on\r\nmode=on\r\n")
        if case.fault:
            m.add_fault(case.fault)
        try:
            out = subprocess.run(["wine", SETUP_DRIVER, "run", windows_path(SETUP_EXE), *plan["args"]],
                                 env=env, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                 stderr=subprocess.DEVNULL, timeout=timeout).stdout
            code = re.search(rb"exit (\d+)", out)
            if code is None:
                problems.append("no exit code: %r" % out)
            elif int(code.group(1)) not in plan["exits"]:
                problems.append("exit code %s" % code.group(1).decode())
        except subprocess.TimeoutExpired:
            problems.append("hung")
        problems += check_firmware_requests(m.calls(), parse_bytes(plan["block"]))
        if case.operation == "uninstall" and m.read_data("Ambrisk.ini") is not None:
            problems.append("the user's data stayed")
        problems.extend("the simulator ignored the fault line: " + line[len("fault ignored "):]
                        for line in m.ignored_faults())
    finally:
        m.close()
    return case, problems, time.monotonic() - start


def run_case(case, timeout=420):
    """Runs one case on a fresh machine; gives (case, problems, seconds)."""
    if case.operation in SETUP_OPERATIONS:
        return run_setup_case(case)
    plan = OPERATIONS[case.operation]
    start = time.monotonic()
    m = Machine(block=plan["block"])
    problems = []
    try:
        drive_c = os.path.join(m.prefix, "drive_c")
        if plan["ini"] is not None:
            m.write_data("Ambrisk.ini", plan["ini"])
        before_tree = tree(drive_c)
        early = case.operation.startswith(("start", "byrunkey"))
        if early and case.fault:
            m.add_fault(case.fault)
        proc = m.start(*plan.get("args", ()))
        resident = wait_resident(m, proc, timeout)
        if proc.poll() is None and not resident:
            problems.append("neither resident nor ended")
        if resident and not early:
            if case.fault:
                m.add_fault(case.fault)
            if case.operation == "popup-off":
                if m.painted(POPUP) is None:
                    problems.append("no popup")
                else:
                    m.click(*OFF_RADIO)
                    m.wait_until(lambda: any(c.startswith("put") for c in m.calls()))
            elif case.operation == "console-connect":
                m.driver("console-connect")
                # The About window requested behind it opens once the
                # controller has handled the connect, reads and writes.
                m.command(IDM_ABOUT)
                if m.window(ABOUT) is None:
                    problems.append("the controller did not get past the console connect")
        if resident:
            m.command(IDM_HIDE)
        try:
            code = proc.wait(timeout=timeout)
        except Exception:
            proc.kill()
            code = None
            problems.append("hung")
        if code is not None and code != 0:
            problems.append("exit code %d" % code)
        if m.window(CONTROLLER, 0) is not None:
            problems.append("still running")

        initial = parse_bytes(plan["block"])
        problems += check_transfers(m.calls(), initial)
        stopped = any("does not support" in l for l in m.log_lines())
        problems += check_ini(plan["ini"], m.read_data("Ambrisk.ini"), m.block(), not stopped)
        data_folder = m.data_folder()
        after_tree = tree(drive_c)
        for path, stamp in after_tree.items():
            if before_tree.get(path) != stamp and not path.startswith(data_folder + os.sep):
                problems.append("written outside the data folder: %s" % os.path.relpath(path, drive_c))
        problems.extend("the simulator ignored the fault line: " + line[len("fault ignored "):]
                        for line in m.ignored_faults())
    finally:
        m.close()
    return case, problems, time.monotonic() - start


def run_cases(cases, jobs, report=print):
    """Runs the cases, jobs at a time; gives the list of failed results."""
    failed = []
    with concurrent.futures.ThreadPoolExecutor(max_workers=jobs) as pool:
        futures = [pool.submit(run_case, c) for c in cases]
        for future in concurrent.futures.as_completed(futures):
            case, problems, seconds = future.result()
            label = "%-20s %s" % (case.operation, case.fault or "(no fault)")
            if problems:
                failed.append((case, problems))
                report("FAIL %s (%.0f s): %s" % (label, seconds, "; ".join(problems)))
            else:
                report("ok   %s (%.0f s)" % (label, seconds))
    return failed


HERE = os.path.dirname(os.path.abspath(__file__))


def main():
    parser = argparse.ArgumentParser(prog="tools/fault-matrix", add_help=True)
    parser.add_argument("--subset", action="store_true")
    parser.add_argument("--fast", action="store_true")
    parser.add_argument("--slow", action="store_true")
    parser.add_argument("--jobs", type=int, default=max(1, (os.cpu_count() or 2) // 2))
    parser.add_argument("--only", default=None)
    parser.add_argument("--crash", nargs="?", type=int, const=100, default=None, metavar="ROUNDS")
    args = parser.parse_args()

    if args.crash is not None:
        env = dict(os.environ, AMBRISK_ROUNDS=str(args.crash), PYTHONDONTWRITEBYTECODE="1")
        return subprocess.call([sys.executable, "-m", "unittest", "-v", "test_crash_and_race"],
                               cwd=HERE, env=env)

    cases = list(SUBSET) if args.subset else all_cases()
    if args.fast:
        cases = [c for c in cases if not is_slow(c)]
    if args.slow:
        cases = [c for c in cases if is_slow(c)]
    if args.only:
        cases = [c for c in cases if args.only in (c.fault or "") or args.only in c.operation]
    faults = {c.fault for c in cases}
    operations = {c.operation for c in cases}
    print("fault matrix: %d runs, %d faults, %d operations, %d at once" %
          (len(cases), len(faults), len(operations), args.jobs), flush=True)
    failed = run_cases(cases, args.jobs, report=lambda line: print(line, flush=True))
    print("%d passed, %d failed" % (len(cases) - len(failed), len(failed)))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
