#!/usr/bin/env python3
"""Sends mails through vim32 with vim32_sender (natively, or under Wine through
the emulator) and reads them back with Python's email package (tests/common/
outbox.py): names and subjects in RFC 2047, attachment names in RFC 2231,
attachments byte for byte, Bcc only in the envelope, and no mail at all when a
file cannot be read. Then one mail in each language, sent from a process whose
ANSI code page is that language's (under Wine, the locale's; natively the
layer's, UTF-8): every name, the subject, the text and the attachment names
come back exactly as they were typed."""
import argparse
import email
import email.policy
import os
import re
import random
import sys

import outbox  # noqa: E402
from sender_run import SenderRun, run_cases  # noqa: E402


LONG_NAME = "Šimon Åberg-Lindqvist von und zu Großherzogtum Mecklenburg-Strelitz und Ümgebung Öland"
BOOKS = {
    "VIM_PUBLIC": [
        {"name": "Mary Ann Smith", "address": "mary.smith@example.com", "sortKey": "Smith Mary Ann"},
        {"name": "Zoë Ødegård", "address": "zoe@example.com"},
        {"name": 'O\'Brien, "Pat"', "address": "pat@example.com"},
        {"name": "Hidden Person", "address": "hidden@example.com"},
        # Long enough to be folded; its encoded words break at the blanks of
        # the name (one word longer than an encoded word is split where it
        # must be, which Python's email 3.11 reads back with a blank added).
        {"name": LONG_NAME, "address": "long@example.com"},
    ],
    "VIM_PRIVATE": {"generate": 50, "prefix": "Person"},
}
SENDER = {"name": "Jürgen Weiß", "address": "jw@example.com"}

# Per language: the locale (under Wine it gives the code page), the code page,
# two names of the book, the sender's name, subject, text and attachment
# names. The double-byte names hold characters whose second byte is 0x5C, the
# byte of "\\" (表 ソ 能 in 932, 孿 in 936, 功 許 in 950; 949 has none).
LANGUAGES = [
    ("ja_JP.UTF-8", 932, ["田中 太郎", "山田 花子"], "営業部 鈴木", "売上報告 第1四半期",
     "お疲れ様です。\r\n表をお送りします。", ["表.csv", "ソフト.txt", "能力.pdf"]),
    ("zh_CN.UTF-8", 936, ["王 小明", "李 华"], "销售部 张伟", "销售报告 第一季度",
     "您好，\r\n附件是报告。", ["孿生.csv", "报告.txt"]),
    ("ko_KR.UTF-8", 949, ["김 민준", "이 서연"], "영업부 박지훈", "매출 보고서 1분기",
     "안녕하세요,\r\n보고서를 첨부합니다.", ["보고서.csv"]),
    ("zh_TW.UTF-8", 950, ["陳 大文", "林 美玲"], "業務部 黃志明", "銷售報告 第一季",
     "您好，\r\n附件是報告。", ["功能.pdf", "許可.txt"]),
    ("ru_RU.UTF-8", 1251, ["Иван Петров", "Анна Смирнова"], "Отдел продаж", "Отчёт о продажах за I квартал",
     "Здравствуйте,\r\nотчёт во вложении.", ["Отчёт.csv"]),
    ("pl_PL.UTF-8", 1250, ["Łukasz Nowak", "Zofia Wójcik"], "Dział sprzedaży", "Raport sprzedaży – I kwartał",
     "Dzień dobry,\r\nw załączniku raport.", ["Sprzedaż Łódź.csv"]),
    ("de_DE.UTF-8", 1252, ["Jürgen Weiß", "Änne Öztürk"], "Vertrieb Süd", "Umsatz März – Q1 €",
     "Grüße,\r\nanbei der Bericht.", ["Größe.txt"]),
]


