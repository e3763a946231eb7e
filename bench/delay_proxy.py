#!/usr/bin/env python3
"""A TCP proxy on 127.0.0.1 that holds every byte for a fixed time in each direction, so that a
server on loopback answers like one across a wide-area link (20 ms each way: a 40 ms round trip).
An optional cap limits each direction of each connection to a rate. Loopback only: it listens on
and connects to 127.0.0.1 alone.

Usage: delay_proxy.py --listen PORT --target PORT [--delay_ms 20] [--rate_mbit 0]
Prints "ready" once it listens; runs until killed.
"""
import argparse
import asyncio
import collections
import time


async def pump(reader, writer, delay, rate):
    """Copies reader to writer, each chunk sent delay seconds after it arrived (order kept)."""
    queue = collections.deque()
    more = asyncio.Event()
    done = False

    async def send():
        next_free = 0.0
        while True:
            while not queue:
                if done:
                    return
                more.clear()
                await more.wait()
            due, data = queue.popleft()
            if rate > 0:
                # The link's rate: a chunk leaves once the previous one has gone through.
                due = max(due, next_free)
                next_free = due + len(data) / rate
            wait = due - time.monotonic()
            if wait > 0:
                await asyncio.sleep(wait)
            if data is None:
                return
            writer.write(data)
            await writer.drain()

    sender = asyncio.ensure_future(send())
    try:
        while True:
            data = await reader.read(256 << 10)
            queue.append((time.monotonic() + delay, data if data else None))
            more.set()
            if not data:
                break
    except (ConnectionError, OSError):
        queue.append((time.monotonic() + delay, None))
        more.set()
    done = True
    more.set()
    try:
        await sender
        if writer.can_write_eof():
            writer.write_eof()
    except (ConnectionError, OSError):
        pass


async def handle(client_reader, client_writer, target, delay, rate):
    try:
        server_reader, server_writer = await asyncio.open_connection("127.0.0.1", target)
    except OSError:
        client_writer.close()
        return
    await asyncio.gather(pump(client_reader, server_writer, delay, rate),
                         pump(server_reader, client_writer, delay, rate), return_exceptions=True)
    for w in (client_writer, server_writer):
        try:
            w.close()
        except OSError:
            pass


async def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--listen", type=int, required=True)
    parser.add_argument("--target", type=int, required=True)
    parser.add_argument("--delay_ms", type=float, default=20.0)
    parser.add_argument("--rate_mbit", type=float, default=0.0)
    args = parser.parse_args()
    delay = args.delay_ms / 1000.0
    rate = args.rate_mbit * 1e6 / 8
    server = await asyncio.start_server(lambda r, w: handle(r, w, args.target, delay, rate), "127.0.0.1",
                                        args.listen, backlog=1024)
    print("ready", flush=True)
    async with server:
        await server.serve_forever()


asyncio.run(main())
