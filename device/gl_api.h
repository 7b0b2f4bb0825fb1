// The OpenGL entry points of the OpenGL back end, each call counted. Every
// back-end file includes this instead of <epoxy/gl.h>: the GL names keep
// their usual spelling, and each call adds one to the totals that
// GlCallTotals (device/gl_device.h) reports, in one of three classes:
//   - state: a call that sets pipeline state (capabilities, blend, depth,
//     cull, viewport, program, uniforms, texture and sampler binds, vertex
//     layout, clear values);
//   - draw: a call that draws primitives;
//   - other: creation, upload, clear, read-back, present, queries.
// A GL function used by the back end and missing here is not counted, so a
// new call gets its line below.
//
// Desktop OpenGL comes through libepoxy; where the build defines
// VELLORAN_GLES the back end runs on OpenGL ES 3.0 (WebGL2 in a browser)
// instead, and what differs between the two lives behind gl_profile.h.
#pragma once

#if defined(VELLORAN_GLES)
#include <GLES3/gl3.h>
#else
#include <epoxy/gl.h>
#endif

#include <cstdint>

namespace gl_count {
// Calls in neither of the two classes below are calls - stateCalls - draws. invisibleDraws stands
// outside that sum, because those draws never became GL calls, and none of the helpers here
// touches it.
struct Totals {
    uint64_t calls = 0;           // every GL call
    uint64_t stateCalls = 0;      // of which set state
    uint64_t draws = 0;           // of which draw
    uint64_t invisibleDraws = 0;  // device draws not sent because they change nothing
};
// An inline variable, so all source files that include this header add to the same object. The
// increments are plain, not atomic, so counted calls must not run on several threads at once.
inline Totals gTotals;
inline void Other() { ++gTotals.calls; }
// Adds to the overall total as well as its own class; a call must go through just one of these
// helpers or it is counted twice.
inline void State() {
    ++gTotals.calls;
    ++gTotals.stateCalls;
}
inline void Draw() {
    ++gTotals.calls;
    ++gTotals.draws;
}
}  // namespace gl_count

#if defined(VELLORAN_GLES)
// The functions themselves: a macro's own name inside its expansion is not
// expanded again.
#define VELLORAN_GL_FUNCTION(call) call
#else
// libepoxy defines each GL name as a macro for its epoxy_ function pointer. The #undef lines below
// remove those macros, so the prefix is pasted on here; pasting also keeps the name from being
// expanded first.
#define VELLORAN_GL_FUNCTION(call) epoxy_##call
#endif
// The comma operator counts first and then yields the GL call's own result, so the whole stays one
// expression that fits wherever the plain call did. For example, glEnable(cap) becomes
// (::gl_count::State(), epoxy_glEnable(cap)). The leading :: finds the counters from inside any
// namespace.
#define VELLORAN_GL_STATE(call, ...) (::gl_count::State(), VELLORAN_GL_FUNCTION(call)(__VA_ARGS__))
#define VELLORAN_GL_DRAW(call, ...) (::gl_count::Draw(), VELLORAN_GL_FUNCTION(call)(__VA_ARGS__))
// Functions that return something, such as glCreateShader, rely on the call being the last operand
// here.
#define VELLORAN_GL_OTHER(call, ...) (::gl_count::Other(), VELLORAN_GL_FUNCTION(call)(__VA_ARGS__))

