// The scene table: the order in which scenes are initialised during loading
// and cleaned up at shutdown.
#include "scenes/scenes.h"

namespace {

const Scene* const kScenes[] = {
    &kLogoIntro, &kSmokeWarp,     &kPanorama,    &kMetaballsOne, &kMetaballsTwo,
    &kStarTorus, &kFusion,        &kTunnelStars, &kFirstPicture, &kComets,
    &kCredits,   &kSecondPicture, &kGreets,      &kCometEchoes,  &kThirdPicture,
};

}  // namespace

std::span<const Scene* const> SceneTable() { return kScenes; }

void InitAllScenes() {
    for (const Scene* s : kScenes) s->init();
}

void CleanupAllScenes() {
    for (const Scene* s : kScenes) s->cleanup();
}
