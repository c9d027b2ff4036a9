#!/usr/bin/python3
"""vim32's SMTP submission (vim32_sender, natively or under Wine) beside curl's
smtp:// upload, both to the same C sink (smtp_sink, which takes the data
several times faster than either client sends it and prints its own rate), in
pairs run alternately. Figures only; nothing is asserted.

    bench_smtp.py --sender BIN --sink BIN [--emulator WINE] [--rounds N] [--burst N] [--parts 1,2,3]

1. A mail of about 100 MB (a 75 MB attachment): curl uploads the mail that
   vim32 writes into its outbox for it, vim32 makes it again while it sends
   (MIME and base64 on the way), over plain SMTP to 127.0.0.1 and over
   STARTTLS to localhost with a test CA: time, CPU, peak memory, and the
   ratios vim32/curl as median (min-max) of the pairs. Under Wine its start-up
   is measured apart (the sender started without a job), so that what the
   data costs can be read.
2. Round trips: a small mail to 10 recipients over STARTTLS with AUTH, to a
   sink that holds every batch of replies for 20 ms (a server that far away):
   the replies each client waited for, and its time.
3. A burst: N small mails in one process over STARTTLS with AUTH, the
   connection kept between them (vim32's default) against a connection each
   (idle time 0), with the sessions the sink saw."""
import argparse
import json
import os
import queue
import shutil
import subprocess
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "tests", "common"))
import measure  # noqa: E402
import smtp_server  # noqa: E402
from smtp_server import SmtpServer  # noqa: E402

ATTACHMENT_BYTES = 75 * 1000 * 1000
PEOPLE = [{"name": f"Person {i}", "address": f"person{i}@example.com"} for i in range(10)]
BOOKS = {"VIM_PUBLIC": [{"name": "Mary Ann Smith", "address": "mary.smith@example.com"}] + PEOPLE}
PASSWORD = "bench-password"
SENDER = {"name": "Bench Sender", "address": "bench@example.com"}


class Bench:
    """A folder with an attachment of random bytes and a job that mails it."""

    def __init__(self, args, attachment_bytes=ATTACHMENT_BYTES, certificates=True):
        self.sender, self.emulator = os.path.abspath(args.sender), args.emulator
        self.root = tempfile.mkdtemp(prefix="vim32-bench-")
        self.certs = smtp_server.make_certificates(os.path.join(self.root, "certs")) if certificates else None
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

    def write_job(self, name, lines):
        """A job file of other lines than the attachment's: returns its path."""
        job = os.path.join(self.root, name)
        with open(job, "w") as f:
            f.write("".join(line + "\n" for line in lines))
        return job

    def vim32(self, config, job=None):
        """The command and environment of a send with its own configuration."""
        self.configs = getattr(self, "configs", 0) + 1
        name = os.path.join(self.root, f"vim32-{self.configs}.json")
        with open(name, "w") as f:
            json.dump(dict(config, sender=SENDER, addressBooks=BOOKS), f)
        env = dict(os.environ, VIM32_CONFIG=self.path(name))
        return ([self.emulator] if self.emulator else []) + [self.sender, self.path(job or self.job)], env

    def prepare_mail(self):
        """The mail as vim32's outbox holds it: what curl uploads."""
        box = os.path.join(self.root, "outbox")
        command, env = self.vim32({"outbox": self.path(box)})
        subprocess.run(command, env=env, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                       cwd=os.path.dirname(self.sender))
        new = os.path.join(box, "new")
        return os.path.join(new, os.listdir(new)[0])


def arguments(rounds, extra=()):
    """--sender BIN [--emulator WINE] [--rounds N] of a vim32 benchmark, and
    the benchmark's own options (name, default) in `extra`."""
    parser = argparse.ArgumentParser()
    parser.add_argument("--sender", required=True)
    parser.add_argument("--emulator", default="")
    parser.add_argument("--rounds", type=int, default=rounds)
    for name, default in extra:
        parser.add_argument(name, default=default, type=type(default) if default is not None else str)
    return parser.parse_args()



