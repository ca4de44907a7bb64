#!/bin/bash
# The contacts' sync end to end, with the real program against a real
# Radicale (a private one on 127.0.0.1 with an htpasswd user, started and
# stopped here) and the peer sync tool vdirsyncer:
#   - `quillfield --sync --server ... --user ...` sets the account up and
#     sends the address book, the password read from standard input;
#   - vdirsyncer reads what we sent into its folder unchanged (the cards it
#     writes are the server's, line for line);
#   - a card vdirsyncer uploads, and a change it makes to one of ours (a new
#     number and a photo), come into the address book with the next
#     `quillfield --sync`, and our next change goes back without losing
#     the photo;
#   - a second copy's sync is refused while the lock is held.
set -u
binary="$(realpath "$1")"
work="$(mktemp -d /tmp/qf_dav_XXXXXX)"
failures=0
fail() { echo "SYNC FAIL: $*"; failures=$((failures + 1)); }
pass() { echo "sync ok: $*"; }
cleanup() {
    [ -n "${radicale_pid:-}" ] && kill "$radicale_pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
base="http://127.0.0.1:$port"
mkdir -p "$work/radicale/collections"
printf 'ann:secret pass\n' >"$work/radicale/users"
cat >"$work/radicale/config" <<EOF
[server]
hosts = 127.0.0.1:$port
[auth]
type = htpasswd
htpasswd_filename = $work/radicale/users
htpasswd_encryption = plain
delay = 0
[storage]
filesystem_folder = $work/radicale/collections
[rights]
type = owner_only
[web]
type = none
EOF
radicale --config "$work/radicale/config" >"$work/radicale.log" 2>&1 &
radicale_pid=$!

# Requests to the server without a client library of ours: python's own.
dav() {  # method path [body] -> prints status, then the body
    python3 - "$base" "$@" <<'PY'
import base64, sys, urllib.request, urllib.error
base, method, path = sys.argv[1], sys.argv[2], sys.argv[3]
body = sys.argv[4].encode() if len(sys.argv) > 4 else None
request = urllib.request.Request(base + path, data=body, method=method)
request.add_header("Authorization", "Basic " + base64.b64encode(b"ann:secret pass").decode())
if body:
    request.add_header("Content-Type", "application/xml; charset=utf-8")
try:
    with urllib.request.urlopen(request) as answer:
        print(answer.status)
        sys.stdout.write(answer.read().decode())
except urllib.error.HTTPError as error:
    print(error.code)
PY
}

for _ in $(seq 100); do
    [ "$(dav PROPFIND / 2>/dev/null | head -n 1)" = 207 ] && break
    sleep 0.1
done
status=$(dav MKCOL /ann/contacts/ '<?xml version="1.0"?>
<mkcol xmlns="DAV:" xmlns:C="urn:ietf:params:xml:ns:carddav"><set><prop>
<resourcetype><collection/><C:addressbook/></resourcetype><displayname>Contacts</displayname>
</prop></set></mkcol>' | head -n 1)
[ "$status" = 201 ] && pass "Radicale answers; address book made" || fail "address book not made (status $status)"

# 1. The address book goes up.
export QUILLFIELD_DATA_DIR="$work/data"
export XDG_RUNTIME_DIR="$work/run"
mkdir -p "$QUILLFIELD_DATA_DIR" "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
# No secret store here: the password comes on standard input.
unset DBUS_SESSION_BUS_ADDRESS
cat >"$work/people.vcf" <<'EOF'
BEGIN:VCARD
VERSION:3.0
N:Dvořák;Antonín;;;
TEL;TYPE=HOME:+420 221 234 567
EMAIL:antonin@example.cz
END:VCARD
BEGIN:VCARD
VERSION:3.0
N:Wiśniewski;Łukasz;;;
TEL;TYPE=CELL:+48 601 234 567
END:VCARD
EOF
"$binary" --import "$work/people.vcf" >/dev/null || fail "import"
out=$(printf 'secret pass\n' | "$binary" --sync --server "127.0.0.1:$port" --user ann 2>&1)
status=$?
# A bare host:port means https first; Radicale speaks plain HTTP here, on
# this machine, which the program allows without asking.
if [ "$status" != 0 ]; then
    out=$(printf 'secret pass\n' | "$binary" --sync --server "$base/" --user ann 2>&1)
    status=$?
fi
[ "$status" = 0 ] && echo "$out" | grep -q "2 sent" && pass "first sync: $out" || fail "first sync ($status): $out"

# 2. vdirsyncer reads our cards unchanged.
mkdir -p "$work/vdir/contacts" "$work/vdir/status"
cat >"$work/vdir/config" <<EOF
[general]
status_path = "$work/vdir/status/"

[pair book]
a = "book_local"
b = "book_remote"
collections = null

[storage book_local]
type = "filesystem"
path = "$work/vdir/contacts/"
fileext = ".vcf"

[storage book_remote]
type = "carddav"
url = "$base/ann/contacts/"
username = "ann"
password = "secret pass"
EOF
vdir() { vdirsyncer -c "$work/vdir/config" "$@" >>"$work/vdirsyncer.log" 2>&1; }
yes | vdir discover book
vdir sync book || fail "vdirsyncer sync (see its log below)"
count=$(ls "$work/vdir/contacts" 2>/dev/null | wc -l)
[ "$count" = 2 ] && pass "vdirsyncer took 2 cards" || fail "vdirsyncer folder holds $count cards"
same=0
for file in "$work"/vdir/contacts/*.vcf; do
    name=$(basename "$file")
    # vdirsyncer's folder keeps line feeds where the server has CR LF.
    [ "$(dav GET "/ann/contacts/$name" | tail -n +2 | tr -d '\r')" = "$(tr -d '\r' <"$file")" ] && same=$((same + 1))
done
[ "$same" = 2 ] && pass "vdirsyncer's files are the server's cards line for line" || fail "$same of 2 cards equal"
grep -q "N:Dvořák;Antonín" "$work"/vdir/contacts/*.vcf && pass "names arrive as written" || fail "Dvořák not in vdirsyncer's folder"

# 3. vdirsyncer's changes come in: a new card, and a number and a photo
#    added to one of ours.
cat >"$work/vdir/contacts/new-from-peer.vcf" <<'EOF'
BEGIN:VCARD
VERSION:3.0
UID:new-from-peer
N:Öztürk;Şükrü;;;
FN:Şükrü Öztürk
TEL;TYPE=WORK:+90 212 555 0101
END:VCARD
EOF
dvorak=$(grep -l "Dvořák" "$work"/vdir/contacts/*.vcf | head -n 1)
python3 - "$dvorak" <<'PY'
import sys
path = sys.argv[1]
text = open(path, encoding="utf-8", newline="").read()
text = text.replace("TEL;TYPE=HOME:+420 221 234 567", "TEL;TYPE=HOME:+420 777 000 111")
text = text.replace("END:VCARD", "PHOTO;ENCODING=b;TYPE=PNG:iVBORw0KGgo=\r\nX-PEER-NOTE:kept by the peer\r\nEND:VCARD")
open(path, "w", encoding="utf-8", newline="").write(text)
PY
vdir sync book || fail "vdirsyncer upload"
out=$(printf 'secret pass\n' | "$binary" --sync 2>&1)
[ $? = 0 ] && echo "$out" | grep -q "2 received" && pass "second sync: $out" || fail "second sync: $out"
export_text=$("$binary" --export csv - 2>/dev/null)
echo "$export_text" | grep -q "Şükrü" && pass "the peer's new contact is in the book" || fail "no Şükrü in the book"
echo "$export_text" | grep -q "+420 777 000 111" && pass "the peer's new number is in the book" || fail "new number missing"

# 4. Our next change goes back; the peer's photo and note stay on the card.
cat >"$work/change.vcf" <<'EOF'
BEGIN:VCARD
VERSION:3.0
N:Nováková;Jana;;;
EMAIL:jana@example.cz
END:VCARD
EOF
"$binary" --import "$work/change.vcf" >/dev/null
out=$(printf 'secret pass\n' | "$binary" --sync 2>&1)
[ $? = 0 ] && echo "$out" | grep -q "1 sent" && pass "third sync: $out" || fail "third sync: $out"
vdir sync book || fail "vdirsyncer third sync"
grep -q "Nováková" "$work"/vdir/contacts/*.vcf && pass "our new contact reached the peer" || fail "Nováková not at the peer"
grep -q "X-PEER-NOTE:kept by the peer" "$dvorak" && grep -q "PHOTO" "$dvorak" \
    && pass "the peer's photo and note stay on the card" || fail "the peer's properties were lost"

# 5. The lock: a sync while another copy holds it is refused.
exec 9>"$XDG_RUNTIME_DIR/Quillfield In Use.dat"
if command -v flock >/dev/null && flock -n 9; then
    out=$(printf 'secret pass\n' | "$binary" --sync 2>&1)
    [ $? = 1 ] && echo "$out" | grep -q "already running" && pass "refused while locked" || fail "locked: $out"
fi
exec 9>&-

if [ "$failures" -gt 0 ]; then
    echo "--- radicale log"; tail -n 20 "$work/radicale.log"
    echo "--- vdirsyncer log"; tail -n 20 "$work/vdirsyncer.log"
    echo "sync interop: $failures failure(s)"
    exit 1
fi
echo "sync interop passed"