class Run(SenderRun):
    def __init__(self, args):
        super().__init__(args, "vim32-mime-")

    def make_file(self, name, data, code_page=1252):
        """Creates a file whose name the sender passes in the code page: natively
        those bytes are the name; under Wine it is the Unix (UTF-8) name."""
        folder = os.path.join(self.root, "files")
        os.makedirs(folder, exist_ok=True)
        full = os.path.join(folder, name)
        codec = "utf-8" if code_page == 65001 else f"cp{code_page}"
        disk = full if self.windows else os.path.join(folder, "").encode() + name.encode(codec)
        with open(disk, "wb") as f:
            f.write(data)
        return self.path(full)

    def send(self, case, job, books=BOOKS, sender=SENDER, locale=None):
        box = os.path.join(self.root, case, "outbox")
        os.makedirs(box)
        config = {"outbox": self.path(box), "sender": sender, "addressBooks": books,
                  "callLog": self.path(os.path.join(self.root, case, "calls.log"))}
        done = self.run_sender(os.path.join(self.root, case), config, job, env={"LC_ALL": locale} if locale else None)
        return done, box

    def one_mail(self, case, done, box):
        """The one mail that the send left in the outbox; None, with the
        failure noted, when the sender failed or left another number."""
        self.check(case, done.returncode == 0, f"sender exit {done.returncode}: {done.stdout!r} {done.stderr!r}")
        mails = outbox.read_outbox(box)
        if len(mails) != 1:
            self.check(case, False, f"{len(mails)} mails")
            return None
        return mails[0]


def full_mail(run):
    case = "full"
    rng = random.Random(1234)
    binary = bytes(rng.getrandbits(8) for _ in range(1024 * 1024 + 1))  # not a multiple of 3 or 57
    crlf_text = b"line one\r\nline two\r\n\r\n=3D not encoded\n"
    attachments = [
        ("Daten.bin", "data.bin", binary),
        ("leer.txt", "empty.txt", b""),
        ("Bericht März €.pdf", "März.bin", crlf_text),
        ("x" * 120 + ".csv", "long.csv", b"a;b\r\n"),
        ('say "hi".txt', "quote.txt", b"hi"),
        ("", "noname.dat", b"\x00\x01"),
    ]
    subject = "Umsatz März – Q1 € " + "lang " * 40
    text = "Grüße,\r\nhier der Bericht = Zahlen. \r\nTab\tEnde\t\r\n" + "W" * 200 + "\r\nlone\nLF and lone\rCR"
    job = [("subject", subject), ("text", text),
           ("to", "VIM_PUBLIC", "Mary Ann Smith"), ("to", "VIM_PUBLIC", "Zoë Ødegård"),
           ("cc", "VIM_PUBLIC", 'O\'Brien, "Pat"'), ("cc", "VIM_PRIVATE", "Person 0000007"),
           ("cc", "VIM_PUBLIC", LONG_NAME),
           ("bcc", "VIM_PUBLIC", "Hidden Person")]
    for name, disk, data in attachments:
        job.append(("file", run.make_file(disk, data), name))
    done, box = run.send(case, job)
    m = run.one_mail(case, done, box)
    if m is None:
        return
    run.check(case, m["defects"] == [], f"defects {m['defects']}")
    run.check(case, m["tmp"] == [], f"left in tmp/: {m['tmp']}")
    run.check(case, m["from"] == ("Jürgen Weiß", "jw@example.com"), f"from {m['from']}")
    run.check(case, m["to"] == [("Mary Ann Smith", "mary.smith@example.com"), ("Zoë Ødegård", "zoe@example.com")],
              f"to {m['to']}")
    run.check(case, m["cc"] == [('O\'Brien, "Pat"', "pat@example.com"), ("Person 0000007", "person.0000007@example.com"),
                                (LONG_NAME, "long@example.com")], f"cc {m['cc']}")
    run.check(case, m["bcc"] == [], f"Bcc header {m['bcc']}")
    run.check(case, m["subject"] == subject, f"subject {m['subject']!r}")
    run.check(case, m["mime_version"] == "1.0" and m["date"], "Date, MIME-Version")
    # In the sender's own domain: spam filters score a made-up one.
    run.check(case, re.fullmatch(r"<[^@<>\s]+@example\.com>", m["message_id"] or "") is not None,
              f"Message-ID {m['message_id']!r} is not in the sender's domain")
    run.check(case, m["texts"] == [text.replace("\r\n", "\n")], f"texts {m['texts']!r}")
    got = [(name, data) for name, data in m["attachments"]]
    want = [(name, data) for name, _, data in attachments]
    run.check(case, [g[0] for g in got] == [w[0] for w in want], f"attachment names {[g[0] for g in got]}")
    for (gn, gd), (wn, wd) in zip(got, want):
        run.check(case, gd == wd, f"attachment {wn!r}: {len(gd or b'')} bytes back of {len(wd)}")
    env = m["envelope"]
    run.check(case, [a["address"] for a in env["bcc"]] == ["hidden@example.com"], f"envelope bcc {env['bcc']}")
    run.check(case, [a["address"] for a in env["to"]] == ["mary.smith@example.com", "zoe@example.com"], "envelope to")
    run.check(case, env["from"]["address"] == "jw@example.com", "envelope from")
    with open(os.path.join(box, "new", m["file"]), "rb") as f:
        raw = f.read()
    run.check(case, b"hidden" not in raw.lower(), "the Bcc recipient shows in the mail")
    lines = raw.split(b"\r\n")
    run.check(case, all(b"\n" not in l and b"\r" not in l for l in lines), "a line does not end in CRLF")
    long_lines = [l for l in lines if len(l) > 78]
    run.check(case, not long_lines, f"lines over 78 characters: {long_lines}")
    run.check(case, all(b < 128 for b in raw), "a byte outside 7-bit ASCII")


