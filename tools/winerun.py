#!/usr/bin/env python3
"""The one Wine runner: makes the template prefixes, copies them into
prefixes and starts, awaits and ends a prefix's wineserver. tools/wine-run,
tools/wine-sim, the test command, the end-to-end scenarios, the demos and the
benchmarks all go through it.

  tools/winerun.py template
      brings the templates up to date: build/wine/template (32-bit) and
      build/wine/template64 (a 64-bit Windows), made by tools/wine-prefix
      with the simulator of build/windows/sim, again only when their inputs
      changed (tools/wine-prefix, the simulator's DLLs, Wine's version);
      one maker at a time
  tools/winerun.py prepare PREFIX...
      makes each PREFIX anew from the template, all at once
  tools/winerun.py prefix PREFIX [TEMPLATE]
      makes PREFIX from TEMPLATE (default the 32-bit one) unless it was made
      already; one maker per prefix (a lock file PREFIX.lock beside it)
  tools/winerun.py copy PREFIX [TEMPLATE]
      makes PREFIX anew from TEMPLATE: for a prefix of the caller's own,
      such as a temporary one
  tools/winerun.py start PREFIX
      starts the prefix's server unless it runs, and boots the prefix
  tools/winerun.py wait PREFIX
      waits until the prefix's server has ended
  tools/winerun.py kill PREFIX...
      ends the servers of these prefixes and every program in them

A server started here stays PERSIST_S seconds after the prefix's last
program, so that a suite's programs start fast and a suite that is done
holds no memory; a machine of the scenarios and benchmarks keeps its server
until it ends it (persist=None). Test and demo use only."""

import fcntl
import hashlib
import os
import shutil
import subprocess
import sys
from concurrent import futures

REPO = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BUILD = os.environ.get("AMBRISK_BUILD", os.path.join(REPO, "build", "windows"))
SIM_BUILD = os.environ.get("AMBRISK_SIM_BUILD", os.path.join(BUILD, "sim"))
WINE_DIR = os.path.join(REPO, "build", "wine")
TEMPLATE = os.environ.get("AMBRISK_TEMPLATE", os.path.join(WINE_DIR, "template"))
# A 64-bit Windows (tools/wine-prefix --win64), for the scenarios that need one.
TEMPLATE64 = os.path.join(os.path.dirname(TEMPLATE), "template64")
WINE_PREFIX_TOOL = os.path.join(REPO, "tools", "wine-prefix")
SIM_DLLS = ("fwsim_automation.dll", "fwsim_wmi.dll", "fwsim_tasks.dll")

# How long a server stays after the prefix's last program.
PERSIST_S = 60
# Upper bounds for a loaded machine; the steps end as soon as they are done.
SERVER_TIMEOUT_S = 60
BOOT_TIMEOUT_S = 120

# The stamps: a template's digest of its inputs; a prefix that was made.
TEMPLATE_STAMP = ".ambrisk-template"
PREFIX_STAMP = ".ambrisk-prefix"

