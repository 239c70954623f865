// Until the scenes are built, every part shows the fallback picture.
#include "gfx/render_state.h"
#include "scenes/scenes.h"

void drawBoxesScene(float, float, float, float, int, float, float, float, float, float, bool) {
    clearScene();
}
void drawBumpGridScene(float, float) {
    clearScene();
}
void drawParticleScene(float, float, float) {
    clearScene();
}
void drawCreditsScene(float, float) {
    clearScene();
}
void drawLitSphereScene(float) {
    clearScene();
}
