"""The large companionship archive of tools/fixtures/large_archive.mjs, written into a
profile, and what it holds (session ids by local start day), for the records scenario
and benchmark."""
import datetime as dt
import json
import os
import subprocess
from collections import defaultdict
from pathlib import Path
from zoneinfo import ZoneInfo

ROOT = Path(__file__).resolve().parents[2]
GENERATOR = ROOT / "tools" / "fixtures" / "large_archive.mjs"
# A zone with daylight saving, so that the days listed cross its changes.
ZONE = "Europe/Berlin"


def write_large_archive(profile, records=10_000, days=250, zone=ZONE):
    """Writes the archive into the profile; answers {day: [session ids]} by local start day."""
    profile.archive_dir.mkdir(parents=True, exist_ok=True)
    path = profile.archive_dir / "state.json"
    subprocess.run(["node", str(GENERATOR), str(path), str(records), str(days)], check=True, capture_output=True,
                   env=dict(os.environ, TZ=zone))
    by_day = defaultdict(list)
    tz = ZoneInfo(zone)
    for r in json.loads(path.read_text())["history"]:
        by_day[str(dt.datetime.fromtimestamp(r["startedAt"] / 1000, tz).date())].append(r["sessionId"])
    return dict(by_day)
