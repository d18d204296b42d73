#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
# vorlan-scan --services against real servers on test hosts, run inside the test
# network (tests/netns/run-in-testnet --peers 3 --quiet-peers 1):
#   198.18.0.2  Debian's sshd with a private configuration, a web page with a
#               title, the page over TLS with a self-made certificate, a port
#               whose SYN is dropped (nftables in its namespace), a closed port
#   198.18.0.3  nothing open
#   198.18.0.4  drops echo requests (present), hostile servers: an endless
#               banner, a slow drip, a huge title, control characters and
#               invalid UTF-8
#   198.18.0.5  no host
# usage: check_services.py VORLAN-SCAN QUELLIX306 TEST-SERVERS
import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

PROGRAM, WORKER, SERVERS = sys.argv[1:4]
PEERS = os.environ["VORLAN_PEER_PIDS"].split()
RANGE = "198.18.0.2-198.18.0.5"
LIST = """# the test's ports
22 ssh ssh
80 http http
443 https https
81 dropped http
82 closed
2000 endless ssh
2001 drip ssh
8080 huge http
8081 controls http
bogus line
"""


def in_peer(index, *command, **kwargs):
    return subprocess.Popen(["nsenter", "-t", PEERS[index], "-n", *command], **kwargs)


def run_in_peer(index, *command):
    subprocess.run(["nsenter", "-t", PEERS[index], "-n", *command], check=True)


