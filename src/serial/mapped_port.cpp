#include "serial/mapped_port.h"

#include "platform/port_map.h"
#include "serial/channel_state.h"

namespace ov::serial {

namespace {

std::string& MapPath() { return InstalledChannel::Get().portMapFile; }

}  // namespace

void SetPortMapFile(std::string path) {
    MapPath() = path.empty() ? std::string(platform::PortMap::kFileName) : std::move(path);
}

const std::string& PortMapFile() { return MapPath(); }

std::unique_ptr<platform::SerialDriver> OpenMappedPort(int portIndex, platform::CommError& error) {
    // Read at every open: the Port Setup dialog edits the file between opens. A map
    // that cannot be read leaves the defaults in place, which still name a port.
    platform::PortMap map;
    map.Load(MapPath());
    return platform::OpenSerialDriver(map.Entry(portIndex), error);
}

}  // namespace ov::serial
