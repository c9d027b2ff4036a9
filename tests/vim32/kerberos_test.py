#!/usr/bin/python3
"""Runs vim32_kerberos_test (natively, or under Wine through the emulator)
against a realm of the test's own: MIT KDCs (one of them with its clock two
hours ahead) and slapd with SASL GSSAPI, which lets only a bound identity read.
The program runs once per case, with the case's credentials in its
environment: a credentials cache, a keytab that the Kerberos library reads by
itself (KRB5_CLIENT_KTNAME), natively a keytab named in the configuration; and
each refusal: no ticket, an expired one, a keytab of an old key, a realm whose
clock is off, a service principal that the KDC does not know.

Then vim32_sender sends reports addressed from that directory through Postfix
with Cyrus SASL's GSSAPI, signed in by Kerberos in both blocks and no password
anywhere; and the mail server's refusals: a service principal the KDC does not
know, an expired ticket, and a principal that may not send as the sender.
vim32check names the principal it signs in as and the service principals
that took it, and the one that did not.

    kerberos_test.py --program BIN --sender BIN --check BIN [--emulator WINE]"""
import argparse
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
import kdc_server  # noqa: E402
import smtp_server  # noqa: E402
from postfix_server import CyrusGssapi, PostfixServer  # noqa: E402
from sender_run import SenderRun  # noqa: E402
from slapd_server import SlapdServer  # noqa: E402

PEOPLE = [{"cn": "Anna Baker", "sn": "Baker", "mail": "anna.baker@example.com"},
          {"cn": "John Smith", "sn": "Smith", "mail": "john.smith@example.com"},
          {"cn": "Sales Team", "group": True, "mail": "sales@example.com"}]
