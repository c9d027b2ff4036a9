"""An OAuth 2.0 token endpoint for tests and the demo (RFC 6749, RFC 7523), over
TLS on 127.0.0.1 and a free port, in threads of its own; with an introspection
endpoint (RFC 7662) in plain HTTP on another loopback port, for Dovecot.

    endpoint = TokenEndpoint(certificate=certs.server, mailbox="reports@example.com")
    endpoint.add_secret_client("vim32-reports", "the-secret")
    endpoint.add_certificate_client("vim32-cert", cert_pem_path)   # private_key_jwt
    endpoint.add_service_account("svc@example.com", cert_pem_path)  # JWT bearer grant
    endpoint.start()        # endpoint.url: https://localhost:P/token
                            # endpoint.introspection_url: http://127.0.0.1:Q/introspect
    ... endpoint.grants: one record per token request, {"grant", "client", "ok", "error"}
    endpoint.revoke_all()   # every token issued so far is no longer active
    endpoint.stop()

Grants: client_credentials with client_id and client_secret (in the body or
HTTP Basic), client_credentials with a client assertion (private_key_jwt:
RS256, the certificate's thumbprint as x5t#S256 or x5t, iss = sub = the
client, aud = the token URL, exp within ten minutes, iat not in the future, a
jti used once) and the JWT bearer grant (iss = the account, sub = the mailbox
the token is for, aud = the token URL, the scope a claim). Each refusal is the
error of RFC 6749 5.2 with an error_description. Tokens are opaque and end
after `lifetime` seconds; `expires_in` may be given other than the true
lifetime (a server whose token dies early). Modes: "trickle" sends the
answer a byte a second, "silent" reads the request and never answers, "echo"
repeats what the client sent in its error_description, "html" answers 200
with a page instead of JSON, "chunked" sends the answer in chunks. Switches: `active_uses` (a token is active for
that many introspections, then as if revoked), `deny_after` (after that many
introspections every token is inactive), `audience` (the aud the assertions
must carry, the token URL by default), `clock_offset` (seconds the endpoint's
clock is ahead: an assertion made now looks stale).

postfix_server.py, run as a program, serves one for the demo.
"""
import base64
import hashlib
import http.server
import json
import secrets
import ssl
import threading
import time
import urllib.parse

from cryptography import x509
from cryptography.exceptions import InvalidSignature
from cryptography.hazmat.primitives import hashes, serialization
from cryptography.hazmat.primitives.asymmetric import padding

ASSERTION_TYPE = "urn:ietf:params:oauth:client-assertion-type:jwt-bearer"
JWT_BEARER = "urn:ietf:params:oauth:grant-type:jwt-bearer"
SKEW = 60           # seconds of clock difference taken
LONGEST_ASSERTION = 600  # an assertion may live at most this long


def b64url(data):
    return base64.urlsafe_b64encode(data).rstrip(b"=").decode()


def unb64url(text):
    return base64.urlsafe_b64decode(text + "=" * (-len(text) % 4))


def load_certificate(pem_path):
    with open(pem_path, "rb") as f:
        return x509.load_pem_x509_certificate(f.read())


class _Refusal(Exception):
    def __init__(self, status, error, description):
        super().__init__(description)
        self.status, self.error, self.description = status, error, description


