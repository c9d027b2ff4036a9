"""A mail server that plays a script, for the faults a real server does not
make on request: replies cut into pieces, trickled, or echoing the login, TLS
dropped without close_notify, plain text where TLS is due.

    def play(peer):
        peer.send(b"220 localhost ESMTP\\r\\n")
        peer.expect(b"EHLO")            # reads one line, checks its start
        peer.send(b"250-localhost\\r\\n250 STARTTLS\\r\\n")
        ...
    server = ScriptedServer(play, certificate=certs.server).start()   # server.port
    ... send ...
    server.stop()                    # server.heard: the lines read; server.error: what went wrong

One connection is served, on 127.0.0.1 in a thread of its own, every read and
write bounded in time. A script that finds something it did not expect
raises; stop() then gives it in server.error."""
import socket
import ssl
import threading
import time


class Peer:
    """The client's connection as the script sees it."""

    def __init__(self, connection, certificate, heard):
        self.socket = connection
        self.certificate = certificate
        self.heard = heard
        self._buffer = b""

    def send(self, data):
        self.socket.sendall(data)

    def trickle(self, data, every):
        """Sends the bytes one at a time, `every` seconds apart; stops quietly
        when the client is gone."""
        try:
            for i in range(len(data)):
                self.socket.sendall(data[i:i + 1])
                time.sleep(every)
        except OSError:
            pass

    def line(self):
        while b"\n" not in self._buffer:
            chunk = self.socket.recv(65536)
            if not chunk:
                raise EOFError("the client closed the connection")
            self._buffer += chunk
        line, self._buffer = self._buffer.split(b"\n", 1)
        line = line.rstrip(b"\r")
        self.heard.append(line)
        return line

    def expect(self, start):
        line = self.line()
        if not line.upper().startswith(start.upper()):
            raise AssertionError(f"expected {start!r}, heard {line!r}")
        return line

    def data(self):
        """Reads the mail after a 354, up to and without the final dot."""
        while b"\r\n.\r\n" not in b"\r\n" + self._buffer:
            chunk = self.socket.recv(65536)
            if not chunk:
                raise EOFError("the client closed the connection in DATA")
            self._buffer += chunk
        whole = b"\r\n" + self._buffer
        end = whole.index(b"\r\n.\r\n")
        mail, self._buffer = whole[2:end + 2], whole[end + 5:]
        return mail

    def start_tls(self):
        """The server's side of a TLS handshake on the connection."""
        context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
        context.load_cert_chain(*self.certificate)
        self.socket = context.wrap_socket(self.socket, server_side=True)

    def drop(self):
        """Closes the TCP connection at once: under TLS without close_notify."""
        raw = self.socket
        if isinstance(raw, ssl.SSLSocket):
            raw = socket.socket(fileno=raw.detach())
        try:
            raw.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass
        raw.close()

    def hello(self, extensions=(b"STARTTLS",)):
        """Greets, reads EHLO and offers the extensions."""
        self.send(b"220 localhost ESMTP\r\n")
        self.expect(b"EHLO")
        lines = [b"localhost", *extensions]
        self.send(b"".join(b"250" + (b" " if i == len(lines) - 1 else b"-") + l + b"\r\n"
                           for i, l in enumerate(lines)))

    def starttls_hello(self, extensions=(b"AUTH PLAIN",)):
        """The whole opening of a STARTTLS server: greeting, EHLO, STARTTLS, the
        handshake and the second EHLO."""
        self.hello()
        self.expect(b"STARTTLS")
        self.send(b"220 ready\r\n")
        self.start_tls()
        self.expect(b"EHLO")
        lines = [b"localhost", *extensions]
        self.send(b"".join(b"250" + (b" " if i == len(lines) - 1 else b"-") + l + b"\r\n"
                           for i, l in enumerate(lines)))


class ScriptedServer:
    def __init__(self, play, certificate=None, timeout=60):
        self.play, self.certificate, self.timeout = play, certificate, timeout
        self.heard, self.error = [], None
        self._listener = socket.socket()
        self._listener.bind(("127.0.0.1", 0))
        self._listener.listen(1)
        self._listener.settimeout(timeout)
        self.port = self._listener.getsockname()[1]
        self._thread = threading.Thread(target=self._serve, daemon=True)

    def start(self):
        self._thread.start()
        return self

    def _serve(self):
        try:
            connection, _ = self._listener.accept()
        except OSError as e:
            self.error = f"no connection: {e}"
            return
        connection.settimeout(self.timeout)
        peer = Peer(connection, self.certificate, self.heard)
        try:
            self.play(peer)
        except (AssertionError, EOFError, OSError, ssl.SSLError) as e:
            self.error = f"{type(e).__name__}: {e}"
        finally:
            try:
                peer.socket.close()
            except OSError:
                pass

    def stop(self):
        self._thread.join(self.timeout + 10)
        self._listener.close()
