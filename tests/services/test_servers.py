#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
# Small TCP servers for the services tests, each on ADDRESS:PORT, in one process:
#   title:PORT       HTTP with a page whose title has an entity
#   tls:PORT         the same page over TLS, with the certificate and key given
#   endless:PORT     a banner line that never ends
#   drip:PORT        "SSH-2.0-" one byte a second, never ending
#   hugetitle:PORT   HTTP with a title of 4 MB, sent without end
#   controls:PORT    HTTP with control characters and invalid UTF-8 in its title and Server
#   banner:PORT      an SSH greeting line, then the connection held until the client ends it
#   hold:PORT        nothing: the connection held until the client ends it
# Prints "ready" once every port listens; ends at SIGTERM. With --log, each
# connection taken appends its port and a line end to FILE.
# usage: test_servers.py ADDRESS [--log FILE] [--cert FILE --key FILE] KIND:PORT...
import socket
import ssl
import sys
import threading
import time

PAGE = (b"HTTP/1.1 200 OK\r\nServer: vorlan-test/1.0\r\nContent-Type: text/html\r\nConnection: close\r\n\r\n"
        b"<html><head><title>Test &amp; Page</title></head><body>hello</body></html>")


def serve_title(conn):
    conn.recv(4096)
    conn.sendall(PAGE)


def serve_endless(conn):
    conn.sendall(b"SSH-2.0-")
    while True:
        conn.sendall(b"A" * 4096)


def serve_drip(conn):
    for byte in b"SSH-2.0-drip-drip-drip-drip-drip-drip":
        conn.sendall(bytes([byte]))
        time.sleep(1)


def serve_hugetitle(conn):
    conn.recv(4096)
    conn.sendall(b"HTTP/1.1 200 OK\r\nServer: huge\r\n\r\n<html><title>")
    for _ in range(1024):
        conn.sendall(b"T" * 4096)


def serve_controls(conn):
    conn.recv(4096)
    conn.sendall(b"HTTP/1.1 200 OK\r\nServer: bad\x1b[2J\x07server\r\n\r\n"
                 b"<title>evil\x1b]0;owned\x07 \xff\xfe \xe2\x80\xaetxt.exe\x00end</title>")


def serve_banner(conn):
    conn.sendall(b"SSH-2.0-test-server\r\n")
    conn.recv(4096)


def serve_hold(conn):
    conn.recv(4096)


KINDS = {"banner": serve_banner, "hold": serve_hold, "title": serve_title, "tls": serve_title, "endless": serve_endless, "drip": serve_drip,
         "hugetitle": serve_hugetitle, "controls": serve_controls}


LOG = None


def accept_loop(listener, serve, context):
    while True:
        conn, _ = listener.accept()
        if LOG:
            with open(LOG, "a") as log:
                log.write("%d\n" % listener.getsockname()[1])
        if context:
            try:
                conn = context.wrap_socket(conn, server_side=True)
            except (ssl.SSLError, OSError):
                conn.close()
                continue
        threading.Thread(target=handle, args=(conn, serve), daemon=True).start()


def handle(conn, serve):
    try:
        serve(conn)
    except OSError:
        pass
    finally:
        conn.close()


def main(args):
    global LOG
    address = args.pop(0)
    if args and args[0] == "--log":
        LOG = args[1]
        args = args[2:]
    context = None
    if args and args[0] == "--cert":
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(args[1], args[3])
        args = args[4:]
    for listen in args:
        kind, port = listen.split(":")
        listener = socket.create_server((address, int(port)))
        threading.Thread(target=accept_loop, args=(listener, KINDS[kind], context if kind == "tls" else None),
                         daemon=True).start()
    print("ready", flush=True)
    threading.Event().wait()


if __name__ == "__main__":
    main(sys.argv[1:])
