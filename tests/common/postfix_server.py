"""A real submission server for tests and the demo: Postfix (Debian's package)
run from a folder of its own on 127.0.0.1 and a free port, STARTTLS with the
test certificate, AUTH only after it, and mail relayed to an aiosmtpd sink
(smtp_server.SmtpServer) whose received mails the test reads.

    server = PostfixServer(folder, certificate=certs.server, sasl=DovecotOAuth2(introspection_url))
    server.start()                 # server.port
    server.wait_for_mails(1)       # the sink's messages (smtp_server's records)
    server.stop()

The SASL side is a parameter: an object with start(folder), stop() and
main_cf() (Postfix's smtpd_sasl_* lines). DovecotOAuth2 runs Dovecot as an
authentication service only, whose passdb "oauth2" asks the test's token
endpoint about each token (introspection, RFC 7662), so a revoked or expired
token is refused; it offers XOAUTH2 and OAUTHBEARER. Postfix and Dovecot run
as root (Postfix's master and Dovecot need it), each with its own queue,
state and log under the folder. CyrusGssapi(kdc, keytab) is Cyrus SASL's
GSSAPI inside smtpd, with the smtp/localhost key of the keytab: AUTH GSSAPI
and nothing else. CyrusNtlm(users) is Cyrus SASL's NTLM inside smtpd, with
the users' passwords in a sasldb of its own: AUTH NTLM and nothing else, as an
Exchange connector that offers only Integrated Windows authentication.
"""
import os
import shutil
import socket
import subprocess
import tempfile
import time

import smtp_server
from ports import free_port

POSTFIX = "/usr/sbin/postfix"
DOVECOT = "/usr/sbin/dovecot"


def _wait_for_port(port, process_log, seconds=10):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        with socket.socket() as s:
            if s.connect_ex(("127.0.0.1", port)) == 0:
                return
        time.sleep(0.02)
    raise RuntimeError(f"nothing listens on port {port}; see {process_log}")


def _socket_folder(prefix):
    """A short folder of its own under /tmp for a server's Unix sockets, which
    the daemons' users may pass through: a socket's path has at most 107
    bytes, which a test folder deep in a checkout would pass. The caller
    removes it."""
    folder = tempfile.mkdtemp(prefix=prefix, dir="/tmp")
    os.chmod(folder, 0o755)
    return folder


class DovecotOAuth2:
    """Dovecot's auth service with the oauth2 passdb, on an inet listener."""

    def __init__(self, introspection_url, mechanisms=("xoauth2", "oauthbearer")):
        self.introspection_url = introspection_url
        self.mechanisms = mechanisms
        self.port = None
        self.config = None
        self.run_dir = None

    def start(self, folder):
        root = os.path.join(folder, "dovecot")
        shutil.rmtree(root, ignore_errors=True)
        os.makedirs(os.path.join(root, "state"))
        # The base_dir holds Dovecot's sockets; new for each start (a stale
        # one keeps Dovecot from starting).
        self.run_dir = _socket_folder("vim32-dovecot-")
        self.port = free_port()
        oauth2 = os.path.join(root, "oauth2.conf.ext")
        with open(oauth2, "w") as f:
            f.write(f"introspection_mode = post\nintrospection_url = {self.introspection_url}\n"
                    "username_attribute = username\nactive_attribute = active\nactive_value = true\n")
        self.log = os.path.join(root, "dovecot.log")
        self.config = os.path.join(root, "dovecot.conf")
        with open(self.config, "w") as f:
            f.write(f"""protocols =
listen = 127.0.0.1
base_dir = {self.run_dir}
state_dir = {root}/state
instance_name = vim32-dovecot-{self.port}
log_path = {self.log}
ssl = no
auth_mechanisms = {" ".join(self.mechanisms)}
auth_verbose = yes
passdb {{
  driver = oauth2
  mechanisms = {" ".join(self.mechanisms)}
  args = {oauth2}
}}
userdb {{
  driver = static
  args = uid=nobody gid=nogroup home=/nonexistent
}}
service auth {{
  inet_listener {{
    address = 127.0.0.1
    port = {self.port}
  }}
}}
# Without this Dovecot delays AUTH from an address that failed before (2, 4,
# 8, 15 s), and the refusal cases would slow each other down.
service anvil {{
  unix_listener anvil-auth-penalty {{
    mode = 0
  }}
}}
""")
        # Its daemons must not hold the caller's output open (CTest waits for it).
        subprocess.run([DOVECOT, "-c", self.config], check=True, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)
        _wait_for_port(self.port, self.log)

    def stop(self):
        if self.config:
            subprocess.run([DOVECOT, "-c", self.config, "stop"], stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL)
            self.config = None
        if self.run_dir:
            shutil.rmtree(self.run_dir, ignore_errors=True)
            self.run_dir = None

    def main_cf(self):
        return ("smtpd_sasl_type = dovecot\n"
                f"smtpd_sasl_path = inet:127.0.0.1:{self.port}\n")


