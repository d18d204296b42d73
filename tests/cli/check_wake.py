#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
# Black-box tests of vorlan-scan --wake, run inside the test network (tests/netns/
# run-in-testnet --peers 2): the magic packet as a listener on port 9 in a peer's
# namespace receives it, for a hardware address and for an address that a scan
# history of the test's own knows, and the refusals of a bad and an unknown one.
# usage: check_wake.py VORLAN-SCAN QUELLIX306
import os
import subprocess
import sys
import tempfile
import unittest

PROGRAM = sys.argv[1]
WORKER = sys.argv[2]
PEERS = os.environ["VORLAN_PEER_PIDS"].split()  # 198.18.0.2 and 198.18.0.3

# tests/netns/datagram-listener: one line per datagram on port 9.
LISTENER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "netns", "datagram-listener")


def in_peer(peer, *command, **kwargs):
    return subprocess.Popen(["nsenter", f"--net=/proc/{PEERS[peer]}/ns/net", "--", *command], **kwargs)


def peer_hardware(peer):
    # /sys shows this namespace's interfaces, so ip reads the peer's.
    out = subprocess.run(["nsenter", f"--net=/proc/{PEERS[peer]}/ns/net", "--", "ip", "-br", "link", "show", "vorlan1"],
                         capture_output=True, text=True, check=True).stdout.split()
    return bytes.fromhex(out[2].replace(":", ""))


class Listener:
    """A listener on port 9 in a peer's namespace; next() is the next datagram."""

    def __init__(self, peer):
        self.process = in_peer(peer, sys.executable, LISTENER, "9", stdout=subprocess.PIPE, text=True)
        assert self.process.stdout.readline() == "ready\n"

    def next(self):
        line = self.process.stdout.readline()
        assert line, "no datagram came (the listener gave up after 30 s)"
        source, data = line.split()
        return source, bytes.fromhex(data)

    def close(self):
        self.process.kill()
        self.process.wait()


def run(*args, data):
    """Status, standard output and standard error; data None: no data folder at all."""
    env = dict(os.environ, XDG_DATA_HOME=data) if data else {k: v for k, v in os.environ.items()
                                                            if k not in ("XDG_DATA_HOME", "HOME")}
    done = subprocess.run([PROGRAM, *args], capture_output=True, text=True, env=env)
    return done.returncode, done.stdout, done.stderr


class Wake(unittest.TestCase):
    def setUp(self):
        folder = tempfile.TemporaryDirectory()
        self.addCleanup(folder.cleanup)
        self.data = folder.name

    def listen(self, peer):
        listener = Listener(peer)
        self.addCleanup(listener.close)
        return listener

    def assertMagicPacket(self, datagram, hardware):
        source, data = datagram
        self.assertEqual(source, "198.18.0.1")
        self.assertEqual(len(data), 102)
        self.assertEqual(data[:6], b"\xff" * 6)
        for copy in range(16):
            self.assertEqual(data[6 + 6 * copy:12 + 6 * copy], hardware, copy)

    def test_a_hardware_address_is_broadcast_on_the_link(self):
        listener = self.listen(0)
        hardware = bytes.fromhex("0a1b2c3d4e5f")
        status, out, err = run("--wake", "0A:1B:2C:3D:4E:5F", data=self.data)
        self.assertEqual((status, out, err), (0, "wake-up packet for 0A-1B-2C-3D-4E-5F sent on vorlan0 (198.18.0.255)\n", ""))
        self.assertMagicPacket(listener.next(), hardware)

    def test_an_address_the_history_knows(self):
        # The first scan stores both peers with their hardware addresses.
        status, _, err = run("--worker", WORKER, "198.18.0.2-198.18.0.3", data=self.data)
        self.assertEqual((status, err), (0, ""))
        listener = self.listen(1)
        hardware = peer_hardware(1)
        text = "-".join(f"{b:02X}" for b in hardware)
        status, out, err = run("--wake", "198.18.0.3", data=self.data)
        self.assertEqual((status, out, err), (0, f"wake-up packet for {text} (198.18.0.3) sent on vorlan0 (198.18.0.255)\n", ""))
        self.assertMagicPacket(listener.next(), hardware)

        # An address the history does not know: told, exit status 2, and the known
        # ones beside it still woken; nothing went out for it (the next datagram
        # is the known one's).
        status, out, err = run("--wake", "198.18.0.200", "198.18.0.3", data=self.data)
        self.assertEqual(status, 2)
        self.assertEqual(err, "vorlan-scan: the scan history knows no hardware address of 198.18.0.200\n")
        self.assertEqual(out, f"wake-up packet for {text} (198.18.0.3) sent on vorlan0 (198.18.0.255)\n")
        self.assertMagicPacket(listener.next(), hardware)

    def test_without_a_history_an_address_is_unknown_and_none_is_made(self):
        status, out, err = run("--wake", "198.18.0.2", data=self.data)
        self.assertEqual((status, out), (2, ""))
        self.assertEqual(err, "vorlan-scan: the scan history knows no hardware address of 198.18.0.2\n")
        self.assertEqual(os.listdir(self.data), [])

    def test_a_history_that_cannot_be_read(self):
        os.makedirs(os.path.join(self.data, "vorlan", "history.sqlite"))
        status, out, err = run("--wake", "198.18.0.2", data=self.data)
        self.assertEqual((status, out), (4, ""))
        self.assertTrue(err.startswith(f"vorlan-scan: the scan history in {self.data}/vorlan/history.sqlite cannot be read: "), err)
        status, out, err = run("--wake", "198.18.0.2", data=None)
        self.assertEqual((status, out), (2, ""))
        self.assertTrue(err.startswith("vorlan-scan: no scan history to look 198.18.0.2 up in: "), err)

    def test_a_bad_operand_sends_nothing(self):
        listener = self.listen(0)
        for operand in ["02-11-22-33-44", "198.18.0.999", "FF:FF:FF:FF:FF:FF"]:
            with self.subTest(operand=operand):
                status, out, err = run("--wake", "0A:1B:2C:3D:4E:5F", operand, data=self.data)
                self.assertEqual((status, out), (3, ""))
                self.assertIn(f"'{operand}'", err)
                self.assertTrue(err.startswith("vorlan-scan: ") and err.endswith("Try 'vorlan-scan --help' for more information.\n"), err)
        # None of them sent the good operand before it: the first datagram is this one's.
        run("--wake", "02:00:00:00:00:01", data=self.data)
        self.assertMagicPacket(listener.next(), bytes.fromhex("020000000001"))


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
