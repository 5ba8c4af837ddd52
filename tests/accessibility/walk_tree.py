#!/usr/bin/python3
"""Walks the window through the accessibility bus as a screen reader does.

Started by atspi_walk.sh on a private session bus with the host program (window_host.cpp)
already showing the window. Checks the names, roles and relations a screen reader reads,
then starts a download through the download button's action and waits for the events that
announce the status line's new text and the progress picture's share.
"""
import os
import re
import sys

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, GLib  # noqa: E402

# The shared helpers, imported from the source tree without leaving compiled files there.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from atspi_tree import action_index, children, wait_for, walk  # noqa: E402

TITLE = "Zorla Rip v.1.0"
WEBSITE = "http://rip.example/"
failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
    return condition


def find_window():
    for app in children(Atspi.get_desktop(0)):
        for window in children(app):
            if window.get_name() == TITLE:
                return window
    return None


def role(node):
    return node.get_role_name()


def related(node, kind):
    names = []
    for relation in node.get_relation_set() or []:
        if relation.get_relation_type() == kind:
            names += [relation.get_target(i).get_name() for i in range(relation.get_n_targets())]
    return names


def main():
    Atspi.init()
    window = wait_for(find_window, 30, f'walk: a window named "{TITLE}"')
    check(role(window) == "frame", f"the window is a frame, not {role(window)}")
    nodes = list(walk(window))
    by_name = {}
    for node in nodes:
        by_name.setdefault((role(node), node.get_name()), node)

    # The controls a user reaches, with the names a screen reader speaks.
    for wanted in [("push button", "Search"), ("push button", "Download & Save To Disk!!! >>"),
                   ("push button", "Cancel Download"), ("check box", "Launch MP3 after download"),
                   ("check box", "Get and Write ID3 Info")]:
        check(wanted in by_name, f"no {wanted[0]} named {wanted[1]!r}")
    for name in ["Search", "Zorla URL"]:
        check(any(n.get_name() == name and role(n) in ("text", "entry") for n in nodes),
              f"no text box named {name!r}")

    # Every figure of the information frame is labelled by its caption (Qt adds the frame
    # around it as a further label), and the caption says which figure it labels.
    figures = {(n.get_name(), caption) for n in nodes if role(n) == "label"
               for caption in related(n, Atspi.RelationType.LABELLED_BY)
               if caption in ("Downloaded:", "Total Size:", "App Status:")}
    print("figures labelled by their captions:", sorted(figures))
    check(figures == {("0 Kb.", "Downloaded:"), ("0 Kb.", "Total Size:"), ("None", "App Status:")},
          f"figures and captions: {sorted(figures)}")
    for caption in ["Downloaded:", "Total Size:", "App Status:"]:
        node = by_name.get(("label", caption))
        check(node is not None and len(related(node, Atspi.RelationType.LABEL_FOR)) == 1,
              f"{caption!r} labels no figure")

    # The web address is a link with an action; the pictures are named.
    link = by_name.get(("link", WEBSITE))
    if check(link is not None, f"no link named {WEBSITE!r}"):
        check(link.get_n_actions() >= 1, "the link has no action")
        print("link actions:", [link.get_action_name(i) for i in range(link.get_n_actions())])
    check(("image", "Zorla Rip logo") in by_name, "the logo has no name")
    progress = by_name.get(("image", "Download progress"))
    if check(progress is not None, "the progress picture has no name"):
        # The frame that shows the progress is read by its own caption, not by that of the
        # address frame it covers.
        frame = progress.get_parent()
        print("the progress picture's frame:", repr(frame.get_name()))
        check(frame.get_name() == "Progress: ", f"the progress frame is named {frame.get_name()!r}")

    # A download started as a screen-reader user starts it: the status line's new texts and
    # the progress picture's share arrive as change events.
    status_texts, shares = [], []

    # What a screen reader does on such an event: read the object's name or description.
    def on_event(event):
        try:
            source = event.source
            if event.type.startswith("object:property-change:accessible-name"):
                if role(source) == "label":
                    status_texts.append(source.get_name())
            elif source.get_name() == "Download progress":
                shares.append(source.get_description())
        except GLib.Error:
            pass  # an object of a dialog that has closed meanwhile

    listener = Atspi.EventListener.new(on_event)
    listener.register("object:property-change:accessible-name")
    listener.register("object:property-change:accessible-description")

    download = by_name.get(("push button", "Download & Save To Disk!!! >>"))
    press = action_index(download, {"press", "click"}) if download else None
    if not check(press is not None, "the download button has no press action"):
        return
    download.do_action(press)

    loop = GLib.MainLoop()

    # The two are read when the event arrives, by then the transfer has moved on: each is
    # checked for its form (the window itself ties them together, see the window suite).
    def announced():
        return (any(re.fullmatch(r"Downloading MP3\.\.\. \([0-9.]+% completed\)", t) for t in status_texts)
                and any(re.fullmatch(r"[0-9.]+%", share) for share in shares))

    def poll():
        if announced():
            loop.quit()
            return False
        return True

    GLib.timeout_add(20, poll)
    GLib.timeout_add_seconds(30, loop.quit)  # the bound on the wait
    loop.run()
    print("status texts:", status_texts[:6], "...")
    print("progress shares:", shares[:6], "...")
    check(announced(), "no transfer status, or no share of the progress picture, was announced")


main()
if failures:
    print("walk failed:\n  " + "\n  ".join(failures))
    sys.exit(1)
print("walk passed")
