"""Ports on 127.0.0.1 for the tests' servers that bind them themselves
(Postfix, Dovecot, slapd, the KDCs).

A port that bind(("127.0.0.1", 0)) gives is one of the kernel's ephemeral
ports, which every outgoing connection of every process takes its own from:
between the choice and the server's bind, another test's client may take it,
and then the server cannot listen, or a test reaches that connection's peer
instead of its server. So the ports are chosen below the ephemeral range,
where only an explicit bind puts anything; a port something is bound to (or
that has connections in TIME_WAIT) cannot be bound, and is passed over."""
import random
import socket

# Below this, services of the machine may have their fixed ports.
LOWEST = 10000


def ephemeral_range():
    try:
        with open("/proc/sys/net/ipv4/ip_local_port_range") as f:
            low, high = (int(x) for x in f.read().split())
        return low, high
    except (OSError, ValueError):
        return 32768, 60999  # Linux's default


def free_port():
    """A port of 127.0.0.1 that nothing is bound to, outside the ephemeral
    range where there is room below it (else one from the kernel)."""
    low, _ = ephemeral_range()
    choices = range(LOWEST, low) if low - LOWEST >= 1000 else None
    for _ in range(200):
        with socket.socket() as s:
            try:
                s.bind(("127.0.0.1", random.choice(choices) if choices else 0))
            except OSError:
                continue
            return s.getsockname()[1]
    raise RuntimeError(f"no port of 127.0.0.1 between {LOWEST} and {low} can be bound")
