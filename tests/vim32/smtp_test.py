#!/usr/bin/python3
"""Sends mails through vim32's SMTP transport to a real SMTP server (aiosmtpd,
tests/common/smtp_server.py) on 127.0.0.1, with vim32_sender natively or under
Wine, and checks what the server received and what vim32 said.

    smtp_test.py --sender BIN [--emulator WINE] [--case NAME ...]

Cases run in the order given (all when none is named); each prints FAIL lines
for what it found wrong."""
import argparse
import base64
import os
import random
import re
import sys
import time
import email
import email.policy

HERE = os.path.dirname(os.path.abspath(__file__))
import outbox  # noqa: E402
import smtp_server  # noqa: E402
from smtp_server import SmtpServer  # noqa: E402
from scripted_smtp import ScriptedServer  # noqa: E402
from sender_run import SenderRun, run_cases  # noqa: E402

PASSWORD = "s3cr3t-Pa55"
# vim32's statuses for a failed SMTP send (a refused login is 11).
RECIPIENT_REFUSED, MESSAGE_REFUSED, CONNECTION_FAILED, TIMED_OUT, TLS_FAILED, NO_LOGIN = 200, 201, 202, 203, 204, 205
TEN = ["Alpha", "Bravo", "Charlie", "Delta", "Echo", "Foxtrot", "Golf", "Hotel", "India", "Juliett"]
BOOKS = {
    "VIM_PUBLIC": [
        {"name": "Mary Ann Smith", "address": "mary.smith@example.com"},
        {"name": "Zoë Ødegård", "address": "zoe@example.com"},
        {"name": "Pat O'Brien", "address": "pat@example.com"},
        {"name": "Hidden Person", "address": "hidden@example.com"},
        {"name": "Nobody Known", "address": "bad@example.com"},
    ] + [{"name": f"Recipient {n}", "address": f"{n.lower()}@example.com"} for n in TEN],
}
SENDER = {"name": "Jürgen Weiß", "address": "jw@example.com"}
TO_ALL = [("to", "VIM_PUBLIC", "Mary Ann Smith"), ("to", "VIM_PUBLIC", "Zoë Ødegård"),
          ("cc", "VIM_PUBLIC", "Pat O'Brien"), ("bcc", "VIM_PUBLIC", "Hidden Person")]
ALL_ADDRESSES = ["mary.smith@example.com", "zoe@example.com", "pat@example.com", "hidden@example.com"]


class Run(SenderRun):
    def __init__(self, args):
        super().__init__(args, "vim32-smtp-")
        self.certs = None
        self.count = 0

    def certificates(self):
        if self.certs is None:
            self.certs = smtp_server.make_certificates(os.path.join(self.root, "certs"))
        return self.certs

    def make_file(self, name, data=None, size=None):
        folder = os.path.join(self.root, "files")
        os.makedirs(folder, exist_ok=True)
        full = os.path.join(folder, name)
        with open(full, "wb") as f:
            if size is not None:
                f.truncate(size)  # sparse: a big file that costs no disk
            else:
                f.write(data)
        return self.path(full)

    def smtp(self, server, **settings):
        """The "smtp" object of a configuration for the server."""
        config = {"host": "localhost", "port": server.port, "security": server.security,
                  "timeouts": {"connect": 10, "command": 20, "dataEnd": 60}}
        if server.security != "none":
            config["caFile"] = self.path(self.certificates().ca)
        if server.users:
            config["user"] = "ann"
            config["passwordFile"] = self.password_file(PASSWORD)
        config.update(settings)
        return {k: v for k, v in config.items() if v is not None}  # None: leave the key out

    def password_file(self, password):
        self.count += 1
        name = os.path.join(self.root, f"password-{self.count}.txt")
        with open(os.open(name, os.O_WRONLY | os.O_CREAT | os.O_EXCL, 0o600), "w", encoding="utf-8") as f:
            f.write(password + "\n")
        return self.path(name)

    def send(self, job, smtp=None, outbox_dir=None, timeout=600):
        """Sends one message; returns (exit code, stdout, call log)."""
        self.count += 1
        folder = os.path.join(self.root, f"send-{self.count}")
        os.makedirs(folder)
        config = {"sender": SENDER, "addressBooks": BOOKS, "callLog": self.path(os.path.join(folder, "calls.log"))}
        if smtp is not None:
            config.update({"transport": "smtp", "smtp": smtp})
        if outbox_dir is not None:
            config["outbox"] = self.path(outbox_dir)
        done = self.run_sender(folder, config, job, timeout=timeout)
        log_file = os.path.join(folder, "calls.log")
        log = open(log_file, encoding="latin-1").read() if os.path.exists(log_file) else ""
        out = (done.stdout.decode("latin-1") + done.stderr.decode("latin-1")).replace("\r\n", "\n")
        return done.returncode, out, log

    def check_no_password(self, case, *texts):
        for t in texts:
            self.check(case, PASSWORD not in t, f"the password shows in {t!r}")