def header_injection(run):
    case = "injection"
    subject = "Hello\r\nBcc: evil@example.com\r\nX-Evil: 1"
    done, box = run.send(case, [("subject", subject), ("text", "body"), ("to", "VIM_PUBLIC", "Mary Ann Smith")])
    m = run.one_mail(case, done, box)
    if m is None:
        return
    run.check(case, m["subject"] == subject, f"subject {m['subject']!r}")
    run.check(case, m["bcc"] == [] and m["to"] == [("Mary Ann Smith", "mary.smith@example.com")],
              f"headers from the subject: to {m['to']} bcc {m['bcc']}")
    run.check(case, m["texts"] == ["body"] and m["attachments"] == [], "a plain text mail")


def unreadable_file(run):
    case = "unreadable"
    good = run.make_file("good.bin", b"g" * 300000)
    missing = run.path(os.path.join(run.root, "files", "missing.pdf"))
    done, box = run.send(case, [("subject", "s"), ("to", "VIM_PUBLIC", "Mary Ann Smith"),
                                ("file", good, "good.bin"), ("file", missing, "missing.pdf")])
    run.check(case, done.returncode == 16, f"sender exit {done.returncode}, not status 16: {done.stdout!r}")
    run.check(case, b"VIMSendMessage" in done.stdout, f"{done.stdout!r}")
    run.check(case, os.listdir(os.path.join(box, "new")) == [], "a mail in new/")
    run.check(case, os.listdir(os.path.join(box, "tmp")) == [], "a half mail in tmp/")


def language_mails(run):
    """Under Wine each language in its locale; natively in UTF-8, the code page
    the layer has for every script, and German also in 1252."""
    cases = [(l, cp, *rest) for l, cp, *rest in LANGUAGES]
    if not run.windows:
        cases = [(None, 65001, *rest) for _, _, *rest in LANGUAGES] + [
            (None, 1252, *rest) for l, cp, *rest in LANGUAGES if cp == 1252]
    for locale, code_page, names, sender_name, subject, text, files in cases:
        case = f"language-{code_page}-{len(files)}-{names[0].split()[0]}"
        sender = {"name": sender_name, "address": "sender@example.com"}
        books = {"VIM_PUBLIC": [{"name": names[0], "address": "first@example.com"},
                                {"name": names[1], "address": "second@example.com"},
                                {"name": "Anna Baker", "address": "anna@example.com"}]}
        attachments = [(name, run.make_file(f"{code_page}-{i}-{name}", name.encode("utf-8") * 3, code_page))
                       for i, name in enumerate(files)]
        # The names as a person types them: the first in upper case where the
        # script has case, matched ignoring it.
        job = [("codepage", str(code_page)), ("subject", subject), ("text", text),
               ("to", "VIM_PUBLIC", "".join(c.upper() if len(c.upper()) == 1 else c for c in names[0])),
               ("cc", "VIM_PUBLIC", names[1])]
        job += [("file", path, name) for name, path in attachments]
        done, box = run.send(case, job, books=books, sender=sender, locale=locale)
        m = run.one_mail(case, done, box)
        if m is None:
            continue
        run.check(case, m["defects"] == [], f"defects {m['defects']}")
        run.check(case, m["from"] == (sender_name, "sender@example.com"), f"from {m['from']}")
        run.check(case, m["to"] == [(names[0], "first@example.com")], f"to {m['to']}")
        run.check(case, m["cc"] == [(names[1], "second@example.com")], f"cc {m['cc']}")
        run.check(case, m["subject"] == subject, f"subject {m['subject']!r}")
        # CRLF is a text's line break: quoted-printable gives it back as LF, base64 as it was.
        run.check(case, [t.replace("\r\n", "\n") for t in m["texts"]] == [text.replace("\r\n", "\n")],
                  f"texts {m['texts']!r}")
        run.check(case, m["attachments"] == [(name, name.encode("utf-8") * 3) for name in files],
                  f"attachments {m['attachments']!r}")
        env = m["envelope"]
        run.check(case, [a["name"] for a in env["to"] + env["cc"]] == names, f"envelope {env}")
        with open(os.path.join(box, "new", m["file"]), "rb") as f:
            raw = f.read()
        run.check(case, all(b < 128 for b in raw), "a byte outside 7-bit ASCII")
        run.check(case, all(len(l) <= 78 for l in raw.split(b"\r\n")), "a line over 78 characters")