class Sink:
    """smtp_sink in the background: port, and the lines of the sessions it
    served (dicts of their figures), read as they come so that the sink never
    waits on a full pipe."""

    def __init__(self, program, certs=None, delay_ms=0):
        command = [program] + (["--cert", certs.server[0], "--key", certs.server[1]] if certs else [])
        command += ["--delay", str(delay_ms)]
        self.process = subprocess.Popen(command, stdout=subprocess.PIPE, text=True)
        self.port = int(self.process.stdout.readline())
        self.lines = queue.Queue()
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        for line in self.process.stdout:
            self.lines.put(line)

    def session(self):
        """The figures of the next session that ends."""
        line = self.lines.get(timeout=60).split()
        assert line and line[0] == "session", line
        return {k: float(v) for k, v in (field.split("=") for field in line[1:])}

    def stop(self):
        self.process.kill()
        self.process.wait()


def smtp_config(bench, sink, security, user=False, idle=None):
    host = "127.0.0.1" if security == "none" else "localhost"
    smtp = {"host": host, "port": sink.port, "security": security}
    if security != "none":
        smtp["caFile"] = bench.path(bench.certs.ca)
    if user:
        secret = os.path.join(bench.root, "smtp-password")
        with open(secret, "w") as f:
            f.write(PASSWORD + "\n")
        os.chmod(secret, 0o600)
        smtp.update(user="bench", passwordFile=bench.path(secret))
    if idle is not None:
        smtp["timeouts"] = {"idle": idle}
    return {"transport": "smtp", "smtp": smtp}


def curl_command(curl, bench, sink, security, mail, recipients=("mary.smith@example.com",), user=False):
    host = "127.0.0.1" if security == "none" else "localhost"
    command = [curl, "-sS", f"smtp://{host}:{sink.port}", "--mail-from", SENDER["address"], "--upload-file", mail]
    for r in recipients:
        command += ["--mail-rcpt", r]
    if security != "none":
        command += ["--ssl-reqd", "--cacert", bench.certs.ca]
    if user:
        command += ["--user", "bench:" + PASSWORD]
    return command


def timed(bench, command, env, sink):
    """Runs a client against the sink: its Run, with the sink's session. A
    command that starts with the emulator runs under Wine."""
    wine = bool(bench.emulator) and command[0] == bench.emulator
    r = measure.run(command, env, os.path.dirname(bench.sender), wine=wine)
    r.session = sink.session()
    return r


def wine_startup(bench, rounds):
    """The median time of the sender started without a job under Wine: the
    process and Wine's start, no vim32."""
    runs = [measure.run([bench.emulator, bench.sender], None, os.path.dirname(bench.sender), wine=True, check=False)
            for _ in range(rounds)]
    return measure.statistics.median(r.seconds for r in runs)


def large_mail(args, bench, curl, startup):
    mail = bench.prepare_mail()
    size = os.path.getsize(mail)
    print(f"1. SMTP submission of a {size / 1e6:.1f} MB mail ({ATTACHMENT_BYTES / 1e6:.0f} MB attachment), "
          f"{args.rounds} pairs vim32/curl alternated; median (min-max)")
    print(f"  {'security':<9} {'client':<6} {'seconds':>18} {'MB/s':>7} {'CPU s':>18} {'peak KiB':>9} {'turns':>5}"
          f" {'sink CPU/wall':>13}")
    for security in ("none", "starttls"):
        sink = Sink(args.sink, bench.certs if security != "none" else None)
        try:
            ours, env = bench.vim32(smtp_config(bench, sink, security))
            theirs = curl_command(curl, bench, sink, security, mail)
            a, b = measure.alternate(args.rounds, lambda: timed(bench, ours, env, sink),
                                     lambda: timed(bench, theirs, None, sink))
        finally:
            sink.stop()
        for name, runs in (("vim32", a), ("curl", b)):
            seconds = measure.statistics.median(r.seconds for r in runs)
            print(f"  {security:<9} {name:<6} {measure.summary([r.seconds for r in runs]):>18} "
                  f"{size / 1e6 / seconds:7.1f} {measure.summary([r.cpu for r in runs]):>18} "
                  f"{int(measure.statistics.median(r.peak_kib for r in runs)):9d} "
                  f"{int(runs[0].session['turns']):5d} "
                  f"{measure.statistics.median(r.session['cpu'] / r.session['seconds'] for r in runs):13.2f}")
        line = (f"  {security:<9} vim32/curl: time {measure.summary(measure.ratios(a, b, lambda r: r.seconds))}, "
                f"CPU {measure.summary(measure.ratios(a, b, lambda r: r.cpu))}, "
                f"peak memory {measure.summary(measure.ratios(a, b, lambda r: r.peak_kib))}")
        if startup is not None:
            data = measure.statistics.median(r.seconds for r in a) - startup
            line += f"; without Wine's start-up {data / (size / 1e8):.3f} s per 100 MB"
        print(line)