// ---------------------------------------------------------------- state
#undef glActiveTexture
// Selects the unit that a later glBindTexture acts on, so binding on another unit takes two state
// calls.
#define glActiveTexture(...) VELLORAN_GL_STATE(glActiveTexture, __VA_ARGS__)
#undef glBindBuffer
// Counted as state even when the bind only prepares an upload; such an upload then adds one state
// call and one other.
#define glBindBuffer(...) VELLORAN_GL_STATE(glBindBuffer, __VA_ARGS__)
#undef glBindFramebuffer
#define glBindFramebuffer(...) VELLORAN_GL_STATE(glBindFramebuffer, __VA_ARGS__)
#undef glBindSampler
#define glBindSampler(...) VELLORAN_GL_STATE(glBindSampler, __VA_ARGS__)
#undef glBindTexture
#define glBindTexture(...) VELLORAN_GL_STATE(glBindTexture, __VA_ARGS__)
#undef glBindVertexArray
// The vertex array object holds the attribute layout and the index buffer binding, so binding one
// can replace several of the calls below.
#define glBindVertexArray(...) VELLORAN_GL_STATE(glBindVertexArray, __VA_ARGS__)
#undef glBlendFunc
#define glBlendFunc(...) VELLORAN_GL_STATE(glBlendFunc, __VA_ARGS__)
#undef glClearColor
// Only stores the value; the clear that uses it is glClear, counted among the others.
#define glClearColor(...) VELLORAN_GL_STATE(glClearColor, __VA_ARGS__)
#undef glClearDepth
#define glClearDepth(...) VELLORAN_GL_STATE(glClearDepth, __VA_ARGS__)
#undef glClipControl
// Not part of OpenGL ES 3.0. A macro that is never used expands to nothing, so the definition does
// no harm in that build; the same holds for glPolygonMode and glProvokingVertex.
#define glClipControl(...) VELLORAN_GL_STATE(glClipControl, __VA_ARGS__)
#undef glColorMask
// The colour mask also applies to glClear, not only to draws.
#define glColorMask(...) VELLORAN_GL_STATE(glColorMask, __VA_ARGS__)
#undef glCullFace
#define glCullFace(...) VELLORAN_GL_STATE(glCullFace, __VA_ARGS__)
#undef glDepthFunc
#define glDepthFunc(...) VELLORAN_GL_STATE(glDepthFunc, __VA_ARGS__)
#undef glDepthMask
// With depth writes masked off, glClear leaves the depth buffer alone too, so the mask has to be
// on before a depth clear.
#define glDepthMask(...) VELLORAN_GL_STATE(glDepthMask, __VA_ARGS__)
#undef glDepthRange
#define glDepthRange(...) VELLORAN_GL_STATE(glDepthRange, __VA_ARGS__)
#undef glDisable
#define glDisable(...) VELLORAN_GL_STATE(glDisable, __VA_ARGS__)
#undef glDisableVertexAttribArray
#define glDisableVertexAttribArray(...) VELLORAN_GL_STATE(glDisableVertexAttribArray, __VA_ARGS__)
#undef glEnable
// Counted whether or not the capability was already on; the totals measure calls made, not changes
// of state.
#define glEnable(...) VELLORAN_GL_STATE(glEnable, __VA_ARGS__)
#undef glEnableVertexAttribArray
#define glEnableVertexAttribArray(...) VELLORAN_GL_STATE(glEnableVertexAttribArray, __VA_ARGS__)
#undef glFrontFace
#define glFrontFace(...) VELLORAN_GL_STATE(glFrontFace, __VA_ARGS__)
#undef glPixelStorei
// Governs how uploads and read-backs lay out rows in memory; it has no effect on draws.
#define glPixelStorei(...) VELLORAN_GL_STATE(glPixelStorei, __VA_ARGS__)
#undef glPolygonMode
#define glPolygonMode(...) VELLORAN_GL_STATE(glPolygonMode, __VA_ARGS__)
#undef glProvokingVertex
#define glProvokingVertex(...) VELLORAN_GL_STATE(glProvokingVertex, __VA_ARGS__)
#undef glSamplerParameterf
// Changes the sampler object itself, so setting up a sampler counts as state although creating it
// does not.
#define glSamplerParameterf(...) VELLORAN_GL_STATE(glSamplerParameterf, __VA_ARGS__)
#undef glSamplerParameteri
#define glSamplerParameteri(...) VELLORAN_GL_STATE(glSamplerParameteri, __VA_ARGS__)
#undef glScissor
// While the scissor test is on, the rectangle limits glClear and glBlitFramebuffer as well as
// draws.
#define glScissor(...) VELLORAN_GL_STATE(glScissor, __VA_ARGS__)
#undef glTexParameteri
// Stored in the texture bound to the active unit. A sampler object bound to the same unit
// overrides the filter and wrap values set here.
#define glTexParameteri(...) VELLORAN_GL_STATE(glTexParameteri, __VA_ARGS__)
#undef glUniform1f
#define glUniform1f(...) VELLORAN_GL_STATE(glUniform1f, __VA_ARGS__)
#undef glUniform1fv
// A whole array goes up in one call and counts as one.
#define glUniform1fv(...) VELLORAN_GL_STATE(glUniform1fv, __VA_ARGS__)
#undef glUniform1i
// The uniform calls write to the program made current by glUseProgram, which therefore has to come
// first.
#define glUniform1i(...) VELLORAN_GL_STATE(glUniform1i, __VA_ARGS__)
#undef glUniform1iv
#define glUniform1iv(...) VELLORAN_GL_STATE(glUniform1iv, __VA_ARGS__)
#undef glUniform2f
#define glUniform2f(...) VELLORAN_GL_STATE(glUniform2f, __VA_ARGS__)
#undef glUniform3fv
#define glUniform3fv(...) VELLORAN_GL_STATE(glUniform3fv, __VA_ARGS__)
#undef glUniform4f
#define glUniform4f(...) VELLORAN_GL_STATE(glUniform4f, __VA_ARGS__)
#undef glUniform4fv
#define glUniform4fv(...) VELLORAN_GL_STATE(glUniform4fv, __VA_ARGS__)
#undef glUniformMatrix3fv
#define glUniformMatrix3fv(...) VELLORAN_GL_STATE(glUniformMatrix3fv, __VA_ARGS__)
#undef glUniformMatrix4fv
#define glUniformMatrix4fv(...) VELLORAN_GL_STATE(glUniformMatrix4fv, __VA_ARGS__)
#undef glUseProgram
#define glUseProgram(...) VELLORAN_GL_STATE(glUseProgram, __VA_ARGS__)
#undef glVertexAttribPointer
// Takes the buffer bound to GL_ARRAY_BUFFER at the time of the call, so glBindBuffer has to come
// before it.
#define glVertexAttribPointer(...) VELLORAN_GL_STATE(glVertexAttribPointer, __VA_ARGS__)
#undef glViewport
#define glViewport(...) VELLORAN_GL_STATE(glViewport, __VA_ARGS__)

