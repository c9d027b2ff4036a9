#!/usr/bin/python3
"""A directory book served by a hostile directory of the tests' own
(tests/common/hostile_ldap.py), read through vim32 by vim32_directory_client
natively or under Wine: whatever the server sends, vim32 asks for no more
than it needs, holds no more than that, ends within its deadline, and says
what was wrong.

    hostile_directory_test.py --client BIN [--check VIM32CHECK] [--emulator WINE] [--case NAME ...]

Each case prints its figures (seconds, peak memory) and FAIL lines for what
it found wrong."""
import argparse
import json
import os
import re
import subprocess
import sys
import tempfile
import time

import hostile_ldap  # noqa: E402
from hostile_ldap import HostileLdap  # noqa: E402
from sender_run import run_cases  # noqa: E402

BASE = "ou=people,dc=example,dc=com"
# vim32's statuses of a directory book.
UNREACHABLE, TIMED_OUT, CANNOT_BROWSE, MALFORMED, TOO_LONG = 210, 211, 214, 218, 219


class Run:
    def __init__(self, args):
        self.client, self.emulator, self.check_program = args.client, args.emulator, args.check
        self.windows = bool(args.emulator)
        self.root = tempfile.mkdtemp(prefix="vim32-hostile-")
        self.failures = []
        self.count = 0
        self.baseline = None

    def path(self, p):
        return "Z:" + p.replace("/", "\\") if self.windows else p

    def check(self, case, condition, what):
        if not condition:
            self.failures.append(f"{case}: {what}")
        return condition

    def use(self, server, operation, search_seconds=10, log=None, environment=None, **ldap):
        """Runs the client on a book served by `server`; returns (status,
        output, seconds, peak KiB)."""
        self.count += 1
        folder = os.path.join(self.root, f"use-{self.count}")
        os.makedirs(folder)
        settings = {"host": "127.0.0.1", "port": server.port, "security": "none", "base": BASE,
                    "timeouts": {"connect": 5, "search": search_seconds}}
        settings.update(ldap)
        config = os.path.join(folder, "vim32.json")
        with open(config, "w", encoding="utf-8") as f:
            json.dump({"addressBooks": {"VIM_PUBLIC": {"ldap": settings}}, **({"log": log} if log else {})}, f)
        self.last_config = config
        command = ([self.emulator] if self.emulator else []) + [self.client, "VIM_PUBLIC", *operation]
        started = time.monotonic()
        env = dict(os.environ, VIM32_CONFIG=self.path(config), **(environment or {}))
        done = subprocess.run(command, env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=300)
        took = time.monotonic() - started
        out = done.stdout.decode("latin-1").replace("\r\n", "\n")
        status = re.search(r"^status (\d+)$", out, re.M)
        peak = re.search(r"^peak-kib (-?\d+)$", out, re.M)
        return (int(status.group(1)) if status else -1, out, took, int(peak.group(1)) if peak else -1)

    def served(self, answer, operation, environment=None, **settings):
        server = HostileLdap(answer).start()
        try:
            return (*self.use(server, operation, environment=environment, **settings), server)
        finally:
            server.stop()

    def measure_baseline(self):
        """The peak of reading one well-behaved window of 81 entries."""
        if self.baseline is None:
            status, out, _, peak, _ = self.served(hostile_ldap.window(500), ["window", "81"])
            self.check("baseline", status == 0, f"a well-behaved directory: {out}")
            self.baseline = peak
            print(f"  baseline: one window of 81 entries, peak {peak} KiB")
        return self.baseline


def explanation(out):
    m = re.search(r"^explanation: (.*)$", out, re.M)
    return m.group(1) if m else ""


def bounded(run):
    """A flood of entries for one window or one name search, and values far
    longer than a name: vim32 asks for the window's 81 entries (the name
    search's sizeLimit) and only the book's attributes, reads no more than
    that, refuses a value over 4 KiB with its own status, and its peak memory
    stays that of a plain window."""
    baseline = run.measure_baseline()
    flood = 10 ** 5 if run.windows else 10 ** 6
    huge = (4 << 20) if run.windows else (100 << 20)
    long_name = lambda i: (f"cn=Long {i},{BASE}", [("cn", ["x" * 5000]), ("mail", [f"long.{i}@example.com"])])
    huge_name = lambda i: (f"cn=Huge {i},{BASE}", [("cn", [b"y" * huge]), ("mail", [f"huge.{i}@example.com"])])
    for case, answer, operation, want, words, asked in (
        (f"{flood} entries for a window of 81", hostile_ldap.flood(flood), ["window", "81"], MALFORMED,
         "sent more than the 81 entries asked for", 81),
        (f"{flood} entries for a name search", hostile_ldap.flood(flood), ["resolve", "Person 0000001"], 0, "", 1001),
        ("a name of 5000 bytes", hostile_ldap.window(3, shape=long_name), ["browse"], TOO_LONG,
         "is longer than 4096 bytes", 81),
        (f"a name of {huge >> 20} MiB", hostile_ldap.window(1, shape=huge_name), ["browse"], TOO_LONG, "", 81),
    ):
        status, out, took, peak, server = run.served(answer, operation, search_seconds=30)
        print(f"  {case}: status {status}, {took:.1f} s, peak {peak} KiB ({peak - baseline:+d} KiB over a plain window)")
        run.check(case, status == want, f"status {status}, not {want}: {out}")
        run.check(case, words in explanation(out), f"explanation {explanation(out)!r}")
        run.check(case, peak - baseline < 16 * 1024, f"peak {peak} KiB, a plain window's {baseline} KiB")
        searches = server.searches
        run.check(case, searches and searches[0].size_limit == asked,
                  f"size limits asked: {[s.size_limit for s in searches]}, not {asked}")
        run.check(case, searches and all(s.attributes == ["cn", "mail"] for s in searches),
                  f"attributes asked: {[s.attributes for s in searches]}")


