#!/usr/bin/env python3
"""Fails when the plug-in's or kestro-render's own processing code calls the C library's maths.

    maths_imports.py <build directory> <binary>...

nm -D shows which maths functions a binary imports, but not who calls them: JUCE's library code
(graphics, its DSP classes, its scripting engine) imports most of them, so the names alone cannot
tell a new call in the audio path from JUCE drawing an arc. This check therefore disassembles each
binary (objdump -d), finds every call of a watched function (through the PLT or its GOT entry) and names the
function that makes it. A caller is the project's own when one of the project's object files
(source/, tools/render/ in the build directory) defines it; inline JUCE templates that our code
instantiates count as ours, as they run as part of our code. Every call from our own code is a
fault unless ALLOWED below lists it with its reason. Calls from JUCE's library code are listed,
not judged: which of them the audio path reaches is what the interposed-maths test
(InterposedMathsTest) finds out, by running the golden renders with every maths function wrong.
"""

import re
import subprocess
import sys
from collections import defaultdict
from pathlib import Path

# The functions whose results differ between C libraries (and between CPUs with one C library).
WATCHED = {
    "expf", "logf", "sinf", "cosf", "tanf", "powf", "sinhf", "coshf", "tanhf", "sincosf", "fmaf",
    "exp", "log", "sin", "cos", "tan", "pow", "sinh", "cosh", "tanh", "sincos", "cbrt", "fma",
    "log10", "log10f", "log2", "log2f", "exp2", "exp2f", "expm1", "log1p",
    "atan", "atanf", "atan2", "atan2f", "asin", "acos", "hypot", "hypotf",
}

# Which of the project's object files are which unit, by their path in the build directory; the
# first that matches.
UNITS = [
    ("source/dsp", re.compile(r"/source/dsp/")),
    ("source/plugin", re.compile(r"/source/plugin/")),
    ("source/platform", re.compile(r"/source/platform/")),
    ("source/lv2", re.compile(r"/source/lv2/")),
    ("source/gui", re.compile(r"/source/gui/")),
    ("kestro-render's picture", re.compile(r"/render/plot/")),
    ("kestro-render's summary", re.compile(r"/render/(RenderSummary|Loudness)\.cpp\.o$")),
    ("kestro-render's demo", re.compile(r"/render/demo/")),
    ("kestro-render", re.compile(r"/tools/.*render/")),
]

# The project's own calls that may stay, each with why it cannot change the audio.
ALLOWED = [
    # Meter scales and labels and the knob arcs are computed on the message thread for the screen;
    # nothing the editor computes reaches the processing.
    ("source/gui", re.compile(r".*"), "the editor's drawing, never the audio"),
    # The meters' ticks run on the editor's timer: falling peaks, holds and RMS for the screen.
    ("source/dsp", re.compile(r"^MeterBallistics::(Tick|HoldInDecibels)\("), "the meters' ticks for the editor, never the audio"),
    # The picture of a render (--plot): level and gain-reduction curves in dB, drawn afterwards.
    ("kestro-render's picture", re.compile(r".*"), "drawn from the finished render"),
    # The printed summary: loudness (libebur128's figures), peaks and gain reduction in dB.
    ("kestro-render's summary", re.compile(r".*"), "figures printed about the finished render"),
    ("kestro-render", re.compile(r"^KestroRender::(LevelSummary::PeakDb|LevelSummary::RmsDb|ReductionDb)\("),
     "the summary's levels and gain reduction in dB, measured on the finished render"),
    # The LV2 meter ports: read-outs in dB for the host's display; nothing reads them back into
    # the processing.
    ("source/lv2", re.compile(r"^Lv2Engine::Impl::WriteMeterPorts\("), "the meter ports' dB read-outs, never the audio"),
    # The demo's input signal (--demo), drawn for the README's picture; the processing of any
    # given input stays platform-independent.
    ("kestro-render's demo", re.compile(r".*"), "the demo's input signal, not the processing"),
]

