#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
# Black-box tests of vorlan-scan's known devices and desktop notices, run inside the
# test network (tests/netns/run-in-testnet --peers 2) under a private X server
# (tests/scanner/run-under-xvfb): names given with --label in the label field, a
# new device told once through a real notification service (dunst, on a private
# session bus started here), a randomised address that rotated not told, gone and
# back when asked, and the refusals.
# usage: check_devices.py VORLAN-SCAN QUELLIX306
import json
import os
import re
import sqlite3
import subprocess
import sys
import tempfile
import threading
import time
import unittest

from subreaper import become_subreaper

PROGRAM = sys.argv[1]
WORKER = sys.argv[2]
RANGE = "198.18.0.1-198.18.0.4"  # our side, the two peers, and no host


def peer_ip(index, *args):
    """An ip command in peer `index`'s namespace (0: 198.18.0.2, 1: 198.18.0.3)."""
    peer = os.environ["VORLAN_PEER_PIDS"].split()[index]
    subprocess.run(["nsenter", f"--net=/proc/{peer}/ns/net", "--", "ip", *args], check=True)


def set_peer_hardware(index, address):
    peer_ip(index, "link", "set", "dev", "vorlan1", "address", address)


class NoticeService:
    """A private session bus and dunst on it, which prints each notice it is sent."""

    def __init__(self, folder):
        self.bus = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--print-address"],
                                    stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        self.address = self.bus.stdout.readline().strip()
        config = os.path.join(folder, "dunstrc")
        with open(config, "w") as f:
            f.write("[global]\n    timeout = 2\n")
        env = dict(os.environ, DBUS_SESSION_BUS_ADDRESS=self.address, XDG_CONFIG_HOME=folder)
        self.dunst = subprocess.Popen(["dunst", "-config", config, "-print"], stdout=subprocess.PIPE,
                                      stderr=subprocess.DEVNULL, text=True, env=env)
        self.printed = []
        self.lock = threading.Condition()
        threading.Thread(target=self._read, daemon=True).start()
        self._wait_until_registered(env)

    def _read(self):
        for line in self.dunst.stdout:
            with self.lock:
                self.printed.append(line)
                self.lock.notify_all()

    def _wait_until_registered(self, env):
        deadline = time.monotonic() + 20  # a hang check: dunst registers within a second
        while time.monotonic() < deadline:
            done = subprocess.run(["gdbus", "call", "--session", "--dest", "org.freedesktop.DBus", "--object-path",
                                   "/org/freedesktop/DBus", "--method", "org.freedesktop.DBus.NameHasOwner",
                                   "org.freedesktop.Notifications"], capture_output=True, text=True, env=env)
            if "true" in done.stdout:
                return
            time.sleep(0.1)
        raise AssertionError("dunst did not take the notification service's name")

    def notices(self):
        """The (summary, body) of each notice printed so far."""
        with self.lock:
            text = "".join(self.printed)
        return re.findall(r"summary: '(.*)'\n\s*body: '(.*)'", text)

    def wait_for(self, count, after=0):
        """The notices after the first `after` once there are `count` of them (a hang check of 20 s)."""
        deadline = time.monotonic() + 20
        with self.lock:
            while len(self.notices_locked()) < after + count and time.monotonic() < deadline:
                self.lock.wait(0.5)
        return self.notices()[after:]

    def notices_locked(self):
        return re.findall(r"summary: '(.*)'\n\s*body: '(.*)'", "".join(self.printed))

    def close(self):
        # The two processes this test started, by their process.
        for p in (self.dunst, self.bus):
            p.kill()
            p.wait()
            p.stdout.close()