def explanation(out):
    m = re.search(r"^explanation: (.*)$", out, re.M)
    return m.group(1).strip() if m else ""


def peak_kib(out):
    m = re.search(r"^peak-kib (-?\d+)$", out, re.M)
    return int(m.group(1)) if m else -1


def normalized(raw):
    """The mail without what differs between two sends of it: the unique name
    in the Message-ID and boundary, and the Date."""
    unique = re.search(rb"Message-ID: <([^@>]+)@", raw).group(1)
    raw = raw.replace(unique, b"UNIQUE")
    return re.sub(rb"\r\nDate: [^\r]*\r\n", b"\r\nDate: DATE\r\n", raw)


def parsed(raw):
    m = email.message_from_bytes(raw, policy=email.policy.default)
    return m


def with_server(case, run, **kwargs):
    server = SmtpServer(**kwargs)
    if kwargs.get("security", "none") != "none" and "certificate" not in kwargs:
        server.certificate = run.certificates().server
    return server.start()


# --- cases ---------------------------------------------------------------------

def message(run, security="starttls", host="localhost"):
    """The mail the server receives is the one the outbox holds; every recipient
    is in the envelope; Bcc in no header; SIZE is the mail's size; lines that
    begin with a dot survive the dot-stuffing."""
    case = f"message ({security})"
    server = with_server(case, run, security=security, users={"ann": PASSWORD})
    try:
        rng = random.Random(7)
        binary = bytes(rng.getrandbits(8) for _ in range(200001))
        text = "Grüße,\r\n.\r\n..two dots\r\n. dot blank\r\nthe end"
        job = [("subject", "Umsatz März €"), ("text", text)] + TO_ALL + [
            ("file", run.make_file("data.bin", binary), "Daten.bin"),
            ("file", run.make_file("dots.txt", b".\r\n.\r\n..\r\n"), "dots.txt")]
        code, out, log = run.send(job, smtp=run.smtp(server, host=host))
        run.check(case, code == 0, f"exit {code}: {out}")
        run.check_no_password(case, out, log)
        box = os.path.join(run.root, f"outbox-{security}")
        code, out, _ = run.send(job, outbox_dir=box)
        run.check(case, code == 0, f"outbox send exit {code}: {out}")
        if not run.check(case, len(server.messages) == 1, f"{len(server.messages)} mails received"):
            return
        got = server.messages[0]
        stored = outbox.read_outbox(box)[0]
        with open(os.path.join(box, "new", stored["file"]), "rb") as f:
            raw = f.read()
        # A mail whose last line has no CRLF gets one before the final dot.
        want = raw if raw.endswith(b"\r\n") else raw + b"\r\n"
        run.check(case, normalized(got["content"]) == normalized(want), "the mail differs from the outbox's")
        m = parsed(got["content"])
        run.check(case, m["Bcc"] is None and b"hidden" not in got["content"].lower(), "Bcc shows in the mail")
        run.check(case, sorted(got["rcpt_tos"]) == sorted(ALL_ADDRESSES), f"envelope {got['rcpt_tos']}")
        run.check(case, got["mail_from"] == "jw@example.com", f"MAIL FROM {got['mail_from']}")
        run.check(case, f"SIZE={len(got['content'])}" in got["mail_options"], f"options {got['mail_options']}")
        texts = [p.get_content() for p in m.walk() if p.get_content_type() == "text/plain" and not p.is_attachment()]
        run.check(case, [t.replace("\r\n", "\n") for t in texts] == [text.replace("\r\n", "\n")], f"texts {texts!r}")
        files = [(p.get_filename(), p.get_payload(decode=True)) for p in m.walk() if p.is_attachment()]
        run.check(case, files == [("Daten.bin", binary), ("dots.txt", b".\r\n.\r\n..\r\n")],
                  f"attachments {[(n, len(d)) for n, d in files]}")
        run.check(case, server.auth_attempts == [("PLAIN", True)], f"AUTH {server.auth_attempts}")
    finally:
        server.stop()


def implicit_tls(run):
    """Implicit TLS, and the server named by its address: the certificate's
    IP address entry is what is checked."""
    message(run, security="tls", host="127.0.0.1")


def plain_loopback(run):
    """security "none" to 127.0.0.1, AUTH LOGIN when PLAIN is not offered, and a
    one-text mail that ends without CRLF."""
    case = "plain loopback"
    server = with_server(case, run, security="none", users={"ann": PASSWORD}, login_only=True)
    try:
        code, out, log = run.send([("subject", "s"), ("text", "no line end")] + TO_ALL[:1],
                                  smtp=run.smtp(server, host="127.0.0.1"))
        run.check(case, code == 0, f"exit {code}: {out}")
        run.check_no_password(case, out, log)
        run.check(case, server.auth_attempts == [("LOGIN", True)], f"AUTH {server.auth_attempts}")
        run.check(case, len(server.messages) == 1 and server.messages[0]["content"].endswith(b"no line end\r\n"),
                  "the mail's end")
    finally:
        server.stop()


