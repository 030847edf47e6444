// Families whose bodies show what lies behind them draw the scene's screen texture on one of their
// model's textures.
#pragma once

class Z3DModelResource;

// Every texture of the model named `texture` draws the scene's screen texture; without the screen
// texture object (or such a texture) the model keeps its own, reported once per `who`.
bool useSceneScreenTexture(Z3DModelResource* model, const char* texture, const char* who);
// Every family reports its missing screen texture again (a new stage; tests).
void forgetScreenTextureReports();
