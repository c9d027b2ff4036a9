#!/usr/bin/env python3
"""End to end: exporthost opens the plug-in with addressing options on a vim32
mail system, the names are resolved against its books, the report files are
sent, and the mail in the outbox is read back with Python's email package.
Then the same through vim32's SMTP transport to a real SMTP server (aiosmtpd:
run this with Debian's /usr/bin/python3), where a refused recipient must reach
the host's error text with the server's words.

    end_to_end_test.py BIN_DIR [EMULATOR...]

BIN_DIR holds exporthost, the plug-in, vim32 and the resource modules; the
EMULATOR words (for the win64 build: the Wine runner) come before the program.
"""
import email
import email.policy
import json
import os
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

from smtp_server import SmtpServer  # noqa: E402

BIN = Path(sys.argv[1]).resolve()
EMULATOR = sys.argv[2:]
WINDOWS = bool(EMULATOR)

BOOKS = {
    "VIM_PUBLIC": [
        {"name": "Mary Ann Smith", "address": "mary.smith@example.com", "sortKey": "Smith Mary Ann"},
        {"name": "Robert Jones", "address": "robert.jones@example.com", "sortKey": "Jones Robert"},
        {"name": "Ann Lee", "address": "ann.lee@example.com", "sortKey": "Lee Ann"},
        {"name": "J\u00fcrgen M\u00fcller", "address": "juergen.mueller@example.com", "sortKey": "Mueller"},
        {"name": "Twin Name", "address": "twin.public@example.com"},
    ],
    "VIM_PRIVATE": [
        {"name": "Report Archive", "address": "archive@example.com"},
        {"name": "Board Office", "address": "board@example.com"},
        {"name": "Twin Name", "address": "twin.private@example.com"},
    ],
}


def host_path(path):
    """A path as the program sees it: Wine shows the Unix root as drive Z:."""
    path = str(Path(path).resolve())
    return "Z:" + path.replace("/", "\\") if WINDOWS else path