FUNCTION = re.compile(r"^[0-9a-f]+ <(.*)>:$")
# A call or jump through the PLT, or any use of the function's GOT entry (a call without the PLT,
# its address taken).
REFERENCE = re.compile(r"<([A-Za-z0-9_]+)@(?:plt|GLIBC_[0-9.]+)>")
CLONE = re.compile(r" \[clone [^\]]*\]")


def Run(*command):
    return subprocess.run(command, check=True, capture_output=True, text=True).stdout


def OwnFunctions(build_dir):
    """Every function the project's own object files define, with the units that define it."""
    owners = defaultdict(set)
    for obj in sorted(Path(build_dir).rglob("*.o")):
        path = "/" + obj.relative_to(build_dir).as_posix()
        if "/tests/" in path or "/bench/" in path:
            continue
        unit = next((name for name, pattern in UNITS if pattern.search(path)), None)
        if unit is None:
            continue
        for line in Run("nm", "--defined-only", "-C", str(obj)).splitlines():
            parts = line.split(" ", 2)
            if len(parts) == 3 and parts[1] in "TtWw":
                owners[CLONE.sub("", parts[2])].add(unit)
    return owners


def MathsCalls(binary):
    """{caller: {watched function, ...}} for one binary, and the names of all its functions."""
    calls = defaultdict(set)
    functions = set()
    caller = None
    for line in Run("objdump", "-d", "--no-show-raw-insn", "-C", binary).splitlines():
        function = FUNCTION.match(line)
        if function:
            caller = CLONE.sub("", function.group(1))
            functions.add(caller)
            continue
        if caller is None or caller.endswith("@plt"):
            continue  # the PLT's own entries
        for name in REFERENCE.findall(line):
            if name in WATCHED:
                calls[caller].add(name)
    return calls, functions


def Imports(binary):
    names = {line.split()[-1].split("@")[0] for line in Run("nm", "-D", "--undefined-only", binary).splitlines()}
    return sorted(names & WATCHED)


def AllowedReason(unit, caller):
    for allowed_unit, pattern, reason in ALLOWED:
        if unit == allowed_unit and pattern.search(caller):
            return reason
    return None


def Judge(units, caller):
    """The reason a call may stay, or None; a function several units define (an inline template)
    must be allowed in each of them."""
    reasons = [AllowedReason(unit, caller) for unit in sorted(units)]
    return None if None in reasons else reasons[0]


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    build_dir = Path(sys.argv[1])
    owners = OwnFunctions(build_dir)
    if not any("source/dsp" in units for units in owners.values()):
        sys.exit(f"no object files of source/dsp under {build_dir}: the check would prove nothing")

    faults = 0
    for binary in sys.argv[2:]:
        print(f"== {binary}")
        print(f"   imports: {' '.join(Imports(binary)) or 'none of the watched functions'}")
        calls, functions = MathsCalls(binary)
        if not any(function in owners for function in functions):
            print(f"   none of the project's functions is named in {binary} (stripped?): it cannot be checked")
            faults += 1
            continue
        library_calls = defaultdict(int)
        for caller, functions in sorted(calls.items()):
            units = owners.get(caller)
            if not units:
                for function in functions:
                    library_calls[function] += 1
                continue
            unit = ", ".join(sorted(units))
            reason = Judge(units, caller)
            names = " ".join(sorted(functions))
            if reason:
                print(f"   allowed  {unit}: {caller}: {names} ({reason})")
            else:
                print(f"   FAULT    {unit}: {caller}: {names}")
                faults += 1
        listed = ", ".join(f"{name} ({count})" for name, count in sorted(library_calls.items()))
        print(f"   JUCE's and other library code, callers per function: {listed or 'none'}")

    if faults:
        print(f"{faults} problems (counted per binary) above")
        return 1
    print("No call of the C library's maths from the project's own processing code")
    return 0


if __name__ == "__main__":
    sys.exit(main())
