#include "driver.h"

namespace vexdrv {

DriverState gDriver;

} // namespace vexdrv
