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
# shellcheck source=scripts/radicale_server.sh
. "$(dirname "$0")/radicale_server.sh"
work="$(mktemp -d /tmp/qf_dav_XXXXXX)"
failures=0
fail() { echo "SYNC FAIL: $*"; failures=$((failures + 1)); }
pass() { echo "sync ok: $*"; }
cleanup() {
    radicale_stop
    rm -rf "$work"
}
trap cleanup EXIT

radicale_prepare "$work/radicale" ann "secret pass"
port=$radicale_port
base=$radicale_base
radicale_start || fail "Radicale does not answer"
status=$(make_address_book /ann/contacts/ Contacts)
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
vdirsyncer_config "$work/vdir/config" "$work/vdir" "$base/ann/contacts/" null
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
    echo "--- radicale log"; tail -n 20 "$radicale_log"
    echo "--- vdirsyncer log"; tail -n 20 "$work/vdirsyncer.log"
    echo "sync interop: $failures failure(s)"
    exit 1
fi
echo "sync interop passed"
