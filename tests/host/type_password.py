#!/usr/bin/env python3
"""Runs a program on a terminal of its own, types PASSWORD when it prompts
"password: ", and passes on its exit status; prints what the terminal showed.

    type_password.py PASSWORD PROGRAM ARGS...
"""
import os
import pty
import sys

password, command = sys.argv[1].encode(), sys.argv[2:]
pid, terminal = pty.fork()
if pid == 0:
    os.execvp(command[0], command)
shown, typed = b"", False
while True:
    try:
        chunk = os.read(terminal, 4096)
    except OSError:  # the program has ended and closed the terminal
        break
    if not chunk:
        break
    shown += chunk
    if not typed and shown.endswith(b"password: "):
        os.write(terminal, password + b"\n")
        typed = True
sys.stdout.write(shown.decode("utf-8", "replace"))
sys.exit(os.waitstatus_to_exitcode(os.waitpid(pid, 0)[1]))
