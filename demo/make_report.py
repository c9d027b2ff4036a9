#!/usr/bin/env python3
"""Writes the sample report the demo mails: the same quarterly sales figures
as a CSV table, a one-page PDF and a plain-text summary."""
import sys
from pathlib import Path

ROWS = [
    ("Region", "Q1", "Q2", "Q3", "Q4"),
    ("North", 120450, 131200, 128900, 140310),
    ("South", 98230, 101870, 99540, 112400),
    ("East", 143100, 150020, 149880, 161250),
    ("West", 87600, 90110, 94300, 101780),
]


def totals():
    return [sum(row[q] for row in ROWS[1:]) for q in range(1, 5)]


def write_csv(path):
    lines = [",".join(str(v) for v in row) for row in ROWS]
    lines.append(",".join(["Total"] + [str(t) for t in totals()]))
    path.write_bytes(("\r\n".join(lines) + "\r\n").encode("ascii"))


def write_text(path):
    t = totals()
    text = (
        "Quarterly sales 2026\r\n"
        "====================\r\n\r\n"
        f"Year total: {sum(t)} EUR\r\n"
        f"Best quarter: Q{t.index(max(t)) + 1} ({max(t)} EUR)\r\n"
        "Prepared by the sales office.\r\n"
    )
    path.write_bytes(text.encode("cp1252"))


def write_pdf(path):
    """A valid one-page PDF 1.4 with the table as text, offsets computed."""
    lines = ["Quarterly sales 2026", ""]
    for row in ROWS + [("Total", *totals())]:
        lines.append("".join(f"{str(v):>10}" for v in row))
    content = ["BT", "/F1 11 Tf", "14 TL", "60 780 Td"]
    for line in lines:
        escaped = line.replace("\\", "\\\\").replace("(", "\\(").replace(")", "\\)")
        content.append(f"({escaped}) Tj T*")
    content.append("ET")
    stream = "\n".join(content).encode("ascii")
    objects = [
        b"<< /Type /Catalog /Pages 2 0 R >>",
        b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] "
        b"/Resources << /Font << /F1 4 0 R >> >> /Contents 5 0 R >>",
        b"<< /Type /Font /Subtype /Type1 /BaseFont /Courier >>",
        b"<< /Length %d >>\nstream\n" % len(stream) + stream + b"\nendstream",
    ]
    out = bytearray(b"%PDF-1.4\n%\xe2\xe3\xcf\xd3\n")
    offsets = []
    for number, body in enumerate(objects, start=1):
        offsets.append(len(out))
        out += b"%d 0 obj\n" % number + body + b"\nendobj\n"
    xref = len(out)
    out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objects) + 1)
    for offset in offsets:
        out += b"%010d 00000 n \n" % offset
    out += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(objects) + 1, xref)
    path.write_bytes(bytes(out))


def main():
    folder = Path(sys.argv[1])
    folder.mkdir(parents=True, exist_ok=True)
    write_csv(folder / "sales-2026.csv")
    write_pdf(folder / "sales-2026.pdf")
    write_text(folder / "summary.txt")


if __name__ == "__main__":
    main()
