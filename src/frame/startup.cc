#include "frame/startup.h"

namespace duduved {

bool DebugMode = false;

}  // namespace duduved
