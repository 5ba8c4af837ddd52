"""What a program that reads the accessibility bus (AT-SPI) needs to find its way in a
window's tree: waiting for an object, a node's children, the walk of a subtree, an action by
name. Shared by the accessibility walk (tests/accessibility/walk_tree.py) and the Wayland
demo (scripts/demo-drive-wayland.py)."""
import sys
import time
import warnings

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import GLib  # noqa: E402

# The bindings mark the action's name call deprecated, yet offer no other way to read it.
warnings.filterwarnings("ignore", category=DeprecationWarning)


def wait_for(find, seconds, what):
    """The first result of find() that is not None, tried until the deadline."""
    deadline = time.monotonic() + seconds
    while True:
        found = find()
        if found is not None:
            return found
        if time.monotonic() > deadline:
            sys.exit(f"{what} not found in {seconds} s")
        time.sleep(0.05)


def children(node):
    """The node's children; none of a window that has closed meanwhile."""
    try:
        found = [node.get_child_at_index(i) for i in range(node.get_child_count())]
    except GLib.Error:
        return []
    return [child for child in found if child is not None]


def walk(node):
    yield node
    for child in children(node):
        yield from walk(child)


def action_index(node, wanted):
    """The index of the node's first action whose name is in `wanted`, or None."""
    for i in range(node.get_n_actions()):
        if node.get_action_name(i).lower() in wanted:
            return i
    return None
