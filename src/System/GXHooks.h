// Graphics hooks that the programs install once GX runs.
#pragma once

// Display lists that the 3D library recorded (model materials and shapes) run through the PC
// layer's call of prepared lists; without this they are set up but never reach GX.
void installModelDisplayLists();

// The scene graph's draw buffers and draw-state objects reach the 3D library through its hook
// table; until this runs, a stage's draw buffers have no packet buffer, the view matrix is never
// handed on and nothing a model enters is drawn.
void installSceneDrawBuffers();

// Display frames between logic frames: the model library stores and blends its models' joint and
// envelope matrices through the PC layer's joint interpolation, with the models' own parent paths.
void installModelInterpolation();

// Display frames between logic frames: the particle library hands every particle's position to
// the PC layer's particle interpolation before an emitter is drawn, and has it put back after.
void installParticleInterpolation();