USER, PASSWORD = "reporter", "rep0rter-Secret"
SKEWED = "SKEWED.TEST"
REFUSED = "213"  # the bind is refused
SIGN_IN_REFUSED = 230  # no Kerberos sign-in to the mail server
SENDER = {"name": "Report Server", "address": "reports@example.com"}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--sender", required=True)
    parser.add_argument("--check", required=True)
    parser.add_argument("--emulator")
    args = parser.parse_args()
    windows = bool(args.emulator)

    def path(p):
        return "Z:" + p.replace("/", "\\") if windows else p

    root = tempfile.mkdtemp(prefix="vim32-kerberos-")
    os.chmod(root, 0o711)  # Postfix's smtpd (user postfix) reads its keytab and the realm below it
    kdc = slapd = postfix = None
    try:
        kdc = kdc_server.KdcServer(os.path.join(root, "kdc"), skewed={SKEWED: "+2h"}).start()
        kdc.add_user(USER, PASSWORD)
        kdc.add_user("stale", "st4le-Secret")
        kdc.add_user(f"{USER}@{SKEWED}", PASSWORD)
        kdc.add_service("ldap/localhost")
        kdc.add_service("smtp/localhost")
        user_keytab = kdc.keytab("user.keytab", USER)
        # The second ktadd gives "stale" a new key: the first keytab holds the old one.
        stale_keytab = kdc.keytab("stale.keytab", "stale", norandkey=False)
        stale_now_keytab = kdc.keytab("stale-now.keytab", "stale", norandkey=False)
        skewed_keytab = kdc.keytab("skewed.keytab", f"{USER}@{SKEWED}")
        # An account that the KDC refuses itself (as a domain refuses a disabled one).
        kdc.add_user("retired", "ret1red-Secret")
        retired_keytab = kdc.keytab("retired.keytab", "retired")
        kdc.kadmin("retired", f"modprinc -allow_tix retired@{kdc_server.REALM}")
        cache = kdc.kinit(USER, PASSWORD, os.path.join(root, "cache"))
        expired = kdc.kinit(USER, PASSWORD, os.path.join(root, "expired"), lifetime="10m", clock_offset="-1h")
        certs = smtp_server.make_certificates(os.path.join(root, "certs"))
        slapd = SlapdServer(os.path.join(root, "slapd"), PEOPLE, certificate=certs.server,
                            kerberos=(kdc, kdc.keytab("ldap.keytab", "ldap/localhost"))).start()
        # An empty cache of the process's own: the library stores the tickets
        # that a keytab brings in the default cache, which a file would keep
        # for the next case.
        no_cache = "MEMORY:empty"
        # Only reporter may send as the report server's address.
        senders = {SENDER["address"]: [USER, f"{USER}@{kdc_server.REALM}"]}
        postfix = PostfixServer(os.path.join(root, "postfix"), certificate=certs.server,
                                sasl=CyrusGssapi(kdc, kdc.keytab("smtp.keytab", "smtp/localhost"), senders)).start()
        # Natively the bind goes inside StartTLS, to 127.0.0.1 (libldap checks
        # a certificate of "localhost" against the machine's own name), with
        # the service principal named. Wine's wldap32 lets no certificate be
        # checked, so vim32 refuses TLS there: "none" on loopback, and the
        # service principal follows from the host, ldap/localhost.
        base = kdc.environment(
            VIM32_KRB_LDAP_PORT=str(slapd.port), VIM32_KRB_PEOPLE=str(len(PEOPLE)),
            VIM32_KRB_HOST="localhost" if windows else "127.0.0.1",
            VIM32_KRB_SECURITY="none" if windows else "starttls", VIM32_KRB_CA="" if windows else path(certs.ca),
            VIM32_KRB_STATUS="0", VIM32_KRB_WORDS="", VIM32_KRB_NAMES="")
        for key in ("KRB5CCNAME", "KRB5_CLIENT_KTNAME", "KRB5_KTNAME"):
            base.pop(key, None)

        def keys(**pairs):
            return "".join(f', "{k}": "{v}"' for k, v in pairs.items())

        # Wine's provider tells fewer faults apart than Windows or MIT's
        # library: AcquireCredentialsHandle answers SEC_E_NO_CREDENTIALS for a
        # keytab of an old key, a KDC whose clock is off and an account the
        # KDC refuses, and
        # InitializeSecurityContext SEC_E_INTERNAL_ERROR for an expired ticket
        # and an unknown service principal. The words then name the call, its
        # status and the service principal.
        no_credentials = "AcquireCredentialsHandle(Kerberos) 0x8009030E"
        no_ticket = "InitializeSecurityContext 0x80090304"

        def refused(native, wine):
            return wine if windows else native

        # (case, test, environment, "ldap" keys, status, words, names)
        cases = [
            ("credentials cache", "SignedInBookBrowses", {"KRB5CCNAME": "FILE:" + cache}, "", None, None, None),
            ("keytab of the library", "SignedInBookBrowses",
             {"KRB5CCNAME": no_cache, "KRB5_CLIENT_KTNAME": "FILE:" + user_keytab}, "", None, None, None),
            ("no ticket", "RefusedSignInSaysWhy", {"KRB5CCNAME": no_cache}, "", REFUSED,
             refused("no valid ticket", "no valid ticket|" + no_credentials), "ldap/localhost"),
            ("expired ticket", "RefusedSignInSaysWhy", {"KRB5CCNAME": "FILE:" + expired}, "", REFUSED,
             refused("no valid ticket|Ticket expired", "the ticket may have expired|" + no_ticket),
             "ldap/localhost"),
            ("unknown service principal", "RefusedSignInSaysWhy", {"KRB5CCNAME": "FILE:" + cache},
             keys(servicePrincipal="ldap/nowhere.example.com"), REFUSED,
             refused("knows no such service principal", "may not know the service principal|" + no_ticket),
             "ldap/nowhere.example.com"),
            ("keytab of an old key", "RefusedSignInSaysWhy",
             {"KRB5CCNAME": no_cache, "KRB5_CLIENT_KTNAME": "FILE:" + stale_keytab}, "", REFUSED,
             refused("the keytab is older than", "no valid ticket|" + no_credentials), "ldap/localhost"),
            ("clock skew", "RefusedSignInSaysWhy",
             {"KRB5CCNAME": no_cache, "KRB5_CLIENT_KTNAME": "FILE:" + skewed_keytab}, "", REFUSED,
             refused("clock|Clock skew too great", "no valid ticket|" + no_credentials), "ldap/localhost"),
            ("an account the KDC refuses", "RefusedSignInSaysWhy",
             {"KRB5CCNAME": no_cache, "KRB5_CLIENT_KTNAME": "FILE:" + retired_keytab}, "", REFUSED,
             refused("refuses the account itself|revoked", "no valid ticket|" + no_credentials), "ldap/localhost"),
        ]
        if not windows:
            cases += [
                ("the bind inside ldaps", "SignedInBookBrowses",
                 {"KRB5CCNAME": "FILE:" + cache, "VIM32_KRB_SECURITY": "ldaps",
                  "VIM32_KRB_LDAP_PORT": str(slapd.ldaps_port)}, "", None, None, None),
                ("the host's service principal, no TLS on loopback", "SignedInBookBrowses",
                 {"KRB5CCNAME": "FILE:" + cache, "VIM32_KRB_HOST": "localhost", "VIM32_KRB_SECURITY": "none",
                  "VIM32_KRB_CA": ""}, "", None, None, None),
            ]
            # The configuration's own keytab and principal, not the environment's.
            cases += [
                ("keytab of the configuration", "SignedInBookBrowses", {"KRB5CCNAME": no_cache},
                 keys(keytab=user_keytab, principal=f"{USER}@{kdc_server.REALM}"), None, None, None),
                ("the configuration's keytab of an old key", "RefusedSignInSaysWhy", {"KRB5CCNAME": no_cache},
                 keys(keytab=stale_keytab, principal="stale"), REFUSED, "the keytab is older than",
                 f"{stale_keytab}|stale"),
                ("a principal the keytab lacks", "RefusedSignInSaysWhy", {"KRB5CCNAME": no_cache},
                 keys(keytab=user_keytab, principal="stale"), REFUSED, "no valid ticket", user_keytab),
            ]
        command = ([args.emulator] if args.emulator else []) + [args.program]
        failed = []
        for case, test, env, ldap_keys, status, words, names in cases:
            variables = dict(base, **env)
            if variables["VIM32_KRB_HOST"] != "localhost" and "servicePrincipal" not in ldap_keys:
                ldap_keys += keys(servicePrincipal="ldap/localhost")
            variables.update(VIM32_KRB_LDAP_KEYS=ldap_keys, VIM32_KRB_STATUS=status or "0",
                             VIM32_KRB_WORDS=words or "", VIM32_KRB_NAMES=names or "")
            print("==", case, flush=True)
            if subprocess.run(command + ["--gtest_filter=Vim32Kerberos." + test], env=variables,
                              timeout=300).returncode:
                failed.append(case)
        keytabs = {"user": user_keytab, "other user": stale_now_keytab, "old key": stale_keytab, "skewed": skewed_keytab,
                   "retired": retired_keytab}
        failed += send_cases(args, kdc, slapd, postfix, certs, cache, expired, keytabs, no_cache)
        if failed:
            print("failed:", ", ".join(failed))
        return 1 if failed else 0
    finally:
        if postfix:
            postfix.stop()
        if slapd:
            slapd.stop()
        if kdc:
            kdc.stop()
        shutil.rmtree(root, ignore_errors=True)


