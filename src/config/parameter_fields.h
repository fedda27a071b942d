#pragma once
// Named fields of the parameter record (offset, width). The full table with defaults
// lives in parameter_layout.cpp; names here follow it.

#include "config/parameter_record.h"

namespace ov::config::fld {

inline constexpr Field kCaptureFileName{171, 13};
inline constexpr Field kCaptureHandle{184, 2};
inline constexpr Field kRingSeen{339, 1};
inline constexpr Field kHostState{340, 1};
inline constexpr Field kPortNumber{410, 2};
inline constexpr Field kBaudIndex{412, 1};
inline constexpr Field kParity{413, 1};
inline constexpr Field kStopBits{414, 1};
inline constexpr Field kDataBits{415, 1};
inline constexpr Field kLockBaud{416, 1};
inline constexpr Field kCarrierDetect{417, 1};
inline constexpr Field kParityCheck{418, 1};
inline constexpr Field kRtsCts{424, 1};
inline constexpr Field kDsrDtr{425, 1};
inline constexpr Field kXonXoff{426, 1};
inline constexpr Field kXonChar{427, 1};
inline constexpr Field kXoffChar{428, 1};
inline constexpr Field kAutoLoginArmed{460, 1};
inline constexpr Field kLfAfterCr{474, 2};
inline constexpr Field kFirstRun{478, 2};
inline constexpr Field kUserName{7120, 36};
inline constexpr Field kCaptureDirectory{8564, 128};
inline constexpr Field kScreensDirectory{8820, 128};
inline constexpr Field kSnapshotName{14452, 128};
inline constexpr Field kLineEditResult{15348, 128};

}  // namespace ov::config::fld
