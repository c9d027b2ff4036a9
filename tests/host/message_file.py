#!/usr/bin/python3
"""exporthost reads --message-file as UTF-8 (with or without a byte order mark),
as UTF-16 with one, else as ANSI text, and refuses with 65, naming the
character, a text the ANSI code page (1252 here) cannot hold; each mail's text
is read back with Python's email package. Natively it also shows the report
files and their sizes on a terminal (a pseudo-terminal here) and nothing on a
pipe.

    message_file.py --host EXPORTHOST --report FILE [--emulator WINE]"""
import email
import email.policy
import json
import os
import pty
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
import host_script  # noqa: E402

TEXT = "Viele Grüße\r\naus Köln"
CASES = [
    # (case, file bytes, exit status, what the mail's text or the error holds)
    ("utf-8", TEXT.encode("utf-8"), 0, TEXT),
    ("utf-8 with its mark", b"\xef\xbb\xbf" + TEXT.encode("utf-8"), 0, TEXT),
    ("utf-16 little-endian", b"\xff\xfe" + TEXT.encode("utf-16-le"), 0, TEXT),
    ("utf-16 big-endian", b"\xfe\xff" + TEXT.encode("utf-16-be"), 0, TEXT),
    ("ansi", TEXT.encode("cp1252"), 0, TEXT),
    ("ascii", b"plain words", 0, "plain words"),
    ("utf-8 beyond the code page", "Grüße 中文".encode("utf-8"), 65,
     'has a character that the ANSI code page 1252 cannot hold: "中" (U+4E2D)'),
    ("utf-16 beyond the code page", b"\xff\xfe" + "Привет".encode("utf-16-le"), 65,
     'cannot hold: "П" (U+041F)'),
    ("utf-16 cut", b"\xff\xfeA\x00B", 65, "an odd number of bytes"),
    # A NUL would cut the text the plug-in is handed: refused, by its line.
    ("utf-16 with a NUL", b"\xff\xfe" + "first\r\na\0b".encode("utf-16-le"), 65, "a NUL character on line 2"),
    ("utf-8 with a NUL", "first\nsecond\nGrü\0ße".encode("utf-8"), 65, "a NUL character on line 3"),
    ("ansi with a NUL", b"Gr\xfc\x00\xdfe", 65, "a NUL character on line 1"),
    ("utf-16 with a lone surrogate", b"\xff\xfe" + "ab\n".encode("utf-16-le") + b"\x00\xd8" + "c".encode("utf-16-le"),
     65, "a lone surrogate U+D800 on line 2"),
]


def main():
    args = host_script.arguments()
    path = host_script.path_for(bool(args.emulator))
    root = tempfile.mkdtemp(prefix="exporthost-message-")
    failures = []
    try:
        outbox = os.path.join(root, "outbox")
        config = {"outbox": path(outbox),
                  "addressBooks": {"VIM_PUBLIC": [{"name": "Anna Baker", "address": "anna.baker@example.com"}]}}
        with open(os.path.join(root, "vim32.json"), "w") as f:
            json.dump(config, f)
        env = dict(os.environ, VIM32_CONFIG=path(os.path.join(root, "vim32.json")), VIMDEST_ANSI_CODE_PAGE="1252",
                   LC_ALL="de_DE.UTF-8")
        env.pop("VIMDEST_PASSWORD", None)
        base = ([args.emulator] if args.emulator else []) + [args.host, "send", "--to", "Anna Baker", "--subject",
                                                             "Q3", "--no-dialogs"]
        for i, (case, data, status, want) in enumerate(CASES):
            message = os.path.join(root, f"message-{i}.txt")
            with open(message, "wb") as f:
                f.write(data)
            done = subprocess.run(base + ["--message-file", path(message), path(args.report)], env=env,
                                  stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=120)
            out = (done.stdout + done.stderr).decode("utf-8", "replace")
            if done.returncode != status:
                failures.append(f"{case}: exit {done.returncode}, expected {status}:\n{out}")
                continue
            if status != 0:
                if want not in out:
                    failures.append(f"{case}: {want!r} not in:\n{out}")
                continue
            new = os.path.join(outbox, "new")
            newest = max((os.path.join(new, n) for n in os.listdir(new)), key=os.path.getmtime)
            with open(newest, "rb") as f:
                mail = email.message_from_binary_file(f, policy=email.policy.default)
            texts = [p.get_content() for p in mail.walk() if p.get_content_type() == "text/plain"
                     and not p.is_attachment()]
            if [t.replace("\r\n", "\n") for t in texts] != [want.replace("\r\n", "\n")]:
                failures.append(f"{case}: the mail's text is {texts!r}")
            os.remove(newest)
        if not args.emulator:
            failures += progress(base + [path(args.report)], env, args.report)
    finally:
        shutil.rmtree(root, ignore_errors=True)
    for f in failures:
        print("FAIL", f)
    if failures:
        return 1
    print("all cases passed")
    return 0


def progress(command, env, report):
    """The files and their sizes on a terminal; nothing of them on a pipe."""
    failures = []
    size = os.path.getsize(report)
    shown = f"sending 1 report file(s), {size} bytes:\r\n  {report} ({size} bytes)"
    primary, secondary = pty.openpty()
    done = subprocess.run(command, env=env, stdout=subprocess.PIPE, stderr=secondary, timeout=120)
    os.close(secondary)
    seen = b""
    try:
        while True:
            chunk = os.read(primary, 4096)
            if not chunk:
                break
            seen += chunk
    except OSError:
        pass  # the terminal's other end closed
    os.close(primary)
    terminal = seen.decode("utf-8", "replace")
    if done.returncode != 0 or shown not in terminal:
        failures.append(f"progress: exit {done.returncode}, {shown!r} not on the terminal:\n{terminal}")
    piped = subprocess.run(command, env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=120)
    if piped.returncode != 0 or b"sending" in piped.stderr + piped.stdout:
        failures.append(f"progress on a pipe: exit {piped.returncode}: {piped.stderr!r}")
    return failures


if __name__ == "__main__":
    sys.exit(main())