# Wine's servers must not hold a caller's stdout or stderr open: ctest,
# ninja and $(...) would wait for them.
DETACHED = dict(stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


class RunnerError(Exception):
    pass


def wine_env(prefix, arch="win32", base=None, **extra):
    """The environment of Wine programs in a prefix: WINEDEBUG -all unless
    the caller's environment sets it."""
    env = dict(os.environ if base is None else base)
    env.update(WINEPREFIX=os.path.abspath(prefix), WINEARCH=arch)
    env.setdefault("WINEDEBUG", "-all")
    env.update(extra)
    return env


# -- templates -------------------------------------------------------------
def template_digest(sim_dir=SIM_BUILD):
    digest = hashlib.sha256()
    for path in [WINE_PREFIX_TOOL] + [os.path.join(sim_dir, name) for name in SIM_DLLS]:
        try:
            with open(path, "rb") as f:
                digest.update(hashlib.sha256(f.read()).digest())
        except OSError:
            digest.update(b"missing " + path.encode())
    version = subprocess.run(["wine", "--version"], stdin=subprocess.DEVNULL,
                             stdout=subprocess.PIPE, stderr=subprocess.DEVNULL).stdout
    digest.update(version)
    return digest.hexdigest()


def _stamp(folder, name):
    try:
        with open(os.path.join(folder, name)) as f:
            return f.read().strip()
    except OSError:
        return None


def ensure_templates(sim_dir=SIM_BUILD, say=None):
    """Makes the templates again where their inputs changed."""
    say = say or (lambda text: print("winerun: " + text, file=sys.stderr, flush=True))
    os.makedirs(WINE_DIR, exist_ok=True)
    digest = template_digest(sim_dir)
    with open(os.path.join(WINE_DIR, ".template.lock"), "w") as lock:
        fcntl.flock(lock, fcntl.LOCK_EX)
        for template, options in ((TEMPLATE, []), (TEMPLATE64, ["--win64"])):
            if _stamp(template, TEMPLATE_STAMP) == digest:
                continue
            say("making the template prefix %s (its inputs changed)" % template)
            made = subprocess.run([WINE_PREFIX_TOOL, *options, template, sim_dir],
                                  stdin=subprocess.DEVNULL, stdout=sys.stderr)
            if made.returncode != 0:
                raise RunnerError("the template prefix %s failed" % template)
            with open(os.path.join(template, TEMPLATE_STAMP), "w") as f:
                f.write(digest + "\n")


# -- prefixes --------------------------------------------------------------
def copy_prefix(source, target):
    """Copies a prefix (the target must not exist). Wine's own DLLs in
    drive_c/windows/system32 and syswow64, nine tenths of it, are never
    written by a run: they are linked, not copied, so that prefixes side by
    side do not fill the disk. The template's stamp stays behind."""
    systems = tuple(os.path.join(source, "drive_c", "windows", name) + os.sep
                    for name in ("system32", "syswow64"))

    def copy(src, dst):
        if src.startswith(systems):
            try:
                os.link(src, dst)
                return
            except OSError:  # another file system
                pass
        shutil.copy2(src, dst)
    shutil.copytree(source, target, symlinks=True, copy_function=copy,
                    ignore=lambda folder, names: [TEMPLATE_STAMP] if folder == source else [])


def new_prefix(target, template=TEMPLATE):
    """Makes target anew as a copy of template: a server of an old prefix
    there is ended and the old prefix removed first."""
    if os.path.lexists(target):
        kill_server(wine_env(target))
        shutil.rmtree(target)
    if not os.path.isdir(os.path.join(template, "drive_c")):
        raise RunnerError("no template prefix at %s (tools/winerun.py template makes it)" % template)
    copy_prefix(template, target)
    open(os.path.join(target, PREFIX_STAMP), "w").close()


def ensure_prefix(target, template=TEMPLATE):
    """Makes target from template unless it was made already; one maker per
    prefix."""
    if os.path.isfile(os.path.join(target, PREFIX_STAMP)):
        return
    os.makedirs(os.path.dirname(os.path.abspath(target)), exist_ok=True)
    with open(os.path.abspath(target) + ".lock", "w") as lock:
        fcntl.flock(lock, fcntl.LOCK_EX)
        if not os.path.isfile(os.path.join(target, PREFIX_STAMP)):
            if template in (TEMPLATE, TEMPLATE64):
                ensure_templates()
            new_prefix(target, template)


# -- the server --------------------------------------------------------------
def start_server(env, persist=PERSIST_S, boot=True):
    """Starts the prefix's server unless it runs and then boots the prefix
    (unless boot is False: the caller boots it its own way); the server
    stays persist seconds after the last program (None: until it is ended).
    Gives whether it was started here."""
    option = "-p" if persist is None else "-p%d" % persist
    started = subprocess.run(["wineserver", option], env=env, timeout=SERVER_TIMEOUT_S,
                             **DETACHED).returncode == 0
    if started and boot:
        subprocess.run(["wineboot"], env=env, timeout=BOOT_TIMEOUT_S, **DETACHED)
    return started


def wait_server(env, timeout=None):
    """Waits until the prefix's server has ended (timeout None: however long)."""
    subprocess.run(["wineserver", "-w"], env=env, timeout=timeout, **DETACHED)


def kill_server(env):
    """Ends the prefix's server and every program in the prefix."""
    subprocess.run(["wineserver", "-k"], env=env, timeout=SERVER_TIMEOUT_S, **DETACHED)


# -- the command line --------------------------------------------------------
def main(argv):
    command, args = (argv[0], argv[1:]) if argv else ("", [])
    try:
        if command in ("-h", "--help"):
            print(__doc__)
        elif command == "template" and not args:
            ensure_templates()
        elif command == "prepare":
            ensure_templates()
            with futures.ThreadPoolExecutor(max(1, len(args))) as pool:
                for done in [pool.submit(new_prefix, p) for p in args]:
                    done.result()
        elif command in ("prefix", "copy") and len(args) in (1, 2):
            template = os.path.abspath(args[1]) if len(args) == 2 else TEMPLATE
            if command == "prefix":
                ensure_prefix(args[0], template)
            else:
                if template in (TEMPLATE, TEMPLATE64):
                    ensure_templates()
                new_prefix(args[0], template)
        elif command == "start" and len(args) == 1:
            start_server(wine_env(args[0], os.environ.get("WINEARCH", "win32")))
        elif command == "wait" and len(args) == 1:
            wait_server(wine_env(args[0]))
        elif command == "kill":
            with futures.ThreadPoolExecutor(max(1, len(args))) as pool:
                list(pool.map(lambda p: kill_server(wine_env(p)), args))
        else:
            print("usage: tools/winerun.py template | prepare PREFIX... | prefix PREFIX [TEMPLATE]"
                  " | copy PREFIX [TEMPLATE] | start PREFIX | wait PREFIX | kill PREFIX...", file=sys.stderr)
            return 2
    except (RunnerError, OSError, subprocess.SubprocessError) as error:
        print("winerun: %s" % error, file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
