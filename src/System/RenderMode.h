// Frame rates, the fixed screen sizes and the render modes each application state gives the frame
// display.
#pragma once

#include <cstdint>

struct ZSGRenderMode;
class TFrameDisplay;

// 60 / 30 / 2.0 sixtieths, or 50 / 25 / 2.4 exactly when the video-mode query answers PAL 50 Hz.
float getFieldRate();
float getGameFrameRate();
float getSixtiethsPerFrame();

std::uint16_t getVirtualScreenWidth();
std::uint16_t getVirtualScreenHeight();
std::uint16_t getDisplayWidth();
std::uint16_t getDisplayHeight();
std::uint16_t getRenderWidth();
std::uint16_t getRenderHeight();
std::uint16_t getRenderViWidth();
std::uint16_t getStageViWidth();
std::uint16_t getDisplayViWidth();
std::uint16_t getStageViHeight(std::uint32_t tvFormat);
std::uint16_t getDisplayViHeight(std::uint32_t tvFormat);
std::uint16_t getRenderViHeight(std::uint32_t tvFormat);

// Boot and logo.
void setupDisplayRenderMode(TFrameDisplay* display);
// A record for the start of the game; the display form serves the select states.
void setupInitialRenderMode(ZSGRenderMode* mode);
void setupDisplayInitialRenderMode(TFrameDisplay* display);
// In stage: field rendering forces double-field output with the progressive filter.
void setupStageRenderMode(TFrameDisplay* display, bool fieldRendering);
// Opening and the other movies.
void setupMovieRenderMode(TFrameDisplay* display);
