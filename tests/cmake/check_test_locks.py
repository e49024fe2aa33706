#!/usr/bin/env python3
"""Checks the resource locks the cases of this build tree hold, as CTest reads them:
every case of a program holds all the locks its castora_test() names (a list of locks
must reach CTest whole, not cut into one lock and stray property names), and no case
holds the Windows tree's catch-all lock. Usage: check_test_locks.py CTEST BUILD_DIR"""
import json
import os
import subprocess
import sys

# Programs whose resources are known here, with the locks their cases must hold.
EXPECTED = {
    "castora_shell_test": {"receiver_ports", "sound_server", "single_instance"},
    "capture_extended_screen_program_tests": {"receiver_ports", "sound_server", "display_layout", "single_instance"},
    "capture_extended_screen_tests": {"display_layout"},
    "audio_capture_tests": {"sound_server"},
    "dialogs_manager_tests": {"receiver_ports"},
    "reverse_e2e_tests": {"receiver_ports"},
}
KNOWN_LOCKS = {"receiver_ports", "sound_server", "single_instance", "display_layout", "app_data_folder"}


def main():
    ctest, build_dir = sys.argv[1], sys.argv[2]
    listing = subprocess.run([ctest, "--test-dir", build_dir, "--show-only=json-v1"],
                             check=True, capture_output=True, text=True).stdout
    faults = []
    seen = {name: 0 for name in EXPECTED}
    for test in json.loads(listing)["tests"]:
        props = {p["name"]: p["value"] for p in test.get("properties", [])}
        locks = set(props.get("RESOURCE_LOCK", []))
        program = os.path.basename(test.get("command", [""])[0]) if test.get("command") else ""
        if locks - KNOWN_LOCKS:
            faults.append(f"{test['name']}: unknown locks {sorted(locks - KNOWN_LOCKS)}")
        for name in props:
            if name in KNOWN_LOCKS:
                faults.append(f"{test['name']}: a lock became a property name: {name}")
        if program in EXPECTED:
            seen[program] += 1
            if locks != EXPECTED[program]:
                faults.append(f"{test['name']} ({program}): holds {sorted(locks)}, needs {sorted(EXPECTED[program])}")
    if not any(seen.values()):
        faults.append(f"none of {sorted(EXPECTED)} has cases in this tree")
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
