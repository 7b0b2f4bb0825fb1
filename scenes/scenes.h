// The scene modules, in timeline order. Each has an initialiser (run during
// loading, after the pictures are prepared), a draw operation taking the demo
// time in seconds (and, where something moves by the time that passed, the
// frame time in seconds), and a cleanup run by the shutdown sequence.
// Initialisers put every piece of state the draws change back to its start,
// so a second run in one process starts like the first.
#pragma once

#include <cstddef>

#include "platform/run_record.h"

void InitLogoIntro();
void DrawLogoIntro(float t, float frameTime);
void CleanupLogoIntro();

void InitSmokeWarp();
void DrawSmokeWarp(float t);
void CleanupSmokeWarp();

void InitPanorama();
void DrawPanorama(float t, float frameTime);
void CleanupPanorama();

void InitMetaballsOne();
void DrawMetaballsOne(float t, float frameTime);
void CleanupMetaballsOne();

void InitMetaballsTwo();
void DrawMetaballsTwo(float t, float frameTime);
void CleanupMetaballsTwo();

void InitStarTorus();
void DrawStarTorus(float t);
void CleanupStarTorus();

// The three still-picture interludes: 0 = first (94-99 s), 1 = second, the
// scrolled tall picture (215-225 s), 2 = third, the closing picture (269-287 s).
constexpr int kPictureCount = 3;
void InitPicture(int which);
void DrawPicture(int which, float t);
void CleanupPicture(int which);

void InitFusion();
void DrawFusion(float t);
void CleanupFusion();

void InitTunnelStars();
void DrawTunnelStars(float t, float frameTime);
void CleanupTunnelStars();

void InitComets();
void DrawComets(float t);
void CleanupComets();

void InitCredits();
void DrawCredits(float t, float frameTime);
void CleanupCredits();

void InitGreets();
void DrawGreets(float t, float frameTime);
void CleanupGreets();

void InitCometEchoes();
void DrawCometEchoes(float t);
void CleanupCometEchoes();

// Each scene module's records, defined in its own file: what it carries
// from frame to frame (Run) and what it holds from its initialiser to its
// cleanup (Held).
extern const StateRecord kLogoIntroRecord;
extern const StateRecord kSmokeWarpRecord;
extern const StateRecord kPanoramaRecord;
extern const StateRecord kMetaballsOneHeldRecord;
extern const StateRecord kMetaballsOneRecord;
extern const StateRecord kMetaballsTwoHeldRecord;
extern const StateRecord kMetaballsTwoRecord;
extern const StateRecord kStarTorusRecord;
extern const StateRecord kPicturesRecord;
extern const StateRecord kFusionHeldRecord;
extern const StateRecord kFusionRecord;
extern const StateRecord kTunnelStarsHeldRecord;
extern const StateRecord kTunnelStarsRecord;
extern const StateRecord kCometsRecord;
extern const StateRecord kCreditsHeldRecord;
extern const StateRecord kCreditsRecord;
extern const StateRecord kGreetsHeldRecord;
extern const StateRecord kGreetsRecord;
extern const StateRecord kCometEchoesRecord;

// Every initialiser, in the order loading runs them.
void InitAllScenes();
// Every cleanup, in the order the shutdown sequence runs them.
void CleanupAllScenes();
