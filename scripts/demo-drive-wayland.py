#!/usr/bin/python3
"""Drives the real window through one download on a headless Wayland compositor.

Called by run.sh (ZORLARIP_DEMO_WAYLAND=1) inside tests/support/with_weston.sh --debug and a
private session bus. The headless compositor has no seat, so no key or click reaches a
window; the window is driven as an assistive program drives it, through the accessibility
bus (AT-SPI): the address is given on the command line (the program puts it into its box),
the launch box is unticked and the download button pressed through their actions, the file
name typed into the save prompt's name box and its Save button pressed, the report's OK
pressed. Pictures of the screen during the transfer and of the report are taken with the
compositor's screenshot (weston-screenshooter).

Usage: demo-drive-wayland.py APP SONG_ADDRESS SAVE_AS PICTURE_FOLDER
  SAVE_AS: the path written into the save prompt, which adds ".mp3"
"""
import os
import re
import subprocess
import sys
import tempfile

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402

# The shared helpers, imported from the source tree without leaving compiled files there.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "support"))
from atspi_tree import action_index, children, wait_for, walk  # noqa: E402

TITLE = "Zorla Rip v.1.0"
SAVE_TITLE = "Show Save"


def windows(pid):
    """The top-level windows of the program's process."""
    for app in children(Atspi.get_desktop(0)):
        if app.get_process_id() == pid:
            yield from children(app)


def window_named(pid, name, role=None):
    def find():
        for window in windows(pid):
            if window.get_name() == name and (role is None or window.get_role_name() == role):
                return window
        return None
    return find


def control(window, role, name):
    for node in walk(window):
        if node.get_role_name() == role and node.get_name() == name:
            return node
    sys.exit(f"demo: no {role} named {name!r} in {window.get_name()!r}")


def act(node, names=("press", "click", "toggle")):
    index = action_index(node, names)
    if index is None:
        sys.exit(f"demo: {node.get_name()!r} has no action of {names}")
    node.do_action(index)


def shoot(path):
    """The compositor's whole output: weston-screenshooter writes it into its own folder."""
    with tempfile.TemporaryDirectory() as folder:
        subprocess.run(["weston-screenshooter"], cwd=folder, check=True, timeout=30)
        shots = [f for f in os.listdir(folder) if f.endswith(".png")]
        if len(shots) != 1:
            sys.exit(f"demo: weston-screenshooter wrote {shots}")
        os.replace(os.path.join(folder, shots[0]), path)


def main():
    app, song, save_as, pictures = sys.argv[1:5]
    progress_shot = os.path.join(pictures, "progress.png")
    report_shot = os.path.join(pictures, "report.png")

    print("Headless Wayland compositor: driving the window through the accessibility bus.")
    env = dict(os.environ, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1")
    program = subprocess.Popen([app, song], env=env)
    try:
        Atspi.init()
        frame = wait_for(window_named(program.pid, TITLE, "frame"), 30, "demo: the window")
        act(control(frame, "check box", "Launch MP3 after download"))  # no player here
        status = control(frame, "label", "None")  # the status line, while it is idle
        print(f'The address {song} is in its box; pressing "Download & Save To Disk!!! >>"')
        act(control(frame, "push button", "Download & Save To Disk!!! >>"))

        prompt = wait_for(window_named(program.pid, SAVE_TITLE), 30, "demo: the save prompt")
        name_box = next((node for node in walk(prompt)
                         if node.get_role_name() == "text" and node.get_name().startswith("File name")),
                        None)
        if name_box is None:
            sys.exit("demo: the save prompt has no file name box")
        name_box.set_text_contents(save_as)
        act(control(prompt, "push button", "Save"))
        print(f"Saving as {save_as}.mp3")

        # The picture of the transfer once a fifth of the song is in.
        def under_way():
            status.clear_cache()
            share = re.search(r"\(([0-9.]+)% completed\)", status.get_name())
            return True if share and float(share.group(1)) >= 20 else None
        wait_for(under_way, 60, "demo: the transfer")
        shoot(progress_shot)

        report = wait_for(window_named(program.pid, TITLE, "alert"), 60, "demo: the completion report")
        # The report is shown once its text is in place.
        def report_written():
            return True if any("Bitrate" in n.get_name() for n in walk(report)) else None
        wait_for(report_written, 10, "demo: the report's text")
        shoot(report_shot)
        act(control(report, "push button", "OK"))
        def report_closed():
            return None if any(w.get_role_name() == "alert" for w in windows(program.pid)) else True
        wait_for(report_closed, 10, "demo: the report's closing")
    finally:
        program.terminate()
        program.wait()


main()
