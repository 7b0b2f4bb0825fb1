// The page side of the web platform layer: what the C++ code calls in the
// browser. The page (index.html) supplies Module.velloranPage with the
// functions that show things and the audio element the music streams
// through; the music is played from here.
mergeInto(LibraryManager.library, {
  // The music: the page's audio element for the pack's music file, which
  // the browser streams from the server (Range requests) and decodes.
  $VelloranMusic: {
    element: null,
    offset: 0,         // seconds into the music where it was last put
    running: false,
    resyncs: 0,        // times the music was put back in step
  },

  WebPageFatal: function (text) {
    var page = Module['velloranPage'];
    if (page && page.fatal) page.fatal(UTF8ToString(text));
  },

  WebPageEnded: function (code) {
    var page = Module['velloranPage'];
    if (page && page.ended) page.ended(code);
  },

  WebPageTakesKey: function (key) {
    var page = Module['velloranPage'];
    return page && page.takesKey && page.takesKey(UTF8ToString(key)) ? 1 : 0;
  },

  WebPageShowEnded: function () {
    var page = Module['velloranPage'];
    if (page && page.showEnded) page.showEnded();
  },

  // The page shows the cursor, and hides it with its controls while the
  // show plays untouched; while the program asks for it (its overlay is
  // up), the cursor stays over the picture.
  WebPageShowCursor: function (show) {
    var page = Module['velloranPage'];
    if (page && page.showCursor) page.showCursor(show !== 0);
  },

  // Flat shading from the first vertex of a primitive, as on the desktop,
  // where the browser offers the choice.
  WebGlFirstVertexConvention: function () {
    var ext = GLctx ? GLctx.getExtension('WEBGL_provoking_vertex') : null;
    if (!ext) return 0;
    ext.provokingVertexWEBGL(ext.FIRST_VERTEX_CONVENTION_WEBGL);
    return 1;
  },

  WebGlRendererName__deps: ['$stringToNewUTF8'],
  WebGlRendererName: function () {
    var name = '';
    if (GLctx) {
      var info = GLctx.getExtension('WEBGL_debug_renderer_info');
      name = (info && GLctx.getParameter(info.UNMASKED_RENDERER_WEBGL)) ||
             GLctx.getParameter(GLctx.RENDERER) || '';
    }
    return stringToNewUTF8(String(name));
  },

  WebPageFrame: function (demoTime, rgb, width, height) {
    var page = Module['velloranPage'];
    if (page && page.frame)
      page.frame(demoTime, HEAPU8.slice(rgb, rgb + width * height * 3), width, height);
  },

  WebPageFramesDone: function () {
    var page = Module['velloranPage'];
    if (page && page.framesDone) page.framesDone();
  },

  WebPageReport: function (text) {
    var page = Module['velloranPage'];
    if (page && page.report) page.report(UTF8ToString(text));
  },

  WebMusicOpen: function (frequency) {
    var page = Module['velloranPage'];
    return page && page.music ? 1 : 0;
  },

  WebPageStreamsMusic: function (path) {
    var page = Module['velloranPage'];
    return page && page.streamsMusic && page.streamsMusic(UTF8ToString(path)) ? 1 : 0;
  },

  WebMusicLoad__deps: ['$VelloranMusic'],
  WebMusicLoad: function (path) {
    var page = Module['velloranPage'];
    var element = page && page.music ? page.music(UTF8ToString(path)) : null;
    if (!element) return 0;
    VelloranMusic.element = element;
    VelloranMusic.offset = 0;
    return 1;
  },

  // Puts the element at `offset` when it is elsewhere (a seek of its own
  // costs a moment, so a few milliseconds off are left alone) and plays.
  WebMusicPlay__deps: ['$VelloranMusic'],
  WebMusicPlay: function () {
    var m = VelloranMusic;
    if (!m.element) return 0;
    if (m.running) return 1;
    m.running = true;
    if (Math.abs(m.element.currentTime - m.offset) > 0.02) m.element.currentTime = m.offset;
    // Refused (no gesture yet) or cut short by a pause: the show goes on
    // and the next play tries again.
    var played = m.element.play();
    if (played && played.catch) played.catch(function () {});
    return 1;
  },

  // The demo time and the music's position agree while the show plays; a
  // download that stalled, or a browser that was slow to start, leaves the
  // music behind. More than a sixth of a second off (well past what can be
  // heard as out of step) puts it back, with a little lead for the seek.
  WebMusicKeepInStep__deps: ['$VelloranMusic'],
  WebMusicKeepInStep: function (demoTime) {
    var m = VelloranMusic;
    var e = m.element;
    if (!e || !m.running || e.paused || e.seeking || e.readyState < 3) return;
    if (demoTime >= e.duration) return;
    if (Math.abs(e.currentTime - demoTime) > 0.16) {
      e.currentTime = demoTime + 0.05;
      m.resyncs++;
    }
  },

  WebMusicPosition__deps: ['$VelloranMusic'],
  WebMusicPosition: function () {
    var m = VelloranMusic;
    return m.running && m.element ? m.element.currentTime : m.offset;
  },

  WebMusicPause__deps: ['$VelloranMusic', 'WebMusicPosition'],
  WebMusicPause: function () {
    var m = VelloranMusic;
    m.offset = _WebMusicPosition();
    m.running = false;
    if (m.element) m.element.pause();
  },

  WebMusicSeek__deps: ['$VelloranMusic'],
  WebMusicSeek: function (seconds) {
    var m = VelloranMusic;
    m.offset = Math.max(0, seconds);
    if (m.element && Math.abs(m.element.currentTime - m.offset) > 0.02)
      m.element.currentTime = m.offset;
  },

  WebMusicStop__deps: ['$VelloranMusic'],
  WebMusicStop: function () {
    var m = VelloranMusic;
    m.running = false;
    if (m.element) m.element.pause();
  },

  WebMusicClose__deps: ['$VelloranMusic', 'WebMusicStop'],
  WebMusicClose: function () {
    _WebMusicStop();
    VelloranMusic.element = null;
    VelloranMusic.offset = 0;
  },
});
