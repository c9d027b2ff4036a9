"""A real directory for tests, benchmarks and the demo: OpenLDAP's slapd
(Debian's package) from a configuration in a temporary folder, on 127.0.0.1
and a free port, with the sssvlv overlay (server-side sorting and Virtual List
View) and its entries loaded with slapadd.

    server = SlapdServer(folder, people, certificate=certs.server)  # certs: smtp_server.make_certificates
    server.start()       # server.port: ldap:// (StartTLS offered when a certificate is given,
                         also on 127.0.0.2, a name the certificate does not carry)
                         # server.ldaps_port: ldaps://, when a certificate is given
    server.stop()        # or server.kill(): gone at once, mid-request

people: a list of {"cn", "sn", "givenName" (optional), "mail" (optional), "group": bool}
under ou=people,dc=example,dc=com. The manager's bind is
cn=admin,dc=example,dc=com with ADMIN_PASSWORD; `vlv=False` leaves the overlay
out (a server without the controls); `size_limit` sets the server's own limit;
`most_sorts` how many sorted lists the server holds at a time, and
`most_sorts_per_connection` how many on one connection.
`kerberos=(kdc, keytab)` (kdc: a kdc_server.KdcServer) offers SASL GSSAPI with
the keytab's ldap/localhost key; a principal user@REALM is then the entry
uid=user,ou=people,dc=example,dc=com, and only a bound identity reads entries.

As a program:  slapd_server.py FOLDER (--generate N | --people FILE) [--certificates DIR]
runs a server of N generated people (or of the JSON list of people in FILE),
prints "port N", "ldaps N" and serves until stdin closes.
"""
import os
import shutil
import signal
import socket
import subprocess
import sys
import time
from ports import free_port

BASE = "dc=example,dc=com"
PEOPLE = "ou=people," + BASE
ADMIN = "cn=admin," + BASE
ADMIN_PASSWORD = "adm1n-Secret"
SLAPD = "/usr/sbin/slapd"
SLAPADD = "/usr/sbin/slapadd"
MODULES = "/usr/lib/ldap"
SCHEMA = "/etc/ldap/schema"


def _ldif_value(attribute, value):
    text = str(value)
    safe = text.isascii() and text == text.strip() and not text.startswith((":", "<")) and "\n" not in text
    if safe:
        return f"{attribute}: {text}\n"
    import base64
    return f"{attribute}:: {base64.b64encode(text.encode('utf-8')).decode()}\n"


def people_ldif(people):
    """The LDIF of the base, the people's folder and each person or group."""
    out = [f"dn: {BASE}\nobjectClass: dcObject\nobjectClass: organization\ndc: example\no: Example\n\n",
           f"dn: {PEOPLE}\nobjectClass: organizationalUnit\nou: people\n\n"]
    for i, p in enumerate(people):
        dn = f"uid=u{i},{PEOPLE}"
        if p.get("group"):
            entry = [f"dn: {dn}\n", "objectClass: groupOfNames\nobjectClass: extensibleObject\n",
                     f"uid: u{i}\n", f"member: {ADMIN}\n"]
        else:
            entry = [f"dn: {dn}\n", "objectClass: inetOrgPerson\n", f"uid: u{i}\n",
                     _ldif_value("sn", p.get("sn", p["cn"]))]
            if p.get("givenName"):
                entry.append(_ldif_value("givenName", p["givenName"]))
        entry.append(_ldif_value("cn", p["cn"]))
        if p.get("displayName"):
            entry.append(_ldif_value("displayName", p["displayName"]))
        if p.get("mail"):
            entry.append(_ldif_value("mail", p["mail"]))
        if p.get("userPassword"):  # an account that binds (a reader), not listed without a mail
            entry.append(_ldif_value("userPassword", p["userPassword"]))
        out.append("".join(entry) + "\n")
    return "".join(out)


def generated_people(n):
    """n people "Person 0000001" ... with their addresses, for benchmarks."""
    for i in range(1, n + 1):
        yield {"cn": f"Person {i:07d}", "sn": f"{i:07d}", "givenName": "Person",
               "mail": f"person.{i:07d}@example.com"}


