#!/usr/bin/python3
"""Browses a directory of 10^5 people (slapd with its sssvlv overlay, on
127.0.0.1) through vim32 as the plug-in's Address Book does, and makes the
same Virtual List View requests with ldapsearch on the same server in the same
run (one interactive ldapsearch session, so that its later windows reuse the
VLV context as vim32's do): the time of each operation, side by side, and
vim32's peak memory for two sizes of directory. Figures only; nothing is
asserted.

    bench_directory.py --program vim32_directory_browse [--emulator WINE]
                       [--people N] [--windows N]"""
import argparse
import json
import os
import select
import shutil
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "common"))
import slapd_server  # noqa: E402

SORT = "cn:caseIgnoreOrderingMatch"


def vim32_run(args, root, server, people, windows, call_log):
    """Runs the browse on the server; with a call log (the requests counted) or
    without one (the times without its writes)."""
    windows_path = (lambda p: "Z:" + p.replace("/", "\\")) if args.emulator else (lambda p: p)
    config = {"addressBooks": {"VIM_PUBLIC": {"ldap": {
        "host": "127.0.0.1", "port": server.port, "security": "none", "base": slapd_server.PEOPLE,
        "timeouts": {"search": 600}}}}}
    if call_log:
        config["callLog"] = windows_path(call_log)
    config_file = os.path.join(root, f"vim32-{people}.json")
    with open(config_file, "w") as f:
        json.dump(config, f)
    middle = f"Person {people // 2:07d}"
    prefix = f"Person {people // 2:07d}"[:-2]
    command = ([args.emulator] if args.emulator else []) + [
        args.program, str(windows), middle, prefix, windows_path(call_log) if call_log else "-"]
    done = subprocess.run(command, env=dict(os.environ, VIM32_CONFIG=windows_path(config_file)),
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=1800, check=True,
                          cwd=os.path.dirname(args.program))
    ops = {}
    for line in done.stdout.decode().splitlines():
        parts = line.split()
        if len(parts) == 5:
            ops[parts[0]] = {"seconds": float(parts[1]), "requests": int(parts[2]), "peak_kib": int(parts[3]),
                             "status": int(parts[4])}
        elif len(parts) == 2:
            ops[parts[0]] = int(parts[1])
    return ops, middle, prefix


class Ldapsearch:
    """One interactive ldapsearch session: each window is one request on the
    same connection, timed from the line written to its prompt for the next."""

    def __init__(self, server, first):
        self.process = subprocess.Popen(
            ["stdbuf", "-o0", "ldapsearch", "-x", "-LLL", "-H", f"ldap://127.0.0.1:{server.port}",
             "-b", slapd_server.PEOPLE, "-E", f"!sss={SORT}", "-E", f"!vlv={first}",
             "(&(|(objectClass=person)(objectClass=groupOfNames)(objectClass=group))(mail=*))", "cn", "mail"],
            stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        self.start = time.perf_counter()
        self.first = self._until_prompt()

    def _until_prompt(self):
        seen = b""
        while b"Press [" not in seen:
            ready, _, _ = select.select([self.process.stdout], [], [], 1800)
            chunk = os.read(self.process.stdout.fileno(), 65536) if ready else b""
            if not chunk:
                raise RuntimeError("ldapsearch ended: " + seen[-500:].decode("utf-8", "replace"))
            seen = seen[-200:] + chunk
        return time.perf_counter() - self.start

    def window(self, request):
        self.start = time.perf_counter()
        self.process.stdin.write((request + "\n").encode())
        self.process.stdin.flush()
        return self._until_prompt()

    def close(self):
        # An empty line ends the session; what it still prints is read away.
        self.process.communicate(b"\n", timeout=60)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--emulator")
    parser.add_argument("--people", type=int, default=100000)
    parser.add_argument("--windows", type=int, default=20)
    args = parser.parse_args()
    args.program = os.path.abspath(args.program)
    root = tempfile.mkdtemp(prefix="vim32-bench-directory-")
    peaks = {}
    try:
        for people in (args.people // 10, args.people):
            started = time.perf_counter()
            server = slapd_server.SlapdServer(os.path.join(root, f"slapd-{people}"),
                                              list(slapd_server.generated_people(people))).start()
            loaded = time.perf_counter() - started
            try:
                ops, middle, prefix = vim32_run(args, root, server, people, args.windows, None)
                peaks[people] = ops["resolve_name"]["peak_kib"]
                if people != args.people:
                    continue
                counted, _, _ = vim32_run(args, root, server, people, args.windows,
                                          os.path.join(root, "calls.log"))
                for op, figures in counted.items():
                    if isinstance(figures, dict):
                        ops[op]["requests"] = figures["requests"]
                count = ops["entries"]
                ldap = Ldapsearch(server, "0/80/1/0")
                first = ldap.first
                step = sum(ldap.window(f"0/80/{82 + 81 * w}/{count}") for w in range(args.windows))
                jump = ldap.window(f"0/80/{count // 2 + 1}/{count}")
                by_value = ldap.window(f"0/80:{middle}")
                ldap.close()
                any_of = "".join(f"({a}={prefix}*)" for a in ("cn", "sn", "givenName", "mail"))
                t = time.perf_counter()
                subprocess.run(["ldapsearch", "-x", "-LLL", "-z", "1001", "-H", f"ldap://127.0.0.1:{server.port}",
                                "-b", slapd_server.PEOPLE,
                                f"(&(|(objectClass=person)(objectClass=groupOfNames)(objectClass=group))(mail=*)(|{any_of}))",
                                "cn", "mail"], stdout=subprocess.DEVNULL, check=True, timeout=600)
                resolve = time.perf_counter() - t
            finally:
                server.stop()
        where = "Wine" if args.emulator else "native"
        print(f"directory browsing, {args.people} people in slapd (loaded with slapadd in {loaded:.1f} s), "
              f"vim32 {where} beside ldapsearch on the same server:")
        print(f"  {'operation':<44} {'vim32 s':>9} {'requests':>8} {'ldapsearch s':>12} {'ratio':>6}")
        rows = [("open + first window of 81 (the sort)", ops["open"]["seconds"] + ops["first_window"]["seconds"],
                 ops["open"]["requests"] + ops["first_window"]["requests"], first),
                (f"{args.windows} next windows of 81, one by one", ops["next_windows"]["seconds"],
                 ops["next_windows"]["requests"], step),
                ("jump to the middle by offset", ops["jump_to_middle"]["seconds"], ops["jump_to_middle"]["requests"],
                 jump),
                (f"search by value ({middle!r}) + its window", ops["search_by_value"]["seconds"],
                 ops["search_by_value"]["requests"], by_value),
                (f"resolve {prefix!r}: {ops['candidates']} candidates", ops["resolve_name"]["seconds"],
                 ops["resolve_name"]["requests"], resolve)]
        for name, ours, requests, theirs in rows:
            print(f"  {name:<44} {ours:>9.4f} {requests:>8} {theirs:>12.4f} {ours / theirs if theirs else 0:>6.2f}")
        print("  (ldapsearch's resolve is a process of its own: its connection is in its time, vim32's book was open)")
        sizes = sorted(peaks)
        print("vim32's peak memory: " + ", ".join(
            f"{p} people {peaks[p] / 1024:.1f} MiB" if peaks[p] >= 0 else f"{p} people (not measurable)"
            for p in sizes))
    finally:
        shutil.rmtree(root, ignore_errors=True)


if __name__ == "__main__":
    main()
