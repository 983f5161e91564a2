#!/usr/bin/env python3
"""Settings files made by Python's plistlib, an independent writer and reader of both formats,
through the real `defaults` binary: each file's value as `defaults read` prints it, and the file
after `defaults write` of another key, read back by plistlib, holding the value unchanged.

Usage: plistlib_files_test.py PATH_TO_DEFAULTS"""
import datetime
import math
import os
import plistlib
import subprocess
import sys
import tempfile
import unittest

DEFAULTS = None
DOMAIN = "com.example.values"
UTC = datetime.timezone.utc


def xml(value, encoding="UTF-8"):
    """The XML plistlib writes, re-encoded (with a byte-order mark) and declared as `encoding`."""
    text = plistlib.dumps(value, fmt=plistlib.FMT_XML).decode("utf-8")
    if encoding == "UTF-8":
        return text.encode("utf-8")
    text = text.replace('encoding="UTF-8"', 'encoding="%s"' % encoding)
    return text.encode(encoding.lower().replace("-", ""))  # "utf16"/"utf32" add the mark


def xml_text(item):
    """A hand-written XML list holding key `v` = `item`, for what plistlib does not write."""
    return ('<?xml version="1.0" encoding="UTF-8"?>\n<plist version="1.0">\n<dict>\n'
            '\t<key>v</key>\n\t%s\n</dict>\n</plist>\n' % item).encode("utf-8")


def binary(value):
    return plistlib.dumps(value, fmt=plistlib.FMT_BINARY)


BIG = 2**64 - 1
# (name, file bytes, key, value plistlib reads after the write, line `defaults read` prints)
CASES = [
    ("xml largest unsigned", xml({"v": BIG}), "v", BIG, "v = 18446744073709551615;"),
    ("xml just above signed", xml({"v": 2**63 + 44}), "v", 2**63 + 44,
     "v = 9223372036854775852;"),
    ("xml smallest signed", xml({"v": -2**63}), "v", -2**63, 'v = "-9223372036854775808";'),
    ("xml date before 1901", xml({"v": datetime.datetime(1869, 1, 3)}), "v",
     datetime.datetime(1869, 1, 3), 'v = "1869-01-03 00:00:00 +0000";'),
    ("xml date after 2106", xml({"v": datetime.datetime(2199, 8, 20)}), "v",
     datetime.datetime(2199, 8, 20), 'v = "2199-08-20 00:00:00 +0000";'),
    ("xml distant future", xml({"v": datetime.datetime(4001, 1, 1)}), "v",
     datetime.datetime(4001, 1, 1), 'v = "4001-01-01 00:00:00 +0000";'),
    # Gregorian 0001-01-01 is Julian 0001-01-03, as the device prints it.
    ("xml year 1", xml({"v": datetime.datetime(1, 1, 1)}), "v", datetime.datetime(1, 1, 1),
     'v = "0001-01-03 00:00:00 +0000";'),
    ("xml date with a fraction", xml_text("<date>2023-05-21T01:40:20.804642Z</date>"), "v",
     datetime.datetime(2023, 5, 21, 1, 40, 20, 804642), 'v = "2023-05-21 01:40:20 +0000";'),
    ("utf-16 xml", xml({"v": "caf\u00e9 \U0001F600"}, "UTF-16"), "v", "caf\u00e9 \U0001F600",
     'v = "caf\\U00e9 \\Ud83d\\Ude00";'),
    ("utf-32 xml", xml({"v": BIG}, "UTF-32"), "v", BIG, "v = 18446744073709551615;"),
    ("xml CF$UID dictionary", xml({"v": {"CF$UID": 3}}), "v", plistlib.UID(3),
     'v = "<CFKeyedArchiverUID>{value = 3}";'),
    ("xml dollar key", xml({"$archiver": "NSKeyedArchiver"}), "$archiver", "NSKeyedArchiver",
     '"$archiver" = NSKeyedArchiver;'),
    ("xml real of 16 digits", xml({"v": 635665569.6819431}), "v", 635665569.6819431,
     'v = "635665569.6819431";'),
    ("xml minus infinity", xml({"v": -math.inf}), "v", -math.inf, 'v = "-inf";'),
    ("xml nan", xml({"v": math.nan}), "v", math.nan, "v = nan;"),
    ("binary wide UID", binary({"v": plistlib.UID(2**40)}), "v", plistlib.UID(2**40),
     'v = "<CFKeyedArchiverUID>{value = 1099511627776}";'),
    ("binary largest unsigned", binary({"v": BIG}), "v", BIG, "v = 18446744073709551615;"),
    ("binary year 1", binary({"v": datetime.datetime(1, 1, 1)}), "v",
     datetime.datetime(1, 1, 1), 'v = "0001-01-03 00:00:00 +0000";'),
    ("binary infinity", binary({"v": math.inf}), "v", math.inf, "v = inf;"),
    ("binary fraction", binary({"v": datetime.datetime(2000, 12, 31, 23, 59, 59, 500000)}), "v",
     datetime.datetime(2000, 12, 31, 23, 59, 59, 500000), 'v = "2000-12-31 23:59:59 +0000";'),
]


