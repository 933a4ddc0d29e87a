#!/usr/bin/env python3
"""Runs a command and prints its wall time in seconds and its peak memory in kB."""
import os
import resource
import subprocess
import sys
import time

start = time.monotonic()
with open(os.devnull, "wb") as null:
    err = open(sys.argv[1], "wb")
    code = subprocess.call(sys.argv[2:], stdout=null, stderr=err)
elapsed = time.monotonic() - start
peak = resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss
print(f"{elapsed:.3f} {peak}")
sys.exit(code)
