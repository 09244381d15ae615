"""The program's wall clock, moved by libfaketime: an offset from the real clock, kept in
a file the preload reads."""
import os

import pytest

FAKETIME = "/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1"
needs_faketime = pytest.mark.skipif(not os.path.exists(FAKETIME), reason="libfaketime is not installed")


def fake_clock_env(rc, **extra):
    """The environment that runs the program on the clock in `rc`. Nothing is cached: the
    core and the page run in different processes, and both must see a step of the clock at
    the same moment, or the core settles a session the page saw reach zero at the old time."""
    return {"LD_PRELOAD": FAKETIME, "FAKETIME_TIMESTAMP_FILE": str(rc), "FAKETIME_NO_CACHE": "1",
            "FAKETIME_DONT_FAKE_MONOTONIC": "1", **extra}


def set_offset(rc, seconds):
    """The clock reads `seconds` ahead of the real one (behind when negative)."""
    rc.write_text(f"{round(seconds):+d}\n")