def wrong_password(run):
    """A refused login is status 11 with the reply's code and enhanced status,
    never with the password, even when the server repeats it (PLAIN and LOGIN)."""
    for login_only in (False, True):
        case = "wrong password" + (" (LOGIN)" if login_only else "")
        server = with_server(case, run, security="starttls", users={"ann": PASSWORD}, login_only=login_only,
                             echo_login=True)
        try:
            code, out, log = run.send([("subject", "s"), ("text", "t")] + TO_ALL,
                                      smtp=run.smtp(server, passwordFile=run.password_file("not-" + PASSWORD)))
            run.check(case, code == 11, f"exit {code}, not 11: {out}")
            run.check(case, explanation(out).endswith("refuses the login of ann: 535 5.7.8."),
                      f"explanation {explanation(out)!r}")
            run.check(case, "not-" + PASSWORD not in out + log, "the wrong password shows")
            run.check(case, server.messages == [] and len(server.auth_attempts) == 1,
                      f"{len(server.messages)} mails, logins {server.auth_attempts}")
        finally:
            server.stop()


# What OpenSSL and what our Schannel check say of a certificate they refuse.
UNTRUSTED = r"not accepted: (unable to get local issuer certificate|it does not lead to a (certificate of the CA file|trusted root))"
MISMATCH = r"not accepted: (hostname mismatch|IP address mismatch|it is not made out to (localhost|127\.0\.0\.1))"


def refused_tls(run):
    """An untrusted certificate, a certificate for another name, a CA that only
    the system would have to trust, and a server that offers no STARTTLS:
    nothing is sent, and the error says why."""
    certs = run.certificates()
    for case, server_kwargs, smtp_settings, pattern in [
        ("untrusted certificate", {"security": "starttls", "certificate": certs.untrusted}, {}, UNTRUSTED),
        ("name mismatch", {"security": "starttls", "certificate": certs.wrong_name}, {}, MISMATCH),
        ("address mismatch", {"security": "starttls", "certificate": certs.wrong_name}, {"host": "127.0.0.1"},
         MISMATCH),
        ("CN without subjectAltName", {"security": "starttls", "certificate": certs.cn_only}, {}, MISMATCH),
        ("implicit TLS, untrusted", {"security": "tls", "certificate": certs.untrusted}, {}, UNTRUSTED),
        ("not in the system's roots", {"security": "starttls"}, {"caFile": None}, UNTRUSTED),
        ("no STARTTLS", {"security": "none"}, {"security": "starttls", "caFile": run.path(certs.ca)},
         "does not offer STARTTLS"),
    ]:
        server = with_server(case, run, **server_kwargs)
        try:
            code, out, log = run.send([("subject", "s"), ("text", "t")] + TO_ALL, smtp=run.smtp(server, **smtp_settings))
            run.check(case, code == TLS_FAILED, f"exit {code}, not {TLS_FAILED}: {out}")
            run.check(case, re.search(pattern, explanation(out)), f"explanation {explanation(out)!r}")
            run.check(case, server.messages == [], "a mail was received")
        finally:
            server.stop()


def starttls_injection(run):
    """Bytes that follow the 220 to STARTTLS arrived in plain text and could be
    anyone's (RFC 3207, section 6): the send is refused. aiosmtpd cannot send
    them, so a few lines of socket server play that part."""
    case = "STARTTLS injection"
    import socket
    import threading
    listener = socket.socket()
    listener.bind(("127.0.0.1", 0))
    listener.listen(1)
    heard = []

    def serve():
        connection, _ = listener.accept()
        with connection:
            f = connection.makefile("rwb")
            f.write(b"220 localhost ESMTP\r\n")
            f.flush()
            for reply in (b"250-localhost\r\n250 STARTTLS\r\n", b"220 Ready\r\n250 2.1.5 injected\r\n"):
                heard.append(f.readline())
                f.write(reply)
                f.flush()
            connection.settimeout(10)
            try:
                heard.append(f.read(1))
            except OSError:
                pass

    thread = threading.Thread(target=serve, daemon=True)
    thread.start()
    smtp = {"host": "localhost", "port": listener.getsockname()[1], "security": "starttls",
            "caFile": run.path(run.certificates().ca), "timeouts": {"command": 10}}
    code, out, _ = run.send([("subject", "s"), ("text", "t")] + TO_ALL, smtp=smtp)
    thread.join(20)
    listener.close()
    run.check(case, code == TLS_FAILED, f"exit {code}, not {TLS_FAILED}: {out}")
    run.check(case, "sent data before the TLS handshake" in explanation(out), f"explanation {explanation(out)!r}")
    run.check(case, [h[:8] for h in heard[:2]] == [b"EHLO [12", b"STARTTLS"] and heard[2:] in ([b""], []),
              f"the client went on after the injection: {heard}")


