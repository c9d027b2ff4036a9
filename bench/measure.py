"""How the vim32 benchmarks measure a program and compare two: wall time, CPU
(under Wine the Wine server's share too: it does a Windows program's waits
and socket calls and is no child of the caller), peak memory as the process
reports it itself or as /usr/bin/time reads it, and pairs run alternately
(A B A B ...), summed up as the median with the minimum and maximum of the
pairwise ratios."""
import os
import statistics
import subprocess
import sys
import tempfile
import time

TIME = "/usr/bin/time"


def _wineserver_pid():
    """The Wine server of this WINEPREFIX: the one whose folder is the
    prefix's server folder (/tmp/.wine-UID/server-DEV-INODE)."""
    prefix = os.environ.get("WINEPREFIX")
    if not prefix or not os.path.isdir(prefix):
        return None
    st = os.stat(prefix)
    folder = f"/tmp/.wine-{os.getuid()}/server-{st.st_dev:x}-{st.st_ino:x}"
    for pid in filter(str.isdigit, os.listdir("/proc")):
        try:
            if os.path.basename(os.readlink(f"/proc/{pid}/exe")).startswith("wineserver") and \
                    os.readlink(f"/proc/{pid}/cwd") == folder:
                return int(pid)
        except OSError:
            continue
    return None


def _cpu_seconds(pid):
    """User and system CPU of a running process, from /proc."""
    if pid is None:
        return 0.0
    try:
        with open(f"/proc/{pid}/stat") as f:
            fields = f.read().rsplit(")", 1)[1].split()
        return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")
    except OSError:
        return 0.0


class Run:
    """One run's figures: seconds (wall), cpu (the program's and its
    children's, plus the Wine server's under Wine), peak_kib (-1 when unknown)
    and output (its text)."""

    def __init__(self, seconds, cpu, peak_kib, output):
        self.seconds, self.cpu, self.peak_kib, self.output = seconds, cpu, peak_kib, output


def run(command, env=None, cwd=None, wine=False, check=True):
    """Runs a program to its end. Natively under /usr/bin/time, whose maximum
    resident size is the program's own (not that of a Python fork before the
    exec); a program that prints "peak-kib N" (vim32_sender) is taken at its
    word instead, which under Wine is the only figure there is."""
    server = _wineserver_pid() if wine else None
    server_before = _cpu_seconds(server)
    with tempfile.TemporaryFile() as output, tempfile.NamedTemporaryFile("r") as usage:
        timed = command if wine else [TIME, "-q", "-f", "%M", "-o", usage.name] + command
        started = time.monotonic()
        # Output into a file, not a pipe: Wine's services, started by the first
        # Wine program, would hold a pipe open after the program ends.
        process = subprocess.Popen(timed, env=env, stdout=output, stderr=subprocess.STDOUT, cwd=cwd)
        _, status, rusage = os.wait4(process.pid, 0)
        seconds = time.monotonic() - started
        output.seek(0)
        text = output.read().decode(errors="replace")
        code = os.waitstatus_to_exitcode(status)
        if check and code != 0:
            sys.exit(f"{command[0]} failed ({code}): {text[-2000:]}")
        peak = -1
        if not wine:
            figure = usage.read().strip().splitlines()
            peak = int(figure[-1]) if figure and figure[-1].isdigit() else -1
        for line in text.splitlines():
            if line.startswith("peak-kib "):
                peak = int(line.split()[1])
    cpu = rusage.ru_utime + rusage.ru_stime + _cpu_seconds(server) - server_before
    return Run(seconds, cpu, peak, text)


def summary(values):
    """"median (min-max)" of a list of numbers."""
    return f"{statistics.median(values):.2f} ({min(values):.2f}-{max(values):.2f})"


def alternate(pairs, first, second):
    """Runs first() and second() alternately, `pairs` times each, the order
    swapped every pair (A B B A A B ...) so that neither always runs on a warm
    or a cold machine; returns both lists of Runs."""
    a, b = [], []
    for i in range(pairs):
        if i % 2 == 0:
            a.append(first())
            b.append(second())
        else:
            b.append(second())
            a.append(first())
    return a, b


def ratios(a, b, key):
    return [key(x) / key(y) for x, y in zip(a, b) if key(y) > 0]
