#!/usr/bin/python3
"""A speech service that takes every connection and never answers, as one
stuck in its shutdown does. Listens on the Unix socket given as its argument
until it is killed."""
import socket
import sys

server = socket.socket(socket.AF_UNIX)
server.bind(sys.argv[1])
server.listen(8)
held = []
while True:
    held.append(server.accept()[0])