class Services(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.work = tempfile.mkdtemp(prefix="vorlan-services.")
        w = cls.work
        cls.env = dict(os.environ, XDG_CONFIG_HOME=w + "/config")
        os.makedirs(w + "/config/vorlan")
        with open(w + "/config/vorlan/services.conf", "w") as f:
            f.write(LIST)
        cls.log = w + "/connections"
        open(cls.log, "w").close()
        subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj",
                        "/CN=vorlan-test.example", "-addext",
                        "subjectAltName=DNS:vorlan-test.example,DNS:nas.vorlan-test.example",
                        "-keyout", w + "/key.pem", "-out", w + "/cert.pem"], check=True, capture_output=True)
        # sshd wants its privilege separation folder, which this test's own
        # mount namespace gets on a tmpfs of its own.
        subprocess.run(["mount", "-t", "tmpfs", "-o", "mode=0755", "tmpfs", "/run"], check=True)
        os.mkdir("/run/sshd", 0o755)
        subprocess.run(["ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-f", w + "/host_key"], check=True)
        with open(w + "/sshd_config", "w") as f:
            f.write(f"Port 22\nListenAddress 198.18.0.2\nHostKey {w}/host_key\nPidFile {w}/sshd.pid\n"
                    "UsePAM no\nStrictModes no\n")
        cls.started = [in_peer(0, "/usr/sbin/sshd", "-D", "-e", "-f", w + "/sshd_config", stderr=subprocess.DEVNULL)]
        for index, address, args in [
                (0, "198.18.0.2", ["--cert", w + "/cert.pem", "--key", w + "/key.pem", "title:80", "tls:443"]),
                (2, "198.18.0.4", ["endless:2000", "drip:2001", "hugetitle:8080", "controls:8081"])]:
            server = in_peer(index, sys.executable, "-B", SERVERS, address, "--log", cls.log, *args,
                             stdout=subprocess.PIPE)
            cls.started.append(server)
            assert server.stdout.readline() == b"ready\n"
        run_in_peer(0, "nft", "add table inet services_test")
        run_in_peer(0, "nft", "add chain inet services_test input { type filter hook input priority 0 ; }")
        run_in_peer(0, "nft", "add rule inet services_test input tcp dport 81 drop")
        cls.waitForSsh()

    @classmethod
    def waitForSsh(cls):
        import socket
        for _ in range(100):
            try:
                socket.create_connection(("198.18.0.2", 22), timeout=1).close()
                return
            except OSError:
                time.sleep(0.1)
        raise RuntimeError("sshd did not start")

    @classmethod
    def tearDownClass(cls):
        for process in cls.started:
            process.terminate()
            process.wait()
        subprocess.run(["umount", "/run"])
        shutil.rmtree(cls.work, ignore_errors=True)

    def scan(self, *args, timeout=60):
        done = subprocess.run([PROGRAM, "--worker", WORKER, "--no-history", *args], capture_output=True,
                              env=self.env, timeout=timeout)
        return done.returncode, done.stdout.decode(), done.stderr.decode()

    def records(self, *args):
        status, out, err = self.scan("--format", "jsonl", *args)
        return status, {r["address"]: r for r in map(json.loads, out.splitlines())}, err

    def test_plain_scan_connects_to_no_port(self):
        with open(self.log) as f:
            before = f.read()
        status, out, _ = self.scan(RANGE)
        self.assertEqual(status, 1, out)
        self.assertNotIn("SERVICES", out)
        with open(self.log) as f:
            self.assertEqual(f.read(), before)

    def test_services_of_each_host(self):
        status, records, err = self.records("--services", RANGE)
        self.assertEqual(status, 1)  # 198.18.0.5 is dead
        self.assertIn("services.conf, line 11: 'bogus' is not a port (1 to 65535)", err)

        known = records["198.18.0.2"]["services"]
        self.assertEqual([s["port"] for s in known], [22, 80, 443])  # not 81 (dropped) nor 82 (closed)
        ssh, web, tls = known
        self.assertEqual(ssh["name"], "ssh")
        self.assertRegex(ssh["banner"], r"^SSH-2\.0-OpenSSH_\S+")
        self.assertEqual((web["title"], web["server"], web["banner"]), ("Test & Page", "vorlan-test/1.0", None))
        self.assertEqual((tls["title"], tls["server"]), ("Test & Page", "vorlan-test/1.0"))
        self.assertEqual(tls["certificate"], "vorlan-test.example, nas.vorlan-test.example")

        self.assertEqual(records["198.18.0.3"]["services"], [])
        self.assertEqual(records["198.18.0.5"]["verdict"], "dead")
        self.assertIsNone(records["198.18.0.5"]["services"])

        hostile = records["198.18.0.4"]
        self.assertEqual(hostile["verdict"], "present")
        by_port = {s["port"]: s for s in hostile["services"]}
        self.assertEqual(sorted(by_port), [2000, 2001, 8080, 8081])
        endless, drip, huge, controls = (by_port[p] for p in (2000, 2001, 8080, 8081))
        self.assertTrue(endless["banner"].startswith("SSH-2.0-AAAA"))
        self.assertLessEqual(len(endless["banner"]), 161)
        # What came, a byte a second, by the time it was cut.
        self.assertTrue(drip["banner"] and "SSH-2.0-drip-drip".startswith(drip["banner"]), drip)
        self.assertTrue(huge["title"].startswith("TTTT"))
        self.assertLessEqual(len(huge["title"]), 161)
        for text in (controls["title"], controls["server"]):
            self.assertFalse([c for c in text if ord(c) < 0x20 or 0x7F <= ord(c) <= 0x9F or c == "\u202e"], text)
        self.assertEqual(controls["title"], "evil ]0;owned \ufffd\ufffd txt.exe end")
        self.assertEqual(controls["server"], "bad [2J server")

    def test_ports_option_and_text_columns(self):
        status, out, _ = self.scan("--services=22,82,8081", RANGE)
        self.assertEqual(status, 1)
        lines = out.splitlines()
        self.assertTrue(lines[0].endswith("SERVICES"))
        self.assertRegex(lines[1], r"^198\.18\.0\.2 .*  22/ssh SSH-2\.0-OpenSSH_\S+")
        # Nothing open on those ports: an empty services column, no port.
        self.assertNotRegex(lines[2], r" \d+/\w", lines[2])
        self.assertIn('8081/controls "evil ]0;owned', lines[3])
        self.assertNotIn("\x1b", out)
        self.assertNotIn("\x07", out)

    def test_quit_signal_ends_the_probe(self):
        with open(self.log) as f:
            before = f.read().count("2001\n")
        program = subprocess.Popen([PROGRAM, "--worker", WORKER, "--no-history", "--services=2001,22",
                                    "--format", "jsonl", RANGE], stdout=subprocess.PIPE, env=self.env)
        for _ in range(300):  # the slow drip has its connection
            with open(self.log) as f:
                if f.read().count("2001\n") > before:
                    break
            time.sleep(0.05)
        program.send_signal(signal.SIGINT)
        out, _ = program.communicate(timeout=5)  # a hang check, not a speed target
        addresses = [json.loads(line)["address"] for line in out.decode().splitlines()]
        self.assertEqual(addresses, ["198.18.0.2", "198.18.0.3", "198.18.0.4", "198.18.0.5"])


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
