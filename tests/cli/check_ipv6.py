#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
# vorlan-scan and IPv6, black-box, inside the test network (tests/netns/
# run-in-testnet --peers 3 --quiet-peers 1 --v6-only-peers 1): each record's IPv6
# addresses (the peer that drops IPv4 echo included), the host known only by
# IPv6, the scan without any ICMPv6 socket (one clear line, no hang), and --ping
# over IPv6, by address and by a name that resolves only to IPv6.
# usage: check_ipv6.py VORLAN-SCAN QUELLIX306
import json
import os
import subprocess
import sys
import tempfile
import unittest

from subreaper import become_subreaper, children

PROGRAM = sys.argv[1]
WORKER = sys.argv[2]
PEERS = os.environ.get("VORLAN_PEER_PIDS", "").split()  # 198.18.0.2 to .4; .4 drops IPv4 echo
V6_ONLY = os.environ.get("VORLAN_V6_PEER_PIDS", "").split()
RANGE = "198.18.0.0/24"  # the whole subnet: only then is a host known to have no IPv4 address
HANG_LIMIT = 60  # seconds: a hang check, far beyond what a run takes


def run(*args, prefix=()):
    """The program's exit status, standard output and standard error."""
    done = subprocess.run([*prefix, PROGRAM, "--worker", WORKER, *args], capture_output=True, timeout=HANG_LIMIT)
    return done.returncode, done.stdout.decode(), done.stderr.decode()


def in_peer(pid, *command):
    return subprocess.run(["nsenter", f"--net=/proc/{pid}/ns/net", *command], capture_output=True, text=True,
                          check=True).stdout


def peer(pid):
    """The peer's hardware address (as the records write it) and link-local address."""
    link = in_peer(pid, "ip", "-o", "link", "show", "vorlan1").split()
    hardware = link[link.index("link/ether") + 1].upper().replace(":", "-")
    address = in_peer(pid, "ip", "-o", "-6", "addr", "show", "dev", "vorlan1", "scope", "link").split()
    return hardware, address[address.index("inet6") + 1].split("/")[0]


def records(out):
    return [json.loads(line) for line in out.splitlines()]


