#!/usr/bin/python3
"""vim32check, the administrator's check, natively or under Wine, against a
real SMTP server (aiosmtpd with STARTTLS and AUTH), a real directory (slapd)
and vim32's listed books: every step holds on a good configuration (and no
mail is sent), then each fault in turn fails its own step, in words that name
the setting to change, with exit status 1.

    check_test.py --check BIN [--emulator WINE]"""
import json
import os
import re
import shutil
import socket
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "common"))
import host_script  # noqa: E402
import slapd_server  # noqa: E402
import smtp_server  # noqa: E402

PASSWORD, MAILBOX_PASSWORD = "s3cr3t-Pa55", "mailbox-7"
BOOKS = {"VIM_PUBLIC": {"generate": 3}, "VIM_PRIVATE": [{"name": "Ann Lee", "address": "ann@example.com"}]}
PEOPLE = [{"cn": f"Person {i}", "sn": str(i), "mail": f"person.{i}@example.com"} for i in range(1, 6)]
LISTED_OK = r'directory +ok: book "VIM_PUBLIC": 3 entries$'


def closed_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def main():
    args = host_script.arguments("--check", report=False)
    path = host_script.path_for(bool(args.emulator))
    root = tempfile.mkdtemp(prefix="vim32check-")
    certs = smtp_server.make_certificates(os.path.join(root, "certs"))
    server = smtp_server.SmtpServer(security="starttls", certificate=certs.server, users={"ann": PASSWORD}).start()
    wrong_name = smtp_server.SmtpServer(security="starttls", certificate=certs.wrong_name,
                                        users={"ann": PASSWORD}).start()
    plain = smtp_server.SmtpServer(security="none", users={"ann": PASSWORD}).start()
    directory = slapd_server.SlapdServer(os.path.join(root, "slapd"), PEOPLE).start()
    failures = []

    def write(name, text):
        with open(os.path.join(root, name), "w") as f:
            f.write(text)
        return path(os.path.join(root, name))

    password_file = write("smtp-password.txt", PASSWORD + "\n")
    wrong_file = write("wrong.txt", "guess\n")
    mailbox_file = write("mailbox.txt", MAILBOX_PASSWORD + "\n")
    write("a-file", "not a folder")

    def smtp(**changes):
        settings = {"host": "localhost", "port": server.port, "security": "starttls", "caFile": path(certs.ca),
                    "user": "ann", "passwordFile": password_file, "timeouts": {"connect": 5, "command": 10}}
        settings.update(changes)
        return {"transport": "smtp", "smtp": settings, "addressBooks": BOOKS}

    good_outbox = {"outbox": path(os.path.join(root, "outbox")), "addressBooks": BOOKS}
    ldap_password = write("ldap-password.txt", slapd_server.ADMIN_PASSWORD + "\n")

    def with_directory(**changes):
        ldap = {"host": "127.0.0.1", "port": directory.port, "security": "none", "bind": "simple",
                "bindName": slapd_server.ADMIN, "passwordFile": ldap_password, "base": slapd_server.PEOPLE,
                "timeouts": {"connect": 5, "search": 10}}
        ldap.update(changes)
        return dict(good_outbox, addressBooks={"VIM_PUBLIC": {"ldap": ldap}, "VIM_PRIVATE": BOOKS["VIM_PRIVATE"]})

    logon = {"logon": {"require": "password", "password": MAILBOX_PASSWORD}}
    # (case, configuration, arguments, exit status, the failed step or None, what its line must say;
    # for a case that holds, a line it must have)
    rows = [
        ("all holds over SMTP", smtp(), [], 0, None, LISTED_OK),
        ("all holds on the outbox", dict(good_outbox, **logon), ["--password-file", mailbox_file], 0, None, LISTED_OK),
        ("all holds with a directory", with_directory(), [], 0, None,
         rf'directory +ok: book "VIM_PUBLIC": {len(PEOPLE)} entries$'),
        ("directory refuses the bind", with_directory(passwordFile=wrong_file), [], 1, "directory",
         r'book "VIM_PUBLIC": .+; to change: check the book "addressBooks.VIM_PUBLIC"'),
        ("directory unreachable", with_directory(port=closed_port()), [], 1, "directory",
         r'book "VIM_PUBLIC": .+; to change: check the book "addressBooks.VIM_PUBLIC"'),
        ("configuration refused", dict(good_outbox, colour="blue"), [], 1, "configuration",
         r"colour.*to change: .*VIM32_CONFIG"),
        ("outbox not writable", {"outbox": path(os.path.join(root, "a-file")), "addressBooks": BOOKS}, [], 1,
         "delivery", r"cannot make the outbox folder.*to change: .*\"outbox\""),
        ("no connection", smtp(port=closed_port()), [], 1, "delivery", r"to change: check \"smtp.host\" and \"smtp.port\""),
        ("certificate not trusted", smtp(caFile=path(certs.other_ca)), [], 1, "delivery",
         r"TLS with localhost failed.*to change: .*\"smtp.caFile\""),
        ("certificate for another name", smtp(port=wrong_name.port), [], 1, "delivery",
         r"TLS with localhost failed.*to change: the server's certificate must be made out to \"smtp.host\""),
        ("no STARTTLS offered", smtp(port=plain.port), [], 1, "delivery",
         r"does not offer STARTTLS.*to change: .*\"starttls\""),
        ("login refused", smtp(passwordFile=wrong_file), [], 1, "delivery",
         r"refuses the login of ann.*to change: check \"smtp.user\""),
        ("logon without its password", dict(good_outbox, **logon), [], 1, "logon", r"to change: .*--password-file"),
        ("wrong logon password", dict(good_outbox, **logon), ["--password-file", wrong_file], 1, "logon",
         r"does not open.*to change: .*\"logon.password\""),
        ("no book the plug-in uses", dict(good_outbox, addressBooks={"Sales": {"generate": 2}}), [], 1, "directory",
         r"no address book that the plug-in looks names up in; to change: .*\"VIM_PUBLIC\""),
    ]
    try:
        for case, config, extra, status, failed_step, words in rows:
            with open(os.path.join(root, "vim32.json"), "w") as f:
                json.dump(config, f)
            command = ([args.emulator] if args.emulator else []) + [args.check] + extra
            done = subprocess.run(command, env=dict(os.environ, VIM32_CONFIG=path(os.path.join(root, "vim32.json"))),
                                  stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=120)
            out = done.stdout.decode("utf-8", "replace").replace("\r\n", "\n")
            lines = [l for l in out.split("\n") if l]
            failed = [l for l in lines if " FAILED: " in l]
            problems = []
            if done.returncode != status:
                problems.append(f"exit {done.returncode}, not {status}")
            if failed_step is None:
                if failed or not any(re.match(words, l) for l in lines):
                    problems.append(f"not every step holds, or no line matches {words!r}")
            elif not (failed and failed[0].startswith(failed_step + " ") and re.search(words, failed[0])):
                problems.append(f"the first failed step is not {failed_step} saying {words!r}")
            if any(secret in out for secret in (PASSWORD, MAILBOX_PASSWORD)):
                problems.append("a password shows")
            if problems:
                failures.append(f"{case}: {'; '.join(problems)}:\n{out}")
        if server.messages or wrong_name.messages or plain.messages:
            failures.append("the check sent a mail")
    finally:
        server.stop()
        wrong_name.stop()
        plain.stop()
        directory.stop()
        shutil.rmtree(root, ignore_errors=True)
    for f in failures:
        print("FAIL", f)
    print("all cases passed" if not failures else f"{len(failures)} case(s) failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
