#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Writes samples/harbour-log.txt: a harbour master's log for an invented port,
in plain English prose with dates, names, figures and tables. Run once; the
output is committed, so the sample never changes. Deterministic: same seed,
same bytes."""
import random
import sys

rng = random.Random(1907)

SHIPS = ["Marta Lind", "Grey Heron", "Saint Brendan", "Northern Light", "Aurelia", "Kestrel",
         "Good Intent", "Halcyon", "Three Sisters", "Polar Star", "Wren", "Margaret Ames",
         "Endeavour", "Cormorant", "Lady Ellen", "Vigilant", "Osprey", "Two Brothers",
         "Constance", "Fair Wind", "Heather Bell", "Pilgrim", "Resolute", "Sea Swallow"]
RIGS = ["schooner", "brigantine", "ketch", "steam collier", "barque", "coaster", "steam trawler",
        "fishing smack", "lighter", "tug"]
PORTS = ["Aberdeen", "Leith", "Bergen", "Hamburg", "Rotterdam", "Antwerp", "Hull", "Newcastle",
         "Gothenburg", "Riga", "Danzig", "Cardiff", "Bristol", "Cork", "Lisbon", "Bordeaux"]
CARGO = ["coal", "timber", "salt herring", "barley", "slate", "oats", "pig iron", "cement",
         "potatoes", "wool", "flax", "lime", "pit props", "general cargo", "whisky in casks",
         "bricks", "paraffin", "granite setts", "flour", "seed potatoes"]
PEOPLE = ["Mr. Duncan Reid", "Captain Ross", "Mrs. Agnes Shaw", "the pilot Murray", "Mr. Harald Berg",
          "Captain Olsen", "the customs officer Grant", "young Peter Keith", "the lamp keeper",
          "the dock foreman", "Captain Laing", "Mr. Fraser of the Board", "the mate Hendry"]
WINDS = ["north", "north-east", "east", "south-east", "south", "south-west", "west", "north-west"]
WEATHER = ["fair and clear", "overcast with a long swell", "thick fog until noon", "squalls of rain",
           "bright, with a cold wind", "heavy sea running at the bar", "light airs and haze",
           "snow showers", "a hard frost", "calm"]
WORKS = ["the north pier lamp", "the slipway cradle", "the fish market roof", "the number two crane",
         "the tide gauge", "the dredger's bucket chain", "the harbour wall by the lifeboat shed",
         "the coal staithes", "the swing bridge", "the mooring chains in the inner basin"]
REMARKS = [
    "The {rig} {ship} came in on the morning tide from {port} with {tons} tons of {cargo}, drawing {draught} feet.",
    "{person} reported that {work} wants attention before the winter, and an estimate was asked for.",
    "Wind {wind}, force {force}; {weather}. The bar was {bar} at low water.",
    "{ship} sailed for {port} at {time} with {cargo}, {tons} tons, and {crew} hands all told.",
    "Dues received from the master of the {ship}: {pounds} pounds {shillings} shillings.",
    "The lifeboat was launched at {time} to a {rig} showing lights of distress off the point; she was found to be the {ship} of {port}, her steering gear having failed, and was towed in without loss.",
    "{person} called on the office about the berth for the {ship}, which is expected from {port} on {weekday}.",
    "Men employed on {work}: {crew}. Materials drawn from the store: {cargo}, {tons} hundredweight.",
    "A complaint was made by {person} that vessels lie too long at the fish quay. It was agreed that no vessel shall lie there above two tides without leave.",
    "The dredger worked the entrance channel for {hours} hours and lifted about {tons} tons of sand, which was dumped a mile beyond the bar.",
    "{ship} was warped into the inner basin and discharged {cargo} into carts; the quay was clear by {time}.",
    "At {time} the signal was hoisted for a {wind} gale, and the fishing boats were kept in.",
    "{person} reports the tide gauge reading {draught} feet at high water, which is {trend} than the tables allow.",
]
BARS = ["clear", "shoaling", "rough", "quiet", "breaking", "lower", "higher"]
WEEKDAYS = ["Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"]
MONTHS = [("January", 31), ("February", 28), ("March", 31), ("April", 30), ("May", 31), ("June", 30),
          ("July", 31), ("August", 31), ("September", 30), ("October", 31), ("November", 30), ("December", 31)]


def fill(template):
    return template.format(
        rig=rng.choice(RIGS), ship=rng.choice(SHIPS), port=rng.choice(PORTS), cargo=rng.choice(CARGO),
        person=rng.choice(PEOPLE), work=rng.choice(WORKS), wind=rng.choice(WINDS),
        weather=rng.choice(WEATHER), bar=rng.choice(BARS), weekday=rng.choice(WEEKDAYS),
        tons=rng.randint(12, 840), draught=rng.randint(6, 19), force=rng.randint(1, 10),
        crew=rng.randint(3, 31), pounds=rng.randint(1, 64), shillings=rng.randint(0, 19),
        hours=rng.randint(2, 11), trend=rng.choice(["higher", "lower"]),
        time="{}.{:02d}".format(rng.randint(0, 23), rng.randrange(0, 60, 5)))


def sentence(template):
    text = fill(template)
    return text[0].upper() + text[1:]


def wrap(text, width=78):
    lines, line = [], ""
    for word in text.split():
        if line and len(line) + 1 + len(word) > width:
            lines.append(line)
            line = word
        else:
            line = word if not line else line + " " + word
    if line:
        lines.append(line)
    return "\n".join(lines)


def day(year, month, number):
    out = ["{} {} {}".format(number, month, year), "-" * 20]
    out.append(fill("Wind {wind}, force {force}; {weather}."))
    out.append("High water {}.{:02d} and {}.{:02d}; height {} feet {} inches.".format(
        rng.randint(1, 12), rng.randrange(0, 60), rng.randint(1, 12), rng.randrange(0, 60),
        rng.randint(11, 17), rng.randint(0, 11)))
    out.append("")
    for _ in range(rng.randint(2, 6)):
        out.append(wrap(" ".join(sentence(rng.choice(REMARKS)) for _ in range(rng.randint(1, 3)))))
        out.append("")
    if rng.random() < 0.35:
        out.append("  Vessel               Rig              From          Cargo            Tons")
        for _ in range(rng.randint(2, 5)):
            out.append("  {:<20} {:<16} {:<13} {:<16} {:>4}".format(
                rng.choice(SHIPS), rng.choice(RIGS), rng.choice(PORTS), rng.choice(CARGO)[:16],
                rng.randint(12, 840)))
        out.append("")
    return "\n".join(out) + "\n"


def main(path, size):
    text = ["THE LOG OF THE HARBOUR MASTER\nPort of Invergarry, kept by order of the Harbour Board\n\n"]
    length, year = len(text[0]), 1907
    while length < size:
        for month, days in MONTHS:
            for number in range(1, days + 1):
                if rng.random() < 0.7:
                    entry = day(year, month, number)
                    text.append(entry)
                    length += len(entry)
                if length >= size:
                    break
            if length >= size:
                break
        year += 1
    with open(path, "w", encoding="ascii", newline="\n") as out:
        out.write("".join(text))


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "harbour-log.txt", 400_000)
