#!/usr/bin/env python3
"""Summarises a CTest run from its JUnit record: the entries passed, failed and skipped, and
every skipped GoogleTest case counted by its reason, including those inside an entry that runs
a whole suite (the Wayland runs), which CTest itself counts as one passed entry.

Usage: ctest_summary.py JUNIT_XML LABEL
"""
import collections
import re
import sys
import xml.etree.ElementTree as ElementTree

# GoogleTest prints "<file>:<line>: Skipped" and then the reason given to GTEST_SKIP.
SKIP = re.compile(r"^[^\n]*: Skipped\n([^\n]*)", re.MULTILINE)


def main(path, label):
    cases = ElementTree.parse(path).getroot().iter("testcase")
    counts = collections.Counter()
    reasons = collections.Counter()
    for case in cases:
        output = case.findtext("system-out") or ""
        skipped = case.find("skipped")
        failed = case.find("failure") is not None or case.get("status") == "fail"
        if failed:
            counts["failed"] += 1
        elif skipped is not None:
            counts["skipped"] += 1
        else:
            counts["passed"] += 1
        found = SKIP.findall(output)
        for reason in found:
            reasons[reason.strip() or "(no reason given)"] += 1
        if skipped is not None and not found:
            reasons[f"{skipped.get('message', '')} ({case.get('name')})"] += 1
    total = sum(counts.values())
    print(f"{label}: {total} CTest entries, {counts['passed']} passed, {counts['failed']} failed, "
          f"{counts['skipped']} skipped")
    if reasons:
        print(f"  test cases skipped, by reason ({sum(reasons.values())} in all, Wayland suites included):")
        for reason, count in sorted(reasons.items(), key=lambda item: (-item[1], item[0])):
            print(f"  {count:5d}  {reason}")


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    main(sys.argv[1], sys.argv[2])