def same(a, b):
    if isinstance(a, float) and isinstance(b, float) and math.isnan(a):
        return math.isnan(b)
    return type(a) is type(b) and a == b


class PlistlibFiles(unittest.TestCase):
    def setUp(self):
        self.root = tempfile.TemporaryDirectory()
        self.directory = os.path.join(self.root.name, "var/mobile/Library/Preferences")
        os.makedirs(self.directory)
        self.file = os.path.join(self.directory, DOMAIN + ".plist")
        self.env = dict(os.environ, DEVICE_ROOT=self.root.name)

    def tearDown(self):
        self.root.cleanup()

    def defaults(self, *args):
        done = subprocess.run([DEFAULTS, *args], env=self.env, capture_output=True, text=True,
                              timeout=60)
        self.assertEqual(done.returncode, 0, done.stderr)
        return done.stdout

    def test_each_value_prints_and_survives_a_write_of_another_key(self):
        for name, data, key, value, line in CASES:
            with self.subTest(name):
                with open(self.file, "wb") as f:
                    f.write(data)
                self.assertEqual(self.defaults("read", DOMAIN), "{\n    %s\n}\n" % line)
                self.defaults("write", DOMAIN, "other", "-int", "1")
                with open(self.file, "rb") as f:
                    written = f.read()
                self.assertTrue(written.startswith(b"bplist00"))
                after = plistlib.loads(written)
                self.assertEqual(sorted(after), sorted([key, "other"]))
                self.assertTrue(same(after[key], value), "%r != %r" % (after[key], value))
                self.assertEqual(after["other"], 1)
                for aside in os.listdir(self.directory):
                    self.assertNotIn(".corrupt-", aside)

    def test_a_damaged_file_is_still_set_aside_and_reads_empty(self):
        damaged = {
            "xml cut short": xml({"v": BIG})[:-20],
            "xml integer beyond 64 bits": xml_text("<integer>18446744073709551616</integer>"),
            "utf-16 with an unpaired surrogate":
                "\ufeff<plist><string>".encode("utf-16-le") + b"\x00\xd8" +
                "</string></plist>".encode("utf-16-le"),
        }
        for name, data in damaged.items():
            with self.subTest(name):
                with open(self.file, "wb") as f:
                    f.write(data)
                self.defaults("write", DOMAIN, "other", "-int", "1")
                with open(self.file, "rb") as f:
                    self.assertEqual(plistlib.loads(f.read()), {"other": 1})
                asides = [n for n in os.listdir(self.directory) if ".corrupt-" in n]
                self.assertEqual(len(asides), 1)
                with open(os.path.join(self.directory, asides[0]), "rb") as f:
                    self.assertEqual(f.read(), data)
                for n in asides:
                    os.unlink(os.path.join(self.directory, n))


if __name__ == "__main__":
    DEFAULTS = sys.argv.pop(1)
    unittest.main()
