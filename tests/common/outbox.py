#!/usr/bin/env python3
"""Reads the vim32 outbox (a Maildir) with Python's standard email package.

As a module:  read_outbox(path) -> list of mails, oldest first, each a dict:
    file         the mail's file name in new/
    from         (display name, address)
    to, cc       lists of (display name, address) from the headers
    bcc          the Bcc header's addresses (vim32 never writes one)
    subject      the decoded subject
    date, message_id, mime_version
    texts        the decoded text/plain parts that are not attachments
    attachments  list of (file name, bytes)
    envelope     the envelope file beside the mail: {"from", "to", "cc", "bcc"}, each
                 address a {"name", "address"} record
    defects      the parser's complaints about the mail and its parts (none expected)
    tmp          files left in tmp/ (none expected)
As a program:  outbox.py OUTBOX  prints that list as JSON, attachments as name, size
and SHA-256.
"""
import email
import email.policy
import hashlib
import json
import os
import sys


def _addresses(header):
    if header is None:
        return []
    return [(a.display_name, a.addr_spec) for a in header.addresses]


def read_mail(path, envelope_dir=None):
    with open(path, "rb") as f:
        message = email.message_from_binary_file(f, policy=email.policy.default)
    mail = {
        "file": os.path.basename(path),
        "from": (_addresses(message["From"]) or [("", "")])[0],
        "to": _addresses(message["To"]),
        "cc": _addresses(message["Cc"]),
        "bcc": _addresses(message["Bcc"]),
        "subject": str(message["Subject"]) if message["Subject"] is not None else None,
        "date": str(message["Date"]) if message["Date"] is not None else None,
        "message_id": str(message["Message-ID"]) if message["Message-ID"] is not None else None,
        "mime_version": str(message["MIME-Version"]) if message["MIME-Version"] is not None else None,
        "texts": [],
        "attachments": [],
        "defects": [repr(d) for d in message.defects],
    }
    for part in message.walk():
        mail["defects"] += [repr(d) for d in part.defects]
        if part.is_multipart():
            continue
        if part.is_attachment():
            mail["attachments"].append((part.get_filename(), part.get_payload(decode=True)))
        elif part.get_content_type() == "text/plain":
            mail["texts"].append(part.get_content())
    if envelope_dir is not None:
        envelope = os.path.join(envelope_dir, mail["file"] + ".json")
        with open(envelope, encoding="utf-8") as f:
            mail["envelope"] = json.load(f)
    return mail


def read_outbox(outbox):
    new = os.path.join(outbox, "new")
    names = sorted(os.listdir(new)) if os.path.isdir(new) else []
    tmp = os.path.join(outbox, "tmp")
    left = sorted(os.listdir(tmp)) if os.path.isdir(tmp) else []
    mails = [read_mail(os.path.join(new, n), os.path.join(outbox, "envelope")) for n in names]
    for m in mails:
        m["tmp"] = left
    return mails


def _printable(mail):
    out = dict(mail)
    out["attachments"] = [
        {"name": name, "size": len(data), "sha256": hashlib.sha256(data).hexdigest()}
        for name, data in mail["attachments"]
    ]
    return out


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit("usage: outbox.py OUTBOX")
    print(json.dumps([_printable(m) for m in read_outbox(sys.argv[1])], indent=2, ensure_ascii=False))
