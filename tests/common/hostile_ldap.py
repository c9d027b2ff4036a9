"""A directory that answers what a hostile or broken server sends, in BER made
here by hand (RFC 4511, the sort controls of RFC 2891, the Virtual List View
controls of draft-ietf-ldapext-ldapv3-vlv): floods of entries, values of any
length, a trickle that never ends, malformed controls, DNs and values, words
with terminal controls, an unsolicited notice of disconnection.

    server = HostileLdap(answer).start()   # server.port, on 127.0.0.1
    ...
    server.stop()                          # server.searches: what each search asked (Search)

`answer(peer, search)` is called for every SearchRequest and sends what the
case needs through `peer` (entry, done, send, ...); binds succeed unless the
case says otherwise, StartTLS is refused (the tests use "security": "none").
Connections are served one after another, each in the server's thread."""
import socket
import struct
import threading
import time

SORT_RESPONSE = "1.2.840.113556.1.4.474"
VLV_REQUEST = "2.16.840.1.113730.3.4.9"
VLV_RESPONSE = "2.16.840.1.113730.3.4.10"
NOTICE_OF_DISCONNECTION = "1.3.6.1.4.1.1466.20036"


def length(n):
    if n < 0x80:
        return bytes([n])
    octets = n.to_bytes((n.bit_length() + 7) // 8, "big")
    return bytes([0x80 | len(octets)]) + octets


def tlv(tag, content):
    return bytes([tag]) + length(len(content)) + content


def integer(value, tag=0x02):
    octets = value.to_bytes(max(1, (value.bit_length() + 8) // 8), "big", signed=True)
    return tlv(tag, octets)


def octets(data, tag=0x04):
    return tlv(tag, data if isinstance(data, bytes) else data.encode())


def sequence(*parts, tag=0x30):
    return tlv(tag, b"".join(parts))


def result(code, diagnostic=b"", matched=b""):
    """The LDAPResult fields."""
    return integer(code, 0x0A) + octets(matched) + octets(diagnostic)


def control(oid, value, critical=False):
    return sequence(octets(oid), tlv(0x01, b"\xff") if critical else b"", octets(value))


def sort_response(code):
    return control(SORT_RESPONSE, sequence(integer(code, 0x0A)))


def vlv_response(target, count, code=0, context=b"ctx", extra=b""):
    """A VirtualListViewResponse; `extra` is put inside the SEQUENCE after it."""
    return control(VLV_RESPONSE, sequence(integer(target), integer(count), integer(code, 0x0A), octets(context), extra))


def read_tlv(data, at):
    """(tag, content start, end) of the TLV at `at`."""
    tag = data[at]
    first = data[at + 1]
    at += 2
    if first & 0x80:
        n = first & 0x7F
        size = int.from_bytes(data[at:at + n], "big")
        at += n
    else:
        size = first
    return tag, at, at + size


def children(data, start, end):
    out = []
    while start < end:
        tag, s, e = read_tlv(data, start)
        out.append((tag, data[s:e]))
        start = e
    return out


class Search:
    """What a SearchRequest asked: its size limit, attributes, filter, and the
    VLV request's before, after and offset (None when by value or absent)."""

    def __init__(self, op, controls):
        fields = children(op, 0, len(op))
        self.base = fields[0][1].decode("utf-8", "replace")
        self.size_limit = int.from_bytes(fields[3][1], "big", signed=True)
        self.time_limit = int.from_bytes(fields[4][1], "big", signed=True)
        self.attributes = [v.decode("utf-8", "replace") for _, v in children(fields[7][1], 0, len(fields[7][1]))]
        self.filter = fields[6][1]
        self.before = self.after = self.offset = None
        self.by_value = False
        for oid, value in controls:
            if oid == VLV_REQUEST:
                parts = children(value, *read_tlv(value, 0)[1:])
                self.before = int.from_bytes(parts[0][1], "big")
                self.after = int.from_bytes(parts[1][1], "big")
                if parts[2][0] == 0xA0:
                    self.offset = int.from_bytes(children(parts[2][1], 0, len(parts[2][1]))[0][1], "big")
                else:
                    self.by_value = True

    @property
    def vlv(self):
        return self.before is not None


class Peer:
    """One client's connection as a case sees it."""

    def __init__(self, connection):
        self.socket = connection
        self.message_id = 0

    def send(self, data):
        self.socket.sendall(data)

    def message(self, op, controls=b"", message_id=None):
        mid = self.message_id if message_id is None else message_id
        return sequence(integer(mid), op, tlv(0xA0, controls) if controls else b"")

    def entry(self, dn, attributes):
        """A SearchResultEntry's bytes: `attributes` a list of (type, [values])."""
        listed = b"".join(sequence(octets(t), sequence(*(octets(v) for v in vals), tag=0x31)) for t, vals in attributes)
        return self.message(sequence(octets(dn), sequence(listed), tag=0x64))

    def done(self, code=0, diagnostic=b"", controls=b""):
        self.send(self.message(sequence(result(code, diagnostic), tag=0x65), controls))

    def notice_of_disconnection(self, code=52, diagnostic=b"shutting down", name=NOTICE_OF_DISCONNECTION):
        """An unsolicited notification (messageID 0) named `name`: by default
        RFC 4511's notice of disconnection."""
        self.send(self.message(sequence(result(code, diagnostic), octets(name, 0x8A), tag=0x78), message_id=0))


def person(i):
    return (f"cn=Person {i:07d},ou=people,dc=example,dc=com",
            [("cn", [f"Person {i:07d}"]), ("mail", [f"person.{i:07d}@example.com"])])


class HostileLdap:
    def __init__(self, answer, bind_code=0, bind_diagnostic=b""):
        self.answer = answer
        self.bind_code, self.bind_diagnostic = bind_code, bind_diagnostic
        self.searches, self.errors = [], []
        self._listener = socket.socket()
        self._listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self._listener.bind(("127.0.0.1", 0))
        self._listener.listen(8)
        self._listener.settimeout(0.2)
        self.port = self._listener.getsockname()[1]
        self._stopping = False
        self._thread = threading.Thread(target=self._serve, daemon=True)

    def start(self):
        self._thread.start()
        return self

    def stop(self):
        self._stopping = True
        self._thread.join(30)
        self._listener.close()

    def _serve(self):
        while not self._stopping:
            try:
                connection, _ = self._listener.accept()
            except socket.timeout:
                continue
            except OSError:
                return
            # Each connection is served on its own: a client may hold one
            # while it opens another.
            threading.Thread(target=self._serve_one, args=(connection,), daemon=True).start()

    def _serve_one(self, connection):
        connection.settimeout(60)
        try:
            self._converse(Peer(connection))
        except (OSError, EOFError, IndexError, ValueError) as e:
            self.errors.append(f"{type(e).__name__}: {e}")
        finally:
            connection.close()

    def _converse(self, peer):
        buffer = b""
        while True:
            while True:
                if len(buffer) >= 2:
                    try:
                        _, start, end = read_tlv(buffer, 0)
                    except IndexError:
                        end = None
                    if end is not None and end <= len(buffer):
                        break
                chunk = peer.socket.recv(65536)
                if not chunk:
                    return
                buffer += chunk
            message, buffer = buffer[start:end], buffer[end:]
            parts = children(message, 0, len(message))
            peer.message_id = int.from_bytes(parts[0][1], "big")
            op_tag, op = parts[1]
            controls = []
            if len(parts) > 2 and parts[2][0] == 0xA0:
                for _, c in children(parts[2][1], 0, len(parts[2][1])):
                    fields = children(c, 0, len(c))
                    controls.append((fields[0][1].decode(), fields[-1][1] if fields[-1][0] == 0x04 else b""))
            if op_tag == 0x60:  # bind
                peer.send(peer.message(sequence(result(self.bind_code, self.bind_diagnostic), tag=0x61)))
            elif op_tag == 0x42:  # unbind
                return
            elif op_tag == 0x77:  # extended: StartTLS and the rest refused
                peer.send(peer.message(sequence(result(2, b"not here"), tag=0x78)))
            elif op_tag == 0x63:
                search = Search(op, controls)
                self.searches.append(search)
                if self.answer(peer, search) == "close":
                    return
            # abandon (0x50) and anything else: no answer


def flood(count, chunk=2000):
    """A case: `count` entries for every search, whatever it asked, then its
    end with the VLV response of a book of that many."""
    def answer(peer, search):
        for first in range(0, count, chunk):
            peer.send(b"".join(peer.entry(*person(i)) for i in range(first, min(count, first + chunk))))
        controls = sort_response(0) + vlv_response(1, count) if search.vlv else b""
        peer.done(controls=controls)
    return answer


def window(count, shape=lambda i: person(i), sort_code=0, vlv=None):
    """A well-behaved VLV server of `count` entries (shape(i) makes entry i;
    a search without VLV gets all of them),
    with the sort result and VLV response given (vlv: a function of the target
    that returns the control's bytes)."""
    def answer(peer, search):
        target = search.offset if search.offset else 1
        first = max(1, target - (search.before or 0)) if search.vlv else 1
        last = min(count, target + (search.after or 0)) if search.vlv else count
        peer.send(b"".join(peer.entry(*shape(i - 1)) for i in range(first, last + 1)))
        response = vlv(target) if vlv else vlv_response(target, count)
        peer.done(controls=sort_response(sort_code) + response if search.vlv else b"")
    return answer


def trickle(every):
    """A case: an entry every `every` seconds, never an end."""
    def answer(peer, search):
        i = 0
        try:
            while True:
                peer.send(peer.entry(*person(i)))
                i += 1
                time.sleep(every)
        except OSError:
            return "close"
    return answer
