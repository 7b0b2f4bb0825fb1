#include "device/gl_device_state.h"

#include <cstring>
#include <initializer_list>

#include "device/device_defaults.h"

void ResetFixedFunctionState(FixedFunctionState* s) {
    std::memset(s, 0, sizeof *s);
    for (size_t i = 0; i < kRenderStateDefaultCount; ++i)
        s->rs[kRenderStateDefaults[i].state] = kRenderStateDefaults[i].value;
    for (size_t i = 0; i < kStageStateDefaultCount; ++i) {
        s->tss[0][kStageStateDefaults[i].state] = kStageStateDefaults[i].stage0;
        s->tss[1][kStageStateDefaults[i].state] = kStageStateDefaults[i].stage1;
    }
    for (Matrix* m : {&s->world, &s->view, &s->proj, &s->texMat[0], &s->texMat[1]})
        *m = IdentityMatrix();
    s->viewport = kDefaultViewport;
}
