#!/usr/bin/python3
"""vim32's administrator's log (the configuration's "log"), read back after
sends through vim32_sender (natively or under Wine) to a real SMTP server
(aiosmtpd) and to an outbox: one line per delivery, naming the mail file or
the server and its reply to the final dot with the queue id, and one per
failure with its reason; every process appends to the same file, no line holds
a control character or the password.

    admin_log_test.py --sender BIN [--emulator WINE]"""
import argparse
import os
import pwd
import re
import socket
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
import smtp_server  # noqa: E402
from smtp_server import SmtpServer  # noqa: E402
from sender_run import SenderRun, run_cases  # noqa: E402

PASSWORD = "s3cr3t-Pa55"
BOOKS = {"VIM_PUBLIC": [{"name": "Mary Ann Smith", "address": "mary.smith@example.com"},
                        {"name": "Nobody Known", "address": "bad@example.com"}]}
TO_MARY = [("subject", "Q3"), ("text", "Hello"), ("to", "VIM_PUBLIC", "Mary Ann Smith")]
# The account: natively the user name; under Wine, Windows' "HOST\\user" form of the same user.
ACCOUNT = re.escape(pwd.getpwuid(os.geteuid()).pw_name)
LINE = re.compile(r'^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ vim32\[(\d+)\] user="(?:[^"\\]*\\\\)?' + ACCOUNT +
                  r'" (delivered|failed) (.*)$', re.I)


class Run(SenderRun):
    def __init__(self, args):
        super().__init__(args, "vim32-log-")
        self.log = os.path.join(self.root, "logs", "vim32.log")  # the folder is made by vim32
        self.count = 0
        self.certs = smtp_server.make_certificates(os.path.join(self.root, "certs"))

    def send(self, job, **config):
        """Sends with the configuration's keys given (and the log); returns
        (exit code, output, the log lines this send added)."""
        self.count += 1
        folder = os.path.join(self.root, f"send-{self.count}")
        os.makedirs(folder)
        before = self.lines()
        settings = {"addressBooks": BOOKS, "log": self.path(self.log)}
        settings.update(config)
        done = self.run_sender(folder, settings, job)
        out = (done.stdout + done.stderr).decode("utf-8", "replace")
        return done.returncode, out, self.lines()[len(before):]

    def lines(self):
        if not os.path.exists(self.log):
            return []
        with open(self.log, "rb") as f:
            return f.read().decode("utf-8").split("\n")[:-1]

    def smtp(self, server, password=PASSWORD):
        password_file = os.path.join(self.root, f"password-{len(os.listdir(self.root))}.txt")
        with open(password_file, "w") as f:
            f.write(password + "\n")
        return {"transport": "smtp", "smtp": {"host": "localhost", "port": server.port, "security": "starttls",
                                              "caFile": self.path(self.certs.ca), "user": "ann",
                                              "passwordFile": self.path(password_file)}}


def closed_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def server_for(run, **kwargs):
    return SmtpServer(security="starttls", certificate=run.certs.server, users={"ann": PASSWORD}, **kwargs).start()


def one_line(run, case, lines, pattern):
    """The single line added, which must match `pattern`; its groups."""
    if not run.check(case, len(lines) == 1, f"{len(lines)} log lines: {lines}"):
        return None
    m = LINE.match(lines[0])
    if not run.check(case, m is not None, f"not a log line: {lines[0]!r}"):
        return None
    found = re.fullmatch(pattern, m.group(2) + " " + m.group(3))
    run.check(case, found is not None, f"{lines[0]!r} does not match {pattern!r}")
    return found


