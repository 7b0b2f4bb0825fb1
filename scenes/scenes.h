// The scene modules. Each exports one record: its name, its initialiser (run
// during loading, after the pictures are prepared), its draw operation, its
// cleanup (run by the shutdown sequence) and the records of its state. The
// timeline's window table points at these records; the scene table below
// gives the order of initialisation and cleanup. Initialisers put every
// piece of state the draws change back to its start, so a second run in one
// process starts like the first.
#pragma once

#include <span>

#include "platform/run_record.h"

// What a scene's draw operation is given, every frame of its window.
struct SceneFrame {
    float t;          // demo time, seconds
    float frameTime;  // seconds since the frame before
    float start;      // the window being drawn: [start, end), seconds
    float end;
    // False: a frame run for its state alone (a seek). The device leaves
    // out its draws; the scene still sets its states and moves on its
    // state as usual, and may leave out work whose only product is
    // geometry for this frame.
    bool drawn;
};

struct Scene {
    const char* name;  // what the window shows, in a few words ("comet trails")
    void (*init)();
    void (*draw)(const SceneFrame& frame);
    void (*cleanup)();
    // What it carries from frame to frame (Run) and what it holds from its
    // initialiser to its cleanup (Held); null where it has none.
    const StateRecord* run;
    const StateRecord* held;
};

extern const Scene kLogoIntro;
extern const Scene kSmokeWarp;
extern const Scene kPanorama;
extern const Scene kMetaballsOne;
extern const Scene kMetaballsTwo;
extern const Scene kStarTorus;
// The three still-picture interludes: a full-width picture, faded in and
// out; the second scrolls through a picture taller than the letterbox.
extern const Scene kFirstPicture;
extern const Scene kSecondPicture;
extern const Scene kThirdPicture;
extern const Scene kFusion;
extern const Scene kTunnelStars;
extern const Scene kComets;
extern const Scene kCredits;
extern const Scene kGreets;
extern const Scene kCometEchoes;

// Every scene, in the order loading initialises them and the shutdown
// sequence cleans them up: module order, with the picture interludes at the
// places where their windows fall among the others. The initialisers that
// draw random numbers (tunnel, comets, comet echoes) depend on this order.
std::span<const Scene* const> SceneTable();

// Every initialiser, and every cleanup, in the table's order.
void InitAllScenes();
void CleanupAllScenes();