class TokenEndpoint:
    def __init__(self, certificate, mailbox, scopes=("mail",), lifetime=3600, expires_in=None):
        self.certificate = certificate  # (cert.pem, key.pem) of the TLS server
        self.mailbox = mailbox          # whom client_credentials tokens are for
        self.scopes = set(scopes)
        self.lifetime = lifetime
        self.expires_in = expires_in    # what the answer says, when not the lifetime
        self.mode = None
        self.active_uses = None
        self.deny_after = None
        self.audience = None
        self.clock_offset = 0
        self.clients = {}               # client_id -> {"secret"} or {"certificate"}
        self.accounts = {}              # service account -> certificate
        self.tokens = {}                # token -> {"username", "scope", "expires", "revoked"}
        self.grants = []
        self.introspections = 0
        self.used_jti = set()
        self.port = self.introspection_port = None
        self._lock = threading.Lock()
        self._servers = []

    # --- set-up ---------------------------------------------------------------

    def add_secret_client(self, client_id, secret):
        self.clients[client_id] = {"secret": secret}

    def add_certificate_client(self, client_id, cert_pem):
        self.clients[client_id] = {"certificate": load_certificate(cert_pem)}

    def add_service_account(self, account, cert_pem):
        self.accounts[account] = load_certificate(cert_pem)

    @property
    def url(self):
        return f"https://localhost:{self.port}/token"

    @property
    def introspection_url(self):
        return f"http://127.0.0.1:{self.introspection_port}/introspect"

    def revoke_all(self):
        with self._lock:
            for t in self.tokens.values():
                t["revoked"] = True

    def issued(self):
        """Every token handed out, for the tests that look for them in texts."""
        with self._lock:
            return list(self.tokens)

    def granted(self):
        """How many tokens were handed out."""
        with self._lock:
            return sum(1 for g in self.grants if g["ok"])

    # --- the grants -----------------------------------------------------------

    def _token_request(self, headers, body):
        form = {k: v[0] for k, v in urllib.parse.parse_qs(body.decode("utf-8", "replace"),
                                                          keep_blank_values=True).items()}
        grant = form.get("grant_type", "")
        record = {"grant": grant, "client": form.get("client_id", ""), "ok": False, "error": None,
                  "form": form}
        try:
            if grant == "client_credentials":
                client_id = self._authenticate_client(headers, form)
                record["client"] = client_id
                username = self.mailbox
                scope = self._scope(form.get("scope", ""))
            elif grant == JWT_BEARER:
                claims = self._verify_jwt(form.get("assertion", ""), self.accounts, "invalid_grant", 400)
                record["client"] = claims["iss"]
                if not claims.get("sub"):
                    raise _Refusal(400, "invalid_grant", "the assertion names no sub, the mailbox")
                username = claims["sub"]
                scope = self._scope(claims.get("scope", form.get("scope", "")))
            else:
                raise _Refusal(400, "unsupported_grant_type", f"grant_type {grant!r} is not served here")
        except _Refusal as r:
            record["error"] = r.error
            with self._lock:
                self.grants.append(record)
            description = r.description
            if self.mode == "echo":
                description += " (received: " + body.decode("utf-8", "replace") + ")"
            return r.status, {"error": r.error, "error_description": description}
        token = "at-" + secrets.token_urlsafe(32)
        with self._lock:
            self.tokens[token] = {"username": username, "scope": scope, "expires": time.time() + self.lifetime,
                                  "revoked": False, "uses": 0}
            record["ok"] = True
            self.grants.append(record)
        said = self.lifetime if self.expires_in is None else self.expires_in
        return 200, {"access_token": token, "token_type": "Bearer", "expires_in": said, "scope": scope}

    def _authenticate_client(self, headers, form):
        client_id, secret = form.get("client_id", ""), form.get("client_secret")
        basic = headers.get("Authorization", "")
        if basic.startswith("Basic "):
            user, _, password = base64.b64decode(basic[6:]).decode().partition(":")
            client_id, secret = urllib.parse.unquote_plus(user), urllib.parse.unquote_plus(password)
        client = self.clients.get(client_id)
        if client is None:
            raise _Refusal(401, "invalid_client", f"no client {client_id!r} is registered")
        if "secret" in client:
            if secret is None or not secrets.compare_digest(secret, client["secret"]):
                raise _Refusal(401, "invalid_client", "the client secret is wrong")
            return client_id
        if form.get("client_assertion_type") != ASSERTION_TYPE:
            raise _Refusal(401, "invalid_client", "this client signs in with a certificate")
        claims = self._verify_jwt(form.get("client_assertion", ""), {client_id: client["certificate"]},
                                  "invalid_client", 401)
        if claims.get("sub") != client_id:
            raise _Refusal(401, "invalid_client", "the assertion's sub is not the client")
        return client_id

    def _scope(self, requested):
        wanted = set(requested.split())
        if not wanted or not wanted <= self.scopes:
            raise _Refusal(400, "invalid_scope", f"the scope {requested!r} is not granted to this client")
        return " ".join(sorted(wanted))

    def _verify_jwt(self, assertion, keys, error, status):
        """The claims of an RS256 JWT signed by the certificate of its iss."""
        parts = assertion.split(".")
        if len(parts) != 3:
            raise _Refusal(status, error, "the assertion is not a JWT")
        try:
            header, claims = json.loads(unb64url(parts[0])), json.loads(unb64url(parts[1]))
            signature = unb64url(parts[2])
        except ValueError:
            raise _Refusal(status, error, "the assertion does not decode")
        if header.get("alg") != "RS256" or header.get("typ", "JWT") != "JWT":
            raise _Refusal(status, error, "the assertion is not signed with RS256")
        certificate = keys.get(claims.get("iss"))
        if certificate is None:
            raise _Refusal(status, error, f"the issuer {claims.get('iss')!r} is unknown")
        der = certificate.public_bytes(serialization.Encoding.DER)
        if "x5t#S256" in header and header["x5t#S256"] != b64url(hashlib.sha256(der).digest()):
            raise _Refusal(status, error, "the certificate thumbprint (x5t#S256) is not the registered one")
        if "x5t" in header and header["x5t"] != b64url(hashlib.sha1(der).digest()):
            raise _Refusal(status, error, "the certificate thumbprint (x5t) is not the registered one")
        try:
            certificate.public_key().verify(signature, (parts[0] + "." + parts[1]).encode(), padding.PKCS1v15(),
                                            hashes.SHA256())
        except InvalidSignature:
            raise _Refusal(status, error, "the assertion's signature does not verify with the registered key")
        now = time.time() + self.clock_offset
        audience, wanted = claims.get("aud"), self.audience or self.url
        if audience != wanted and not (isinstance(audience, list) and wanted in audience):
            raise _Refusal(status, error, f"the audience {audience!r} is not {wanted}")
        exp, iat = claims.get("exp"), claims.get("iat", now)
        if not isinstance(exp, (int, float)) or exp < now - SKEW:
            raise _Refusal(status, error, "the assertion has expired")
        if exp > now + LONGEST_ASSERTION + SKEW or not isinstance(iat, (int, float)) or iat > now + SKEW \
                or iat < now - LONGEST_ASSERTION - SKEW:
            raise _Refusal(status, error, "the assertion's timestamps are stale or in the future")
        jti = claims.get("jti")
        if jti is not None:
            with self._lock:
                if jti in self.used_jti:
                    raise _Refusal(status, error, "the assertion was used before (jti)")
                self.used_jti.add(jti)
        return claims

    def _introspect(self, body):
        form = urllib.parse.parse_qs(body.decode("utf-8", "replace"))
        token = form.get("token", [""])[0]
        with self._lock:
            self.introspections += 1
            t = self.tokens.get(token)
            if t is None or t["revoked"] or t["expires"] < time.time():
                return 200, {"active": False}
            t["uses"] += 1
            if (self.active_uses is not None and t["uses"] > self.active_uses) or \
                    (self.deny_after is not None and self.introspections > self.deny_after):
                return 200, {"active": False}
            return 200, {"active": True, "username": t["username"], "scope": t["scope"],
                         "exp": int(t["expires"])}

    # --- serving --------------------------------------------------------------

    def start(self):
        owner = self

        class Handler(http.server.BaseHTTPRequestHandler):
            protocol_version = "HTTP/1.1"

            def log_message(self, *args):
                pass

            def do_POST(self):
                length = int(self.headers.get("Content-Length", "0"))
                body = self.rfile.read(length)
                if self.server is owner._introspection_server:
                    status, answer = owner._introspect(body) if self.path == "/introspect" else (404, {})
                    return self._answer(status, answer)
                if owner.mode == "silent":
                    time.sleep(3600)
                    return
                if self.path != "/token":
                    return self._answer(404, {"error": "not_found"})
                status, answer = owner._token_request(self.headers, body)
                self._answer(status, answer)

            def _answer(self, status, answer):
                if owner.mode == "html" and self.server is not owner._introspection_server:
                    data, kind = b"<html><body>Sign in</body></html>", "text/html"
                else:
                    data, kind = json.dumps(answer).encode(), "application/json"
                head = f"HTTP/1.1 {status} {http.HTTPStatus(status).phrase}\r\nContent-Type: {kind}\r\n"
                if owner.mode == "chunked" and self.server is not owner._introspection_server:
                    # The body in chunks of 7 bytes, a chunk extension and a trailer.
                    head += "Transfer-Encoding: chunked\r\n"
                    pieces = [data[i:i + 7] for i in range(0, len(data), 7)]
                    data = b"".join(b"%x;piece=1\r\n%s\r\n" % (len(p), p) for p in pieces) + b"0\r\nX-End: 1\r\n\r\n"
                else:
                    head += f"Content-Length: {len(data)}\r\n"
                head += "Cache-Control: no-store\r\n"
                if status == 401:
                    head += 'WWW-Authenticate: Basic realm="token"\r\n'
                raw = (head + "\r\n").encode() + data
                if owner.mode == "trickle" and self.server is not owner._introspection_server:
                    for i in range(len(raw)):
                        self.wfile.write(raw[i:i + 1])
                        self.wfile.flush()
                        time.sleep(1)
                else:
                    self.wfile.write(raw)

        class Server(http.server.ThreadingHTTPServer):
            daemon_threads = True

            def handle_error(self, request, client_address):
                pass  # a client that drops the connection (a test's timeout) is no fault here

        context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
        context.load_cert_chain(*self.certificate)
        tls = Server(("127.0.0.1", 0), Handler)
        tls.socket = context.wrap_socket(tls.socket, server_side=True)
        self._introspection_server = Server(("127.0.0.1", 0), Handler)
        self.port = tls.server_address[1]
        self.introspection_port = self._introspection_server.server_address[1]
        for server in (tls, self._introspection_server):
            threading.Thread(target=server.serve_forever, daemon=True).start()
            self._servers.append(server)
        return self

    def stop(self):
        for server in self._servers:
            server.shutdown()
            server.server_close()
        self._servers = []

