"""An HTTP proxy that takes CONNECT only, on 127.0.0.1 and a free port: it
counts the tunnels it opens (and the targets asked for), and can refuse every
CONNECT with a status of its own (407, 403, 502) instead, or say nothing
("silent") until the client goes."""
import socket
import threading


class ConnectProxy:
    def __init__(self):
        self.tunnels = 0
        self.targets = []
        self.refusal = None  # e.g. "407 Proxy Authentication Required"
        self._server = socket.socket()
        self._server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self._server.bind(("127.0.0.1", 0))
        self._server.listen(16)
        self.port = self._server.getsockname()[1]
        self.address = f"127.0.0.1:{self.port}"
        self._lock = threading.Lock()
        threading.Thread(target=self._accept, daemon=True).start()

    def stop(self):
        self._server.close()

    def _accept(self):
        while True:
            try:
                client, _ = self._server.accept()
            except OSError:
                return
            threading.Thread(target=self._serve, args=(client,), daemon=True).start()

    def _serve(self, client):
        with client:
            head = b""
            while b"\r\n\r\n" not in head and len(head) < 16384:
                data = client.recv(1)
                if not data:
                    return
                head += data
            method, target, _ = head.split(b"\r\n")[0].decode("latin-1").split(" ", 2)
            with self._lock:
                self.targets.append(target)
            if method != "CONNECT":
                client.sendall(b"HTTP/1.1 405 Method Not Allowed\r\nContent-Length: 0\r\n\r\n")
                return
            if self.refusal == "silent":
                while client.recv(1024):
                    pass
                return
            if self.refusal:
                body = b"<html>refused</html>"
                client.sendall(f"HTTP/1.1 {self.refusal}\r\nContent-Length: {len(body)}\r\n"
                               "Proxy-Authenticate: Basic realm=\"corp\"\r\n\r\n".encode() + body)
                return
            host, port = target.rsplit(":", 1)
            try:
                upstream = socket.create_connection((host.strip("[]"), int(port)), timeout=10)
            except OSError:
                client.sendall(b"HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\n\r\n")
                return
            with self._lock:
                self.tunnels += 1
            client.sendall(b"HTTP/1.1 200 Connection established\r\n\r\n")
            with upstream:
                pump = threading.Thread(target=self._pump, args=(upstream, client), daemon=True)
                pump.start()
                self._pump(client, upstream)
                pump.join(10)

    @staticmethod
    def _pump(source, sink):
        try:
            while True:
                data = source.recv(65536)
                if not data:
                    break
                sink.sendall(data)
        except OSError:
            pass
        try:
            sink.shutdown(socket.SHUT_WR)
        except OSError:
            pass
