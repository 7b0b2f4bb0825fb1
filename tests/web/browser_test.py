#!/usr/bin/env python3
"""The browser build in a real browser: headless Chromium, WebGL2 on
SwiftShader, the site served on 127.0.0.1.

    browser_test.py --site build-web/site --capture build/tools/capture/velloran-capture
                    --data build/data [--fps 10] [--only NAME]

Cases:
  pictures      every picture of the pack (and truncated ones) decoded by the
                picture libraries built for the browser gives the desktop's
                pixels, or the same fault (picture-digest, native and under node)
  frames        frames at demo times in four kinds of window (2D, metaballs,
                fusion fly-through, comets) in the page's frame mode against
                the desktop build's velloran-capture frames of the same
                times on the same virtual clock; each within the bound of
                its window (see FRAME_CASES)
  play-escape   the ordinary page: play button, the loading sequence and the
                show start, Escape ends the show
  controls      a #t=160 link starts the show at the frame velloran-capture
                writes for 160 s (within the comets' bounds); Space pauses and
                the canvas holds still; a click on the scrubber seeks there; the
                address and the copied link name the moment shown
  fetch-fails   a data file the server does not have: the page names it
  pack-lacks    a data file missing from the pack itself: the demo's own
                message names it on the page, under a heading that does not
                blame the browser
  wasm-broken   velloran.wasm missing, then cut short: the page names the
                file and what is wrong with it (not a bare CompileError)
  compressed    make-web-site's .br/.gz variants decode to the files beside
                them, and serve-web answers each Accept-Encoding with the
                right variant, Content-Encoding, Content-Type, length and
                Vary; play-escape then checks that Chromium took the
                program compressed

Every case goes through scripts/serve-web's handler, so the page is tested
as `make serve` sends it: compressed where the browser accepts it.

Chromium is driven over the DevTools protocol on a pipe (no extra packages).
Prints one line per check and closes with "N passed, N failed".
"""
import argparse
import base64
import functools
import gzip
import http.client
import http.server
import importlib.machinery
import importlib.util
import json
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import threading
import time
import zlib

# Demo times compared, one per kind of window, and how far the browser's
# frame may stray from the desktop's. The desktop renders with Mesa's
# llvmpipe, the browser with SwiftShader: two rasterizers that share the
# fill rule, pixel centres and single-precision vertex arithmetic, but not
# their colour arithmetic. llvmpipe modulates, blends and filters in 8-bit
# fixed point, SwiftShader in floating point, so a pixel that went through
# a texture filter, a modulation or a blend may be off by one or two steps
# of 255, and one that went through many additive blends (comet sprites)
# by the sum of those steps. Where a sample falls within rounding of a
# triangle edge or a texel boundary of a point-sampled picture, the two may
# pick different sides: such a pixel takes its neighbour's colour, any
# difference, but only on edges. So each window bounds:
#   near    the largest channel difference of "ordinary" pixels (2)
#   share   the largest share of pixels beyond `near` (edge pixels and
#           accumulated blends)
#   worst   the largest channel difference of any pixel
#   mean    the largest mean absolute channel difference over the frame
# A fault of the port (a channel order, a half-pixel shift, a missing or
# misplaced draw, a wrong depth or texture state) moves far more pixels
# than these bounds allow; the fixture checks below show that.
NEAR = 2
FRAME_CASES = [
    # name, demo time, share beyond NEAR, worst, mean
    ('2d-smoke-warp', 20.0, 0.04, 255, 1.25),
    ('metaballs', 45.0, 0.01, 64, 1.0),
    ('fusion', 105.0, 0.01, 255, 1.0),
    ('comets', 160.0, 0.06, 16, 1.5),
]

CHROMIUM_FLAGS = [
    '--headless=new', '--no-sandbox', '--use-angle=swiftshader', '--enable-unsafe-swiftshader',
    '--remote-debugging-pipe', '--no-first-run', '--no-default-browser-check',
    '--disable-background-timer-throttling', '--disable-renderer-backgrounding',
    '--disable-backgrounding-occluded-windows', '--autoplay-policy=no-user-gesture-required',
    '--window-size=800,600', '--mute-audio',
]


