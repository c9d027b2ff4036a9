#!/usr/bin/python3
"""Sends mails through vim32's SMTP transport signed in with OAuth 2.0: to a
real Postfix whose SASL is Dovecot's oauth2 passdb (tests/common/postfix_server.py),
which asks the tests' own token endpoint (tests/common/token_endpoint.py) about
each token; vim32 gets its tokens from that endpoint over TLS. Runs
vim32_sender natively or under Wine, and vim32check for the check's case.

    oauth2_test.py --sender BIN [--check BIN] [--emulator WINE] [--case NAME ...]

Each run starts one Postfix, one Dovecot and one endpoint for all its cases."""
import argparse
import base64
import email
import email.policy
import json
import os
import re
import shutil
import socket
import subprocess
import sys
import tempfile
import time

import smtp_server  # noqa: E402
from postfix_server import DovecotOAuth2, PostfixServer  # noqa: E402
from sender_run import SenderRun, run_cases  # noqa: E402
from connect_proxy import ConnectProxy  # noqa: E402
from token_endpoint import TokenEndpoint, unb64url  # noqa: E402

MAILBOX = "reports@example.com"
SECRET_CLIENT, SECRET = "vim32-reports", "cl1ent-S3cret~value"
CERT_CLIENT = "vim32-reports-cert"
ACCOUNT = "reports-sender@project.iam.example"
SCOPE = "https://mail.example.com/.default"
BOOKS = {"VIM_PUBLIC": [{"name": "Mary Ann Smith", "address": "mary.smith@example.com"}]}
TO = [("to", "VIM_PUBLIC", "Mary Ann Smith")]
# vim32's statuses for a failed OAuth 2.0 sign-in, and for no mechanism offered.
UNREACHABLE, TIMED_OUT, NOT_TRUSTED, REFUSED, NO_TOKEN, NO_KEY, NOT_TAKEN = range(220, 227)
NO_LOGIN = 205


def closed_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def make_signing_pair(folder, name):
    """A self-signed certificate and its RSA key, as an application registers one."""
    key, cert = os.path.join(folder, name + ".key"), os.path.join(folder, name + ".pem")
    subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out", cert, "-days",
                    "2", "-subj", f"/CN={name}"], check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.chmod(key, 0o600)
    return cert, key