def long_words(run):
    """Names of one word too long for one encoded word, first in their header:
    every line stays within 78 characters. (Python's email reads such a word
    back with a blank where the encoded words meet.)"""
    case = "long-words"
    names = ["Ühringer-Mecklenburg-Strelitz-Hohenzollern-Sigmaringen-Wittelsbach", "Ивановская-Петропавловская-Смирновская"]
    books = {"VIM_PUBLIC": [{"name": n, "address": f"n{i}@example.com"} for i, n in enumerate(names)]}
    sender = {"name": names[0], "address": "s@example.com"}
    job = [("codepage", "65001"), ("subject", "s"), ("to", "VIM_PUBLIC", names[0]), ("cc", "VIM_PUBLIC", names[1])]
    if run.windows:
        job = job[1:]
        job[2] = ("cc", "VIM_PUBLIC", names[0])  # Cyrillic has no form in 1252
    done, box = run.send(case, job, books=books, sender=sender)
    m = run.one_mail(case, done, box)
    if m is None:
        return
    run.check(case, m["from"][0].replace(" ", "") == names[0], f"from {m['from']}")
    run.check(case, m["to"][0][0].replace(" ", "") == names[0], f"to {m['to']}")
    with open(os.path.join(box, "new", m["file"]), "rb") as f:
        lines = f.read().split(b"\r\n")
    run.check(case, all(len(l) <= 78 for l in lines), f"lines over 78: {[l for l in lines if len(l) > 78]}")