class SendThroughExporthost(unittest.TestCase):
    def setUp(self):
        self.folder = Path(tempfile.mkdtemp(prefix="vimdest-e2e-"))
        self.outbox = self.folder / "outbox"
        config = {
            "outbox": host_path(self.outbox),
            "callLog": host_path(self.folder / "calls.log"),
            "logon": {"require": "password", "password": "p\u00e4ss word"},
            "sender": {"name": "Jane Smith", "address": "jane.smith@example.com"},
            "addressBooks": BOOKS,
        }
        (self.folder / "vim32.json").write_text(json.dumps(config), encoding="utf-8")
        (self.folder / "password.txt").write_bytes("p\u00e4ss word\n".encode("cp1252"))
        self.message = "Gr\u00fc\u00dfe,\r\nthe report is attached.\r\n\u20ac 12,50 each.\r\n"
        (self.folder / "message.txt").write_bytes(self.message.encode("cp1252"))
        report = self.folder / "report"
        report.mkdir()
        self.files = {
            "figures.bin": bytes(range(256)) * 64 + os.urandom(5000),
            "table.csv": b"Region,Q1\r\nNorth,120450\r\n",
            "empty.txt": b"",
        }
        for name, data in self.files.items():
            (report / name).write_bytes(data)
        self.paths = [host_path(report / name) for name in self.files]

    def send(self, to, cc=None, bcc=None):
        args = [*EMULATOR, str(BIN / ("exporthost.exe" if WINDOWS else "exporthost")), "send",
                "--to", to, "--subject", "Sales report 2026",
                "--message-file", host_path(self.folder / "message.txt"),
                "--password-file", host_path(self.folder / "password.txt"), "--no-dialogs"]
        if cc:
            args += ["--cc", cc]
        if bcc:
            args += ["--bcc", bcc]
        env = dict(os.environ, VIM32_CONFIG=host_path(self.folder / "vim32.json"))
        return subprocess.run(args + self.paths, cwd=BIN, env=env, capture_output=True, timeout=120)

    def mails(self):
        new = self.outbox / "new"
        return sorted(new.iterdir()) if new.exists() else []

    def test_a_mail_with_every_recipient_class_and_attachment(self):
        run = self.send("mary ann smith; ROBERT JONES", cc="Ann Lee", bcc="report archive;Board Office")
        self.assertEqual(run.returncode, 0, run.stderr.decode(errors="replace"))
        mails = self.mails()
        self.assertEqual(len(mails), 1)
        raw = mails[0].read_bytes()
        mail = email.message_from_bytes(raw, policy=email.policy.default)

        def addresses(header):
            return [(a.display_name, a.addr_spec) for a in mail[header].addresses] if mail[header] else []

        self.assertEqual(addresses("From"), [("Jane Smith", "jane.smith@example.com")])
        self.assertEqual(addresses("To"), [("Mary Ann Smith", "mary.smith@example.com"),
                                           ("Robert Jones", "robert.jones@example.com")])
        self.assertEqual(addresses("Cc"), [("Ann Lee", "ann.lee@example.com")])
        self.assertIsNone(mail["Bcc"])
        self.assertNotIn(b"archive@example.com", raw, "a Bcc address shows nowhere in the mail")
        self.assertEqual(mail["Subject"], "Sales report 2026")

        body = mail.get_body(preferencelist=("plain",))
        self.assertEqual(body.get_content().replace("\r\n", "\n"), self.message.replace("\r\n", "\n"))

        attachments = {part.get_filename(): part.get_payload(decode=True) for part in mail.iter_attachments()}
        self.assertEqual(list(attachments), list(self.files), "every file, in order, under its name")
        for name, data in self.files.items():
            self.assertEqual(attachments[name], data, name)

        envelope = json.loads((self.outbox / "envelope" / (mails[0].name + ".json")).read_text(encoding="utf-8"))
        self.assertEqual([a["address"] for a in envelope["to"]], ["mary.smith@example.com", "robert.jones@example.com"])
        self.assertEqual([a["address"] for a in envelope["cc"]], ["ann.lee@example.com"])
        self.assertEqual([a["address"] for a in envelope["bcc"]], ["archive@example.com", "board@example.com"])

        calls = (self.folder / "calls.log").read_text(encoding="utf-8", errors="replace")
        self.assertNotIn("p\u00e4ss", calls)
        self.assertEqual(calls.count("VIMSendMessage"), 1)

    def test_names_that_cannot_be_settled_send_nothing(self):
        for to, code, words in (("Nobody Known", 255, "No match could be found for <Nobody Known>."),
                                ("Twin Name", 6, "")):
            with self.subTest(to=to):
                run = self.send(to)
                self.assertEqual(run.returncode, code, run.stderr.decode(errors="replace"))
                self.assertIn(words, run.stderr.decode("utf-8", errors="replace"))
                self.assertEqual(self.mails(), [])


class SendThroughSmtp(SendThroughExporthost):
    """The same way with vim32 submitting to an SMTP server on 127.0.0.1."""

    def setUp(self):
        super().setUp()
        self.server = SmtpServer(security="none", refuse={"robert.jones@example.com"}).start()
        self.addCleanup(self.server.stop)
        config = json.loads((self.folder / "vim32.json").read_text(encoding="utf-8"))
        config.update(transport="smtp", smtp={"host": "127.0.0.1", "port": self.server.port, "security": "none"})
        (self.folder / "vim32.json").write_text(json.dumps(config), encoding="utf-8")

    def mails(self):
        return self.server.messages

    def test_a_mail_with_every_recipient_class_and_attachment(self):
        run = self.send("mary ann smith", cc="Ann Lee", bcc="report archive;Board Office")
        self.assertEqual(run.returncode, 0, run.stderr.decode(errors="replace"))
        self.assertEqual(len(self.server.messages), 1)
        got = self.server.messages[0]
        self.assertEqual(got["rcpt_tos"], ["mary.smith@example.com", "ann.lee@example.com",
                                           "archive@example.com", "board@example.com"])
        mail = email.message_from_bytes(got["content"], policy=email.policy.default)
        self.assertIsNone(mail["Bcc"])
        attachments = {part.get_filename(): part.get_payload(decode=True) for part in mail.iter_attachments()}
        self.assertEqual(attachments, self.files)

    def test_a_refused_recipient_sends_nothing_and_the_host_shows_the_reply(self):
        run = self.send("mary ann smith; ROBERT JONES")
        self.assertNotEqual(run.returncode, 0)
        self.assertIn("550 5.1.1 <robert.jones@example.com>: Recipient address rejected",
                      run.stderr.decode("utf-8", errors="replace"))
        self.assertEqual(self.server.messages, [])
        self.assertEqual(self.server.resets, 1)


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0], "-v"])
