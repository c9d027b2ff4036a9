"""A real SMTP server for tests, benchmarks and the demo: aiosmtpd (Debian's
python3-aiosmtpd; run this with /usr/bin/python3) on 127.0.0.1 and a free port,
in a thread of its own.

    server = SmtpServer(security="starttls", certificate=certs.server, users={"ann": "pw"})
    server.start()           # server.port is the port
    ... send ...
    server.messages          # each {"mail_from", "mail_options", "rcpt_tos", "content" (bytes),
                             #       "size", "sha256", "queue_id"}; "content" is None when streamed
    server.stop()

security: "none", "starttls" (STARTTLS offered; AUTH only after it) or "tls"
(implicit TLS). Faults for the failure tests: refuse (addresses answered with
550), echo_login (a refused login's reply repeats the user and password),
data_reply (the reply to the final dot instead of 250; the mail is not kept),
auth_required (MAIL before a login is answered 530, as a submission server does),
old_tls (TLS 1.0 and 1.1 only), slow (seconds before each RCPT reply), close_in_data (the connection is
closed after a few bytes of DATA), stream (DATA counted and hashed as it comes,
never held: for mails of any size). make_certificates() makes a CA, a second CA
that nobody trusts, and server certificates with openssl.

As a program:  smtp_server.py FOLDER [--security S] [--certificates DIR]
[--user U --password-file F] [--refuse ADDRESS...]  runs a server that writes every mail it receives
into FOLDER/new/<n>.eml (and its SMTP envelope into FOLDER/envelope/<n>.eml.json,
as an outbox keeps them), prints "port N" and serves until stdin closes.
"""
import asyncio
import hashlib
import json
import logging
import os
import ssl
import subprocess
import sys
import threading
import warnings

from aiosmtpd.smtp import SMTP, AuthResult, LoginPassword

# aiosmtpd logs every fault the tests provoke, and warns of its own deprecated
# Session.login_data whenever a client logs in.
logging.getLogger("mail.log").setLevel(logging.CRITICAL)
warnings.filterwarnings("ignore", message="Session.login_data is deprecated")


class Certificates:
    """PEM files made for one test run by openssl."""

    def __init__(self, folder):
        self.folder = folder
        self.ca = os.path.join(folder, "ca.pem")                 # the CA the client is told to trust
        self.other_ca = os.path.join(folder, "other-ca.pem")     # a CA nobody trusts
        self.server = self._pair("server")                       # localhost and 127.0.0.1, by ca
        self.wrong_name = self._pair("wrong-name")               # mail.example.net, by ca
        self.untrusted = self._pair("untrusted")                 # localhost, by other_ca
        self.cn_only = self._pair("cn-only")                     # CN=localhost and no subjectAltName, by ca

    def _pair(self, name):
        return (os.path.join(self.folder, name + ".pem"), os.path.join(self.folder, name + ".key"))


def _openssl(*args):
    subprocess.run(["openssl", *args], check=True, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)


def _make_ca(folder, name, subject):
    key, cert = os.path.join(folder, name + ".key"), os.path.join(folder, name + ".pem")
    _openssl("req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out", cert, "-days", "2",
             "-subj", subject, "-addext", "basicConstraints=critical,CA:TRUE",
             "-addext", "keyUsage=critical,keyCertSign,cRLSign")
    return cert, key


def _make_leaf(folder, name, names, ca, alt_names=True):
    """A server certificate for the names ("DNS:x", "IP:y"), the first also its
    CN; without alt_names the CN alone."""
    key, csr, cert = (os.path.join(folder, name + ext) for ext in (".key", ".csr", ".pem"))
    ext = os.path.join(folder, name + ".ext")
    with open(ext, "w") as f:
        f.write(("subjectAltName=" + ",".join(names) + "\n" if alt_names else "") + "basicConstraints=critical,CA:FALSE\n"
                "keyUsage=critical,digitalSignature,keyEncipherment\nextendedKeyUsage=serverAuth\n")
    _openssl("req", "-new", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out", csr,
             "-subj", "/CN=" + names[0].split(":", 1)[1])
    _openssl("x509", "-req", "-in", csr, "-CA", ca[0], "-CAkey", ca[1], "-CAcreateserial", "-out", cert,
             "-days", "2", "-extfile", ext, "-sha256")