// ---------------------------------------------------------------- draws
#undef glDrawArrays
// One call adds one draw, however many vertices it covers.
#define glDrawArrays(...) VELLORAN_GL_DRAW(glDrawArrays, __VA_ARGS__)
#undef glDrawElements
#define glDrawElements(...) VELLORAN_GL_DRAW(glDrawElements, __VA_ARGS__)
#undef glDrawElementsBaseVertex
// Adds a base to each index after it is read, so vertices can sit anywhere in a shared buffer
// without rewriting the indices.
#define glDrawElementsBaseVertex(...) VELLORAN_GL_DRAW(glDrawElementsBaseVertex, __VA_ARGS__)

// ---------------------------------------------------------------- everything else
#undef glAttachShader
#define glAttachShader(...) VELLORAN_GL_OTHER(glAttachShader, __VA_ARGS__)
#undef glBlitFramebuffer
// Copies pixels between framebuffers but is no primitive draw, so it stays out of the draw count.
#define glBlitFramebuffer(...) VELLORAN_GL_OTHER(glBlitFramebuffer, __VA_ARGS__)
#undef glBindRenderbuffer
// Unlike the other binds above, this one counts as other: a renderbuffer binding serves to set up
// storage and does not affect draws.
#define glBindRenderbuffer(...) VELLORAN_GL_OTHER(glBindRenderbuffer, __VA_ARGS__)
#undef glBufferData
#define glBufferData(...) VELLORAN_GL_OTHER(glBufferData, __VA_ARGS__)
#undef glBufferStorage
// Makes storage of a fixed size that cannot be reallocated, unlike glBufferData. It is not part of
// OpenGL ES 3.0.
#define glBufferStorage(...) VELLORAN_GL_OTHER(glBufferStorage, __VA_ARGS__)
#undef glBufferSubData
#define glBufferSubData(...) VELLORAN_GL_OTHER(glBufferSubData, __VA_ARGS__)
#undef glCheckFramebufferStatus
#define glCheckFramebufferStatus(...) VELLORAN_GL_OTHER(glCheckFramebufferStatus, __VA_ARGS__)
#undef glClear
#define glClear(...) VELLORAN_GL_OTHER(glClear, __VA_ARGS__)
#undef glClientWaitSync
// The returned status passes through the macro, so callers can test it directly. Each wait in a
// polling loop is counted.
#define glClientWaitSync(...) VELLORAN_GL_OTHER(glClientWaitSync, __VA_ARGS__)
#undef glCompileShader
#define glCompileShader(...) VELLORAN_GL_OTHER(glCompileShader, __VA_ARGS__)
#undef glCreateProgram
#define glCreateProgram(...) VELLORAN_GL_OTHER(glCreateProgram, __VA_ARGS__)
#undef glCreateShader
#define glCreateShader(...) VELLORAN_GL_OTHER(glCreateShader, __VA_ARGS__)
#undef glDeleteBuffers
#define glDeleteBuffers(...) VELLORAN_GL_OTHER(glDeleteBuffers, __VA_ARGS__)
#undef glDeleteFramebuffers
#define glDeleteFramebuffers(...) VELLORAN_GL_OTHER(glDeleteFramebuffers, __VA_ARGS__)
#undef glDeleteProgram
#define glDeleteProgram(...) VELLORAN_GL_OTHER(glDeleteProgram, __VA_ARGS__)
#undef glDeleteRenderbuffers
#define glDeleteRenderbuffers(...) VELLORAN_GL_OTHER(glDeleteRenderbuffers, __VA_ARGS__)
#undef glDeleteSamplers
#define glDeleteSamplers(...) VELLORAN_GL_OTHER(glDeleteSamplers, __VA_ARGS__)
#undef glDeleteShader
#define glDeleteShader(...) VELLORAN_GL_OTHER(glDeleteShader, __VA_ARGS__)
#undef glDeleteSync
#define glDeleteSync(...) VELLORAN_GL_OTHER(glDeleteSync, __VA_ARGS__)
#undef glDeleteTextures
#define glDeleteTextures(...) VELLORAN_GL_OTHER(glDeleteTextures, __VA_ARGS__)
#undef glDeleteVertexArrays
#define glDeleteVertexArrays(...) VELLORAN_GL_OTHER(glDeleteVertexArrays, __VA_ARGS__)
#undef glFenceSync
// The fence must reach the GL server before a wait on it can end, which takes a flush, either
// glFlush or the flush bit of glClientWaitSync.
#define glFenceSync(...) VELLORAN_GL_OTHER(glFenceSync, __VA_ARGS__)
#undef glFramebufferRenderbuffer
#define glFramebufferRenderbuffer(...) VELLORAN_GL_OTHER(glFramebufferRenderbuffer, __VA_ARGS__)
#undef glFlush
#define glFlush(...) VELLORAN_GL_OTHER(glFlush, __VA_ARGS__)
#undef glGenBuffers
#define glGenBuffers(...) VELLORAN_GL_OTHER(glGenBuffers, __VA_ARGS__)
#undef glGenFramebuffers
#define glGenFramebuffers(...) VELLORAN_GL_OTHER(glGenFramebuffers, __VA_ARGS__)
#undef glGenRenderbuffers
#define glGenRenderbuffers(...) VELLORAN_GL_OTHER(glGenRenderbuffers, __VA_ARGS__)
#undef glGenSamplers
#define glGenSamplers(...) VELLORAN_GL_OTHER(glGenSamplers, __VA_ARGS__)
#undef glGenTextures
#define glGenTextures(...) VELLORAN_GL_OTHER(glGenTextures, __VA_ARGS__)
#undef glGenVertexArrays
#define glGenVertexArrays(...) VELLORAN_GL_OTHER(glGenVertexArrays, __VA_ARGS__)
#undef glBeginQuery
// Only one query per target can be active, so glEndQuery has to come before the next begin on that
// target.
#define glBeginQuery(...) VELLORAN_GL_OTHER(glBeginQuery, __VA_ARGS__)
#undef glDeleteQueries
#define glDeleteQueries(...) VELLORAN_GL_OTHER(glDeleteQueries, __VA_ARGS__)
#undef glEndQuery
#define glEndQuery(...) VELLORAN_GL_OTHER(glEndQuery, __VA_ARGS__)
#undef glGenQueries
#define glGenQueries(...) VELLORAN_GL_OTHER(glGenQueries, __VA_ARGS__)
#undef glGetQueryObjectui64v
#define glGetQueryObjectui64v(...) VELLORAN_GL_OTHER(glGetQueryObjectui64v, __VA_ARGS__)
#undef glGetError
// Takes no arguments, so the expansion is written out with empty parentheses. Checking for errors
// raises the total like any other call.
#define glGetError() (::gl_count::Other(), VELLORAN_GL_FUNCTION(glGetError)())
#undef glGetIntegerv
#define glGetIntegerv(...) VELLORAN_GL_OTHER(glGetIntegerv, __VA_ARGS__)
#undef glGetProgramInfoLog
#define glGetProgramInfoLog(...) VELLORAN_GL_OTHER(glGetProgramInfoLog, __VA_ARGS__)
#undef glGetProgramiv
#define glGetProgramiv(...) VELLORAN_GL_OTHER(glGetProgramiv, __VA_ARGS__)
#undef glGetShaderInfoLog
#define glGetShaderInfoLog(...) VELLORAN_GL_OTHER(glGetShaderInfoLog, __VA_ARGS__)
#undef glGetShaderiv
#define glGetShaderiv(...) VELLORAN_GL_OTHER(glGetShaderiv, __VA_ARGS__)
#undef glGetUniformLocation
// The location belongs to one linked program, so it is asked for after glLinkProgram and again
// after a relink.
#define glGetUniformLocation(...) VELLORAN_GL_OTHER(glGetUniformLocation, __VA_ARGS__)
#undef glLinkProgram
#define glLinkProgram(...) VELLORAN_GL_OTHER(glLinkProgram, __VA_ARGS__)
#undef glMapBufferRange
// Mapping counts once; writes through the returned pointer are ordinary memory writes and are not
// counted.
#define glMapBufferRange(...) VELLORAN_GL_OTHER(glMapBufferRange, __VA_ARGS__)
#undef glReadPixels
// Reads into client memory wait for the draws before it to finish; with a pixel pack buffer bound,
// the pointer is an offset into that buffer.
#define glReadPixels(...) VELLORAN_GL_OTHER(glReadPixels, __VA_ARGS__)
#undef glRenderbufferStorage
#define glRenderbufferStorage(...) VELLORAN_GL_OTHER(glRenderbufferStorage, __VA_ARGS__)
#undef glShaderSource
#define glShaderSource(...) VELLORAN_GL_OTHER(glShaderSource, __VA_ARGS__)
#undef glTexImage2D
#define glTexImage2D(...) VELLORAN_GL_OTHER(glTexImage2D, __VA_ARGS__)
#undef glTexSubImage2D
#define glTexSubImage2D(...) VELLORAN_GL_OTHER(glTexSubImage2D, __VA_ARGS__)
#undef glUnmapBuffer
// Returns false when the buffer's contents were lost while mapped, and the macro passes that
// result on.
#define glUnmapBuffer(...) VELLORAN_GL_OTHER(glUnmapBuffer, __VA_ARGS__)

#if defined(VELLORAN_GLES)
// OpenGL ES takes the clear depth and the depth range in single precision
// only; the values the back end passes are floats already.
#undef glClearDepth
// Replaces the definition above, so callers keep writing glClearDepth while glClearDepthf is
// called and counted as state.
#define glClearDepth(...) VELLORAN_GL_STATE(glClearDepthf, __VA_ARGS__)
#undef glDepthRange
#define glDepthRange(...) VELLORAN_GL_STATE(glDepthRangef, __VA_ARGS__)
#endif
