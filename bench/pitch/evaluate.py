#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
# The pitch evaluation: renders a set of notes (General MIDI soundfonts through fluidsynth, tones and noise
# through sox), runs every estimator over the same files (the core's faithful and precise estimators, aubio's
# methods, a strobe LV2 tuner in a lilv host), scores them all with one scorer and prints the table, with
# BENCHROW lines for the cost. Usage: bench/pitch/evaluate.py BUILD-DIR [-j N]. The set is cached under
# BUILD-DIR/pitch-eval/, keyed by a digest of its plan and the tools' versions.
import argparse
import concurrent.futures
import hashlib
import json
import math
import os
import resource
import shutil
import statistics
import struct
import subprocess
import sys
import time

RATE = 44100
BLOCK = int(RATE * 0.05454545454545454)  # 2405 frames, the unit's analysis block
BLOCK_SECONDS = BLOCK / RATE
LOWEST, HIGHEST = 26.716, 4308.669  # the range the tuner accepts, hertz
FLUID = "/usr/share/sounds/sf2/FluidR3_GM.sf2"
TIMGM = "/usr/share/sounds/sf2/TimGM6mb.sf2"
STROBE_URI = "http://gareus.org/oss/lv2/tuna#one"

NOTE_ON = 0.5  # seconds into a take when its first note starts
SPACING = 2.5  # seconds from one note to the next
HELD = 1.6  # seconds a note is held
STEADY_FROM = 0.3  # the steady part starts this long after note-on
DETUNES = [0, 7, -12, 30, -30, 18, -4, 0, -22, 11]  # cents, cycled over a take's notes

# (name, General MIDI program, notes as MIDI numbers): every family across its range.
INSTRUMENTS = [
    ("piano", 0, [21, 28, 33, 40, 45, 52, 57, 64, 69, 76, 81, 88, 93, 100, 108]),
    ("harpsichord", 6, [29, 41, 53, 65, 77, 89]),
    ("organ", 19, [24, 36, 48, 60, 72, 84, 96]),
    ("nylon-guitar", 24, [40, 45, 50, 55, 59, 64, 71, 76, 83]),
    ("steel-guitar", 25, [40, 45, 50, 55, 59, 64, 71, 76]),
    ("clean-guitar", 27, [40, 45, 50, 55, 59, 64, 69, 76]),
    ("finger-bass", 33, [28, 31, 33, 36, 38, 40, 43, 48, 55]),
    ("pick-bass", 34, [28, 30, 33, 35, 38, 43, 47, 52]),
    ("violin", 40, [55, 62, 69, 76, 83, 88, 93]),
    ("cello", 42, [36, 43, 50, 57, 64, 71]),
    ("contrabass", 43, [28, 33, 38, 45, 52]),
    ("trumpet", 56, [55, 60, 65, 70, 75, 82]),
    ("trombone", 57, [40, 47, 52, 58, 65, 72]),
    ("alto-sax", 65, [49, 56, 61, 68, 73, 80]),
    ("clarinet", 71, [52, 59, 66, 73, 80, 87]),
    ("flute", 73, [60, 67, 72, 79, 84, 91, 96]),
    ("piccolo", 72, [74, 81, 88, 96, 103]),
    ("glockenspiel", 9, [79, 86, 93, 100, 105]),
]
# The second soundfont plays a few of the same families, detuned another way.
SECOND = [("piano", 0, [24, 36, 48, 60, 72, 84, 96]), ("steel-guitar", 25, [40, 45, 50, 55, 59, 64]),
          ("finger-bass", 33, [28, 33, 38, 43]), ("violin", 40, [55, 64, 72, 81]),
          ("flute", 73, [60, 72, 84]), ("trumpet", 56, [58, 65, 72])]
# Held notes with vibrato: +-25 cents at 5.5 Hz, the reference being the centre.
VIBRATO = [("violin", 40, [55, 67, 76, 88]), ("cello", 42, [38, 50, 62]), ("flute", 73, [65, 77, 89]),
           ("alto-sax", 65, [52, 64, 76])]
QUIET = [("nylon-guitar", 24, [40, 45, 50, 55, 59, 64]), ("finger-bass", 33, [28, 33, 38, 43]),
         ("piano", 0, [36, 48, 60, 72, 84]), ("violin", 40, [55, 67, 79])]