def _cyrus_folder(folder, smtpd_conf):
    """A fresh folder for Cyrus SASL under `folder`, with the application's
    configuration that Cyrus reads (smtpd.conf)."""
    path = os.path.join(folder, "cyrus")
    shutil.rmtree(path, ignore_errors=True)
    os.makedirs(path)
    with open(os.path.join(path, "smtpd.conf"), "w") as f:
        f.write(smtpd_conf)
    return path


def _give_to_postfix(path):
    """Makes a secret file readable by smtpd (user postfix) alone."""
    import pwd
    postfix = pwd.getpwnam("postfix")
    os.chown(path, postfix.pw_uid, postfix.pw_gid)
    os.chmod(path, 0o600)


class CyrusGssapi:
    """Cyrus SASL's GSSAPI in Postfix's smtpd, for a realm of kdc_server.

    smtpd runs as user postfix: the keytab is copied into the folder, owned
    by it, and the folders above must let it pass. `senders` maps a sender
    address to the principals that may send as it (reject_sender_login_mismatch),
    so that a principal signed in is refused for an address not its own."""

    def __init__(self, kdc, keytab, senders=None):
        self.kdc = kdc
        self.keytab = keytab
        self.senders = senders or {}
        self.folder = None

    def start(self, folder):
        self.folder = _cyrus_folder(folder, "pwcheck_method: auxprop\nmech_list: gssapi\n")
        keytab = os.path.join(self.folder, "smtp.keytab")
        shutil.copyfile(self.keytab, keytab)
        _give_to_postfix(keytab)
        self.keytab_copy = keytab

    def stop(self):
        pass

    def main_cf(self):
        # The mechanism list of smtpd.conf is not honoured: the filter keeps
        # GSSAPI alone. smtpd reads its environment from import_environment.
        lines = ("smtpd_sasl_type = cyrus\n"
                 f"cyrus_sasl_config_path = {self.folder}\n"
                 "smtpd_sasl_mechanism_filter = gssapi\n"
                 "smtpd_sasl_security_options = noanonymous\n"
                 "import_environment = MAIL_CONFIG MAIL_DEBUG MAIL_LOGTAG TZ LANG "
                 f"KRB5_CONFIG={self.kdc.krb5_conf} KRB5_KTNAME=FILE:{self.keytab_copy} KRB5RCACHETYPE=none\n")
        if self.senders:
            pairs = ", ".join(f"{{ {address} = {' '.join(logins)} }}" for address, logins in self.senders.items())
            lines += (f"smtpd_sender_login_maps = inline:{{ {pairs} }}\n"
                      "smtpd_sender_restrictions = reject_sender_login_mismatch\n")
        return lines


class CyrusNtlm:
    """Cyrus SASL's NTLM in Postfix's smtpd: the NEGOTIATE, CHALLENGE and
    AUTHENTICATE exchange of AUTH NTLM, checked against the plain passwords
    that `users` ({name: password}) puts into a sasldb (readable by user
    postfix, like the keytab of CyrusGssapi)."""

    def __init__(self, users=None):
        self.users = users or {}
        self.folder = None

    def start(self, folder):
        sasldb = os.path.join(folder, "cyrus", "sasldb2")
        self.folder = _cyrus_folder(
            folder, f"pwcheck_method: auxprop\nauxprop_plugin: sasldb\nsasldb_path: {sasldb}\nmech_list: ntlm\n")
        for user, password in self.users.items():
            subprocess.run(["saslpasswd2", "-f", sasldb, "-p", "-c", "-u", "localhost", user],
                           input=password.encode(), check=True)
        if os.path.exists(sasldb):
            _give_to_postfix(sasldb)

    def stop(self):
        pass

    def main_cf(self):
        return ("smtpd_sasl_type = cyrus\n"
                f"cyrus_sasl_config_path = {self.folder}\n"
                "smtpd_sasl_mechanism_filter = ntlm\n"
                "smtpd_sasl_security_options = noanonymous\n")


