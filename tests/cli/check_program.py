#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
# Black-box tests of vorlan-scan, run inside the test network (tests/netns/
# run-in-testnet --peers 2 --quiet-peers 1): its records in each format, the exit statuses, the refusals,
# an interrupted ping run and scan, a reader that goes away, and no worker left
# behind. This process is the subreaper of everything the program starts, so a
# worker that outlived the program would be one of its children afterwards.
# usage: check_program.py VORLAN-SCAN QUELLIX306
import csv
import io
import json
import os
import re
import signal
import subprocess
import sys
import unittest

from subreaper import become_subreaper, children

PROGRAM = sys.argv[1]
WORKER = sys.argv[2]
SILENT = "127.0.0.200"  # tests/netns/testnet.hpp
MIXED = ["127.0.0.1-127.0.0.3", SILENT]


def run(*args, env=None):
    """The program's exit status, standard output and standard error."""
    done = subprocess.run([PROGRAM, "--worker", WORKER, *args], capture_output=True, env=env)
    return done.returncode, done.stdout.decode(), done.stderr.decode()


def masked(text):
    """Round-trip times (milliseconds with three decimals) in each format replaced by "T"."""
    text = re.sub(r"^(\S+ +alive +)(\d+\.\d{3})", lambda m: m.group(1) + " " * (len(m.group(2)) - 1) + "T", text,
                  flags=re.M)
    text = re.sub(r"^([^,]+,alive,)\d+\.\d{3}", r"\1T", text, flags=re.M)
    return re.sub(r'"rtt_ms":\d+\.\d{3}', '"rtt_ms":T', text)