def round_trips(args, bench, curl):
    lines = ["subject\tRound trips", "text\tA short text."] + [f"to\tVIM_PUBLIC\t{p['name']}" for p in PEOPLE]
    job = bench.write_job("ten.txt", lines)
    small = bench.write_job("small.eml", ["Subject: Round trips", "", "A short text."])
    print(f"2. Round trips: a small mail to {len(PEOPLE)} recipients, STARTTLS and AUTH, "
          f"the sink holding each batch of replies 20 ms; median of {args.rounds}")
    sink = Sink(args.sink, bench.certs, delay_ms=20)
    try:
        ours, env = bench.vim32(smtp_config(bench, sink, "starttls", user=True), job)
        theirs = curl_command(curl, bench, sink, "starttls", small, [p["address"] for p in PEOPLE], user=True)
        a, b = measure.alternate(args.rounds, lambda: timed(bench, ours, env, sink),
                                 lambda: timed(bench, theirs, None, sink))
    finally:
        sink.stop()
    for name, runs in (("vim32", a), ("curl", b)):
        print(f"  {name:<6} replies waited for {int(measure.statistics.median(r.session['turns'] for r in runs)):3d}, "
              f"seconds {measure.summary([r.seconds for r in runs])}")


def burst(args, bench):
    job = bench.write_job("burst.txt", ["subject\tBurst", "text\tOne of many.",
                                        "to\tVIM_PUBLIC\tMary Ann Smith", f"repeat\t{args.burst}"])
    nothing = bench.write_job("nothing.txt", ["subject\tNothing", "repeat\t0"])
    print(f"3. A burst of {args.burst} small mails in one process, STARTTLS and AUTH; median of {args.burst_rounds}")
    sink = Sink(args.sink, bench.certs)
    figures = {}
    try:
        for name, idle in (("kept", None), ("each", 0)):
            probe, env = bench.vim32(smtp_config(bench, sink, "starttls", user=True, idle=idle), nothing)
            if idle == 0 and measure.run(probe, env, os.path.dirname(bench.sender), wine=bool(bench.emulator),
                                         check=False).output.find("timeouts.idle") >= 0:
                print("  (this vim32 has no idle time to set: it connects for each mail)")
                figures[name] = figures["kept"]
                continue
            command, env = bench.vim32(smtp_config(bench, sink, "starttls", user=True, idle=idle), job)

            def one(command=command, env=env):
                r = measure.run(command, env, os.path.dirname(bench.sender), wine=bool(bench.emulator))
                r.sessions = 0
                mails = 0
                while mails < args.burst:
                    s = sink.session()
                    r.sessions += 1
                    mails += int(s["mails"])
                return r
            figures[name] = one
        a, b = measure.alternate(args.burst_rounds, figures["kept"], figures["each"])
    finally:
        sink.stop()
    for name, runs in (("connection kept", a), ("connection each", b)):
        seconds = measure.statistics.median(r.seconds for r in runs)
        print(f"  {name:<16} seconds {measure.summary([r.seconds for r in runs])}, {args.burst / seconds:7.0f} mails/s, "
              f"sessions {runs[0].sessions}")
    print(f"  each/kept: {measure.summary(measure.ratios(b, a, lambda r: r.seconds))}")


def main():
    args = arguments(rounds=11, extra=(("--sink", None), ("--burst", 1000), ("--burst-rounds", 5), ("--parts", "1,2,3")))
    curl = shutil.which("curl")
    bench = Bench(args)
    try:
        where = "under Wine" if args.emulator else "natively"
        print(f"vim32 {where} ({args.sender}) against {curl}")
        startup = None
        if args.emulator:
            startup = wine_startup(bench, args.rounds)
            print(f"0. Wine's start-up (the sender without a job): {startup:.3f} s median of {args.rounds}")
        parts = {int(p) for p in args.parts.split(",")}
        if 1 in parts:
            large_mail(args, bench, curl, startup)
        if 2 in parts:
            round_trips(args, bench, curl)
        if 3 in parts:
            burst(args, bench)
    finally:
        shutil.rmtree(bench.root, ignore_errors=True)


if __name__ == "__main__":
    main()