def make_certificates(folder):
    os.makedirs(folder, exist_ok=True)
    ca = _make_ca(folder, "ca", "/CN=vim32 test CA")
    other = _make_ca(folder, "other-ca", "/CN=an untrusted CA")
    _make_leaf(folder, "server", ["DNS:localhost", "IP:127.0.0.1"], ca)
    _make_leaf(folder, "wrong-name", ["DNS:mail.example.net"], ca)
    _make_leaf(folder, "untrusted", ["DNS:localhost", "IP:127.0.0.1"], other)
    _make_leaf(folder, "cn-only", ["DNS:localhost"], ca, alt_names=False)
    return Certificates(folder)


class _Handler:
    def __init__(self, server):
        self.server = server

    async def handle_RCPT(self, smtp, session, envelope, address, rcpt_options):
        if self.server.slow:
            await asyncio.sleep(self.server.slow)
        if address in self.server.refuse:
            return f"550 5.1.1 <{address}>: Recipient address rejected"
        envelope.rcpt_tos.append(address)
        return "250 2.1.5 OK"

    async def handle_RSET(self, smtp, session, envelope):
        self.server.resets += 1
        if self.server.drop_kept == "421":
            asyncio.get_running_loop().call_soon(smtp.transport.close)
            return "421 4.4.2 localhost closing the connection"
        return "250 OK"

    async def handle_DATA(self, smtp, session, envelope):
        if self.server.data_reply:
            return self.server.data_reply
        content = envelope.original_content
        ssl_object = smtp.transport.get_extra_info("ssl_object") if smtp.transport else None
        self.server.tls_versions.append(ssl_object.version() if ssl_object else None)
        queue_id = self.server._received(envelope, content, len(content), hashlib.sha256(content).hexdigest())
        if self.server.drop_kept == "eof":
            asyncio.get_running_loop().call_soon(smtp.transport.close)
        return f"250 2.0.0 OK: queued as {queue_id}"


class _Smtp(SMTP):
    """aiosmtpd's server with the faults and the streaming DATA the tests need."""

    def __init__(self, owner, *args, **kwargs):
        super().__init__(*args, **kwargs)
        self.owner = owner

    def connection_made(self, transport):
        # Made again on the same connection by STARTTLS, with the TLS transport.
        if self._original_transport is None:
            self.owner.sessions += 1
        super().connection_made(transport)

    async def smtp_DATA(self, arg):
        if not (self.owner.close_in_data or self.owner.stream):
            return await super().smtp_DATA(arg)
        if await self.check_helo_needed() or await self.check_auth_needed("DATA"):
            return
        if not self.envelope.rcpt_tos:
            return await self.push("503 Error: need RCPT command")
        await self.push("354 End data with <CR><LF>.<CR><LF>")
        if self.owner.close_in_data:
            await self._reader.read(1000)
            self.transport.close()
            return
        # Undo the dot-stuffing and find the final dot in chunks. Each round
        # takes the data up to the last CRLF, so that no CRLF ".." and no final
        # CRLF "." CRLF is cut in two; the CRLF held at the start stands for the
        # line start before the first line and is not part of the mail.
        digest, size, held, first = hashlib.sha256(), 0, b"\r\n", True
        while True:
            chunk = await self._reader.read(1 << 20)
            if not chunk:
                return
            held += chunk
            end = held.find(b"\r\n.\r\n")
            cut = end + 2 if end >= 0 else held.rfind(b"\r\n")
            part = held[:cut].replace(b"\r\n..", b"\r\n.")
            if first and cut > 0:
                part, first = part[2:], False
            digest.update(part)
            size += len(part)
            if end >= 0:
                break
            held = held[cut:]
        queue_id = self.owner._received(self.envelope, None, size, digest.hexdigest())
        self._set_post_data_state()
        await self.push(f"250 2.0.0 OK: queued as {queue_id}")


