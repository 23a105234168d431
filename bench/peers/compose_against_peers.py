#!/usr/bin/env python3
"""The 1080p export of bench_FrameRangeExport (an H.264 video under a photo at
half size moving across it while its opacity falls from 100 % to 30 %, to
PNG files) drawn by the example host's `compose --frames`, by MLT's `melt`
and by FFmpeg's own filter graph, each pinned to the same cores, in turn
(the order turning every round), with and without one effect (an invert of
the video: the native example Invert, MLT's "invert", FFmpeg's "negate").
Every side writes PNG at zlib level 1 with every row filtered by Up, as the
host does at its default level. Prints each side's wall and CPU time per
frame and ours / each peer for wall and CPU (the median of the rounds);
goal <= 1.0 for each. Exits with 1 when a goal is missed. Ours draws at
quality 2 unless told otherwise: edges covered by area, no multisampling,
the nearest to the peers' work (compose's default, 3, multisamples the whole
frame for text and models and costs about 1.9 times as much here).

  compose_against_peers.py HOST PROJECT_WRITER [--cores 4-7] [--frames 250] [--rounds 3] [--quality 2]
"""
import argparse
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

WIDTH, HEIGHT = 1920, 1080
GOAL = 1.0


def run(argv, cores, out_dir):
    """Wall and CPU seconds (with its threads) of one pinned run."""
    shutil.rmtree(out_dir, ignore_errors=True)
    os.makedirs(out_dir)
    start = time.monotonic()
    with open(os.path.join(out_dir, "..", os.path.basename(out_dir) + ".log"), "w") as log:
        child = subprocess.Popen(["taskset", "-c", cores] + argv, stdout=log, stderr=log)
        _, status, usage = os.wait4(child.pid, 0)
        child.returncode = status
    wall = time.monotonic() - start
    if status != 0:
        with open(os.path.join(out_dir, "..", os.path.basename(out_dir) + ".log")) as log:
            sys.exit("a run failed: %s\n%s" % (" ".join(argv), log.read()[-2000:]))
    return wall, usage.ru_utime + usage.ru_stime


def with_effect(project_text):
    """The project with the example Invert on the video layer."""
    layer = re.search(r'<AssetLayer [^>]*Name="footage".*?</AssetLayer>', project_text, re.S)
    if not layer:
        sys.exit("no footage layer in the project")
    block = layer.group(0)
    changed = block[: -len("</AssetLayer>")] + '<Effect Plugin="org.pendrel.examples.Invert"/>\n</AssetLayer>'
    return project_text.replace(block, changed)


