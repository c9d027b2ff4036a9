#!/usr/bin/python3
"""vim32check, the administrator's check, natively or under Wine, against a
real SMTP server (aiosmtpd with STARTTLS and AUTH), a real directory (slapd)
and vim32's listed books: every step holds on a good configuration (and no
mail is sent, the envelope tried being reset), then each fault in turn fails
its own step, in words that name the setting to change, with exit status 1;
--send-test sends one mail and names its queue id or its outbox file; the
command line's own words (--help, an unknown option).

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


def send_test_faults(run, server, smtp, good_outbox, outbox, emulated):
    """--send-test: one mail to the address, its queue id (or outbox file) printed."""
    faults = []
    code, out, err = run(smtp(), ["--send-test", "bob@example.com"])
    sent = server.messages[-1] if server.messages else None
    if code != 0 or not sent or sent["rcpt_tos"] != ["bob@example.com"] or \
            not re.search(rf"^test mail +ok: localhost:{server.port}: took the mail to bob@example.com: 250 .*"
                          rf"queued as {sent['queue_id']}$", out, re.M):
        faults.append(f"--send-test over SMTP: exit {code}, mail {sent and sent['rcpt_tos']}:\n{out}{err}")
    # TLS 1.3 where the system's TLS has it: OpenSSL natively, Schannel through SCH_CREDENTIALS
    # on Windows; Wine 8's Schannel offers 1.2 at most.
    if server.tls_versions[-1:] != ["TLSv1.3"] and not (emulated and server.tls_versions[-1:] == ["TLSv1.2"]):
        faults.append(f"--send-test's STARTTLS negotiated {server.tls_versions[-1:]}, not TLSv1.3")
    code, out, err = run(good_outbox, ["--send-test", "bob@example.com"])
    shown = re.search(r'^test mail +ok: the mail to bob@example.com is "(.+)"$', out, re.M)
    mails = os.listdir(os.path.join(outbox, "new"))
    if code != 0 or not shown or len(mails) != 1 or not shown.group(1).replace("\\", "/").endswith("new/" + mails[0]):
        faults.append(f"--send-test on the outbox: exit {code}, mails {mails}:\n{out}{err}")
    code, out, err = run(smtp(), ["--send-test", "not an address"])
    if code != 1 or not re.search(r'^test mail +FAILED: "not an address" is not a mail address; to change', out, re.M):
        faults.append(f"--send-test with no address: exit {code}:\n{out}{err}")
    return faults


def example_faults(run):
    """The example configuration, copied unchanged, passes every step (natively
    its Windows paths are relative folders beside it)."""
    with open(os.path.join(HERE, "..", "..", "package", "mail_system", "vim32.example.json"), encoding="utf-8") as f:
        example = f.read()
    code, out, err = run(example, [])
    return [] if code == 0 else [f"the example copied unchanged: exit {code}:\n{out}{err}"]


def relative_path_faults(run, root):
    """Every relative path is taken from the configuration's folder, whatever
    folder the program runs in (a service runs in System32)."""
    elsewhere = tempfile.mkdtemp(prefix="vim32check-cwd-")
    with open(os.path.join(root, "relative-mailbox.txt"), "w") as f:
        f.write(MAILBOX_PASSWORD + "\n")
    config = {"outbox": "relative-outbox", "callLog": "relative-calls.log", "log": "relative.log",
              "logon": {"require": "password", "passwordFile": "relative-mailbox.txt"}, "addressBooks": BOOKS}
    mailbox = os.path.join(root, "relative-mailbox.txt")
    code, out, err = run(config, ["--password-file", mailbox, "--send-test", "bob@example.com"], cwd=elsewhere)
    faults = []
    new = os.path.join(root, "relative-outbox", "new")
    if code != 0 or not os.path.isdir(new) or len(os.listdir(new)) != 1:
        faults.append(f"relative outbox: exit {code}, {new} holds {os.listdir(new) if os.path.isdir(new) else None}")
    for name in ("relative-calls.log", "relative.log"):
        if not os.path.isfile(os.path.join(root, name)):
            faults.append(f"relative {name} is not beside the configuration")
    # The check's own lines are marked as its, never taken for the production's.
    log = os.path.join(root, "relative.log")
    lines = open(log, encoding="utf-8").read().splitlines() if os.path.isfile(log) else []
    if not any(re.match(r'\S+ vim32check\[\d+\] user="[^"]+" delivered mail=".*relative-outbox', l) for l in lines) or \
            any(" vim32[" in l for l in lines):
        faults.append(f"the check's lines in the log are not marked as its: {lines}")
    if os.listdir(elsewhere):
        faults.append(f"files made in the current folder: {os.listdir(elsewhere)}")
    shutil.rmtree(elsewhere, ignore_errors=True)
    return [f + ":\n" + out + err for f in faults]


def protect_faults(run, root, path, smtp, emulated):
    """--protect seals a password file with DPAPI on Windows, and vim32 opens it;
    a plain one still works, and the check names it. Natively there is no DPAPI."""
    faults = []
    for option, name in (("--protect", "sealed.txt"), ("--protect-for-machine", "sealed-machine.txt")):
        with open(os.path.join(root, name), "w") as f:
            f.write(PASSWORD + "\n")
        os.chmod(os.path.join(root, name), 0o600)  # owner-only, as vim32 wants a password file
        code, out, err = run(smtp(), [option, path(os.path.join(root, name))])
        text = open(os.path.join(root, name), encoding="latin-1").read()
        mode = os.stat(os.path.join(root, name)).st_mode & 0o777
        if not emulated:
            if code != 1 or "DPAPI is Windows' own" not in out or text != PASSWORD + "\n":
                faults.append(f"{option} natively: exit {code}, file {text!r}:\n{out}{err}")
            continue
        # The sealed file took the plain one's place with its DACL: other accounts
        # read nothing. (Wine maps the DACL it read from mode 0600 back to 0750 on
        # the new file: its ACE for the account gives the file's group the same
        # bits, less write.)
        if code != 0 or not text.startswith("vim32-dpapi:") or PASSWORD in text or mode & 0o007:
            faults.append(f"{option}: exit {code}, file {text[:40]!r}, mode {mode:o}:\n{out}{err}")
            continue
        code, out, err = run(smtp(passwordFile=path(os.path.join(root, name))), [])
        if code != 0 or "not protected" in out or "login of ann accepted" not in out:
            faults.append(f"a file sealed by {option} does not open the login: exit {code}:\n{out}{err}")
    if emulated:
        faults += failed_protect_faults(run, root, path, smtp)
        code, out, err = run(smtp(), [])
        if code != 0 or not re.search(r'^configuration ok: .*the password file ".*smtp-password.txt" is not protected: '
                                      r'vim32check --protect', out, re.M):
            faults.append(f"a plain password file is not named in the configuration step:\n{out}{err}")
    else:
        with open(os.path.join(root, "sealed.txt"), "w") as f:
            f.write("vim32-dpapi:AQAAANCMnd8BFdERjHoAwE\n")
        code, out, err = run(smtp(passwordFile=path(os.path.join(root, "sealed.txt"))), [])
        if code != 1 or "smtp.passwordFile: is protected with Windows' DPAPI" not in out:
            faults.append(f"a sealed file natively: exit {code}:\n{out}{err}")
    return faults


def no_file_growth():
    """In the child: no file may grow (writes fail with EFBIG, SIGXFSZ ignored),
    as on a full disk; truncating still works."""
    import resource
    import signal
    signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
    resource.setrlimit(resource.RLIMIT_FSIZE, (0, resource.RLIM_INFINITY))


def failed_protect_faults(run, root, path, smtp):
    """A --protect whose sealed file cannot be written (the disk full) fails, and
    leaves the plain file as it was, not cut short, and no file beside it."""
    folder = tempfile.mkdtemp(prefix="vim32-protect-", dir=root)
    name = os.path.join(folder, "password.txt")
    with open(name, "w") as f:
        f.write(PASSWORD + "\n")
    code, out, err = run(smtp(), ["--protect", path(name)], preexec=no_file_growth)
    text = open(name, encoding="latin-1").read()
    left = os.listdir(folder)
    shutil.rmtree(folder, ignore_errors=True)
    if code != 1 or text != PASSWORD + "\n" or left != ["password.txt"] or \
            not re.search(r'^protect +FAILED: ".*password.txt" cannot be protected: the sealed file cannot be written '
                          r'beside it; the plain file is unchanged', out, re.M):
        return [f"--protect with the disk full: exit {code}, file {text[:40]!r}, folder {left}:\n{out}{err}"]
    return []


def event_log_faults(run, good_outbox, logon, wrong_file):
    """Under Wine, which keeps no event log but traces every ReportEvent string
    on its eventlog channel: a failure is one error event, a delivery one only
    with "eventLog": "all", and "none" reports nothing; the check's are marked."""
    traced = {"WINEDEBUG": "-all,+eventlog"}
    faults = []
    cases = [("failures", dict(good_outbox, **logon), ["--password-file", wrong_file],
              r'eventlog:ReportEventW L"vim32check: failed VIMOpenSession status=\d+ kind=\\"[^"\\]+\\" reason=', 1),
             ("all", dict(good_outbox, eventLog="all"), ["--send-test", "bob@example.com"],
              r'eventlog:ReportEventW L"vim32check: delivered mail=', 1),
             ("none", dict(good_outbox, **logon, eventLog="none"), ["--password-file", wrong_file], r"ReportEventW", 0)]
    for mode, config, extra, pattern, count in cases:
        code, out, err = run(config, extra, env=traced)
        if len(re.findall(pattern, err)) != count:
            faults.append(f'"eventLog": "{mode}": {count} event(s) matching {pattern!r} expected:\n{err[-2000:]}')
    return faults


