# SPDX-License-Identifier: GPL-3.0-or-later
# The black-box checks' view of the processes a program leaves behind: this
# process becomes the subreaper of everything it starts, so a worker that
# outlived the program is one of its children afterwards.
import ctypes
import os
import sys

PR_SET_CHILD_SUBREAPER = 36


def become_subreaper():
    """Makes this process the subreaper of its descendants, or ends it."""
    if ctypes.CDLL(None, use_errno=True).prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0) != 0:
        sys.exit("cannot become a subreaper")


def children():
    """The process ids of this process's children, from every thread's list."""
    pids = []
    for task in os.listdir("/proc/self/task"):
        with open(f"/proc/self/task/{task}/children") as f:
            pids += f.read().split()
    return pids
