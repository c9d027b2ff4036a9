#!/usr/bin/env bash
# Mails a sample report through the plug-in on a built-in sample mail system:
#   demo/demo.sh win64    the Windows build under Wine (./run demo)
#   demo/demo.sh native   the native build (./run demo --native)
# VIMDEST_DEMO_BIN names another folder of exporthost and the plug-in (an
# installed one, say), VIMDEST_DEMO_WORK another folder for the demo's files.
# The mail system is vim32 with an address book of a few dozen people and a
# password logon; the report is a CSV table, a one-page PDF and a text summary.
# exporthost opens the destination with the addressing as options, the names
# are resolved against the books, the files are sent, and the mail that lands
# in the outbox is shown: headers, text, attachments, envelope; vim32check
# tries the settings and the administrator's log says where the mail went.
# Then the same
# report goes through vim32's SMTP transport to a local SMTP server (aiosmtpd,
# STARTTLS with a certificate made for the demo, AUTH), and the mail is shown
# as the server received it; then through a local Postfix, signed in with an
# OAuth 2.0 token from a token endpoint of the demo's own.
set -euo pipefail
target=${1:?usage: demo/demo.sh win64|native}
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BIN=${VIMDEST_DEMO_BIN:-$ROOT/build/$target/bin}
WORK=${VIMDEST_DEMO_WORK:-$ROOT/build/demo-$target}
case $target in
  win64) HOST=("$ROOT/cmake/wine-run.sh" "$BIN/exporthost.exe")
         # Wine shows the Unix root as drive Z:.
         path_for_host() { local p; p=$(readlink -f "$1"); printf 'Z:%s' "${p//\//\\}"; } ;;
  native) HOST=("$BIN/exporthost")
         path_for_host() { readlink -f "$1"; } ;;
  *) echo "unknown target $target (win64 or native)" >&2; exit 2 ;;
esac
[ -e "${HOST[-1]}" ] || { echo "build $target first: ${HOST[-1]} is missing" >&2; exit 1; }

rm -rf "$WORK"
mkdir -p "$WORK/report" "$WORK/outbox"
python3 "$ROOT/demo/make_report.py" "$WORK/report"
printf 'Hello all,\r\n\r\nthe sales report for 2026 is attached as a table, a PDF and a summary.\r\n\r\nJane\r\n' \
  >"$WORK/message.txt"
( umask 077; printf 'demo-secret\n' >"$WORK/password.txt"; printf 'demo-secret\n' >"$WORK/mailbox-password.txt" )

# The mail system's configuration: the sample books, a password logon, the
# outbox, a call log and the administrator's log (from which exporthost says
# where each mail went), with the paths as the mail system sees them.
MAIL_LOG=$(path_for_host "$WORK")/vim32.log
python3 - "$ROOT/demo/address_books.json" "$WORK/vim32.json" \
  "$(path_for_host "$WORK/outbox")" "$(path_for_host "$WORK")/calls.log" "$MAIL_LOG" <<'PY'
import json, sys
books, target, outbox, call_log, mail_log = sys.argv[1:]
config = {
    "product": "NOTES",
    "outbox": outbox,
    "callLog": call_log,
    "log": mail_log,
    "logon": {"require": "password", "passwordFile": "mailbox-password.txt"},
    "sender": {"name": "Jane Smith", "address": "jane.smith@example.com"},
    "addressBooks": json.load(open(books, encoding="utf-8")),
}
json.dump(config, open(target, "w", encoding="utf-8"), indent=2, ensure_ascii=False)
PY
export VIM32_CONFIG
VIM32_CONFIG=$(path_for_host "$WORK/vim32.json")

files=()
for f in sales-2026.csv sales-2026.pdf summary.txt; do files+=("$(path_for_host "$WORK/report/$f")"); done

send=("${HOST[@]}" send
  --to "mary ann smith; Robert Jones"
  --cc "Ann Lee;Accounts Team"
  --bcc "Report Archive"
  --subject "Sales report 2026"
  --message-file "$(path_for_host "$WORK/message.txt")"
  --password-file "$(path_for_host "$WORK/password.txt")"
  --no-dialogs
  --mail-log "$MAIL_LOG"
  "${files[@]}")
echo "== exporthost send (${target})"
printf '%q ' "${send[@]}"; echo
"${send[@]}"