# ---------------------------------------------------------------- PNG
def read_png_rgb(path):
    """8-bit RGB or RGBA PNG, non-interlaced -> (width, height, RGB bytes)."""
    with open(path, 'rb') as f:
        data = f.read()
    if data[:8] != b'\x89PNG\r\n\x1a\n':
        raise ValueError(f'{path}: not a PNG file')
    pos, idat, width = 8, b'', 0
    while pos < len(data):
        length, kind = struct.unpack('>I4s', data[pos:pos + 8])
        chunk = data[pos + 8:pos + 8 + length]
        if kind == b'IHDR':
            width, height, depth, colour, _, _, interlace = struct.unpack('>IIBBBBB', chunk)
            if depth != 8 or colour not in (2, 6) or interlace:
                raise ValueError(f'{path}: only 8-bit RGB(A) PNG files are read here')
            channels = 3 if colour == 2 else 4
        elif kind == b'IDAT':
            idat += chunk
        pos += 12 + length
    raw = zlib.decompress(idat)
    stride = width * channels
    out = bytearray(height * stride)
    prev = bytearray(stride)
    for y in range(height):
        filt = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - channels] if i >= channels else 0
            b = prev[i]
            c = prev[i - channels] if i >= channels else 0
            if filt == 1:
                line[i] = (line[i] + a) & 0xFF
            elif filt == 2:
                line[i] = (line[i] + b) & 0xFF
            elif filt == 3:
                line[i] = (line[i] + (a + b) // 2) & 0xFF
            elif filt == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 0xFF
        out[y * stride:(y + 1) * stride] = line
        prev = line
    if channels == 4:
        out = bytearray(b for i in range(0, len(out), 4) for b in out[i:i + 3])
    return width, height, bytes(out)


def compare(native, browser):
    """-> dict: worst channel difference, pixels that differ at all, pixels
    beyond NEAR, mean absolute channel difference, pixels."""
    pixels = len(native) // 3
    worst = differing = beyond = total = 0
    for i in range(pixels):
        a, b, c = (abs(native[3 * i] - browser[3 * i]), abs(native[3 * i + 1] - browser[3 * i + 1]),
                   abs(native[3 * i + 2] - browser[3 * i + 2]))
        d = max(a, b, c)
        if d:
            differing += 1
            total += a + b + c
            worst = max(worst, d)
            if d > NEAR:
                beyond += 1
    return {'worst': worst, 'differing': differing, 'beyond': beyond,
            'mean': total / (3.0 * pixels) if pixels else 0.0, 'pixels': pixels}


def within(stats, share, worst, mean):
    return (stats['beyond'] <= share * stats['pixels'] and stats['worst'] <= worst and
            stats['mean'] <= mean)


# ---------------------------------------------------------------- server
def load_serve_web():
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'scripts',
                        'serve-web')
    loader = importlib.machinery.SourceFileLoader('serve_web', path)
    module = importlib.util.module_from_spec(importlib.util.spec_from_loader(loader.name, loader))
    loader.exec_module(module)
    return module


serve_web = load_serve_web()


class SiteHandler(serve_web.Handler):
    """`make serve`'s handler, with files the cases take away or replace."""
    missing = set()          # paths answered with 404
    replaced = {}            # path -> bytes served instead
    accept_encoding = {}     # path -> the last Accept-Encoding asked with

    def do_GET(self):
        path = self.path.split('?')[0]
        SiteHandler.accept_encoding[path] = self.headers.get('Accept-Encoding')
        if path in SiteHandler.missing:
            self.send_error(404, 'Not Found')
            return
        if path in SiteHandler.replaced:
            body = SiteHandler.replaced[path]
            self.send_response(200)
            self.send_header('Content-Type', self.guess_type(path))
            self.send_header('Content-Length', str(len(body)))
            self.end_headers()
            self.wfile.write(body)
            return
        super().do_GET()

    def end_headers(self):
        # Each case sees what the server answers now (a missing file, a
        # pack list without a file), never what an earlier case had cached.
        self.send_header('Cache-Control', 'no-store')
        super().end_headers()

    def log_message(self, *args):
        pass


class SiteServer(http.server.ThreadingHTTPServer):
    def handle_error(self, request, client_address):
        # A page closed while a file was on its way drops the connection;
        # that is no fault of the site.
        if not isinstance(sys.exc_info()[1], ConnectionError):
            super().handle_error(request, client_address)


def serve(site):
    server = SiteServer(('127.0.0.1', 0), functools.partial(SiteHandler, directory=site))
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server