class PostfixServer:
    def __init__(self, folder, certificate, sasl):
        self.folder = folder
        self.certificate = certificate
        self.sasl = sasl
        self.port = None
        self.sink = None
        self.directory = None
        self.queue = None

    @property
    def messages(self):
        return self.sink.messages

    def wait_for_mails(self, count, seconds=20):
        """The sink's mails once it holds `count` of them (or after `seconds`)."""
        end = time.monotonic() + seconds
        while len(self.sink.messages) < count and time.monotonic() < end:
            time.sleep(0.05)
        return self.sink.messages

    def start(self):
        try:
            return self._start()
        except BaseException:
            self.stop()
            raise

    def _start(self):
        # Postfix's daemons run as postfix and must reach their folders.
        os.makedirs(self.folder, exist_ok=True)
        os.chmod(self.folder, 0o755)
        self.sink = smtp_server.SmtpServer(security="none").start()
        self.sasl.start(self.folder)
        self.directory = os.path.join(self.folder, "postfix")
        shutil.rmtree(self.directory, ignore_errors=True)
        os.makedirs(self.directory)
        self.port = free_port()
        d = self.directory
        # The queue holds Postfix's sockets; the log's (public/postlog) is
        # reached by its whole path.
        self.queue = _socket_folder("vim32-postfix-")
        self.log = os.path.join(d, "postfix.log")
        with open(os.path.join(d, "main.cf"), "w") as f:
            f.write(f"""compatibility_level = 3.6
queue_directory = {self.queue}/queue
data_directory = {self.queue}/data
mail_owner = postfix
myhostname = localhost
mydomain = localdomain
mydestination =
alias_maps =
alias_database =
local_recipient_maps =
inet_interfaces = 127.0.0.1
inet_protocols = ipv4
relayhost = [127.0.0.1]:{self.sink.port}
smtp_tls_security_level = none
smtpd_tls_security_level = may
smtpd_tls_cert_file = {self.certificate[0]}
smtpd_tls_key_file = {self.certificate[1]}
smtpd_tls_auth_only = yes
smtpd_sasl_auth_enable = yes
{self.sasl.main_cf()}smtpd_relay_restrictions = permit_sasl_authenticated, reject
smtpd_recipient_restrictions = permit_sasl_authenticated, reject
# An AUTH line carrying a JWT of 1.4 kB or more is cut at the default 2048.
line_length_limit = 32768
maillog_file = {self.log}
maillog_file_prefixes = {d}
biff = no
""")
        # Every service outside a chroot: the folder is not laid out as one.
        services = ["pickup unix n - n 60 1 pickup", "cleanup unix n - n - 0 cleanup",
                    "qmgr unix n - n 300 1 qmgr", "tlsmgr unix - - n 1000? 1 tlsmgr",
                    "rewrite unix - - n - - trivial-rewrite", "bounce unix - - n - 0 bounce",
                    "defer unix - - n - 0 bounce", "trace unix - - n - 0 bounce", "verify unix - - n - 1 verify",
                    "flush unix n - n 1000? 0 flush", "proxymap unix - - n - - proxymap",
                    "smtp unix - - n - - smtp", "relay unix - - n - - smtp", "showq unix n - n - - showq",
                    "error unix - - n - - error", "retry unix - - n - - error", "discard unix - - n - - discard",
                    "anvil unix - - n - 1 anvil", "scache unix - - n - 1 scache",
                    "postlog unix-dgram n - n - 1 postlogd"]
        with open(os.path.join(d, "master.cf"), "w") as f:
            f.write(f"127.0.0.1:{self.port} inet n - n - - smtpd\n" + "\n".join(services) + "\n")
        os.makedirs(os.path.join(self.queue, "queue"))
        # "check" makes the queue's folders with their owners, then "start".
        for command in ("check", "start"):
            with open(os.path.join(d, command + ".out"), "w+") as out:
                done = subprocess.run([POSTFIX, "-c", d, command], stdin=subprocess.DEVNULL, stdout=out,
                                      stderr=subprocess.STDOUT)
                if done.returncode != 0:
                    out.seek(0)
                    raise RuntimeError(f"postfix -c {d} {command}: {out.read()} (see {self.log})")
        _wait_for_port(self.port, self.log)
        return self

    def stop(self):
        """Stops what was started; also after a start that failed half-way."""
        if self.directory:
            subprocess.run([POSTFIX, "-c", self.directory, "stop"], stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL)
            self.directory = None
        if self.queue:
            shutil.rmtree(self.queue, ignore_errors=True)
            self.queue = None
        self.sasl.stop()
        if self.sink:
            self.sink.stop()
            self.sink = None


def main():
    import argparse
    import sys
    from token_endpoint import TokenEndpoint
    parser = argparse.ArgumentParser()
    parser.add_argument("folder")
    parser.add_argument("--certificates", required=True, help="make test certificates here (ca.pem is the CA)")
    parser.add_argument("--mailbox", required=True)
    parser.add_argument("--client", required=True)
    parser.add_argument("--secret-file", required=True)
    args = parser.parse_args()
    certs = smtp_server.make_certificates(args.certificates)
    endpoint = TokenEndpoint(certs.server, args.mailbox)
    with open(args.secret_file, encoding="utf-8") as f:
        endpoint.add_secret_client(args.client, f.readline().rstrip("\r\n"))
    endpoint.start()
    server = PostfixServer(args.folder, certs.server, DovecotOAuth2(endpoint.introspection_url)).start()
    try:
        server.sink.on_message = smtp_server.keeper(server.sink, os.path.join(args.folder, "received"))
        print("port", server.port)
        print("token-endpoint", endpoint.url, flush=True)
        sys.stdin.read()
    finally:
        server.stop()
        endpoint.stop()


if __name__ == "__main__":
    main()
