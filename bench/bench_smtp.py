#!/usr/bin/python3
"""Submits one prepared mail of about 100 MB to the same local SMTP server
(aiosmtpd, tests/common/smtp_server.py, counting what it receives) with vim32
(vim32_sender, natively or under Wine) and with curl's smtp:// upload, side by
side: wall time and peak resident memory of each, and their ratio. Figures
only; nothing is asserted.

    bench_smtp.py --sender BIN [--emulator WINE] [--rounds N]

The mail is the one vim32 writes into its outbox for a 75 MB attachment; curl
uploads that file as it is, vim32 makes it again from the attachment while it
sends (MIME and base64 on the way), as it does for every send. Both run over
plain SMTP to 127.0.0.1 and over STARTTLS to localhost with the same test CA."""
import argparse
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "common"))
import smtp_server  # noqa: E402
from smtp_server import SmtpServer  # noqa: E402

ATTACHMENT_BYTES = 75 * 1000 * 1000
BOOKS = {"VIM_PUBLIC": [{"name": "Mary Ann Smith", "address": "mary.smith@example.com"}]}
SENDER = {"name": "Bench Sender", "address": "bench@example.com"}


class Bench:
    """A folder with an attachment of random bytes and a job that mails it."""

    def __init__(self, args, attachment_bytes=ATTACHMENT_BYTES):
        self.sender, self.emulator = os.path.abspath(args.sender), args.emulator
        self.root = tempfile.mkdtemp(prefix="vim32-bench-")
        self.certs = smtp_server.make_certificates(os.path.join(self.root, "certs"))
        self.attachment = os.path.join(self.root, "report.bin")
        with open(self.attachment, "wb") as f:
            block = os.urandom(1 << 20)
            for _ in range(attachment_bytes >> 20):
                f.write(block)
            f.write(os.urandom(attachment_bytes & ((1 << 20) - 1)))
        self.job = os.path.join(self.root, "job.txt")
        with open(self.job, "w") as f:
            f.write("subject\tBenchmark\ntext\tThe report is attached.\n"
                    "to\tVIM_PUBLIC\tMary Ann Smith\n"
                    f"file\t{self.path(self.attachment).replace(chr(92), chr(92) * 2)}\treport.bin\n")  # \\ is one \

    def path(self, p):
        return "Z:" + p.replace("/", "\\") if self.emulator else p

    def vim32(self, config):
        name = os.path.join(self.root, "vim32.json")
        with open(name, "w") as f:
            json.dump(dict(config, sender=SENDER, addressBooks=BOOKS), f)
        env = dict(os.environ, VIM32_CONFIG=self.path(name))
        return ([self.emulator] if self.emulator else []) + [self.sender, self.path(self.job)], env

    def prepare_mail(self):
        """The mail as vim32's outbox holds it: what curl uploads."""
        box = os.path.join(self.root, "outbox")
        command, env = self.vim32({"outbox": self.path(box)})
        subprocess.run(command, env=env, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                       cwd=os.path.dirname(self.sender))
        new = os.path.join(box, "new")
        return os.path.join(new, os.listdir(new)[0])


def measured(command, env=None, cwd=None):
    """Wall seconds, peak resident KiB and CPU seconds (user and system) of a
    program and the children it waits for; under Wine the CPU of the Wine
    server, which is no child, is not in it."""
    # Output into a file, not a pipe: Wine's services, started by the first
    # Wine program, would hold a pipe open after the program ends.
    with tempfile.TemporaryFile() as output:
        started = time.monotonic()
        process = subprocess.Popen(command, env=env, stdout=output, stderr=subprocess.STDOUT, cwd=cwd)
        _, status, usage = os.wait4(process.pid, 0)
        seconds = time.monotonic() - started
        process.returncode = os.waitstatus_to_exitcode(status)
        if process.returncode != 0:
            output.seek(0)
            sys.exit(f"{command[0]} failed ({process.returncode}): {output.read().decode(errors='replace')[-2000:]}")
    return seconds, usage.ru_maxrss, usage.ru_utime + usage.ru_stime


def arguments(rounds):
    """--sender BIN [--emulator WINE] [--rounds N] of a vim32 benchmark."""
    parser = argparse.ArgumentParser()
    parser.add_argument("--sender", required=True)
    parser.add_argument("--emulator", default="")
    parser.add_argument("--rounds", type=int, default=rounds)
    return parser.parse_args()


def main():
    args = arguments(rounds=3)
    curl = shutil.which("curl")
    bench = Bench(args)
    try:
        mail = bench.prepare_mail()
        size = os.path.getsize(mail)
        where = "under Wine" if args.emulator else "natively"
        print(f"SMTP submission of a {size / 1e6:.1f} MB mail ({ATTACHMENT_BYTES / 1e6:.0f} MB attachment), "
              f"vim32 {where} vs {curl}; best of {args.rounds}")
        print(f"  {'security':<10} {'client':<7} {'seconds':>8} {'MB/s':>7} {'peak KiB':>9} {'CPU s':>6}")
        for security in ("none", "starttls"):
            server = SmtpServer(security=security, certificate=bench.certs.server, stream=True, size_limit=1 << 32)
            server.start()
            try:
                host = "127.0.0.1" if security == "none" else "localhost"
                smtp = {"host": host, "port": server.port, "security": security}
                if security != "none":
                    smtp["caFile"] = bench.path(bench.certs.ca)
                vim32_command, env = bench.vim32({"transport": "smtp", "smtp": smtp})
                curl_command = [curl, "-sS", f"smtp://{host}:{server.port}", "--mail-from", SENDER["address"],
                                "--mail-rcpt", "mary.smith@example.com", "--upload-file", mail]
                if security != "none":
                    curl_command += ["--ssl-reqd", "--cacert", bench.certs.ca]
                figures = {}
                for name, command, command_env in (("vim32", vim32_command, env), ("curl", curl_command, None)):
                    runs = [measured(command, command_env, os.path.dirname(bench.sender)) for _ in range(args.rounds)]
                    seconds = min(r[0] for r in runs)
                    peak = max(r[1] for r in runs)
                    cpu = min(r[2] for r in runs)
                    figures[name] = (seconds, peak, cpu)
                    print(f"  {security:<10} {name:<7} {seconds:8.2f} {size / 1e6 / seconds:7.1f} {peak:9d} {cpu:6.2f}")
                sizes = {m["size"] for m in server.messages}
                print(f"  {security:<10} ratio vim32/curl: time {figures['vim32'][0] / figures['curl'][0]:.2f}, "
                      f"CPU {figures['vim32'][2] / figures['curl'][2]:.2f}, "
                      f"peak memory {figures['vim32'][1] / figures['curl'][1]:.2f}; server received "
                      f"{len(server.messages)} mails of {sorted(sizes)} bytes")
            finally:
                server.stop()
    finally:
        shutil.rmtree(bench.root, ignore_errors=True)


if __name__ == "__main__":
    main()