class Run(SenderRun):
    def __init__(self, args):
        super().__init__(args, "vim32-oauth2-")
        self.check_program = args.check
        self.store_import = args.store_import
        self.count = 0
        # The servers' folder outlives the cases' (which run_cases removes).
        self.servers = tempfile.mkdtemp(prefix="vim32-oauth2-servers-")
        self.certs = smtp_server.make_certificates(os.path.join(self.servers, "certs"))
        self.signing = make_signing_pair(self.certs.folder, "client")
        self.other_signing = make_signing_pair(self.certs.folder, "other")
        self.endpoint = TokenEndpoint(self.certs.server, MAILBOX, scopes=(SCOPE,))
        self.endpoint.add_secret_client(SECRET_CLIENT, SECRET)
        self.endpoint.add_certificate_client(CERT_CLIENT, self.signing[0])
        self.endpoint.add_service_account(ACCOUNT, self.signing[0])
        self.endpoint.start()
        self.postfix = PostfixServer(self.servers, self.certs.server, DovecotOAuth2(self.endpoint.introspection_url))
        self.postfix.start()

    def close(self):
        self.postfix.stop()
        self.endpoint.stop()
        shutil.rmtree(self.servers, ignore_errors=True)

    def reset(self):
        """The endpoint as it starts, whatever the last case switched."""
        e = self.endpoint
        e.mode = e.active_uses = e.deny_after = e.audience = e.expires_in = None
        e.clock_offset, e.lifetime, e.introspections = 0, 3600, 0

    def secret_file(self, text):
        self.count += 1
        name = os.path.join(self.root, f"secret-{self.count}.txt")
        with open(os.open(name, os.O_WRONLY | os.O_CREAT | os.O_EXCL, 0o600), "w") as f:
            f.write(text + "\n")
        return self.path(name)

    def oauth2(self, grant, **changes):
        """The "oauth2" object of a configuration: "secret", "assertion" or "jwtBearer"."""
        settings = {"tokenEndpoint": self.endpoint.url, "scope": SCOPE, "caFile": self.path(self.certs.ca),
                    "timeouts": {"connect": 5, "request": 10}}
        if grant == "secret":
            settings.update(clientId=SECRET_CLIENT, clientSecretFile=self.secret_file(SECRET))
        else:
            settings.update(clientId=CERT_CLIENT if grant == "assertion" else ACCOUNT,
                            certificateFile=self.path(self.signing[0]), keyFile=self.path(self.signing[1]))
            if grant == "jwtBearer":
                settings["grant"] = "jwtBearer"
        settings.update(changes)
        return {k: v for k, v in settings.items() if v is not None}

    def config(self, folder, oauth2, user=MAILBOX, port=None):
        """The configuration for a send to the run's Postfix (or to another on `port`)."""
        return {"transport": "smtp", "addressBooks": BOOKS, "sender": {"name": "Reports", "address": MAILBOX},
                "callLog": self.path(os.path.join(folder, "calls.log")), "log": self.path(os.path.join(folder, "admin.log")),
                "smtp": {"host": "localhost", "port": port or self.postfix.port, "security": "starttls",
                         "caFile": self.path(self.certs.ca), "user": user, "oauth2": oauth2,
                         # Each send on a connection of its own, so that each signs in: the
                         # token is what they share.
                         "timeouts": {"connect": 5, "command": 20, "dataEnd": 30, "idle": 0}}}

    def send(self, oauth2, subject, user=MAILBOX, repeat=None, port=None, reload=False, env=None):
        """Sends one message (or `repeat` = (N, milliseconds) of them); returns
        (exit code, stdout and stderr, call log, administrator's log, seconds)."""
        self.count += 1
        folder = os.path.join(self.root, f"send-{self.count}")
        os.makedirs(folder)
        job = [("subject", subject), ("text", "The report.")] + TO
        if repeat:
            job.append(("repeat", str(repeat[0]), str(repeat[1])))
        if reload:
            job.append(("reload",))
        started = time.monotonic()
        done = self.run_sender(folder, self.config(folder, oauth2, user, port), job, env=env, timeout=600)
        seconds = time.monotonic() - started
        texts = []
        for name in ("calls.log", "admin.log"):
            full = os.path.join(folder, name)
            texts.append(open(full, encoding="latin-1").read() if os.path.exists(full) else "")
        out = (done.stdout.decode("latin-1") + done.stderr.decode("latin-1")).replace("\r\n", "\n")
        return done.returncode, out, texts[0], texts[1], seconds

    def secrets(self):
        """Everything that must never show: the client secret, each token the
        endpoint issued (also as the AUTH lines carry it), each assertion and
        signature vim32 sent, and the private keys."""
        found = [SECRET]
        for token in self.endpoint.issued():
            found.append(token)
            for line in (f"user={MAILBOX}\x01auth=Bearer {token}\x01\x01",):
                found.append(base64.b64encode(line.encode()).decode())
        for g in self.endpoint.grants:
            for key in ("client_assertion", "assertion"):
                if g["form"].get(key):
                    found.append(g["form"][key])
                    found.append(g["form"][key].rsplit(".", 1)[-1])
        for _, key in (self.signing, self.other_signing):
            with open(key) as f:
                lines = f.read().split("\n")
            found.append(lines[len(lines) // 2])
        return [s for s in found if s]

    def check_no_secret(self, case, *texts):
        for secret in self.secrets():
            for t in texts:
                if secret.lower() in t.lower():
                    self.check(case, False, f"a secret ({secret[:6]}...) shows in {t[:300]!r}")
                    return

    def mails_with(self, subject, count=1, server=None):
        """The mails the sink of the run's Postfix (or of `server`) received
        with the subject, once `count` are there."""
        server = server or self.postfix
        end = time.monotonic() + 30
        while time.monotonic() < end:
            got = [m for m in server.messages
                   if email.message_from_bytes(m["content"], policy=email.policy.default)["Subject"] == subject]
            if len(got) >= count:
                return got
            time.sleep(0.05)
        return got

    def sasl_method(self, mail, server=None):
        """The mechanism Postfix (the run's, or `server`) logged for the mail's
        submission."""
        server = server or self.postfix
        queue_id = re.search(rb"with ESMTPSA id ([0-9A-F]+)", mail["content"])
        if not queue_id:
            return None
        end = time.monotonic() + 10
        while time.monotonic() < end:
            with open(server.log, errors="replace") as f:
                m = re.search(queue_id.group(1).decode() + r": client=.*sasl_method=(\w+)", f.read())
            if m:
                return m.group(1)
            time.sleep(0.05)
        return None


def explanation(out):
    m = re.search(r"^explanation: (.*)$", out, re.M)
    return m.group(1).strip() if m else ""


def token_requests(call_log):
    return [int(n) for n in re.findall(r"^VIMSendMessage.*token requests=(\d+)", call_log, re.M)]


def jwt_header(assertion):
    return json.loads(unb64url(assertion.split(".")[0]))


# --- cases ---------------------------------------------------------------------

def grants(run):
    """Each grant with each mechanism reaches the mailbox: the mechanism the
    server offers first (OAUTHBEARER) or the one named; the endpoint got the
    request of the grant, with the thumbprint asked for."""
    rows = [  # (grant, settings, endpoint switches, mechanism Postfix must log)
        ("secret", {}, {}, "OAUTHBEARER"),
        ("secret", {"mechanism": "XOAUTH2"}, {}, "XOAUTH2"),
        ("secret", {}, {"mode": "chunked"}, "OAUTHBEARER"),
        ("assertion", {}, {}, "OAUTHBEARER"),
        ("assertion", {"thumbprint": "x5t", "mechanism": "XOAUTH2"}, {}, "XOAUTH2"),
        ("jwtBearer", {}, {}, "OAUTHBEARER"),
        ("jwtBearer", {"mechanism": "XOAUTH2"}, {}, "XOAUTH2"),
    ]
    for grant, settings, switches, mechanism in rows:
        run.reset()
        for k, v in switches.items():
            setattr(run.endpoint, k, v)
        case = f"grant {grant} {settings} {switches}"
        subject = f"Report by {grant} over {mechanism} {switches}"
        before = len(run.endpoint.grants)
        code, out, calls, admin, _ = run.send(run.oauth2(grant, **settings), subject)
        run.check(case, code == 0, f"exit {code}: {out}")
        mails = run.mails_with(subject)
        if run.check(case, len(mails) == 1, f"{len(mails)} mails arrived"):
            m = email.message_from_bytes(mails[0]["content"], policy=email.policy.default)
            run.check(case, m.get_content().strip() == "The report." and mails[0]["rcpt_tos"] == ["mary.smith@example.com"],
                      "the mail is not the one sent")
            got = run.sasl_method(mails[0])
            run.check(case, got == mechanism, f"signed in with {got}, not {mechanism}")
        requests = run.endpoint.grants[before:]
        if run.check(case, len(requests) == 1 and requests[0]["ok"], f"token requests {requests}"):
            form = requests[0]["form"]
            if grant == "secret":
                run.check(case, form.get("grant_type") == "client_credentials" and form.get("client_secret") == SECRET,
                          f"form {sorted(form)}")
            else:
                assertion = form.get("client_assertion" if grant == "assertion" else "assertion", "")
                header = jwt_header(assertion)
                want = "x5t" if settings.get("thumbprint") == "x5t" else "x5t#S256"
                run.check(case, want in header and header["alg"] == "RS256", f"header {header}")
        run.check(case, token_requests(calls) == [1], f"call log counts {token_requests(calls)}")
        run.check_no_secret(case, out, calls, admin)


def hundred_sends(run):
    """100 sends in one process ask for one token: in one load of vim32, and
    with vim32 unloaded and loaded again between the sends, as the plug-in
    does between exports."""
    for reload in (False, True):
        run.reset()
        case = "100 sends" + (", vim32 loaded for each" if reload else "")
        subject = f"One of a hundred (reload {reload})"
        before = run.endpoint.granted()
        code, out, calls, admin, seconds = run.send(run.oauth2("secret"), subject, repeat=(100, 0), reload=reload)
        run.check(case, code == 0, f"exit {code}: {out[-2000:]}")
        counts = token_requests(calls)
        run.check(case, len(counts) == 100 and sum(counts) == 1 and counts[0] == 1, f"call log counts {counts}")
        run.check(case, run.endpoint.granted() - before == 1, f"{run.endpoint.granted() - before} tokens granted")
        run.check(case, len(run.mails_with(subject, 100)) == 100, "not 100 mails arrived")
        print(f"{case}: {sum(counts)} token request(s), {seconds:.1f} s")


def renewal(run):
    """In one process: a token is renewed shortly before its expires_in ends; a
    token that dies early (revoked, or shorter-lived than it said) is refused by
    the server and renewed once; when the renewed one is refused as well,
    the send fails with no third request."""
    rows = [  # (case, endpoint switches, pause between two sends in ms, exit, tokens granted, call-log counts)
        ("expires and is renewed", {"lifetime": 4}, 3500, 0, 2, [1, 1]),
        ("kept while good", {"lifetime": 4}, 0, 0, 1, [1, 0]),
        ("revoked, renewed once", {"active_uses": 1}, 0, 0, 2, [1, 1]),
        ("dies before its expires_in", {"lifetime": 2, "expires_in": 3600}, 2500, 0, 2, [1, 1]),
        ("renewed token refused too", {"deny_after": 1}, 0, NOT_TAKEN, 2, [1, 1]),
    ]
    for case, switches, pause, status, granted, counts in rows:
        run.reset()
        for k, v in switches.items():
            setattr(run.endpoint, k, v)
        before = run.endpoint.granted()
        subject = f"Renewal: {case}"
        code, out, calls, admin, _ = run.send(run.oauth2("secret"), subject, repeat=(2, pause))
        run.check(case, code == status, f"exit {code}, not {status}: {out}")
        run.check(case, run.endpoint.granted() - before == granted,
                  f"{run.endpoint.granted() - before} tokens granted, not {granted}")
        run.check(case, token_requests(calls) == counts, f"call log counts {token_requests(calls)}, not {counts}")
        if status == 0:
            run.check(case, len(run.mails_with(subject, 2)) == 2, "not both mails arrived")
        else:
            run.check(case, "refuses the token for " + MAILBOX in explanation(out) and "535" in explanation(out),
                      f"explanation {explanation(out)!r}")
        run.check_no_secret(case, out, calls, admin)


def refusals(run):
    """Every failure has its status and words, quickly where it is refused
    and within the request's deadline where the endpoint stalls; no secret
    shows in any text, whatever the endpoint echoes."""
    wrong_secret = run.secret_file("not-the-secret")
    other_key = run.path(run.other_signing[1])
    rows = [  # (case, grant, settings, endpoint switches, user, status, words in the explanation)
        ("wrong client secret", "secret", {"clientSecretFile": wrong_secret}, {}, MAILBOX, REFUSED,
         ['refuses the request: 401 invalid_client "the client secret is wrong"']),
        ("echoed secret", "secret", {"clientSecretFile": run.secret_file(SECRET + "x")}, {"mode": "echo"}, MAILBOX,
         REFUSED, ["401 invalid_client"]),
        ("assertion signed by another key", "assertion", {"keyFile": other_key}, {}, MAILBOX, REFUSED,
         ["401 invalid_client", "does not verify with the registered key"]),
        ("echoed assertion", "assertion", {"keyFile": other_key}, {"mode": "echo"}, MAILBOX, REFUSED,
         ["401 invalid_client"]),
        ("JWT bearer signed by another key", "jwtBearer", {"keyFile": other_key}, {}, MAILBOX, REFUSED,
         ["400 invalid_grant", "does not verify"]),
        ("wrong audience", "assertion", {}, {"audience": "https://login.example.net/token"}, MAILBOX, REFUSED,
         ["invalid_client", "audience"]),
        ("stale timestamps", "jwtBearer", {}, {"clock_offset": 3600}, MAILBOX, REFUSED, ["invalid_grant", "expired"]),
        ("scope not granted", "secret", {"scope": "https://calendar.example.com/"}, {}, MAILBOX, REFUSED,
         ["400 invalid_scope"]),
        ("endpoint unreachable", "secret", {"tokenEndpoint": f"https://localhost:{closed_port()}/token"}, {}, MAILBOX,
         UNREACHABLE, ["cannot be reached"]),
        ("endpoint not trusted", "secret", {"caFile": run.path(run.certs.other_ca)}, {}, MAILBOX, NOT_TRUSTED,
         ["not trusted"]),
        ("endpoint answers a page", "secret", {}, {"mode": "html"}, MAILBOX, NO_TOKEN, ["without JSON", "text/html"]),
        ("endpoint trickles", "secret", {"timeouts": {"connect": 5, "request": 3}}, {"mode": "trickle"}, MAILBOX,
         TIMED_OUT, ["did not answer in time", "3 seconds"]),
        ("endpoint never answers", "secret", {"timeouts": {"connect": 5, "request": 3}}, {"mode": "silent"}, MAILBOX,
         TIMED_OUT, ["did not answer in time"]),
        ("key file holds no key", "assertion", {"keyFile": run.path(run.signing[0])}, {}, MAILBOX, NO_KEY,
         ["no assertion can be signed", "no private key"]),
        ("server refuses the token", "secret", {}, {}, "other@example.com", NOT_TAKEN,
         ["refuses the token for other@example.com: 535"]),
    ]
    for case, grant, settings, switches, user, status, words in rows:
        run.reset()
        for k, v in switches.items():
            setattr(run.endpoint, k, v)
        code, out, calls, admin, seconds = run.send(run.oauth2(grant, **settings), f"Refused: {case}", user=user)
        text = explanation(out)
        run.check(case, code == status, f"exit {code}, not {status}: {out}")
        for w in words:
            run.check(case, w in text, f"{w!r} not in {text!r}")
        quoted = text.replace("\\", "\\\\").replace('"', '\\"')  # as the log quotes it
        run.check(case, quoted in admin, f"the administrator's log does not give the explanation: {admin!r}")
        limit = 8 if status == TIMED_OUT else 5
        run.check(case, seconds < limit, f"took {seconds:.1f} s")
        run.check_no_secret(case, out, calls, admin)
    run.check("refusals", not any(b"Refused:" in m["content"] for m in run.postfix.messages),
              "a refused send delivered a mail")


def check(run):
    """vim32check gets a token and signs in with it, says the scope and the
    expiry, never the token, and sends no mail; a refused client fails the
    delivery step with the endpoint's words and what to change."""
    if not run.check_program:
        return
    demanding = ConnectProxy()
    demanding.refusal = "407 Proxy Authentication Required"
    rows = [  # (case, oauth2 settings, exit status, what the delivery line must say)
        ("check holds", run.oauth2("assertion"), 0,
         r"delivery +ok: .*OAuth 2\.0 token for reports@example\.com \(scope \"" + re.escape(SCOPE) +
         r"\", valid until 20\d\d-\d\d-\d\d \d\d:\d\d:\d\d UTC\) accepted"),
        ("check with a wrong secret", run.oauth2("secret", clientSecretFile=run.secret_file("guess")), 1,
         r"delivery +FAILED: .*401 invalid_client .*; to change: the endpoint's error says which"),
        ("check of an endpoint not trusted", run.oauth2("secret", caFile=run.path(run.certs.other_ca)), 1,
         r"delivery +FAILED: .*not trusted.*; to change: .*smtp\.oauth2\.caFile"),
        ("check behind a proxy that wants credentials", run.oauth2("secret", proxy=demanding.address), 1,
         r"delivery +FAILED: .*asks for credentials.*; to change: .*smtp\.oauth2\.proxy.*netsh winhttp"),
    ]
    for case, oauth2, status, words in rows:
        run.reset()
        folder = os.path.join(run.root, f"check-{len(run.endpoint.grants)}-{status}")
        os.makedirs(folder, exist_ok=True)
        with open(os.path.join(folder, "vim32.json"), "w") as f:
            json.dump(run.config(folder, oauth2), f)
        mails = len(run.postfix.messages)
        command = ([run.emulator] if run.emulator else []) + [run.check_program]
        done = subprocess.run(command, env=dict(os.environ, VIM32_CONFIG=run.path(os.path.join(folder, "vim32.json"))),
                              stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=120)
        out = done.stdout.decode("utf-8", "replace").replace("\r\n", "\n")
        run.check(case, done.returncode == status, f"exit {done.returncode}: {out}")
        run.check(case, re.search(words, out, re.M) is not None, f"no line matches {words!r} in {out!r}")
        run.check_no_secret(case, out)
        time.sleep(0.5)
        run.check(case, len(run.postfix.messages) == mails, "the check sent a mail")
    demanding.stop()


def offered_mechanism(run):
    """A server that offers XOAUTH2 alone: vim32 takes it when none is named,
    and says that the one named (OAUTHBEARER) is not offered, with status 205
    and nothing asked of the endpoint."""
    xoauth2_only = PostfixServer(os.path.join(run.servers, "xoauth2-only"), run.certs.server,
                                 DovecotOAuth2(run.endpoint.introspection_url, mechanisms=("xoauth2",))).start()
    try:
        rows = [  # (case, mechanism named, exit status, words in the explanation, mechanism Postfix must log)
            ("the one offered is taken", None, 0, None, "XOAUTH2"),
            ("the one named is not offered", "OAUTHBEARER", NO_LOGIN, "localhost offers no OAUTHBEARER for the token of "
             + MAILBOX, None),
        ]
        for case, mechanism, status, words, logged in rows:
            run.reset()
            before = len(run.endpoint.grants)
            subject = f"Offered: {case}"
            settings = run.oauth2("secret", mechanism=mechanism)
            code, out, calls, admin, _ = run.send(settings, subject, port=xoauth2_only.port)
            run.check(case, code == status, f"exit {code}, not {status}: {out}")
            if words:
                run.check(case, words in explanation(out), f"explanation {explanation(out)!r}")
                run.check(case, len(run.endpoint.grants) == before, "a token was asked for")
            else:
                mails = run.mails_with(subject, server=xoauth2_only)
                if run.check(case, len(mails) == 1, f"{len(mails)} mails arrived"):
                    got = run.sasl_method(mails[0], server=xoauth2_only)
                    run.check(case, got == logged, f"signed in with {got}, not {logged}")
    finally:
        xoauth2_only.stop()


WINHTTP_KEY = r"HKLM\Software\Microsoft\Windows\CurrentVersion\Internet Settings\Connections"


def set_winhttp_proxy(run, proxy, bypass):
    """The prefix's WinHTTP proxy as `netsh winhttp set proxy` writes it (the
    WinHttpSettings value; None removes it)."""
    if proxy is None:
        command = ["reg", "delete", WINHTTP_KEY, "/v", "WinHttpSettings", "/f"]
    else:
        def counted(text):
            return len(text).to_bytes(4, "little") + text.encode("ascii")
        blob = ((0x18).to_bytes(4, "little") + (0).to_bytes(4, "little") + (2).to_bytes(4, "little") +
                counted(proxy) + counted(bypass))
        command = ["reg", "add", WINHTTP_KEY, "/v", "WinHttpSettings", "/t", "REG_BINARY", "/d", blob.hex(), "/f"]
    subprocess.run([run.emulator] + command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                   check=proxy is not None)


def winhttp_proxy(run, tunnel):
    """The machine's WinHTTP proxy and its bypass list: the token request to
    the endpoint by its address goes through the proxy; by the name localhost,
    which each list names, it goes direct. (Every list bypasses localhost, where
    the other tests sharing the prefix have their endpoints.)"""
    by_address = run.endpoint.url.replace("//localhost:", "//127.0.0.1:")
    try:
        for bypass in ("localhost", "<local>", "*.example.com;localhost", "intranet .localhost"):
            set_winhttp_proxy(run, tunnel.address, bypass)
            for endpoint, tunnels in ((by_address, 1), (run.endpoint.url, 0)):
                case = f"WinHTTP proxy, bypass {bypass!r}, {endpoint}"
                run.reset()
                before = tunnel.tunnels
                subject = f"Report by the WinHTTP proxy: {bypass} {endpoint}"
                code, out, calls, admin, _ = run.send(run.oauth2("secret", tokenEndpoint=endpoint), subject,
                                                      env={"http_proxy": ""})
                run.check(case, code == 0, f"exit {code}: {out}")
                run.check(case, tunnel.tunnels - before == tunnels, f"{tunnel.tunnels - before} tunnels, not {tunnels}")
                run.check(case, len(run.mails_with(subject)) == 1, "the mail did not arrive")
    finally:
        set_winhttp_proxy(run, None, None)


def proxy(run):
    """The token request goes through the proxy in a CONNECT tunnel, which
    carries the endpoint's TLS (the CA file still decides): the one of the
    "proxy" key, else natively the one of https_proxy unless no_proxy names
    the endpoint; a proxy that refuses or cannot be reached fails with its
    own words, and no token is asked for. Under Wine the key alone: the
    machine's WinHTTP proxy is one setting of the whole prefix, which the
    other tests share while they run."""
    tunnel = ConnectProxy()
    closed = f"127.0.0.1:{closed_port()}"
    # The variables a developer's shell may hold are set here in every row.
    quiet = {"https_proxy": "", "HTTPS_PROXY": "", "no_proxy": "", "NO_PROXY": "", "http_proxy": ""}
    rows = [  # (case, settings, environment, proxy's refusal, status, tunnels, words in the explanation)
        ("https_proxy", {}, {"https_proxy": f"http://{tunnel.address}"}, None, 0, 1, []),
        ("HTTPS_PROXY", {}, {"HTTPS_PROXY": tunnel.address}, None, 0, 1, []),
        ("no_proxy names the host", {}, {"https_proxy": tunnel.address, "no_proxy": "localhost"}, None, 0, 0, []),
        ("NO_PROXY names its domain", {}, {"https_proxy": tunnel.address, "NO_PROXY": "intranet, .localhost"}, None,
         0, 0, []),
        ("no_proxy names another", {}, {"https_proxy": tunnel.address, "no_proxy": "example.com"}, None, 0, 1, []),
        # Wine's WinHttpGetDefaultProxyConfiguration gives http_proxy where the
        # prefix has no WinHTTP setting; Windows' gives netsh's.
        ("WinHTTP proxy", {}, {"http_proxy": f"http://{tunnel.address}"}, None, 0, 1, []),
        ("WinHTTP proxy unreachable", {}, {"http_proxy": f"http://{closed}"}, None, UNREACHABLE, 0,
         [f"no connection to the proxy {closed} (from the WinHTTP proxy (netsh winhttp show proxy))"]),
        ("key before the variable", {"proxy": tunnel.address}, {"https_proxy": closed}, None, 0, 1, []),
        ("key none", {"proxy": "none"}, {"https_proxy": tunnel.address}, None, 0, 0, []),
        ("https_proxy not an http proxy", {}, {"https_proxy": "socks5://" + tunnel.address}, None, UNREACHABLE, 0,
         ["https_proxy", "is no http proxy", "smtp.oauth2.proxy"]),
        ("proxy asks for credentials", {"proxy": tunnel.address}, {}, "407 Proxy Authentication Required",
         UNREACHABLE, 0, [f"the proxy {tunnel.address} (from smtp.oauth2.proxy) asks for credentials",
                          "407 Proxy Authentication Required", "vim32 sends none"]),
        ("proxy forbids the tunnel", {"proxy": tunnel.address}, {}, "403 Forbidden", UNREACHABLE, 0,
         [f"the proxy {tunnel.address}", "refuses the tunnel to localhost:", "403 Forbidden"]),
        ("proxy cannot reach the endpoint", {"proxy": tunnel.address}, {}, "502 Bad Gateway", UNREACHABLE, 0,
         ["refuses the tunnel", "502 Bad Gateway"]),
        ("proxy never answers", {"proxy": tunnel.address, "timeouts": {"connect": 5, "request": 3}}, {}, "silent",
         TIMED_OUT, 0, [f"no answer to CONNECT from the proxy {tunnel.address}", "3 seconds"]),
        ("proxy unreachable", {"proxy": closed}, {}, None, UNREACHABLE, 0,
         [f"no connection to the proxy {closed} (from smtp.oauth2.proxy)", "change smtp.oauth2.proxy"]),
        ("variable proxy unreachable", {}, {"https_proxy": closed}, None, UNREACHABLE, 0,
         [f"no connection to the proxy {closed} (from https_proxy)", "change https_proxy"]),
    ]
    try:
        if run.windows:
            winhttp_proxy(run, tunnel)
        for case, settings, variables, refusal, status, tunnels, words in rows:
            # The system's setting: the WinHTTP rows under Wine, the others natively.
            if variables and not settings and run.windows != case.startswith("WinHTTP"):
                continue
            run.reset()
            tunnel.refusal = refusal
            before_tunnels, before_grants = tunnel.tunnels, len(run.endpoint.grants)
            subject = f"Report through a proxy: {case}"
            code, out, calls, admin, seconds = run.send(run.oauth2("secret", **settings), subject,
                                                        env=dict(quiet, **variables))
            text = explanation(out)
            run.check(case, code == status, f"exit {code}, not {status}: {out}")
            run.check(case, tunnel.tunnels - before_tunnels == tunnels,
                      f"{tunnel.tunnels - before_tunnels} tunnels, not {tunnels}")
            grants = len(run.endpoint.grants) - before_grants
            run.check(case, grants == (1 if status == 0 else 0), f"the endpoint got {grants} requests")
            if status == 0:
                run.check(case, len(run.mails_with(subject)) == 1, "the mail did not arrive")
            for w in words:
                run.check(case, w in text, f"{w!r} not in {text!r}")
            run.check(case, seconds < (8 if status == TIMED_OUT else 5), f"took {seconds:.1f} s")
            run.check_no_secret(case, out, calls, admin)
        run.check("proxy", all(t.startswith(("localhost:", "127.0.0.1:")) for t in tunnel.targets),
                  f"the proxy was asked for {tunnel.targets}")
    finally:
        tunnel.stop()


def certificate_store(run):
    """Under Wine: the client assertion signed by a key of the current user's
    "My" store, found by the thumbprint as the certificate dialog shows it;
    a thumbprint the store does not hold, and a certificate without its key,
    are refused with the store and the thumbprint named, before any request."""
    folder = run.certs.folder
    pfx, der = os.path.join(folder, "client.pfx"), os.path.join(folder, "other.der")
    subprocess.run(["openssl", "pkcs12", "-export", "-in", run.signing[0], "-inkey", run.signing[1], "-out", pfx,
                    "-passout", "pass:"], check=True)
    subprocess.run(["openssl", "x509", "-in", run.other_signing[0], "-outform", "der", "-out", der], check=True)

    def imported(mode, name):
        done = subprocess.run([run.emulator, run.store_import, mode, run.path(name)], capture_output=True, text=True)
        run.check("store import", done.returncode == 0, done.stderr)
        return done.stdout.strip()

    with_key, without_key = imported("pfx", pfx), imported("cert", der)
    shown = "\u200e" + " ".join(with_key[i:i + 2] for i in range(0, 40, 2))  # as certlm.msc shows it
    unknown = "0" * 40
    assertion = {"certificateFile": None, "keyFile": None, "certificateStore": "CurrentUser\\My"}
    rows = [  # (case, settings, status, words in the explanation)
        ("signed in the store", dict(assertion, certificateThumbprint=shown), 0, None),
        ("signed in the store, x5t", dict(assertion, certificateThumbprint=with_key.upper(), thumbprint="x5t",
                                          mechanism="XOAUTH2"), 0, None),
        ("unknown thumbprint", dict(assertion, certificateThumbprint=unknown), NO_KEY,
         f"the certificate store CurrentUser\\My holds no certificate with the thumbprint {unknown}"),
        ("another store", {"certificateFile": None, "keyFile": None, "certificateThumbprint": with_key}, NO_KEY,
         f"the certificate store LocalMachine\\My holds no certificate with the thumbprint {with_key}"),
        ("certificate without its key", dict(assertion, certificateThumbprint=without_key), NO_KEY,
         f"the certificate {without_key} in CurrentUser\\My has no private key"),
    ]
    for case, settings, status, words in rows:
        run.reset()
        before = len(run.endpoint.grants)
        subject = f"Store: {case}"
        code, out, calls, admin, _ = run.send(run.oauth2("assertion", **settings), subject)
        run.check(case, code == status, f"exit {code}, not {status}: {out}")
        requests = run.endpoint.grants[before:]
        if status == 0:
            run.check(case, len(run.mails_with(subject)) == 1, "the mail did not arrive")
            if run.check(case, len(requests) == 1 and requests[0]["ok"], f"token requests {requests}"):
                header = jwt_header(requests[0]["form"].get("client_assertion", ""))
                want = settings.get("thumbprint", "x5t#S256")
                run.check(case, want in header, f"header {header}")
        else:
            run.check(case, words in explanation(out), f"{words!r} not in {explanation(out)!r}")
            run.check(case, not requests, "a token was asked for")
        run.check_no_secret(case, out, calls, admin)


CASES = [("grants", grants), ("hundred_sends", hundred_sends), ("renewal", renewal), ("refusals", refusals), ("offered_mechanism", offered_mechanism),
         ("check", check), ("proxy", proxy), ("certificate_store", certificate_store)]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--sender", required=True)
    parser.add_argument("--check")
    parser.add_argument("--emulator")
    parser.add_argument("--case", action="append")
    parser.add_argument("--store-import")
    args = parser.parse_args()
    run = Run(args)
    try:
        chosen = [(n, c) for n, c in CASES if not args.case or n in args.case]
        return run_cases(run, chosen)
    finally:
        run.close()


if __name__ == "__main__":
    sys.exit(main())