def send_cases(args, kdc, slapd, postfix, certs, cache, expired, keytabs, no_cache):
    """Reports addressed from the directory and sent through Postfix, signed
    in by Kerberos in both blocks; the names of the cases that failed."""
    run = SenderRun(args, "vim32-kerberos-send-")
    windows = run.windows
    ldap = {"host": "localhost", "port": slapd.port, "security": "none", "bind": "negotiate",
            "base": "ou=people,dc=example,dc=com", "timeouts": {"connect": 5, "search": 5}}
    smtp = {"host": "localhost", "port": postfix.port, "security": "starttls", "caFile": run.path(certs.ca),
            "auth": "negotiate", "timeouts": {"connect": 5, "command": 10}}
    job = [("subject", "Kerberos report"), ("text", "Signed in by Kerberos."), ("to", "VIM_PUBLIC", "John Smith")]
    failed = []
    count = 0

    user_keytab = keytabs["user"]
    listed = {"VIM_PUBLIC": [{"name": "John Smith", "address": "john.smith@example.com"}]}

    def send(case, env, smtp_keys=None, ldap_keys=None, beside=(), books=None, mail_job=None):
        nonlocal count
        count += 1
        folder = os.path.join(run.root, f"send-{count}")
        os.makedirs(folder)
        for file in beside:  # files beside the configuration, which names them by relative paths
            shutil.copy(file, folder)
        config = {"sender": SENDER, "transport": "smtp", "smtp": dict(smtp, **(smtp_keys or {})),
                  "addressBooks": books or {"VIM_PUBLIC": {"ldap": dict(ldap, **(ldap_keys or {}))}}}
        variables = kdc.environment(**env)
        for key in ("KRB5CCNAME", "KRB5_CLIENT_KTNAME"):
            if key not in env:
                variables.pop(key, None)
        done = run.run_sender(folder, config, mail_job or job, env=variables)
        out = (done.stdout + done.stderr).decode("utf-8", "replace").replace("\r\n", "\n")
        print("==", case, "exit", done.returncode, flush=True)
        return done.returncode, out

    def delivered(case, env, smtp_keys=None, ldap_keys=None, beside=()):
        before = len(postfix.messages)
        code, out = send(case, env, smtp_keys, ldap_keys, beside)
        mails = postfix.wait_for_mails(before + 1)
        if code != 0 or len(mails) != before + 1 or mails[-1]["rcpt_tos"] != ["john.smith@example.com"]:
            print(out)
            failed.append(case)

    def checked(case, env, status, patterns, ldap_keys=None, smtp_keys=None):
        nonlocal count
        count += 1
        folder = os.path.join(run.root, f"check-{count}")
        os.makedirs(folder)
        config_file = os.path.join(folder, "vim32.json")
        with open(config_file, "w") as f:
            json.dump({"sender": SENDER, "transport": "smtp", "smtp": dict(smtp, **(smtp_keys or {})),
                       "addressBooks": {"VIM_PUBLIC": {"ldap": dict(ldap, **(ldap_keys or {}))}}}, f)
        variables = kdc.environment(VIM32_CONFIG=run.path(config_file), **env)
        done = subprocess.run(([args.emulator] if windows else []) + [args.check], env=variables,
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=120)
        out = (done.stdout + done.stderr).decode("utf-8", "replace").replace("\r\n", "\n")
        print("==", case, "exit", done.returncode, flush=True)
        if done.returncode != status or not all(re.search(p, out, re.M) for p in patterns):
            print(out, "expected", status, patterns)
            failed.append(case)

    def burst(case, env, mails=5):
        """A burst from one process goes on one kept connection: Postfix's log
        names one session that took every mail, each after the first after
        RSET, and signed in once."""
        with open(postfix.log) as f:
            start = len(f.read())
        before = len(postfix.messages)
        code, out = send(case, env, mail_job=job + [("repeat", str(mails))])
        got = postfix.wait_for_mails(before + mails)
        session = rf"disconnect from \S+ ehlo=2 starttls=1 auth=1 mail={mails} rcpt={mails} data={mails} rset={mails - 1} "
        deadline = time.monotonic() + 10  # the log line may follow the client's end
        while True:
            with open(postfix.log) as f:
                log = f.read()[start:]
            if re.search(session, log) or time.monotonic() > deadline:
                break
            time.sleep(0.2)
        if code != 0 or len(got) != before + mails or not re.search(session, log):
            print(out, "Postfix's log:", log[-3000:])
            failed.append(case)

    def refused(case, env, status, words, smtp_keys=None, books=None):
        code, out = send(case, env, smtp_keys, books=books)
        if code != status or any(w not in out for w in words):
            print(out, "expected", status, words)
            failed.append(case)

    delivered("send: credentials cache", {"KRB5CCNAME": "FILE:" + cache})
    burst("send: five mails on one connection", {"KRB5CCNAME": "FILE:" + cache})
    delivered("send: keytab of the library", {"KRB5CCNAME": no_cache, "KRB5_CLIENT_KTNAME": "FILE:" + user_keytab})
    if not windows:
        keys = {"keytab": os.path.basename(user_keytab), "principal": USER}
        delivered("send: keytab of the configuration, beside it", {"KRB5CCNAME": no_cache}, keys, keys, [user_keytab])
    refused("send: unknown service principal", {"KRB5CCNAME": "FILE:" + cache}, SIGN_IN_REFUSED,
            ["smtp/nowhere.example.com",
             "0x80090304" if windows else "knows no such service principal"],
            {"servicePrincipal": "smtp/nowhere.example.com"})
    # The book is read first, and refuses the expired ticket itself: the
    # mail server's refusal is seen with a listed book.
    refused("send: expired ticket", {"KRB5CCNAME": "FILE:" + expired}, int(REFUSED), ["ldap/localhost"])
    # With a listed book the mail server's sign-in meets each fault itself
    # (Wine's provider names only the call and its status, as for the books).
    no_credentials, no_ticket = "AcquireCredentialsHandle(Kerberos) 0x8009030E", "InitializeSecurityContext 0x80090304"
    for case, env, native, wine in [
            ("expired ticket", {"KRB5CCNAME": "FILE:" + expired}, "Ticket expired", no_ticket),
            ("keytab of an old key", {"KRB5CCNAME": no_cache, "KRB5_CLIENT_KTNAME": "FILE:" + keytabs["old key"]},
             "the keytab is older than", no_credentials),
            ("clock skew", {"KRB5CCNAME": no_cache, "KRB5_CLIENT_KTNAME": "FILE:" + keytabs["skewed"]},
             "Clock skew too great", no_credentials),
            ("an account the KDC refuses", {"KRB5CCNAME": no_cache, "KRB5_CLIENT_KTNAME": "FILE:" + keytabs["retired"]},
             "refuses the account itself", no_credentials)]:
        refused("send, listed book: " + case, env, SIGN_IN_REFUSED, ["smtp/localhost", wine if windows else native],
                books=listed)
    # Postfix answers a sender it refuses at the first RCPT (smtpd_delay_reject).
    refused("send: a principal that may not send as the sender",
            {"KRB5CCNAME": no_cache, "KRB5_CLIENT_KTNAME": "FILE:" + keytabs["other user"]}, 200,
            ["not owned by user stale", SENDER["address"]])
    # Wine's provider does not tell the principal (QueryContextAttributes and
    # QueryCredentialsAttributes answer SEC_E_UNSUPPORTED_FUNCTION): the
    # check says so.
    # A server that offers no GSSAPI (aiosmtpd's PLAIN and LOGIN) is named as such.
    plain_only = smtp_server.SmtpServer(security="starttls", certificate=certs.server, users={"ann": "x"}).start()
    try:
        refused("send: a server without GSSAPI", {"KRB5CCNAME": "FILE:" + cache}, 205,
                ["offers no Kerberos login (AUTH GSSAPI)"], {"port": plain_only.port}, books=listed)
        checked("check: a server without GSSAPI", {"KRB5CCNAME": "FILE:" + cache}, 1,
                [r'^delivery +FAILED: .*offers no Kerberos login.*; to change: .*Integrated Windows authentication'],
                smtp_keys={"port": plain_only.port})
    finally:
        plain_only.stop()
    who = (r"the service's account \(its principal untold: QueryContextAttributes\(SECPKG_ATTR_NAMES\) 0x80090302\)"
           if windows else USER + "@" + kdc_server.REALM.replace(".", r"\."))
    checked("check: the sign-ins", {"KRB5CCNAME": "FILE:" + cache}, 0,
            [rf'^delivery +ok: .*Kerberos sign-in of {who} to smtp/localhost accepted',
             rf'^sign-in +ok: book "VIM_PUBLIC": Kerberos sign-in of {who} to ldap/localhost accepted$'])
    checked("check: a service principal the KDC does not know", {"KRB5CCNAME": "FILE:" + cache}, 1,
            [r'^delivery +ok: ', r'^sign-in +FAILED: book "VIM_PUBLIC": .*ldap/nowhere\.example\.com.*; to change: '],
            {"servicePrincipal": "ldap/nowhere.example.com"})
    shutil.rmtree(run.root, ignore_errors=True)
    return failed


if __name__ == "__main__":
    sys.exit(main())