def deliveries(run):
    """A mail over SMTP names the server and its queue id; a mail into the
    outbox names its file."""
    case = "smtp delivery"
    server = server_for(run)
    try:
        code, out, lines = run.send(TO_MARY, **run.smtp(server))
        run.check(case, code == 0, f"exit {code}: {out}")
        queue_id = server.messages[0]["queue_id"] if server.messages else "?"
        one_line(run, case, lines, rf'delivered server="localhost:{server.port}" '
                                   rf'reply="250 2\.0\.0 OK: queued as {queue_id}" recipients=1')
    finally:
        server.stop()
    case = "outbox delivery"
    box = os.path.join(run.root, "outbox-é")
    code, out, lines = run.send(TO_MARY, outbox=run.path(box))
    run.check(case, code == 0, f"exit {code}: {out}")
    files = os.listdir(os.path.join(box, "new")) if os.path.isdir(os.path.join(box, "new")) else []
    sep = "\\" if run.windows else "/"
    want = (run.path(box) + sep + "new" + sep + files[0]) if files else "?"
    found = one_line(run, case, lines, r'delivered mail="(.*)" recipients=1')
    if found:
        run.check(case, found.group(1).replace("\\\\", "\\") == want, f"mail {found.group(1)!r}, not {want!r}")


def failures(run):
    """Each failure once, with its status, kind and reason: a refused login, a
    refused recipient, a file that cannot be read (its path, with a line break
    and a quote, escaped), a wrong logon password (while a logon without one,
    which only asks for it, is no failure), a directory that cannot be reached,
    a refused configuration."""
    server = server_for(run, refuse=["bad@example.com"])
    try:
        rows = [
            ("refused login", TO_MARY, run.smtp(server, password="wrong"),
             r'failed VIMSendMessage status=11 kind="[^"]+" reason="The message was not sent: localhost refuses '
             r'the login of ann: 535 .*"'),
            ("refused recipient", TO_MARY[:2] + [("to", "VIM_PUBLIC", "Nobody Known")], run.smtp(server),
             r'failed VIMSendMessage status=200 kind="[^"]+" reason="The message was not sent: localhost refuses '
             r'the recipient bad@example\.com: 550 .*"'),
            ("unreadable file", TO_MARY + [("file", run.path(os.path.join(run.root, 'no\nsuch "file')), "x.txt")],
             {"outbox": run.path(os.path.join(run.root, "box"))},
             r'failed VIMSendMessage status=16 kind="[^"]+" reason=".*no\\x0Asuch \\"file.*"'),
            ("logon without password", TO_MARY, {"logon": {"require": "password", "password": PASSWORD}}, None),
            ("wrong logon password", [("password", "guess")] + TO_MARY,
             {"logon": {"require": "password", "password": PASSWORD}},
             r'failed VIMOpenSession status=23 kind="[^"]+" reason="The password does not open this mailbox\."'),
            ("unreachable directory", TO_MARY,
             {"addressBooks": {"VIM_PUBLIC": {"ldap": {"host": "127.0.0.1", "port": closed_port(), "security": "none",
                                                       "base": "dc=example,dc=com"}}}},
             r'failed VIM\w+ status=\d+ kind="The directory cannot be reached\." reason="[^"]*127\.0\.0\.1:\d+[^"]*"'),
            ("refused configuration", TO_MARY, {"colour": "blue"},
             r'failed VIMInitialize status=16 kind="configuration" reason="The configuration is refused: .*'
             r'colour.*"'),
        ]
        for case, job, config, pattern in rows:
            code, out, lines = run.send(job, **config)
            run.check(case, code != 0, f"exit {code}: {out}")
            if pattern is None:
                run.check(case, lines == [], f"logged: {lines}")
            else:
                one_line(run, case, lines, pattern)
    finally:
        server.stop()


def every_line(run):
    """The whole log: lines of several processes, each well formed, none with a
    control character or the password."""
    case = "every line"
    lines = run.lines()
    run.check(case, len(lines) >= 8, f"{len(lines)} lines")
    run.check(case, len({LINE.match(l).group(1) for l in lines if LINE.match(l)}) >= 8, "not one process id per send")
    for l in lines:
        run.check(case, LINE.match(l) is not None, f"not a log line: {l!r}")
        run.check(case, not re.search(r"[\x00-\x1f\x7f\x80-\x9f]", l), f"a control character in {l!r}")
        run.check(case, PASSWORD not in l and "wrong" not in l and "guess" not in l, f"a password in {l!r}")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--sender", required=True)
    parser.add_argument("--emulator")
    run = Run(parser.parse_args())
    return run_cases(run, [("deliveries", deliveries), ("failures", failures), ("every line", every_line)])


if __name__ == "__main__":
    sys.exit(main())