echo
echo "== the mail in the outbox"
python3 "$ROOT/demo/show_mail.py" "$WORK/outbox" "$WORK"/report/*
echo
echo "== VIM calls made: $(wc -l <"$WORK/calls.log") in all, of which the logon and the send are shown here"
echo "   (the password is masked; the whole list is $WORK/calls.log)"
grep -E 'VIMOpenSession|VIMSendMessage' "$WORK/calls.log" | cut -c1-150

if [ "$target" = win64 ]; then check=("$ROOT/cmake/wine-run.sh" "$BIN/vim32check.exe"); else check=("$BIN/vim32check"); fi
if [ -e "${check[-1]}" ]; then  # an installed plug-in's folder may hold no mail system
  echo
  echo "== the administrator's check, as the host's account runs it beside vim32"
  printf '%q ' "${check[@]}" --password-file "$(path_for_host "$WORK/password.txt")"; echo
  "${check[@]}" --password-file "$(path_for_host "$WORK/password.txt")" || true
fi
echo
echo "== the administrator's log ($WORK/vim32.log): one line per delivery and per failure"
cut -c1-200 "$WORK/vim32.log"

echo
echo "== a name that is in no address book: nothing is sent"
before=$(ls "$WORK/outbox/new" | wc -l)
status=0
"${HOST[@]}" send --to "Nobody Here" --subject "Not sent" --password-file "$(path_for_host "$WORK/password.txt")" \
  --no-dialogs "${files[0]}" || status=$?
echo "exit status $status; mails in the outbox: $(ls "$WORK/outbox/new" | wc -l) (before: $before)"

echo
echo "== the same report through an SMTP server: STARTTLS, AUTH, the server's certificate checked"
# aiosmtpd on 127.0.0.1 and a free port, with a CA and a certificate for
# localhost made for the demo; it keeps every mail it receives in smtp-received/
# and refuses one address, for the last step.
( umask 077; printf 'smtp-demo-secret\n' >"$WORK/smtp-password.txt" )
mkfifo "$WORK/smtp-server.stdin"
/usr/bin/python3 "$ROOT/tests/common/smtp_server.py" "$WORK/smtp-received" --security starttls \
  --certificates "$WORK/certificates" --user jane --password-file "$WORK/smtp-password.txt" \
  --refuse carlos.alvarez@example.com \
  <"$WORK/smtp-server.stdin" >"$WORK/smtp-server.out" &
smtp_server=$!
exec 7>"$WORK/smtp-server.stdin"  # the server runs until this closes
stop_smtp_server() { exec 7>&-; wait "$smtp_server" 2>/dev/null || true; }
trap stop_smtp_server EXIT
for _ in $(seq 300); do grep -q '^port ' "$WORK/smtp-server.out" 2>/dev/null && break; sleep 0.1; done
port=$(sed -n 's/^port //p' "$WORK/smtp-server.out")
[ -n "$port" ] || { echo "the SMTP server did not start" >&2; exit 1; }
python3 - "$WORK/vim32.json" "$WORK/vim32-smtp.json" "$port" "$(path_for_host "$WORK/certificates/ca.pem")" \
  "$(path_for_host "$WORK/smtp-password.txt")" <<'PY'
import json, sys
source, target, port, ca, password_file = sys.argv[1:]
config = json.load(open(source, encoding="utf-8"))
del config["outbox"]
config["transport"] = "smtp"
config["smtp"] = {"host": "localhost", "port": int(port), "security": "starttls", "caFile": ca,
                  "user": "jane", "passwordFile": password_file, "timeouts": {"command": 60}}
json.dump(config, open(target, "w", encoding="utf-8"), indent=2, ensure_ascii=False)
PY
echo "vim32's smtp configuration:"
python3 -c 'import json,sys; print(json.dumps(json.load(open(sys.argv[1]))["smtp"], indent=2))' "$WORK/vim32-smtp.json" \
  | sed 's/^/  /'
VIM32_CONFIG=$(path_for_host "$WORK/vim32-smtp.json")
"${send[@]}"
echo
echo "== the mail as the SMTP server received it"
python3 "$ROOT/demo/show_mail.py" "$WORK/smtp-received" "$WORK"/report/*

echo
echo "== a recipient the mail server refuses: nothing is sent to anyone, the server's words in the error"
before=$(ls "$WORK/smtp-received/new" | wc -l)
status=0
"${HOST[@]}" send --to "mary ann smith; Carlos Alvarez" --subject "Not sent" \
  --password-file "$(path_for_host "$WORK/password.txt")" --no-dialogs "${files[0]}" || status=$?
echo "exit status $status; mails the server received: $(ls "$WORK/smtp-received/new" | wc -l) (before: $before)"

echo
echo "== the company directory: names checked in OpenLDAP's slapd, the mail sent over SMTP"
# The people of the sample book as entries of a slapd (sssvlv overlay, TLS
# with the demo's certificate) on 127.0.0.1 and a free port; VIM_PUBLIC is
# that directory, browsed by position with Virtual List View, and VIM_PRIVATE
# stays the listed book.
reader=$(python3 - "$ROOT/demo/address_books.json" "$WORK/directory-people.json" <<'PY'
import json, sys
books, target = sys.argv[1:]
people = []
for e in json.load(open(books, encoding="utf-8"))["VIM_PUBLIC"]:
    words = e["name"].split()
    people.append({"cn": e["name"], "sn": words[-1], "givenName": " ".join(words[:-1]) or words[-1],
                   "mail": e["address"]})
# The account vim32 binds as: one that may read the people and nothing more,
# never the directory's manager (whose password would sit beside the host).
people.append({"cn": "vim32 reader", "sn": "reader", "userPassword": "r3ader-Secret"})
json.dump(people, open(target, "w", encoding="utf-8"), ensure_ascii=False)
print(f"uid=u{len(people) - 1},ou=people,dc=example,dc=com")
PY
)
( umask 077; printf 'r3ader-Secret\n' >"$WORK/directory-password.txt" )
mkfifo "$WORK/slapd.stdin"
/usr/bin/python3 "$ROOT/tests/common/slapd_server.py" "$WORK/slapd" --people "$WORK/directory-people.json" \
  --certificates "$WORK/directory-certificates" <"$WORK/slapd.stdin" >"$WORK/slapd.out" &
slapd_server=$!
exec 8>"$WORK/slapd.stdin"  # the directory runs until this closes
stop_servers() { exec 8>&-; wait "$slapd_server" 2>/dev/null || true; stop_smtp_server; }
trap stop_servers EXIT
for _ in $(seq 300); do grep -q '^port ' "$WORK/slapd.out" 2>/dev/null && break; sleep 0.1; done
ldap_port=$(sed -n 's/^port //p' "$WORK/slapd.out")
[ -n "$ldap_port" ] || { echo "slapd did not start" >&2; exit 1; }
# Under Wine vim32 refuses TLS to a directory (Wine's wldap32 lets no
# certificate be checked), so the demo talks to the local slapd in plain text.
security=starttls
if [ "$target" = win64 ]; then
  security=none
  echo "(under Wine the directory is reached without TLS: Wine's wldap32 lets vim32 check no certificate, and"
  echo " vim32 refuses TLS it cannot check; \"none\" is allowed only to this machine. On Windows: \"starttls\".)"
fi
python3 - "$WORK/vim32-smtp.json" "$WORK/vim32-directory.json" "$ldap_port" "$security" \
  "$(path_for_host "$WORK/directory-certificates/ca.pem")" "$(path_for_host "$WORK/directory-password.txt")" \
  "$reader" <<'PY'
import json, sys
source, target, port, security, ca, password_file, reader = sys.argv[1:]
config = json.load(open(source, encoding="utf-8"))
config["addressBooks"]["VIM_PUBLIC"] = {"ldap": {
    "host": "127.0.0.1", "port": int(port), "security": security, "caFile": ca,
    "bind": "simple", "bindName": reader, "passwordFile": password_file,
    "base": "ou=people,dc=example,dc=com", "filter": "(&(objectClass=person)(mail=*))",
    "sort": {"attribute": "sn", "orderingRule": "caseIgnoreOrderingMatch"}}}
json.dump(config, open(target, "w", encoding="utf-8"), indent=2, ensure_ascii=False)
PY
echo "vim32's VIM_PUBLIC book:"
python3 -c 'import json,sys; print(json.dumps(json.load(open(sys.argv[1]))["addressBooks"]["VIM_PUBLIC"], indent=2))' \
  "$WORK/vim32-directory.json" | sed 's/^/  /'
VIM32_CONFIG=$(path_for_host "$WORK/vim32-directory.json")
before=$(ls "$WORK/smtp-received/new" | wc -l)
echo "names typed: --to \"mary ann smith\" --cc \"robert.jones@example.com\" (a name and an address, both looked up)"
"${HOST[@]}" send --to "mary ann smith" --cc "robert.jones@example.com" --subject "Sales report 2026 (directory)" \
  --message-file "$(path_for_host "$WORK/message.txt")" \
  --password-file "$(path_for_host "$WORK/password.txt")" --no-dialogs --mail-log "$MAIL_LOG" "${files[@]}"
echo "mails the server received: $(ls "$WORK/smtp-received/new" | wc -l) (before: $before)"
newest=$(ls -t "$WORK/smtp-received/new"/* | head -n 1)
python3 - "$newest" <<'PY'
import email, email.policy, sys
mail = email.message_from_binary_file(open(sys.argv[1], "rb"), policy=email.policy.default)
for typed, header in (("mary ann smith", "To"), ("robert.jones@example.com", "Cc")):
    print(f'  "{typed}" resolved to {mail[header]}')
PY
echo
echo "== the mail from the directory's names, as the SMTP server received it"
python3 "$ROOT/demo/show_mail.py" "$WORK/smtp-received" "$WORK"/report/* | tail -n 25

echo
echo "== the same report signed in with OAuth 2.0: a token from the company's token endpoint, Postfix checks it"
# A token endpoint over TLS (client credentials with a client secret) and a
# Postfix on 127.0.0.1 whose SASL is Dovecot's oauth2 passdb, which asks the
# endpoint about each token; Postfix relays the mail to a sink that keeps it
# in oauth2/received/.
( umask 077; printf 'demo-client-secret\n' >"$WORK/client-secret.txt" )
mkfifo "$WORK/oauth2.stdin"
/usr/bin/python3 "$ROOT/tests/common/postfix_server.py" "$WORK/oauth2" --certificates "$WORK/oauth2-certificates" \
  --mailbox jane.smith@example.com --client vimdest-reports --secret-file "$WORK/client-secret.txt" \
  <"$WORK/oauth2.stdin" >"$WORK/oauth2.out" &
oauth2_servers=$!
exec 9>"$WORK/oauth2.stdin"  # Postfix and the endpoint run until this closes
stop_all() { exec 9>&-; wait "$oauth2_servers" 2>/dev/null || true; stop_servers; }
trap stop_all EXIT
for _ in $(seq 300); do grep -q '^token-endpoint ' "$WORK/oauth2.out" 2>/dev/null && break; sleep 0.1; done
submission_port=$(sed -n 's/^port //p' "$WORK/oauth2.out")
token_endpoint=$(sed -n 's/^token-endpoint //p' "$WORK/oauth2.out")
[ -n "$token_endpoint" ] || { echo "Postfix or the token endpoint did not start" >&2; exit 1; }
python3 - "$WORK/vim32-smtp.json" "$WORK/vim32-oauth2.json" "$submission_port" "$token_endpoint" \
  "$(path_for_host "$WORK/oauth2-certificates/ca.pem")" "$(path_for_host "$WORK/client-secret.txt")" <<'PY'
import json, sys
source, target, port, endpoint, ca, secret_file = sys.argv[1:]
config = json.load(open(source, encoding="utf-8"))
config["smtp"] = {"host": "localhost", "port": int(port), "security": "starttls", "caFile": ca,
                  "user": "jane.smith@example.com",
                  "oauth2": {"tokenEndpoint": endpoint, "clientId": "vimdest-reports", "scope": "mail",
                             "clientSecretFile": secret_file, "caFile": ca}}
json.dump(config, open(target, "w", encoding="utf-8"), indent=2, ensure_ascii=False)
PY
echo "vim32's smtp configuration:"
python3 -c 'import json,sys; print(json.dumps(json.load(open(sys.argv[1]))["smtp"], indent=2))' "$WORK/vim32-oauth2.json" \
  | sed 's/^/  /'
VIM32_CONFIG=$(path_for_host "$WORK/vim32-oauth2.json")
"${send[@]}"
for _ in $(seq 100); do [ -n "$(ls "$WORK/oauth2/received/new" 2>/dev/null)" ] && break; sleep 0.1; done
echo "the send's line in the call log (the token was asked for once):"
grep -E '^VIMSendMessage' "$WORK/calls.log" | tail -n 1 | grep -oE 'token requests=[0-9]+' | sed 's/^/  /'
echo
echo "== the mail as Postfix delivered it"
python3 "$ROOT/demo/show_mail.py" "$WORK/oauth2/received" "$WORK"/report/* | tail -n 25
