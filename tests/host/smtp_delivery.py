#!/usr/bin/python3
"""exporthost sends through vim32's SMTP transport to a real SMTP server
(aiosmtpd, STARTTLS and AUTH) and says where the mail went from the mail
system's log: the server and the queue id of its reply to the final dot.

    smtp_delivery.py --host EXPORTHOST --report FILE [--emulator WINE]"""
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
import host_script  # noqa: E402
import smtp_server  # noqa: E402


def main():
    args = host_script.arguments()
    path = host_script.path_for(bool(args.emulator))
    root = tempfile.mkdtemp(prefix="exporthost-smtp-")
    certs = smtp_server.make_certificates(os.path.join(root, "certs"))
    server = smtp_server.SmtpServer(security="starttls", certificate=certs.server, users={"ann": "pw-7"}).start()
    try:
        with open(os.path.join(root, "password.txt"), "w") as f:
            f.write("pw-7\n")
        config = {"transport": "smtp", "log": path(os.path.join(root, "vim32.log")),
                  "smtp": {"host": "localhost", "port": server.port, "caFile": path(certs.ca), "user": "ann",
                           "passwordFile": path(os.path.join(root, "password.txt"))},
                  "addressBooks": {"VIM_PUBLIC": [{"name": "Anna Baker", "address": "anna.baker@example.com"}]}}
        with open(os.path.join(root, "vim32.json"), "w") as f:
            json.dump(config, f)
        command = ([args.emulator] if args.emulator else []) + [
            args.host, "send", "--to", "Anna Baker", "--subject", "Q3", "--no-dialogs",
            "--mail-log", path(os.path.join(root, "vim32.log")), path(args.report)]
        done = subprocess.run(command, env=dict(os.environ, VIM32_CONFIG=path(os.path.join(root, "vim32.json"))),
                              stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=120)
        out = done.stdout.decode("utf-8", "replace").replace("\r\n", "\n")
        queue_id = server.messages[0]["queue_id"] if len(server.messages) == 1 else "?"
        want = (rf"\nmail: sent to localhost:{server.port}, queue id {queue_id} "
                rf"\(the server's reply: 250 2\.0\.0 OK: queued as {queue_id}\)\n")
        if done.returncode != 0 or not re.search(want, out):
            print(f"FAIL exit {done.returncode}, expected {want!r} in:\n{out}")
            return 1
        print(out + "passed")
        return 0
    finally:
        server.stop()
        shutil.rmtree(root, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
