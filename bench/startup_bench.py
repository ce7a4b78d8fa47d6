#!/usr/bin/python3
"""Start-up to the first frame of the window in demo mode.

Run as: xvfb-run -a /usr/bin/python3 bench/startup_bench.py path/to/tovrin [runs]
The first frame is the scene graph's own "Frame rendered" report, read as
it is written.
"""

import os
import statistics
import subprocess
import sys
import tempfile
import time

tovrin = sys.argv[1]
runs = int(sys.argv[2]) if len(sys.argv) > 2 else 5
times = []
for _ in range(runs):
    home = tempfile.mkdtemp(prefix="tovrin-start-")
    os.makedirs(f"{home}/runtime", mode=0o700)
    env = dict(os.environ, HOME=home, XDG_RUNTIME_DIR=f"{home}/runtime", XDG_CONFIG_HOME=f"{home}/config",
               QT_QPA_PLATFORM="xcb", QT_LOGGING_RULES="qt.scenegraph.time.renderloop.debug=true")
    start = time.monotonic()
    app = subprocess.Popen([tovrin, "--demo"], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    for line in app.stderr:
        if "Frame rendered" in line:
            times.append((time.monotonic() - start) * 1000)
            break
    app.terminate()
    app.wait(timeout=10)
print("first frame: " + ", ".join(f"{t:.0f}" for t in times) + f" ms (median {statistics.median(times):.0f} ms)")
