#!/usr/bin/python3
"""A person on a Japanese, Chinese (Simplified or Traditional), Korean, Russian,
Polish or German system addresses a report in the plug-in's dialogs and sends
it; the mail is read back with Python's email package and every name, the
subject, the text and every attachment name must be exactly what was typed.

    send_mail_in_language.py --program send_mail_in_language.exe --emulator wine-run.sh --locale ja_JP.UTF-8

Wine takes its ANSI code page from LC_ALL (ja_JP: 932, zh_CN: 936, zh_TW: 950,
ko_KR: 949, ru_RU: 1251, pl_PL: 1250, de_DE: 1252), so the program runs in that
locale and types every text in that code page. The dialogs are in the language
of the locale (Traditional Chinese has no module: English). In the person's own
language: a name typed in part into To and checked, a name picked in the
Address Book for Cc, a subject, a message, and report files whose names have,
in the double-byte code pages, characters whose second byte is 0x5C (the byte
of a backslash) or a letter. Without an X display it is skipped.
"""
import argparse
import json
import os
import shutil
import subprocess
import sys
import tempfile

import outbox  # noqa: E402


def person(name, sort_key, address):
    return {"name": name, "sortKey": sort_key, "address": address}


# Per locale: the host's locale id, the Send Mail dialog's caption in that
# language, the caption that the system gives a message box without one of its
# own (the plug-in's boxes have none) in that language, the public address book (sort keys in Latin letters, so that the
# order of the Address Book's rows is known), what is typed and picked, and the
# report files (name: contents).
CASES = {
    "ja_JP.UTF-8": {
        "codePage": 932, "locale": 1041, "caption": "メールの送信", "boxCaption": "エラー",
        # 能 (0x94 0x5C), 十 (0x8F 0x5C), ソ (0x83 0x5C), 表 (0x95 0x5C) end in
        # the byte of a backslash.
        "book": [person("能登 十郎", "Noto Juro", "juro.noto@example.jp"),
                 person("佐藤 健", "Sato Ken", "ken.sato@example.jp"),
                 person("十河 ソフィア", "Sogo Sofia", "sofia.sogo@example.jp"),
                 person("山田 花子", "Yamada Hanako", "hanako.yamada@example.jp")],
        "typed": "能登", "to": "能登 十郎", "ccRow": 2, "cc": "十河 ソフィア",
        "subject": "第3四半期の売上表",
        "message": "各位\r\n\r\n売上表を添付します。ソフトの能力比較も含みます。\r\n\r\nよろしくお願いいたします。",
        "files": {"表.csv": "月,売上\r\n4月,100\r\n", "ソフト能力.txt": "能力\r\n"},
    },
    "zh_CN.UTF-8": {
        "codePage": 936, "locale": 2052, "caption": "发送邮件", "boxCaption": "错误",
        # In code page 936 only characters outside GB2312 have 0x5C as their
        # second byte: 誠 (0xD5 0x5C), 籠 (0xBB 0x5C).
        "book": [person("李华", "Li Hua", "li.hua@example.cn"),
                 person("王小明", "Wang Xiaoming", "wang.xiaoming@example.cn"),
                 person("张伟", "Zhang Wei", "zhang.wei@example.cn")],
        "typed": "王小", "to": "王小明", "ccRow": 2, "cc": "张伟",
        "subject": "第三季度销售报告",
        "message": "大家好：\r\n\r\n附件是第三季度的销售数据。\r\n\r\n此致\r\n敬礼",
        "files": {"誠信报告.csv": "季度,销售额\r\n三,100\r\n", "籠.txt": "数据\r\n"},
    },
    "zh_TW.UTF-8": {
        # No Traditional Chinese module: the dialogs fall back to English.
        "codePage": 950, "locale": 1028, "caption": "Send Mail", "boxCaption": "錯誤",
        # 許 (0xB3 0x5C), 功 (0xA5 0x5C), 蓋 (0xBB 0x5C) end in the byte of a backslash.
        "book": [person("陳大文", "Chan Tai Man", "taiman.chan@example.tw"),
                 person("林美玲", "Lin Mei Ling", "meiling.lin@example.tw"),
                 person("許功蓋", "Xu Gong Gai", "gonggai.xu@example.tw")],
        "typed": "許功", "to": "許功蓋", "ccRow": 1, "cc": "林美玲",
        "subject": "第三季銷售報表",
        "message": "各位好：\r\n\r\n附件是第三季的銷售資料與功能說明。\r\n\r\n敬祝 順利",
        "files": {"報表.csv": "季,銷售\r\n三,100\r\n", "功能說明.txt": "許功蓋\r\n"},
    },
    "ko_KR.UTF-8": {
        "codePage": 949, "locale": 1042, "caption": "메일 보내기", "boxCaption": "오류",
        # Code page 949 has no second byte 0x5C; these have a letter there:
        # 똠 (0x8C 0x63 "c"), 딲 (0x8B 0x4D "M").
        "book": [person("김민준", "Kim Minjun", "minjun.kim@example.kr"),
                 person("이서연", "Lee Seoyeon", "seoyeon.lee@example.kr"),
                 person("박지훈", "Park Jihun", "jihun.park@example.kr")],
        "typed": "김민", "to": "김민준", "ccRow": 2, "cc": "박지훈",
        "subject": "3분기 판매 보고서",
        "message": "안녕하세요.\r\n\r\n3분기 판매 실적을 첨부합니다.\r\n\r\n감사합니다.",
        "files": {"똠방각하 보고서.csv": "분기,판매\r\n3,100\r\n", "딲.txt": "자료\r\n"},
    },
    "ru_RU.UTF-8": {
        "codePage": 1251, "locale": 1049, "caption": "Отправка почты", "boxCaption": "Ошибка",
        "book": [person("Олег Козлов", "Kozlov Oleg", "oleg.kozlov@example.ru"),
                 person("Иван Петров", "Petrov Ivan", "ivan.petrov@example.ru"),
                 person("Анна Смирнова", "Smirnova Anna", "anna.smirnova@example.ru")],
        "typed": "Ива", "to": "Иван Петров", "ccRow": 2, "cc": "Анна Смирнова",
        "subject": "Квартальный отчёт о продажах",
        "message": "Здравствуйте!\r\n\r\nВо вложении данные о продажах за третий квартал.\r\n\r\nС уважением,\r\nОлег",
        "files": {"Отчёт за квартал.csv": "квартал;продажи\r\n3;100\r\n", "Продажи.txt": "данные\r\n"},
    },
    "pl_PL.UTF-8": {
        "codePage": 1250, "locale": 1045, "caption": "Wyślij wiadomość", "boxCaption": "Błąd",
        "book": [person("Paweł Kowalski", "Kowalski Pawel", "pawel.kowalski@example.pl"),
                 person("Łukasz Nowak", "Nowak Lukasz", "lukasz.nowak@example.pl"),
                 person("Zofia Wójcik", "Wojcik Zofia", "zofia.wojcik@example.pl")],
        "typed": "Łuk", "to": "Łukasz Nowak", "ccRow": 2, "cc": "Zofia Wójcik",
        "subject": "Raport sprzedaży – III kwartał",
        "message": "Dzień dobry,\r\n\r\nw załączniku przesyłam zestawienie sprzedaży.\r\n\r\nPozdrawiam,\r\nŁukasz",
        "files": {"Sprzedaż Łódź.csv": "kwartał;sprzedaż\r\n3;100\r\n", "Źródła.txt": "dane\r\n"},
    },
    "de_DE.UTF-8": {
        "codePage": 1252, "locale": 1031, "caption": "Mail senden", "boxCaption": "Fehler",
        "book": [person("Anna Müller", "Mueller Anna", "anna.mueller@example.de"),
                 person("Björn Öztürk", "Oeztuerk Bjoern", "bjoern.oeztuerk@example.de"),
                 person("Jürgen Weiß", "Weiss Juergen", "juergen.weiss@example.de")],
        "typed": "Jür", "to": "Jürgen Weiß", "ccRow": 1, "cc": "Björn Öztürk",
        "subject": "Quartalsbericht – Umsätze im März",
        "message": "Hallo zusammen,\r\n\r\nanbei die Umsätze für März.\r\n\r\nViele Grüße\r\nJürgen",
        "files": {"Größe.csv": "Monat;Umsatz\r\nMärz;100\r\n", "Übersicht März.txt": "Übersicht\r\n"},
    },
}
# The private book follows the public one in the Address Book.
PRIVATE_BOOK = [person("Helpdesk", "Helpdesk", "helpdesk@example.com")]


