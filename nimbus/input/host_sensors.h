// The host device's own accelerometer and gyroscope (outside any gamepad), turned to the display's
// orientation, and its vibration motor, which hosts here never have.
#pragma once

#include <cstdint>

namespace nimbus::pad {

// Sensor types: 1 accelerometer, 2 gyroscope (SDL's numbering).
bool host_sensor_available(int32_t type);
bool read_host_sensor(int32_t type, float* values, int32_t count);
void close_host_sensors();
bool device_vibration_available();
void vibrate_device(int32_t port, uint16_t low, uint16_t high);

// Quarter turns from the natural to the current orientation applied to (x, y); values past the
// first two are left alone, and a single value is never turned.
void rotate_to_display(float* values, int32_t count, int32_t quarterTurns);

}  // namespace nimbus::pad
