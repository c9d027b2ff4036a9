#!/usr/bin/env python3
"""Prints the newest mail of a Maildir outbox as a person would look at it:
the headers, the text, every attachment (name, type, size, and whether it is
byte for byte the file that was exported), and the envelope, where the Bcc
recipients stand since no header of the mail shows them. The folder of mails
that the demo's SMTP server received is read the same way; its envelope is
the SMTP one (MAIL FROM, RCPT TO)."""
import email
import email.policy
import hashlib
import json
import sys
from pathlib import Path


def newest_mail(outbox):
    mails = sorted((outbox / "new").iterdir(), key=lambda p: (p.stat().st_mtime_ns, p.name))
    if not mails:
        sys.exit(f"no mail in {outbox / 'new'}")
    return mails[-1]


def main():
    outbox = Path(sys.argv[1])
    originals = {Path(p).name: Path(p) for p in sys.argv[2:]}
    path = newest_mail(outbox)
    message = email.message_from_bytes(path.read_bytes(), policy=email.policy.default)

    print(f"mail {path.name} ({path.stat().st_size} bytes)")
    for header in ("From", "To", "Cc", "Bcc", "Subject", "Date", "Message-ID", "MIME-Version"):
        value = message.get(header)
        if value is not None:
            print(f"  {header + ':':14}{value}")
    if message.get("Bcc") is not None:
        sys.exit("a Bcc header is in the mail")

    body = message.get_body(preferencelist=("plain",))
    print("  text:")
    for line in (body.get_content() if body else "").splitlines():
        print(f"    | {line}")

    print("  attachments:")
    for part in message.iter_attachments():
        data = part.get_payload(decode=True)
        name = part.get_filename()
        same = ""
        if name in originals:
            same = "  same bytes as the report file" if originals[name].read_bytes() == data else "  DIFFERS from the file"
        print(f"    {name:18} {part.get_content_type():26} {len(data):6} bytes  "
              f"sha256 {hashlib.sha256(data).hexdigest()[:16]}{same}")

    envelope = json.loads((outbox / "envelope" / (path.name + ".json")).read_text(encoding="utf-8"))
    if "rcpt_tos" in envelope:
        print("  SMTP envelope:")
        print(f"    MAIL FROM: <{envelope['mail_from']}> {' '.join(envelope['mail_options'])}")
        for address in envelope["rcpt_tos"]:
            print(f"    RCPT TO:   <{address}>")
        return
    print("  envelope:")
    for cls in ("to", "cc", "bcc"):
        people = ", ".join(f"{a['name']} <{a['address']}>" for a in envelope[cls]) or "-"
        print(f"    {cls + ':':5} {people}")


if __name__ == "__main__":
    main()
