#!/usr/bin/python3
"""Runs vim32_sender under Wine with "auth": "ntlm" against Postfix with Cyrus
SASL's NTLM (AUTH NTLM and nothing else, as an Exchange connector that offers
only Integrated Windows authentication).

Wine's NTLM provider drives Samba's ntlm_auth: it makes the NEGOTIATE message
by itself, but for the process's own account the AUTHENTICATE message needs
the cached credentials of a running winbindd, which a test machine has not.
So what runs here is the exchange up to the server's CHALLENGE and the refusal
that follows, which must name the call and its status; a completed NTLM
sign-in is not tested (on Windows it is the account's own logon).

A scripted server checks the first line's form (AUTH NTLM and a NEGOTIATE
message in base64, as Exchange takes it) and answers what Postfix does not:
a refusal of the NEGOTIATE, and a CHALLENGE that is not base64, which vim32
ends with "*". Also: a server without AUTH NTLM is named as such, and "auth": "negotiate"
never falls back to NTLM on a server that offers only NTLM.

    ntlm_test.py --sender BIN --check BIN --emulator WINE"""
import argparse
import base64
import binascii
import json
import os
import re
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
import smtp_server  # noqa: E402
from postfix_server import CyrusNtlm, PostfixServer  # noqa: E402
from scripted_smtp import ScriptedServer  # noqa: E402
from sender_run import SenderRun, run_cases  # noqa: E402

