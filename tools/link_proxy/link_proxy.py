#!/usr/bin/env python3
"""A TCP proxy on 127.0.0.1 that makes a server on loopback answer like one across a slower link.

It can hold every byte for a fixed time in each direction (--delay_ms 20: a 40 ms round trip),
cap each direction of each connection (--rate_mbit), and cap the whole link (--rate: bytes per
second in each direction, shared by every connection, as one line to the internet is). Loopback
only: it listens on and connects to 127.0.0.1 alone. It reads from either side only as fast as
the other side's link lets the bytes go, so it holds no more than a quarter of a second of data
per connection beyond what the delay holds.

Usage: link_proxy.py --listen PORT --target PORT [--delay_ms 0] [--rate_mbit 0] [--rate 0]
                     [--carried FILE]
--listen 0 takes a free port. Prints "ready PORT" once it listens; runs until SIGTERM or SIGINT.
--carried FILE: the bytes carried toward the clients in each second of the wall clock, a line
"SECOND BYTES" each, written once the second is over (on SIGTERM, the second under way too).
"""
import argparse
import asyncio
import collections
import signal
import time


class Link:
    """One direction of a link that carries rate bytes per second (0: no cap), shared by the
    connections that use it: a chunk leaves at the link's next free moment, which it then takes
    for as long as its bytes need."""

    def __init__(self, rate, counted=False):
        self.rate = rate
        self.next_free = 0.0
        # Wall-clock second -> bytes sent across it, where they are asked for (None: not counted).
        self.carried = collections.Counter() if counted else None

    def carry(self, size):
        if self.carried is not None:
            self.carried[int(time.time())] += size

    def reserve(self, due, size):
        if self.rate <= 0:
            return due
        start = max(due, self.next_free)
        self.next_free = start + size / self.rate
        return start


async def pump(reader, writer, delay, links):
    """Copies reader to writer, each chunk sent delay seconds after it arrived (order kept) and
    no sooner than every link it crosses lets it through."""
    queue = collections.deque()
    changed = asyncio.Event()
    queued = 0
    capped = any(link.rate > 0 for link in links)
    chunk = 16 << 10 if capped else 256 << 10
    # A quarter of a second of the slowest link, and what the delay holds, may wait here.
    slowest = min((link.rate for link in links if link.rate > 0), default=0)
    room = max(4 * chunk, int(slowest * (0.25 + delay))) if capped else 64 << 20
    done = False

    async def send():
        nonlocal queued
        while True:
            while not queue:
                if done:
                    return
                changed.clear()
                await changed.wait()
            due, data = queue.popleft()
            if data is None:
                wait = due - time.monotonic()
                if wait > 0:
                    await asyncio.sleep(wait)
                return
            for link in links:
                due = link.reserve(due, len(data))
            wait = due - time.monotonic()
            if wait > 0:
                await asyncio.sleep(wait)
            writer.write(data)
            for link in links:
                link.carry(len(data))
            await writer.drain()
            queued -= len(data)
            changed.set()

    sender = asyncio.ensure_future(send())
    try:
        while True:
            while queued >= room and not sender.done():
                changed.clear()
                await changed.wait()
            data = await reader.read(chunk)
            queue.append((time.monotonic() + delay, data if data else None))
            queued += len(data)
            changed.set()
            if not data:
                break
    except (ConnectionError, OSError):
        queue.append((time.monotonic() + delay, None))
        changed.set()
    done = True
    changed.set()
    try:
        await sender
        if writer.can_write_eof():
            writer.write_eof()
    except (ConnectionError, OSError):
        pass


async def handle(client_reader, client_writer, target, delay, connection_rate, up, down):
    try:
        server_reader, server_writer = await asyncio.open_connection("127.0.0.1", target)
    except OSError:
        client_writer.close()
        return
    await asyncio.gather(pump(client_reader, server_writer, delay, [Link(connection_rate), up]),
                         pump(server_reader, client_writer, delay, [Link(connection_rate), down]),
                         return_exceptions=True)
    for w in (client_writer, server_writer):
        try:
            w.close()
        except OSError:
            pass


class CarriedLog:
    """Appends the seconds a link has carried, once each is over, to a file."""

    def __init__(self, path, link):
        self.path = path
        self.link = link
        self.written = -1

    def write(self, final=False):
        now = int(time.time())
        over = sorted(s for s in self.link.carried if s > self.written and (final or s < now))
        if not over:
            return
        with open(self.path, "a") as out:
            for second in over:
                out.write("%d %d\n" % (second, self.link.carried[second]))
        self.written = over[-1]

    async def keep_writing(self):
        while True:
            await asyncio.sleep(0.5)
            self.write()


async def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--listen", type=int, required=True)
    parser.add_argument("--target", type=int, required=True)
    parser.add_argument("--delay_ms", type=float, default=0.0)
    parser.add_argument("--rate_mbit", type=float, default=0.0, help="cap per connection and direction")
    parser.add_argument("--rate", type=float, default=0.0, help="bytes per second of the whole link, each way")
    parser.add_argument("--carried", default="", help="file for the bytes carried to the clients each second")
    args = parser.parse_args()
    delay = args.delay_ms / 1000.0
    connection_rate = args.rate_mbit * 1e6 / 8
    up, down = Link(args.rate), Link(args.rate, counted=bool(args.carried))
    server = await asyncio.start_server(
        lambda r, w: handle(r, w, args.target, delay, connection_rate, up, down), "127.0.0.1", args.listen,
        backlog=1024)
    carried = CarriedLog(args.carried, down) if args.carried else None
    writer = asyncio.ensure_future(carried.keep_writing()) if carried else None
    stopped = asyncio.Event()
    for sig in (signal.SIGTERM, signal.SIGINT):
        asyncio.get_running_loop().add_signal_handler(sig, stopped.set)
    print("ready %d" % server.sockets[0].getsockname()[1], flush=True)
    async with server:
        await stopped.wait()
    if writer:
        writer.cancel()
        carried.write(final=True)


asyncio.run(main())
