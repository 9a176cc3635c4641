"""Processes and signals: fork while another thread is inside a call, and an
exception (Ctrl-C among them) raised inside a chain's compare callback."""

import os
import sys
import threading
import time

import pytest

from kivdict import Chain, Entry


@pytest.mark.skipif(not hasattr(os, "fork"), reason="no fork on this system")
def test_fork_while_another_thread_is_inside_a_call(library, monkeypatch):
    real = library._lookup_call
    inside = threading.Event()

    def slow(*arguments):
        inside.set()
        time.sleep(0.3)
        return real(*arguments)

    monkeypatch.setattr(library, "_lookup_call", slow)
    chain = Chain({"Haus": [Entry(num0=1)]}, library=library)
    thread = threading.Thread(target=library.lookup, args=("Haus", chain))
    thread.start()
    assert inside.wait(20)
    pid = os.fork()
    if pid == 0:  # the child: its lookup must not wait for a thread it lacks
        status = 1
        try:
            status = 0 if [r.num0 for r in library.lookup("Haus", chain)] == [1] else 2
        finally:
            os._exit(status)
    thread.join()
    deadline = time.monotonic() + 20
    while time.monotonic() < deadline:
        done, status = os.waitpid(pid, os.WNOHANG)
        if done:
            break
        time.sleep(0.05)
    else:
        os.kill(pid, 9)
        os.waitpid(pid, 0)
        pytest.fail("the child hung on the package's lock")
    assert os.WIFEXITED(status) and os.WEXITSTATUS(status) == 0
    # The parent's lock is free again.
    assert [r.num0 for r in library.lookup("Haus", chain)] == [1]


@pytest.mark.parametrize("error", [KeyboardInterrupt, ZeroDivisionError])
def test_an_exception_in_the_compare_callback_is_raised_by_the_lookup(library, monkeypatch, error):
    words = ["Wort%03d" % i for i in range(100)]
    chain = Chain({w: [Entry(num0=i)] for i, w in enumerate(words)}, {"Haus": [Entry(num0=99)]},
                  library=library)
    real = Chain._order
    calls = []

    def order(self, item, key):
        calls.append(item)
        if len(calls) == 2 and raising:
            raise error("inside the callback")
        return real(self, item, key)

    unraisable = []
    monkeypatch.setattr(Chain, "_order", order)
    monkeypatch.setattr(sys, "unraisablehook", unraisable.append)
    raising = True
    with pytest.raises(error, match="inside the callback"):
        library.lookup("Haus", chain)
    # Nothing went to "Exception ignored", and once the exception was kept
    # the callback answered the library without running Python's compare.
    assert unraisable == [] and len(calls) == 2
    raising = False
    assert [r.num0 for r in library.lookup("Haus", chain)] == [99]
    assert [r.num0 for r in library.lookup("Wort042", chain)] == [42]
