#!/usr/bin/env python3
"""A loopback HTTPS stand-in for the model service, for tests only.

usage: fake_model_service.py WORKDIR
Makes a test CA and a certificate for 127.0.0.1 in WORKDIR (ca.pem), serves POSTs by popping
the scripted replies of WORKDIR/replies.json ([{"status": N, "body": TEXT, "headers": {..}} or
{"status": N, "repeat": TEXT, "times": N}]), records every request in WORKDIR/requests.jsonl and
prints "PORT n" once it listens. Runs until it is terminated.
"""
import http.server
import json
import os
import ssl
import subprocess
import sys

workdir = sys.argv[1]


def run(*args):
    subprocess.run(args, check=True, cwd=workdir, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


run("openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", "ca.key", "-out", "ca.pem",
    "-days", "2", "-subj", "/CN=quillmark test CA")
run("openssl", "req", "-newkey", "rsa:2048", "-nodes", "-keyout", "server.key", "-out", "server.csr",
    "-subj", "/CN=127.0.0.1")
with open(os.path.join(workdir, "san.cnf"), "w") as f:
    f.write("subjectAltName=IP:127.0.0.1\n")
run("openssl", "x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca.key", "-CAcreateserial",
    "-out", "server.pem", "-days", "2", "-extfile", "san.cnf")

with open(os.path.join(workdir, "replies.json")) as f:
    replies = json.load(f)


class Handler(http.server.BaseHTTPRequestHandler):
    def do_POST(self):
        length = int(self.headers.get("Content-Length", "0"))
        body = self.rfile.read(length).decode("utf-8")
        with open(os.path.join(workdir, "requests.jsonl"), "a") as f:
            f.write(json.dumps({"path": self.path, "authorization": self.headers.get("Authorization"),
                                "content_type": self.headers.get("Content-Type"), "body": body}) + "\n")
        reply = replies.pop(0) if replies else {"status": 500, "body": "no scripted reply"}
        data = reply.get("body", "")
        if "repeat" in reply:
            data = reply["repeat"] * reply["times"]
        data = data.encode("utf-8")
        self.send_response(reply["status"])
        for name, value in reply.get("headers", {}).items():
            self.send_header(name, value)
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        try:
            self.wfile.write(data)
        except (BrokenPipeError, ConnectionResetError):
            pass

    def log_message(self, *args):
        pass


server = http.server.HTTPServer(("127.0.0.1", 0), Handler)
context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
context.load_cert_chain(os.path.join(workdir, "server.pem"), os.path.join(workdir, "server.key"))
server.socket = context.wrap_socket(server.socket, server_side=True)
print("PORT %d" % server.server_address[1], flush=True)
server.serve_forever()