TONES = [28, 33, 40, 47, 52, 57, 64, 69, 76, 83, 88, 95, 100]  # MIDI notes of the sox tones


def hertz(midi, cents=0.0):
    return 440.0 * 2.0 ** ((midi - 69 + cents / 100.0) / 12.0)


# ---- the set ----

def midi_file(program, notes, detunes, vibrato):
    """A one-track MIDI file: the program, then each note with its pitch bend (range 2 semitones)."""
    events = []  # (seconds, bytes)
    events.append((0.0, bytes([0xC0, program])))
    for i, (note, cents) in enumerate(zip(notes, detunes)):
        on = NOTE_ON + i * SPACING
        bend_at = [(on - 0.3, cents)]
        if vibrato:
            t = on
            while t < on + HELD:
                bend_at.append((t, cents + 25.0 * math.sin(2 * math.pi * 5.5 * (t - on))))
                t += 0.01
        for at, c in bend_at:
            value = max(0, min(16383, int(round(8192 + c / 200.0 * 8192))))
            events.append((max(0.0, at), bytes([0xE0, value & 0x7F, value >> 7])))
        events.append((on, bytes([0x90, note, 100])))
        events.append((on + HELD, bytes([0x80, note, 0])))
    events.append((NOTE_ON + len(notes) * SPACING, bytes([0xB0, 123, 0])))
    events.sort(key=lambda e: e[0])
    ticks_per_second = 1000  # 1000 ticks a quarter note, a quarter note a second (the tempo below)
    track = bytearray()
    last = 0
    for at, data in events:
        tick = int(round(at * ticks_per_second))
        delta = tick - last
        last = tick
        var = [delta & 0x7F]
        delta >>= 7
        while delta:
            var.insert(0, 0x80 | (delta & 0x7F))
            delta >>= 7
        track += bytes(var) + data
    track += b"\x00\xFF\x2F\x00"
    tempo = b"\x00\xFF\x51\x03" + (1000000).to_bytes(3, "big")
    track = tempo + track
    return (b"MThd" + struct.pack(">IHHH", 6, 0, 1, 1000) + b"MTrk" + struct.pack(">I", len(track)) +
            bytes(track))


def run(args, **kw):
    return subprocess.run(args, check=True, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, **kw)


