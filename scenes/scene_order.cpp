// The order in which scenes are initialised during loading and cleaned up at
// shutdown: module order, with the picture interludes at the places where
// their windows fall among the others. Initialisers that draw random numbers
// (tunnel, comets, comet echoes) depend on this order.
#include "scenes/scenes.h"

void InitAllScenes() {
    InitLogoIntro();
    InitSmokeWarp();
    InitPanorama();
    InitMetaballsOne();
    InitMetaballsTwo();
    InitStarTorus();
    InitFusion();
    InitTunnelStars();
    InitPicture(0);
    InitComets();
    InitCredits();
    InitPicture(1);
    InitGreets();
    InitCometEchoes();
    InitPicture(2);
}

void CleanupAllScenes() {
    CleanupLogoIntro();
    CleanupSmokeWarp();
    CleanupPanorama();
    CleanupMetaballsOne();
    CleanupMetaballsTwo();
    CleanupStarTorus();
    CleanupFusion();
    CleanupTunnelStars();
    CleanupPicture(0);
    CleanupComets();
    CleanupCredits();
    CleanupPicture(1);
    CleanupGreets();
    CleanupCometEchoes();
    CleanupPicture(2);
}
