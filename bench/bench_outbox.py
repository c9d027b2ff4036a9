#!/usr/bin/python3
"""Sends one mail with a 1 GiB attachment into vim32's Maildir outbox (vim32
syncs the mail to the disk) and, beside it, runs coreutils `base64` on the same
file into a file that is then synced: wall time of each and their ratio. The
outbox does more (MIME, CRLF lines, the envelope) and should still take less
time than the plain encoder. Figures only; nothing is asserted.

    bench_outbox.py --sender BIN [--emulator WINE] [--rounds N]"""
import os
import shutil
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from bench_smtp import Bench, arguments, measured  # noqa: E402

ATTACHMENT_BYTES = 1 << 30


def main():
    args = arguments(rounds=1)
    base64 = shutil.which("base64")
    bench = Bench(args, attachment_bytes=ATTACHMENT_BYTES)
    try:
        where = "under Wine" if args.emulator else "natively"
        print(f"Outbox send of a {ATTACHMENT_BYTES >> 20} MiB attachment, vim32 {where} vs {base64} into a file "
              f"(both synced to the disk); best of {args.rounds}")
        times = {}
        for name in ("vim32", "base64"):
            runs = []
            for _ in range(args.rounds):
                out = os.path.join(bench.root, "out")
                shutil.rmtree(out, ignore_errors=True)
                os.makedirs(out)
                if name == "vim32":
                    command, env = bench.vim32({"outbox": bench.path(out)})
                else:
                    target = os.path.join(out, "encoded")
                    command, env = ["sh", "-c", f'"{base64}" "$1" >"$2" && sync "$2"', "sh", bench.attachment,
                                    target], None
                seconds, _, cpu = measured(command, env, os.path.dirname(bench.sender))
                runs.append((seconds, cpu))
            times[name] = (min(r[0] for r in runs), min(r[1] for r in runs))
            print(f"  {name:<7} {times[name][0]:8.2f} s {ATTACHMENT_BYTES / 1e6 / times[name][0]:8.1f} MB/s, "
                  f"CPU {times[name][1]:.2f} s")
        print(f"  ratio outbox/base64: time {times['vim32'][0] / times['base64'][0]:.2f}, "
              f"CPU {times['vim32'][1] / times['base64'][1]:.2f}")
    finally:
        shutil.rmtree(bench.root, ignore_errors=True)


if __name__ == "__main__":
    main()