class Ipv6(unittest.TestCase):
    def tearDown(self):
        self.assertEqual(children(), [], "processes left behind")

    def test_each_record_lists_its_ipv6_addresses_and_ipv6_only_hosts_follow(self):
        status, out, err = run("--no-history", "--format", "jsonl", RANGE)
        self.assertEqual((status, err), (1, ""))
        found = records(out)
        by_address = {r["address"]: r for r in found}
        for k, pid in enumerate(PEERS):
            hardware, link_local = peer(pid)
            record = by_address[f"198.18.0.{k + 2}"]
            self.assertEqual((record["hardware_address"], record["ipv6"]), (hardware, [link_local]))
        self.assertEqual(by_address["198.18.0.4"]["verdict"], "present")  # no IPv4 echo, yet IPv6
        self.assertEqual(by_address["198.18.0.5"]["ipv6"], [])
        # The host with only IPv6 comes after the IPv4 range, by its link-local address.
        hardware, link_local = peer(V6_ONLY[0])
        self.assertEqual([r["address"] for r in found[254:]], [link_local])
        self.assertEqual((found[254]["verdict"], found[254]["hardware_address"], found[254]["ipv6"]),
                         ("alive", hardware, [link_local]))
        # A part of the subnet cannot tell a host without IPv4 from one outside the part.
        _, out, _ = run("--no-history", "--format", "jsonl", "198.18.0.1-198.18.0.3")
        self.assertEqual([r["address"] for r in records(out)], ["198.18.0.1", "198.18.0.2", "198.18.0.3"])
        # In text its addresses are the last column.
        _, text, _ = run("--no-history", "198.18.0.2")
        self.assertEqual(text.splitlines()[1].split()[-1], peer(PEERS[0])[1])

    def test_without_any_icmpv6_socket_the_scan_goes_on_and_says_why(self):
        with open("/proc/sys/net/ipv4/ping_group_range") as f:
            opened = f.read().strip()
        with open("/proc/sys/net/ipv4/ping_group_range", "w") as f:
            f.write("1 0")
        try:
            status, out, err = run("--no-history", "--format", "jsonl", RANGE,
                                   prefix=("setpriv", "--bounding-set=-net_raw", "--inh-caps=-net_raw"))
        finally:
            with open("/proc/sys/net/ipv4/ping_group_range", "w") as f:
                f.write(opened)
        lines = [line for line in err.splitlines() if "IPv6" in line]
        self.assertEqual(lines, ["vorlan-scan: no IPv6 addresses: no ICMPv6 ping socket (net.ipv4.ping_group_range "
                                 "leaves out this user's groups) and no raw socket (no cap_net_raw)"])
        found = records(out)
        self.assertEqual([r["address"] for r in found], [f"198.18.0.{k}" for k in range(1, 255)])
        self.assertTrue(all(r["ipv6"] == [] for r in found))
        self.assertEqual(found[1]["verdict"], "present")  # on the link, without an echo socket

    def test_ping_over_ipv6(self):
        status, out, err = run("--ping", "::1", "-6", "-c", "1")
        self.assertEqual((status, err), (0, ""))
        self.assertIn("Pinging  ::1  with 32 bytes of data:", out)
        self.assertRegex(out, r"1\.   \d\d/\d\d \d\d:\d\d:\d\d  ::1  time<1ms  TTL=64")
        _, link_local = peer(V6_ONLY[0])
        status, out, err = run("--ping", link_local + "%vorlan0", "-c", "1", "--format", "jsonl")
        self.assertEqual(status, 0)
        self.assertEqual((json.loads(out)["address"], json.loads(out)["status"]), (link_local + "%vorlan0", "ip success"))
        self.assertIn(f"IP:   {link_local}%vorlan0\n", err)  # the summary, whole
        for args, message in [(["::1", "-4"], "-4 does not go with the IPv6 address ::1"),
                              (["fe80::1%nosuch"], "no interface 'nosuch' for the IPv6 address fe80::1%nosuch"),
                              (["fe80::1%0"], "no interface '0' for the IPv6 address fe80::1%0"),
                              (["fe80::zz"], "bad IPv6 address fe80::zz")]:
            status, _, err = run("--ping", *args)
            self.assertEqual((status, err.splitlines()[0]), (3, "vorlan-scan: " + message))

    def test_ping_a_name_that_resolves_only_to_ipv6(self):
        # Not ::1, which the C library also gives as 127.0.0.1 to an IPv4 look-up.
        subprocess.run(["ip", "addr", "add", "2001:db8:5::1/128", "dev", "lo"], check=True)
        self.addCleanup(subprocess.run, ["ip", "addr", "del", "2001:db8:5::1/128", "dev", "lo"])
        with tempfile.NamedTemporaryFile("w", suffix=".hosts") as hosts:
            hosts.write("2001:db8:5::1\tsix.vorlan.test\n")
            hosts.flush()
            private = ("unshare", "--mount", "--propagation", "private", "sh", "-c",
                       'mount --bind "$0" /etc/hosts && exec "$@"', hosts.name)
            status, out, err = run("--ping", "six.vorlan.test", "-c", "1", prefix=private)
            self.assertEqual((status, err), (0, ""))
            self.assertIn("Pinging  2001:db8:5::1  with 32 bytes of data:", out)
            status, _, err = run("--ping", "six.vorlan.test", "-4", "-c", "1", prefix=private)
            self.assertEqual((status, err), (2, "vorlan-scan: cannot resolve the host name six.vorlan.test\n"))


if __name__ == "__main__":
    become_subreaper()
    unittest.main(argv=sys.argv[:1], verbosity=2)