class Devices(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.service_folder = tempfile.TemporaryDirectory()
        cls.service = NoticeService(cls.service_folder.name)

    @classmethod
    def tearDownClass(cls):
        cls.service.close()
        cls.service_folder.cleanup()

    def setUp(self):
        self.folder = tempfile.TemporaryDirectory()
        self.env = dict(os.environ, XDG_DATA_HOME=self.folder.name)
        self.saved = []

    def tearDown(self):
        for index, address in self.saved:
            set_peer_hardware(index, address)
        self.folder.cleanup()

    def hardware_of(self, index):
        peer = os.environ["VORLAN_PEER_PIDS"].split()[index]
        shown = subprocess.run(["nsenter", f"--net=/proc/{peer}/ns/net", "--", "ip", "-o", "link", "show", "dev",
                                "vorlan1"], capture_output=True, text=True, check=True).stdout
        return re.search(r"link/ether (\S+)", shown).group(1)

    def change_hardware(self, index, address):
        self.saved.append((index, self.hardware_of(index)))
        set_peer_hardware(index, address)

    def run_program(self, *args, env=None):
        done = subprocess.run([PROGRAM, "--worker", WORKER, *args], capture_output=True, text=True,
                              env=env or self.env, timeout=120)
        return done.returncode, done.stdout, done.stderr

    def scan(self, *args, env=None):
        subprocess.run(["ip", "neigh", "flush", "dev", "vorlan0"], check=True)
        status, out, err = self.run_program("--format", "jsonl", *args, RANGE, env=env)
        self.assertEqual(err, "")
        return {o["address"]: o for o in map(json.loads, out.splitlines())}

    def test_a_name_shows_in_the_label_field_until_it_is_removed(self):
        peer = self.hardware_of(0).upper().replace(":", "-")
        self.assertNotIn("label", self.scan()["198.18.0.2"])  # no device named: the records as ever
        self.assertEqual(self.run_program("--label", peer.lower(), "  Kitchen printer "), (0, "", ""))
        records = self.scan()
        self.assertEqual(records["198.18.0.2"]["label"], "Kitchen printer")
        self.assertEqual(records["198.18.0.3"]["label"], "")  # a device without a name
        self.assertIsNone(records["198.18.0.4"]["label"])  # no hardware address
        status, out, err = self.run_program("--format", "csv", "--no-history", "198.18.0.2")
        self.assertEqual(out.splitlines()[0].split(",")[-1], "label")
        self.assertEqual(out.splitlines()[1].split(",")[-1], "Kitchen printer")
        self.assertEqual(self.run_program("--label", peer, ""), (0, "", ""))
        self.assertNotIn("label", self.scan()["198.18.0.2"])

    def test_a_scan_without_history_leaves_an_old_history_as_it_is(self):
        # A history from before devices had names: reading names must not step it up.
        folder = os.path.join(self.folder.name, "vorlan")
        os.makedirs(folder, mode=0o700)
        path = os.path.join(folder, "history.sqlite")
        db = sqlite3.connect(path)
        db.executescript(
            "CREATE TABLE scan(id INTEGER PRIMARY KEY, started INTEGER NOT NULL, finished INTEGER NOT NULL,"
            " first INTEGER NOT NULL, last INTEGER NOT NULL, complete INTEGER NOT NULL);"
            "CREATE TABLE host(address INTEGER NOT NULL, scan INTEGER NOT NULL REFERENCES scan(id),"
            " verdict INTEGER NOT NULL, round_trip INTEGER, ttl INTEGER, name TEXT NOT NULL,"
            " hardware TEXT NOT NULL, PRIMARY KEY(address, scan)) WITHOUT ROWID;"
            "PRAGMA user_version=1;")
        db.close()
        with open(path, "rb") as f:
            before = f.read()
        status, out, err = self.run_program("--format", "csv", "--no-history", "198.18.0.2")
        self.assertEqual(err, "")
        self.assertIn(status, (0, 1))  # read and printed, whether the peer answers or not
        self.assertNotIn("label", out.splitlines()[0])
        with open(path, "rb") as f:
            self.assertEqual(f.read(), before)
        self.assertEqual(sorted(os.listdir(folder)), ["history.sqlite"])

    def test_refusals(self):
        hint = "\nTry 'vorlan-scan --help' for more information.\n"
        rows = [
            (["--label", "00-1B-21-00-00", "printer"],
             "bad hardware address '00-1B-21-00-00' (six pairs of hexadecimal digits, as AA-BB-CC-DD-EE-FF)"),
            (["--label", "01-00-5E-00-00-01", "printer"],
             "the hardware address 01-00-5E-00-00-01 is no device's (a group or an all-zero address)"),
            (["--label", "00-1B-21-00-00-0C", "a\tb"], "the name holds a control character"),
            (["--notify=new,left", RANGE], "bad notice kind 'left' (new, gone or back, joined by commas)"),
            (["--notify", "--no-history", RANGE],
             "--notify compares with the scan history, which --no-history leaves out"),
        ]
        for args, message in rows:
            with self.subTest(args=args):
                self.assertEqual(self.run_program(*args), (3, "", "vorlan-scan: " + message + hint))
        self.assertFalse(os.path.exists(os.path.join(self.folder.name, "vorlan")))  # nothing was made

    def test_a_new_device_is_told_once_and_a_rotated_address_never(self):
        before = len(self.service.notices())
        env = dict(self.env, DBUS_SESSION_BUS_ADDRESS=self.service.address)
        self.scan("--notify", env=env)  # the first look at the range: nothing is new
        # A card never seen at 198.18.0.2 (a universal address), a randomised one
        # rotated at 198.18.0.3.
        self.change_hardware(0, "00:1b:21:00:00:0c")
        self.change_hardware(1, "06:00:00:00:00:33")
        self.run_program("--label", "00-1B-21-00-00-0C", "Kitchen printer")
        self.scan("--notify", env=env)
        self.scan("--notify", env=env)  # seen now: not new again
        # The end mark: one more new card, told after the others, if any.
        self.change_hardware(0, "00:1b:21:00:00:0d")
        self.scan("--notify=new,gone,back", env=env)
        notices = self.service.wait_for(2, before)
        self.assertEqual(notices[0][0], "New device on the network")
        self.assertRegex(notices[0][1], r"^Kitchen printer: 198\.18\.0\.2, 00-1B-21-00-00-0C")
        self.assertEqual(notices[1][0], "New device on the network")
        self.assertRegex(notices[1][1], r"^198\.18\.0\.2, 00-1B-21-00-00-0D")
        self.assertEqual(len(notices), 2, notices)

    def test_gone_and_back_when_asked(self):
        before = len(self.service.notices())
        env = dict(self.env, DBUS_SESSION_BUS_ADDRESS=self.service.address)
        self.scan(env=env)
        peer_ip(1, "addr", "del", "198.18.0.3/24", "dev", "vorlan1")
        try:
            self.scan("--notify=gone", env=env)
        finally:
            peer_ip(1, "addr", "add", "198.18.0.3/24", "dev", "vorlan1")
        self.scan("--notify=back", env=env)
        notices = self.service.wait_for(2, before)
        self.assertEqual([n[0] for n in notices], ["Device gone from the network", "Device back on the network"])
        self.assertTrue(all(n[1].startswith("198.18.0.3, ") for n in notices), notices)

    def test_no_notification_service_is_told_once(self):
        bus = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--print-address"], stdout=subprocess.PIPE,
                               stderr=subprocess.DEVNULL, text=True)
        try:
            env = dict(self.env, DBUS_SESSION_BUS_ADDRESS=bus.stdout.readline().strip())
            self.scan(env=env)
            self.change_hardware(0, "00:1b:21:00:00:0e")
            subprocess.run(["ip", "neigh", "flush", "dev", "vorlan0"], check=True)
            status, out, err = self.run_program("--notify", "--format", "csv", RANGE, env=env)
            self.assertEqual(len(out.splitlines()), 5)  # the scan went on
            self.assertRegex(err, r"^vorlan-scan: cannot show desktop notices: no desktop notification service "
                                  r"answers on the session bus \(.*\)\n$")
            # Without a session bus at all.
            env = {k: v for k, v in env.items() if k not in ("DBUS_SESSION_BUS_ADDRESS", "XDG_RUNTIME_DIR")}
            self.change_hardware(0, "00:1b:21:00:00:0f")
            subprocess.run(["ip", "neigh", "flush", "dev", "vorlan0"], check=True)
            status, out, err = self.run_program("--notify", "--format", "csv", RANGE, env=env)
            self.assertEqual((len(out.splitlines()), err),
                             (5, "vorlan-scan: cannot show desktop notices: no session bus (DBUS_SESSION_BUS_ADDRESS "
                                 "and XDG_RUNTIME_DIR are not set)\n"))
        finally:
            bus.kill()
            bus.wait()
            bus.stdout.close()


if __name__ == "__main__":
    become_subreaper()
    unittest.main(argv=sys.argv[:1], verbosity=2)