class SlapdServer:
    def __init__(self, folder, people, certificate=None, vlv=True, size_limit=None, most_sorts=256,
                 most_sorts_per_connection=64, anonymous=True, kerberos=None):
        self.folder = folder
        self.people = people
        self.certificate = certificate
        self.vlv = vlv
        self.size_limit = size_limit
        self.most_sorts = most_sorts
        self.most_sorts_per_connection = most_sorts_per_connection
        self.anonymous = anonymous  # False: every operation needs a bind first ("require authc")
        self.kerberos = kerberos
        self.process = None
        self.port = None
        self.ldaps_port = None

    def _config(self):
        lines = [f"include {SCHEMA}/{s}.schema" for s in ("core", "cosine", "inetorgperson")]
        lines += [f"modulepath {MODULES}", "moduleload back_mdb"]
        if self.vlv:
            lines.append("moduleload sssvlv")
        lines += [f"pidfile {self.folder}/slapd.pid", f"argsfile {self.folder}/slapd.args",
                  f"sizelimit {self.size_limit or 'unlimited'}"]
        if self.certificate:
            lines += [f"TLSCertificateFile {self.certificate[0]}", f"TLSCertificateKeyFile {self.certificate[1]}"]
        if self.kerberos:
            kdc = self.kerberos[0]
            # The client names the host "localhost", as its principal does;
            # both forms of a GSSAPI identity (with the realm and without) map
            # to the person's entry.
            lines += ["sasl-host localhost", f"sasl-realm {kdc.realm}",
                      'authz-regexp "^uid=([^,]+)(,cn=[^,]+)?,cn=(gssapi|gss-spnego),cn=auth$" '
                      f'"uid=$1,{PEOPLE}"']
        lines += ["database mdb", f"suffix {BASE}", f"rootdn {ADMIN}", f"rootpw {ADMIN_PASSWORD}",
                  f"directory {self.folder}/db", "maxsize 4294967296",
                  "index objectClass eq", "index cn,sn,givenName,mail eq,sub",
                  "access to attrs=userPassword by self write by anonymous auth by * none",
                  "access to * by users read by * none" if self.kerberos else "access to * by * read",
                  "" if self.anonymous else "require authc"]
        if self.vlv:
            # The defaults allow few sorts at a time: every open book holds one.
            lines += ["overlay sssvlv", f"sssvlv-max {self.most_sorts}",
                      f"sssvlv-maxperconn {self.most_sorts_per_connection}", "sssvlv-maxkeys 4"]
        return "\n".join(line for line in lines if line) + "\n"

    def start(self):
        os.makedirs(os.path.join(self.folder, "db"), exist_ok=True)
        conf = os.path.join(self.folder, "slapd.conf")
        with open(conf, "w") as f:
            f.write(self._config())
        ldif = os.path.join(self.folder, "people.ldif")
        with open(ldif, "w", encoding="utf-8") as f:
            f.write(people_ldif(self.people))
        subprocess.run([SLAPADD, "-q", "-f", conf, "-l", ldif], check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        for _ in range(5):  # a port taken between choosing and binding: choose again
            self.port = free_port()
            urls = [f"ldap://127.0.0.1:{self.port}/"]
            if self.certificate:
                # 127.0.0.2 is not in the certificate: a client that checks names refuses it.
                urls.append(f"ldap://127.0.0.2:{self.port}/")
                self.ldaps_port = free_port()
                urls.append(f"ldaps://127.0.0.1:{self.ldaps_port}/")
            env = None
            if self.kerberos:
                env = self.kerberos[0].environment(KRB5_KTNAME="FILE:" + self.kerberos[1])
            self.process = subprocess.Popen([SLAPD, "-f", conf, "-h", " ".join(urls), "-d", "0"],
                                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                            start_new_session=True, env=env)
            if self._wait_listening():
                return self
            self.kill()
        raise RuntimeError("slapd did not start")

    def _wait_listening(self):
        deadline = time.time() + 20
        while time.time() < deadline:
            if self.process.poll() is not None:
                return False
            try:
                socket.create_connection(("127.0.0.1", self.port), timeout=1).close()
                return True
            except OSError:
                time.sleep(0.05)
        return False

    def kill(self):
        """Ends the server at once (SIGKILL): connections are dropped mid-request."""
        if self.process and self.process.poll() is None:
            os.killpg(self.process.pid, signal.SIGKILL)
            self.process.wait()

    def stop(self):
        if self.process and self.process.poll() is None:
            os.killpg(self.process.pid, signal.SIGTERM)
            try:
                self.process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.kill()

    def remove(self):
        self.stop()
        shutil.rmtree(self.folder, ignore_errors=True)


def main():
    import argparse
    parser = argparse.ArgumentParser()
    parser.add_argument("folder")
    parser.add_argument("--generate", type=int, default=1000)
    parser.add_argument("--people")
    parser.add_argument("--certificates")
    args = parser.parse_args()
    certificate = None
    if args.certificates:
        import smtp_server
        certificate = smtp_server.make_certificates(args.certificates).server
    if args.people:
        import json
        with open(args.people, encoding="utf-8") as f:
            people = json.load(f)
    else:
        people = list(generated_people(args.generate))
    server = SlapdServer(args.folder, people, certificate=certificate).start()
    print("port", server.port, flush=True)
    if server.ldaps_port:
        print("ldaps", server.ldaps_port, flush=True)
    try:
        sys.stdin.read()
    finally:
        server.stop()


if __name__ == "__main__":
    main()