def render_take(folder, take):
    """Renders one take (a dict from plan()) into folder/NAME.wav, mono 16-bit at 44.1 kHz."""
    out = os.path.join(folder, take["name"] + ".wav")
    if os.path.exists(out):
        return out
    tmp = out + ".part.wav"
    kind = take["kind"]
    if kind == "midi":
        mid = os.path.join(folder, take["name"] + ".mid")
        with open(mid, "wb") as f:
            f.write(midi_file(take["program"], take["notes"], take["detunes"], take["vibrato"]))
        raw = out + ".raw.wav"
        run(["fluidsynth", "-ni", "-q", "-R", "0", "-C", "0", "-g", "0.6", "-r", str(RATE), "-F", raw,
             take["soundfont"], mid])
        effects = ["gain", "-n", str(take["peak"])] if take.get("peak") is not None else []
        run(["sox", "-D", raw, "-b", "16", "-c", "1", tmp] + effects)
        os.remove(raw)
    elif kind == "tones":
        parts = []
        for i, (note, cents) in enumerate(zip(take["notes"], take["detunes"])):
            part = f"{out}.{i}.wav"
            f0 = hertz(note, cents)
            # A sine, or a band-limited sawtooth: its harmonics at 1/k up to 10 kHz, each a sine of sox's.
            count = 1 if take["wave"] == "sine" else max(1, min(12, int(10000 // f0)))
            partials = []
            for k in range(1, count + 1):
                partials.append(f"{part}.{k}.wav")
                run(["sox", "-D", "-n", "-r", str(RATE), "-b", "32", "-c", "1", partials[-1], "synth",
                     str(HELD), "sine", f"{k * f0:.6f}", "vol", f"{0.5 / k:.6f}", "pad", "0",
                     str(SPACING - HELD)])
            if count == 1:
                os.replace(partials[0], part)
            else:
                run(["sox", "-D", "-m"] + [a for p in partials for a in ("-v", "1", p)] + [part])
                for p in partials:
                    os.remove(p)
            parts.append(part)
        tones = out + ".tones.wav"
        run(["sox", "-D", "-n", "-r", str(RATE), "-b", "32", "-c", "1", tones + ".lead.wav", "trim", "0",
             str(NOTE_ON)])
        run(["sox", "-D", tones + ".lead.wav"] + parts + [tones])
        # The tone's RMS while it sounds, against the noise's RMS over the whole take.
        signal_rms = rms_of(tones) * math.sqrt((NOTE_ON + len(TONES) * SPACING) / (len(TONES) * HELD))
        length = NOTE_ON + len(parts) * SPACING
        noise = out + ".noise.wav"
        run(["sox", "-D", "-n", "-r", str(RATE), "-b", "32", "-c", "1", noise, "synth", str(length),
             take["noise"], "vol", "0.5"])
        noise_rms = rms_of(noise)
        scale = signal_rms / noise_rms / (10 ** (take["snr"] / 20.0))
        run(["sox", "-D", "-m", "-v", "1", tones, "-v", f"{scale:.6f}", noise, "-b", "16", tmp])
        for p in parts + [tones, tones + ".lead.wav", noise]:
            os.remove(p)
    elif kind == "noise":
        if take["noise"] == "silence":
            run(["sox", "-D", "-n", "-r", str(RATE), "-b", "16", "-c", "1", tmp, "trim", "0",
                 str(take["seconds"])])
        else:
            raw = out + ".raw.wav"
            run(["sox", "-D", "-n", "-r", str(RATE), "-b", "32", "-c", "1", raw, "synth",
                 str(take["seconds"]), take["noise"]])
            run(["sox", "-D", raw, "-b", "16", tmp, "gain", "-n", str(take["peak"])])
            os.remove(raw)
    os.replace(tmp, out)
    return out


def references(build, take, path):
    """The reference pitch of each note: for rendered instruments the lowest strong partial of the note's
    steady part (a sample's own tuning differs from the nominal note by a few cents, and bends move every
    partial alike), for sox tones the frequency asked for."""
    nominal = [hertz(n, d) for n, d in zip(take.get("notes", []), take.get("detunes", []))]
    if take["kind"] != "midi":
        return nominal
    cache = path + ".ref.json"
    if os.path.exists(cache):
        with open(cache) as f:
            return json.load(f)
    lines = "".join(f"{NOTE_ON + i * SPACING + STEADY_FROM} {NOTE_ON + i * SPACING + HELD} {f}\n"
                    for i, f in enumerate(nominal))
    out = run([os.path.join(build, "bin", "quillane-pitchtrack"), "reference", path], input=lines).stdout
    refs = [float(v) or f for v, f in zip(out.split(), nominal)]
    with open(cache + ".part", "w") as f:
        json.dump(refs, f)
    os.replace(cache + ".part", cache)
    return refs


def rms_of(path):
    text = run(["sox", path, "-n", "stat"]).stderr
    for line in text.splitlines():
        if line.startswith("RMS") and "amplitude" in line:
            return float(line.split(":")[1])
    raise RuntimeError("sox gave no RMS for " + path)


def plan():
    takes = []

    def midi(name, soundfont, program, notes, offset, vibrato=False, peak=-3, category="instrument"):
        detunes = [DETUNES[(i + offset) % len(DETUNES)] for i in range(len(notes))]
        takes.append({"name": name, "kind": "midi", "soundfont": soundfont, "program": program,
                      "notes": notes, "detunes": detunes, "vibrato": vibrato, "peak": peak,
                      "category": category})

    for k, (name, program, notes) in enumerate(INSTRUMENTS):
        midi(f"fluid-{name}", FLUID, program, notes, k)
    for k, (name, program, notes) in enumerate(SECOND):
        midi(f"timgm-{name}", TIMGM, program, notes, k + 5)
    for k, (name, program, notes) in enumerate(VIBRATO):
        midi(f"fluid-{name}-vibrato", FLUID, program, notes, k, vibrato=True, category="vibrato")
    for peak in (-30, -40):
        for k, (name, program, notes) in enumerate(QUIET):
            midi(f"fluid-{name}-quiet{-peak}", FLUID, program, notes, k + 2, peak=peak,
                 category=f"quiet{-peak}")
    for k, (wave, noise, snr) in enumerate((w, n, s) for w in ("sawtooth", "sine")
                                           for n in ("whitenoise", "pinknoise") for s in (20, 6)):
        detunes = [DETUNES[(i + k) % len(DETUNES)] for i in range(len(TONES))]
        takes.append({"name": f"tone-{wave}-{noise}-{snr}dB", "kind": "tones", "wave": wave,
                      "notes": TONES, "detunes": detunes, "noise": noise, "snr": snr,
                      "category": f"tones{snr}dB"})
    takes.append({"name": "silence", "kind": "noise", "noise": "silence", "seconds": 10, "category": "noise"})
    for noise in ("whitenoise", "pinknoise", "brownnoise"):
        for peak in (-6, -30):
            takes.append({"name": f"{noise}{-peak}", "kind": "noise", "noise": noise, "seconds": 10,
                          "peak": peak, "category": "noise"})
    return takes


def tool_versions():
    versions = []
    for args in (["fluidsynth", "--version"], ["sox", "--version"]):
        try:
            versions.append(run(args).stdout.strip())
        except (OSError, subprocess.CalledProcessError) as e:
            sys.exit(f"evaluate: {args[0]} is missing or broken ({e}); scripts/bench installs it")
    for sf in (FLUID, TIMGM):
        if not os.path.exists(sf):
            sys.exit(f"evaluate: no soundfont {sf}; scripts/bench installs fluid-soundfont-gm and "
                     "timgm6mb-soundfont")
        versions.append(f"{sf} {os.path.getsize(sf)}")
    return versions


# ---- the estimators ----

def parse_blocks(text):
    readings, cpu, audio = [], None, None
    for line in text.splitlines():
        if line.startswith("# cpu"):
            fields = line.split()
            cpu, audio = float(fields[2]), float(fields[4])
        elif line.strip():
            t, f = line.split("\t")
            readings.append(float(f))
    return readings, cpu, audio


def run_core(build, method, path):
    return parse_blocks(run([os.path.join(build, "bin", "quillane-pitchtrack"), method, path]).stdout)


def run_strobe(build, path):
    return parse_blocks(run([os.path.join(build, "bin", "quillane-lv2-tuner"), STROBE_URI, path]).stdout)


def run_aubio(method, path, frames):
    """aubiopitch's readings on the block grid: at each block end the latest reading before it. Its CPU is
    the whole process's (decoding included), measured as the child's user and system time."""
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    text = run(["aubiopitch", "-i", path, "-p", method, "-u", "Hz"]).stdout
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    points = []
    for line in text.splitlines():
        fields = line.split()
        if len(fields) == 2:
            points.append((float(fields[0]), float(fields[1])))
    readings, j, latest = [], 0, 0.0
    for b in range(frames // BLOCK):
        end = (b + 1) * BLOCK_SECONDS
        while j < len(points) and points[j][0] <= end:
            latest = points[j][1]
            j += 1
        readings.append(latest)
    cpu = (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)
    return readings, cpu, frames / RATE


METHODS = [
    ("Quillane faithful", lambda b, p, n: run_core(b, "faithful", p)),
    ("Quillane precise", lambda b, p, n: run_core(b, "precise", p)),
    ("strobe LV2 tuner (x42 tuna)", lambda b, p, n: run_strobe(b, p)),
    ("aubio yinfft", lambda b, p, n: run_aubio("yinfft", p, n)),
    ("aubio yin", lambda b, p, n: run_aubio("yin", p, n)),
]


# ---- the scorer ----

def frames_of(path):
    with open(path, "rb") as f:
        header = f.read(4096)
    at = header.find(b"data")
    return struct.unpack("<I", header[at + 4:at + 8])[0] // 2


def cents(f, ref):
    return 1200.0 * math.log2(f / ref)


def pitched(f):
    return LOWEST <= f <= HIGHEST


DETAIL = None  # (method, rows) when --detail asks for one method's notes


class Score:
    def __init__(self, name):
        self.name = name
        self.steady = 0
        self.right = 0
        self.none = 0
        self.octave = 0
        self.errors = []
        self.noise_blocks = 0
        self.noise_named = 0
        self.settles = []
        self.unsettled = 0
        self.cpu = 0.0
        self.audio = 0.0
        self.by_category = {}
        self.bass = []  # (right, steady blocks, spread of cents) per E1/A1 note

    def category(self, name):
        return self.by_category.setdefault(name, [0, 0])


def score_take(score, take, readings, refs):
    if take["kind"] == "noise":
        score.noise_blocks += len(readings)
        score.noise_named += sum(1 for f in readings if pitched(f))
        return
    for i, (note, ref) in enumerate(zip(take["notes"], refs)):
        on = NOTE_ON + i * SPACING
        # Blocks wholly inside the steady part of the note.
        first = int(math.ceil((on + STEADY_FROM) / BLOCK_SECONDS))  # block index whose start is after
        last = int(math.floor((on + HELD) / BLOCK_SECONDS)) - 1
        per = score.category(take["category"])
        note_cents = []
        for b in range(first, min(last + 1, len(readings))):
            f = readings[b]
            score.steady += 1
            per[1] += 1
            if not pitched(f):
                score.none += 1
                continue
            semis = 12.0 * math.log2(f / hertz(note))
            if round(semis) == 0:
                score.right += 1
                per[0] += 1
                c = cents(f, ref)
                note_cents.append(c)
                if take["category"] != "vibrato":
                    score.errors.append(abs(c))
            elif any(abs(cents(f, ref * 2.0 ** k)) < 50.0 for k in (-3, -2, -1, 1, 2, 3)):
                score.octave += 1
        if DETAIL is not None and DETAIL[0] == score.name:
            blocks = max(last - first + 1, 1)
            errs = sorted(abs(c) for c in note_cents)
            DETAIL[1].append((len(note_cents) / blocks, take["name"], note, ref,
                              statistics.median(errs) if errs else float("nan"),
                              errs[int(0.95 * (len(errs) - 1))] if errs else float("nan"),
                              " ".join(f"{f:.1f}" for f in readings[first:last + 1])))
        if note in (28, 33) and take["category"] == "instrument":
            spread = max(note_cents) - min(note_cents) if note_cents else float("nan")
            score.bass.append((len(note_cents), last - first + 1, spread))
        # Settle: from note-on to the first of three right readings in a row.
        start = int(math.floor(on / BLOCK_SECONDS)) + 1  # the first block that ends after note-on
        settled = None
        for b in range(start, min(last + 1, len(readings) - 2)):
            if all(pitched(readings[k]) and round(12.0 * math.log2(readings[k] / hertz(note))) == 0
                   for k in (b, b + 1, b + 2)):
                settled = (b + 1) * BLOCK_SECONDS - on
                break
        if settled is None:
            score.unsettled += 1
        else:
            score.settles.append(settled)


def percentile(values, p):
    if not values:
        return float("nan")
    v = sorted(values)
    k = (len(v) - 1) * p
    lo = int(math.floor(k))
    hi = min(lo + 1, len(v) - 1)
    return v[lo] + (v[hi] - v[lo]) * (k - lo)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build")
    parser.add_argument("-j", type=int, default=4)
    parser.add_argument("--only", help="score only the takes whose name holds this")
    parser.add_argument("--detail", help="list the worst notes of this estimator")
    args = parser.parse_args()
    build = os.path.abspath(args.build)
    takes = plan()
    if args.only:
        takes = [t for t in takes if args.only in t["name"]]
    digest = hashlib.sha256(json.dumps([plan(), tool_versions()], sort_keys=True).encode()).hexdigest()[:16]
    folder = os.path.join(build, "pitch-eval", digest)
    os.makedirs(folder, exist_ok=True)
    started = time.time()
    with concurrent.futures.ThreadPoolExecutor(args.j) as pool:
        paths = list(pool.map(lambda t: render_take(folder, t), takes))
        refs = list(pool.map(lambda tp: references(build, *tp), zip(takes, paths)))
    print(f"evaluate: {len(takes)} takes in {folder} ({time.time() - started:.0f} s)", file=sys.stderr)

    global DETAIL
    if args.detail:
        DETAIL = (args.detail, [])
    scores = {name: Score(name) for name, _ in METHODS}
    jobs = []
    with concurrent.futures.ThreadPoolExecutor(args.j) as pool:
        for take, path, ref in zip(takes, paths, refs):
            frames = frames_of(path)
            for name, method in METHODS:
                jobs.append((name, take, ref, pool.submit(method, build, path, frames)))
        for name, take, ref, job in jobs:
            readings, cpu, audio = job.result()
            score_take(scores[name], take, readings, ref)
            scores[name].cpu += cpu
            scores[name].audio += audio
    print(f"evaluate: scored in {time.time() - started:.0f} s", file=sys.stderr)
    report(scores, takes)
    if DETAIL:
        for row in sorted(DETAIL[1], key=lambda r: (r[0], -r[5]))[:int(os.environ.get("DETAIL_ROWS", "40"))]:
            print("%.2f %-28s %3d %8.2f Hz  median %.1f p95 %.1f | %s" % row)


def report(scores, takes):
    notes = sum(len(t["notes"]) for t in takes if t["kind"] != "noise")
    noise_seconds = sum(t["seconds"] for t in takes if t["kind"] == "noise")
    print(f"\nPitch evaluation: {notes} notes in {sum(1 for t in takes if t['kind'] != 'noise')} takes "
          f"(FluidR3 and TimGM6mb soundfonts, sox tones in white and pink noise at 20 and 6 dB SNR, quiet "
          f"takes at -30 and -40 dBFS, vibrato), {noise_seconds} s of silence and noise; blocks of "
          f"{BLOCK} frames at {RATE} Hz, steady part from {STEADY_FROM} s after note-on to note-off")
    head = ("estimator", "right note", "no pitch", "median / p95 (cents)", "octave errors",
            "named on noise", "settle (median s)", "CPU (ms per s)")
    rows = []
    for name, s in scores.items():
        steady = max(s.steady, 1)
        rows.append((name, f"{100 * s.right / steady:.1f} %", f"{100 * s.none / steady:.1f} %",
                     f"{statistics.median(s.errors) if s.errors else float('nan'):.2f} / "
                     f"{percentile(s.errors, 0.95):.1f}",
                     f"{100 * s.octave / steady:.1f} %",
                     f"{100 * s.noise_named / max(s.noise_blocks, 1):.1f} %",
                     f"{statistics.median(s.settles) if s.settles else float('nan'):.3f}"
                     + (f" ({s.unsettled} never)" if s.unsettled else ""),
                     f"{1000 * s.cpu / max(s.audio, 1e-9):.3f}"))
    table(head, rows)

    cats = sorted({t["category"] for t in takes if t["kind"] != "noise"})
    head = ("estimator",) + tuple(f"right: {c}" for c in cats) + ("E1/A1 bass: right, spread (cents)",)
    rows = []
    for name, s in scores.items():
        row = [name]
        for c in cats:
            right, total = s.by_category.get(c, [0, 0])
            row.append(f"{100 * right / max(total, 1):.1f} %")
        right = sum(b[0] for b in s.bass)
        total = sum(b[1] for b in s.bass)
        spreads = [b[2] for b in s.bass if not math.isnan(b[2])]
        row.append(f"{100 * right / max(total, 1):.1f} %, median {statistics.median(spreads) if spreads else float('nan'):.1f}")
        rows.append(tuple(row))
    table(head, rows)

    faithful = scores["Quillane faithful"]
    precise = scores["Quillane precise"]
    strobe = scores["strobe LV2 tuner (x42 tuna)"]

    def per_second(s):
        return 1000 * s.cpu / max(s.audio, 1e-9)

    print("CPU: the core's estimators and the LV2 tuner's run() by thread CPU time; aubio's whole process")
    print("BENCHROW\tPitchEvaluation\tprecise vs faithful\t%.6g\tms/s\t%.6g\t%.4f\t<=10" %
          (per_second(precise), per_second(faithful), per_second(precise) / per_second(faithful)))
    print("BENCHROW\tPitchEvaluation\tprecise vs strobe LV2 tuner\t%.6g\tms/s\t%.6g\t%.4f\t<=1" %
          (per_second(precise), per_second(strobe), per_second(precise) / per_second(strobe)))


def table(head, rows):
    widths = [max(len(str(r[i])) for r in [head] + rows) for i in range(len(head))]
    line = lambda r: "| " + " | ".join(str(v).ljust(w) for v, w in zip(r, widths)) + " |"
    print()
    print(line(head))
    print("|" + "|".join("-" * (w + 2) for w in widths) + "|")
    for r in rows:
        print(line(r))
    print()


if __name__ == "__main__":
    main()