# ---------------------------------------------------------------- browser
class Browser:
    """Chromium with the DevTools protocol on file descriptors 3 and 4."""

    def __init__(self, binary):
        self.profile = tempfile.mkdtemp(prefix='velloran-chromium-')
        to_browser_r, self._to_browser = os.pipe()
        self._from_browser, from_browser_w = os.pipe()
        # The child reads commands on fd 3 and writes answers on fd 4.
        command = [binary, *CHROMIUM_FLAGS, f'--user-data-dir={self.profile}', 'about:blank']
        self.proc = subprocess.Popen(
            ['sh', '-c', f'exec "$@" 3<&{to_browser_r} 4>&{from_browser_w}', 'sh', *command],
            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
            pass_fds=(to_browser_r, from_browser_w))
        os.close(to_browser_r)
        os.close(from_browser_w)
        self._buffer = b''
        self._next_id = 0
        self._events = []

    def _read_message(self, deadline):
        while b'\0' not in self._buffer:
            if time.time() > deadline:
                raise TimeoutError('no answer from Chromium')
            chunk = os.read(self._from_browser, 1 << 20)
            if not chunk:
                raise RuntimeError('Chromium closed its DevTools pipe')
            self._buffer += chunk
        message, self._buffer = self._buffer.split(b'\0', 1)
        return json.loads(message)

    def call(self, method, params=None, session=None, timeout=60.0):
        self._next_id += 1
        msg = {'id': self._next_id, 'method': method, 'params': params or {}}
        if session:
            msg['sessionId'] = session
        os.write(self._to_browser, json.dumps(msg).encode() + b'\0')
        deadline = time.time() + timeout
        while True:
            answer = self._read_message(deadline)
            if answer.get('id') == self._next_id:
                if 'error' in answer:
                    raise RuntimeError(f'{method}: {answer["error"]}')
                return answer.get('result', {})
            self._events.append(answer)

    def open(self, url, init_script=None):
        target = self.call('Target.createTarget', {'url': 'about:blank'})['targetId']
        session = self.call('Target.attachToTarget',
                            {'targetId': target, 'flatten': True})['sessionId']
        self.call('Page.enable', session=session)
        if init_script:
            self.call('Page.addScriptToEvaluateOnNewDocument', {'source': init_script},
                      session=session)
        self.call('Page.navigate', {'url': url}, session=session)
        deadline = time.time() + 30
        while time.time() < deadline:
            if self.evaluate(session, 'location.href.startsWith("http") && '
                             'document.readyState === "complete"'):
                break
            time.sleep(0.1)
        return target, session

    def close_page(self, target):
        self.call('Target.closeTarget', {'targetId': target})

    def evaluate(self, session, expression, timeout=60.0):
        result = self.call('Runtime.evaluate',
                           {'expression': expression, 'returnByValue': True,
                            'awaitPromise': True}, session=session, timeout=timeout)
        if 'exceptionDetails' in result:
            raise RuntimeError(f'{expression}: {result["exceptionDetails"]}')
        return result['result'].get('value')

    def wait_for_state(self, session, states, timeout):
        deadline = time.time() + timeout
        state = None
        while time.time() < deadline:
            state = self.evaluate(session, 'document.body ? document.body.dataset.state : ""')
            if state in states:
                return state
            time.sleep(0.25)
        return state

    def quit(self):
        try:
            self.call('Browser.close', timeout=10)
        except Exception:
            pass
        try:
            self.proc.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()
        shutil.rmtree(self.profile, ignore_errors=True)


# ---------------------------------------------------------------- checks
class Results:
    def __init__(self):
        self.passed = 0
        self.failed = 0

    def check(self, name, ok, detail=''):
        print(f'{"PASS" if ok else "FAIL"} {name}{": " + detail if detail else ""}', flush=True)
        if ok:
            self.passed += 1
        else:
            self.failed += 1


def page_message(browser, session):
    return browser.evaluate(session, 'document.getElementById("message").textContent') or ''