def system_roots(run):
    """Without a CA file the system's roots decide: natively OpenSSL's default
    store, which SSL_CERT_FILE names here (Wine's root store is the host's, which
    the test cannot change, so this runs natively only)."""
    case = "system roots"
    server = with_server(case, run, security="starttls")
    try:
        os.environ["SSL_CERT_FILE"] = run.certificates().ca
        code, out, _ = run.send([("subject", "s"), ("text", "t")] + TO_ALL, smtp=run.smtp(server, caFile=None))
        run.check(case, code == 0 and len(server.messages) == 1, f"exit {code}: {out}")
    finally:
        os.environ.pop("SSL_CERT_FILE", None)
        server.stop()


def refused_recipient(run):
    case = "refused recipient"
    server = with_server(case, run, security="none", refuse={"bad@example.com"})
    try:
        job = [("subject", "s"), ("text", "t")] + TO_ALL + [("cc", "VIM_PUBLIC", "Nobody Known")]
        code, out, _ = run.send(job, smtp=run.smtp(server))
        run.check(case, code == RECIPIENT_REFUSED, f"exit {code}, not {RECIPIENT_REFUSED}: {out}")
        run.check(case, explanation(out).endswith("550 5.1.1 <bad@example.com>: Recipient address rejected."),
                  f"explanation {explanation(out)!r}")
        run.check(case, server.messages == [] and server.resets == 1,
                  f"{len(server.messages)} mails, {server.resets} RSET")
    finally:
        server.stop()


def too_large(run):
    """A mail larger than the server's SIZE is refused before MAIL FROM."""
    case = "too large"
    server = with_server(case, run, security="none", size_limit=5000)
    try:
        job = [("subject", "s"), ("text", "t"), ("file", run.make_file("6k.bin", b"x" * 6000), "6k.bin")] + TO_ALL
        code, out, _ = run.send(job, smtp=run.smtp(server))
        run.check(case, code == MESSAGE_REFUSED, f"exit {code}, not {MESSAGE_REFUSED}: {out}")
        run.check(case, re.search(r"takes mails of at most 5000 bytes, and this one has \d+", explanation(out)),
                  f"explanation {explanation(out)!r}")
        run.check(case, server.messages == [], "a mail was received")
    finally:
        server.stop()


def refused_data(run):
    """The server refuses the mail at the final dot (4xx or 5xx): the send is
    not done, and the text gives the reply."""
    for reply in ("451 4.3.0 Try again later", "554 5.6.0 Message rejected"):
        case = f"refused data {reply[:3]}"
        server = with_server(case, run, security="none", data_reply=reply)
        try:
            job = [("subject", "s"), ("text", "t")] + TO_ALL
            code, out, _ = run.send(job, smtp=run.smtp(server))
            run.check(case, code == MESSAGE_REFUSED, f"exit {code}, not {MESSAGE_REFUSED}: {out}")
            run.check(case, explanation(out).endswith("refuses the message: " + reply + "."),
                      f"explanation {explanation(out)!r}")
        finally:
            server.stop()


def closed_in_data(run):
    """The server closes during DATA: the send fails; the next send works."""
    case = "closed in DATA"
    server = with_server(case, run, security="none", close_in_data=True)
    big = run.make_file("big.bin", size=8 << 20)
    try:
        job = [("subject", "s"), ("text", "t"), ("file", big, "big.bin")] + TO_ALL
        code, out, _ = run.send(job, smtp=run.smtp(server))
        run.check(case, code == CONNECTION_FAILED, f"exit {code}, not {CONNECTION_FAILED}: {out}")
        run.check(case, "lost" in explanation(out) or "closed" in explanation(out), f"explanation {explanation(out)!r}")
        server.close_in_data = False
        code, out, _ = run.send(job, smtp=run.smtp(server))
        run.check(case, code == 0 and len(server.messages) == 1, f"second send: exit {code}: {out}")
    finally:
        server.stop()


def slow_server(run):
    case = "slow server"
    server = with_server(case, run, security="none", slow=6)
    try:
        started = time.monotonic()
        code, out, _ = run.send([("subject", "s"), ("text", "t")] + TO_ALL,
                                smtp=run.smtp(server, timeouts={"connect": 10, "command": 2, "dataEnd": 60}))
        took = time.monotonic() - started
        run.check(case, code == TIMED_OUT, f"exit {code}, not {TIMED_OUT}: {out}")
        run.check(case, "2 seconds" in explanation(out), f"explanation {explanation(out)!r}")
        run.check(case, took < 30, f"took {took:.0f} s")
        run.check(case, server.messages == [], "a mail was received")
    finally:
        server.stop()