SENDER = {"name": "Report Server", "address": "reports@example.com"}
BOOKS = {"VIM_PUBLIC": [{"name": "John Smith", "address": "john.smith@example.com"}]}
JOB = [("subject", "NTLM report"), ("text", "Signed in by NTLM."), ("to", "VIM_PUBLIC", "John Smith")]
NTLM_REFUSED = 231  # no NTLM sign-in to the mail server
NO_LOGIN = 205


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--sender", required=True)
    parser.add_argument("--check", required=True)
    parser.add_argument("--emulator", required=True)
    args = parser.parse_args()
    run = SenderRun(args, "vim32-ntlm-")
    certs = smtp_server.make_certificates(os.path.join(run.root, "certs"))
    # The root of the test's folders must let Postfix's smtpd (user postfix) through.
    os.chmod(run.root, 0o711)
    postfix = PostfixServer(os.path.join(run.root, "postfix"), certificate=certs.server,
                            sasl=CyrusNtlm({"reporter": "rep0rter-Secret"})).start()
    plain_only = smtp_server.SmtpServer(security="starttls", certificate=certs.server, users={"ann": "x"}).start()
    count = 0

    def smtp(port, auth="ntlm"):
        return {"host": "localhost", "port": port, "security": "starttls", "caFile": run.path(certs.ca),
                "auth": auth, "timeouts": {"connect": 5, "command": 10}}

    def send(case, config):
        nonlocal count
        count += 1
        folder = os.path.join(run.root, f"send-{count}")
        os.makedirs(folder)
        done = run.run_sender(folder, {"sender": SENDER, "transport": "smtp", "smtp": config, "addressBooks": BOOKS},
                              JOB)
        out = (done.stdout + done.stderr).decode("utf-8", "replace").replace("\r\n", "\n")
        print("==", case, "exit", done.returncode, flush=True)
        return done.returncode, out

    def log_since(start):
        with open(postfix.log) as f:
            return f.read()[start:]

    def refused(case, config, status, patterns, postfix_says=None):
        start = len(log_since(0))
        code, out = send(case, config)
        ok = code == status and all(re.search(p, out) for p in patterns)
        ok = ok and not postfix.messages
        if postfix_says:
            # smtpd logs the session's end after the client's: wait a little for it.
            for _ in range(50):
                if re.search(postfix_says, log_since(start)):
                    break
                subprocess.run(["sleep", "0.1"])
            ok = ok and re.search(postfix_says, log_since(start))
        run.check(case, ok, f"exit {code}, expected {status} and {patterns} {postfix_says or ''}:\n{out}\n"
                            f"Postfix's log: {log_since(start)[-2000:]}")

    def negotiate_message(peer):
        """The NEGOTIATE message of the client's AUTH NTLM line (type 1 after
        the signature), or an AssertionError that the server's error keeps."""
        line = peer.expect(b"AUTH NTLM ")
        try:
            message = base64.b64decode(line.split(b" ")[2], validate=True)
        except (IndexError, binascii.Error):
            raise AssertionError(f"AUTH NTLM without a base64 message: {line!r}")
        if not message.startswith(b"NTLMSSP\0\x01\0\0\0"):
            raise AssertionError(f"not a NEGOTIATE message: {message[:12]!r}")
        return message

    def scripted(case, after_negotiate, patterns):
        """A STARTTLS server offering AUTH NTLM alone, which reads the
        NEGOTIATE message and then plays `after_negotiate`."""
        def play(peer):
            peer.starttls_hello(extensions=(b"AUTH NTLM",))
            negotiate_message(peer)
            after_negotiate(peer)
            peer.expect(b"QUIT")
            peer.send(b"221 bye\r\n")
        server = ScriptedServer(play, certificate=certs.server).start()
        try:
            code, out = send(case, smtp(server.port))
        finally:
            server.stop()
        run.check(case, code == NTLM_REFUSED and all(re.search(p, out) for p in patterns) and server.error is None,
                  f"exit {code}, expected {NTLM_REFUSED} and {patterns}:\n{out}\nthe server: {server.error}, "
                  f"heard {server.heard}")

    def refuse_negotiate(peer):
        peer.send(b"535 5.7.3 Authentication unsuccessful\r\n")

    def garbled_challenge(peer):
        peer.send(b"334 TlRMTVNTUAAC!!!\r\n")
        peer.expect(b"*")
        peer.send(b"501 5.7.0 cancelled\r\n")

    def checked(case, config, status, patterns):
        folder = os.path.join(run.root, "check")
        os.makedirs(folder, exist_ok=True)
        config_file = os.path.join(folder, "vim32.json")
        with open(config_file, "w") as f:
            json.dump({"sender": SENDER, "transport": "smtp", "smtp": config, "addressBooks": BOOKS}, f)
        done = subprocess.run([args.emulator, args.check], env=dict(os.environ, VIM32_CONFIG=run.path(config_file)),
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=120)
        out = (done.stdout + done.stderr).decode("utf-8", "replace").replace("\r\n", "\n")
        print("==", case, "exit", done.returncode, flush=True)
        run.check(case, done.returncode == status and all(re.search(p, out, re.M) for p in patterns),
                  f"exit {done.returncode}, expected {status} and {patterns}:\n{out}")

    # Postfix takes the NEGOTIATE message and answers with a CHALLENGE, which
    # Wine's provider hands to ntlm_auth; with no winbindd holding the
    # account's credentials ntlm_auth asks for a password ("PW"), and
    # InitializeSecurityContext answers SEC_E_INVALID_TOKEN. vim32 cancels
    # the exchange with "*", which Cyrus logs as aborted.
    ntlm_fails = r"no NTLM sign-in to localhost: InitializeSecurityContext 0x80090308"
    cases = [
        ("the refusal names the call and its status", lambda run: refused(
            "send: NTLM without the account's credentials", smtp(postfix.port), NTLM_REFUSED, [ntlm_fails],
            r"SASL NTLM authentication aborted")),
        ("a server without NTLM", lambda run: refused(
            "send: a server without NTLM", smtp(plain_only.port), NO_LOGIN,
            [r"localhost offers no NTLM login \(AUTH NTLM\)"])),
        ("negotiate does not fall back to NTLM", lambda run: refused(
            "send: negotiate to a server of NTLM alone", smtp(postfix.port, "negotiate"), NO_LOGIN,
            [r"offers no Kerberos login \(AUTH GSSAPI\)"], r"disconnect from .* ehlo=2 starttls=1 quit=1 commands=4")),
        ("a refused NEGOTIATE", lambda run: scripted(
            "send: the server refuses the NEGOTIATE message", refuse_negotiate,
            [r"localhost refuses the NTLM sign-in of .+: 535 5\.7\.3"])),
        ("a challenge that is not base64", lambda run: scripted(
            "send: a challenge that is not base64", garbled_challenge,
            [r"localhost sends an NTLM challenge that is not base64"])),
        ("the check", lambda run: checked(
            "check: a server without NTLM", smtp(plain_only.port), 1,
            [r"^delivery +FAILED: .*offers no NTLM login.*; to change: .*Integrated Windows authentication"])),
    ]
    try:
        return run_cases(run, cases)
    finally:
        plain_only.stop()
        postfix.stop()


if __name__ == "__main__":
    sys.exit(main())