def case_frames(args, browser, base, results, workdir):
    times = ','.join(f'{t:g}' for _, t, _, _, _ in FRAME_CASES)
    target, session = browser.open(f'{base}index.html?frame={times}&fps={args.fps}')
    # The desktop frames meanwhile, one capture run after another.
    native = {}
    for name, t, _, _, _ in FRAME_CASES:
        out = os.path.join(workdir, f'native-{name}.png')
        run = subprocess.run(
            [args.capture, '--frame', f'{t:g}', '--fps', str(args.fps), '--data', args.data,
             '--out', out, '--quiet'],
            env={**os.environ, 'SDL_VIDEODRIVER': 'offscreen', 'SDL_AUDIODRIVER': 'dummy'},
            stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        if run.returncode != 0:
            results.check(f'frames: velloran-capture at {t:g} s', False,
                          run.stderr.decode(errors='replace').strip())
        else:
            native[name] = out

    state = browser.wait_for_state(session, ('frames-done', 'error', 'ended'), args.timeout)
    results.check('frames: the page reaches the last frame', state == 'frames-done',
                  f'state {state!r} {page_message(browser, session)}')
    count = browser.evaluate(session, 'window.velloranFrames.length') or 0
    frames = []
    for i in range(count):
        frame = browser.evaluate(session, f'''(() => {{
            const f = window.velloranFrames[{i}];
            let s = '';
            for (let k = 0; k < f.rgb.length; k += 32768)
                s += String.fromCharCode.apply(null, f.rgb.subarray(k, k + 32768));
            return {{time: f.time, width: f.width, height: f.height, rgb: btoa(s)}};
        }})()''')
        frame['rgb'] = base64.b64decode(frame['rgb'])
        frames.append(frame)
    # The canvas keeps the last frame asked for: what the page shows at its
    # top left corner is that frame, 1:1.
    shot = browser.call('Page.captureScreenshot', {'format': 'png'}, session=session)
    shot_path = os.path.join(workdir, 'screen.png')
    with open(shot_path, 'wb') as out:
        out.write(base64.b64decode(shot['data']))
    browser.close_page(target)

    results.check('frames: one frame handed over per time asked for',
                  len(frames) == len(FRAME_CASES), f'{len(frames)} of {len(FRAME_CASES)}')
    if frames:
        sw, sh, screen = read_png_rgb(shot_path)
        last = frames[-1]
        w, h = last['width'], last['height']
        shown = b''.join(screen[y * sw * 3:(y * sw + w) * 3] for y in range(min(h, sh)))
        same = len(shown) == len(last['rgb']) and compare(last['rgb'], shown)['differing'] == 0
        results.check('frames: the last frame stays on the canvas', same, f'screen {sw}x{sh}')
    for (name, t, share, worst, mean), frame in zip(FRAME_CASES, frames):
        if name not in native:
            continue
        w, h, rgb = read_png_rgb(native[name])
        if (w, h) != (frame['width'], frame['height']):
            results.check(f'frames: {name} at {t:g} s', False,
                          f'size {frame["width"]}x{frame["height"]}, desktop {w}x{h}')
            continue
        st = compare(rgb, frame['rgb'])
        lit = sum(1 for i in range(0, len(rgb), 3) if rgb[i] or rgb[i + 1] or rgb[i + 2])
        detail = (f'demo time {frame["time"]:.4f} s; identical {st["pixels"] - st["differing"]} '
                  f'of {st["pixels"]} pixels; beyond {NEAR}: {st["beyond"]} '
                  f'({100.0 * st["beyond"] / st["pixels"]:.2f} %, bound {100 * share:g} %); '
                  f'worst {st["worst"]} (bound {worst}); mean {st["mean"]:.3f} (bound {mean})')
        ok = within(st, share, worst, mean) and lit > st['pixels'] // 20
        results.check(f'frames: {name} at {t:g} s matches the desktop', ok, detail)
        # The bounds catch the faults a port makes: the same frame with red
        # and blue exchanged, or moved by one pixel, is far outside them.
        if name == 'fusion':
            swapped = bytes(frame['rgb'][i + (2 - i % 3) - i % 3] for i in range(len(rgb)))
            moved = frame['rgb'][3:] + frame['rgb'][-3:]
            results.check('frames: the bounds reject red and blue exchanged',
                          not within(compare(rgb, swapped), share, worst, mean))
            results.check('frames: the bounds reject a picture one pixel off',
                          not within(compare(rgb, moved), share, worst, mean))
        if args.keep:
            with open(os.path.join(args.keep, f'browser-{name}.rgb'), 'wb') as out:
                out.write(frame['rgb'])
            shutil.copyfile(native[name], os.path.join(args.keep, f'native-{name}.png'))


def case_pictures(args, results, workdir):
    pack = os.path.join(args.data, 'pr0n')
    files = sorted(os.path.join(pack, n) for n in os.listdir(pack)
                   if n.lower().endswith(('.jpg', '.png', '.gif', '.tga')))
    # Broken pictures take the same fault paths.
    for n in ('loading_screen.jpg', 'grid.png', 'icons.gif'):
        with open(os.path.join(pack, n), 'rb') as f:
            data = f.read()
        cut = os.path.join(workdir, 'cut-' + n)
        with open(cut, 'wb') as f:
            f.write(data[:len(data) * 2 // 3])
        files.append(cut)
    native = subprocess.run([args.digest_native, *files], capture_output=True, text=True)
    wasm = subprocess.run(['node', args.digest_wasm, *files], capture_output=True, text=True)
    a, b = native.stdout.splitlines(), wasm.stdout.splitlines()
    differing = [f'{x} | {y}' for x, y in zip(a, b) if x != y]
    decoded = sum(1 for line in a if ': ' in line and 'x' in line.split(': ')[1].split(' ')[0])
    results.check('pictures: the browser\'s decoders give the desktop\'s pixels and faults',
                  native.returncode == 0 and wasm.returncode == 0 and len(a) == len(files) and
                  a == b and decoded >= len(files) - 3,
                  f'{len(files)} files, {decoded} decoded, {len(differing)} differ '
                  f'{differing[:3]} {wasm.stderr.strip()[:200]}')


# Every text the page's status line shows, in order.
STATUS_LOG = '''
window.velloranStatusLog = [];
document.addEventListener('DOMContentLoaded', () => {
    const status = document.getElementById('status');
    const note = () => window.velloranStatusLog.push(status.textContent);
    note();
    new MutationObserver(note).observe(status, {childList: true, characterData: true,
                                                subtree: true});
});
'''


def check_download(args, browser, session, results):
    """The program and the pack came as serve-web chose for Chromium's
    Accept-Encoding, and the progress counted the decoded bytes."""
    sizes = browser.evaluate(session, '''(() => {
        const out = {};
        for (const e of performance.getEntriesByType('resource'))
            out[new URL(e.name).pathname] = [e.encodedBodySize, e.decodedBodySize];
        return out;
    })()''') or {}
    problems = []
    for path in ('/velloran.wasm', '/velloran.js'):
        local = os.path.join(args.site, path.lstrip('/'))
        coding, sent = serve_web.choose_variant(local, SiteHandler.accept_encoding.get(path))
        got = sizes.get(path)
        if coding is None:
            problems.append(f'{path} went uncompressed for Accept-Encoding '
                            f'{SiteHandler.accept_encoding.get(path)!r}')
        if got != [os.path.getsize(sent), os.path.getsize(local)]:
            problems.append(f'{path}: encoded/decoded {got}, files '
                            f'{os.path.getsize(sent)}/{os.path.getsize(local)}')
    with open(os.path.join(args.site, 'data', 'pack.json')) as f:
        pack = json.load(f)
    total = sum(f['size'] for f in pack['files'] + pack['program'])
    log = browser.evaluate(session, 'window.velloranStatusLog') or []
    counted = [line for line in log if line.startswith('Downloading ')]
    whole = f'{total / 1e6:.1f}'
    last = counted[-1] if counted else ''
    results.check('play-escape: the program came compressed, and the progress counts its '
                  'decoded bytes', not problems and last.startswith(
                      f'Downloading {whole} of {whole} MB'),
                  f'Accept-Encoding {SiteHandler.accept_encoding.get("/velloran.wasm")!r}; '
                  f'{len(log)} status texts, last count {last!r}; {problems}')


def case_play_escape(args, browser, base, results, workdir):
    target, session = browser.open(f'{base}index.html', init_script=STATUS_LOG)
    ready = browser.evaluate(session, '''new Promise((resolve) => {
        const b = document.getElementById('play');
        const t0 = Date.now();
        (function wait() {
            if (!b.disabled || document.body.dataset.state === 'error' || Date.now() - t0 > 60000)
                resolve(!b.disabled);
            else setTimeout(wait, 100);
        })();
    })''', timeout=90)
    results.check('play-escape: the play button becomes ready', bool(ready),
                  page_message(browser, session))
    if not ready:
        browser.close_page(target)
        return
    check_download(args, browser, session, results)
    # A real click: the page makes its audio context inside the gesture.
    box = browser.evaluate(session, '''(() => {
        const r = document.getElementById('play').getBoundingClientRect();
        return [r.x + r.width / 2, r.y + r.height / 2];
    })()''')
    for kind in ('mousePressed', 'mouseReleased'):
        browser.call('Input.dispatchMouseEvent', {'type': kind, 'x': box[0], 'y': box[1],
                                                  'button': 'left', 'clickCount': 1},
                     session=session)
    state = browser.wait_for_state(session, ('playing', 'error', 'ended'), 20)
    time.sleep(4.0)   # the loading sequence fades in
    shot = browser.call('Page.captureScreenshot', {'format': 'png'}, session=session)
    shot_path = os.path.join(workdir, 'playing.png')
    with open(shot_path, 'wb') as out:
        out.write(base64.b64decode(shot['data']))
    _, _, screen = read_png_rgb(shot_path)
    lit = sum(1 for i in range(0, len(screen), 3) if screen[i] or screen[i + 1] or screen[i + 2])
    state = browser.evaluate(session, 'document.body.dataset.state')
    audio = browser.evaluate(session, 'typeof AudioContext')
    results.check('play-escape: the show runs and draws', state == 'playing' and (lit or 0) > 0,
                  f'state {state!r}, {lit} lit pixels, AudioContext {audio}, '
                  f'{page_message(browser, session)}')
    for kind in ('rawKeyDown', 'keyUp'):
        browser.call('Input.dispatchKeyEvent', {'type': kind, 'key': 'Escape', 'code': 'Escape',
                                                'windowsVirtualKeyCode': 27,
                                                'nativeVirtualKeyCode': 27}, session=session)
    state = browser.wait_for_state(session, ('ended', 'error'), 20)
    results.check('play-escape: Escape ends the show', state == 'ended', f'state {state!r}')
    browser.close_page(target)


def click(browser, session, x, y):
    for kind in ('mousePressed', 'mouseReleased'):
        browser.call('Input.dispatchMouseEvent', {'type': kind, 'x': x, 'y': y,
                                                  'button': 'left', 'clickCount': 1},
                     session=session)


def press(browser, session, key, code, keycode):
    for kind in ('rawKeyDown', 'keyUp'):
        browser.call('Input.dispatchKeyEvent', {'type': kind, 'key': key, 'code': code,
                                                'windowsVirtualKeyCode': keycode,
                                                'nativeVirtualKeyCode': keycode}, session=session)


def element_centre(browser, session, element_id, fraction=0.5):
    return browser.evaluate(session, f'''(() => {{
        const r = document.getElementById('{element_id}').getBoundingClientRect();
        return [r.x + r.width * {fraction}, r.y + r.height / 2];
    }})()''')


def wait_for(browser, session, expression, timeout):
    """Polls a page expression until it is true; -> its last value."""
    deadline = time.time() + timeout
    value = None
    while time.time() < deadline:
        value = browser.evaluate(session, expression)
        if value:
            return value
        time.sleep(0.1)
    return value


def screenshot(browser, session, path):
    shot = browser.call('Page.captureScreenshot', {'format': 'png'}, session=session)
    with open(path, 'wb') as out:
        out.write(base64.b64decode(shot['data']))
    return read_png_rgb(path)[2]


def case_controls(args, browser, base, results, workdir):
    name, t, share, worst, mean = next(c for c in FRAME_CASES if c[0] == 'comets')
    target, session = browser.open(f'{base}index.html#t={t:g}')
    native = os.path.join(workdir, 'native-link.png')
    run = subprocess.run(
        [args.capture, '--frame', f'{t:g}', '--data', args.data, '--out', native, '--quiet'],
        env={**os.environ, 'SDL_VIDEODRIVER': 'offscreen', 'SDL_AUDIODRIVER': 'dummy'},
        stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    ready = wait_for(browser, session, '!document.getElementById("play").disabled', 90)
    results.check('controls: the play button becomes ready', bool(ready),
                  page_message(browser, session))
    if not ready or run.returncode != 0:
        results.check('controls: velloran-capture at 160 s', run.returncode == 0,
                      run.stderr.decode(errors='replace').strip())
        browser.close_page(target)
        return
    click(browser, session, *element_centre(browser, session, 'play'))
    got = wait_for(browser, session, 'window.velloranFrames.length > 0', 60)
    frame = browser.evaluate(session, '''(() => {
        const f = window.velloranFrames[0];
        if (!f) return null;
        let s = '';
        for (let k = 0; k < f.rgb.length; k += 32768)
            s += String.fromCharCode.apply(null, f.rgb.subarray(k, k + 32768));
        return {time: f.time, width: f.width, height: f.height, rgb: btoa(s),
                after: f.at - window.velloranPlayAt};
    })()''')
    if not got or not frame:
        results.check('controls: the link\'s first frame is shown', False,
                      page_message(browser, session))
        browser.close_page(target)
        return
    w, h, rgb = read_png_rgb(native)
    st = compare(rgb, base64.b64decode(frame['rgb'])) if (w, h) == (frame['width'],
                                                                   frame['height']) else None
    results.check(f'controls: #t={t:g} starts on the frame velloran-capture writes for it',
                  st is not None and within(st, share, worst, mean) and
                  t <= frame['time'] < t + 1.0 / 60 + 1e-4,
                  f'demo time {frame["time"]:.4f} s, first frame {frame["after"]:.0f} ms after '
                  f'Play; ' + (f'beyond {NEAR}: {100.0 * st["beyond"] / st["pixels"]:.2f} % '
                               f'(bound {100 * share:g} %), worst {st["worst"]} (bound {worst}), '
                               f'mean {st["mean"]:.3f} (bound {mean})' if st else 'size differs'))

    press(browser, session, ' ', 'Space', 32)
    paused = wait_for(browser, session, 'Module._velloran_paused() === 1', 10)
    time.sleep(0.3)
    a = screenshot(browser, session, os.path.join(workdir, 'paused-a.png'))
    shown = browser.evaluate(session, 'Module._velloran_time()')
    time.sleep(0.7)
    b = screenshot(browser, session, os.path.join(workdir, 'paused-b.png'))
    later = browser.evaluate(session, 'Module._velloran_time()')
    results.check('controls: Space pauses and the canvas holds still',
                  bool(paused) and a == b and shown == later,
                  f'paused {paused}, demo time {shown} then {later}, '
                  f'{"same" if a == b else "different"} screenshots')
    address = browser.evaluate(session, 'location.hash')
    link_time = float(address[3:]) if address and address.startswith('#t=') else -1.0
    results.check('controls: while paused the address names the moment shown',
                  shown - 1.0 / 60 < link_time <= shown, f'{address!r} at {shown:.4f} s')

    click(browser, session, *element_centre(browser, session, 'scrubber', 0.25))
    end = browser.evaluate(session, 'Module._velloran_end()')
    sought = wait_for(browser, session,
                      f'Math.abs(Module._velloran_time() - {0.25 * end}) < 1 && '
                      'Module._velloran_time()', 10)
    asked = browser.evaluate(session, '''(() => {
        const r = document.getElementById('scrubber').getBoundingClientRect();
        return (Math.round(r.x + r.width * 0.25) - r.x) / r.width * Module._velloran_end();
    })()''')
    results.check('controls: a click on the scrubber seeks there, still paused',
                  bool(sought) and asked - 1e-3 <= sought < asked + 1.0 / 60 + 1e-3 and
                  browser.evaluate(session, 'Module._velloran_paused()') == 1,
                  f'clicked at {asked:.3f} s, shows {sought} s')

    click(browser, session, *element_centre(browser, session, 'copy-link'))
    link = wait_for(browser, session, 'document.getElementById("copy-link").dataset.link', 5)
    now = browser.evaluate(session, 'Module._velloran_time()')
    held = float(link.rsplit('#t=', 1)[1]) if link and '#t=' in link else -1.0
    results.check('controls: the copied link holds the time shown',
                  bool(link) and link.startswith(base) and now - 1.0 / 60 < held <= now,
                  f'{link!r} at {now:.4f} s')
    browser.close_page(target)


def case_fetch_fails(args, browser, base, results):
    with open(os.path.join(args.site, 'data', 'pack.json')) as f:
        files = json.load(f)['files']
    victim = next(f['path'] for f in files if f['path'].endswith('.jpg'))
    SiteHandler.missing = {f'/data/{victim}'}
    try:
        target, session = browser.open(f'{base}index.html?frame=1&fps={args.fps}')
        state = browser.wait_for_state(session, ('error', 'frames-done'), 60)
        text = page_message(browser, session)
        browser.close_page(target)
    finally:
        SiteHandler.missing = set()
    results.check('fetch-fails: the page names the file it could not load',
                  state == 'error' and victim in text and '404' in text, f'{state!r}: {text!r}')


def case_pack_lacks(args, browser, base, results):
    with open(os.path.join(args.site, 'data', 'pack.json')) as f:
        pack = json.load(f)
    # A mesh a scene loads while the loading sequence runs.
    victim = next(f for f in pack['files'] if f['path'].lower().endswith('.q3d'))
    name = victim['path'].split('/')[-1]
    lacking = {'files': [f for f in pack['files'] if f is not victim]}
    SiteHandler.replaced = {'/data/pack.json': json.dumps(lacking).encode()}
    try:
        target, session = browser.open(f'{base}index.html?frame=1&fps={args.fps}')
        state = browser.wait_for_state(session, ('error', 'frames-done'), 90)
        text = page_message(browser, session)
        heading = page_heading(browser, session)
        browser.close_page(target)
    finally:
        SiteHandler.replaced = {}
    results.check('pack-lacks: the demo\'s message names the missing file on the page',
                  state == 'error' and name.lower() in text.lower(), f'{state!r}: {text!r}')
    results.check('pack-lacks: the heading does not blame the browser',
                  'cannot run here' not in heading, repr(heading))


def page_heading(browser, session):
    return browser.evaluate(session, 'document.getElementById("status").textContent') or ''


def case_wasm_broken(args, browser, base, results):
    with open(os.path.join(args.site, 'velloran.wasm'), 'rb') as f:
        wasm = f.read()
    for kind in ('missing', 'truncated'):
        if kind == 'missing':
            SiteHandler.missing = {'/velloran.wasm'}
        else:
            SiteHandler.replaced = {'/velloran.wasm': wasm[:len(wasm) // 2]}
        try:
            target, session = browser.open(f'{base}index.html?frame=1&fps={args.fps}')
            state = browser.wait_for_state(session, ('error', 'frames-done'), 60)
            text = page_message(browser, session)
            heading = page_heading(browser, session)
            browser.close_page(target)
        finally:
            SiteHandler.missing = set()
            SiteHandler.replaced = {}
        wanted = '404' if kind == 'missing' else 'damaged or cut short'
        results.check(f'wasm-broken: a {kind} velloran.wasm is named with what is wrong',
                      state == 'error' and 'velloran.wasm' in text and wanted in text and
                      'CompileError' not in text and heading == 'Velloran could not go on.',
                      f'{state!r}: {heading!r} {text!r}')


def decode(coding, body):
    if coding == 'gzip':
        return gzip.decompress(body)
    if coding == 'br':
        run = subprocess.run(['brotli', '--decompress', '--stdout'], input=body,
                             capture_output=True)
        if run.returncode != 0:
            raise ValueError(f'brotli: {run.stderr.decode(errors="replace").strip()}')
        return run.stdout
    return body


def get(base, method, path, accept):
    """-> (status, headers (lower-case names), body) of one request."""
    host = base.split('/')[2]
    conn = http.client.HTTPConnection(host, timeout=30)
    try:
        conn.putrequest(method, path, skip_accept_encoding=True)
        if accept is not None:
            conn.putheader('Accept-Encoding', accept)
        conn.endheaders()
        response = conn.getresponse()
        body = response.read()
        return response.status, {k.lower(): v for k, v in response.getheaders()}, body
    finally:
        conn.close()


def case_compressed(args, base, results):
    site = args.site
    has_brotli = shutil.which('brotli') is not None
    # What make-web-site wrote: the script and the wasm in every encoding,
    # every variant decoding to the file beside it, none for the music.
    variants, wrong = [], []
    for folder, _, names in os.walk(site):
        for name in names:
            for coding, suffix in serve_web.VARIANTS:
                if name.endswith(suffix):
                    path = os.path.join(folder, name)
                    variants.append(os.path.relpath(path, site))
                    with open(path, 'rb') as f, open(path[:-len(suffix)], 'rb') as g:
                        try:
                            if decode(coding, f.read()) != g.read():
                                wrong.append(f'{name}: decodes to other bytes')
                        except (OSError, ValueError, EOFError) as e:
                            wrong.append(f'{name}: {e}')
    wanted = [n + s for n in ('velloran.js', 'velloran.wasm')
              for c, s in serve_web.VARIANTS if c == 'gzip' or has_brotli]
    missing = [w for w in wanted if w not in variants]
    music = [v for v in variants if '.mp3' in v]
    results.check('compressed: the site holds .gz' + (' and .br' if has_brotli else '') +
                  ' of the script and the wasm, each decoding to the file beside it',
                  not missing and not wrong and not music and len(variants) >= len(wanted),
                  f'{len(variants)} variants; missing {missing}, wrong {wrong[:3]}, music {music}')

    # One data file that compresses, and one that is sent as it is.
    with open(os.path.join(site, 'data', 'pack.json')) as f:
        files = [f['path'] for f in json.load(f)['files']]
    packed = next((p for p in files if os.path.isfile(os.path.join(site, 'data', p + '.gz'))),
                  None)
    plain_only = next(p for p in files if p.lower().endswith('.mp3'))
    best = 'br' if has_brotli else 'gzip'
    rows = [
        # Accept-Encoding, the encoding expected where both variants exist
        ('gzip, deflate, br', best),
        ('gzip, deflate', 'gzip'),
        ('br;q=0.5, gzip;q=0.8', 'gzip'),
        ('br;q=0, *', 'gzip'),
        ('*', best),
        ('identity', None),
        ('gzip;q=0, br;q=0', None),
        (None, None),
    ]
    paths = ['/velloran.wasm', '/velloran.js', '/data/pack.json', '/']
    if packed:
        paths.append('/data/' + packed)
    failures = []
    checked = 0
    for path in paths + ['/data/' + plain_only]:
        local = os.path.join(site, *(path.lstrip('/') or 'index.html').split('/'))
        with open(local, 'rb') as f:
            plain = f.read()
        # The file's own type, as the plain answer gives it; the wasm's must
        # be application/wasm for the browser to compile it as it streams.
        content_type = get(base, 'HEAD', path, None)[1].get('content-type')
        if path.endswith('.wasm') and content_type != 'application/wasm':
            failures.append(f'{path}: Content-Type {content_type!r}')
        for accept, expected in rows:
            if expected and not os.path.isfile(local + dict(serve_web.VARIANTS)[expected]):
                expected = 'gzip' if os.path.isfile(local + '.gz') and expected == 'br' else None
            for method in ('GET', 'HEAD'):
                status, headers, body = get(base, method, path, accept)
                checked += 1
                coding = headers.get('content-encoding')
                problems = []
                if status != 200:
                    problems.append(f'status {status}')
                if coding != expected:
                    problems.append(f'Content-Encoding {coding!r}, wanted {expected!r}')
                if headers.get('content-type') != content_type:
                    problems.append(f'Content-Type {headers.get("content-type")!r}')
                has_variants = any(os.path.isfile(local + s) for _, s in serve_web.VARIANTS)
                if has_variants and 'accept-encoding' not in headers.get('vary', '').lower():
                    problems.append('no Vary: Accept-Encoding')
                sent = local + dict(serve_web.VARIANTS)[coding] if coding else local
                if int(headers.get('content-length', -1)) != os.path.getsize(sent):
                    problems.append(f'Content-Length {headers.get("content-length")}, '
                                    f'file {os.path.getsize(sent)}')
                if method == 'GET':
                    try:
                        if decode(coding, body) != plain:
                            problems.append('decoded bytes differ from the file')
                    except (OSError, ValueError, EOFError) as e:
                        problems.append(f'does not decode: {e}')
                    if len(body) != int(headers.get('content-length', -1)):
                        problems.append(f'{len(body)} bytes sent')
                elif body:
                    problems.append('HEAD answered with a body')
                if problems:
                    failures.append(f'{method} {path} [{accept}]: {", ".join(problems)}')
    results.check('compressed: serve-web answers each Accept-Encoding with the right variant '
                  'and headers, decoding to the file', not failures and packed is not None,
                  f'{checked} requests over {len(paths) + 1} files '
                  f'(compressed data file {packed}); {failures[:4]}')


def main():
    parser = argparse.ArgumentParser(description=__doc__.split('\n')[0])
    parser.add_argument('--site', required=True)
    parser.add_argument('--capture', required=True)
    parser.add_argument('--data', required=True)
    parser.add_argument('--digest-native', required=True)
    parser.add_argument('--digest-wasm', required=True)
    parser.add_argument('--fps', type=int, default=5)
    parser.add_argument('--chromium', default=shutil.which('chromium') or 'chromium')
    parser.add_argument('--timeout', type=float, default=900.0)
    parser.add_argument('--only', action='append')
    parser.add_argument('--keep', help='folder for the compared frames')
    args = parser.parse_args()
    if args.keep:
        os.makedirs(args.keep, exist_ok=True)

    server = serve(args.site)
    base = f'http://127.0.0.1:{server.server_address[1]}/'
    browser = Browser(args.chromium)
    results = Results()
    workdir = tempfile.mkdtemp(prefix='velloran-web-test-')
    cases = {
        'pictures': lambda: case_pictures(args, results, workdir),
        'fetch-fails': lambda: case_fetch_fails(args, browser, base, results),
        'pack-lacks': lambda: case_pack_lacks(args, browser, base, results),
        'wasm-broken': lambda: case_wasm_broken(args, browser, base, results),
        'compressed': lambda: case_compressed(args, base, results),
        'play-escape': lambda: case_play_escape(args, browser, base, results, workdir),
        'frames': lambda: case_frames(args, browser, base, results, workdir),
        'controls': lambda: case_controls(args, browser, base, results, workdir),
    }
    try:
        browser.call('Target.setDiscoverTargets', {'discover': False})
        for name, run in cases.items():
            if args.only and name not in args.only:
                continue
            try:
                run()
            except Exception as e:   # a broken case fails; the others still run
                results.check(f'{name}: ran to the end', False, f'{type(e).__name__}: {e}')
    finally:
        browser.quit()
        server.shutdown()
        shutil.rmtree(workdir, ignore_errors=True)
    print(f'{results.passed} passed, {results.failed} failed')
    return 0 if results.failed == 0 and results.passed > 0 else 1


if __name__ == '__main__':
    sys.exit(main())