def connect_timeout(run):
    """A server that never takes the connection: its listening queue is full,
    so the system drops the connection request and vim32 waits out the
    connect timeout."""
    case = "connect timeout"
    import socket
    listener = socket.socket()
    listener.bind(("127.0.0.1", 0))
    listener.listen(0)
    port = listener.getsockname()[1]
    queued = []
    for _ in range(3):
        s = socket.socket()
        s.setblocking(False)
        try:
            s.connect(("127.0.0.1", port))
        except BlockingIOError:
            pass
        queued.append(s)
    time.sleep(0.2)
    try:
        started = time.monotonic()
        code, out, _ = run.send([("subject", "s"), ("text", "t")] + TO_ALL,
                                smtp={"host": "127.0.0.1", "port": port, "security": "none",
                                      "timeouts": {"connect": 2}})
        took = time.monotonic() - started
        run.check(case, code == TIMED_OUT, f"exit {code}, not {TIMED_OUT}: {out}")
        run.check(case, "no connection within 2 seconds" in explanation(out), f"explanation {explanation(out)!r}")
        run.check(case, took < 30, f"took {took:.0f} s")
    finally:
        for s in queued:
            s.close()
        listener.close()


def large_attachment(run):
    """A 1 GiB attachment streams: the sender's peak memory is about that of a
    1 MiB one, and the server receives the whole mail (SIZE bytes)."""
    case = "1 GiB attachment"
    server = with_server(case, run, security="none", stream=True, size_limit=1 << 32)
    try:
        peaks = []
        for name, size in (("small.bin", 1 << 20), ("huge.bin", 1 << 30)):
            code, out, _ = run.send([("subject", "s"), ("text", "t"), ("file", run.make_file(name, size=size), name)]
                                    + TO_ALL[:1], smtp=run.smtp(server), timeout=1200)
            run.check(case, code == 0, f"{name}: exit {code}: {out}")
            peaks.append(peak_kib(out))
        got = server.messages[-1] if server.messages else {"size": 0, "mail_options": []}
        run.check(case, f"SIZE={got['size']}" in got["mail_options"] and got["size"] > (1 << 30) * 4 // 3,
                  f"received {got['size']} bytes, options {got['mail_options']}")
        run.check(case, peaks[0] > 0 and peaks[1] - peaks[0] < 32 * 1024, f"peak KiB 1 MiB / 1 GiB: {peaks}")
        print(f"  peak resident KiB: 1 MiB attachment {peaks[0]}, 1 GiB attachment {peaks[1]}")
    finally:
        server.stop()


def scripted(run, play, job=None, **settings):
    """Sends one message to a ScriptedServer playing `play`; returns (exit code,
    output, call log, seconds taken, the server)."""
    server = ScriptedServer(play, certificate=run.certificates().server).start()
    smtp = {"host": "localhost", "port": server.port, "security": "starttls", "caFile": run.path(run.certificates().ca),
            "timeouts": {"connect": 10, "command": 10, "dataEnd": 10}}
    smtp.update(settings)
    smtp = {k: v for k, v in smtp.items() if v is not None}
    started = time.monotonic()
    try:
        code, out, log = run.send(job or [("subject", "s"), ("text", "t")] + TO_ALL[:1], smtp=smtp)
    finally:
        server.stop()
    return code, out, log, time.monotonic() - started, server


def dropped_tls(run):
    """A TLS server that ends the connection without close_notify, after a 421
    to MAIL FROM or right after its 250 to the final dot (RFC 5321 allows
    both): the host is never killed by SIGPIPE, and learns what happened."""
    def closing_at_mail(peer):
        peer.starttls_hello()
        peer.expect(b"MAIL FROM")
        peer.send(b"421 4.3.2 closing connection\r\n")
        peer.drop()

    def closing_after_queued(peer):
        peer.starttls_hello()
        for command, reply in ((b"MAIL FROM", b"250 ok"), (b"RCPT TO", b"250 ok"), (b"DATA", b"354 go on")):
            peer.expect(command)
            peer.send(reply + b"\r\n")
        peer.data()
        peer.send(b"250 2.0.0 queued\r\n")
        peer.drop()

    for case, play, want in (("421 at MAIL FROM", closing_at_mail, MESSAGE_REFUSED),
                             ("closed after 250", closing_after_queued, 0)):
        for attempt in range(3):
            code, out, _, _, server = scripted(run, play, user=None, passwordFile=None)
            if not run.check(case, code == want, f"run {attempt + 1}: exit {code}, not {want}: {out}"):
                break
            run.check(case, server.error is None, f"the server: {server.error}")


