// Process-wide values of start-up and shut-down.
#pragma once

namespace duduved {

// On for "--debug", "-install" or the setting "ProgramDebug".
extern bool DebugMode;

}  // namespace duduved
