#!/usr/bin/env python3
"""The verdict of ardour_reopen.sh: the plug-ins' values read back after reopening the session
must be the floats that were set, and each reopened render the samples of the render made before
closing, bit for bit; the render with the values moved onto a grid of 1e-4 must differ from it.
Reads <dir>/{create,reopen}-values.txt and -renders.txt that ardour_reopen.lua writes, and copies
each render's channels beside them as <render>-<channel>.wav.
Usage: ardour_reopen_compare.py <dir>"""
import shutil
import struct
import sys

FORMATS = ("VST3", "LV2")
SILENCE = 1e-3  # a render whose peak stays below this did not carry the test signal


def fail(message):
    sys.exit(f"FAILED: {message}")


def samples(path):
    """The samples of a 32-bit float WAV file's data chunk."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:4] != b"RIFF" or data[8:12] != b"WAVE":
        fail(f"{path} is not a WAV file")
    pos, fmt, payload = 12, None, None
    while pos + 8 <= len(data):
        tag, size = data[pos:pos + 4], struct.unpack("<I", data[pos + 4:pos + 8])[0]
        body = data[pos + 8:pos + 8 + size]
        if tag == b"fmt ":
            fmt = struct.unpack("<HHIIHH", body[:16])
        elif tag == b"data":
            payload = body
        pos += 8 + size + (size & 1)
    if fmt is None or payload is None or fmt[5] != 32 or fmt[0] not in (3, 0xFFFE):
        fail(f"{path} is not 32-bit float: {fmt}")
    return struct.unpack(f"<{len(payload) // 4}f", payload)


def renders(out, step):
    """Each render of a step by name: a list of channels, each a tuple of samples."""
    result = {}
    with open(f"{out}/{step}-renders.txt") as f:
        for line in f.read().splitlines():
            name, *paths = line.split("\t")
            channels = []
            for channel, path in enumerate(paths, start=1):
                shutil.copy(path, f"{out}/{name}-{channel}.wav")
                channels.append(samples(path))
            result[name] = channels
    return result


def differences(a, b):
    """Samples that differ between two renders, a length difference counting in full."""
    count = sum(x != y for ca, cb in zip(a, b) for x, y in zip(ca, cb))
    return count + sum(abs(len(ca) - len(cb)) for ca, cb in zip(a, b)) + abs(len(a) - len(b))


def compare_values(out):
    with open(f"{out}/create-values.txt") as f:
        created = f.read().splitlines()
    with open(f"{out}/reopen-values.txt") as f:
        reopened = f.read().splitlines()
    if len(created) != len(reopened) or not created:
        fail("the two steps read different parameter lists")
    print("values set, and read back after reopening:")
    changed = 0
    for before, after in zip(created, reopened):
        changed += before != after
        print(f"  {before:45} {'same' if before == after else 'CHANGED to ' + after.split()[-1]}")
    return changed


def compare_renders(out):
    created, reopened = renders(out, "create"), renders(out, "reopen")
    changed = 0
    for fmt in FORMATS:
        exact, on_grid, again = created[f"created-{fmt}"], created[f"on-grid-{fmt}"], reopened[f"reopened-{fmt}"]
        if len(exact) != 2:
            fail(f"the {fmt} render is not stereo")
        peak = max(abs(x) for channel in exact for x in channel)
        if peak < SILENCE:
            fail(f"the {fmt} render is silent (peak {peak})")
        after_reopening = differences(exact, again)
        grid_differences = differences(exact, on_grid)
        grid_most = max(abs(x - y) for ca, cb in zip(exact, on_grid) for x, y in zip(ca, cb))
        print(f"{fmt}: {len(exact[0])} frames x 2, peak {peak:.4f}; the reopened render differs in "
              f"{after_reopening} samples, the render with values on the 1e-4 grid in "
              f"{grid_differences} (by up to {grid_most:.3g})")
        if grid_differences == 0:
            fail(f"moving the {fmt}'s values onto a grid of 1e-4 changed no sample: "
                 "the comparison could not hear a lost decimal")
        changed += after_reopening != 0
    return changed


def main():
    out = sys.argv[1]
    failures = compare_values(out) + compare_renders(out)
    if failures:
        fail(f"{failures} values or renders changed after reopening")
    print("PASSED: the session reopened with the same values and renders the same samples")


if __name__ == "__main__":
    main()
