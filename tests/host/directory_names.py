#!/usr/bin/python3
"""exporthost checks the names it is given against a real directory (slapd
with its sssvlv overlay) as the company's VIM_PUBLIC book, beside a listed
VIM_PRIVATE one, and mails the report to the entries found.

    directory_names.py --host EXPORTHOST --report FILE [--emulator WINE]"""
import json
import os
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
import host_script  # noqa: E402
import outbox  # noqa: E402
import slapd_server  # noqa: E402
import smtp_server  # noqa: E402

PEOPLE = [{"cn": "Mary Ann Smith", "sn": "Smith", "givenName": "Mary", "mail": "mary.smith@example.com"},
          {"cn": "John Smith", "sn": "Smith", "givenName": "John", "mail": "john.smith@example.com"},
          {"cn": "Jürgen Müller", "sn": "Müller", "givenName": "Jürgen", "mail": "juergen@example.com"},
          {"cn": "Sales Team", "group": True, "mail": "sales@example.com"}]


def main():
    args = host_script.arguments()
    windows = bool(args.emulator)
    path = host_script.path_for(windows)
    root = tempfile.mkdtemp(prefix="exporthost-directory-")
    certs = smtp_server.make_certificates(os.path.join(root, "certs"))
    server = slapd_server.SlapdServer(os.path.join(root, "slapd"), PEOPLE, certificate=certs.server).start()
    failures = []
    try:
        with open(os.path.join(root, "password.txt"), "w") as f:
            f.write(slapd_server.ADMIN_PASSWORD + "\n")
        # Natively StartTLS with the test CA; under Wine plain text to the
        # loopback address, since vim32 refuses TLS that wldap32 lets it not check.
        ldap = {"host": "127.0.0.1", "port": server.port, "security": "none" if windows else "starttls",
                "caFile": path(certs.ca), "bind": "simple", "bindName": slapd_server.ADMIN,
                "passwordFile": path(os.path.join(root, "password.txt")), "base": slapd_server.PEOPLE}
        config = {"outbox": path(os.path.join(root, "outbox")),
                  "addressBooks": {"VIM_PUBLIC": {"ldap": ldap},
                                   "VIM_PRIVATE": [{"name": "Pat Private", "address": "pat@example.com"}]}}
        with open(os.path.join(root, "vim32.json"), "w", encoding="utf-8") as f:
            json.dump(config, f, ensure_ascii=False)
        env = dict(os.environ, VIM32_CONFIG=path(os.path.join(root, "vim32.json")))

        def send(to, cc=None):
            command = ([args.emulator] if args.emulator else []) + [
                args.host, "send", "--to", to, "--subject", "Q3", "--no-dialogs"]
            if cc:
                command += ["--cc", cc]
            done = subprocess.run(command + [path(args.report)], env=env, stdout=subprocess.PIPE,
                                  stderr=subprocess.STDOUT, timeout=120)
            return done.returncode, done.stdout.decode("utf-8", "replace").replace("\r\n", "\n")

        code, out = send("mary ann smith; Pat Private", cc="Jürgen Müller; sales@example.com")
        mails = outbox.read_outbox(os.path.join(root, "outbox")) if code == 0 else []
        if code != 0 or len(mails) != 1:
            failures.append(f"the send to directory names: exit {code}, {len(mails)} mails:\n{out}")
        else:
            envelope = mails[0]["envelope"]
            to = [r["address"] for r in envelope["to"]]
            cc = [(r["name"], r["address"]) for r in envelope["cc"]]
            if to != ["mary.smith@example.com", "pat@example.com"]:
                failures.append(f"To: {to}")
            if cc != [("Jürgen Müller", "juergen@example.com"), ("Sales Team", "sales@example.com")]:
                failures.append(f"Cc: {cc}")
        for to, want_code, want_text in (("Smith", 6, ""), ("Nobody Known", 255, "No match could be found for <Nobody Known>.")):
            code, out = send(to)
            if code != want_code or want_text not in out:
                failures.append(f"{to!r}: exit {code} (want {want_code}), {want_text!r} in:\n{out}")
    finally:
        server.stop()
        shutil.rmtree(root, ignore_errors=True)
    for f in failures:
        print("FAIL", f)
    if not failures:
        print("passed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