def cut(run):
    """A name search the server says it cut at its own size limit (3 entries
    and result 4), then serves as a sorted list without end: windows that
    repeat the same entries, or bring new ones for ever under a count of
    maxInt. vim32 reads on in windows of no more than the server gave, a
    member once however often it comes, and stops after 16 windows."""
    most = (1 << 31) - 1

    def answer(fresh):
        def serve(peer, search):
            if not search.vlv:
                peer.send(b"".join(peer.entry(*hostile_ldap.person(i)) for i in range(3)))
                peer.done(4, b"size limit exceeded")
                return
            start = search.offset - 1 if fresh else 0
            last = start + min(search.after, 2) + 1
            peer.send(b"".join(peer.entry(*hostile_ldap.person(i)) for i in range(start, last)))
            peer.done(controls=hostile_ldap.sort_response(0) + hostile_ldap.vlv_response(search.offset, most))
        return serve

    for case, fresh, matches in (("windows that repeat", False, 3), ("new entries for ever", True, 16 * 3)):
        status, out, took, _, server = run.served(answer(fresh), ["resolve", "Person"])
        listed = [s for s in server.searches if s.vlv]
        print(f"  {case}: status {status}, {len(listed)} windows, {took:.1f} s")
        run.check(case, status == 0, f"status {status}: {out}")
        shown = re.findall(r"^entry \d+ (.*)$", out, re.M)
        run.check(case, len(shown) == matches and len(set(shown)) == len(shown), f"{len(shown)} matches: {out}")
        run.check(case, len(listed) == 16, f"{len(listed)} windows asked")
        run.check(case, all(s.size_limit <= 3 and s.after <= 2 for s in listed),
                  f"windows asked: {[(s.size_limit, s.after) for s in listed]}")


def deadline(run):
    """A server that trickles entries for ever: the search ends at its
    deadline (timeouts.search), natively and under Wine."""
    case = "an entry every half second, for ever"
    status, out, took, _, _ = run.served(hostile_ldap.trickle(0.5), ["window", "81"], search_seconds=2)
    print(f"  {case}: status {status} after {took:.1f} s (timeouts.search 2)")
    run.check(case, status == TIMED_OUT, f"status {status}, not {TIMED_OUT}: {out}")
    run.check(case, took < 8, f"took {took:.1f} s")


def controls(run):
    """A sort the server says failed, and VLV or sort responses that are not
    well-formed: the book is refused with what was wrong, never browsed as if
    it were sorted or counted."""
    vlv, sort = hostile_ldap.VLV_RESPONSE, hostile_ldap.SORT_RESPONSE
    seq, num, enum, octets = hostile_ldap.sequence, hostile_ldap.integer, lambda v: hostile_ldap.integer(v, 0x0A), \
        hostile_ldap.octets
    for case, response, sort_code, want, words in (
        ("the sort failed", None, 53, CANNOT_BROWSE, "could not sort the book"),
        ("a count beyond maxInt", lambda t: hostile_ldap.vlv_response(t, 1 << 31), 0, MALFORMED, "malformed"),
        ("a position beyond maxInt", lambda t: hostile_ldap.vlv_response(1 << 31, 500), 0, MALFORMED, "malformed"),
        ("a byte after the VLV response", lambda t: hostile_ldap.control(
            vlv, seq(num(t), num(500), enum(0), octets(b"ctx")) + b"\x00"), 0, MALFORMED, "malformed"),
        ("an element after the context", lambda t: hostile_ldap.vlv_response(t, 500, extra=num(7)), 0, MALFORMED,
         "malformed"),
        ("a sort response with more in it", lambda t: hostile_ldap.control(sort, seq(enum(0), num(1))) +
         hostile_ldap.vlv_response(t, 500), 0, MALFORMED, "malformed"),
    ):
        answer = hostile_ldap.window(500, sort_code=sort_code, vlv=response)
        status, out, _, _, _ = run.served(answer, ["browse"])
        run.check(case, status == want, f"status {status}, not {want}: {out}")
        run.check(case, words in explanation(out), f"explanation {explanation(out)!r}")