def trickled(run):
    """A greeting, and a TLS handshake, trickled a byte every 1.5 s: the command
    timeout bounds the whole reply and the whole handshake, not each byte."""
    def greeting(peer):
        peer.trickle(b"220 localhost ESMTP slowly\r\n", 1.5)

    # A TLS record header of a ServerHello that announces 2000 bytes, then the
    # bytes one by one.
    def record(peer):
        peer.socket.recv(4096)
        peer.trickle(b"\x16\x03\x03\x07\xd0" + b"\x00" * 40, 1.5)

    for case, play, security in (("trickled greeting", greeting, "none"), ("trickled handshake", record, "tls")):
        code, out, _, took, _ = scripted(run, play, security=security,
                                         timeouts={"connect": 10, "command": 2, "dataEnd": 10})
        run.check(case, code == TIMED_OUT, f"exit {code}, not {TIMED_OUT}: {out}")
        run.check(case, "2 seconds" in explanation(out), f"explanation {explanation(out)!r}")
        run.check(case, took < 12, f"took {took:.0f} s")


def echoed_login(run):
    """A server that repeats the login in its refusal, in every form that can
    carry it: no form of the password or its base64 reaches the texts or the
    call log, which name the reply by its code and enhanced status."""
    password = "Gehëim-Pa55"

    def echo(form):
        def play(peer):
            peer.starttls_hello()
            token = peer.expect(b"AUTH PLAIN").split()[2]
            secret = base64.b64decode(token).split(b"\0")[2]
            peer.send(form(secret, token) + b"\r\n")
            peer.expect(b"QUIT")
            peer.send(b"221 bye\r\n")
        return play

    forms = {
        "verbatim": lambda p, t: b"535 5.7.8 ann / " + p + b" is wrong",
        "over continuation lines": lambda p, t: b"535-5.7.8 " + p[:5] + b"\r\n535 5.7.8 " + p[5:],
        "with a NUL": lambda p, t: b"535 5.7.8 " + p[:5] + b"\0" + p[5:],
        "with a tab": lambda p, t: b"535 5.7.8 " + p[:5] + b"\t" + p[5:],
        "upper-cased": lambda p, t: b"535 5.7.8 " + p.upper(),
        "token without its =": lambda p, t: b"535 5.7.8 " + t.rstrip(b"="),
        "not SMTP at all": lambda p, t: p + b" " + t,
    }
    for name, form in forms.items():
        case = f"echoed login, {name}"
        code, out, log, _, server = scripted(run, echo(form), user="ann",
                                             passwordFile=run.password_file(password))
        want = 11 if name != "not SMTP at all" else CONNECTION_FAILED
        run.check(case, code == want, f"exit {code}, not {want}: {out}")
        texts = (out + log).lower()
        token = base64.b64encode(b"\0ann\0" + password.encode()).decode()
        for fragment in ("pa55", "eim", "hëim".encode().decode("latin-1"), token[8:20].lower()):
            run.check(case, fragment not in texts, f"{fragment!r} shows in {out!r}")
        if name != "not SMTP at all":
            run.check(case, explanation(out).endswith("refuses the login of ann: 535 5.7.8."),
                      f"explanation {explanation(out)!r}")


def plain_for_tls(run):
    """security "tls" to a port that greets in plain text fails at once with the
    TLS status, not after the command timeout."""
    case = "plain text where TLS is due"

    def play(peer):
        peer.send(b"220 localhost ESMTP\r\n")
        peer.socket.settimeout(30)
        peer.socket.recv(4096)  # the ClientHello; then wait for the client to go
        peer.socket.recv(4096)

    code, out, _, took, _ = scripted(run, play, security="tls", timeouts={"command": 20})
    run.check(case, code == TLS_FAILED, f"exit {code}, not {TLS_FAILED}: {out}")
    run.check(case, took < 10, f"took {took:.0f} s")


def plain_opening(peer, extensions=()):
    """A plain server's greeting and EHLO, for security "none"."""
    peer.hello(extensions)


def answering(replies, extensions=()):
    """A plain server that answers each command it hears, in turn, with the
    reply of the first entry whose command the line begins with; it serves the
    mail after a 354 and ends at QUIT."""
    def play(peer):
        plain_opening(peer, extensions)
        while True:
            line = peer.line()
            if line.upper().startswith(b"QUIT"):
                peer.send(b"221 bye\r\n")
                return
            reply = next((r for c, r in replies if line.upper().startswith(c)), b"250 ok")
            peer.send(reply + b"\r\n")
            if line.upper() == b"DATA" and reply.startswith(b"354"):
                peer.data()
                peer.send(next(r for c, r in replies if c == b"."))
    return play


