// The five scenes of the show; each draws into mainTarget.
#pragma once

void drawBoxesScene(float time, float flash, float st1, float st2, int cameraMode, float fade,
                    float st3, float st4, float st5, float st6, bool present);
void drawBumpGridScene(float time, float st1);
void drawParticleScene(float time, float flash, float st1);
void drawCreditsScene(float time, float smile);
void drawLitSphereScene(float time);
