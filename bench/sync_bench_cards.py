#!/usr/bin/env python3
"""The sync benchmark's cards and its reading of Radicale's log
(bench/sync_bench.sh runs it).

  write FOLDER COUNT
      writes COUNT vCard 3.0 cards, and the .Radicale.props that makes
      FOLDER an address book, straight into a stopped Radicale's storage
  change BASE USER PASSWORD BOOK_PATH ROUND FIRST COUNT EXPECTED
      replaces cards FIRST .. FIRST+COUNT-1 on the server by PUT, as another
      client would: a new cell number and e-mail address, the round in both;
      writes the new values, one "number<TAB>e-mail" line a card, to EXPECTED
  log FILE FROM_LINE TO_LINE
      the requests Radicale logged in that range of lines: their number,
      the number of each method (and of those answered 401, asking for the
      password), and the seconds Radicale spent answering
"""
import base64
import collections
import http.client
import json
import os
import re
import sys
import unicodedata
import urllib.parse

GIVEN = ["Anna", "Jürgen", "Zoë", "Łukasz", "Søren", "José", "François", "Ágnes", "Antonín", "Şükrü",
         "Maria", "Thomas", "Émilie", "Björn", "Niamh", "Małgorzata", "Ørjan", "Dóra", "Peter", "Jana",
         "Ángel", "Chloé", "Mehmet", "Ingrid", "Oliver", "Sophie", "Håkon", "Renée", "Dmitri", "Kateřina"]
FAMILY = ["Müller", "Nowak", "García", "Østergaard", "Kovács", "Şahin", "Dvořák", "Björk", "O'Brien",
          "Smith", "Jones", "Dubois", "Rossi", "Wiśniewski", "Jensen", "Nováková", "Fernández", "Öztürk",
          "Schröder", "Lefèvre", "Hansen", "Brown", "Ferreira", "Lindqvist", "Horváth", "Kowalczyk",
          "Peña", "Møller", "Weiß", "Murphy"]
STREETS = ["Hauptstraße", "Rue de la Paix", "Calle Mayor", "Ulica Długa", "Storgatan", "Váci utca",
           "High Street", "Karlova", "Via Roma", "Nørregade", "İstiklal Caddesi", "Main Street"]
CITIES = [("Berlin", "", "10115", "Germany"), ("Paris", "", "75002", "France"),
          ("Madrid", "", "28013", "Spain"), ("Gdańsk", "", "80-831", "Poland"),
          ("Göteborg", "", "411 38", "Sweden"), ("Budapest", "", "1052", "Hungary"),
          ("Leeds", "West Yorkshire", "LS1 6AZ", "United Kingdom"), ("Praha", "", "110 00", "Czechia"),
          ("Roma", "RM", "00184", "Italy"), ("København", "", "1165", "Denmark"),
          ("İstanbul", "", "34430", "Türkiye"), ("Springfield", "IL", "62701", "USA")]
COMPANIES = ["", "", "Nordlicht GmbH", "Acme Ltd", "Société Générale de Café", "Kovács és Társa Kft.",
             "", "Blue Harbour AB"]


def ascii_of(text):
    """A name as it goes into an e-mail address: lower case, letters and digits, no accents."""
    table = {"ß": "ss", "ø": "oe", "æ": "ae", "ł": "l", "ı": "i"}
    text = "".join(table.get(c, c) for c in text.lower())
    return "".join(c for c in unicodedata.normalize("NFKD", text) if c.isascii() and c.isalnum())