def mlt_project(video, photo, frames, effect):
    last = frames - 1
    # The picture's top-left corner: its centre crosses from 560 to 1360
    # at y 440 (bench_FrameRangeExport's PictureAt), 800 x 500 in size.
    invert = '<filter mlt_service="invert"/>' if effect else ""
    return f"""<?xml version="1.0" encoding="utf-8"?>
<mlt>
 <profile description="1080p25" width="{WIDTH}" height="{HEIGHT}" progressive="1" sample_aspect_num="1"
  sample_aspect_den="1" display_aspect_num="16" display_aspect_den="9" frame_rate_num="25" frame_rate_den="1"
  colorspace="709"/>
 <producer id="video" in="0" out="{last}"><property name="resource">{video}</property>{invert}</producer>
 <producer id="photo" in="0" out="{last}"><property name="resource">{photo}</property>
  <property name="length">{frames}</property></producer>
 <playlist id="bottom"><entry producer="video" in="0" out="{last}"/></playlist>
 <playlist id="top"><entry producer="photo" in="0" out="{last}"/></playlist>
 <tractor id="export" in="0" out="{last}">
  <multitrack><track producer="bottom"/><track producer="top"/></multitrack>
  <transition mlt_service="affine" in="0" out="{last}">
   <property name="a_track">0</property><property name="b_track">1</property>
   <property name="rect">0=160 190 800 500 1;{last}=960 190 800 500 0.3</property>
   <property name="distort">0</property><property name="fill">1</property>
  </transition>
 </tractor>
</mlt>
"""


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("host")
    parser.add_argument("writer")
    parser.add_argument("--cores", default="4-7")
    parser.add_argument("--frames", type=int, default=250)
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--quality", default="2")
    args = parser.parse_args()
    for tool in ("melt", "ffmpeg", "taskset"):
        if not shutil.which(tool):
            sys.exit(f"{tool} is missing (./run bench installs it)")
    cores = len(os.sched_getaffinity(0)) if args.cores == "all" else sum(
        (int(b) - int(a) + 1) if "-" in part else 1
        for part in args.cores.split(",")
        for a, _, b in [part.partition("-")])
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen")
    os.environ.update(env)
    work = tempfile.mkdtemp(prefix="pendrel-peers-")
    try:
        project = subprocess.run([args.writer, "--project", os.path.join(work, "project"), str(args.frames)],
                                 check=True, capture_output=True, text=True).stdout.strip()
        folder = os.path.dirname(project)
        video, photo = os.path.join(folder, "footage.mp4"), os.path.join(folder, "photo.png")
        with open(project) as f:
            text = f.read()
        effect_project = os.path.join(folder, "effect.pendrel")
        with open(effect_project, "w") as f:
            f.write(with_effect(text))
        last = args.frames - 1
        fade = round(last / 0.7)  # alpha 1 - n / fade: 0.3 at the last frame

        def sides(effect):
            mlt = os.path.join(folder, "effect.mlt" if effect else "plain.mlt")
            with open(mlt, "w") as f:
                f.write(mlt_project(video, photo, args.frames, effect))
            out = lambda name: os.path.join(work, name)
            graph = (f"[1:v]scale=800:500,format=rgba,fade=t=out:s=0:n={fade}:alpha=1[p];"
                     f"[0:v]{'negate,' if effect else ''}null[v];"
                     f"[v][p]overlay=x='160+800*n/{last}':y=190:eval=frame:shortest=1")
            return {
                "ours": lambda: run([args.host, "compose", effect_project if effect else project, "--frames",
                                     f"0-{last}", "--quality", args.quality, "--out", out("ours") + "/f-####.png"], args.cores, out("ours")),
                "melt": lambda: run(["melt", "-silent", mlt, "-consumer", "avformat:" + out("melt") + "/f-%04d.png",
                                     "vcodec=png", "an=1", f"real_time=-{cores}", "compression_level=1", "pred=up"],
                                    args.cores, out("melt")),
                "ffmpeg": lambda: run(["ffmpeg", "-hide_banner", "-loglevel", "error", "-y", "-i", video, "-loop", "1",
                                       "-framerate", "25", "-i", photo, "-filter_complex", graph, "-frames:v",
                                       str(args.frames), "-compression_level", "1", "-pred", "up",
                                       out("ffmpeg") + "/f-%04d.png"], args.cores, out("ffmpeg")),
            }

        load = os.getloadavg()
        print(f"\nCompose against peers: {args.frames} frames of {WIDTH}x{HEIGHT} (H.264 video + picture at half "
              f"size, fading) to PNG, each side pinned to cores {args.cores}, {args.rounds} rounds interleaved; "
              f"load average {load[0]:.2f} {load[1]:.2f} {load[2]:.2f} at the start")
        missed = False
        for effect in (False, True):
            runs = sides(effect)
            names = list(runs)
            results = {n: [] for n in names}
            for r in range(args.rounds):
                order = names[r % len(names):] + names[:r % len(names)]
                for n in order:
                    results[n].append(runs[n]())
            title = "with an invert of the video" if effect else "no effect"
            print(f"  {title}:")
            for n in names:
                wall = statistics.median(w for w, _ in results[n]) / args.frames
                cpu = statistics.median(c for _, c in results[n]) / args.frames
                print(f"    {n:<7} wall {wall * 1e3:6.1f}  CPU {cpu * 1e3:6.1f}  (ms/frame)")
            for peer in names[1:]:
                for kind, index in (("wall", 0), ("CPU", 1)):
                    ratios = [o[index] / p[index] for o, p in zip(results["ours"], results[peer])]
                    ratio = statistics.median(ratios)
                    met = ratio <= GOAL
                    missed |= not met
                    print(f"    ours / {peer:<7} {kind:<4} {ratio:6.3f}  <= {GOAL:.2f}  {'met' if met else 'MISSED'}"
                          f"   (rounds: {' '.join('%.3f' % x for x in ratios)})")
            # The pictures compared, by FFmpeg's PSNR of the middle frame
            # (the peers number their files from 1).
            middle = args.frames // 2
            for peer in names[1:]:
                psnr = subprocess.run(["ffmpeg", "-hide_banner", "-i", os.path.join(work, "ours", "f-%04d.png" % middle),
                                       "-i", os.path.join(work, peer, "f-%04d.png" % (middle + 1)), "-lavfi", "[0:v]format=rgb24[a];"
                                       "[1:v]format=rgb24[b];[a][b]psnr", "-f", "null", "-"],
                                      capture_output=True, text=True).stderr
                m = re.search(r"average:(\S+)", psnr)
                print(f"    middle frame, ours against {peer}: PSNR {m.group(1) if m else '?'} dB")
        print(f"  load average {os.getloadavg()[0]:.2f} at the end")
        return 1 if missed else 0
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
