// The page side of the web platform layer: what the C++ code calls in the
// browser. The page (index.html) supplies Module.velloranPage with the
// functions that show things; the music is played here through WebAudio.
mergeInto(LibraryManager.library, {
  $VelloranMusic: {
    context: null,
    decoding: null,    // Promise of the AudioBuffer of the loaded file
    source: null,
    generation: 0,     // bumped by every stop, so a late decode does not start
    offset: 0,         // seconds into the music where it was last put
    startedAt: 0,      // context time from which it plays on from `offset`
    running: false,
  },

  WebPageFatal: function (text) {
    var page = Module['velloranPage'];
    if (page && page.fatal) page.fatal(UTF8ToString(text));
  },

  WebPageEnded: function (code) {
    var page = Module['velloranPage'];
    if (page && page.ended) page.ended(code);
  },

  WebPageShowCursor: function (show) {
    if (Module['canvas']) Module['canvas'].style.cursor = show ? '' : 'none';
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

  WebAudioOpen__deps: ['$VelloranMusic'],
  WebAudioOpen: function (frequency) {
    // The page makes the context when the play button is pressed: browsers
    // only start sound after a gesture of the user.
    var page = Module['velloranPage'];
    var context = page && page.audioContext ? page.audioContext() : null;
    if (!context) return 0;
    VelloranMusic.context = context;
    return 1;
  },

  WebAudioLoad__deps: ['$VelloranMusic'],
  WebAudioLoad: function (path) {
    var name = UTF8ToString(path);
    var bytes;
    try {
      bytes = FS.readFile(name);
    } catch (e) {
      return 0;
    }
    var page = Module['velloranPage'];
    // The page may have started decoding this file already.
    var early = page && page.decodedMusic ? page.decodedMusic(name) : null;
    // decodeAudioData takes over its buffer: give it a copy.
    var decoding = early || VelloranMusic.context.decodeAudioData(
        bytes.buffer.slice(bytes.byteOffset, bytes.byteOffset + bytes.byteLength));
    VelloranMusic.decoding = Promise.resolve(decoding).catch(function () { return null; })
      .then(function (buffer) {
        if (!buffer && page && page.warn)
          page.warn(name + ': the browser cannot decode it; playing without music');
        return buffer;
      });
    return 1;
  },

  // Plays from `offset` as soon as decoding is done, skipping what was
  // missed meanwhile so that the music keeps in step with the clock.
  WebAudioPlay__deps: ['$VelloranMusic', 'WebAudioStop'],
  WebAudioPlay: function () {
    var m = VelloranMusic;
    if (!m.context || !m.decoding) return 0;
    if (m.running) return 1;
    _WebAudioStop();
    var generation = m.generation;
    m.startedAt = m.context.currentTime;
    m.running = true;
    m.decoding.then(function (buffer) {
      if (!buffer || generation !== m.generation) return;
      var at = m.offset + Math.max(0, m.context.currentTime - m.startedAt);
      if (at >= buffer.duration) return;
      m.source = m.context.createBufferSource();
      m.source.buffer = buffer;
      m.source.connect(m.context.destination);
      m.source.start(0, at);
    });
    return 1;
  },

  WebAudioPosition__deps: ['$VelloranMusic'],
  WebAudioPosition: function () {
    var m = VelloranMusic;
    if (!m.running || !m.context) return m.offset;
    return m.offset + Math.max(0, m.context.currentTime - m.startedAt);
  },

  WebAudioPause__deps: ['$VelloranMusic', 'WebAudioPosition', 'WebAudioStop'],
  WebAudioPause: function () {
    var m = VelloranMusic;
    var at = _WebAudioPosition();
    _WebAudioStop();
    m.offset = at;
  },

  WebAudioSeek__deps: ['$VelloranMusic', 'WebAudioPlay', 'WebAudioStop'],
  WebAudioSeek: function (seconds) {
    var m = VelloranMusic;
    var running = m.running;
    _WebAudioStop();
    m.offset = Math.max(0, seconds);
    if (running) _WebAudioPlay();
  },

  WebAudioStop__deps: ['$VelloranMusic'],
  WebAudioStop: function () {
    var m = VelloranMusic;
    m.generation++;
    m.running = false;
    if (m.source) {
      try { m.source.stop(); } catch (e) {}
      m.source.disconnect();
      m.source = null;
    }
  },

  WebAudioClose__deps: ['$VelloranMusic', 'WebAudioStop'],
  WebAudioClose: function () {
    _WebAudioStop();
    VelloranMusic.decoding = null;
    VelloranMusic.context = null;
    VelloranMusic.offset = 0;
  },
});