class Program(unittest.TestCase):
    def tearDown(self):
        self.assertEqual(children(), [], "processes left behind")

    def test_each_format_of_a_mixed_range(self):
        expected = {
            "text": "ADDRESS          VERDICT  RTT MS  TTL  HOST NAME                         FROM   HARDWARE ADDRESS   VENDOR                                KIND              IPV6\n"
                    "127.0.0.1        alive         T   64  localhost                         DNS    -                  -                                     -\n"
                    "127.0.0.2        alive         T   64  alpha.vorlan.test                 DNS    -                  -                                     -\n"
                    "127.0.0.3        alive         T   64  bravo.vorlan.test                 DNS    -                  -                                     -\n"
                    "127.0.0.200      dead          -    -  -                                 -      -                  -                                     -\n",
            "csv": "address,verdict,rtt_ms,ttl,host_name,name_source,hardware_address,vendor,kind,ipv6\r\n"
                   "127.0.0.1,alive,T,64,localhost,DNS,,,,\r\n"
                   "127.0.0.2,alive,T,64,alpha.vorlan.test,DNS,,,,\r\n"
                   "127.0.0.3,alive,T,64,bravo.vorlan.test,DNS,,,,\r\n"
                   "127.0.0.200,dead,,,,,,,,\r\n",
            "jsonl": '{"address":"127.0.0.1","verdict":"alive","rtt_ms":T,"ttl":64,"host_name":"localhost","name_source":"DNS","hardware_address":"","vendor":"","kind":"","ipv6":[]}\n'
                     '{"address":"127.0.0.2","verdict":"alive","rtt_ms":T,"ttl":64,"host_name":"alpha.vorlan.test","name_source":"DNS","hardware_address":"","vendor":"","kind":"","ipv6":[]}\n'
                     '{"address":"127.0.0.3","verdict":"alive","rtt_ms":T,"ttl":64,"host_name":"bravo.vorlan.test","name_source":"DNS","hardware_address":"","vendor":"","kind":"","ipv6":[]}\n'
                     '{"address":"127.0.0.200","verdict":"dead","rtt_ms":null,"ttl":null,"host_name":"","name_source":"","hardware_address":"","vendor":"","kind":"","ipv6":[]}\n',
        }
        for format, text in expected.items():
            with self.subTest(format=format):
                status, out, err = run("--format", format, *MIXED)
                self.assertEqual((status, err), (1, ""))
                self.assertEqual(masked(out), text)

    def test_csv_and_json_lines_read_back(self):
        status, out, _ = run("--format", "csv", *MIXED)
        rows = list(csv.DictReader(io.StringIO(out, newline="")))
        self.assertEqual([(r["address"], r["verdict"], r["ttl"], r["host_name"]) for r in rows],
                         [("127.0.0.1", "alive", "64", "localhost"), ("127.0.0.2", "alive", "64", "alpha.vorlan.test"),
                          ("127.0.0.3", "alive", "64", "bravo.vorlan.test"), (SILENT, "dead", "", "")])
        status, out, _ = run("--format", "jsonl", *MIXED)
        objects = [json.loads(line) for line in out.splitlines()]
        self.assertEqual([(o["address"], o["verdict"], o["ttl"]) for o in objects],
                         [("127.0.0.1", "alive", 64), ("127.0.0.2", "alive", 64), ("127.0.0.3", "alive", 64),
                          (SILENT, "dead", None)])
        # Loopback answers within the millisecond: to the microsecond, not truncated to 0.
        self.assertTrue(all(isinstance(o["rtt_ms"], float) and o["rtt_ms"] > 0 for o in objects[:3]), objects)

    def test_alive_only_and_all_reachable(self):
        # The worker named by the environment this time.
        env = dict(os.environ, VORLAN_WORKER=WORKER)
        done = subprocess.run([PROGRAM, "--alive", "--format", "csv", *MIXED], capture_output=True, env=env)
        addresses = [r["address"] for r in csv.DictReader(io.StringIO(done.stdout.decode(), newline=""))]
        self.assertEqual((done.returncode, addresses), (1, ["127.0.0.1", "127.0.0.2", "127.0.0.3"]))
        status, out, _ = run("--alive", "--format", "jsonl", "127.0.0.1-127.0.0.3")
        self.assertEqual((status, len(out.splitlines())), (0, 3))

    def test_present_on_the_local_link(self):
        # --peers 2 --quiet-peers 1: 198.18.0.2 answers echoes, 198.18.0.3 drops them
        # but answers ARP, and no host has 198.18.0.4.
        status, out, err = run("--format", "jsonl", "198.18.0.2-198.18.0.4")
        self.assertEqual((status, err), (1, ""))
        objects = [json.loads(line) for line in out.splitlines()]
        self.assertEqual([(o["address"], o["verdict"], o["ttl"], o["host_name"]) for o in objects],
                         [("198.18.0.2", "alive", 128, "peer.vorlan.test"),
                          ("198.18.0.3", "present", None, "peer2.vorlan.test"), ("198.18.0.4", "dead", None, "")])
        for o in objects[:2]:
            self.assertRegex(o["hardware_address"], r"^[0-9A-F]{2}(-[0-9A-F]{2}){5}$")
            # The peers' veth addresses are random, locally administered ones.
            self.assertEqual((o["name_source"], o["vendor"]), ("DNS", "Locally administered (randomised) address"))
        self.assertEqual((objects[2]["name_source"], objects[2]["vendor"]), ("", ""))
        status, out, _ = run("--alive", "--format", "csv", "198.18.0.3-198.18.0.4")
        self.assertEqual((status, [r["verdict"] for r in csv.DictReader(io.StringIO(out, newline=""))]),
                         (1, ["present"]))
        self.assertEqual(run("--format", "csv", "198.18.0.2-198.18.0.3")[0], 0)  # present counts as reachable

    def test_no_data_folder_is_told_once_and_nothing_is_written(self):
        env = {k: v for k, v in os.environ.items() if k not in ("HOME", "XDG_DATA_HOME")}
        env["XDG_DATA_HOME"] = "relative/data"  # ignored, as the XDG rule says
        made_before = os.path.exists("/.local/share/vorlan")
        for args in ([], ["--change-field"]):
            status, out, err = run(*args, "127.0.0.1", env=env)
            self.assertEqual((status, err), (0, "vorlan-scan: Vorlan has no folder for its data: HOME is not set and "
                                                 "XDG_DATA_HOME is not an absolute path, so the address list, the "
                                                 "scan history and your own vendor lists are not kept.\n"))
            self.assertTrue(out.startswith("ADDRESS"))
        self.assertFalse(os.path.exists("relative"))
        if not made_before:
            self.assertFalse(os.path.exists("/.local/share/vorlan"))

    def test_the_scan_history_and_its_changes(self):
        # A history of its own; 198.18.0.3 (the second peer) leaves and comes back.
        import sqlite3
        import tempfile
        with tempfile.TemporaryDirectory() as data:
            env = dict(os.environ, XDG_DATA_HOME=data)
            peer = os.environ["VORLAN_PEER_PIDS"].split()[1]

            def peer_ip(*args):
                subprocess.run(["nsenter", f"--net=/proc/{peer}/ns/net", "--", "ip", *args], check=True)

            def scan(*args):
                subprocess.run(["ip", "neigh", "flush", "dev", "vorlan0"], check=True)
                status, out, err = run(*args, "198.18.0.1-198.18.0.4", env=env)
                self.assertEqual(err, "")
                return out

            first = [json.loads(line) for line in scan("--format", "jsonl", "--change-field").splitlines()]
            self.assertEqual([(o["address"], o["change"]) for o in first],
                             [("198.18.0.1", ""), ("198.18.0.2", ""), ("198.18.0.3", ""), ("198.18.0.4", "")])
            peer_ip("addr", "del", "198.18.0.3/24", "dev", "vorlan1")
            try:
                gone = scan("--format", "csv", "--changes")
            finally:
                peer_ip("addr", "add", "198.18.0.3/24", "dev", "vorlan1")
            self.assertEqual([(r["address"], r["verdict"], r["change"])
                              for r in csv.DictReader(io.StringIO(gone, newline=""))],
                             [("198.18.0.3", "dead", "gone")])
            back = scan("--changes").splitlines()
            self.assertEqual(back[0].split()[-3:], ["KIND", "IPV6", "CHANGE"])
            self.assertEqual([line.split()[0] + " " + line.split()[-1] for line in back[1:]], ["198.18.0.3 back"])
            scan("--no-history")  # not stored
            plain = scan().splitlines()  # the records without the field, as ever
            self.assertEqual(plain[0].split()[-1], "IPV6")
            self.assertEqual(len(plain), 5)
            with sqlite3.connect(os.path.join(data, "vorlan", "history.sqlite")) as db:
                self.assertEqual(db.execute("SELECT COUNT(*) FROM scan").fetchone()[0], 4)

    def test_a_host_that_drops_echo_and_udp_is_not_gone_while_its_entry_is_reachable(self):
        # 198.18.0.3 drops echo requests and, for this test, UDP too: only its ARP answer
        # shows it, once. Scanned again before the kernel asks it again, it is dead, and
        # the history does not call it gone while its entry says REACHABLE.
        import tempfile
        import time
        with tempfile.TemporaryDirectory() as data:
            env = dict(os.environ, XDG_DATA_HOME=data)
            peer = os.environ["VORLAN_PEER_PIDS"].split()[1]

            def nft(*args):
                subprocess.run(["nsenter", f"--net=/proc/{peer}/ns/net", "--", "nft", *args], check=True)

            def scan():
                status, out, err = run("--format", "csv", "--change-field", "198.18.0.3", env=env)
                self.assertEqual(err, "")
                return [(r["verdict"], r["change"]) for r in csv.DictReader(io.StringIO(out, newline=""))]

            subprocess.run(["ip", "neigh", "flush", "dev", "vorlan0"], check=True)
            nft("add", "table", "ip", "noudp")
            try:
                nft("add chain ip noudp input { type filter hook input priority 0; }")
                nft("add", "rule", "ip", "noudp", "input", "meta", "l4proto", "udp", "drop")
                self.assertEqual(scan(), [("present", "")])
                time.sleep(2.5)  # the ARP answer now older than a scan's probe allows
                self.assertEqual(scan(), [("dead", "")])
                self.assertEqual(scan(), [("dead", "")])
            finally:
                nft("delete", "table", "ip", "noudp")

    def test_a_worker_that_ends_without_reporting(self):
        # A worker that ends for 127.0.0.2 without a report: once no worker is left
        # the address is given up, told, and printed dead in its place.
        import tempfile
        with tempfile.TemporaryDirectory() as folder:
            worker = os.path.join(folder, "worker")
            with open(worker, "w") as script:
                # One address to a worker (--parallel 1): its index and address end the line.
                script.write('#!/bin/sh\ncase "$*" in *" 127.0.0.2") exit 0 ;; esac\nexec "%s" "$@"\n' % WORKER)
            os.chmod(worker, 0o755)
            done = subprocess.run([PROGRAM, "--worker", worker, "--parallel", "1", "--format", "csv",
                                   "127.0.0.1-127.0.0.3"],
                                  capture_output=True, timeout=60)
        rows = list(csv.DictReader(io.StringIO(done.stdout.decode(), newline="")))
        self.assertEqual([(r["address"], r["verdict"]) for r in rows],
                         [("127.0.0.1", "alive"), ("127.0.0.2", "dead"), ("127.0.0.3", "alive")])
        self.assertEqual((done.returncode, done.stderr.decode()), (1, "vorlan-scan: no report came for 127.0.0.2\n"))

    def test_a_starter_that_ignores_child_ends(self):
        # SIGCHLD ignored by the starter, and so from the start: the workers' ends
        # are still seen, every record comes and the scan ends.
        done = subprocess.run([PROGRAM, "--worker", WORKER, "--format", "csv", *MIXED], capture_output=True,
                              timeout=60, preexec_fn=lambda: signal.signal(signal.SIGCHLD, signal.SIG_IGN))
        rows = list(csv.DictReader(io.StringIO(done.stdout.decode(), newline="")))
        self.assertEqual([(r["address"], r["verdict"]) for r in rows],
                         [("127.0.0.1", "alive"), ("127.0.0.2", "alive"), ("127.0.0.3", "alive"), (SILENT, "dead")])
        self.assertEqual((done.returncode, done.stderr.decode()), (1, ""))

    def test_a_name_that_does_not_resolve(self):
        status, out, err = run("--format", "csv", "alpha", "nosuch.vorlan.test", SILENT)
        self.assertEqual(status, 2)
        self.assertEqual(err, "vorlan-scan: cannot resolve the host name nosuch.vorlan.test\n")
        self.assertEqual([r["address"] for r in csv.DictReader(io.StringIO(out, newline=""))], ["127.0.0.2", SILENT])
        self.assertEqual(run("--ping", "nosuch.vorlan.test", "-c", "1")[0], 2)

    def test_bad_arguments(self):
        hint = "\nTry 'vorlan-scan --help' for more information.\n"
        rows = [
            (["10.0.0.9-10.0.0.1"], "reversed range 10.0.0.9-10.0.0.1: the first address is above the last"),
            (["10.0.0.0/8"], "the range 10.0.0.0/8 holds 16,777,214 addresses; a scan takes at most 32,768"),
            (["10.0.0.0/17", "10.1.0.0/17"], "the ranges hold 65,532 addresses in all; a scan takes at most 32,768"),
            (["10.0.0.300"], "bad address 10.0.0.300"),
            (["--ping", "127.0.0.1", "-c", "x"], "bad count 'x' (1 to 2147483647)"),
            (["--ping", "127.0.0.1-127.0.0.3"], "--ping takes one host, not the range 127.0.0.1-127.0.0.3"),
            (["--format", "xml", "127.0.0.1"], "bad format 'xml' (text, csv or jsonl)"),
            (["--timeout", "100", "127.0.0.1"],
             "--timeout applies to --ping only: the scan worker waits a fixed 1000 ms for each echo"),
            ([], "no range given"),
            (["--changes", "--no-history", "127.0.0.1"],
             "--changes and --change-field compare with the scan history, which --no-history leaves out"),
            (["--ping", "127.0.0.1", "--changes"], "the scan history applies to scans, not to --ping"),
            (["::1"], "IPv6 is not supported: ::1 (IPv4 only)"),
            (["2001:db8::/64"], "IPv6 is not supported: 2001:db8::/64 (IPv4 only)"),
            (["--ping", "::1", "-4"], "-4 does not go with the IPv6 address ::1"),
        ]
        for args, message in rows:
            with self.subTest(args=args):
                self.assertEqual(run(*args), (3, "", "vorlan-scan: " + message + hint))

    def test_many_operands_are_counted_before_expanding(self):
        # 20,000 blocks of 32,766 addresses each: refused before any is built, within
        # 1 GiB of address space (not under AddressSanitizer, which reserves more).
        import resource

        def limited():
            if os.environ.get("VORLAN_SANITIZED") != "1":
                resource.setrlimit(resource.RLIMIT_AS, (1 << 30, 1 << 30))

        done = subprocess.run([PROGRAM, *["10.0.0.0/17"] * 20000], capture_output=True, preexec_fn=limited)
        self.assertEqual((done.returncode, done.stdout, done.stderr.decode()),
                         (3, b"", "vorlan-scan: the ranges hold 655,320,000 addresses in all; a scan takes at most "
                                  "32,768\nTry 'vorlan-scan --help' for more information.\n"))

    def test_ping_without_icmp_access(self):
        # Neither an ICMP socket (the group range "1 0") nor a raw one (no CAP_NET_RAW):
        # the hint once, every echo a failure, and fping's status of a system failure.
        range_file = "/proc/sys/net/ipv4/ping_group_range"
        with open(range_file) as f:
            saved = f.read()
        with open(range_file, "w") as f:
            f.write("1 0")
        try:
            done = subprocess.run(["setpriv", "--bounding-set=-net_raw", "--inh-caps=-net_raw", PROGRAM, "--ping",
                                   "127.0.0.1", "-c", "2", "--format", "csv"], capture_output=True, text=True)
        finally:
            with open(range_file, "w") as f:
                f.write(saved)
        rows = list(csv.DictReader(io.StringIO(done.stdout, newline="")))
        self.assertEqual((done.returncode, [(r["sequence"], r["rtt_ms"]) for r in rows]), (4, [("1", ""), ("2", "")]))
        self.assertTrue(done.stderr.startswith("vorlan-scan: Vorlan cannot send ICMP echo requests: "), done.stderr)
        self.assertEqual(done.stderr.count("cannot send ICMP echo requests"), 1)

    def test_help_and_version(self):
        status, out, err = run("--help")
        self.assertEqual((status, err, out.splitlines()[0]), (0, "", "Usage: vorlan-scan [OPTION]... RANGE..."))
        status, out, err = run("--version")
        self.assertEqual((status, err), (0, ""))
        self.assertRegex(out, r"^vorlan-scan \d+\.\d+\n$")

    def test_ping_with_a_count(self):
        status, out, err = run("--ping", "127.0.0.1", "-c", "2")
        self.assertEqual((status, err), (0, ""))
        lines = out.splitlines()
        self.assertEqual(lines[:3], ["", "    Pinging  127.0.0.1  with 32 bytes of data:", "      ."])
        self.assertRegex(lines[3], r"^    1\.   \d\d/\d\d \d\d:\d\d:\d\d  127\.0\.0\.1  time(<1|=\d+)ms  TTL=64$")
        self.assertRegex(lines[4], r"^    2\.   ")
        self.assertEqual(lines[5:], ["Host:", "IP:   127.0.0.1", "", "Sent:   2", "Received:   2", "Lost:   0",
                                     "Loss Rate:   0.00 %", ""] + lines[13:])
        self.assertEqual(lines[-1], "Avg TTL:   64")
        # The records give the round trip in milliseconds to the microsecond.
        status, out, err = run("--ping", "127.0.0.1", "-c", "1", "--format", "csv")
        rows = list(csv.DictReader(io.StringIO(out, newline="")))
        self.assertEqual((status, len(rows)), (0, 1))
        self.assertRegex(rows[0]["rtt_ms"], r"^\d+\.\d{3}$")
        self.assertNotEqual(rows[0]["rtt_ms"], "0.000")  # loopback within the millisecond, not truncated to 0
        status, out, err = run("--ping", SILENT, "-c", "1", "--timeout", "50", "--format", "csv")
        rows = list(csv.DictReader(io.StringIO(out, newline="")))
        self.assertEqual((status, [(r["sequence"], r["status"], r["rtt_ms"]) for r in rows]),
                         (1, [("1", "Request  timed  out.", "")]))
        self.assertIn("Lost:   1\n", err)  # the summary goes to standard error beside CSV

    def test_interrupted_ping_prints_its_summary(self):
        for host, replies, status in [("127.0.0.1", "1", 0), (SILENT, "0", 1)]:
            with self.subTest(host=host):
                p = subprocess.Popen([PROGRAM, "--ping", host, "--timeout", "100"], stdout=subprocess.PIPE,
                                     stderr=subprocess.PIPE, text=True)
                for _ in range(4):  # the opening lines and the first echo
                    p.stdout.readline()
                p.send_signal(signal.SIGINT)
                out, err = p.communicate()
                self.assertEqual((p.returncode, err), (status, ""))
                self.assertIn("Sent:   ", out)
                self.assertEqual(out.splitlines()[-1], "Avg TTL:   " + ("64" if replies != "0" else "0"))

    def test_interrupted_scan_leaves_no_worker(self):
        p = subprocess.Popen([PROGRAM, "--worker", WORKER, "--format", "csv", "--parallel", "2",
                              "127.0.0.1", "127.0.0.200-127.0.0.209", "127.0.0.1-127.0.0.100"],
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        p.stdout.readline()  # the header
        self.assertEqual(p.stdout.readline().split(",")[:2], ["127.0.0.1", "alive"])
        p.send_signal(signal.SIGINT)
        out, err = p.communicate()
        self.assertEqual(p.returncode, 1)
        self.assertRegex(err, r"^vorlan-scan: interrupted: \d+ of 111 addresses not scanned\n$")

    def test_a_reader_that_goes_away(self):
        p = subprocess.Popen([PROGRAM, "--worker", WORKER, "127.0.0.1-127.0.0.254"], stdout=subprocess.PIPE,
                             stderr=subprocess.PIPE)
        p.stdout.readline()
        p.stdout.close()  # as `| head -1` does
        err = p.stderr.read()
        p.stderr.close()
        p.wait()
        self.assertEqual((p.returncode, err), (-signal.SIGPIPE, b""))
        shell = subprocess.run(["sh", "-c", '"$0" --worker "$1" 127.0.0.1-127.0.0.254 | head -1', PROGRAM, WORKER],
                               capture_output=True, text=True)
        self.assertEqual((shell.returncode, shell.stderr), (0, ""))
        self.assertTrue(shell.stdout.startswith("ADDRESS "))


if __name__ == "__main__":
    become_subreaper()
    unittest.main(argv=sys.argv[:1], verbosity=2)