# Attachments as a report exports them: the name they travel under, their
# bytes, and the media type and charset a mail client needs to show them. A
# text's charset is its byte order mark's, else US-ASCII or UTF-8 where the
# bytes are that, else the sender's ANSI code page (1252 here). The names are
# made up, in the languages a report might be named in (Anschreiben, German
# for "cover letter"), and the bytes are made here: no more than the first bytes of each
# format (a PDF header, the ZIP signature of Office and OpenDocument files, the
# compound-file signature D0 CF 11 E0 of a Word 97 .doc, the PNG and JPEG
# signatures), since the media type follows the name alone and only a text's
# charset reads its bytes.
MEDIA_CASES = [
    ("Bericht.pdf", b"%PDF-1.4\n%\xe2\xe3\xcf\xd3\n", "application/pdf", None),
    ("Umsatz.CSV", "Größe;Preis €\r\n".encode("cp1252"), "text/csv", "windows-1252"),
    ("summary.txt", "Grüße, Zoë\r\n".encode("utf-8"), "text/plain", "utf-8"),
    ("bom.txt", b"\xef\xbb\xbf" + "Straße".encode("utf-8"), "text/plain", "utf-8"),
    ("wide.txt", "\ufeffПривет, Grüße".encode("utf-16-le"), "text/plain", "utf-16"),
    ("plain.csv", b"a;b\r\n1;2\r\n", "text/csv", "us-ascii"),
    ("overlong.txt", b"\xc0\xafcaf\xe9", "text/plain", "windows-1252"),
    ("cut.txt", "Grüß".encode("utf-8")[:-1], "text/plain", "windows-1252"),
    ("page.html", b"<p>Hello</p>", "text/html", "us-ascii"),
    ("data.xml", b"<?xml version='1.0'?><a/>", "application/xml", None),
    ("data.json", b"{}", "application/json", None),
    ("Tabelle.xlsx", b"PK\x03\x04", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet", None),
    ("Folien.pptx", b"PK\x03\x04", "application/vnd.openxmlformats-officedocument.presentationml.presentation",
     None),
    ("Anschreiben.doc", b"\xd0\xcf\x11\xe0", "application/msword", None),
    ("calc.ods", b"PK\x03\x04", "application/vnd.oasis.opendocument.spreadsheet", None),
    ("Chart.PNG", b"\x89PNG\r\n\x1a\n", "image/png", None),
    ("photo.jpeg", b"\xff\xd8\xff", "image/jpeg", None),
    ("archive.zip", b"PK\x05\x06" + b"\0" * 18, "application/zip", None),
    ("report.rpt", b"\x00\x01", "application/octet-stream", None),
    ("README", b"no extension", "application/octet-stream", None),
    ("a-rather-long-file-name-of-exactly-sixty-characters-here.csv", b"x;y", "text/csv", "us-ascii"),
]


def media_types(run):
    """Every attachment's media type, charset, name and bytes, read by both of
    the email package's parsers, and the text decoded by that charset is the
    text."""
    case = "media-types"
    job = [("codepage", "1252"), ("subject", "types"), ("text", "see attached"), ("to", "VIM_PUBLIC", "Mary Ann Smith")]
    if run.windows:
        job = job[1:]  # the locale's code page: 1252
    for i, (name, data, _, _) in enumerate(MEDIA_CASES):
        job.append(("file", run.make_file(f"media-{i}", data), name))
    done, box = run.send(case, job, locale="de_DE.UTF-8" if run.windows else None)
    m = run.one_mail(case, done, box)
    if m is None:
        return
    run.check(case, m["defects"] == [], f"defects {m['defects']}")
    path = os.path.join(box, "new", m["file"])
    with open(path, "rb") as f:
        raw = f.read()
    lines = raw.split(b"\r\n")
    run.check(case, all(len(l) <= 78 for l in lines), f"lines over 78: {[l for l in lines if len(l) > 78]}")
    message = email.message_from_bytes(raw, policy=email.policy.default)
    parts = [p for p in message.walk() if p.is_attachment()]
    run.check(case, len(parts) == len(MEDIA_CASES), f"{len(parts)} attachments")
    for part, (name, data, media_type, charset) in zip(parts, MEDIA_CASES):
        what = f"{name}: {part['Content-Type']}"
        run.check(case, part.get_filename() == name, what)
        run.check(case, part.get_content_type() == media_type, what)
        run.check(case, str(part.get_param("charset") or "").lower() == (charset or ""), what)
        run.check(case, part.get_payload(decode=True) == data, f"{name}: bytes")
        if charset:
            run.check(case, part.get_content() == data.decode(charset), f"{name}: text")
    # The same mail read again through the email package's other reading: the
    # compat32 policy's parser and the legacy Message API, which parse the
    # headers and parameters (RFC 2231 names among them) by code of their own.
    leaves = [p for p in email.message_from_bytes(raw, policy=email.policy.compat32).walk()
              if not p.is_multipart()][1:]  # after the text
    run.check(case, len(leaves) == len(MEDIA_CASES), f"compat32: {len(leaves)} attachments")
    for leaf, (name, data, media_type, charset) in zip(leaves, MEDIA_CASES):
        run.check(case, leaf.get_content_type() == media_type, f"compat32: {name} is {leaf.get_content_type()}")
        leaf_charset = str(leaf.get_param("charset") or "")
        run.check(case, leaf_charset.lower() == (charset or ""), f"compat32: {name} charset {leaf_charset}")
        run.check(case, leaf.get_filename() == name, f"compat32: {name} named {leaf.get_filename()!r}")
        run.check(case, leaf.get_payload(decode=True) == data, f"compat32: {name} bytes")


def shift_jis_text(run):
    """A text in the code page of a Japanese caller is Shift_JIS."""
    case = "shift-jis"
    text = "売上報告 第1四半期".encode("cp932")
    job = [("codepage", "932"), ("subject", "s"), ("to", "VIM_PUBLIC", "Mary Ann Smith"),
           ("file", run.make_file("sjis.txt", text), "report.txt")]
    if run.windows:
        job = job[1:]
    done, box = run.send(case, job, locale="ja_JP.UTF-8" if run.windows else None)
    m = run.one_mail(case, done, box)
    if m is None:
        return
    with open(os.path.join(box, "new", m["file"]), "rb") as f:
        message = email.message_from_binary_file(f, policy=email.policy.default)
    part = next(p for p in message.walk() if p.is_attachment())
    run.check(case, part.get_content_type() == "text/plain" and part.get_param("charset") == "Shift_JIS",
              part["Content-Type"])
    run.check(case, part.get_content() == text.decode("cp932"), "the text")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--sender", required=True)
    parser.add_argument("--emulator", default="")
    args = parser.parse_args()
    cases = (full_mail, header_injection, unreadable_file, language_mails, long_words, media_types, shift_jis_text)
    return run_cases(Run(args), [(case.__name__, case) for case in cases])


if __name__ == "__main__":
    sys.exit(main())
