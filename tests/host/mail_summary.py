#!/usr/bin/env python3
"""Prints the subject and the attachment names of a mail, decoded, one a line:

    Subject: TEXT
    Attachment: NAME

    mail_summary.py MAIL_FILE
"""
import email
import email.policy
import sys

with open(sys.argv[1], "rb") as file:
    mail = email.message_from_binary_file(file, policy=email.policy.default)
lines = ["Subject: " + str(mail["Subject"])]
lines += ["Attachment: " + str(part.get_filename()) for part in mail.iter_attachments()]
sys.stdout.buffer.write(("\n".join(lines) + "\n").encode("utf-8"))
