#!/usr/bin/python3
"""Sends one mail with a 1 GiB attachment into vim32's Maildir outbox (vim32
syncs the mail to the disk) and, alternately with it, writes the same bytes
in other ways into a file that is then synced:
  cat      the mail vim32 wrote, copied: the floor, page-cache writes and the
           sync, with no encoding at all;
  modp     the attachment in base64 lines through libmodpbase64, a plain
           table encoder (bench/modp_base64.c), when it is built;
  base64   coreutils' base64 of the attachment.
Time and CPU of each, median (min-max), and vim32's ratio to each, median
(min-max) of the rounds. Figures only; nothing is asserted.

    bench_outbox.py --sender BIN [--modp BIN] [--emulator WINE] [--rounds N]"""
import os
import shutil
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import measure  # noqa: E402
from bench_smtp import Bench, arguments  # noqa: E402

ATTACHMENT_BYTES = 1 << 30


def main():
    args = arguments(rounds=3, extra=(("--modp", ""),))
    bench = Bench(args, attachment_bytes=ATTACHMENT_BYTES, certificates=False)
    try:
        out = os.path.join(bench.root, "out")
        mail = os.path.join(bench.root, "mail.eml")
        # The mail itself, for cat.
        os.rename(bench.prepare_mail(), mail)
        shutil.rmtree(os.path.join(bench.root, "outbox"))
        base64 = shutil.which("base64")
        peers = {"cat": f'cat "$1" >"$3"', "base64": f'"{base64}" "$2" >"$3"'}
        if args.modp:
            peers["modp"] = f'"{os.path.abspath(args.modp)}" "$2" "$3"'
        commands = {"vim32": bench.vim32({"outbox": bench.path(out)})}
        for name, script in peers.items():
            commands[name] = (["sh", "-c", script + ' && sync "$3"', "sh", mail, bench.attachment,
                               os.path.join(out, "encoded")], None)
        where = "under Wine" if args.emulator else "natively"
        print(f"Outbox send of a {ATTACHMENT_BYTES >> 20} MiB attachment ({os.path.getsize(mail) / 2**30:.2f} GiB "
              f"mail), vim32 {where}, against {', '.join(peers)} into a synced file; {args.rounds} rounds, "
              f"the order turned each round; median (min-max)")
        runs = {name: [] for name in commands}
        order = list(commands)
        for i in range(args.rounds):
            for name in order[i % len(order):] + order[:i % len(order)]:
                shutil.rmtree(out, ignore_errors=True)
                os.makedirs(out)
                command, env = commands[name]
                runs[name].append(measure.run(command, env, os.path.dirname(bench.sender),
                                              wine=bool(args.emulator) and name == "vim32"))
        for name, rs in runs.items():
            seconds = measure.statistics.median(r.seconds for r in rs)
            print(f"  {name:<7} {measure.summary([r.seconds for r in rs]):>18} s "
                  f"{ATTACHMENT_BYTES / 1e6 / seconds:8.1f} MB/s, CPU {measure.summary([r.cpu for r in rs])} s")
        for name in peers:
            print(f"  vim32/{name}: time {measure.summary(measure.ratios(runs['vim32'], runs[name], lambda r: r.seconds))}"
                  f", CPU {measure.summary(measure.ratios(runs['vim32'], runs[name], lambda r: r.cpu))}")
    finally:
        shutil.rmtree(bench.root, ignore_errors=True)


if __name__ == "__main__":
    main()