def entries(run):
    """Entries that are not well-formed: one without a readable DN refuses
    the window; a name that is not UTF-8 is shown by the address, one without
    either by its DN; a name search leaves out what cannot be mailed."""
    def shaped(dn, cn, mail):
        def shape(i):
            if i != 0:
                return hostile_ldap.person(i)
            return (dn, [a for a in (("cn", [cn]) if cn is not None else None,
                                     ("mail", [mail]) if mail is not None else None) if a])
        return shape
    for case, shape, operation, want, first in (
        ("a name that is not UTF-8", shaped("cn=x,ou=people,dc=example,dc=com", b"Ren\xe9", "rene@example.com"),
         ["browse"], 0, "rene@example.com"),
        ("neither name nor address", shaped("cn=nobody,ou=people,dc=example,dc=com", None, "not an address"),
         ["browse"], 0, "cn=nobody,ou=people,dc=example,dc=com"),
        ("no DN, nothing else", shaped(b"\xff\xfe", None, None), ["browse"], MALFORMED, None),
        ("a match whose name is not UTF-8", shaped("cn=x,ou=people,dc=example,dc=com", b"Person 0000001\xe9",
                                                   "a@example.com"), ["resolve", "Person 0000001"], 0,
         "Person 0000001"),
    ):
        status, out, _, _, _ = run.served(hostile_ldap.window(5, shape=shape), operation)
        run.check(case, status == want, f"status {status}, not {want}: {out}")
        if first is not None:
            run.check(case, f"entry 0 {first}\n" in out, f"the entry shown: {out}")


def words(run):
    """A server's words with terminal controls (ESC sequences, BEL, CR LF and a
    forged line) and a bidirectional override reach the status text, the
    administrator's log and vim32check only as escapes; words that repeat the
    bind password reach none of them."""
    hostile = b"busy \x1b[2J\x1b]0;owned\x07\r\nsmtp          ok: FAKE LINE \xe2\x80\xae"

    def refusing(diagnostic):
        return lambda peer, search: peer.done(80, diagnostic)

    log = os.path.join(run.root, "admin.log")
    for case, diagnostic, settings in (
        ("terminal controls", hostile, {}),
        ("the bind password repeated", b"busy: who sent Bind-Pa55word? Bind-Pa55word", {"bind": "simple"}),
    ):
        password = os.path.join(run.root, "bind-password.txt")
        with open(password, "w") as f:
            f.write("Bind-Pa55word\n")
        if settings:
            settings = {"bind": "simple", "bindName": "cn=vim32", "passwordFile": run.path(password)}
        server = HostileLdap(refusing(diagnostic)).start()
        try:
            status, out, _, _ = run.use(server, ["browse"], log=run.path(log), **settings)
            texts = {"the status text": out}
            if run.check_program:
                done = subprocess.run(([run.emulator] if run.emulator else []) + [run.check_program],
                                      env=dict(os.environ, VIM32_CONFIG=run.path(run.last_config)),
                                      stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=120)
                texts["vim32check"] = done.stdout.decode("latin-1").replace("\r\n", "\n")
        finally:
            server.stop()
        with open(log, encoding="latin-1") as f:
            texts["the administrator's log"] = f.read()
        run.check(case, status == 217, f"status {status}, not 217: {out}")
        for where, text in texts.items():
            for raw in ("\x1b", "\x07", "\r", "\xe2\x80\xae", "Pa55word"):
                run.check(case, raw not in text, f"{raw!r} reaches {where}: {text!r}")
            run.check(case, not re.search(r"^smtp +ok", text, re.M), f"a forged line in {where}: {text!r}")
        if case == "terminal controls":
            run.check(case, "\\x1B[2J" in out and "FAKE LINE" in out, f"the words, escaped: {out!r}")
            run.check(case, "\\u202E" in texts["the administrator's log"], "the override in the administrator's log")


def disconnection(run):
    """An unsolicited notification (RFC 4511, 4.4.1) in place of the answer:
    the notice of disconnection, and one whose name is empty (libldap asserts
    on it and ends the process). The book says the directory ended the
    connection, and nothing is leaked (natively LeakSanitizer checks the
    client at its end, with no suppression)."""
    for case, name in (("a notice of disconnection", hostile_ldap.NOTICE_OF_DISCONNECTION),
                       ("a notice with an empty name", b"")):
        def notice(peer, search, name=name):
            peer.notice_of_disconnection(name=name)
            return "close"

        status, out, _, _, _ = run.served(notice, ["browse"])
        run.check(case, status == UNREACHABLE, f"status {status}, not {UNREACHABLE}: {out}")
        run.check(case, "LeakSanitizer" not in out and "ERROR: AddressSanitizer" not in out, f"the client: {out}")
        if not run.windows:
            run.check(case, "unsolicited notification" in explanation(out), f"explanation {explanation(out)!r}")


CASES = {"bounded": bounded, "cut": cut, "deadline": deadline, "controls": controls, "entries": entries,
         "words": words, "disconnection": disconnection}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--client", required=True)
    parser.add_argument("--emulator")
    parser.add_argument("--check", help="vim32check, for the case of the words")
    parser.add_argument("--case", action="append")
    args = parser.parse_args()
    return run_cases(Run(args), [(name, CASES[name]) for name in args.case or list(CASES)])


if __name__ == "__main__":
    sys.exit(main())