def command_line_faults(run, config):
    """--help on stdout with every option; a wrong command line names its fault."""
    faults = []
    code, out, err = run(config, ["--help"])
    missing = [o for o in ("--library", "--password-file", "--login", "--post-office", "--send-test", "--protect",
                           "--protect-for-machine", "--help")
               if not re.search(rf"^  {o} ", out, re.M)]
    if code != 0 or err or missing:
        faults.append(f"--help: exit {code}, options not explained {missing}, stderr {err!r}")
    for extra, words in ((["--colour"], 'unknown option "--colour"'), (["--library"], "--library needs a value")):
        code, out, err = run(config, extra)
        if code != 2 or f"vim32check: {words}\n" not in err or out:
            faults.append(f"{extra}: exit {code}, stdout {out!r}, stderr {err!r}")
    return faults


def main():
    args = host_script.arguments("--check", report=False)
    path = host_script.path_for(bool(args.emulator))
    root = tempfile.mkdtemp(prefix="vim32check-")
    certs = smtp_server.make_certificates(os.path.join(root, "certs"))
    server = smtp_server.SmtpServer(security="starttls", certificate=certs.server, users={"ann": PASSWORD}).start()
    wrong_name = smtp_server.SmtpServer(security="starttls", certificate=certs.wrong_name,
                                        users={"ann": PASSWORD}).start()
    plain = smtp_server.SmtpServer(security="none", users={"ann": PASSWORD}).start()
    needs_login = smtp_server.SmtpServer(security="starttls", certificate=certs.server, users={"ann": PASSWORD},
                                         auth_required=True).start()
    old_tls = smtp_server.SmtpServer(security="starttls", certificate=certs.server, users={"ann": PASSWORD},
                                     old_tls=True).start()
    no_relay = smtp_server.SmtpServer(security="starttls", certificate=certs.server, users={"ann": PASSWORD},
                                      refuse=("vim.user@example.com",)).start()
    servers = (server, wrong_name, plain, needs_login, no_relay, old_tls)
    directory = slapd_server.SlapdServer(os.path.join(root, "slapd"), PEOPLE).start()
    login_directory = slapd_server.SlapdServer(os.path.join(root, "slapd-login"), PEOPLE, anonymous=False).start()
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
        ldap = {k: v for k, v in ldap.items() if v is not None}
        return dict(good_outbox, addressBooks={"VIM_PUBLIC": {"ldap": ldap}, "VIM_PRIVATE": BOOKS["VIM_PRIVATE"]})

    logon = {"logon": {"require": "password", "passwordFile": mailbox_file}}
    # A password file named through a symbolic link is refused (under Wine too,
    # which does not report the host's links as reparse points).
    os.symlink(os.path.join(root, "smtp-password.txt"), os.path.join(root, "linked-password.txt"))
    linked_file = path(os.path.join(root, "linked-password.txt"))
    refused_port = closed_port()
    der_ca = os.path.join(root, "ca.cer")  # what Windows' certificate export writes by default
    subprocess.run(["openssl", "x509", "-in", certs.ca, "-outform", "DER", "-out", der_ca], check=True)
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
         r'book "VIM_PUBLIC": The directory cannot be reached: .+; to change: check the book '
         r'"addressBooks.VIM_PUBLIC": its "ldap.host" and "ldap.port"'),
        ("directory without the base", with_directory(base="ou=nobody," + slapd_server.BASE), [], 1, "directory",
         rf'The base "ou=nobody,{slapd_server.BASE}" does not exist on the server: check ldap.base'),
        ("anonymous where the directory wants a login",
         with_directory(port=login_directory.port, bind=None, bindName=None, passwordFile=None), [], 1, "directory",
         r'The directory wants a login: "bind": "simple" with bindName and passwordFile: .+; to change: .*"ldap.bind"'),
        ("SMTP's password file through a symbolic link", smtp(passwordFile=linked_file), [], 1, "configuration",
         r"smtp.passwordFile: is a symbolic link"),
        ("a directory's password file through a symbolic link", with_directory(passwordFile=linked_file), [], 1,
         "configuration", r"ldap.passwordFile: is a symbolic link"),
        ("configuration refused", dict(good_outbox, colour="blue"), [], 1, "configuration",
         r"colour: is not a key of its object; to change: mend the file as the message says"),
        ("a key misspelt", dict(good_outbox, transprot="smtp"), [], 1, "configuration",
         r"transprot: is not a key of its object: did you mean transport\?; to change: mend the file"),
        ("all holds with a DER CA file", smtp(caFile=path(der_ca)), [], 0, None, LISTED_OK),
        ("outbox not writable", {"outbox": path(os.path.join(root, "a-file")), "addressBooks": BOOKS}, [], 1,
         "delivery", r"cannot make the outbox folder.*to change: .*\"outbox\""),
        ("no connection", smtp(port=refused_port), [], 1, "delivery",
         rf"connection refused: nothing listens on (127.0.0.1|\[::1\]):{refused_port} \(check smtp.host and smtp.port\); "
         r"to change: check \"smtp.host\" and \"smtp.port\""),
        ("certificate not trusted", smtp(caFile=path(certs.other_ca)), [], 1, "delivery",
         r"TLS with localhost failed.*to change: .*\"smtp.caFile\""),
        ("certificate for another name", smtp(port=wrong_name.port), [], 1, "delivery",
         r"TLS with localhost failed.*to change: the server's certificate must be made out to \"smtp.host\""),
        ("no STARTTLS offered", smtp(port=plain.port), [], 1, "delivery",
         r"does not offer STARTTLS.*to change: the server offers no STARTTLS: use its submission port"),
        ("TLS older than 1.2", smtp(port=old_tls.port), [], 1, "delivery",
         r"TLS with localhost failed: .*; to change: " + ("the server speaks only TLS older than 1.2" if args.emulator
                                                          else ".*")),
        ("login refused", smtp(passwordFile=wrong_file), [], 1, "delivery",
         r"refuses the login of ann.*to change: check \"smtp.user\""),
        ("no login where the server requires one", {**smtp(port=needs_login.port), "smtp": {
            k: v for k, v in smtp(port=needs_login.port)["smtp"].items() if k not in ("user", "passwordFile")}},
         [], 1, "delivery", r"requires a login \(530.*to change: .*give \"smtp.user\" and \"smtp.passwordFile\""),
        ("the server takes no mail to the sender", smtp(port=no_relay.port), [], 1, "delivery",
         r"refuses the recipient vim.user@example.com: 550.*to change: .*\"sender.address\""),
        ("log in a folder that cannot be made", dict(good_outbox, log=path(os.path.join(root, "a-file", "vim32.log"))),
         [], 1, "configuration", r"log: the log's folder cannot be made: \".*a-file\": .+; to change"),
        ("logon without its password", dict(good_outbox, **logon), [], 1, "logon", r"to change: .*--password-file"),
        ("wrong logon password", dict(good_outbox, **logon), ["--password-file", wrong_file], 1, "logon",
         r"does not open.*to change: .*\"logon.passwordFile\""),
        ("the outbox reads no smtp block", dict(good_outbox, smtp={"host": "bad host", "passwordFile": "missing.txt"}),
         [], 0, None, r'delivery +ok: .* takes mails \(the "smtp" block is not read: the transport is "outbox"\)$'),
        ("no book the plug-in uses", dict(good_outbox, addressBooks={"Sales": {"generate": 2}}), [], 1, "directory",
         r"book \"Sales\": the plug-in never looks names up in it; to change: name it \"VIM_PUBLIC\""),
        ("a book's name misspelt", dict(good_outbox, addressBooks=dict(BOOKS, VIM_PUBLlC={"generate": 2})), [], 1,
         "directory", r"book \"VIM_PUBLlC\": the plug-in never looks names up in it; to change: .*or remove it"),
    ]
    if args.emulator:  # a drive letter that Wine's prefix has no drive for
        rows.append(("outbox on a missing drive", {"outbox": "Q:\\nowhere\\outbox", "addressBooks": BOOKS}, [], 1,
                     "delivery", r'the path "Q:\\nowhere\\outbox\\tmp" does not exist: there is no drive Q:'))

    def run(config, extra, cwd=None, env=None, preexec=None):
        with open(os.path.join(root, "vim32.json"), "w") as f:
            f.write(config if isinstance(config, str) else json.dumps(config))
        command = ([args.emulator] if args.emulator else []) + [args.check] + extra
        done = subprocess.run(command, env=dict(os.environ, VIM32_CONFIG=path(os.path.join(root, "vim32.json")),
                                                **(env or {})),
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=120, cwd=cwd,
                              preexec_fn=preexec)
        decode = lambda b: b.decode("utf-8", "replace").replace("\r\n", "\n")  # noqa: E731
        return done.returncode, decode(done.stdout), decode(done.stderr)
    try:
        for case, config, extra, status, failed_step, words in rows:
            code, out, err = run(config, extra)
            out += err
            lines = [l for l in out.split("\n") if l]
            failed = [l for l in lines if " FAILED: " in l]
            problems = []
            if code != status:
                problems.append(f"exit {code}, not {status}")
            if ".;" in out:
                problems.append("a sentence's full stop stands before \"; to change\"")
            if failed_step is None:
                if failed or not any(re.match(words, l) for l in lines):
                    problems.append(f"not every step holds, or no line matches {words!r}")
            elif not (failed and failed[0].startswith(failed_step + " ") and re.search(words, failed[0])):
                problems.append(f"the first failed step is not {failed_step} saying {words!r}")
            if any(secret in out for secret in (PASSWORD, MAILBOX_PASSWORD)):
                problems.append("a password shows")
            if problems:
                failures.append(f"{case}: {'; '.join(problems)}:\n{out}")
        if any(s.messages for s in servers):
            failures.append("the check sent a mail")
        if not server.resets:
            failures.append("the check's MAIL FROM and RCPT TO were not reset")
        failures += send_test_faults(run, server, smtp, good_outbox, os.path.join(root, "outbox"), bool(args.emulator))
        failures += command_line_faults(run, good_outbox)
        failures += protect_faults(run, root, path, smtp, bool(args.emulator))
        if args.emulator:
            failures += event_log_faults(run, good_outbox, logon, wrong_file)
        failures += relative_path_faults(run, root)
        if not args.emulator:  # under Wine its C:\ProgramData paths are the prefix's: the install test runs it there
            failures += example_faults(run)
    finally:
        for s in servers:
            s.stop()
        directory.stop()
        login_directory.stop()
        shutil.rmtree(root, ignore_errors=True)
    for f in failures:
        print("FAIL", f)
    print("all cases passed" if not failures else f"{len(failures)} case(s) failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
