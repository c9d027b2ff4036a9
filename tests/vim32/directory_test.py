#!/usr/bin/python3
"""Runs vim32_directory_test (natively, or under Wine through the emulator)
against real directories: slapd with the sssvlv overlay and TLS, the same
people on a slapd without it, 1100 members on two slapds that send 500
entries at most (one with the overlay, one without), a listener that never answers and a port where
nothing listens; ends one server while a test browses it, and adds an entry
to another while a test holds a position in it.

    directory_test.py --program BIN [--emulator WINE] [--only FILTER]

--only runs the program's tests of FILTER once (another program's, the
Address Book dialog's) instead of the phases of vim32_directory_test."""
import argparse
import os
import shutil
import socket
import subprocess
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
import ports  # noqa: E402
import slapd_server  # noqa: E402
import smtp_server  # noqa: E402
from slapd_server import SlapdServer  # noqa: E402

# Sorted by cn: the generated people fill several windows of 81; the others
# are the cases of the tests (a surname that two share, a given name, a name
# outside ASCII, names made of filter characters, a group).
PEOPLE = [{"cn": f"Person {i:04d}", "sn": f"{i:04d}", "givenName": "Person", "mail": f"person.{i:04d}@example.com"}
          for i in range(1, 241)]
PEOPLE += [
    {"cn": "Mary Ann Smith", "sn": "Smith", "givenName": "Mary", "mail": "mary.smith@example.com"},
    {"cn": "John Smith", "sn": "Smith", "givenName": "John", "mail": "john.smith@example.com"},
    {"cn": "Anna Baker", "sn": "Baker", "givenName": "Anna", "mail": "anna.baker@example.com"},
    {"cn": "Jürgen Müller", "sn": "Müller", "givenName": "Jürgen", "mail": "juergen@example.com"},
    {"cn": "山田 太郎", "sn": "山田", "givenName": "太郎", "mail": "taro.yamada@example.com"},
    {"cn": "*)(|(cn=*", "sn": "*)(|(cn=*", "mail": "star@example.com"},
    {"cn": "a\\2a(b)", "sn": "a\\2a(b)", "mail": "backslash@example.com"},
    {"cn": "Sales Team", "group": True, "mail": "sales@example.com"},
    {"cn": "No Address", "sn": "Address"},  # not in the book: the default filter wants mail
]
IN_BOOK = sum(1 for p in PEOPLE if p.get("mail"))
# More members than the size limit of the crowded servers (500, slapd's
# default) and than interactive resolution offers (1000).
CROWD = [{"cn": f"Member {i:04d}", "sn": f"M{i:04d}", "givenName": "Member", "mail": f"member.{i:04d}@example.com"}
         for i in range(1, 1101)]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--emulator")
    parser.add_argument("--only")
    args = parser.parse_args()
    windows = bool(args.emulator)

    def path(p):
        return "Z:" + p.replace("/", "\\") if windows else p

    root = tempfile.mkdtemp(prefix="vim32-directory-")
    servers = []
    silent = socket.socket()
    try:
        certs = smtp_server.make_certificates(os.path.join(root, "certs"))
        main_server = SlapdServer(os.path.join(root, "main"), PEOPLE, certificate=certs.server).start()
        novlv = SlapdServer(os.path.join(root, "novlv"), PEOPLE, vlv=False).start()
        doomed = SlapdServer(os.path.join(root, "doomed"), PEOPLE, certificate=certs.server).start()
        busy = SlapdServer(os.path.join(root, "busy"), PEOPLE, most_sorts=1).start()
        crowd = SlapdServer(os.path.join(root, "crowd"), CROWD, size_limit=500, most_sorts_per_connection=2).start()
        crowd_novlv = SlapdServer(os.path.join(root, "crowd-novlv"), CROWD, vlv=False, size_limit=500).start()
        servers += [main_server, novlv, doomed, busy, crowd, crowd_novlv]
        silent.bind(("127.0.0.1", 0))
        silent.listen(8)  # connections are taken by the kernel and never answered
        passwords = {}
        for name, text in (("right", slapd_server.ADMIN_PASSWORD), ("wrong", "not-the-password")):
            passwords[name] = os.path.join(root, name + ".txt")
            with open(passwords[name], "w") as f:
                f.write(text + "\n")
        signals = os.path.join(root, "signals")
        os.makedirs(signals)
        env = dict(os.environ,
                   VIM32_LDAP_PORT=str(main_server.port), VIM32_LDAPS_PORT=str(main_server.ldaps_port),
                   VIM32_LDAP_NOVLV_PORT=str(novlv.port), VIM32_LDAP_BUSY_PORT=str(busy.port),
                   VIM32_LDAP_CROWD_PORT=str(crowd.port), VIM32_LDAP_CROWD_NOVLV_PORT=str(crowd_novlv.port),
                   VIM32_LDAP_SILENT_PORT=str(silent.getsockname()[1]),
                   VIM32_LDAP_CLOSED_PORT=str(ports.free_port()),
                   VIM32_LDAP_CA=path(certs.ca), VIM32_LDAP_OTHER_CA=path(certs.other_ca),
                   VIM32_LDAP_PASSWORD_FILE=path(passwords["right"]),
                   VIM32_LDAP_WRONG_PASSWORD_FILE=path(passwords["wrong"]),
                   VIM32_LDAP_PEOPLE=str(IN_BOOK), VIM32_LDAP_SECURITY="none" if windows else "starttls", VIM32_LDAP_DOOMED_PORT=str(doomed.port),
                   VIM32_LDAP_SIGNALS=path(signals))
        command = ([args.emulator] if args.emulator else []) + [args.program]

        def run(test_filter, locale=None):
            variables = dict(env)
            if locale:
                variables["LC_ALL"] = locale
            print("==", test_filter, locale or "", flush=True)
            return subprocess.run(command + ["--gtest_filter=" + test_filter], env=variables, timeout=600).returncode

        def answer_signals():
            # "browsing": the doomed server ends; "change": an entry that sorts
            # first joins the busy server's directory.
            pending = {"browsing", "change"}
            for _ in range(600):
                for name in sorted(pending):
                    if not os.path.exists(os.path.join(signals, name)):
                        continue
                    pending.discard(name)
                    if name == "browsing":
                        doomed.kill()
                        open(os.path.join(signals, "gone"), "w").close()
                    else:
                        ldif = (f"dn: uid=first,{slapd_server.PEOPLE}\nobjectClass: inetOrgPerson\nuid: first\n"
                                "cn: !First Person\nsn: First\nmail: first@example.com\n")
                        subprocess.run(["ldapadd", "-x", "-H", f"ldap://127.0.0.1:{busy.port}", "-D",
                                        slapd_server.ADMIN, "-w", slapd_server.ADMIN_PASSWORD],
                                       input=ldif.encode(), check=True, stdout=subprocess.DEVNULL, timeout=30)
                        open(os.path.join(signals, "changed"), "w").close()
                if not pending:
                    return
                time.sleep(0.1)

        if args.only:
            return 1 if run(args.only, "en_US.UTF-8" if windows else None) else 0
        failed = 0
        # Under Wine the code page is the locale's, fixed at the start of the process.
        apart = "*ServerGoneMidBrowse*:*DirectoryChanged*"  # the tests that the driver answers
        failed |= run(f"-{apart}:*cp932*" if windows else f"-{apart}", "en_US.UTF-8" if windows else None)
        if windows:
            failed |= run("*cp932*", "ja_JP.UTF-8")
        answering = threading.Thread(target=answer_signals)
        answering.start()
        failed |= run(apart, "en_US.UTF-8" if windows else None)
        answering.join()
        return 1 if failed else 0
    finally:
        silent.close()
        for s in servers:
            s.stop()
        shutil.rmtree(root, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
