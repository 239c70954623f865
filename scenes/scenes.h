// The five scenes of the show; each draws into mainTarget (the boxes scene
// may stop after its composite in secondTarget).
#pragma once

void drawBoxesScene(float time, float flash, float scaleA, float scaleB, int cameraMode, float fade,
                    float rippleFrequency, float rippleAmplitude, float logoAlpha,
                    float pictureAlpha, bool present);
void drawBumpGridScene(float time, float height);
void drawParticleScene(float time, float flash, float swing);
void drawCreditsScene(float time, float smile);
void drawLitSphereScene(float time);