def server_words(run):
    """What a send reports is what the server said: a reply's code is its last
    line's; a server without AUTH, or one that asks for a login that the
    configuration does not give, is told as such, not as a wrong password or a
    refused recipient; many refused recipients fit the status text."""
    long_reply = b"550 5.1.1 <%s>: Recipient address rejected: this mailbox is not known here, see the directory"
    many = [("to", "VIM_PUBLIC", n) for n in ("Mary Ann Smith", "Zoë Ødegård", "Pat O'Brien", "Hidden Person")]
    for case, play, job, settings, want, words in (
        ("last line's code", answering([(b"DATA", b"354 go"), (b".", b"250-ok\r\n550 5.7.1 rejected after all\r\n")]),
         None, {}, MESSAGE_REFUSED, "refuses the message: 550 ok 5.7.1 rejected after all"),
        ("no AUTH offered", lambda peer: (peer.starttls_hello(extensions=(b"SIZE 1000000",)), peer.expect(b"QUIT")),
         None, {"security": "starttls", "caFile": run.path(run.certificates().ca), "user": "ann",
               "passwordFile": run.password_file(PASSWORD)}, NO_LOGIN,
         "offers no login (AUTH PLAIN or LOGIN) for the user ann"),
        ("login required at RCPT", answering([(b"RCPT", b"530 5.7.0 Authentication required")]), None, {}, NO_LOGIN,
         "requires a login (530 5.7.0), and the configuration gives no user"),
        ("many refused recipients", answering([(b"RCPT", long_reply % b"someone@example.com")]), many, {}, RECIPIENT_REFUSED,
         "refuses 4 recipients, the first mary.smith@example.com: 550 5.1.1"),
    ):
        settings = {"security": "none", "caFile": None, **settings}
        code, out, _, _, server = scripted(run, play, job=job, **settings)
        run.check(case, code == want, f"exit {code}, not {want}: {out}")
        run.check(case, words in explanation(out), f"explanation {explanation(out)!r}")
        run.check(case, len(explanation(out).encode()) <= 255, f"explanation of {len(explanation(out))} bytes")
        run.check(case, server.error is None, f"the server: {server.error}")


def pipelined(delay, mail=b"250 ok", rcpt=lambda address: b"250 ok", data=b"354 go on"):
    """A STARTTLS server with AUTH and PIPELINING that holds every reply for
    `delay` seconds, answers MAIL FROM with `mail`, each RCPT TO with
    rcpt(address) and DATA with `data`; it serves the mail after a 354 and
    ends at QUIT. Returns the play and a dict that counts the mails taken."""
    seen = {"mails": 0}

    def play(peer):
        send = peer.send
        peer.send = lambda reply: (time.sleep(delay), send(reply))
        peer.starttls_hello(extensions=(b"AUTH PLAIN", b"PIPELINING"))
        peer.expect(b"AUTH PLAIN")
        peer.send(b"235 2.7.0 ok\r\n")
        while True:
            line = peer.line()
            verb = line.split(b":")[0].split()[0].upper() if line else b""
            if verb == b"QUIT":
                peer.send(b"221 bye\r\n")
                return
            if verb == b"MAIL":
                peer.send(mail + b"\r\n")
            elif verb == b"RCPT":
                peer.send(rcpt(line.split(b"<")[1].rstrip(b">")) + b"\r\n")
            elif verb == b"DATA":
                peer.send(data + b"\r\n")
                if data.startswith(b"354"):
                    peer.data()
                    seen["mails"] += 1
                    peer.send(b"250 2.0.0 queued\r\n")
            else:
                peer.send(b"250 ok\r\n")
    return play, seen


def round_trips(run):
    """With PIPELINING, MAIL FROM, every RCPT TO and DATA go in one write and
    cost one round trip: a send to ten recipients over STARTTLS with AUTH, to a
    server that holds each reply 50 ms, waits for at most 9 replies (one by
    one they would be 19), as the call log counts them. Refusals are read and
    reported as without it: a refused recipient fails the whole send before
    any data, with RSET; a server that answers DATA with 354 all the same
    never gets the dot (the connection is dropped), so nothing reaches the
    others. A later mail on the kept connection puts RSET into its batch."""
    job = [("subject", "s"), ("text", "t")] + [("to", "VIM_PUBLIC", f"Recipient {n}") for n in TEN]
    refuse_delta = lambda address: b"550 5.1.1 unknown" if address.startswith(b"delta") else b"250 ok"
    refused_words = "refuses the recipient delta@example.com: 550 5.1.1 unknown"
    for case, (play, seen), want, rset, most, words in (
        ("ten recipients", pipelined(0.05), 0, False, 9, None),
        ("one refused", pipelined(0.05, rcpt=refuse_delta, data=b"554 5.5.1 no valid recipients"),
         RECIPIENT_REFUSED, True, None, refused_words),
        ("one refused, 354 all the same", pipelined(0, rcpt=refuse_delta), RECIPIENT_REFUSED, False, None,
         refused_words),
        ("sender refused", pipelined(0, mail=b"550 5.7.1 not from you", rcpt=lambda a: b"503 5.5.1 sender first",
                                     data=b"503 5.5.1 sender first"),
         MESSAGE_REFUSED, False, None, "refuses the sender jw@example.com: 550 5.7.1 not from you"),
    ):
        code, out, log, _, server = scripted(run, play, job=job, user="ann", passwordFile=run.password_file(PASSWORD))
        run.check(case, code == want, f"exit {code}, not {want}: {out}")
        run.check(case, seen["mails"] == (1 if want == 0 else 0), f"the server took {seen['mails']} mails")
        heard = [h.split(b":")[0].split()[0].upper() for h in server.heard if h]
        batch = [b"MAIL"] + [b"RCPT"] * len(TEN) + [b"DATA"]
        run.check(case, any(heard[i:i + len(batch)] == batch for i in range(len(heard))), f"the server heard {heard}")
        run.check(case, (b"RSET" in heard) == rset, f"the server heard {heard}")
        if words:
            run.check(case, words in explanation(out), f"explanation {explanation(out)!r}")
        waits = re.search(r"VIMSendMessage.*round-trips=(\d+)", log)
        run.check(case, waits is not None, f"no round trips in the call log: {log[-500:]}")
        if most is not None and waits:
            print(f"  {case}: {waits.group(1)} replies waited for")
            run.check(case, int(waits.group(1)) <= most, f"{waits.group(1)} replies waited for, more than {most}")
    # A second mail on the kept connection: RSET goes in the same write, and
    # the mail costs two round trips (the batch, the final dot).
    case = "second mail on the kept connection"
    play, seen = pipelined(0.05)
    code, out, log, _, server = scripted(run, play, job=job + [("repeat", "2")], user="ann",
                                         passwordFile=run.password_file(PASSWORD))
    run.check(case, code == 0 and seen["mails"] == 2, f"exit {code}, {seen['mails']} mails: {out}")
    heard = [h.split(b":")[0].split()[0].upper() for h in server.heard if h]
    batch = [b"RSET", b"MAIL"] + [b"RCPT"] * len(TEN) + [b"DATA"]
    run.check(case, any(heard[i:i + len(batch)] == batch for i in range(len(heard))), f"the server heard {heard}")
    waits = [int(w) for w in re.findall(r"VIMSendMessage.*round-trips=(\d+)", log)]
    run.check(case, waits[1:] == [2], f"replies waited for: {waits}")