class SmtpServer:
    def __init__(self, security="none", certificate=None, users=None, refuse=(), slow=0, close_in_data=False,
                 stream=False, size_limit=2 ** 25, login_only=False, echo_login=False,
                 data_reply=None, auth_required=False, drop_kept=None, old_tls=False):
        self.security, self.certificate, self.users = security, certificate, users
        self.refuse, self.slow, self.close_in_data, self.stream = set(refuse), slow, close_in_data, stream
        self.size_limit, self.login_only, self.echo_login = size_limit, login_only, echo_login
        self.data_reply, self.auth_required, self.old_tls = data_reply, auth_required, old_tls
        self.messages, self.resets, self.auth_attempts = [], 0, []
        self.tls_versions = []  # the TLS version of each kept mail's connection ("TLSv1.3"), None without TLS
        # sessions: the connections served. drop_kept: a server that ends a
        # connection between mails, "eof" right after its 250 to a mail,
        # "421" as its answer to the RSET before the next.
        self.sessions, self.drop_kept = 0, drop_kept
        self.port = None
        self._loop = asyncio.new_event_loop()
        self._thread = None
        self._server = None
        self.on_message = None

    def _received(self, envelope, content, size, sha256):
        """Keeps the mail and returns its queue id, which the reply to the final
        dot names as a real server's does."""
        queue_id = f"Q{os.getpid():X}N{len(self.messages) + 1}"
        message = {"mail_from": envelope.mail_from, "mail_options": list(envelope.mail_options),
                   "rcpt_tos": list(envelope.rcpt_tos), "content": content, "size": size, "sha256": sha256,
                   "queue_id": queue_id}
        self.messages.append(message)
        if self.on_message:
            self.on_message(message)
        return queue_id

    def _authenticate(self, server, session, envelope, mechanism, auth_data):
        ok = isinstance(auth_data, LoginPassword) and self.users is not None and \
            self.users.get(auth_data.login.decode()) == auth_data.password.decode()
        self.auth_attempts.append((mechanism, ok))
        if not ok and self.echo_login and isinstance(auth_data, LoginPassword):
            # A careless server that repeats what it was given.
            return AuthResult(success=False, handled=False,
                              message=f"535 5.7.8 {auth_data.login.decode()} / {auth_data.password.decode()} is wrong")
        return AuthResult(success=ok, handled=False)

    def _context(self):
        context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
        context.load_cert_chain(*self.certificate)
        if self.old_tls:  # a server of another age: TLS 1.0 and 1.1 only
            context.set_ciphers("DEFAULT:@SECLEVEL=0")
            context.minimum_version, context.maximum_version = ssl.TLSVersion.TLSv1, ssl.TLSVersion.TLSv1_1
        return context

    def _factory(self):
        kwargs = {"data_size_limit": self.size_limit, "hostname": "localhost", "timeout": 60}
        if self.security == "starttls":
            kwargs["tls_context"] = self._context()
        if self.users is not None:
            kwargs["authenticator"] = self._authenticate
            # Implicit TLS is TLS from the start, which aiosmtpd does not know.
            kwargs["auth_require_tls"] = self.security == "starttls"
            if self.login_only:
                kwargs["auth_exclude_mechanism"] = ["PLAIN"]
            kwargs["auth_required"] = self.auth_required
        return _Smtp(self, _Handler(self), loop=self._loop, **kwargs)

    def start(self):
        ready = threading.Event()

        def run():
            asyncio.set_event_loop(self._loop)
            context = self._context() if self.security == "tls" else None
            self._server = self._loop.run_until_complete(
                self._loop.create_server(self._factory, "127.0.0.1", 0, ssl=context))
            self.port = self._server.sockets[0].getsockname()[1]
            ready.set()
            self._loop.run_forever()

        self._thread = threading.Thread(target=run, daemon=True)
        self._thread.start()
        ready.wait(30)
        return self

    def stop(self):
        def close():
            self._server.close()
            self._loop.stop()
        self._loop.call_soon_threadsafe(close)
        self._thread.join(30)


def keeper(server, folder):
    """A function for server.on_message that writes each mail into
    folder/new/<n>.eml and its SMTP envelope into folder/envelope/<n>.eml.json,
    as an outbox keeps them."""
    for sub in ("new", "envelope"):
        os.makedirs(os.path.join(folder, sub), exist_ok=True)

    def store(message):
        name = f"{len(server.messages):04d}.eml"
        with open(os.path.join(folder, "new", name), "wb") as f:
            f.write(message["content"])
        with open(os.path.join(folder, "envelope", name + ".json"), "w") as f:
            json.dump({k: message[k] for k in ("mail_from", "mail_options", "rcpt_tos")}, f)
    return store


def main():
    import argparse
    parser = argparse.ArgumentParser()
    parser.add_argument("folder")
    parser.add_argument("--security", default="none", choices=("none", "starttls", "tls"))
    parser.add_argument("--certificates", help="make test certificates in this folder (ca.pem is the CA)")
    parser.add_argument("--user")
    parser.add_argument("--password-file")
    parser.add_argument("--refuse", action="append", default=[], help="an address to answer with 550")
    args = parser.parse_args()
    certs = make_certificates(args.certificates) if args.certificates else None
    users = None
    if args.user:
        with open(args.password_file) as f:
            users = {args.user: f.readline().rstrip("\r\n")}
    server = SmtpServer(security=args.security, certificate=certs.server if certs else None, users=users,
                        refuse=args.refuse)
    server.on_message = keeper(server, args.folder)
    server.start()
    print("port", server.port, flush=True)
    sys.stdin.read()
    server.stop()


if __name__ == "__main__":
    main()
