"""Prints, for each test of the last ctest run that failed, the few lines of its output that say
why: a Python failure's heading and exception, a GoogleTest failure, a sanitizer report, a
timeout. Usage: python3 scripts/ctest-digest.py <build>/Testing/Temporary"""

import os
import re
import sys

WHY = re.compile(r"^(FAIL|ERROR): |^\w*(Error|Exception)\b.*: |: Failure$|^Expected|^  Actual|"
                 r"^Value of:|^Which is:|ERROR: AddressSanitizer|runtime error:|Timeout|SIGSEGV|SIGABRT")


def outputs(log):
    """The output of each test in ctest's LastTest.log, by test name."""
    name, lines, found = None, None, {}
    with open(log, encoding="utf-8", errors="replace") as f:
        for line in f:
            line = line.rstrip("\n")
            heading = re.match(r"^\d+/\d+ Test: (.+)$", line)
            if heading:
                name, lines = heading.group(1), None
            elif name and line == "Output:":
                lines = []
            elif name and line == "<end of output>":
                found[name] = lines or []
                name, lines = None, None
            elif lines is not None and not line.startswith("-----"):
                lines.append(line)
    return found


def main(folder):
    try:
        with open(os.path.join(folder, "LastTestsFailed.log"), encoding="utf-8") as f:
            failed = [line.strip().split(":", 1)[1] for line in f if ":" in line]
    except FileNotFoundError:
        return
    found = outputs(os.path.join(folder, "LastTest.log"))
    print("== why the failed tests failed")
    for name in failed:
        why = [line.strip() for line in found.get(name, []) if WHY.search(line)]
        print(f"{name}:")
        for line in (why[-6:] if why else found.get(name, [])[-3:]) or ["(no output)"]:
            print(f"    {line[:240]}")


if __name__ == "__main__":
    main(sys.argv[1])
