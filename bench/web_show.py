#!/usr/bin/env python3
"""The whole show in headless Chromium (WebGL2 on SwiftShader) against the
desktop build on Mesa's llvmpipe, timed per timeline window in the same run.

    python3 bench/web_show.py --site build-web/site --bench-show build/bench/bench_show \\
        --data build/data [--fps 10]

Both play every frame of the show on the virtual clock at FPS frames per
second of demo time, headless: the page through index.html?bench (real
milliseconds from one frame to the next, which hold the frame's drawing and
the browser's handing of it to the canvas), the desktop through bench_show.
Prints per window the mean milliseconds a frame of each and the ratio
browser / desktop, then the whole show. A measurement, not a test: the
figures depend on the machine and on what else runs on it.
"""
import argparse
import os
import re
import shutil
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'tests', 'web'))
import browser_test  # noqa: E402  (the DevTools driver and the site server)


def browser_windows(args):
    server = browser_test.serve(args.site)
    base = f'http://127.0.0.1:{server.server_address[1]}/'
    browser = browser_test.Browser(args.chromium)
    try:
        _, session = browser.open(f'{base}index.html?bench&fps={args.fps}')
        # The page hands over its report and then ends the show.
        state = browser.wait_for_state(session, ('report', 'ended', 'error'), args.timeout)
        report = browser.evaluate(session, 'window.velloranReport')
        if state == 'error' or not report:
            sys.exit(f'web_show: the page ended in state {state!r} without a report')
        return report['windows']
    finally:
        browser.quit()
        server.shutdown()


def desktop_windows(args):
    run = subprocess.run([args.bench_show, '--data', args.data, '--fps', str(args.fps)],
                         env={**os.environ, 'SDL_VIDEODRIVER': 'offscreen',
                              'SDL_AUDIODRIVER': 'dummy'},
                         capture_output=True, text=True, check=True)
    # "name   start-end   frames   mean ms ..." one line per window.
    rows = re.findall(r'^(.+?)\s+(\d+\.\d)-(\d+\.\d)\s+(\d+)\s+(\d+\.\d+)', run.stdout, re.M)
    return [{'name': r[0].strip(), 'start': float(r[1]), 'frames': int(r[3]), 'mean': float(r[4])}
            for r in rows]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('--site', required=True)
    parser.add_argument('--bench-show', required=True)
    parser.add_argument('--data', required=True)
    parser.add_argument('--fps', type=int, default=10)
    parser.add_argument('--chromium', default=shutil.which('chromium') or 'chromium')
    parser.add_argument('--timeout', type=float, default=3600.0)
    args = parser.parse_args()

    desktop = desktop_windows(args)
    web = browser_windows(args)
    if len(desktop) != len(web):
        sys.exit(f'web_show: {len(desktop)} desktop windows, {len(web)} in the browser')
    print(f'whole show at {args.fps} fps of demo time, headless, 640 x 480')
    print(f'{"window":22} {"seconds":>11} {"frames":>6} {"desktop ms":>10} {"browser ms":>10} {"ratio":>6}')
    web_ms = web_frames = desk_ms = 0.0
    for d, w in zip(desktop, web):
        mean = w['ms'] / w['frames'] if w['frames'] else 0.0
        ratio = mean / d['mean'] if d['mean'] > 0 else 0.0
        print(f'{d["name"]:22} {w["start"]:5.1f}-{w["end"]:5.1f} {w["frames"]:6d} '
              f'{d["mean"]:10.2f} {mean:10.2f} {ratio:6.2f}')
        web_ms += w['ms']
        web_frames += w['frames']
        desk_ms += d['mean'] * d['frames']
    print(f'whole show: desktop {desk_ms / 1000:.1f} s, browser {web_ms / 1000:.1f} s '
          f'({web_frames:.0f} frames), browser / desktop {web_ms / desk_ms:.2f}')


if __name__ == '__main__':
    main()