# The exit code that CTest counts as a skipped test (SKIP_RETURN_CODE).
SKIPPED = 77


def windows_path(path):
    return "Z:" + path.replace("/", "\\")


def run_case(args, case, root):
    failures = []

    def check(condition, what):
        if not condition:
            failures.append(what)

    reports = os.path.join(root, "reports")
    os.makedirs(reports)
    files = []
    for name, text in case["files"].items():
        with open(os.path.join(reports, name), "w", encoding="utf-8", newline="") as f:
            f.write(text)
        files.append(windows_path(os.path.join(reports, name)))
    box = os.path.join(root, "outbox")
    config = {"outbox": windows_path(box), "callLog": windows_path(os.path.join(root, "calls.log")),
              "addressBooks": {"VIM_PUBLIC": case["book"], "VIM_PRIVATE": PRIVATE_BOOK}}
    config_file = os.path.join(root, "vim32.json")
    with open(config_file, "w", encoding="utf-8") as f:
        json.dump(config, f, ensure_ascii=False)
    job = {"locale": case["locale"], "to": case["typed"], "ccRow": case["ccRow"], "subject": case["subject"],
           "message": case["message"], "files": files}
    job_file = os.path.join(root, "job.json")
    with open(job_file, "w", encoding="utf-8") as f:
        json.dump(job, f, ensure_ascii=False)

    env = dict(os.environ, LANG=args.locale, LC_ALL=args.locale, VIM32_CONFIG=windows_path(config_file),
               VIMDEST_BIN=os.path.dirname(os.path.abspath(args.program)))
    command = ([args.emulator] if args.emulator else []) + [args.program, windows_path(job_file)]
    try:
        done = subprocess.run(command, env=env, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                              timeout=120)
    except subprocess.TimeoutExpired as e:
        return [f"the program did not end: {e.stdout!r} {e.stderr!r}"]
    try:
        report = json.loads(done.stdout.decode("utf-8"))
    except ValueError:
        return [f"program exit {done.returncode}, no report: {done.stdout!r} {done.stderr!r}"]
    shown = json.dumps(report, ensure_ascii=False, indent=2)
    if done.returncode != 0:
        return [f"program exit {done.returncode}:\n{shown}"]
    check(report["codePage"] == case["codePage"], f"Wine's ANSI code page is {report['codePage']}")
    captions = [d["caption"] for d in report["dialogs"]]
    check(captions[:1] == [case["caption"]], f"the dialogs are not in the system's language: {captions}")
    boxes = [d for d in report["dialogs"] if "message" in d]
    check([b["caption"] for b in boxes] == [case["boxCaption"]],
          f"the message box of Send without a To name is not captioned in the system's language: {boxes}")
    check(report.get("toAfterCheck") == case["to"], f"To after Check Names: {report.get('toAfterCheck')!r}")

    mails = outbox.read_outbox(box)
    check(len(mails) == 1, f"{len(mails)} mails in the outbox")
    if len(mails) == 1:
        m = mails[0]
        address = {p["name"]: p["address"] for p in case["book"]}
        check(m["defects"] == [], f"defects {m['defects']}")
        check(m["to"] == [(case["to"], address[case["to"]])], f"To {m['to']}")
        check(m["cc"] == [(case["cc"], address[case["cc"]])], f"Cc {m['cc']}")
        check(m["subject"] == case["subject"], f"subject {m['subject']!r}")
        # The typed line breaks are CRLF, the mail's own line breaks: a quoted-printable
        # body reads back with LF, a base64 one with CRLF.
        texts = [t.replace("\r\n", "\n") for t in m["texts"]]
        check(texts == [case["message"].replace("\r\n", "\n")], f"text {m['texts']!r}")
        names = [name for name, _ in m["attachments"]]
        check(names == list(case["files"]), f"attachment names {names}")
        for (name, data), text in zip(m["attachments"], case["files"].values()):
            check(data == text.encode("utf-8"), f"attachment {name!r}: {data!r}")
    if failures:
        failures.append("what the program saw:\n" + shown)
    return failures


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--emulator")
    parser.add_argument("--locale", required=True, choices=sorted(CASES))
    args = parser.parse_args()
    if args.emulator and not os.environ.get("DISPLAY"):
        print("skipped: no DISPLAY, dialogs cannot be shown")
        return SKIPPED
    root = tempfile.mkdtemp(prefix="send-mail-in-language-")
    try:
        failures = run_case(args, CASES[args.locale], root)
    finally:
        shutil.rmtree(root, ignore_errors=True)
    for f in failures:
        print(f"FAILED {args.locale}: {f}")
    if not failures:
        print(f"{args.locale}: the mail holds exactly what was typed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
