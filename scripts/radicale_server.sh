# shellcheck shell=bash
# A private Radicale for the scripts that sync against a real server
# (scripts/carddav_interop.sh, bench/sync_bench.sh): sourced, not run.
# It listens on a free port of 127.0.0.1, knows one htpasswd user, keeps its
# collections under the caller's scratch folder and logs to a file there.
#
#   radicale_prepare FOLDER USER PASSWORD [LOG_LEVEL]
#       sets radicale_port, radicale_base (http://127.0.0.1:PORT),
#       radicale_collections (its storage folder; the user's collections go
#       under $radicale_collections/collection-root/USER/) and radicale_log,
#       and writes the configuration; nothing runs yet. LOG_LEVEL is
#       warning unless given (info logs every request).
#   radicale_start      starts it and waits until it answers (status 1 if not)
#   radicale_stop       stops it (safe to call when it never started)
#   dav METHOD PATH [BODY]
#       one request as the user through python's own HTTP client; prints the
#       status, then the body (a PUT's body goes as a vCard, others as XML)
#   make_address_book PATH NAME   an address book by MKCOL; prints the status
#   vdirsyncer_config FILE FOLDER URL COLLECTIONS
#       a vdirsyncer configuration for the pair "book": the local storage in
#       FOLDER/contacts/, its status in FOLDER/status/, the server's URL, and
#       COLLECTIONS as vdirsyncer writes it (null for URL itself, or
#       ["from b"] for every address book found under URL)

radicale_prepare() {
    radicale_folder="$1"
    radicale_user="$2"
    radicale_password="$3"
    radicale_port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
    radicale_base="http://127.0.0.1:$radicale_port"
    radicale_collections="$radicale_folder/collections"
    radicale_log="$radicale_folder/radicale.log"
    mkdir -p "$radicale_collections"
    printf '%s:%s\n' "$radicale_user" "$radicale_password" >"$radicale_folder/users"
    cat >"$radicale_folder/config" <<EOF
[server]
hosts = 127.0.0.1:$radicale_port
[auth]
type = htpasswd
htpasswd_filename = $radicale_folder/users
htpasswd_encryption = plain
delay = 0
[storage]
filesystem_folder = $radicale_collections
[rights]
type = owner_only
[web]
type = none
[logging]
level = ${4:-warning}
EOF
}

radicale_start() {
    radicale --config "$radicale_folder/config" >>"$radicale_log" 2>&1 &
    radicale_pid=$!
    for _ in $(seq 100); do
        [ "$(dav PROPFIND / 2>/dev/null | head -n 1)" = 207 ] && return 0
        kill -0 "$radicale_pid" 2>/dev/null || break
        sleep 0.1
    done
    return 1
}

radicale_stop() {
    [ -n "${radicale_pid:-}" ] || return 0
    kill "$radicale_pid" 2>/dev/null
    wait "$radicale_pid" 2>/dev/null
    radicale_pid=""
}

dav() {
    python3 - "$radicale_base" "$radicale_user:$radicale_password" "$@" <<'PY'
import base64, sys, urllib.request, urllib.error
base, login, method, path = sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4]
body = sys.argv[5].encode() if len(sys.argv) > 5 else None
request = urllib.request.Request(base + path, data=body, method=method)
request.add_header("Authorization", "Basic " + base64.b64encode(login.encode()).decode())
if body:
    kind = "text/vcard" if method == "PUT" else "application/xml"
    request.add_header("Content-Type", kind + "; charset=utf-8")
try:
    with urllib.request.urlopen(request) as answer:
        print(answer.status)
        sys.stdout.write(answer.read().decode())
except urllib.error.HTTPError as error:
    print(error.code)
PY
}

make_address_book() {
    dav MKCOL "$1" '<?xml version="1.0"?>
<mkcol xmlns="DAV:" xmlns:C="urn:ietf:params:xml:ns:carddav"><set><prop>
<resourcetype><collection/><C:addressbook/></resourcetype><displayname>'"$2"'</displayname>
</prop></set></mkcol>' | head -n 1
}

vdirsyncer_config() {
    mkdir -p "$2/contacts" "$2/status"
    cat >"$1" <<EOF
[general]
status_path = "$2/status/"

[pair book]
a = "book_local"
b = "book_remote"
collections = $4

[storage book_local]
type = "filesystem"
path = "$2/contacts/"
fileext = ".vcf"

[storage book_remote]
type = "carddav"
url = "$3"
username = "$radicale_user"
password = "$radicale_password"
EOF
}
