import os
import shutil

import pytest

from harness import App, Desktop, LUMO_BIN, Profile


def pytest_sessionstart(session):
    if not LUMO_BIN.exists():
        raise pytest.UsageError(f"{LUMO_BIN} is missing: run scripts/build first")
    if not os.environ.get("DBUS_SESSION_BUS_ADDRESS"):
        raise pytest.UsageError("run the end-to-end tests inside dbus-run-session (scripts/test does)")


@pytest.fixture(scope="session")
def desktop():
    d = Desktop()
    yield d
    d.close()


@pytest.fixture
def profile():
    p = Profile()
    yield p
    p.cleanup()


@pytest.fixture
def launch_on():
    """launch_on(desktop, profile, extra_env=None) -> a started App (connected); all are killed at the end."""
    apps = []

    def _launch(desktop, profile, extra_env=None, name="lumo", connect=True):
        app = App(desktop, profile, extra_env, name=name)
        apps.append(app)
        if connect:
            app.connect()
        return app

    yield _launch
    for app in apps:
        app.stop()


@pytest.fixture
def launch(desktop, launch_on):
    """launch(profile, extra_env=None) -> a started App on the session's desktop."""
    return lambda profile, extra_env=None, name="lumo", connect=True: launch_on(desktop, profile, extra_env, name, connect)


@pytest.fixture
def app(launch, profile):
    a = launch(profile)
    a.wait_started("main")
    return a
