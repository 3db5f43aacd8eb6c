"""A program the demo starts and waits on to listen, for the test of the demo's endings: a node or
the stand-in service. It notes its process id among those started, listens on 127.0.0.1:PORT and
takes connections until it is stopped.

Usage: listener.py PORT NAME
"""
import os
import socket
import sys

port, name = int(sys.argv[1]), sys.argv[2]
with open(os.path.join(os.environ["DEMO_TEST_LOG"], "started"), "a", encoding="utf-8") as started:
    started.write(f"{os.getpid()} {name}\n")
listening = socket.socket()
listening.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
listening.bind(("127.0.0.1", port))
listening.listen()
while True:
    listening.accept()[0].close()