def cell_number(i, round_no):
    return "+44 7700 %d%05d" % (round_no, i) if round_no else "+49 151 %04d %04d" % (i // 10000, i % 10000)


def email(i, round_no):
    given, family = GIVEN[i % len(GIVEN)], FAMILY[(i // len(GIVEN) + i) % len(FAMILY)]
    tail = "-r%d" % round_no if round_no else ""
    return "%s.%s%d%s@example.org" % (ascii_of(given), ascii_of(family), i, tail)


def uid(i):
    return "bench-%06d" % i


def card(i, round_no=0):
    given, family = GIVEN[i % len(GIVEN)], FAMILY[(i // len(GIVEN) + i) % len(FAMILY)]
    city, region, code, country = CITIES[(i * 5) % len(CITIES)]
    street = "%s %d" % (STREETS[(i * 3) % len(STREETS)], 1 + i % 180)
    lines = ["BEGIN:VCARD", "VERSION:3.0", "UID:" + uid(i),
             "N:%s;%s;;;" % (family.replace(";", "\\;"), given), "FN:%s %s" % (given, family)]
    company = COMPANIES[i % len(COMPANIES)]
    if company:
        lines.append("ORG:" + company)
    lines.append("TEL;TYPE=CELL:" + cell_number(i, round_no))
    lines.append("TEL;TYPE=HOME:+%d %d %04d" % (30 + i % 20, 20 + i % 70, i % 10000))
    if i % 3 == 0:
        lines.append("TEL;TYPE=WORK:+%d %d %04d 10" % (30 + i % 20, 20 + i % 70, (i * 13) % 10000))
    lines.append("EMAIL;TYPE=INTERNET:" + email(i, round_no))
    lines.append("ADR;TYPE=HOME:;;%s;%s;%s;%s;%s" % (street, city, region, code, country))
    if i % 4 == 0:
        lines.append("NOTE:Met at the %d conference\\, table %d." % (2000 + i % 25, i % 40))
    if i % 10 == 0:
        lines.append("BDAY:%04d-%02d-%02d" % (1950 + i % 50, 1 + i % 12, 1 + i % 28))
    if round_no:
        lines.append("REV:2024-01-%02dT10:00:00Z" % round_no)
    lines.append("END:VCARD")
    return "\r\n".join(lines) + "\r\n"


def write(folder, count):
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, ".Radicale.props"), "w", encoding="utf-8") as props:
        json.dump({"tag": "VADDRESSBOOK", "D:displayname": "Contacts"}, props)
    for i in range(count):
        with open(os.path.join(folder, uid(i) + ".vcf"), "w", encoding="utf-8", newline="") as f:
            f.write(card(i))


def change(base, user, password, book_path, round_no, first, count, expected):
    parts = urllib.parse.urlsplit(base)
    connection = http.client.HTTPConnection(parts.hostname, parts.port)
    login = "Basic " + base64.b64encode(("%s:%s" % (user, password)).encode()).decode()
    with open(expected, "w", encoding="utf-8") as out:
        for i in range(first, first + count):
            connection.request("PUT", book_path + uid(i) + ".vcf", card(i, round_no).encode(),
                               {"Authorization": login, "Content-Type": "text/vcard; charset=utf-8"})
            answer = connection.getresponse()
            answer.read()
            if answer.status not in (200, 201, 204):
                sys.exit("PUT of card %d answered %d" % (i, answer.status))
            out.write("%s\t%s\n" % (cell_number(i, round_no), email(i, round_no)))


def log(path, first, last):
    received = re.compile(r"\] (\w+) request for ")
    answered = re.compile(r"\] \w+ response status for .* in ([0-9.]+) seconds: (\d+)")
    methods = collections.Counter()
    refused = 0
    seconds = 0.0
    with open(path, encoding="utf-8", errors="replace") as f:
        for number, line in enumerate(f):
            if number < first or number >= last:
                continue
            if m := received.search(line):
                methods[m.group(1)] += 1
            elif m := answered.search(line):
                seconds += float(m.group(1))
                refused += m.group(2) == "401"
    detail = " ".join("%s=%d" % (name, n) for name, n in sorted(methods.items()))
    if refused:
        detail += ", %d answered 401" % refused
    print("%d %.3f %s" % (sum(methods.values()), seconds, detail))


if __name__ == "__main__":
    command, args = sys.argv[1], sys.argv[2:]
    if command == "write":
        write(args[0], int(args[1]))
    elif command == "change":
        change(args[0], args[1], args[2], args[3], int(args[4]), int(args[5]), int(args[6]), args[7])
    elif command == "log":
        log(args[0], int(args[1]), int(args[2]))
    else:
        sys.exit(__doc__)