def burst(run):
    """A burst of mails from one process goes on one connection, logged in
    once: the next mail after RSET, each one sent only after its 250, and
    none of the greeting, EHLO, STARTTLS and AUTH again. With an idle time of
    0 every mail has a connection of its own. A server that closes a kept
    connection between two mails (right after its 250, or with 421 to the
    RSET) loses no mail: the next goes on a new connection."""
    mails = 12
    job = [("subject", "s"), ("text", "t"), TO_ALL[0], ("repeat", str(mails))]
    for case, settings, drop, sessions in (
        ("kept", {}, None, 1),
        ("idle time 0", {"timeouts": {"connect": 10, "command": 20, "dataEnd": 60, "idle": 0}}, None, mails),
        ("closed after each 250", {}, "eof", mails),
        ("421 to RSET", {}, "421", mails),
    ):
        server = with_server(case, run, security="starttls", users={"ann": PASSWORD}, drop_kept=drop)
        try:
            code, out, log = run.send(job, smtp=run.smtp(server, **settings))
        finally:
            server.stop()
        run.check(case, code == 0, f"exit {code}: {out}")
        run.check(case, len(server.messages) == mails, f"{len(server.messages)} mails received, not {mails}")
        run.check(case, server.sessions == sessions, f"{server.sessions} sessions, not {sessions}")
        logins = [ok for _, ok in server.auth_attempts]
        run.check(case, logins == [True] * sessions, f"the logins: {logins}")
        waits = [int(w) for w in re.findall(r"VIMSendMessage.*round-trips=(\d+)", log)]
        run.check(case, len(waits) == mails, f"{len(waits)} sends in the call log")
        if case == "kept" and waits:
            # The greeting, two EHLO, STARTTLS and AUTH the first time, only
            # RSET instead later (aiosmtpd offers no PIPELINING).
            run.check(case, all(w == waits[0] - 4 for w in waits[1:]), f"replies waited for: {waits}")
            run.check(case, server.resets == mails - 1, f"{server.resets} RSET, not {mails - 1}")


CASES = {
    "message": message, "implicit_tls": implicit_tls, "plain_loopback": plain_loopback,
    "wrong_password": wrong_password, "refused_tls": refused_tls, "system_roots": system_roots,
    "starttls_injection": starttls_injection, "refused_recipient": refused_recipient, "too_large": too_large, "refused_data": refused_data,
    "closed_in_data": closed_in_data, "slow_server": slow_server, "connect_timeout": connect_timeout,
    "large_attachment": large_attachment, "dropped_tls": dropped_tls,
    "trickled": trickled, "echoed_login": echoed_login,
    "plain_for_tls": plain_for_tls, "server_words": server_words, "round_trips": round_trips,
    "burst": burst,
}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--sender", required=True)
    parser.add_argument("--emulator", default="")
    parser.add_argument("--case", action="append", choices=sorted(CASES))
    args = parser.parse_args()
    return run_cases(Run(args), [(name, CASES[name]) for name in args.case or CASES])


if __name__ == "__main__":
    sys.exit(main())
