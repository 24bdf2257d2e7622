#!/usr/bin/env python3
"""A small attribution endpoint for the delivery tests, on 127.0.0.1 only.

Usage: event_endpoint.py MODE LOG. Prints its port, then serves until stopped. Each POSTed event
is written to LOG as "<id> <sequence> accepted|duplicate|refused"; an id seen before is
acknowledged and dropped, as a real endpoint dedupes. MODE: "ok"; "flaky" (every other request
answered 503); "slow" (each answer held back 0.4 s, so that a client can be stopped mid-delivery);
"hang" (takes each request and never answers); "proxy" (a proxy that forwards nothing: it writes
"<method> <target> proxied" for each request, CONNECT included, and answers 502).
"""
import http.server
import json
import sys
import threading
import time

MODE, LOG = sys.argv[1], sys.argv[2]
seen = set()
requests = 0
lock = threading.Lock()


class Handler(http.server.BaseHTTPRequestHandler):
    def proxied(self):
        with lock:
            with open(LOG, "a") as log:
                log.write(f"{self.command} {self.path} proxied\n")
        self.send_response(502)
        self.send_header("Content-Length", "0")
        self.end_headers()

    def do_CONNECT(self):
        self.proxied()

    def do_POST(self):
        global requests
        if MODE == "proxy":
            return self.proxied()
        if MODE == "hang":
            time.sleep(3600)
        body = self.rfile.read(int(self.headers.get("Content-Length", 0)))
        event = json.loads(body)
        with lock:
            requests += 1
            if MODE == "flaky" and requests % 2 == 1:
                outcome = "refused"
            elif event["id"] in seen or self.headers.get("Idempotency-Key") != event["id"]:
                outcome = "duplicate"
            else:
                seen.add(event["id"])
                outcome = "accepted"
            with open(LOG, "a") as log:
                log.write(f"{event['id']} {event['sequence']} {outcome}\n")
        if MODE == "slow":
            time.sleep(0.4)
        self.send_response(503 if outcome == "refused" else 200)
        self.send_header("Content-Length", "0")
        self.end_headers()

    def log_message(self, *args):
        pass


server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
print(server.server_address[1], flush=True)
server.serve_forever()
