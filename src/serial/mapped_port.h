#pragma once
// The channel's default way to a driver: the port map (PORTS.INI) names what COMn is.

#include <memory>
#include <string>

#include "platform/serial_driver.h"

namespace ov::serial {

// Reads the port map and opens the driver of portIndex's entry (0 = COM1). On
// failure returns null with error set (CommError::kHardware for a port the map
// leaves empty).
std::unique_ptr<platform::SerialDriver> OpenMappedPort(int portIndex, platform::CommError& error);

// Where the port map is read from; "PORTS.INI" (in the working directory, beside
// OV.PRM) unless set.
void SetPortMapFile(std::string path);
const std::string& PortMapFile();

}  // namespace ov::serial
