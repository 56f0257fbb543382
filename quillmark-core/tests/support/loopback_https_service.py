#!/usr/bin/env python3
"""A loopback HTTPS service for tests only: the model service and the release feed stand-in.

usage: loopback_https_service.py WORKDIR
Makes a test CA and a certificate for 127.0.0.1 and localhost in WORKDIR (ca.pem) and prints
"PORT n" once it listens. Runs until it is terminated.
POST: pops the scripted replies of WORKDIR/replies.json ([{"status": N, "body": TEXT,
"headers": {..}} or {"status": N, "repeat": TEXT, "times": N}]).
GET: answers from WORKDIR/routes.json, read again for every request ({PATH: {"status": N,
"body": TEXT | "file": PATH | "repeat": TEXT, "times": N, "headers": {..}, "trickle": true}}),
404 for any other path. "trickle" sends the body one byte a second.
Every request is recorded in WORKDIR/requests.jsonl.
"""
import http.server
import json
import os
import ssl
import subprocess
import sys
import time

workdir = sys.argv[1]


def run(*args):
    subprocess.run(args, check=True, cwd=workdir, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


run("openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", "ca.key", "-out", "ca.pem",
    "-days", "2", "-subj", "/CN=quillmark test CA")
run("openssl", "req", "-newkey", "rsa:2048", "-nodes", "-keyout", "server.key", "-out", "server.csr",
    "-subj", "/CN=127.0.0.1")
with open(os.path.join(workdir, "san.cnf"), "w") as f:
    f.write("subjectAltName=IP:127.0.0.1,DNS:localhost\n")
run("openssl", "x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca.key", "-CAcreateserial",
    "-out", "server.pem", "-days", "2", "-extfile", "san.cnf")

replies_path = os.path.join(workdir, "replies.json")
replies = []
if os.path.exists(replies_path):
    with open(replies_path) as f:
        replies = json.load(f)


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def record(self, body):
        with open(os.path.join(workdir, "requests.jsonl"), "a") as f:
            f.write(json.dumps({"method": self.command, "path": self.path, "host": self.headers.get("Host"),
                                "authorization": self.headers.get("Authorization"),
                                "accept": self.headers.get("Accept"),
                                "api_version": self.headers.get("X-GitHub-Api-Version"),
                                "user_agent": self.headers.get("User-Agent"),
                                "content_type": self.headers.get("Content-Type"), "body": body}) + "\n")

    def answer(self, reply):
        data = reply.get("body", "").encode("utf-8")
        if "repeat" in reply:
            data = (reply["repeat"] * reply["times"]).encode("utf-8")
        if "file" in reply:
            with open(reply["file"], "rb") as f:
                data = f.read()
        self.send_response(reply["status"])
        for name, value in reply.get("headers", {}).items():
            self.send_header(name, value)
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        try:
            if reply.get("trickle"):
                for i in range(len(data)):
                    self.wfile.write(data[i:i + 1])
                    self.wfile.flush()
                    time.sleep(1)
            else:
                for start in range(0, len(data), 1 << 20):
                    self.wfile.write(data[start:start + (1 << 20)])
        except (BrokenPipeError, ConnectionResetError, ssl.SSLError):
            self.close_connection = True

    def do_POST(self):
        length = int(self.headers.get("Content-Length", "0"))
        body = self.rfile.read(length).decode("utf-8")
        self.record(body)
        self.answer(replies.pop(0) if replies else {"status": 500, "body": "no scripted reply"})

    def do_GET(self):
        self.record("")
        routes = {}
        routes_path = os.path.join(workdir, "routes.json")
        if os.path.exists(routes_path):
            with open(routes_path) as f:
                routes = json.load(f)
        self.answer(routes.get(self.path, {"status": 404, "body": "not found"}))

    def log_message(self, *args):
        pass


class Server(http.server.ThreadingHTTPServer):
    daemon_threads = True

    def handle_error(self, request, client_address):
        pass


server = Server(("127.0.0.1", 0), Handler)
context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
context.load_cert_chain(os.path.join(workdir, "server.pem"), os.path.join(workdir, "server.key"))
server.socket = context.wrap_socket(server.socket, server_side=True)
print("PORT %d" % server.server_address[1], flush=True)
server.serve_forever()
