// Host motion sensors through SDL3's sensor and display-orientation functions.
#include "nimbus/input/host_sensors.h"

#include <optional>

#include <SDL3/SDL_sensor.h>
#include <SDL3/SDL_stdinc.h>
#include <SDL3/SDL_video.h>

namespace nimbus::pad {
namespace {

// Reads the host's own accelerometer and gyroscope and turns the first two values to match how the
// display is held. Each sensor is opened on first request and its handle kept in a two-entry
// array, so later reads reuse it until close_host_sensors empties the array. After a close, the
// next request opens the sensor again.
SDL_Sensor* g_sensors[2] = {nullptr, nullptr};  // event thread only

SDL_Sensor* open_sensor(int32_t type) {
  if (type != SDL_SENSOR_ACCEL && type != SDL_SENSOR_GYRO) {
    return nullptr;
  }
  // SDL numbers the accelerometer 1 and the gyroscope 2, so the type check above is what keeps
  // this index at 0 or 1.
  SDL_Sensor*& slot = g_sensors[type - 1];
  if (slot != nullptr) {
    return slot;
  }
  int count = 0;
  SDL_SensorID* ids = SDL_GetSensors(&count);
  if (ids == nullptr) {
    return nullptr;
  }
  SDL_SensorID found = 0;
  for (int i = 0; i < count; ++i) {
    if (SDL_GetSensorTypeForID(ids[i]) == type) {
      found = ids[i];
      break;
    }
  }
  SDL_free(ids);
  // Zero is no valid sensor id. A slot left null by a missing sensor or a failed open is tried
  // again on the next call.
  if (found != 0) {
    slot = SDL_OpenSensor(found);
  }
  return slot;
}

std::optional<int32_t> quarter_turns(SDL_DisplayOrientation orientation) {
  switch (orientation) {
    case SDL_ORIENTATION_PORTRAIT: return 0;
    case SDL_ORIENTATION_LANDSCAPE: return 1;
    case SDL_ORIENTATION_PORTRAIT_FLIPPED: return 2;
    case SDL_ORIENTATION_LANDSCAPE_FLIPPED: return 3;
    default: return std::nullopt;
  }
}

}  // namespace

bool host_sensor_available(int32_t type) { return open_sensor(type) != nullptr; }

void rotate_to_display(float* values, int32_t count, int32_t d) {
  if (count < 2) {
    return;
  }
  const float x = values[0];
  const float y = values[1];
  // The double remainder brings negative turns into 0 to 3: -1 gives -1, then 3, and stays 3. One
  // turn takes (1, 0) to (0, 1).
  switch (((d % 4) + 4) % 4) {
    case 1: values[0] = -y, values[1] = x; break;
    case 2: values[0] = -x, values[1] = -y; break;
    case 3: values[0] = y, values[1] = -x; break;
    default: break;
  }
}

bool read_host_sensor(int32_t type, float* values, int32_t count) {
  if (values == nullptr || count <= 0) {
    return false;
  }
  SDL_Sensor* sensor = open_sensor(type);
  if (sensor == nullptr) {
    return false;
  }
  // Refreshes SDL's sensor state so that the read does not depend on when events were last pumped.
  SDL_UpdateSensors();
  if (!SDL_GetSensorData(sensor, values, count)) {
    return false;
  }
  if (count >= 2) {
    const SDL_DisplayID display = SDL_GetPrimaryDisplay();
    if (display != 0) {
      const auto n = quarter_turns(SDL_GetNaturalDisplayOrientation(display));
      const auto c = quarter_turns(SDL_GetCurrentDisplayOrientation(display));
      // If either orientation is unknown the values stay unturned. Natural landscape (1) shown as
      // portrait (0) gives 0 - 1 + 4 = 3 turns.
      if (n && c) {
        rotate_to_display(values, count, (*c - *n + 4) % 4);
      }
    }
  }
  return true;
}

void close_host_sensors() {
  // Iterating by reference clears the slot itself, so no closed handle is handed out later.
  for (SDL_Sensor*& sensor : g_sensors) {
    if (sensor != nullptr) {
      SDL_CloseSensor(sensor);
      sensor = nullptr;
    }
  }
}

bool device_vibration_available() { return false; }
void vibrate_device(int32_t, uint16_t, uint16_t) {}

}  // namespace nimbus::pad
